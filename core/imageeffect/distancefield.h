// Distance fields of a layer's alpha for the effects that measure how far a pixel lies from the
// content's edge (glow, shadow, and the ground shadow through the glow). A field around nothing
// would make every pixel "near", so the query reports an image without seeds instead of a field.
#pragma once

#include <vector>

class IntImage;

// Whether some pixel of an 8-bit RGBA or MONO image is a seed of IntImage::distanceTransform
// with these arguments: alpha at least threshold, or with invert alpha below it.
bool hasDistanceSeed(const IntImage& image, bool invert, int threshold);

// The squared-distance field (IntImage::distanceTransform) when the image has a seed; false and
// the field untouched when it has none.
bool seededDistanceField(const IntImage& image, bool invert, int threshold,
                         std::vector<float>& field);
