// Document-model costs paid per layer per render or per layer switch: drawing a bitmap frame
// through a rotated matrix, compacting large mostly empty layers, and interpolated transforms.
#include "core/documentlayer.h"
#include "core/frameimagedata.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/qmcolor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Writes one opaque pixel straight into the 8-bit, four-channel data. Nothing checks x and y here,
// so callers must pass coordinates inside the image.
void putPixel(IntImage& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = image.getData8() + image.sampleIndex(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

// The fixed start state gives every run the same pixels. Bits 4 and 5 of the state choose the
// alpha, and the low six bits repeat with period 64, so exactly 16 of any 64 consecutive pixels
// are clear.
IntImage patterned(int size) {
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* p = image.getData8();
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < std::size_t(size) * std::size_t(size); ++i, p += 4) {
        state = state * 1664525u + 1013904223u;
        p[0] = std::uint8_t(state >> 24);
        p[1] = std::uint8_t(state >> 16);
        p[2] = std::uint8_t(state >> 8);
        p[3] = (state & 0x30) ? 255 : 0; // a quarter transparent
    }
    return image;
}

void BM_BitmapDraw_Rotated_1024_Into(benchmark::State& state) {
    const int targetSize = int(state.range(0));
    FrameImageDataBitmap data(patterned(1024));
    IntImage target(targetSize, targetSize, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    target.fill(QMDoubleColor(0, 0, 0, 0));
    LayerTransform t;
    t.rotation = 30.0f;
    t.scaleX = t.scaleY = 1.4f;
    // Half the size difference between target and source: for a 2048 target, (2048 - 1024) * 0.5 =
    // 512 on both axes.
    t.offsetX = t.offsetY = float(targetSize - 1024) * 0.5f;
    const MatrixOld m = t.toMatrix(Point3f{512, 512, 0});
    for (auto _ : state) {
        // The target is not cleared between iterations, so each draw after the first lands on the
        // previous result. ClobberMemory keeps the compiler from dropping pixel writes that
        // nothing reads.
        data.draw(&target, &m);
        benchmark::ClobberMemory();
    }
    // Counts target pixels, not the 1024² of the source.
    state.SetItemsProcessed(state.iterations() * std::int64_t(targetSize) * targetSize);
}
BENCHMARK(BM_BitmapDraw_Rotated_1024_Into)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

// The layer switch: every other layer of a document is compacted. Each layer holds a small
// sprite in an otherwise transparent frame.
void BM_Compact_100_MostlyEmpty(benchmark::State& state) {
    const int size = int(state.range(0));
    const int layers = 100;
    std::vector<std::unique_ptr<FrameImageDataBitmap>> data;
    for (int i = 0; i < layers; ++i) {
        IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        image.fill(QMDoubleColor(0, 0, 0, 0));
        // A 48 x 32 sprite at a different place in each layer. The remainder keeps every pixel
        // inside the frame and splits a sprite at the border: at size 2048, layer 55 starts at x =
        // 2035 and continues from column 0 to 34.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                putPixel(image, (i * 37 + x) % size, (i * 53 + y) % size, 200, 100, 50);
        data.push_back(std::make_unique<FrameImageDataBitmap>(image));
        // Compacted once up front, so that the first timed round expands from the same state as
        // the later ones.
        data.back()->compact();
    }
    for (auto _ : state) {
        for (auto& d : data) {
            // Expanding only restores the input for the next compact, so the clock stops around
            // it.
            state.PauseTiming();
            d->expand();
            state.ResumeTiming();
            d->compact();
        }
    }
    // Counts whole frames, not the sprites, since a compact has to find the content within the
    // full size.
    state.SetItemsProcessed(state.iterations() * layers * std::int64_t(size) * size);
}
BENCHMARK(BM_Compact_100_MostlyEmpty)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GetTransformAt(benchmark::State& state) {
    const int cells = int(state.range(0));
    IntImage image(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0, 0, 0, 0));
    putPixel(image, 10, 20, 1, 2, 3);
    DocumentLayer layer(std::make_shared<FrameImageDataBitmap>(image), QMString("bench"));
    layer.insertFrame(cells - 1);
    // Transform keys on every tenth frame: 100 cells give ten keys, 0 to 90. Frame 20, for
    // example, gets rotation 140, scaleX 3 and offsetX 20.
    for (int f = 0; f < cells; f += 10) {
        LayerTransform t;
        t.rotation = float(f * 7);
        t.scaleX = 1.0f + float(f % 3);
        t.offsetX = float(f);
        layer.setTransformKey(t, f);
    }
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(layer.getTransformAt(frame));
        // Walks all cells in turn and wraps to 0, so the average mixes keyed frames with those
        // between and after keys.
        frame = frame + 1 < cells ? frame + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetTransformAt)->Arg(100);

} // namespace
