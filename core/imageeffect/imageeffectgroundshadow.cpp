// Ground shadow: the ellipse's width follows the content's opaque bounds, its rows are shares of
// the image height; each row is centred on one axis by keeping the width's parity. The content is
// lifted off (alpha cleared), the ellipse and its glow drawn, and the content composited back.
#include "core/imageeffect/imageeffectgroundshadow.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/imageeffectglow.h"
#include "std_core/graphics/blendmode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// A share in 0..1 whatever the file holds: the spans below are computed from it.
double shareAt(const ImageEffect& effect, const char* key, int frame, double fallback) {
    return std::clamp(effectutil::doubleAt(effect, key, frame, fallback), 0.0, 1.0);
}

} // namespace

// The keys declared here are the strings apply() looks up, and the defaults are repeated there as
// fallbacks, so a renamed key or a new default has to change in both places.
ImageEffectGroundShadow::ImageEffectGroundShadow(bool enabled) : ImageEffect(enabled) {
    auto share = [this](const char* key, const char* label, double value) {
        QMParameter p(key, label);
        p.initDouble(value, true, true, 0.0, 1.0);
        p.displayHint = QMParameter::HINT_SLIDER;
        declared().push_back(p);
    };
    share("opacity", "Opacity", 0.2);
    share("widthscale", "Width Scale", 0.5);
    share("height", "Height", 0.1);
    share("offsetx", "Horizontal Offset", 0.5);
    share("offsety", "Vertical Offset", 0.0);
    QMParameter radius("softradius", "Soft Radius");
    radius.initInt(0, true, false, 0, 0);
    declared().push_back(radius);
}

int ImageEffectGroundShadow::getType() const {
    return EFFECT_GROUND_SHADOW;
}

void ImageEffectGroundShadow::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    const double opacity = shareAt(*this, "opacity", frame, 0.2);
    const double widthScale = shareAt(*this, "widthscale", frame, 0.5);
    const double thickness = shareAt(*this, "height", frame, 0.1);
    const double offsetX = shareAt(*this, "offsetx", frame, 0.5);
    const double offsetY = shareAt(*this, "offsety", frame, 0.0);
    const int softRadius = std::max(0, effectutil::intAt(*this, "softradius", frame));

    const int width = image.getWidth();
    const int height = image.getHeight();
    const float opacityf = float(opacity);
    const std::uint8_t a = effectutil::saturateByte(opacityf * 255.0f);
    // The bounds have to be read before clearAlpha() below, which removes the alpha they are
    // measured from.
    const PixelRect b = image.getOpaqueBounds();
    // Without content there is nothing to cast a shadow (and no width to scale by).
    if (b.width <= 0 || b.height <= 0) return;

    const float ws = float(widthScale);
    long long g = b.width;
    long long h = b.x;
    // At 0.5 the ellipse is as wide as the content; below that it shrinks towards 0, above it
    // grows towards the image width at 1. With an image 100 wide and content 40 wide at x 10, a
    // share of 0.75 gives m = 0.5 * 1.5 + 1 = 1.75, so g = 70 and h = 10 + (40 - 70) / 2 = -5,
    // still centred on column 30.
    if (ws != 0.5f) {
        const float m = ws < 0.5f
                            ? 2.0f * ws
                            : (2.0f * ws - 1.0f) * (float(width) / float(b.width) - 1.0f) + 1.0f;
        g = effectutil::saturateInt(float(b.width) * m);
        h = b.x + (b.width - g) / 2;
    }

    // A height share of 0 still leaves one row. For an image 64 high and a share of 0.1, t is 6,
    // and a vertical offset of 0 puts the first row at 58, flush with the bottom edge; an offset
    // of 1 puts it at row 0.
    const int t = std::max(1, effectutil::saturateInt(double(height) * thickness));
    const int i0 = effectutil::saturateInt(double(height - t) * (1.0 - offsetY));
    const long long shift = effectutil::saturateInt(double(2LL * width) * (offsetX - 0.5));

    // The copy is taken and checked before the alpha is cleared, so a failed copy leaves the image
    // as it was.
    const IntImage content = image;
    if (content.isEmpty()) return; // the copy could not be made
    image.clearAlpha();

    const float e = float(double(2LL * i0 + t - 1) * 0.5);
    // The extra 1 keeps q below 1 on the outermost rows, so they still get some width. With i0 =
    // 58 and t = 6, e is 60.5 and f is 3.5, and row 58 has q = 2.5 / 3.5.
    const float f = std::fabs(float(i0) - e) + 1.0f;
    std::uint8_t* const data = image.getData8();
    const int lastRow = int(std::min<long long>(0LL + i0 + t, height));
    for (int r = std::max(0, i0); r < lastRow; ++r) {
        const float dist = std::fabs(float(r) - e);
        long long wr = g;
        if (!(dist < 1.0f)) {
            const float q = dist / f;
            const float under = 1.0f - q * q;
            wr = effectutil::saturateInt(std::sqrt(double(under)) * double(g));
        }
        // Equal parity makes (g - wr) / 2 exact: g = 41 and wr = 28 become 27 with 7 columns free
        // on each side. A width of 0 against an odd g turns into -1, and the column loop then does
        // not run.
        if (wr % 2 != g % 2) --wr;
        const long long left = (g - wr) / 2 + shift + h;
        const long long from = std::max(0LL, left);
        const long long to = std::min<long long>(left + wr, width);
        std::uint8_t* row = data + std::size_t(r) * std::size_t(width) * 4;
        for (long long x = from; x < to; ++x) {
            std::uint8_t* p = row + std::size_t(x) * 4;
            p[0] = p[1] = p[2] = 0;
            p[3] = a;
        }
    }

    if (softRadius > 0) {
        // The glow's strength approaches the shadow's opacity as the radius grows: radius 4 at
        // opacity 0.2 gives 4 / 5 * 0.2 = 0.16. It runs before the content is put back, so it
        // spreads from the ellipse alone.
        const double glowOpacity = softRadius / (softRadius + 1.0) * double(opacityf);
        ImageEffectGlow glow(true);
        glow.getParameterPointer(ImageEffectGlow::GLOW_COLOR, 0)
            ->setColorList({QMDoubleColor{0.0, 0.0, 0.0, glowOpacity}});
        glow.getParameterPointer(ImageEffectGlow::GLOW_OPACITY, 0)->setDouble(glowOpacity);
        glow.getParameterPointer(ImageEffectGlow::GLOW_RADIUS, 0)->setInt(softRadius);
        glow.getParameterPointer(ImageEffectGlow::GLOW_DIVISIONS, 0)->setDouble(1.0);
        glow.apply(image, ctx);
    }

    image.composite(content, 0, 0, BLEND_NORMAL);
}
