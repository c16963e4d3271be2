// IntImage kernels at frame sizes: composite per blend mode and path, with pixman's OVER on the
// same buffers as the reference, plus resampling, transformed drawing and the alpha operations.
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrix4d.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>

namespace {

// Samples of every value, so that alphas 0, 255 and everything between all occur.
void fillNoise(IntImage& image, std::uint32_t seed) {
    // Xorshift maps zero to zero, so the state has to start nonzero. The added 1 keeps even seed 0
    // usable, and seed 1 starts at 2654435762.
    std::uint32_t state = seed * 2654435761u + 1u;
    const std::size_t n = image.getSampleCount();
    for (std::size_t i = 0; i < n; ++i) {
        // The state advances once per sample whatever the depth, and the sample is cut from its
        // top bits. With the same seed, the high byte of a 16-bit sample therefore equals the
        // 8-bit sample at that index.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (image.getBitDepth() == IntImage::INT_IMG_8)
            image.getData8()[i] = std::uint8_t(state >> 24);
        else
            image.getData16()[i] = std::uint16_t(state >> 16);
    }
}

IntImage noise(int size, int format, int depth, std::uint32_t seed) {
    IntImage image(size, size, format, depth);
    fillNoise(image, seed);
    return image;
}

void setPixels(benchmark::State& state, std::int64_t pixels) {
    // Items are pixels, so the reported rate is pixels per second summed over all iterations. The
    // label names the parallel backend, since the timings depend on it.
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetLabel(parallelBackendName());
}

// The destination is not reset between iterations: its alphas drift towards opaque, which
// changes no branch of the kernels measured here.
void compositeCase(benchmark::State& state, int mode, int srcDepth, int dstDepth) {
    const int size = int(state.range(0));
    // The seeds are fixed, 1 for the source and 2 for the destination, so each blend mode starts
    // from the same pixels in each run and the timings can be compared.
    const IntImage src = noise(size, IntImage::INT_IMG_RGBA, srcDepth, 1);
    IntImage dst = noise(size, IntImage::INT_IMG_RGBA, dstDepth, 2);
    for (auto _ : state) {
        dst.composite(src, 0, 0, mode);
        // Makes the destination pointer count as used, so the compiler cannot treat the composited
        // pixels as dead and drop the work.
        benchmark::DoNotOptimize(dst.getData());
    }
    setPixels(state, std::int64_t(size) * size);
}

void BM_Composite_Normal_RGBA8(benchmark::State& state) {
    compositeCase(state, BLEND_NORMAL, IntImage::INT_IMG_8, IntImage::INT_IMG_8);
}
void BM_Composite_Screen_RGBA8(benchmark::State& state) {
    compositeCase(state, BLEND_SCREEN, IntImage::INT_IMG_8, IntImage::INT_IMG_8);
}
void BM_Composite_Multiply_RGBA8(benchmark::State& state) {
    compositeCase(state, BLEND_MULTIPLY, IntImage::INT_IMG_8, IntImage::INT_IMG_8);
}
void BM_Composite_Hue_RGBA8(benchmark::State& state) {
    compositeCase(state, BLEND_HUE, IntImage::INT_IMG_8, IntImage::INT_IMG_8);
}
void BM_Composite_Normal_RGBA16(benchmark::State& state) {
    compositeCase(state, BLEND_NORMAL, IntImage::INT_IMG_16, IntImage::INT_IMG_16);
}
// Different depths take the general path through the 16-bit pixel accessors.
void BM_Composite_General_Normal_RGBA8_onto_RGBA16(benchmark::State& state) {
    compositeCase(state, BLEND_NORMAL, IntImage::INT_IMG_8, IntImage::INT_IMG_16);
}
void BM_Composite_General_Screen_RGBA8_onto_RGBA16(benchmark::State& state) {
    compositeCase(state, BLEND_SCREEN, IntImage::INT_IMG_8, IntImage::INT_IMG_16);
}

// The reference: pixman's OVER (premultiplied, integer) on the same 8-bit buffers, one thread.
void BM_Pixman_Over_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage src = noise(size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 1);
    IntImage dst = noise(size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 2);
    // pixman names channels from the high bits of a 32-bit word down, so on a little-endian
    // machine a8b8g8r8 lies in memory as R, G, B, A. The stride is in bytes, 8192 for a size of
    // 2048. pixman wraps the caller's memory here, so src and dst have to outlive s and d.
    pixman_image_t* s = pixman_image_create_bits(
        PIXMAN_a8b8g8r8, size, size, reinterpret_cast<std::uint32_t*>(src.getData()), size * 4);
    pixman_image_t* d = pixman_image_create_bits(
        PIXMAN_a8b8g8r8, size, size, reinterpret_cast<std::uint32_t*>(dst.getData()), size * 4);
    for (auto _ : state) {
        // The null image means no mask. The six zeros are the source, mask and destination
        // offsets, so the full buffers are combined.
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, size, size);
        benchmark::DoNotOptimize(dst.getData());
    }
    // This releases only pixman's wrappers. The pixels still belong to the two IntImages, which
    // free them on return.
    pixman_image_unref(s);
    pixman_image_unref(d);
    // Written out here instead of calling setPixels, whose label would credit this run to the
    // parallel backend that pixman does not use.
    state.SetItemsProcessed(state.iterations() * std::int64_t(size) * size);
    state.SetLabel("pixman, one thread");
}

