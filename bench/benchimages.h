// The test image of the file and layer-image benchmarks: pixel-art-like content, so that a
// compressor has as much work as on real art.
#pragma once

#include "std_core/graphics/intimage.h"

#include <cstdint>

// Flat 16 × 16 tiles of a few colours on transparency (every fifth tile left clear, the pattern
// shifted by tileShift), and an opaque band of noise below the middle from the generator state
// noise (a painted, shaded region).
inline IntImage bandedImage(int side, int tileShift, std::uint32_t noise) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = image.getData8() + image.sampleIndex(x, y);
            const int tile = (x / 16) * 7 + (y / 16) * 13 + tileShift;
            p[0] = p[1] = p[2] = p[3] = 0;
            if (tile % 5 != 0) {
                p[0] = std::uint8_t(40 * (tile % 6));
                p[1] = std::uint8_t(60 * (tile % 4));
                p[2] = std::uint8_t(30 * (tile % 8));
                p[3] = 255;
            }
            if (y > side / 2 && y < side / 2 + side / 8) {
                noise = noise * 1664525u + 1013904223u;
                p[0] = std::uint8_t(p[0] + (noise >> 29));
                p[3] = 255;
            }
        }
    return image;
}
