// The colour chooser's field image, hue bar and whole paint, each beside what bounds it: Qt's
// two-gradient field, one Little CMS call over the field's pixels, and plain swatch fills.
#include "interface/widgets/qtcolorchooser.h"
#include "std_core/graphics/colormanager.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times one frame of chooser drawing per iteration and reports most cases as pixels per second, so
// that fields and bars of different sizes compare directly. The project's renderers write into an
// image and a scratch buffer that live outside the loop, while the gradient, transform and fill
// cases do a bare part of the same work. The two widget cases share one palette and one sizing
// rule, so their times can be set against each other. Registration stands at the end, where the
// cases get their names.
constexpr int kFieldWidth = 260;
constexpr int kFieldHeight = 150;
constexpr int kDockedWidth = 270;

void setPixels(benchmark::State& state, std::int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

// The hue changes on each pass, so no pass can reuse the field of the one before. Image and
// scratch are declared outside the loop, which leaves any buffers they keep ready for the next
// pass.
void fieldImage(benchmark::State& state, int scheme) {
    ColorManager display;
    display.setScheme(scheme);
    QImage image;
    std::vector<std::uint8_t> scratch;
    float hue = 0.0f;
    for (auto _ : state) {
        renderSaturationValueField(image, kFieldWidth, kFieldHeight, hue, display, scratch);
        // Steps through the hues in hundredths and returns to 0 before reaching 1, which would be
        // the same red again.
        hue = hue < 0.99f ? hue + 0.01f : 0.0f;
        // constBits reads without detaching; bits could copy the image and add that to the time.
        benchmark::DoNotOptimize(image.constBits());
    }
    setPixels(state, kFieldWidth * kFieldHeight);
}

void BM_ColorChooser_FieldImage_None(benchmark::State& state) {
    fieldImage(state, COLOR_SCHEME_NONE);
}
void BM_ColorChooser_FieldImage_AdobeRgb(benchmark::State& state) {
    fieldImage(state, COLOR_SCHEME_ADOBE_RGB);
}

// Qt's usual field: the hue's colour faded to white across, then to black down.
void BM_ColorChooser_FieldImage_QtGradients(benchmark::State& state) {
    QImage image(kFieldWidth, kFieldHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        QLinearGradient across(0, 0, kFieldWidth, 0);
        across.setColorAt(0, Qt::white);
        across.setColorAt(1, QColor::fromHsvF(0.6, 1, 1));
        painter.fillRect(image.rect(), across);
        // Drawn second because it blends over the opaque first gradient: halfway down, black at
        // about half alpha leaves half of the colour.
        QLinearGradient down(0, 0, 0, kFieldHeight);
        down.setColorAt(0, Qt::transparent);
        down.setColorAt(1, Qt::black);
        painter.fillRect(image.rect(), down);
        // The painter has to finish before the pixels are read and before the next pass opens
        // another on the same image.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    setPixels(state, kFieldWidth * kFieldHeight);
}

// The floor of the conversion: one transform over the field's pixels.
void BM_ColorChooser_FieldTransformOnly(benchmark::State& state) {
    ColorManager display;
    display.setScheme(COLOR_SCHEME_ADOBE_RGB);
    std::vector<std::uint8_t> rgb(std::size_t(kFieldWidth) * kFieldHeight * 3);
    // The cast wraps modulo 256, so index 37 gives 259 - 256 = 3. As 7 is odd, every byte value
    // turns up before the pattern repeats.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    for (auto _ : state) {
        // The same buffer goes in on each pass and is not refilled, so the loop times no copying.
        display.rgb8ToMonitor(rgb.data(), std::size_t(kFieldWidth) * kFieldHeight);
        benchmark::DoNotOptimize(rgb.data());
    }
    setPixels(state, kFieldWidth * kFieldHeight);
}

void BM_ColorChooser_HueBar_Ratio2(benchmark::State& state) {
    ColorManager display;
    display.setScheme(COLOR_SCHEME_ADOBE_RGB);
    QImage image;
    std::vector<std::uint8_t> scratch;
    for (auto _ : state) {
        // A bar of 260 x 18 at a device pixel ratio of 2 is 520 x 36, or 18720 pixels.
        renderHueBar(image, kFieldWidth * 2, 18 * 2, display, scratch);
        benchmark::DoNotOptimize(image.constBits());
    }
    setPixels(state, kFieldWidth * 2 * 18 * 2);
}

// Red reaches 254 at entry 127, so it stays within 255 only for counts up to 128, the count
// registered below.
QMArray<QMRGBColor> swatches(int count) {
    QMArray<QMRGBColor> palette;
    for (int i = 0; i < count; ++i)
        palette.append(QMRGBColor(float(i * 2), float(255 - i), float(i * 5 % 256), 255));
    return palette;
}

// The docked chooser as the main window sizes it, painted whole into an image.
void BM_ColorChooser_Paint(benchmark::State& state) {
    const int count = int(state.range(0));
    qtColorChooser chooser(nullptr);
    chooser.setPalette(swatches(count));
    chooser.displayColorManager.setScheme(COLOR_SCHEME_ADOBE_RGB);
    // Adds one spacing and one swatch height per palette row, so the height follows the count.
    chooser.resize(kDockedWidth, 200 + paletteRowCountFor(kDockedWidth, count) *
                                           (kChooserItemSpacing + kChooserSwatchSize));
    QImage target(chooser.size(), QImage::Format_ARGB32_Premultiplied);
    // Paints once untimed, to keep first-paint work out of the loop.
    chooser.render(&target);
    for (auto _ : state) {
        chooser.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ColorChooser_SwatchFillsOnly(benchmark::State& state) {
    const int count = int(state.range(0));
    qtColorChooser chooser(nullptr);
    chooser.setPalette(swatches(count));
    chooser.resize(kDockedWidth, 200 + paletteRowCountFor(kDockedWidth, count) *
                                           (kChooserItemSpacing + kChooserSwatchSize));
    QImage target(chooser.size(), QImage::Format_ARGB32_Premultiplied);
    // Qt delivers a hidden widget's pending resize when it renders, so this comes before
    // swatchRects is read.
    chooser.render(&target);
    for (auto _ : state) {
        QPainter painter(&target);
        for (int i = 0; i < chooser.swatchRects.count; ++i)
            painter.fillRect(chooser.swatchRects[i], QColor(i, 255 - i, 40));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

// The sizes in these names are plain text and must be edited along with the constants. The shared
// prefix lets one filter run the field cases together.
BENCHMARK(BM_ColorChooser_FieldImage_None)->Name("BM_ColorChooser_FieldImage/260x150/none");
BENCHMARK(BM_ColorChooser_FieldImage_AdobeRgb)
    ->Name("BM_ColorChooser_FieldImage/260x150/adobe_rgb");
BENCHMARK(BM_ColorChooser_FieldImage_QtGradients)
    ->Name("BM_ColorChooser_FieldImage/260x150/qt_two_gradients");
BENCHMARK(BM_ColorChooser_FieldTransformOnly)
    ->Name("BM_ColorChooser_FieldImage/260x150/cms_transform_only");
BENCHMARK(BM_ColorChooser_HueBar_Ratio2)->Name("BM_ColorChooser_HueBar/520x36/adobe_rgb");
BENCHMARK(BM_ColorChooser_Paint)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorChooser_SwatchFillsOnly)->Arg(128)->Unit(benchmark::kMillisecond);
