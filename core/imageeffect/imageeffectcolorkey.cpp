// A visible pixel whose nearest key colour lies within t³ × 195075 (squared RGB distance on the
// 0..255 scale, single precision) loses its alpha; tolerance 1 therefore keys every colour.
#include "core/imageeffect/imageeffectcolorkey.h"

#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/platform/parallel.h"

// apply() looks both parameters up by the key strings given here, so a key must change in the two
// places together.
ImageEffectColorKey::ImageEffectColorKey(bool enabled) : ImageEffect(enabled) {
    QMParameter colors("colors", "Color");
    colors.initColorList({QMDoubleColor{0.0, 1.0, 0.0, 1.0}}, true, -1, 0);
    declared().push_back(colors);
    QMParameter tolerance("tolerance", "Tolerance");
    tolerance.initDouble(0.1, true, true, 0.0, 1.0);
    tolerance.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(tolerance);
}

int ImageEffectColorKey::getType() const {
    return EFFECT_COLOR_KEY;
}

ImageEffect* ImageEffectColorKey::createNew() const {
    return new ImageEffectColorKey(isEnabledAtFrame(0));
}

void ImageEffectColorKey::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    const std::vector<colormatch::RGBf> keys =
        colormatch::to255(effectutil::colorsAt(*this, "colors", ctx.frame));
    const float t = float(effectutil::doubleAt(*this, "tolerance", ctx.frame, 0.1));
    if (keys.empty()) return;
    // The default tolerance 0.1 gives 0.001 × 195075, about 195: against the key (0, 255, 0) a
    // pixel (0, 245, 0) is 100 away and is keyed, while (0, 240, 0) is 225 away and stays.
    const float limit = colormatch::toleranceLimit(t, colormatch::kKeyToleranceScale);
    const int width = image.getWidth();
    const int count = int(keys.size());
    std::uint8_t* data = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* p = data + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x, p += 4) {
            // An already transparent pixel would end with alpha 0 either way, so the search is
            // skipped.
            if (p[3] == 0) continue;
            const colormatch::NearestMatch m = colormatch::nearestColor(
                p, keys.data(), count, colormatch::NearestTie::FIRST_STRICT);
            // The comparison is inclusive so that tolerance 0, whose limit is 0, still keys exact
            // matches. The colour bytes stay as they were; just the alpha is cleared.
            if (m.distance <= limit) p[3] = 0;
        }
    });
}
