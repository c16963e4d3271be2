// A visible pixel within t³ × 195075 of its nearest colour takes that colour, opaque; the
// distance uses the single-precision colour on the 0..255 scale, the written bytes the double
// product c × 255.0 truncated.
#include "core/imageeffect/imageeffectrestrictpalettetolerancelegacy.h"

#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/platform/parallel.h"

#include <cstdint>
#include <vector>

// Recolours pixels to the nearest entry of a colour list and leaves or hides those too far from
// it. The constructor declares three parameters that apply reads back by the same key strings, so
// a key must change in both places. From the list, apply builds one table for measuring and one
// for writing, both in list order, so one match index serves both.
ImageEffectRestrictPaletteToleranceLegacy::ImageEffectRestrictPaletteToleranceLegacy(bool enabled)
    : ImageEffect(enabled) {
    QMParameter colors("colors", "Color");
    colors.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}}, true, -1, 0);
    declared().push_back(colors);
    QMParameter tolerance("tolerance", "Tolerance");
    tolerance.initDouble(0.1, true, true, 0.0, 1.0);
    tolerance.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(tolerance);
    QMParameter mask("mask", "Mask Unmatched Colors");
    mask.initBool();
    declared().push_back(mask);
}

int ImageEffectRestrictPaletteToleranceLegacy::getType() const {
    return EFFECT_RESTRICT_PALETTE_TOLERANCE_LEGACY;
}

// The new effect gets the enabled state at frame 0 and the default parameters, not this one's
// current values.
ImageEffect* ImageEffectRestrictPaletteToleranceLegacy::createNew() const {
    return new ImageEffectRestrictPaletteToleranceLegacy(isEnabledAtFrame(0));
}

void ImageEffectRestrictPaletteToleranceLegacy::apply(IntImage& image,
                                                      const EffectRenderContext& ctx) {
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "colors", ctx.frame);
    const float t = float(effectutil::doubleAt(*this, "tolerance", ctx.frame, 0.1));
    const bool mask = effectutil::boolAt(*this, "mask", ctx.frame);
    // An empty list must stop here, since the search below needs at least one candidate to index.
    if (!isEnabledAtFrame(ctx.frame) || colors.empty() || !effectutil::isRgba8(image)) return;
    const std::vector<colormatch::RGBf> palette = colormatch::to255(colors);
    const int n = int(palette.size());
    std::vector<std::uint8_t> written(std::size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        // A component of 0.5 gives 127.5 and is written as 127.
        written[3 * i] = effectutil::saturateByte(colors[i].r * 255.0);
        written[3 * i + 1] = effectutil::saturateByte(colors[i].g * 255.0);
        written[3 * i + 2] = effectutil::saturateByte(colors[i].b * 255.0);
    }
    // The default tolerance 0.1 gives 0.001 × 195075, about 195.
    const float limit = colormatch::toleranceLimit(t, colormatch::kKeyToleranceScale);
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    // Each row writes only its own pixels and the tables are only read, so rows need no locking.
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* p = data + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Without this skip, a match would turn a hidden pixel opaque.
            if (p[3] == 0) continue;
            const colormatch::NearestMatch match =
                colormatch::nearestFirstStrict(p, palette.data(), n);
            // A distance equal to the limit still matches.
            if (match.distance > limit) {
                if (mask) p[3] = 0;
                continue;
            }
            const std::uint8_t* w = written.data() + 3 * match.index;
            p[0] = w[0];
            p[1] = w[1];
            p[2] = w[2];
            p[3] = 255;
        }
    });
}
