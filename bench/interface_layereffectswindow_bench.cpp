// The layer effects window's reload, which the main window runs on every frame step, for a
// layer of ten effects (particles with its fixed rows, text and eight parameter effects), beside
// Qt's own floor: as many bare rows (a widget with a label and a line edit) built and deleted.
#include "core/document.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "interface/panels/qtlayereffect.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "std_core/data/qmarray.h"

#include "bench/benchrows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kParameterEffects[] = {EFFECT_OUTLINE,           EFFECT_GLOW,    EFFECT_SHADOW,
                                     EFFECT_COLORIZE,          EFFECT_NOISE,   EFFECT_DITHER2,
                                     EFFECT_COLOR_ADJUSTMENTS, EFFECT_GRADIENT};

struct Window {
    std::unique_ptr<Document> document = std::make_unique<Document>(64, 64);
    qtLayerEffectsWindow window{nullptr};

    Window() {
        document->addBitmapLayer(false);
        DocumentLayer* layer = document->currentLayer;
        layer->insertEffect(createEffectFromType(EFFECT_PARTICLES), -1);
        layer->insertEffect(createEffectFromType(EFFECT_TEXT), -1);
        for (int type : kParameterEffects) layer->insertEffect(createEffectFromType(type), -1);
        window.resize(320, 900);
        window.show();
        window.document = document.get();
        window.reloadFromLayer();
    }
    int rowCount() const {
        int rows = 0;
        for (const qtLayerEffect* panel : window.effectPanels) rows += int(panel->rows.size());
        return rows;
    }
};

// What the event loop does after a frame step: it delivers the posted events (every new widget
// posts a polish request, moved ones layout requests) and then the deferred deletes. Sending only
// the deletes would leave those events queued, and every later widget deletion would scan the
// growing queue, so that an iteration cost more the more iterations had run.
void flushDeletes() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_LayerEffectsWindow_Reload(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.window.reloadFromLayer();
        flushDeletes();
    }
    state.counters["rows"] = w.rowCount();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayerEffectsWindow_Reload)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The row count of the reload case above (printed as its "rows" counter).
void BM_BareEffectRows(benchmark::State& state) {
    runBareRows(state, 320, QSize(300, 30), [](QWidget* row) {
        auto* label = new QLabel(QStringLiteral("Setting"), row);
        auto* edit = new QLineEdit(QStringLiteral("1"), row);
        label->move(0, 5);
        edit->setGeometry(170, 2, 130, 26);
    });
}
BENCHMARK(BM_BareEffectRows)->Arg(89)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
