// Equal-count luminance bands. The histogram leaves out pure white (luminance 255), and every
// pixel is recoloured, transparent ones too (their alpha stays). A damaged colour list of one
// colour paints a flat ramp; an empty one leaves the image alone.
#include "core/imageeffect/imageeffectautogradation.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/luminance.h"
#include "core/imageeffect/majorityfilter.h"
#include "std_core/platform/parallel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

// The counting pass and the painting pass both go through this truncation, so a pixel is painted
// by the same whole luminance it was counted under.
inline int truncatedLuma(const std::uint8_t* p) {
    return int(luminance::lumaY(p[0], p[1], p[2]));
}

} // namespace

ImageEffectAutoGradation::ImageEffectAutoGradation(bool enabled) : ImageEffect(enabled) {
    QMParameter colors(colorsKey, "Color");
    colors.initColorList({QMDoubleColor{0.3, 0.3, 0.3, 1.0}, QMDoubleColor{0.7, 0.7, 0.7, 1.0}},
                         false, -1, 0);
    declared().push_back(colors);
    QMParameter levels(levelsKey, "Levels");
    levels.initInt(4, true, true, 2, 64);
    declared().push_back(levels);
    QMParameter smoothing(smoothingKey, "Smoothing");
    smoothing.initDouble(0.0, true, true, 0.0, 2.0);
    smoothing.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(smoothing);
    setVersion(2);
}

int ImageEffectAutoGradation::getType() const {
    return EFFECT_AUTO_GRADATION;
}

ImageEffect* ImageEffectAutoGradation::createNew() const {
    return new ImageEffectAutoGradation(isEnabledAtFrame(0));
}

void ImageEffectAutoGradation::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    // At least two levels are asked for here, though a layer with few distinct luminances can
    // still end with fewer bands; the upper limit keeps band numbers within a byte.
    const int levels = effectutil::clampInt(effectutil::intAt(*this, levelsKey, ctx.frame), 2, 64);
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, colorsKey, ctx.frame);
    const float smoothing = float(effectutil::doubleAt(*this, smoothingKey, ctx.frame, 0.0));
    if (colors.empty()) return;
    const QMDoubleColor& first = colors[0];
    const QMDoubleColor& second = colors.size() > 1 ? colors[1] : colors[0];
    const float c0[3] = {float(first.r * 255.0), float(first.g * 255.0), float(first.b * 255.0)};
    const float c1[3] = {float(second.r * 255.0), float(second.g * 255.0), float(second.b * 255.0)};

    std::array<std::int64_t, 255> cells{};
    std::int64_t total = 0;
    const std::uint8_t* p = image.getData8();
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        // Fully transparent pixels do not influence where the bands are cut.
        if (p[3] == 0) continue;
        const int y = truncatedLuma(p);
        if (y >= 0 && y < 255) {
            ++cells[y];
            ++total;
        }
    }

    // Band 0 starts at luminance 0. When nothing was counted this stays the sole threshold, and
    // the whole layer gets the first colour.
    std::vector<int> thresholds = {0};
    if (total > 0) {
        const float totalShare = 1.0f / float(total);
        const float levelShare = 1.0f / float(levels);
        std::int64_t below = 0;
        int band = 1;
        for (int k = 0; k < 255 && int(thresholds.size()) < levels; ++k) {
            below += cells[k];
            // A band ends once the running share strictly exceeds band / levels, and the luminance
            // that crosses the line already belongs to the next band. One luminance adds at most
            // one threshold: with 4 levels and all pixels at 10, the thresholds become 0, 10, 11,
            // 12. If luminance 0 alone crosses the line, 0 is listed twice and band 0 receives no
            // pixels.
            if (float(below) * totalShare > float(band) * levelShare) {
                thresholds.push_back(k);
                ++band;
            }
        }
    }

    const int n = int(thresholds.size());
    std::vector<std::array<std::uint8_t, 3>> ramp(n);
    for (int m = 0; m < n; ++m) {
        // Steps are spread over the bands actually found, not the levels asked for, so the last
        // band reaches the second colour. With four bands and channel ends 76.5 and 178.5 the
        // steps are 76.5, 110.5, 144.5 and 178.5.
        const float f = n > 1 ? float(m) / float(n - 1) : 0.0f;
        for (int c = 0; c < 3; ++c)
            ramp[m][c] = effectutil::saturateByte(c0[c] + (c1[c] - c0[c]) * f);
    }
    // Luminance 0..255 to ramp entry: the last band whose threshold the pixel reaches.
    std::array<std::uint8_t, 256> bandOf{};
    // Thresholds never decrease, so the search can stop at the first one not reached: with 0, 10,
    // 11, 12, luminance 9 gives band 0 and 200 gives band 3. Entry 255 is needed because white
    // pixels are painted although they were not counted.
    for (int y = 0; y < 256; ++y) {
        int i = 0;
        for (int c = 1; c < n && y >= thresholds[c]; ++c) i = c;
        bandOf[y] = std::uint8_t(i);
    }

    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* q = data + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x, q += 4) {
            const std::array<std::uint8_t, 3>& c = ramp[bandOf[truncatedLuma(q)]];
            q[0] = c[0];
            q[1] = c[1];
            q[2] = c[2];
        }
    });
    if (smoothing > 0.0f) majorityFilter(image, smoothing);
}
