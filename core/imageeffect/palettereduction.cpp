// Nearest-colour mapping and the k-means step. The bucket of each pixel is found row-parallel;
// each bucket's sum then runs in memory order, because the order of the double additions is
// part of the result; different buckets are summed in parallel.
#include "core/imageeffect/palettereduction.h"

#include "core/imageeffect/colorindexmap.h"
#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::vector<colormatch::RGBf> toRgbf(const QMArray<QMRGBColor>& colors) {
    std::vector<colormatch::RGBf> out;
    out.reserve(std::size_t(colors.count));
    for (const QMRGBColor& c : colors) out.push_back(colormatch::fromRgbColor(c));
    return out;
}

} // namespace

void mapToNearestColor(IntImage& image, const QMArray<QMRGBColor>& search,
                       const QMArray<QMRGBColor>& output) {
    if (search.count <= 0 || !effectutil::isRgba8(image)) return;
    const std::vector<colormatch::RGBf> palette = toRgbf(search);
    const int count = search.count;
    std::vector<std::uint8_t> written(std::size_t(count) * 3);
    for (int j = 0; j < count; ++j) {
        const QMRGBColor& c = j < output.count ? output[j] : search[j];
        written[3 * j] = effectutil::saturateByte(c.r);
        written[3 * j + 1] = effectutil::saturateByte(c.g);
        written[3 * j + 2] = effectutil::saturateByte(c.b);
    }
    const colormatch::PaletteLanes lanes(palette.data(), count);
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* p = data + image.sampleIndex(0, y);
        // Runs of one colour are common in sprites; their search is done once.
        std::uint32_t previous = 0xFFFFFFFFu;
        int j = 0;
        int x = 0;
        // Four pixels that are not all of one colour are searched together.
        for (; x + 4 <= width; x += 4, p += 16) {
            const std::uint32_t first = ColorIndexMap::pack(p);
            if (first == previous && ColorIndexMap::pack(p + 4) == first &&
                ColorIndexMap::pack(p + 8) == first && ColorIndexMap::pack(p + 12) == first) {
                for (int k = 0; k < 4; ++k) std::memcpy(p + 4 * k, &written[3 * std::size_t(j)], 3);
                continue;
            }
            int four[4];
            lanes.nearestFirstStrict4(p, four);
            for (int k = 0; k < 4; ++k)
                std::memcpy(p + 4 * k, &written[3 * std::size_t(four[k])], 3);
            previous = ColorIndexMap::pack(p + 12);
            j = four[3];
        }
        for (; x < width; ++x, p += 4) {
            const std::uint32_t rgb = ColorIndexMap::pack(p);
            if (rgb != previous) {
                j = lanes.nearestFirstStrict(p).index;
                previous = rgb;
            }
            p[0] = written[3 * j];
            p[1] = written[3 * j + 1];
            p[2] = written[3 * j + 2];
        }
    });
}

