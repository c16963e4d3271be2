// Colour management at display size: convertToMonitor of a 1920 × 1080 image (every display
// rebuild) beside the one-call-per-pixel form the single-colour callers use, and the copy into
// the QImage that is drawn.
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/monitorprofile.h"
#include "std_core/platform/parallel.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>

namespace {

// Fills full-size images with noise and times their conversion to monitor colours and their copies
// to and from QImage. The Manager struct swaps in a substitute monitor profile for as long as a
// conversion case runs, while the QImage cases need no colour manager. Images and managers are set
// up before the timed loops, and throughput is reported in pixels. The cases are registered at the
// end under explicit names that carry the pixel format and size.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<std::uint8_t> adobeMonitor() {
    return colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
}

IntImage noise(int format, int depth) {
    IntImage image(kWidth, kHeight, format, depth);
    std::uint32_t s = 0x9E3779B9u;
    const std::size_t n = image.getSampleCount();
    for (std::size_t i = 0; i < n; ++i) {
        // A xorshift step. A non-zero state never becomes zero, whereas a zero state would stay
        // zero and give a black image.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Samples are taken from the top bits of the 32-bit state: the highest 8 or the highest
        // 16, depending on the depth.
        if (depth == IntImage::INT_IMG_8)
            image.getData8()[i] = std::uint8_t(s >> 24);
        else
            image.getData16()[i] = std::uint16_t(s >> 16);
    }
    return image;
}

// An sRGB working space shown on an Adobe RGB (1998) monitor.
struct Manager {
    Manager() {
        // The manager member is already constructed when this body runs, so the provider has to be
        // swapped before setScheme for the scheme to be set with the Adobe profile in place.
        previous = setMonitorProfileProvider(adobeMonitor);
        manager.setScheme(COLOR_SCHEME_SRGB);
    }
    // Puts the earlier provider back when the case ends, so the substitute does not leak into the
    // next one.
    ~Manager() { setMonitorProfileProvider(previous); }
    ColorManager manager;
    MonitorProfileProvider previous;
};

void convertToMonitor(benchmark::State& state, int format, int depth) {
    Manager m;
    IntImage image = noise(format, depth);
    for (auto _ : state) {
        ColorManager::convertToMonitor(image, m.manager);
        benchmark::DoNotOptimize(image.getData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

// Rows in parallel, one cmsDoTransform per pixel.
void convertPerPixel(benchmark::State& state) {
    Manager m;
    IntImage image = noise(IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* data = image.getData8();
    // The handle is taken from m, so m has to outlive the loop that uses it.
    void* transform = m.manager.workingToMonitor8;
    for (auto _ : state) {
        // Captures by value copy just the pointer and the handle. Each call writes to its own row
        // only, so the rows can run at the same time without locking.
        parallelFor(kHeight, [=](int y) {
            // The cast makes the offset a size_t calculation. Row 1 starts at 1 * 1920 * 4 = 7680
            // bytes.
            std::uint8_t* p = data + std::size_t(y) * kWidth * 4;
            // Input and output are the same pixel, so the image is converted in place and each
            // pass starts from the result of the one before.
            for (int x = 0; x < kWidth; ++x, p += 4) cmsDoTransform(transform, p, p, 1);
        });
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void toQImage(benchmark::State& state, int format, int depth) {
    const IntImage image = noise(format, depth);
    // Kept across passes, so the conversion receives its own earlier result as the target from the
    // second pass on.
    QImage qimage;
    for (auto _ : state) {
        intImageToQImage(qimage, image);
        benchmark::DoNotOptimize(qimage.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void fromQImage(benchmark::State& state) {
    QImage qimage;
    // The source QImage comes from the forward conversion, so it has the layout that conversion
    // produces.
    intImageToQImage(qimage, noise(IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8));
    IntImage image;
    for (auto _ : state) {
        qImageToIntImage(image, qimage);
        benchmark::DoNotOptimize(image.getData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

// Wall-clock time is used because work spread over several threads would not show fully in the
// calling thread's CPU time.
BENCHMARK_CAPTURE(convertToMonitor, RGBA8, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)
    ->Name("BM_ConvertToMonitor_RGBA8/1920x1080")
    ->UseRealTime();
BENCHMARK(convertPerPixel)->Name("BM_ConvertToMonitor_RGBA8_PixelCalls/1920x1080")->UseRealTime();
BENCHMARK_CAPTURE(convertToMonitor, RGB8, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8)
    ->Name("BM_ConvertToMonitor_RGB8/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(convertToMonitor, RGBA16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16)
    ->Name("BM_ConvertToMonitor_RGBA16/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(toQImage, RGBA8, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)
    ->Name("BM_IntImageToQImage_RGBA8/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(toQImage, RGBA16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16)
    ->Name("BM_IntImageToQImage_RGBA16/1920x1080")
    ->UseRealTime();
BENCHMARK(fromQImage)->Name("BM_QImageToIntImage_ARGB32/1920x1080")->UseRealTime();

} // namespace
