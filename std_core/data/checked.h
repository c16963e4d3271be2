// Checked arithmetic for sizes, counts and reals that come from files, the clipboard or drops.
// Every outside number passes through one of these before it sizes a buffer or indexes one.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace checked {

// Largest side and buffer an image may have; larger requests are failed loads, not crashes.
inline constexpr std::int64_t kMaxImageSide = 65536;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t(4) << 30;

// width × height × channels × bytesPerSample in 64 bits, or nothing when a side is not
// positive, a side exceeds kMaxImageSide or the product exceeds kMaxImageBytes.
inline std::optional<std::size_t> imageBytes(std::int64_t width, std::int64_t height,
                                             std::int64_t channels, std::int64_t bytesPerSample) {
    if (width <= 0 || height <= 0 || channels <= 0 || bytesPerSample <= 0) return std::nullopt;
    if (width > kMaxImageSide || height > kMaxImageSide) return std::nullopt;
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) *
                                std::uint64_t(channels) * std::uint64_t(bytesPerSample);
    if (bytes > kMaxImageBytes) return std::nullopt;
    return std::size_t(bytes);
}

// Images decoded from files are held to tighter limits than images the program makes itself: a
// header can declare any size, and a side above kMaxFileImageSide or more than
// kMaxFileImagePixels pixels is refused before anything is allocated, whatever the codec.
inline constexpr std::int64_t kMaxFileImageSide = 16384;
inline constexpr std::int64_t kMaxFileImagePixels = std::int64_t(1) << 28;

// imageBytes for an image whose size was read from a file.
inline std::optional<std::size_t> fileImageBytes(std::int64_t width, std::int64_t height,
                                                 std::int64_t channels,
                                                 std::int64_t bytesPerSample) {
    if (width > kMaxFileImageSide || height > kMaxFileImageSide) return std::nullopt;
    if (width > 0 && height > 0 && width * height > kMaxFileImagePixels) return std::nullopt;
    return imageBytes(width, height, channels, bytesPerSample);
}

// The 8-bit RGBA byte count of a layer image in the program's own raw format. Those files hold
// images the program made itself, so a side may reach kMaxImageSide (what a file-size limit
// refused could never be reopened); the pixel cap of imported files still bounds what a header
// can make a reader allocate.
inline std::optional<std::size_t> layerImageBytes(std::int64_t width, std::int64_t height) {
    if (width > kMaxImageSide || height > kMaxImageSide) return std::nullopt;
    if (width > 0 && height > 0 && width * height > kMaxFileImagePixels) return std::nullopt;
    return imageBytes(width, height, 4, 1);
}

// a × b, or nothing on overflow of size_t.
inline std::optional<std::size_t> multiply(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// A real to int, truncated toward zero as a cast would be; NaN gives fallback and values
// outside int's range saturate, where a plain cast would be undefined.
inline int truncToInt(double v, int fallback = 0) {
    if (std::isnan(v)) return fallback;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A value on the 0..1 scale to a sample: trunc(v × maxValue), saturated to 0..maxValue.
// In-range inputs give exactly the truncation; NaN gives 0.
template <typename Sample>
inline Sample unitToSample(double v, double maxValue) {
    const double s = v * maxValue;
    if (!(s > 0.0)) return 0;
    if (s >= maxValue) return static_cast<Sample>(maxValue);
    return static_cast<Sample>(s);
}

// The same in single precision, for kernels the Parts fix to float arithmetic.
template <typename Sample>
inline Sample unitToSampleF(float v, float maxValue) {
    const float s = v * maxValue;
    if (!(s > 0.0f)) return 0;
    if (s >= maxValue) return static_cast<Sample>(maxValue);
    return static_cast<Sample>(s);
}

// An already scaled real to a sample: trunc(s) saturated to 0..maxValue; NaN gives 0. Blend
// results are computed at the sample scale, so this is the store of every blend kernel.
template <typename Sample>
inline Sample scaledToSample(double s, double maxValue) {
    const double low = s > 0.0 ? s : 0.0;
    return static_cast<Sample>(low < maxValue ? low : maxValue);
}

// width × height when both sides are in 1..maxSide and the product is at most maxPixels; for
// formats whose own limits are tighter than kMaxImageSide.
inline std::optional<std::size_t> pixelCount(std::int64_t width, std::int64_t height,
                                             std::int64_t maxSide, std::int64_t maxPixels) {
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return std::nullopt;
    const std::int64_t pixels = width * height;
    if (pixels > maxPixels) return std::nullopt;
    return std::size_t(pixels);
}

// x clamped into lo..hi (hi ≥ lo); NaN gives lo.
inline double clamp(double x, double lo, double hi) {
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
}

// A length field read from a file: the value when it lies in minimum..maximum and is no more
// than the bytes the file still holds after the field, else nothing.
inline std::optional<std::uint64_t> lengthWithin(std::int64_t value, std::int64_t minimum,
                                                 std::int64_t maximum, std::uint64_t remaining) {
    if (value < minimum || value > maximum || value < 0) return std::nullopt;
    if (std::uint64_t(value) > remaining) return std::nullopt;
    return std::uint64_t(value);
}

}  // namespace checked
