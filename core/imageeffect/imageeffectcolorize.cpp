// Both Colorize algorithms. Version 2 goes through the blend kernels; version 1 mixes toward the
// colour (style 1) or recombines the pixel's HSL with the colour's HSV (style 0), in single
// precision throughout as its documents were rendered.
#include "core/imageeffect/imageeffectcolorize.h"

#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <cmath>
#include <string>

namespace {

// Writes the flag into the parameter at every keyframe, so it does not differ between frames. A
// key that is not declared is passed over.
void setHidden(ImageEffect& effect, const char* key, bool hidden) {
    const int index = effect.indexOfParameter(key);
    if (index < 0) return;
    for (QMParameter* p : effect.getParameterInAllKeyframes(index)) p->hidden = hidden;
}

// Version-1 hue style: the pixel's lightness scaled toward the colour's value, saturation and
// hue mixed toward the colour's, then back to RGB through the HSL sectors.
void hueStylePixel(std::uint8_t* p, float cH, float cS, float cV, float a, float keep) {
    float pH, pS, pL;
    rgb8ToHsl(p, pH, pS, pL);
    // The same as pL * (cV * a + keep): amount 0 keeps the lightness, amount 1 multiplies it by
    // the colour's value. With pL 0.5, cV 0.8 and a 0.5 the result is 0.45.
    const float L = pL * cV * a + pL * keep;
    const float S = pS * keep + cS * a;
    // Hues are mixed as plain numbers, not along the shorter arc, so 350 and 10 mixed equally give
    // 180. The factor is 1/60, which turns degrees into sectors: 90 becomes 1.5, sector 1 at its
    // middle.
    const float H = (pH * keep + cH * a) * 0.016666668f;
    // q is the largest channel and lo, below, the smallest, placed evenly around L: L 0.25 with S
    // 0.5 gives 0.375 and 0.125. With S 0 both equal L and the pixel comes out grey.
    const float q = L > 0.5f ? S + L - S * L : (S + 1.0f) * L;
    float rgb[3] = {L, L, L};
    // Sector 6 is the red end of the hue circle; anything outside 0..6 (or NaN) stays grey.
    if (q > 0.0f && H > -1.0f && H < 7.0f) {
        // The range test above must come before this conversion, since converting NaN or a value
        // too large for int is undefined.
        const int k = int(H);
        const float lo = 2.0f * L - q;
        const float d = q - lo;
        const float f = H - float(k);
        // In even sectors the middle channel rises with f, in odd ones it falls, so neighbouring
        // sectors meet without a jump. H 1.5 with q 1 and lo 0 gives 0.5, 1, 0.
        switch (k) {
        case 0:
        case 6:
            rgb[0] = q, rgb[1] = lo + d * f, rgb[2] = lo;
            break;
        case 1:
            rgb[0] = q - d * f, rgb[1] = q, rgb[2] = lo;
            break;
        case 2:
            rgb[0] = lo, rgb[1] = q, rgb[2] = lo + d * f;
            break;
        case 3:
            rgb[0] = lo, rgb[1] = q - d * f, rgb[2] = q;
            break;
        case 4:
            rgb[0] = lo + d * f, rgb[1] = lo, rgb[2] = q;
            break;
        // Given the range test, only sector 5 arrives here.
        default:
            rgb[0] = q, rgb[1] = lo, rgb[2] = q - d * f;
            break;
        }
    }
    for (int i = 0; i < 3; ++i) p[i] = effectutil::saturateByte(rgb[i] * 255.0f);
}

} // namespace

