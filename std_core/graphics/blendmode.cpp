// The out-of-line blend entry points for callers that blend one pixel at a time (effects, text,
// dabs); loops over many pixels pick their kernel once through blend::withMode instead.
#include "std_core/graphics/blendmode.h"

void blendPixel8(std::uint8_t pixel[4], const QMDoubleColor& color, int mode) {
    blend::pixel(pixel, color, mode);
}

void blendPixel16(std::uint16_t pixel[4], const QMDoubleColor& color, int mode) {
    blend::pixel(pixel, color, mode);
}

void blendNormal8(std::uint8_t pixel[4], const QMDoubleColor& color) {
    blend::normal(pixel, color);
}

void blendNormal16(std::uint16_t pixel[4], const QMDoubleColor& color) {
    blend::normal(pixel, color);
}

void blendBehind8(std::uint8_t pixel[4], const QMDoubleColor& color) {
    blend::behind(pixel, color);
}
