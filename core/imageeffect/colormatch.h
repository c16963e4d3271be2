// Colour matching shared by the colour and palette effects: parameter colours on the 0..255
// scale, the squared RGB distance, tolerance limits and the nearest-colour search with its two
// tie rules. Every effect that compares a pixel with a colour goes through these, so that the
// single-precision steps and the tie rules are the same everywhere.
#pragma once

#include "std_core/graphics/qmcolor.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace colormatch {

// A colour on the 0..255 scale in single precision: palette entries and key colours.
struct RGBf {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// c × 255.0 in double, then rounded to single precision, per component.
inline RGBf to255(const QMDoubleColor& c) {
    return RGBf{float(c.r * 255.0), float(c.g * 255.0), float(c.b * 255.0)};
}
std::vector<RGBf> to255(const std::vector<QMDoubleColor>& colors);

inline RGBf fromRgbColor(const QMRGBColor& c) {
    return RGBf{c.r, c.g, c.b};
}

// The largest squared distance, 3 × 255²: the colour key's tolerance scale.
inline constexpr float kKeyToleranceScale = 195075.0f;
// The single-precision value just below 195075: the remap effects' scale, so that tolerance 1
// still leaves the opposite corner of the colour cube unmatched.
inline constexpr float kRemapToleranceScale = 195074.984375f;

// The squared-distance limit of a tolerance t in 0..1: t × t × t × scale in single precision.
inline float toleranceLimit(float t, float scale) {
    return t * t * t * scale;
}

// (R − r)² + (G − g)² + (B − b)² with the byte samples as floats, in single precision, summed
// red, green, blue.
inline float sqDist(const std::uint8_t* pixel, const RGBf& c) {
    const float dr = float(pixel[0]) - c.r;
    const float dg = float(pixel[1]) - c.g;
    const float db = float(pixel[2]) - c.b;
    return dr * dr + dg * dg + db * db;
}

struct NearestMatch {
    int index = -1; // -1 only for an empty palette
    float distance = std::numeric_limits<float>::infinity();
};

enum class NearestTie {
    // The first entry with the smallest float distance: a later entry must be strictly nearer.
    FIRST_STRICT,
    // Distances truncated to unsigned integers, the best starting at 195075, and an entry
    // taking over when it is at most as far: the last of the nearest entries wins. The match
    // starts at entry 0, so a palette whose entries all lie beyond 195075 still gives one.
    LAST_LE_TRUNCATED,
};

inline NearestMatch nearestFirstStrict(const std::uint8_t* pixel, const RGBf* palette, int count) {
    NearestMatch best;
    for (int j = 0; j < count; ++j) {
        const float d = sqDist(pixel, palette[j]);
        if (j == 0 || d < best.distance) {
            best.index = j;
            best.distance = d;
        }
    }
    return best;
}

inline NearestMatch nearestLastLeTruncated(const std::uint8_t* pixel, const RGBf* palette,
                                           int count) {
    NearestMatch best;
    if (count <= 0) return best;
    std::uint32_t bestDistance = 195075u;
    best.index = 0;
    for (int j = 0; j < count; ++j) {
        const float d = sqDist(pixel, palette[j]);
        // Saturating: entries from legacy files may lie outside 0..255.
        const std::uint32_t truncated =
            !(d > 0.0f) ? 0u : (d >= 4294967040.0f ? 4294967040u : std::uint32_t(d));
        if (truncated <= bestDistance) {
            best.index = j;
            bestDistance = truncated;
        }
    }
    best.distance = float(bestDistance);
    return best;
}

// The nearest entry of palette[0 .. count−1] to the pixel's R, G, B under the tie rule; the
// distance is the float one for FIRST_STRICT and the truncated one for LAST_LE_TRUNCATED
// (195075 when every entry lies beyond it).
inline NearestMatch nearestColor(const std::uint8_t* pixel, const RGBf* palette, int count,
                                 NearestTie tie) {
    return tie == NearestTie::FIRST_STRICT ? nearestFirstStrict(pixel, palette, count)
                                           : nearestLastLeTruncated(pixel, palette, count);
}

// A palette's entries four to a vector, for searching it once per pixel of a whole image: each
// lane takes the squared distance exactly as sqDist does (the same single-precision steps in the
// same order), so both searches give the results of the functions above. A palette with an
// entry that is not finite keeps to those functions, whose NaN handling it needs; the lanes
// beyond the last entry hold infinities, which neither tie rule ever picks.
class PaletteLanes {
public:
    PaletteLanes(const RGBf* palette, int count);
    NearestMatch nearestLastLeTruncated(const std::uint8_t* pixel) const;
    NearestMatch nearestFirstStrict(const std::uint8_t* pixel) const;
    // The indices the two searches give for four consecutive RGBA pixels, each pixel in a lane
    // and the entries in turn.
    void nearestLastLeTruncated4(const std::uint8_t* pixels, int index[4]) const;
    void nearestFirstStrict4(const std::uint8_t* pixels, int index[4]) const;

private:
    typedef float Float4 __attribute__((vector_size(16)));
    typedef std::int32_t Int4 __attribute__((vector_size(16)));
    struct FourPixels {
        Float4 r, g, b;
    };
    static FourPixels fourPixels(const std::uint8_t* p) {
        return {Float4{float(p[0]), float(p[4]), float(p[8]), float(p[12])},
                Float4{float(p[1]), float(p[5]), float(p[9]), float(p[13])},
                Float4{float(p[2]), float(p[6]), float(p[10]), float(p[14])}};
    }
    // The distances of finite entries are finite and not negative. Below 2^31 one conversion
    // truncates all four as the saturating one of the plain search does; a lane at or above it
    // lies beyond 195075, where no entry is ever taken, and takes the largest int instead.
    static Int4 truncatedDistances(Float4 d) {
        const Int4 small = d < 2147483648.0f;
        const Int4 whole =
            __builtin_convertvector(small ? d : Float4{0.0f, 0.0f, 0.0f, 0.0f}, Int4);
        return small ? whole : Int4{2147483647, 2147483647, 2147483647, 2147483647};
    }
    // sqDist of each lane's pixel to one entry.
    static Float4 distances(const FourPixels& four, const RGBf& c) {
        const Float4 dr = four.r - c.r;
        const Float4 dg = four.g - c.g;
        const Float4 db = four.b - c.b;
        return dr * dr + dg * dg + db * db;
    }
    std::vector<Float4> r_, g_, b_;
    const RGBf* palette_;
    int count_;
    bool lanes_ = false;
};

inline NearestMatch PaletteLanes::nearestLastLeTruncated(const std::uint8_t* pixel) const {
    if (!lanes_) return colormatch::nearestLastLeTruncated(pixel, palette_, count_);
    NearestMatch best;
    std::uint32_t bestDistance = 195075u;
    best.index = 0;
    const float pr = float(pixel[0]), pg = float(pixel[1]), pb = float(pixel[2]);
    for (std::size_t group = 0; group < r_.size(); ++group) {
        const Float4 dr = pr - r_[group];
        const Float4 dg = pg - g_[group];
        const Float4 db = pb - b_[group];
        const Float4 d = dr * dr + dg * dg + db * db;
        const Int4 truncated = truncatedDistances(d);
        for (int lane = 0; lane < 4; ++lane) {
            const std::uint32_t v = std::uint32_t(truncated[lane]);
            const bool take = v <= bestDistance;
            best.index = take ? int(group * 4) + lane : best.index;
            bestDistance = take ? v : bestDistance;
        }
    }
    best.distance = float(bestDistance);
    return best;
}

inline void PaletteLanes::nearestLastLeTruncated4(const std::uint8_t* pixels, int index[4]) const {
    if (!lanes_) {
        for (int k = 0; k < 4; ++k)
            index[k] = colormatch::nearestLastLeTruncated(pixels + 4 * k, palette_, count_).index;
        return;
    }
    const FourPixels four = fourPixels(pixels);
    Int4 best = {195075, 195075, 195075, 195075};
    Int4 chosen = {0, 0, 0, 0};
    for (int j = 0; j < count_; ++j) {
        const Float4 d = distances(four, palette_[j]);
        const Int4 truncated = truncatedDistances(d);
        const Int4 take = truncated <= best;
        best = take ? truncated : best;
        chosen = take ? Int4{j, j, j, j} : chosen;
    }
    for (int k = 0; k < 4; ++k) index[k] = chosen[k];
}

inline void PaletteLanes::nearestFirstStrict4(const std::uint8_t* pixels, int index[4]) const {
    if (!lanes_) {
        for (int k = 0; k < 4; ++k)
            index[k] = colormatch::nearestFirstStrict(pixels + 4 * k, palette_, count_).index;
        return;
    }
    const FourPixels four = fourPixels(pixels);
    Float4 best = {0.0f, 0.0f, 0.0f, 0.0f};
    Int4 chosen = {0, 0, 0, 0};
    for (int j = 0; j < count_; ++j) {
        const Float4 d = distances(four, palette_[j]);
        const Int4 take = j == 0 ? Int4{-1, -1, -1, -1} : Int4(d < best);
        best = take ? d : best;
        chosen = take ? Int4{j, j, j, j} : chosen;
    }
    for (int k = 0; k < 4; ++k) index[k] = chosen[k];
}

inline NearestMatch PaletteLanes::nearestFirstStrict(const std::uint8_t* pixel) const {
    if (!lanes_) return colormatch::nearestFirstStrict(pixel, palette_, count_);
    NearestMatch best;
    const float pr = float(pixel[0]), pg = float(pixel[1]), pb = float(pixel[2]);
    for (std::size_t group = 0; group < r_.size(); ++group) {
        const Float4 dr = pr - r_[group];
        const Float4 dg = pg - g_[group];
        const Float4 db = pb - b_[group];
        const Float4 d = dr * dr + dg * dg + db * db;
        for (int lane = 0; lane < 4; ++lane) {
            const int j = int(group * 4) + lane;
            const bool take = j == 0 || d[lane] < best.distance;
            best.index = take ? j : best.index;
            best.distance = take ? d[lane] : best.distance;
        }
    }
    return best;
}

} // namespace colormatch