ImageEffectColorize::ImageEffectColorize(bool enabled) : ImageEffect(enabled) {
    // The choice stored in "blend" is a position in this list, and the names below are built from
    // it in the same order. Reordering it would change what a stored choice selects.
    for (int mode = BLEND_NORMAL; mode <= BLEND_LIGHTEN; ++mode) blendModes.push_back(mode);

    QMParameter color("color", "Color");
    color.initColorList({QMDoubleColor{1.0, 0.0, 0.0, 1.0}}, false, -1, -1);
    declared().push_back(color);
    QMParameter style("style", "Colorize Style");
    style.initChoice({"Hue", "Solid Color"}, 1);
    declared().push_back(style);
    QMParameter blend("blend", "Blend Mode");
    std::vector<std::string> names;
    for (int mode : blendModes) names.push_back(blendModeName(mode));
    blend.initChoice(names, 0);
    declared().push_back(blend);
    QMParameter amount("amount", "Amount");
    amount.initDouble(1.0, true, true, 0.0, 1.0);
    amount.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(amount);

    // Has to follow the declarations, because setVersion looks up "style" and "blend" by key to
    // hide one of them.
    setVersion(2);
}

int ImageEffectColorize::getType() const {
    return EFFECT_COLORIZE;
}

ImageEffect* ImageEffectColorize::createNew() const {
    return new ImageEffectColorize(isEnabledAtFrame(0));
}

// Exactly one of the two parameters is shown: "style" up to version 1, "blend" from version 2 on.
void ImageEffectColorize::setVersion(int v) {
    ImageEffect::setVersion(v);
    const bool old = v <= 1;
    setHidden(*this, "style", !old);
    setHidden(*this, "blend", old);
}

void ImageEffectColorize::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    // The versions that show "style" render with it too.
    if (getVersion() <= 1) {
        applyVersion1(image, ctx.frame);
        return;
    }
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "color", ctx.frame);
    const double amount = effectutil::doubleAt(*this, "amount", ctx.frame, 1.0);
    const std::optional<int> choice = effectutil::choiceAt(*this, "blend", ctx.frame);
    // Without a colour or a valid choice the layer stays untouched.
    if (colors.empty() || !choice) return;
    const QMDoubleColor base = colors[0];
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    // The mode is turned into a compile-time constant once, outside the pixel loop, so the kernel
    // is not selected again for each pixel.
    blend::withMode(blendModes[*choice], [&](auto mode) {
        parallelFor(image.getHeight(), [&](int y) {
            std::uint8_t* p = data + image.sampleIndex(0, y);
            for (int x = 0; x < width; ++x, p += 4) {
                // The blend opacity is the pixel's own alpha times the amount, and the alpha of
                // the chosen colour is not used. Alpha 128 with amount 0.5 gives about 0.25; a
                // transparent pixel gives 0.
                const QMDoubleColor c{base.r, base.g, base.b, p[3] * amount / 255.0};
                blend::apply<decltype(mode)::value>(p, c);
            }
        });
    });
}

void ImageEffectColorize::applyVersion1(IntImage& image, int frame) {
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "color", frame);
    const std::optional<int> style = effectutil::choiceAt(*this, "style", frame);
    const float a = float(effectutil::doubleAt(*this, "amount", frame, 1.0));
    if (colors.empty() || !style) return;
    const float keep = 1.0f - a;
    const colormatch::RGBf c = colormatch::to255(colors[0]);
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    if (*style == 1) {
        const float channel[3] = {c.r, c.g, c.b};
        parallelFor(image.getHeight(), [&](int y) {
            std::uint8_t* p = data + image.sampleIndex(0, y);
            for (int x = 0; x < width; ++x, p += 4) {
                // Solid Color leaves transparent pixels as they are, whereas the hue style below
                // recolours them as well.
                if (p[3] == 0) continue;
                // A plain weighted mean: amount 0.25, colour channel 200 and sample 100 give 50 +
                // 75 = 125.
                for (int i = 0; i < 3; ++i)
                    p[i] = effectutil::saturateByte(a * channel[i] + float(p[i]) * keep);
            }
        });
        return;
    }
    // The colour is reduced to bytes before its HSV is taken, so hue and saturation come from the
    // 8-bit colour. This happens once, as the result is the same for every pixel.
    const std::uint8_t bytes[3] = {effectutil::saturateByte(c.r), effectutil::saturateByte(c.g),
                                   effectutil::saturateByte(c.b)};
    float cH, cS, cV;
    rgb8ToHsv(bytes, cH, cS, cV);
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* p = data + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x, p += 4) hueStylePixel(p, cH, cS, cV, a, keep);
    });
}
