// Blend modes: how a straight-alpha colour combines with a backdrop pixel of 8- or 16-bit
// samples. Each mode is written once as an inline template over the sample type so that the
// composite loops can pick a kernel once per call (blend::withMode) and inline it per pixel.
#pragma once

#include "std_core/data/checked.h"
#include "std_core/graphics/qmcolor.h"

#include <array>
#include <cstdint>
#include <type_traits>

// Stored as this number in project files; any other value acts as BLEND_NORMAL.
enum BlendMode : int {
    BLEND_NORMAL = 0,
    BLEND_SCREEN = 1,
    BLEND_OVERLAY = 2,
    BLEND_HUE = 3,
    BLEND_ADD = 4,
    BLEND_MULTIPLY = 5,
    BLEND_SOFT_LIGHT = 6,
    BLEND_HARD_LIGHT = 7,
    BLEND_DARKEN = 8,
    BLEND_LIGHTEN = 9,
    BLEND_ERASE = 10,
    BLEND_OPACITY_MASK = 11,
};

// Entry points: the pixel is R, G, B, A (straight), changed in place.
void blendPixel8(std::uint8_t pixel[4], const QMDoubleColor& color, int mode);
void blendPixel16(std::uint16_t pixel[4], const QMDoubleColor& color, int mode);
void blendNormal8(std::uint8_t pixel[4], const QMDoubleColor& color);
void blendNormal16(std::uint16_t pixel[4], const QMDoubleColor& color);
// Places the colour behind the pixel (shadows); there is no 16-bit form.
void blendBehind8(std::uint8_t pixel[4], const QMDoubleColor& color);

