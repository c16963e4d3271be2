// The two palette routines the palette-reduction effects share: mapping every pixel to its
// nearest palette colour, and one k-means refinement step of a palette against an image.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmcolor.h"

// Every pixel of an 8-bit RGBA image, whatever its alpha, takes the truncated R, G, B of
// output[j], j being the first search colour with the smallest squared distance (single
// precision). Alpha is never changed. An empty search list leaves the image alone; output
// entries missing beyond its length fall back to the search colour itself. Writes saturate, so
// colours from files outside 0..255 cannot wrap.
void mapToNearestColor(IntImage& image, const QMArray<QMRGBColor>& search,
                       const QMArray<QMRGBColor>& output);

// One k-means step: each visible pixel joins the bucket of the last palette entry with the
// smallest truncated squared distance, and each bucket becomes the mean of its pixels, summed in
// memory order as Σ sample × (1.0 / n) in double, with alpha 255; an empty bucket gives
// (0, 0, 0, 255). An empty palette comes back empty.
QMArray<QMRGBColor> refinePalette(const IntImage& image, const QMArray<QMRGBColor>& palette);
