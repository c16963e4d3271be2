// The colour-list row at 64, 256 and 1024 entries: building and laying out a bound row, and one
// full repaint (which tints every swatch), beside tintImage alone over as many 52 x 52 image
// pairs, the floor of that repaint.
#include "interface/widgets/qteffectwidgetcolorlist.h"
#include "interface/widgets/tintimage.h"
#include "std_core/data/qmparameter.h"

#include <QImage>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times a colour list bound to a generated parameter in two stages, construction with layout and
// then painting alone, and sets the bare tinting of images beside them. Each case counts list
// entries as its items, so the rates compare across cases and sizes.
constexpr int kRowWidth = 300;

// Components stay within 0 to 1: entry 255 has red 1.0 and entry 256 starts again at 0, so 1024
// entries repeat the same 256 colours four times.
QMParameter colourListParameter(int entries) {
    std::vector<QMDoubleColor> colours;
    for (int i = 0; i < entries; ++i)
        colours.emplace_back((i % 256) / 255.0, ((i * 7) % 256) / 255.0, 0.5, 1.0);
    QMParameter p("colors");
    p.initColorList(colours, true, 0, 0);
    return p;
}

void BM_ColorList_BuildAndLayout(benchmark::State& state) {
    QMParameter p = colourListParameter(int(state.range(0)));
    for (auto _ : state) {
        // The list is destroyed at the end of each pass, so teardown is timed too. The parameter
        // is passed by pointer and outlives it.
        qtEffectWidgetColorList list(nullptr, &p, nullptr);
        list.layoutForWidth(kRowWidth);
        benchmark::DoNotOptimize(list.height());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ColorList_Repaint(benchmark::State& state) {
    QMParameter p = colourListParameter(int(state.range(0)));
    qtEffectWidgetColorList list(nullptr, &p, nullptr);
    list.layoutForWidth(kRowWidth);
    for (auto _ : state) {
        // grab paints the whole widget into a new pixmap, so nothing is skipped as already drawn.
        QPixmap shot = list.grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TintImage_SwatchPairs(benchmark::State& state) {
    const QImage blank(QStringLiteral(":/img/button_color_blank.png"));
    // Two images per entry, 128 for 64 entries. The copies share one pixel buffer until first
    // written to, so that copying falls in the first pass.
    std::vector<QImage> images(std::size_t(state.range(0)) * 2, blank);
    int shade = 0;
    for (auto _ : state) {
        // The mask wraps 255 to 0, so successive passes use different tints within byte range.
        shade = (shade + 1) & 255;
        for (QImage& image : images) tintImage(&image, shade, 255 - shade, 128);
        benchmark::DoNotOptimize(images.front().constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ColorList_BuildAndLayout)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorList_Repaint)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TintImage_SwatchPairs)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
