// Conversions of parameter colour lists for the colour-matching kernels.
#include "core/imageeffect/colormatch.h"

#include <cmath>
#include <limits>

namespace colormatch {

// Prepares palettes for matching: parameter colours become 0..255 floats, and a palette is
// regrouped by component, four entries to a vector, for the per-pixel searches.
std::vector<RGBf> to255(const std::vector<QMDoubleColor>& colors) {
    std::vector<RGBf> out;
    out.reserve(colors.size());
    for (const QMDoubleColor& c : colors) out.push_back(to255(c));
    return out;
}

// The pointer is kept, not the entries, so the palette array must outlive this object.
PaletteLanes::PaletteLanes(const RGBf* palette, int count) : palette_(palette), count_(count) {
    if (count <= 0) return;
    for (int j = 0; j < count; ++j)
        if (!std::isfinite(palette[j].r) || !std::isfinite(palette[j].g) ||
            !std::isfinite(palette[j].b))
            return;
    lanes_ = true;
    // Five entries make two groups: entry 4 lands in group 1, lane 0, and the other three lanes
    // stay infinite.
    const std::size_t groups = (std::size_t(count) + 3) / 4;
    const float far = std::numeric_limits<float>::infinity();
    r_.assign(groups, Float4{far, far, far, far});
    g_ = r_;
    b_ = r_;
    for (int j = 0; j < count; ++j) {
        r_[std::size_t(j) / 4][j % 4] = palette[j].r;
        g_[std::size_t(j) / 4][j % 4] = palette[j].g;
        b_[std::size_t(j) / 4][j % 4] = palette[j].b;
    }
}

} // namespace colormatch
