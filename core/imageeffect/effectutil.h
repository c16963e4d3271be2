// Helpers every effect shares. Parameter values come from project and preset files, so each
// effect reads them through these, which give finite, in-bounds values without rewriting what is
// stored; and the sample helpers saturate, so no value from a file reaches an undefined
// conversion.
#pragma once

#include "core/imageeffect/imageeffect.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace effectutil {

// The interpolated double at the frame: a non-finite value gives fallback (the declared
// default), then the declared bounds clamp it.
double doubleAt(const ImageEffect& effect, const std::string& key, int frame, double fallback);
// The interpolated int at the frame, clamped to its declared bounds.
int intAt(const ImageEffect& effect, const std::string& key, int frame);
bool boolAt(const ImageEffect& effect, const std::string& key, int frame);
// The selected index, or nothing when it lies outside the labels (the effect then leaves the
// image unchanged).
std::optional<int> choiceAt(const ImageEffect& effect, const std::string& key, int frame);
// A point with a non-finite coordinate gives fallback.
Point2f pointAt(const ImageEffect& effect, const std::string& key, int frame, Point2f fallback);
// The colours with every component clamped to 0..1 (NaN gives 0).
std::vector<QMDoubleColor> colorsAt(const ImageEffect& effect, const std::string& key, int frame);

// By declared index: a non-finite double or point takes the parameter's default (its value in a
// new instance of the effect's class, built only when a stored value is unusable).
double sanitizedDouble(const ImageEffect& effect, int index, int frame);
int sanitizedInt(const ImageEffect& effect, int index, int frame);
Point2f sanitizedPoint(const ImageEffect& effect, int index, int frame);
QMDoubleColor sanitizedColor(const ImageEffect& effect, int index, int frame);
std::optional<int> sanitizedChoice(const ImageEffect& effect, int index, int frame);

// A real that is not finite takes the fallback.
inline double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}
// Each component clamped to 0..1; NaN gives 0.
QMDoubleColor clampedUnitColor(const QMDoubleColor& color);

// The same rules applied to a parameter already read.
double sanitizedDouble(const QMParameter& p, double fallback);
int sanitizedInt(const QMParameter& p);
std::optional<int> sanitizedChoice(const QMParameter& p);
Point2f sanitizedPoint(const QMParameter& p, Point2f fallback);
QMDoubleColor sanitizedColor(const QMDoubleColor& c);
// A legacy 0..255 colour with each component clamped to 0..255 (NaN gives 0).
QMRGBColor sanitizedColor255(const QMRGBColor& c);

// Effects work on 8-bit RGBA layer images only; anything else is left unchanged.
inline bool isRgba8(const IntImage& image) {
    return !image.isEmpty() && image.getBitDepth() == IntImage::INT_IMG_8 &&
           image.getPixelFormat() == IntImage::INT_IMG_RGBA;
}

// trunc(v), saturated to 0..255; NaN gives 0.
inline std::uint8_t saturateByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v);
}
inline std::uint8_t saturateByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// trunc(v) as an int, saturated; NaN gives 0.
inline int saturateInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// v clamped into lo..hi (lo <= hi).
inline int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace effectutil
