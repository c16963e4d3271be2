// L greys trunc(j × (1 / L) × 255) in single precision, three k-means steps, then every pixel
// takes its nearest palette colour. Levels are clamped to 1..64, so the palette is never empty
// and its size never comes unchecked from a file.
#include "core/imageeffect/imageeffectautocolorlegacy.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/palettereduction.h"

ImageEffectAutoColorLegacy::ImageEffectAutoColorLegacy(bool enabled) : ImageEffect(enabled) {
    QMParameter levels("levels", "Number of Colors");
    levels.initInt(4, true, true, 1, 64);
    declared().push_back(levels);
}

int ImageEffectAutoColorLegacy::getType() const {
    return EFFECT_AUTO_COLOR_LEGACY;
}

ImageEffect* ImageEffectAutoColorLegacy::createNew() const {
    return new ImageEffectAutoColorLegacy(isEnabledAtFrame(0));
}

void ImageEffectAutoColorLegacy::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    const int levels = effectutil::clampInt(effectutil::intAt(*this, "levels", ctx.frame), 1, 64);
    const float share = 1.0f / float(levels);
    QMArray<QMRGBColor> palette;
    for (int j = 0; j < levels; ++j) {
        const float g = float(int(float(j) * share * 255.0f));
        palette.append(QMRGBColor(g, g, g, 255.0f));
    }
    for (int step = 0; step < 3; ++step) palette = refinePalette(image, palette);
    mapToNearestColor(image, palette, palette);
}
