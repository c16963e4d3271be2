// The grid and the two ways of drawing it behind the repeat effect, apart so that tests can hold
// the fast path for tiles of hidden and opaque pixels against the general one.
#pragma once

#include "std_core/graphics/intimage.h"

#include <cstdint>
#include <vector>

namespace repeat_detail {

// The tile positions along one axis in drawing order, only those where a tile of `size` meets
// 0 .. extent - 1. A count of 0 fills the axis; with a positive step from
// (start rem step) - 2 step up to extent + step, with a negative one every position
// start + k step in increasing k. A count of n draws start + k step for k = 0 .. n - 1 when the
// step is positive, the start alone for n = 1, and nothing for n >= 2 with a negative step.
std::vector<int> tilePositions(std::int64_t start, std::int64_t step, std::int64_t count,
                               std::int64_t size, std::int64_t extent);

// Composites the 8-bit RGBA tile at every (column, row), rows outer, in list order.
void drawTiles(IntImage& image, const IntImage& tile, const std::vector<int>& columns,
               const std::vector<int>& rows);
// True when every alpha of the 8-bit RGBA tile is 0 or 255.
bool hasBinaryAlpha(const IntImage& tile);
// drawTiles for such a tile, with the same result; columns and rows as tilePositions gives them
// (arithmetic progressions).
void drawBinaryTiles(IntImage& image, const IntImage& tile, const std::vector<int>& columns,
                     const std::vector<int>& rows);

} // namespace repeat_detail
