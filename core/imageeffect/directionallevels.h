// The level of every content pixel along a direction, shared by the autoshade's directional style
// and the gradient: pixels are projected onto the direction and numbered from the far end.
#pragma once

#include "std_core/graphics/point.h"

#include <cstdint>
#include <vector>

class IntImage;

// For an 8-bit RGBA image: levels gets one value per pixel, row by row, 0 where alpha is 0 and
// otherwise the pixel's level from 1 (farthest from where direction points, y-up) to H. Returns
// H, or 0 when no pixel has alpha. Levels are 32-bit, so no image size can wrap them.
int directionalLevels(const IntImage& image, Point2f direction, std::vector<std::uint32_t>& levels);
