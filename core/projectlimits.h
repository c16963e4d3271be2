// The largest documents the project and preset readers accept. Files are outside input: a count
// or size past these is refused or skipped before anything is allocated for it.
#pragma once

#include <cstdint>

namespace projectlimits {

inline constexpr int kMaxSide = 16384; // canvas, pixel size and every stored image, each side
inline constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28; // width × height
inline constexpr int kMaxFrames = 10000;
inline constexpr int kMaxLayers = 10000;
inline constexpr int kMaxTreeDepth = 64;

inline bool sizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

} // namespace projectlimits
