// The four adjustments run one after the other over the whole layer, each built afresh from the
// values at the frame: hue before saturation, contrast last on the exposed result.
#include "core/imageeffect/imageeffectcoloradjustments.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/intimagemod.h"
#include "std_core/platform/parallel.h"

#include <algorithm>

namespace {

// Rows per band: enough that the 8-bit tables of exposure and contrast, built per band, cost
// little beside the pixels.
constexpr int kBandRows = 16;

} // namespace

ImageEffectColorAdjustments::ImageEffectColorAdjustments(bool enabled) : ImageEffect(enabled) {
    exposureIndex = declareAmount("exposure", "Exposure");
    contrastIndex = declareAmount("contrast", "Contrast");
    saturationIndex = declareAmount("saturation", "Saturation");
    hueShiftIndex = declareAmount("hueshift", "Hue Shift");
}

int ImageEffectColorAdjustments::declareAmount(const char* key, const char* label) {
    QMParameter amount(key, label);
    amount.initDouble(50.0, true, true, 0.0, 100.0);
    amount.displayHint = QMParameter::HINT_SLIDER;
    const int index = int(declared().size());
    declared().push_back(amount);
    return index;
}

int ImageEffectColorAdjustments::getType() const {
    return EFFECT_COLOR_ADJUSTMENTS;
}

ImageEffect* ImageEffectColorAdjustments::createNew() const {
    return new ImageEffectColorAdjustments(isEnabledAtFrame(0));
}

void ImageEffectColorAdjustments::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    // Outside 0..100 the adjustment formulas break down (negative exponents, infinite powers),
    // so amounts are clamped and a non-finite amount is the neutral 50.
    auto amount = [&](int index) {
        return effectutil::sanitizedDouble(getInterpolatedParameter(index, ctx.frame), 50.0);
    };
    const double hueShift = amount(hueShiftIndex);
    const double saturation = amount(saturationIndex);
    const double exposure = amount(exposureIndex);
    const double contrast = amount(contrastIndex);
    // 50 leaves the image as it is in every adjustment.
    if (hueShift == 50.0 && saturation == 50.0 && exposure == 50.0 && contrast == 50.0) return;
    IntImageModHueShift hueShiftMod(hueShift);
    IntImageModSaturation saturationMod(saturation);
    IntImageModExposure exposureMod(exposure);
    IntImageModContrast contrastMod(contrast);
    // Every adjustment changes each pixel from its own samples alone, so running all four over
    // one band of rows before the next band gives the samples of four whole-image passes, with
    // the band still in cache and one wait for all threads instead of five.
    const int bands = (image.getHeight() + kBandRows - 1) / kBandRows;
    parallelFor(bands, [&](int band) {
        const int top = band * kBandRows;
        const PixelRect rows{0, top, image.getWidth(),
                             std::min(kBandRows, image.getHeight() - top)};
        hueShiftMod.apply(image, &rows);
        saturationMod.apply(image, &rows);
        exposureMod.apply(image, &rows);
        contrastMod.apply(image, &rows);
    });
}