QMArray<QMRGBColor> refinePalette(const IntImage& image, const QMArray<QMRGBColor>& palette) {
    if (palette.count <= 0 || !effectutil::isRgba8(image)) return palette;
    const std::vector<colormatch::RGBf> entries = toRgbf(palette);
    const int count = palette.count;
    const int width = image.getWidth();
    const int height = image.getHeight();
    const std::uint8_t* data = image.getData8();

    const colormatch::PaletteLanes lanes(entries.data(), count);
    // -1 marks a transparent pixel, which joins no bucket.
    std::vector<std::int32_t> bucket(std::size_t(width) * std::size_t(height));
    parallelFor(height, [&](int y) {
        const std::uint8_t* p = data + image.sampleIndex(0, y);
        std::int32_t* b = bucket.data() + std::size_t(y) * std::size_t(width);
        std::uint32_t previous = 0xFFFFFFFFu;
        std::int32_t nearest = 0;
        int x = 0;
        // Four pixels that are not all of the last colour searched are searched together.
        for (; x + 4 <= width; x += 4, p += 16) {
            bool same = true;
            for (int k = 0; k < 4; ++k)
                same = same && (p[4 * k + 3] == 0 || ColorIndexMap::pack(p + 4 * k) == previous);
            if (same) {
                for (int k = 0; k < 4; ++k) b[x + k] = p[4 * k + 3] == 0 ? -1 : nearest;
                continue;
            }
            int four[4];
            lanes.nearestLastLeTruncated4(p, four);
            for (int k = 0; k < 4; ++k) b[x + k] = p[4 * k + 3] == 0 ? -1 : four[k];
            previous = ColorIndexMap::pack(p + 12);
            nearest = four[3];
        }
        for (; x < width; ++x, p += 4) {
            if (p[3] == 0) {
                b[x] = -1;
                continue;
            }
            const std::uint32_t rgb = ColorIndexMap::pack(p);
            if (rgb != previous) {
                nearest = lanes.nearestLastLeTruncated(p).index;
                previous = rgb;
            }
            b[x] = nearest;
        }
    });

    // Each colour's sum runs over its own pixels in memory order, so the colours can be summed
    // side by side without changing a single addition. The pixels are first listed colour by
    // colour, in memory order within each colour: bands of rows count their members of every
    // colour, and each band then places its members after those of the bands above it.
    const int bands = std::min(height, 64);
    auto bandRows = [height, bands](int band) {
        return std::pair<int, int>{int(std::int64_t(height) * band / bands),
                                   int(std::int64_t(height) * (band + 1) / bands)};
    };
    // place[band × count + colour]: first a count, then where the band's next member goes.
    std::vector<std::size_t> place(std::size_t(bands) * std::size_t(count), 0);
    parallelFor(bands, [&](int band) {
        const auto [top, bottom] = bandRows(band);
        std::size_t* c = place.data() + std::size_t(band) * std::size_t(count);
        const std::int32_t* b = bucket.data() + std::size_t(top) * std::size_t(width);
        const std::int32_t* end = bucket.data() + std::size_t(bottom) * std::size_t(width);
        for (; b != end; ++b)
            if (*b >= 0) ++c[*b];
    });
    std::vector<std::size_t> first(std::size_t(count) + 1, 0);
    for (int j = 0; j < count; ++j) {
        std::size_t at = first[std::size_t(j)];
        for (int band = 0; band < bands; ++band) {
            std::size_t& c = place[std::size_t(band) * std::size_t(count) + std::size_t(j)];
            const std::size_t here = c;
            c = at;
            at += here;
        }
        first[std::size_t(j) + 1] = at;
    }
    std::vector<std::size_t> members(first.back());
    parallelFor(bands, [&](int band) {
        const auto [top, bottom] = bandRows(band);
        std::size_t* c = place.data() + std::size_t(band) * std::size_t(count);
        for (std::size_t i = std::size_t(top) * std::size_t(width);
             i < std::size_t(bottom) * std::size_t(width); ++i)
            if (bucket[i] >= 0) members[c[bucket[i]]++] = i;
    });

    std::vector<double> sums(std::size_t(count) * 3, 0.0);
    parallelFor(count, [&](int j) {
        const std::size_t begin = first[std::size_t(j)], end = first[std::size_t(j) + 1];
        if (begin == end) return;
        const double s = 1.0 / double(std::int64_t(end - begin));
        double sum[3] = {0.0, 0.0, 0.0};
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint8_t* p = data + members[k] * 4;
            sum[0] += double(p[0]) * s;
            sum[1] += double(p[1]) * s;
            sum[2] += double(p[2]) * s;
        }
        for (int k = 0; k < 3; ++k) sums[3 * std::size_t(j) + std::size_t(k)] = sum[k];
    });

    QMArray<QMRGBColor> refined;
    for (int j = 0; j < count; ++j)
        refined.append(
            QMRGBColor(float(sums[3 * j]), float(sums[3 * j + 1]), float(sums[3 * j + 2]), 255.0f));
    return refined;
}
