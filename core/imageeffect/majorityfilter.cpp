// Majority smoothing. Passes are double-buffered (read one image, write the other) because a
// pass written in place would let a changed pixel sway its later neighbours.
#include "core/imageeffect/majorityfilter.h"

#include "core/imageeffect/effectutil.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

inline std::uint32_t packed(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One pass from src into dst. Positions are tallied top row, own row, bottom row, each left to
// right, so that the first colour met wins a tie.
void majorityPass(const IntImage& src, IntImage& dst, float threshold) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    const std::uint8_t* in = src.getData8();
    std::uint8_t* out = dst.getData8();
    const std::size_t stride = std::size_t(width) * 4;
    parallelFor(height, [&](int y) {
        const std::uint8_t* row = in + std::size_t(y) * stride;
        std::uint8_t* target = out + std::size_t(y) * stride;
        const int y0 = y > 0 ? y - 1 : y;
        const int y1 = y + 1 < height ? y + 1 : y;
        std::uint32_t colors[9];
        int counts[9];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* centre = row + std::size_t(x) * 4;
            std::memcpy(target + std::size_t(x) * 4, centre, 4);
            if (centre[3] == 0) continue;
            const int x0 = x > 0 ? x - 1 : x;
            const int x1 = x + 1 < width ? x + 1 : x;
            int entries = 0;
            for (int ny = y0; ny <= y1; ++ny) {
                const std::uint8_t* nrow = in + std::size_t(ny) * stride;
                for (int nx = x0; nx <= x1; ++nx) {
                    const std::uint8_t* q = nrow + std::size_t(nx) * 4;
                    if (q[3] == 0) continue;
                    const std::uint32_t c = packed(q);
                    int e = 0;
                    while (e < entries && colors[e] != c) ++e;
                    if (e == entries) {
                        colors[entries] = c;
                        counts[entries++] = 1;
                    } else {
                        ++counts[e];
                    }
                }
            }
            int winner = 0;
            for (int e = 1; e < entries; ++e)
                if (counts[e] > counts[winner]) winner = e;
            if (float(counts[winner]) >= threshold)
                std::memcpy(target + std::size_t(x) * 4, &colors[winner], 4);
        }
    });
}

} // namespace

void majorityFilter(IntImage& image, float strength) {
    if (!std::isfinite(strength) || !(strength > 0.0f) || !effectutil::isRgba8(image)) return;
    strength = std::min(strength, 2.0f);
    IntImage copy = image;
    while (strength > 0.0f) {
        const float x = std::min(strength, 1.0f);
        majorityPass(image, copy, 8.0f - 5.0f * x);
        std::swap(image, copy);
        strength = strength - 1.0f;
    }
}
