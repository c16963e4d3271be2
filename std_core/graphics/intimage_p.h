// Internals of IntImage shared by its sources: placement clipping and the composite kernels.
#pragma once

#include "std_core/graphics/intimage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace image_detail {

// The part of a source placed at (x, y) that lands inside the destination: source rows
// srcY .. srcY + rows - 1 and columns srcX .. srcX + columns - 1. rows or columns ≤ 0: nothing.
struct Clip {
    int srcX = 0;
    int srcY = 0;
    int columns = 0;
    int rows = 0;
};

inline Clip clipPlacement(const IntImage& dst, const IntImage& src, int x, int y) {
    const std::int64_t x0 = std::max<std::int64_t>(0, -std::int64_t(x));
    const std::int64_t y0 = std::max<std::int64_t>(0, -std::int64_t(y));
    const std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t(dst.getWidth()) - x, src.getWidth());
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t(dst.getHeight()) - y, src.getHeight());
    Clip clip;
    if (x1 <= x0 || y1 <= y0) return clip;
    clip.srcX = int(x0);
    clip.srcY = int(y0);
    clip.columns = int(x1 - x0);
    clip.rows = int(y1 - y0);
    return clip;
}

// RGBA onto RGBA at one depth, walking the buffers.
void compositeDirect(IntImage& dst, const IntImage& src, int x, int y, const Clip& clip,
                     int blendMode);
// Any formats and depths, through 16-bit pixels.
void compositeGeneral(IntImage& dst, const IntImage& src, int x, int y, const Clip& clip,
                      int blendMode);

// The 8-bit normal row kernels this processor can run (vector widths), for tests that hold
// each against the scalar pixel.
using NormalRow8 = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count);
std::vector<NormalRow8> normalRow8Kernels();

} // namespace image_detail
