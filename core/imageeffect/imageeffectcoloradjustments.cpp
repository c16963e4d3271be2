// The four adjustments run one after the other over the whole layer, each built afresh from the
// values at the frame: hue before saturation, contrast last on the exposed result.
#include "core/imageeffect/imageeffectcoloradjustments.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/intimagemod.h"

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
    IntImageModHueShift(hueShift).apply(image);
    IntImageModSaturation(saturation).apply(image);
    IntImageModExposure(exposure).apply(image);
    IntImageModContrast(contrast).apply(image);
}
