// Distance-field queries shared by the effects.
#include "core/imageeffect/distancefield.h"

#include "std_core/graphics/intimage.h"

#include <cstddef>
#include <cstdint>

// Scans alpha for a first seed and runs the distance transform only once one is found, so both
// steps must receive the same invert and threshold.
bool hasDistanceSeed(const IntImage& image, bool invert, int threshold) {
    if (image.isEmpty() || image.getBitDepth() != IntImage::INT_IMG_8) return false;
    if (image.getPixelFormat() == IntImage::INT_IMG_RGB) return false; // no alpha to measure
    const int channels = image.getChannels();
    // Alpha is the last channel, so the scan starts there and strides by whole pixels.
    const std::uint8_t* alpha = image.getData8() + (channels - 1);
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    for (std::size_t i = 0; i < pixels; ++i, alpha += channels) {
        // With threshold 0 every pixel is a seed, but under invert none is, as no byte lies below
        // 0.
        const bool seed = invert ? *alpha < threshold : *alpha >= threshold;
        if (seed) return true;
    }
    return false;
}

bool seededDistanceField(const IntImage& image, bool invert, int threshold,
                         std::vector<float>& field) {
    if (!hasDistanceSeed(image, invert, threshold)) return false;
    image.distanceTransform(field, invert, threshold);
    return true;
}
