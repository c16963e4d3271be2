// Palette files (snp: an XML colour list), palettes taken from the distinct colours of an image,
// and the nearest-neighbour ordering behind the palette's automatic sort.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/qmcolor.h"

#include <string>

class IntImage;

// The file is replaced only when it was written whole; false otherwise.
bool savePaletteFile(const std::string& path, const QMArray<QMRGBColor>& palette);
// True when the file holds a palette's "colors" list (possibly empty); only then is palette
// replaced. Components are clamped to 0..255.
bool loadPaletteFile(const std::string& path, QMArray<QMRGBColor>* palette);
// collectUniqueColors of the decoded image; false when the file cannot be decoded.
bool loadPaletteFromImageFile(const std::string& path, QMArray<QMRGBColor>* palette);
// The distinct red, green and blue of the image's pixels (alpha 255), in the order they first
// appear row by row; fully transparent pixels of RGBA images are skipped and 16-bit samples
// become fractional 0..255 values. A grey image gives greys. Palette is replaced only when at
// least one colour was found (true).
bool collectUniqueColors(const IntImage& image, QMArray<QMRGBColor>* palette);
// Starts from the darkest colour (lowest HSV value) and repeatedly appends the remaining colour
// nearest in RGB to the last one taken. Quadratic in the palette size. With maxCount >= 0 only
// the first maxCount steps run: each pick depends on the earlier ones alone, so the result is
// the full order's first maxCount colours, at maxCount passes over the palette.
QMArray<QMRGBColor> sortColorsByNearest(const QMArray<QMRGBColor>& palette, int maxCount = -1);
