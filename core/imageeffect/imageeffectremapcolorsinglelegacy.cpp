// Only colours 0 and 1 of the list count; a damaged list of fewer than two colours leaves the
// image unchanged.
#include "core/imageeffect/imageeffectremapcolorsinglelegacy.h"

#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/imageeffectremapcolormulti.h"

// Recolours pixels near the first listed colour to the second by passing a pair count of 1 to
// remapColorPairs. The pixel loop and the tolerance scale are shared with the multi-pair effect,
// so a change to either alters what both render. The parameter keys set here are the ones apply
// reads.
ImageEffectRemapColorSingleLegacy::ImageEffectRemapColorSingleLegacy(bool enabled)
    : ImageEffect(enabled) {
    QMParameter colors("colors", "Colors");
    colors.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}, QMDoubleColor{1.0, 1.0, 1.0, 1.0}},
                         false, -1, 0);
    declared().push_back(colors);
    QMParameter tolerance("tolerance", "Tolerance");
    tolerance.initDouble(0.1, true, true, 0.0, 1.0);
    tolerance.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(tolerance);
}

int ImageEffectRemapColorSingleLegacy::getType() const {
    return EFFECT_REMAP_COLOR_SINGLE_LEGACY;
}

// Only the enabled state at frame 0 carries over; colours and tolerance start from the
// constructor's defaults.
ImageEffect* ImageEffectRemapColorSingleLegacy::createNew() const {
    return new ImageEffectRemapColorSingleLegacy(isEnabledAtFrame(0));
}

void ImageEffectRemapColorSingleLegacy::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    const std::vector<colormatch::RGBf> colors =
        colormatch::to255(effectutil::colorsAt(*this, "colors", ctx.frame));
    const float t = float(effectutil::doubleAt(*this, "tolerance", ctx.frame, 0.1));
    // The call below reads colours 0 and 1 without checking the size, so shorter lists must stop
    // here. With four colours, the last two have no effect.
    if (colors.size() < 2) return;
    remapColorPairs(image, colors, 1,
                    colormatch::toleranceLimit(t, colormatch::kRemapToleranceScale));
}
