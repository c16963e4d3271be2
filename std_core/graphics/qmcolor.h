// The two colour records of the system (QMRGBColor on 0..255, QMDoubleColor on 0..1) and the
// conversions between RGB and hue, HSV and HSL. The pixel forms are inline: blending calls them.
#pragma once

#include "std_core/data/checked.h"

#include <array>
#include <cmath>
#include <cstdint>

// Palette, interface and widget colours: four floats on the 0..255 scale.
struct QMRGBColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 255.0f;

    QMRGBColor() = default;
    QMRGBColor(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const QMRGBColor&) const = default;
};

// Effect parameters, vector colours and every colour handed to the raster kernels: four
// doubles on the 0..1 scale, straight alpha. The default mirrors QMRGBColor: opaque black.
struct QMDoubleColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    QMDoubleColor() = default;
    QMDoubleColor(double red, double green, double blue, double alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const QMDoubleColor&) const = default;
};

QMDoubleColor toDoubleColor(const QMRGBColor& color);

// Hues are in degrees, 0 <= hue < 360 (0 for greys); saturation, value and lightness 0..1.
// rgbToHue, rgb8ToHsv, rgb16ToHsv, hsvToRgb8 and hsvToRgb16 are inline below.
void rgbToHsv(const float rgb[3], float& hue, float& saturation, float& value);
void rgbToHsv(const QMRGBColor& color, float& hue, float& saturation, float& value);
// r, g, b on 0..255, not rounded.
std::array<float, 3> hsvToRgb(float hue, float saturation, float value);
// Writes r, g, b; the alpha of out is left as it is.
void hsvToRgb(QMRGBColor& out, float hue, float saturation, float value);
// A red with G = B (pure red among them) comes out as hue 360, sextant 6; readers map sextant
// 6 like 0.
void rgb8ToHsl(const std::uint8_t pixel[3], float& hue, float& saturation, float& lightness);

namespace colour_detail {

template <typename Sample> inline constexpr float kSampleMaxF = 0.0f;
template <> inline constexpr float kSampleMaxF<std::uint8_t> = 255.0f;
template <> inline constexpr float kSampleMaxF<std::uint16_t> = 65535.0f;

template <typename Real> inline Real max3(Real a, Real b, Real c) {
    const Real ab = a > b ? a : b;
    return ab > c ? ab : c;
}
template <typename Real> inline Real min3(Real a, Real b, Real c) {
    const Real ab = a < b ? a : b;
    return ab < c ? ab : c;
}

// Hue from channels on 0..1, with max and delta = max - min already known and delta != 0.
// The "+180" terms and the exact comparisons in the order R, G, B fix the rounding of the result.
template <typename Real> inline Real hueOf(Real r, Real g, Real b, Real max, Real delta) {
    const Real rt = (max - r) * Real(60) / delta + Real(180);
    const Real gt = (max - g) * Real(60) / delta + Real(180);
    const Real bt = (max - b) * Real(60) / delta + Real(180);
    Real hue;
    if (r == max)
        hue = bt - gt;
    else if (g == max)
        hue = (rt + Real(120)) - bt;
    else
        hue = (gt + Real(240)) - rt;
    if (hue < Real(0)) hue += Real(360);
    if (hue >= Real(360)) hue -= Real(360);
    return hue;
}

// HSV of channels already on 0..1, in single precision.
inline void unitRgbToHsv(float r, float g, float b, float& hue, float& saturation, float& value) {
    const float max = max3(r, g, b);
    const float min = min3(r, g, b);
    const float delta = max - min;
    value = max;
    if (delta == 0.0f) {
        hue = 0.0f;
        saturation = 0.0f;
        return;
    }
    saturation = delta / max;
    hue = hueOf(r, g, b, max, delta);
}

// r, g, b on 0..1 from HSV, single precision. The sector is compared as a float so that a NaN
// or huge hue takes the last sector instead of an undefined float-to-int conversion.
inline void hsvToUnitRgb(float hue, float saturation, float value, float out[3]) {
    if (saturation == 0.0f) {
        out[0] = out[1] = out[2] = value;
        return;
    }
    constexpr float kInv360 = 1.0f / 360.0f;
    constexpr float kInv60 = 1.0f / 60.0f;
    if (hue < 0.0f) hue = hue + (std::trunc(hue * -kInv360) * 360.0f + 360.0f);
    if (hue >= 360.0f) hue = hue - std::trunc(hue * kInv360) * 360.0f;
    const float f = hue * kInv60;
    const float sector = std::floor(f);
    const float x = f - sector;
    const float p = (1.0f - saturation) * value;
    const float q = (1.0f - x * saturation) * value;
    const float t = (1.0f - (1.0f - x) * saturation) * value;
    float r, g, b;
    if (sector == 0.0f) {
        r = value, g = t, b = p;
    } else if (sector == 1.0f) {
        r = q, g = value, b = p;
    } else if (sector == 2.0f) {
        r = p, g = value, b = t;
    } else if (sector == 3.0f) {
        r = p, g = q, b = value;
    } else if (sector == 4.0f) {
        r = t, g = p, b = value;
    } else {
        r = value, g = p, b = q;
    }
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

} // namespace colour_detail

// HSV of a pixel's R, G, B (uint8_t or uint16_t samples), single precision.
template <typename Sample>
inline void rgbPixelToHsv(const Sample pixel[3], float& hue, float& saturation, float& value) {
    constexpr float kScale = 1.0f / colour_detail::kSampleMaxF<Sample>;
    colour_detail::unitRgbToHsv(float(pixel[0]) * kScale, float(pixel[1]) * kScale,
                                float(pixel[2]) * kScale, hue, saturation, value);
}

// Pixel samples from HSV: trunc(channel × max), saturated against values outside 0..1.
template <typename Sample>
inline void hsvToRgbPixel(float hue, float saturation, float value, Sample out[3]) {
    constexpr float kMax = colour_detail::kSampleMaxF<Sample>;
    float rgb[3];
    colour_detail::hsvToUnitRgb(hue, saturation, value, rgb);
    for (int i = 0; i < 3; ++i) out[i] = checked::unitToSampleF<Sample>(rgb[i], kMax);
}

inline void rgb8ToHsv(const std::uint8_t pixel[3], float& hue, float& saturation, float& value) {
    rgbPixelToHsv(pixel, hue, saturation, value);
}
inline void rgb16ToHsv(const std::uint16_t pixel[3], float& hue, float& saturation, float& value) {
    rgbPixelToHsv(pixel, hue, saturation, value);
}
inline void hsvToRgb8(float hue, float saturation, float value, std::uint8_t out[3]) {
    hsvToRgbPixel(hue, saturation, value, out);
}
inline void hsvToRgb16(float hue, float saturation, float value, std::uint16_t out[3]) {
    hsvToRgbPixel(hue, saturation, value, out);
}

inline double rgbToHue(const QMDoubleColor& color) {
    const double max = colour_detail::max3(color.r, color.g, color.b);
    const double min = colour_detail::min3(color.r, color.g, color.b);
    const double delta = max - min;
    if (delta == 0.0) return 0.0;
    return colour_detail::hueOf(color.r, color.g, color.b, max, delta);
}
