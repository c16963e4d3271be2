// The animation the GIF benchmarks share: 512² frames of a moving sprite over a gradient, and
// the writer call that stores them.
#pragma once

#include "std_core/graphics/gifwriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace benchgif {

constexpr int kSide = 512;
constexpr std::uint32_t kDelay = 4; // 25 frames per second

// A 64 x 64 sprite of shaded rings moving across a diagonal gradient: thousands of colours per
// frame, so every frame takes the median cut.
inline std::vector<std::uint8_t> gradientFrame(int index) {
    std::vector<std::uint8_t> bytes(std::size_t(kSide) * kSide * 4);
    const int sx = (index * 5) % (kSide - 64), sy = (index * 3) % (kSide - 64);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &bytes[(std::size_t(y) * kSide + std::size_t(x)) * 4];
            p[0] = std::uint8_t(x / 2);
            p[1] = std::uint8_t(y / 2);
            p[2] = std::uint8_t((x + y) / 4);
            p[3] = 255;
            const int dx = x - sx - 32, dy = y - sy - 32;
            const int r2 = dx * dx + dy * dy;
            if (x >= sx && x < sx + 64 && y >= sy && y < sy + 64 && r2 < 32 * 32) {
                p[0] = std::uint8_t(255 - r2 / 8);
                p[1] = std::uint8_t(r2 / 5);
                p[2] = 40;
            }
        }
    return bytes;
}

inline bool writeGifFile(const std::string& path, std::vector<std::uint8_t> (*make)(int),
                         int count) {
    GifWriter writer;
    if (!gifWriteHeader(writer, path, kSide, kSide, kDelay)) return false;
    for (int i = 0; i < count; ++i) {
        const auto frame = make(i);
        if (!writer.writeFrame(frame.data(), kSide, kSide, kDelay)) return false;
    }
    return gifWriteTrailer(writer);
}

} // namespace benchgif
