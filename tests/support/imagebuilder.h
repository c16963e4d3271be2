// Small test images written as ASCII maps, one character per pixel, and read back the same way,
// so that expected pixels can be drawn in the test source and checked by eye.
#pragma once

#include "std_core/graphics/intimage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testimage {

using Rgba8 = std::array<std::uint8_t, 4>;

struct PaletteEntry {
    char key;
    Rgba8 rgba;
};

// '.' transparent black, 'k' black, 'w' white, 'r' 'g' 'b' the primaries, 'h' white at half
// alpha (128); all others opaque.
const std::vector<PaletteEntry>& defaultPalette();

// An image of the map's size, each pixel written with setPixel from the palette entry of its
// character (the default palette when none is given). Unknown characters fail the test.
IntImage fromAscii(std::initializer_list<const char*> rows,
                   int pixelFormat = IntImage::INT_IMG_RGBA, int bitDepth = IntImage::INT_IMG_8,
                   const std::vector<PaletteEntry>& palette = defaultPalette());

// The map of an image read with getPixel8; pixels matching no entry show as '?'.
std::vector<std::string> toAscii(const IntImage& image,
                                 const std::vector<PaletteEntry>& palette = defaultPalette());

// A width x height image of one 8-bit colour.
IntImage solid(int width, int height, Rgba8 rgba, int pixelFormat = IntImage::INT_IMG_RGBA,
               int bitDepth = IntImage::INT_IMG_8);

// A one-row RGBA image of the given pixels, in order (8- or 16-bit samples as given).
IntImage pixelRow(std::initializer_list<Rgba8> pixels);
IntImage pixelRow16(std::initializer_list<std::array<std::uint16_t, 4>> pixels);

// Deterministic pseudo-random samples (every sample of every channel), for kernel comparisons.
void fillNoise(IntImage& image, std::uint32_t seed);

Rgba8 pixel8(const IntImage& image, int x, int y);
std::array<std::uint16_t, 4> pixel16(const IntImage& image, int x, int y);

// Same size, format and depth and byte-identical samples; names the first differing pixel.
::testing::AssertionResult samePixels(const IntImage& a, const IntImage& b);

} // namespace testimage
