// The scanline filler behind vector fills: 8-bit coverage of cubic paths sampled on five
// sub-scanlines per pixel row, so that shapes drawn by earlier versions of files come out on the
// same pixels.
#pragma once

#include "std_core/graphics/svgrecords.h"

#include <cstdint>
#include <vector>

// Coverage of a window of a width × height image; pixels outside the window have coverage 0.
struct CoverageMap {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> cover; // width × height, row-major

    std::uint8_t at(int px, int py) const {
        if (px < x || py < y || px >= x + width || py >= y + height) return 0;
        return cover[std::size_t(py - y) * std::size_t(width) + std::size_t(px - x)];
    }
};

// Fills the paths (each closed for filling) with the non-zero or even-odd rule. Curves are
// flattened to tolerance 0.25; each pixel row is sampled at y + 0.1, 0.3, 0.5, 0.7 and 0.9, each
// sample adding at most 51 to a pixel (its covered width times 51, truncated), so full cover is
// 255. An edge from y0 to y1 counts for a sample at s when y0 ≤ s < y1. The window returned is
// the paths' bounding box clipped to the image; paths with non-finite points are skipped.
CoverageMap fillCoverage(const std::vector<SvgPathRec>& paths, int fillRule, int width, int height);
