// Bake Project Resolution and Effects on a 10-layer, 24-frame document (512² canvas, 256² pixel
// size, one effect per layer), beside the same 240 single-layer renders alone, so that the
// bake's own cost over its renders shows. The bake shows no progress, so its whole time is
// what a person waits for.
#include "bench/benchdocuments.h"
#include "bench/benchdialogs.h"
#include "core/document.h"
#include "interface/app/editcommands.h"
#include "std_core/graphics/intimage.h"
#include "std_core/qt/dialogs.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kLayers = 10;
constexpr int kFrames = 24;
constexpr int kCanvas = 512;
constexpr int kPixelSize = 256;

std::unique_ptr<Document> effectsDocument() {
    auto d = std::make_unique<Document>(kCanvas, kCanvas);
    d->pixelWidth = d->pixelHeight = kPixelSize;
    d->animation.frameCount = kFrames;
    d->master.insertFrame(kFrames - 1);
    for (int i = 0; i < kLayers; ++i) {
        DocumentLayer* layer = benchdoc::bitmapLayer(*d, kCanvas, std::uint32_t(i + 1));
        layer->insertEffect(new benchdoc::BenchEffect(), -1);
        d->addLayerAtPath(layer, QMString(""));
    }
    d->pixelPreview = true;
    return d;
}

void BM_BakeProjectResolutionWithEffects(benchmark::State& state) {
    // Any modal is answered with its first button, so nothing waits for a person.
    setDialogAnswerer([](const DialogRequest&) { return DialogReply{}; });
    DocumentList documents;
    EditCommandHooks hooks;
    hooks.documents = &documents;
    EditCommands commands(hooks);
    for (auto _ : state) {
        state.PauseTiming();
        documents.clear();
        documents.documents.append(effectsDocument().release());
        documents.currentIndex = 0;
        state.ResumeTiming();
        commands.bakeProjectResolutionWithEffects();
        benchmark::DoNotOptimize(documents.currentDocument()->canvasWidth);
    }
    documents.clear(); // after the loop, so untimed
    setDialogAnswerer(dismissEveryDialog);
    state.counters["renders"] = double(kLayers * kFrames);
}

// The bake's renders alone: every frame of every layer at the pixel size with its effects.
void BM_RenderEachLayerFrame(benchmark::State& state) {
    auto document = effectsDocument();
    IntImage target(kPixelSize, kPixelSize, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    const float fps =
        document->animation.framesPerSecond >= 0.01f ? document->animation.framesPerSecond : 0.01f;
    for (auto _ : state) {
        for (DocumentLayer* layer : document->master.children)
            for (int f = 0; f < kFrames; ++f) {
                target.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
                document->renderImage(target, true, RenderTime{f, float(f) / fps}, layer);
                benchmark::DoNotOptimize(target.getData8());
            }
    }
    state.counters["renders"] = double(kLayers * kFrames);
}

BENCHMARK(BM_BakeProjectResolutionWithEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderEachLayerFrame)->Unit(benchmark::kMillisecond);

} // namespace