void BM_Resample_RGBA8_256_to(benchmark::State& state) {
    // The argument is the destination size, while the source stays at 256. At 2048 that is an
    // enlargement of 8 per axis, or 64 written pixels for each source pixel, and the rate counts
    // the written ones.
    const int size = int(state.range(0));
    const IntImage src = noise(256, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 1);
    IntImage dst(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (auto _ : state) {
        dst.resampleFrom(src);
        benchmark::DoNotOptimize(dst.getData());
    }
    setPixels(state, std::int64_t(size) * size);
}

// Builds the matrix that turns a layer about (cx, cy) and puts that point at (tx, ty). With 512,
// 512 and a target of 1024, 1024, the layer's centre goes to 0, 0, stays there through the turn,
// and lands on 1024, 1024.
Matrix4d rotatedAbout(double cx, double cy, float degrees, double tx, double ty) {
    Matrix4d toOrigin, turn, back;
    toOrigin.makeTranslation(-cx, -cy, 0.0);
    turn.makeRotation(Point3f{0.0f, 0.0f, 1.0f}, degrees);
    back.makeTranslation(tx, ty, 0.0);
    // multiply(other) applies other first: to the origin, turn, then place.
    Matrix4d m = back;
    m.multiply(turn);
    m.multiply(toOrigin);
    return m;
}

// A 1024² layer turned by 30 degrees into the middle of a 2048² frame.
void BM_DrawTransformed_Rotated_1024_into(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage src = noise(1024, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 1);
    IntImage dst(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    dst.fill(QMDoubleColor(0.2, 0.3, 0.4, 0.5));
    // At 30 degrees the turned layer spans 1024 * (0.866 + 0.5), about 1399 pixels per axis.
    // Centred in a 2048 frame it covers roughly 325 to 1723, so no part of it is clipped.
    const Matrix4d m = rotatedAbout(512, 512, 30.0f, size / 2.0, size / 2.0);
    for (auto _ : state) {
        dst.drawTransformed(src, m, 0.8f);
        benchmark::DoNotOptimize(dst.getData());
    }
    // Counts the layer's pixels, not the frame's. A rotation keeps the area, so this is also close
    // to the number of frame pixels covered.
    setPixels(state, 1024 * 1024);
}

// Particles: one small sprite per call, so the parallelFor dispatch over 8 to 64 rows counts.
void BM_DrawTransformed_Sprite(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage src = noise(size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 1);
    IntImage dst(512, 512, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    dst.fill(QMDoubleColor(0.2, 0.3, 0.4, 0.5));
    // The sprite's centre lands on 200, 200. Even the 64 pixel sprite reaches only about 41 pixels
    // from there at 20 degrees, so it stays well inside the 512 target.
    const Matrix4d m = rotatedAbout(size / 2.0, size / 2.0, 20.0f, 200.0, 200.0);
    for (auto _ : state) {
        dst.drawTransformed(src, m, 0.8f);
        benchmark::DoNotOptimize(dst.getData());
    }
    setPixels(state, std::int64_t(size) * size);
}

void BM_MultiplyAlpha_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage image = noise(size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 1);
    for (auto _ : state) {
        // The image is not restored between iterations, so each call works on the alphas that the
        // previous one left.
        image.multiplyAlpha(0.999f);
        benchmark::DoNotOptimize(image.getData());
    }
    setPixels(state, std::int64_t(size) * size);
}

void BM_Fill_RGBA8(benchmark::State& state) {
    const int size = int(state.range(0));
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (auto _ : state) {
        // The colour is rebuilt in each pass, so its small cost is part of the timing. The fill
        // writes the same value each time.
        image.fill(QMDoubleColor(0.1, 0.2, 0.3, 0.4));
        benchmark::DoNotOptimize(image.getData());
    }
    setPixels(state, std::int64_t(size) * size);
}

} // namespace

// The kernels may spread their rows over several threads, and the CPU time of the calling thread
// would miss that work, so the rates use wall-clock time. This case and pixman's share both sizes,
// so they can be compared at each.
BENCHMARK(BM_Composite_Normal_RGBA8)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Pixman_Over_RGBA8)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Composite_Screen_RGBA8)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Composite_Multiply_RGBA8)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Composite_Hue_RGBA8)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Composite_Normal_RGBA16)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Composite_General_Normal_RGBA8_onto_RGBA16)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Composite_General_Screen_RGBA8_onto_RGBA16)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Resample_RGBA8_256_to)->Arg(2048)->UseRealTime();
BENCHMARK(BM_DrawTransformed_Rotated_1024_into)->Arg(2048)->UseRealTime();
// The sizes run from 64 to 4096 pixels per call, which shows how the fixed cost of a call fades as
// the sprite grows.
BENCHMARK(BM_DrawTransformed_Sprite)->Arg(8)->Arg(32)->Arg(64)->UseRealTime();
BENCHMARK(BM_MultiplyAlpha_RGBA8)->Arg(2048)->UseRealTime();
BENCHMARK(BM_Fill_RGBA8)->Arg(2048)->UseRealTime();
