// The stored lists come from files unchecked, so each component is clamped to 0..255 before use;
// the remap list is used only when it pairs up with the main list entry for entry (a panel may
// edit either list on its own).
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/palettereduction.h"

namespace {

QMArray<QMRGBColor> sanitized(const QMArray<QMRGBColor>& colors) {
    QMArray<QMRGBColor> out;
    for (const QMRGBColor& c : colors) out.append(effectutil::sanitizedColor255(c));
    return out;
}

} // namespace

ImageEffectRestrictPaletteLegacy::ImageEffectRestrictPaletteLegacy(bool enabled)
    : ImageEffect(enabled) {
    maincolors.append(QMRGBColor(255.0f, 255.0f, 255.0f, 255.0f));
    remapcolors.append(QMRGBColor(255.0f, 255.0f, 255.0f, 255.0f));
}

int ImageEffectRestrictPaletteLegacy::getType() const {
    return EFFECT_RESTRICT_PALETTE_LEGACY;
}

ImageEffect* ImageEffectRestrictPaletteLegacy::createNew() const {
    return new ImageEffectRestrictPaletteLegacy(isEnabledAtFrame(0));
}

void ImageEffectRestrictPaletteLegacy::setRemapColors(const QMArray<QMRGBColor>& colors) {
    remapcolors = colors;
}

void ImageEffectRestrictPaletteLegacy::copySettingsTo(ImageEffect& copy) const {
    auto& target = static_cast<ImageEffectRestrictPaletteLegacy&>(copy);
    target.maincolors = maincolors;
    target.remapcolors = remapcolors;
    target.doremap = doremap;
}

void ImageEffectRestrictPaletteLegacy::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    if (maincolors.count == 0) return;
    const QMArray<QMRGBColor> search = sanitized(maincolors);
    const bool remap = doremap && remapcolors.count == maincolors.count;
    mapToNearestColor(image, search, remap ? sanitized(remapcolors) : search);
}