namespace blend {

// Arithmetic is in double precision unless a mode says otherwise; M is the sample maximum.
template <typename Sample> inline constexpr double kMax = 0.0;
template <> inline constexpr double kMax<std::uint8_t> = 255.0;
template <> inline constexpr double kMax<std::uint16_t> = 65535.0;

// sample / M. At 8 bits the 256 quotients come from a table, which holds exactly the values
// the division gives and spares the per-channel divisions of the inner loops.
inline constexpr auto kUnit8 = [] {
    std::array<double, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = i / 255.0;
    return table;
}();

template <typename Sample> inline double unit(Sample s) {
    if constexpr (std::is_same_v<Sample, std::uint8_t>)
        return kUnit8[s];
    else
        return s / kMax<Sample>;
}

// trunc(s) into a sample, saturated so that colours outside 0..1 cannot wrap or overflow.
template <typename Sample> inline Sample store(double s) {
    return checked::scaledToSample<Sample>(s, kMax<Sample>);
}

// The premultiplied separable modes: co(sc, dc, sa, da) per channel, divided by the result
// alpha ao. ao is 0 only when both alphas are 0 (or the colour is out of range): unchanged.
template <typename Sample, typename Co>
inline void separable(Sample* pixel, const QMDoubleColor& color, Co co) {
    constexpr double M = kMax<Sample>;
    const double sa = color.a;
    const double da = unit(pixel[3]);
    const double ao = sa + da - sa * da;
    if (ao == 0.0) return;
    const double inverse = 1.0 / ao;
    const double source[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i) {
        const double dc = unit(pixel[i]) * da;
        const double sc = source[i] * sa;
        pixel[i] = store<Sample>(co(sc, dc, sa, da) * M * inverse);
    }
    pixel[3] = store<Sample>(ao * M);
}

template <typename Sample> inline void screen(Sample* pixel, const QMDoubleColor& color) {
    if (color.a == 0.0) return;
    separable(pixel, color, [](double sc, double dc, double, double) { return sc + dc - sc * dc; });
}

template <typename Sample> inline void overlay(Sample* pixel, const QMDoubleColor& color) {
    if (color.a == 0.0) return;
    separable(pixel, color, [](double sc, double dc, double sa, double da) {
        if (da < 2.0 * dc) return (sa + 1.0) * dc + (da + 1.0) * sc - 2.0 * dc * sc - sa * da;
        return (1.0 - sa) * dc + (1.0 - da) * sc + 2.0 * sc * dc;
    });
}

template <typename Sample> inline void multiply(Sample* pixel, const QMDoubleColor& color) {
    if (color.a == 0.0) return;
    separable(pixel, color, [](double sc, double dc, double sa, double da) {
        return sc * ((1.0 - da) + dc) + (1.0 - sa) * dc;
    });
}

template <typename Sample> inline void hardLight(Sample* pixel, const QMDoubleColor& color) {
    if (color.a == 0.0) return;
    separable(pixel, color, [](double sc, double dc, double sa, double da) {
        if (sa < 2.0 * sc) return (sa + 1.0) * dc + (da + 1.0) * sc - sa * da - 2.0 * sc * dc;
        return (1.0 - da) * sc + 2.0 * sc * dc + (1.0 - sa) * dc;
    });
}

// Darken and lighten have no early return for sa = 0: they recompute the backdrop, which may
// lose one step to the truncation.
template <typename Sample> inline void darken(Sample* pixel, const QMDoubleColor& color) {
    separable(pixel, color, [](double sc, double dc, double sa, double da) {
        const double a = sa * dc;
        const double b = sc * da;
        return (a < b ? a : b) + (1.0 - da) * sc + (1.0 - sa) * dc;
    });
}

template <typename Sample> inline void lighten(Sample* pixel, const QMDoubleColor& color) {
    separable(pixel, color, [](double sc, double dc, double sa, double da) {
        const double a = sa * dc;
        const double b = sc * da;
        return (a > b ? a : b) + (1.0 - da) * sc + (1.0 - sa) * dc;
    });
}

template <typename Sample> inline void normal(Sample* pixel, const QMDoubleColor& color) {
    constexpr double M = kMax<Sample>;
    const double sa = color.a;
    if (sa == 0.0) return;
    if (sa == 1.0) {
        pixel[0] = store<Sample>(color.r * M);
        pixel[1] = store<Sample>(color.g * M);
        pixel[2] = store<Sample>(color.b * M);
        pixel[3] = store<Sample>(sa * M);
        return;
    }
    const double da = unit(pixel[3]);
    const double ao = sa + da - sa * da;
    if (ao == 0.0) return;
    const double inverse = 1.0 / ao;
    const double keep = 1.0 - sa;
    const double source[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i)
        pixel[i] = store<Sample>(inverse * (pixel[i] * da * keep + sa * source[i] * M));
    pixel[3] = store<Sample>(ao * M);
}

// Sums are rounded to single precision and clamped to 0..1, so that add saturates at white.
template <typename Sample> inline void add(Sample* pixel, const QMDoubleColor& color) {
    constexpr double M = kMax<Sample>;
    const double sa = color.a;
    if (sa == 0.0) return;
    const double da = unit(pixel[3]);
    const float e = float(checked::clamp(float(sa + da), 0.0, 1.0));
    if (e == 0.0f) return;
    const double inverse = 1.0 / double(e);
    const double source[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i) {
        const double dc = unit(pixel[i]) * da;
        const double sc = source[i] * sa;
        const float v = float(checked::clamp(float(sc + dc), 0.0, 1.0));
        pixel[i] = store<Sample>(double(v) * M * inverse);
    }
    pixel[3] = store<Sample>(double(e) * M);
}

// The source hue with the backdrop's saturation and value, mixed by the source alpha; the
// alpha sample stays.
template <typename Sample> inline void hue(Sample* pixel, const QMDoubleColor& color) {
    const double sa = color.a;
    if (sa == 0.0) return;
    float h, s, v;
    rgbPixelToHsv(pixel, h, s, v);
    Sample shifted[3];
    hsvToRgbPixel(float(rgbToHue(color)), s, v, shifted);
    const double keep = 1.0 - sa;
    for (int i = 0; i < 3; ++i) pixel[i] = store<Sample>(keep * pixel[i] + shifted[i] * sa);
}

// Multiply and screen results mixed per sample, alpha included, by the backdrop sample.
template <typename Sample> inline void softLight(Sample* pixel, const QMDoubleColor& color) {
    if (color.a == 0.0) return;
    Sample p[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    Sample q[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    multiply(p, color);
    screen(q, color);
    for (int i = 0; i < 4; ++i) {
        const double k = unit(pixel[i]);
        pixel[i] = store<Sample>((1.0 - k) * p[i] + q[i] * k);
    }
}

template <typename Sample> inline void erase(Sample* pixel, const QMDoubleColor& color) {
    const double sa = color.a;
    if (sa == 0.0) return;
    pixel[3] = store<Sample>((1.0 - sa) * pixel[3]);
}

template <typename Sample> inline void opacityMask(Sample* pixel, const QMDoubleColor& color) {
    const double sa = color.a;
    if (sa == 0.0) {
        pixel[3] = 0;
        return;
    }
    const double luminance = (0.587 * color.g + 0.299 * color.r) + 0.114 * color.b;
    pixel[3] = store<Sample>(luminance * pixel[3] * sa);
}

template <typename Sample> inline void behind(Sample* pixel, const QMDoubleColor& color) {
    constexpr double M = kMax<Sample>;
    const Sample a = pixel[3];
    const double sa = color.a;
    if (a == Sample(M)) return;
    if (a == 0) {
        pixel[0] = store<Sample>(color.r * M);
        pixel[1] = store<Sample>(color.g * M);
        pixel[2] = store<Sample>(color.b * M);
        pixel[3] = store<Sample>(sa * M);
        return;
    }
    const double da = unit(a);
    const double ao = sa + da - sa * da;
    if (ao == 0.0) return;
    const double inverse = 1.0 / ao;
    const double under = 1.0 - da;
    const double source[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i)
        pixel[i] = store<Sample>(inverse * (pixel[i] * da + source[i] * M * sa * under));
    pixel[3] = store<Sample>(ao * M);
}

// The kernel of one mode, chosen at compile time; modes outside 1..11 are normal.
template <int Mode, typename Sample> inline void apply(Sample* pixel, const QMDoubleColor& color) {
    if constexpr (Mode == BLEND_SCREEN)
        screen(pixel, color);
    else if constexpr (Mode == BLEND_OVERLAY)
        overlay(pixel, color);
    else if constexpr (Mode == BLEND_HUE)
        hue(pixel, color);
    else if constexpr (Mode == BLEND_ADD)
        add(pixel, color);
    else if constexpr (Mode == BLEND_MULTIPLY)
        multiply(pixel, color);
    else if constexpr (Mode == BLEND_SOFT_LIGHT)
        softLight(pixel, color);
    else if constexpr (Mode == BLEND_HARD_LIGHT)
        hardLight(pixel, color);
    else if constexpr (Mode == BLEND_DARKEN)
        darken(pixel, color);
    else if constexpr (Mode == BLEND_LIGHTEN)
        lighten(pixel, color);
    else if constexpr (Mode == BLEND_ERASE)
        erase(pixel, color);
    else if constexpr (Mode == BLEND_OPACITY_MASK)
        opacityMask(pixel, color);
    else
        normal(pixel, color);
}

// Calls f(std::integral_constant<int, m>()) with m the mode that acts for mode, so that a
// loop over pixels is instantiated once per mode:
//   blend::withMode(mode, [&](auto m) { for (...) blend::apply<m.value>(p, c); });
template <typename F> inline void withMode(int mode, F&& f) {
    switch (mode) {
    case BLEND_SCREEN:
        f(std::integral_constant<int, BLEND_SCREEN>());
        break;
    case BLEND_OVERLAY:
        f(std::integral_constant<int, BLEND_OVERLAY>());
        break;
    case BLEND_HUE:
        f(std::integral_constant<int, BLEND_HUE>());
        break;
    case BLEND_ADD:
        f(std::integral_constant<int, BLEND_ADD>());
        break;
    case BLEND_MULTIPLY:
        f(std::integral_constant<int, BLEND_MULTIPLY>());
        break;
    case BLEND_SOFT_LIGHT:
        f(std::integral_constant<int, BLEND_SOFT_LIGHT>());
        break;
    case BLEND_HARD_LIGHT:
        f(std::integral_constant<int, BLEND_HARD_LIGHT>());
        break;
    case BLEND_DARKEN:
        f(std::integral_constant<int, BLEND_DARKEN>());
        break;
    case BLEND_LIGHTEN:
        f(std::integral_constant<int, BLEND_LIGHTEN>());
        break;
    case BLEND_ERASE:
        f(std::integral_constant<int, BLEND_ERASE>());
        break;
    case BLEND_OPACITY_MASK:
        f(std::integral_constant<int, BLEND_OPACITY_MASK>());
        break;
    default:
        f(std::integral_constant<int, BLEND_NORMAL>());
        break;
    }
}

// Per-pixel dispatch, for callers whose mode can change from pixel to pixel.
template <typename Sample>
inline void pixel(Sample* samples, const QMDoubleColor& color, int mode) {
    withMode(mode, [&](auto m) { apply<decltype(m)::value>(samples, color); });
}

} // namespace blend
