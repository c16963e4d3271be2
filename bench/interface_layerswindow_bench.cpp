// The layers window's refresh, full build and press on a 500-layer tree (100 top-level layers
// with 4 children each), beside Qt's own floor: the same widgets per row built and deleted
// without style sheets.
#include "core/document.h"
#include "core/frameimagedata.h"
#include "interface/panels/qtlayerswindow.h"
#include "interface/widgets/qtimagebutton.h"

#include "bench/benchrows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// layers top-level layers in groups of five: one parent and four children.
std::unique_ptr<Document> treeDocument(int layers) {
    auto document = std::make_unique<Document>(64, 64);
    for (int i = 0; i < layers / 5; ++i) {
        auto* parent = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(IntImage(
                                             64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)),
                                         QMString("Group"));
        for (int c = 0; c < 4; ++c)
            parent->insertChild(
                new DocumentLayer(std::make_shared<FrameImageDataBitmap>(IntImage(
                                      16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)),
                                  QMString("Layer")),
                -1);
        document->master.insertChild(parent, -1);
    }
    document->setCurrentLayer(document->master.children[0]);
    return document;
}

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Panel {
    std::unique_ptr<Document> document;
    qtLayersWindow window{nullptr};

    explicit Panel(int layers) : document(treeDocument(layers)) {
        window.resize(260, 800);
        window.show();
        window.document = document.get();
        window.rebuildRows();
        window.widgetsMayNeedResize();
    }
};

void BM_LayersWindow_Refresh(benchmark::State& state) {
    Panel panel(int(state.range(0)));
    for (auto _ : state) {
        panel.window.rebuildRows();
        panel.window.widgetsMayNeedResize();
        flushDeletes();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayersWindow_Refresh)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first build after a document switch: every row made, then deleted again.
void BM_LayersWindow_BuildAll(benchmark::State& state) {
    Panel panel(int(state.range(0)));
    for (auto _ : state) {
        panel.window.document = nullptr;
        panel.window.rebuildRows();
        flushDeletes();
        panel.window.document = panel.document.get();
        panel.window.rebuildRows();
        panel.window.widgetsMayNeedResize();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayersWindow_BuildAll)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

// Qt warns about an empty file name, not about a resource that is missing.
const QString kNoImage = QStringLiteral(":/bench-none.png");

void BM_BareLayerRows(benchmark::State& state) {
    runBareRows(state, 260, QSize(260, 26), [](QWidget* row) {
        auto* name = new QLabel(QStringLiteral("Layer"), row);
        auto* info = new QLabel(QStringLiteral("64x64"), row);
        auto* visible = new qtImageButton(row, kNoImage, kNoImage, IMAGE_BUTTON_TOGGLE);
        auto* collapse = new qtImageButton(row, kNoImage, kNoImage, IMAGE_BUTTON_TOGGLE);
        name->move(10, 5);
        info->move(150, 5);
        visible->move(233, 2);
        collapse->move(0, 6);
    });
}
BENCHMARK(BM_BareLayerRows)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

// Alternating presses on the first two top-level rows: a new current layer and its restyle.
void BM_LayersWindow_PressRestyle(benchmark::State& state) {
    Panel panel(int(state.range(0)));
    const std::vector<LayerRow>& rows = panel.window.getRows();
    // Rows 1 and 6: the first two groups' parents.
    const QPoint points[2] = {
        panel.window.getContent()->mapTo(&panel.window, rows[1].widget->geometry().center()),
        panel.window.getContent()->mapTo(&panel.window, rows[6].widget->geometry().center())};
    int which = 0;
    for (auto _ : state) {
        which = 1 - which;
        QMouseEvent press(QEvent::MouseButtonPress, points[which], Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&panel.window, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, points[which], Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&panel.window, &release);
    }
}
BENCHMARK(BM_LayersWindow_PressRestyle)->Arg(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
