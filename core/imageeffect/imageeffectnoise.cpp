// Noise: a pixel with any alpha is speckled when the squared density reaches the hash of its
// position, offset by the effect's place in the layer's list; the colour comes from a second
// hash. All seed arithmetic wraps in unsigned 32 bits.
#include "core/imageeffect/imageeffectnoise.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/positionhash.h"
#include "std_core/platform/parallel.h"

#include <array>
#include <cstdint>
#include <vector>

// Declares the three parameters, noting the position of each, and speckles an RGBA8 image in place
// with their values at the context's frame. Colours are scaled by the mix once up front, so a
// speckle costs only a scale and an add per channel. A pixel's result depends on its own bytes,
// its position and values that are fixed before the loop, which is why rows can run in parallel.
ImageEffectNoise::ImageEffectNoise(bool enabled) : ImageEffect(enabled) {
    QMParameter colors("colors", "Colors");
    colors.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}}, true, 1, -1);
    colorsIndex = int(declared().size());
    declared().push_back(colors);
    QMParameter density("density", "Density");
    density.initDouble(0.2, true, true, 0.0, 1.0);
    density.displayHint = QMParameter::HINT_SLIDER;
    densityIndex = int(declared().size());
    declared().push_back(density);
    QMParameter mix("mix", "Mix");
    mix.initDouble(1.0, true, true, 0.0, 1.0);
    mix.displayHint = QMParameter::HINT_SLIDER;
    mixIndex = int(declared().size());
    declared().push_back(mix);
}

int ImageEffectNoise::getType() const {
    return EFFECT_NOISE;
}

void ImageEffectNoise::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    std::vector<QMDoubleColor> colors =
        getInterpolatedParameter(colorsIndex, frame).getColorList().colors;
    const float d = float(effectutil::sanitizedDouble(*this, densityIndex, frame));
    const float m = float(effectutil::sanitizedDouble(*this, mixIndex, frame));
    // Squaring makes the slider finer at low densities: 0.2 becomes a threshold of 0.04.
    const float d2 = d * d;
    const float k = 1.0f - m;

    // m × component per colour, the component on the 0..255 scale in single precision.
    std::vector<std::array<float, 3>> tints;
    tints.reserve(colors.size());
    for (const QMDoubleColor& raw : colors) {
        const QMDoubleColor c = effectutil::sanitizedColor(raw);
        // The alpha of a list colour is not used; only the mix decides how strongly it covers.
        tints.push_back({m * float(c.r * 255.0), m * float(c.g * 255.0), m * float(c.b * 255.0)});
    }
    const std::size_t n = tints.size();
    const float choices = float(n + 1);
    // A hole's alpha replaces the old one whatever that was: mix 1 gives 0.
    const std::uint8_t holeAlpha = effectutil::saturateByte(k * 255.0f);

    const int width = image.getWidth();
    const int height = image.getHeight();
    const std::uint32_t seed = static_cast<std::uint32_t>(ctx.effectIndex) *
                               static_cast<std::uint32_t>(width) *
                               static_cast<std::uint32_t>(height);
    std::uint8_t* const data = image.getData8();
    parallelFor(height, [&](int y) {
        const std::uint32_t uy = static_cast<std::uint32_t>(y);
        const std::uint32_t rowIndex = seed + 2939u * uy;
        // Colours need a hash of their own, because the pixels that pass the density test all have
        // a low position hash. At a threshold of 0.04 with two colours, reusing it would give at
        // most 0.04 * 3 = 0.12, so always the first colour.
        const std::uint32_t colourRow = 2939u * (seed + uy);
        std::uint8_t* p = data + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            if (p[3] == 0) continue;
            const std::uint32_t ux = static_cast<std::uint32_t>(x);
            if (!(d2 >= positionHash(static_cast<std::int32_t>(rowIndex + ux)))) continue;
            if (n == 0) {
                p[3] = holeAlpha;
                continue;
            }
            std::size_t number = 0;
            if (n > 1) {
                const float h = positionHash(static_cast<std::int32_t>(colourRow + 2u * ux));
                // h < 1 rounds up to 1 at most, so the product stays within 0..n + 1.
                number = std::size_t(h * choices) % n;
            }
            const std::array<float, 3>& tint = tints[number];
            // Alpha stays as it was. A channel of 200 mixed at 0.25 with black becomes 200 * 0.75
            // + 0 = 150.
            for (int i = 0; i < 3; ++i)
                p[i] = effectutil::saturateByte(float(p[i]) * k + tint[std::size_t(i)]);
        }
    });
}
