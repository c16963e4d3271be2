// The cost a paint stroke pays on release: the image undo step's commit compares the layer
// with its copy pixel by pixel and crops the copy to what changed.
#include "core/document.h"
#include "core/undocommands.h"
#include "std_core/graphics/intimage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// What each iteration paints between making the undo step and committing it: nothing, a 16 x 16
// block in the bottom-right corner, or one pixel at the centre.
enum StrokeShape { STROKE_NONE = 0, STROKE_CORNER = 1, STROKE_CENTRE_DOT = 2 };

void BM_UndoImageCommit(benchmark::State& state, StrokeShape shape) {
    const int size = int(state.range(0));
    Document document(size, size);
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* p = image.getData8();
    // The multiplication binds before the shift, so sample 8 gets 248 >> 3 = 31.
    for (std::size_t i = 0; i < image.getSampleCount(); ++i) p[i] = std::uint8_t(i * 31u >> 3);
    auto* layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(image), QMString("l"));
    document.addLayerAtPath(layer, QMString(""));
    auto* bitmap = static_cast<FrameImageDataBitmap*>(layer->getKeyImageData(-1));
    // Expand comes before the reference below is bound, and every iteration paints through that
    // one reference, so fullImage must stay the same object throughout.
    bitmap->expand();
    IntImage& full = *bitmap->fullImage;
    std::uint8_t value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made before the stroke, so that its copy holds the old pixels for commit to compare
        // against.
        auto command = std::make_unique<UndoCommandDocumentLayerImage>(layer, &document);
        // A new red value each time, wrapping from 255 to 0, keeps a stroke from repeating the
        // previous one and leaving nothing changed.
        ++value;
        const std::uint8_t rgba[4] = {value, 0, 0, 255};
        if (shape == STROKE_CORNER)
            for (int y = size - 16; y < size; ++y)
                for (int x = size - 16; x < size; ++x) full.setPixel(x, y, rgba);
        else if (shape == STROKE_CENTRE_DOT)
            full.setPixel(size / 2, size / 2, rgba);
        state.ResumeTiming();
        benchmark::DoNotOptimize(command->commit());
        state.PauseTiming();
        // Freeing the (possibly full) copy is not part of the commit.
        command.reset();
        state.ResumeTiming();
    }
    // Counts the whole layer whatever the shape: 4096 x 4096 gives 16,777,216 pixels per commit.
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
}

BENCHMARK_CAPTURE(BM_UndoImageCommit, Unchanged_RGBA8, STROKE_NONE)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UndoImageCommit, Corner16_RGBA8, STROKE_CORNER)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UndoImageCommit, CentreDot_RGBA8, STROKE_CENTRE_DOT)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
