// Hard-edged painters built from integer pixel lists (lines, circle outlines, row spans) and the
// one-pixel outline of a bezier curve; the IntImage painters declared in intimage.h live beside
// them.
#pragma once

#include "std_core/graphics/intimage.h"

#include <cstdint>
#include <vector>

struct Curve;
struct QMDoubleColor;

namespace drawing {

// Strokes arrive through layer transforms and from SVG files, so their coordinates can be huge.
// Lists are confined to a clip rectangle: points in its rows and columns are kept exactly and in
// order; points in its rows but left or right of its columns are folded onto the column just
// outside (clip.x - 1 or clip.x + clip.width), at most once per row and side of a run; rows outside
// are dropped. Plotting and row spans over an image inside the clip, grown by one pixel, therefore
// give exactly the pixels the whole list would, while the list stays as small as the clip.
//
// The generators without a clip use this one: larger than any image an IntImage can hold.
inline constexpr int kListLimit = 1 << 17;
inline constexpr PixelRect kListBounds = {-kListLimit, -kListLimit, 2 * kListLimit, 2 * kListLimit};
// Circles larger than this are drawn at this radius; only strokes through degenerate transforms
// get there, and it keeps the midpoint walk at about 93,000 steps.
inline constexpr int kMaxCircleRadius = 1 << 17;
// Most sample points of one curved segment of a curve outline (two pixels apart otherwise).
inline constexpr int kMaxCurveSegmentPoints = 1 << 16;

} // namespace drawing

// The four bytes trunc(component × 255) of a colour, saturated to 0..255.
void colorToBytes(const QMDoubleColor& color, std::uint8_t rgba[4]);

// Appends the outline of a circle of the given radius (midpoint steps, eight points a step) as
// x, y pairs and returns radius + 1. Radius 0 gives the centre eight times.
int appendCirclePixels(int cx, int cy, int radius, std::vector<int>& list);
int appendCirclePixels(int cx, int cy, int radius, std::vector<int>& list, const PixelRect& clip);

// Appends the pixels of the line between the two points (rounded down), both ends included,
// starting at the end with the smaller major coordinate. Non-finite coordinates append nothing.
void appendLinePixels(float x0, float y0, float x1, float y1, std::vector<int>& list);
void appendLinePixels(float x0, float y0, float x1, float y1, std::vector<int>& list,
                      const PixelRect& clip);

// Mode 0 writes the four bytes, 1 four zeros, 2 R, G, B keeping alpha; other modes draw nothing.
// Pixels outside the image are skipped. RGBA 8-bit images only.
void plotPixels(const std::vector<int>& list, const std::uint8_t rgba[4], IntImage& image,
                int mode);
// Fills each row from its leftmost to its rightmost listed pixel; mode 1 zeroes only alpha there.
// RGBA 8-bit images only.
void fillPixelSpans(const std::vector<int>& list, const std::uint8_t rgba[4], IntImage& image,
                    int mode);

// The one-pixel outline of the curve in mode 0: sampled segments, without the inner corners of
// L-shaped steps, with every node drawn.
void drawCurvePixels(IntImage& image, const Curve& curve, const QMDoubleColor& color);
