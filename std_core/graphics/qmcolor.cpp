// Colour-value conversions that are not on a per-pixel path: QMRGBColor to QMDoubleColor,
// HSV of 0..255 float colours and HSL of 8-bit pixels.
#include "std_core/graphics/qmcolor.h"

// Rescales colours between 0..255 and the unit range, leaving HSV to the inline single-precision
// helpers and working out HSL here. The QMRGBColor overloads wrap the array versions.
QMDoubleColor toDoubleColor(const QMRGBColor& color) {
    return QMDoubleColor(double(color.r) / 255.0, double(color.g) / 255.0, double(color.b) / 255.0,
                         double(color.a) / 255.0);
}

void rgbToHsv(const float rgb[3], float& hue, float& saturation, float& value) {
    constexpr float kScale = 1.0f / 255.0f;
    colour_detail::unitRgbToHsv(rgb[0] * kScale, rgb[1] * kScale, rgb[2] * kScale, hue, saturation,
                                value);
}

void rgbToHsv(const QMRGBColor& color, float& hue, float& saturation, float& value) {
    const float rgb[3] = {color.r, color.g, color.b};
    rgbToHsv(rgb, hue, saturation, value);
}

std::array<float, 3> hsvToRgb(float hue, float saturation, float value) {
    float rgb[3];
    colour_detail::hsvToUnitRgb(hue, saturation, value, rgb);
    // Nothing is clamped, so a value above 1 can give channels above 255.
    return {rgb[0] * 255.0f, rgb[1] * 255.0f, rgb[2] * 255.0f};
}

void hsvToRgb(QMRGBColor& out, float hue, float saturation, float value) {
    const std::array<float, 3> rgb = hsvToRgb(hue, saturation, value);
    out.r = rgb[0];
    out.g = rgb[1];
    out.b = rgb[2];
}

// Double precision throughout; the results are stored as floats.
void rgb8ToHsl(const std::uint8_t pixel[3], float& hue, float& saturation, float& lightness) {
    const double r = pixel[0] / 255.0;
    const double g = pixel[1] / 255.0;
    const double b = pixel[2] / 255.0;
    const double max = colour_detail::max3(r, g, b);
    const double min = colour_detail::min3(r, g, b);
    const double l = (min + max) * 0.5;
    lightness = float(l);
    hue = 0.0f;
    saturation = 0.0f;
    // Black stops here; min + max would be a zero divisor below.
    if (l <= 0.0) return;
    const double delta = max - min;
    // Greys, white included, keep hue and saturation 0, since delta divides from here on.
    if (delta <= 0.0) return;
    // The divisor is the widest spread possible at this lightness: 255, 51, 51 has l = 0.6 and
    // gives 0.8 / 0.8 = 1.
    saturation = float(l <= 0.5 ? delta / (min + max) : delta / (2.0 - max - min));
    // Each term is 0 for the largest channel and 1 for the smallest.
    const double rt = (max - r) / delta;
    const double gt = (max - g) / delta;
    const double bt = (max - b) / delta;
    double sextant;
    // Exact comparison works because max and min are copies of channels. 255, 128, 0 takes 1 - gt
    // = 1 - 0.498, a hue near 30.
    if (r == max)
        sextant = g == min ? 5.0 + bt : 1.0 - gt;
    else if (g == max)
        sextant = b == min ? 1.0 + rt : 3.0 - bt;
    else
        sextant = r == min ? 3.0 + gt : 5.0 - rt;
    hue = float(sextant * 60.0);
}
