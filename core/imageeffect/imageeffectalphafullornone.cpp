// Alpha below 127 becomes 0, the rest 255; colour samples stay.
#include "core/imageeffect/imageeffectalphafullornone.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/platform/parallel.h"

// Thresholds the alpha of an 8-bit RGBA image in place, row by row in parallel, and leaves the
// image untouched when the effect is disabled at the frame.
ImageEffectAlphaFullOrNone::ImageEffectAlphaFullOrNone(bool enabled) : ImageEffect(enabled) {}

int ImageEffectAlphaFullOrNone::getType() const {
    return EFFECT_ALPHA_FULL_OR_NONE;
}

ImageEffect* ImageEffectAlphaFullOrNone::createNew() const {
    return new ImageEffectAlphaFullOrNone(isEnabledAtFrame(0));
}

void ImageEffectAlphaFullOrNone::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        // Each row finds its own start and writes only its own pixels, so rows can run in any
        // order.
        std::uint8_t* p = data + image.sampleIndex(0, y);
        // Alpha 126 becomes 0 and 127 becomes 255.
        for (int x = 0; x < width; ++x, p += 4) p[3] = p[3] < 127 ? 0 : 255;
    });
}
