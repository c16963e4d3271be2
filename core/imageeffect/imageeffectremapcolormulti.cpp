// Pair remapping. The limit uses the scale just below 195075, so that even tolerance 1 leaves
// the colour opposite the "from" colour in the cube unmatched.
#include "core/imageeffect/imageeffectremapcolormulti.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/platform/parallel.h"

// Reads the colour list and the tolerance at the rendered frame, turns them into pairs on the
// 0..255 scale and a squared-distance limit, and rewrites matching pixels in place. The apply
// method does the reading and the early exits, while remapColorPairs does the pixel work from
// plain arguments, so another effect can call it with its own list. Parameters are looked up by
// name, so the constructor and apply must keep using the same keys.
ImageEffectRemapColorMulti::ImageEffectRemapColorMulti(bool enabled) : ImageEffect(enabled) {
    QMParameter colors("colors", "Colors");
    colors.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}, QMDoubleColor{1.0, 1.0, 1.0, 1.0}},
                         true, -1, 0);
    colors.displayHint = QMParameter::HINT_COLOR_PAIRS;
    declared().push_back(colors);
    QMParameter tolerance("tolerance", "Tolerance");
    tolerance.initDouble(0.1, true, true, 0.0, 1.0);
    tolerance.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(tolerance);
}

int ImageEffectRemapColorMulti::getType() const {
    return EFFECT_REMAP_COLOR_MULTI;
}

ImageEffect* ImageEffectRemapColorMulti::createNew() const {
    return new ImageEffectRemapColorMulti(isEnabledAtFrame(0));
}

void ImageEffectRemapColorMulti::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    const std::vector<colormatch::RGBf> colors =
        colormatch::to255(effectutil::colorsAt(*this, "colors", ctx.frame));
    const float t = float(effectutil::doubleAt(*this, "tolerance", ctx.frame, 0.1));
    // An unpaired last colour is ignored.
    const int pairs = int(colors.size() / 2);
    // One colour gives 1 / 2 = 0 pairs and leaves the image as it is; five give 2.
    if (pairs == 0) return;
    remapColorPairs(image, colors, pairs,
                    colormatch::toleranceLimit(t, colormatch::kRemapToleranceScale));
}

void remapColorPairs(IntImage& image, const std::vector<colormatch::RGBf>& colors, int pairCount,
                     float limit) {
    struct Pair {
        colormatch::RGBf from;
        std::uint8_t to[3];
    };
    // Targets become bytes once, before the parallel rows, which only read them. Sources stay
    // floats, so fractional components still count in the distance.
    std::vector<Pair> pairs(pairCount);
    for (int k = 0; k < pairCount; ++k) {
        const colormatch::RGBf& to = colors[2 * k + 1];
        pairs[k].from = colors[2 * k];
        pairs[k].to[0] = effectutil::saturateByte(to.r);
        pairs[k].to[1] = effectutil::saturateByte(to.g);
        pairs[k].to[2] = effectutil::saturateByte(to.b);
    }
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* p = data + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x, p += 4) {
            // A match sets alpha to 255, so without this skip a fully transparent pixel with a
            // matching hidden colour would become visible.
            if (p[3] == 0) continue;
            // There is no exit after a match, so pairs chain: with black to white, then white to
            // red, a black pixel ends red.
            for (const Pair& pair : pairs) {
                if (colormatch::sqDist(p, pair.from) <= limit) {
                    p[0] = pair.to[0];
                    p[1] = pair.to[1];
                    p[2] = pair.to[2];
                    p[3] = 255;
                }
            }
        }
    });
}
