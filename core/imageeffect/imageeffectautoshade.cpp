// Autoshade: a level per content pixel, by depth pushed towards the light (round) or along the
// light's direction, then a tone tint with the colour of the level. The depth is a city-block
// distance transform and the light shift is gathered per target row, so both stay linear in the
// work they must do and run row-parallel with the result of the layer-by-layer definition.
#include "core/imageeffect/imageeffectautoshade.h"

#include "core/imageeffect/directionallevels.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/tone.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

const Point2f kDefaultAngle{-0.3f, 0.3f};

// Above every depth an image can have; +1 on it cannot wrap.
constexpr std::uint32_t kFar = 0x3FFFFFFFu;

// trunc(v) toward zero as an int, saturated.
inline int truncated(float v) {
    return effectutil::saturateInt(double(v));
}

// The four-neighbour distance of each pixel to the nearest pixel with alpha 0 (0 on those
// pixels, kFar everywhere when there is none). Every pixel can be walked through, so it is the
// city-block distance, which separates into a row pass and a column pass.
void cityBlockDepth(const IntImage& image, std::vector<std::uint32_t>& depth) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    const std::uint8_t* pixels = image.getData8();
    depth.resize(std::size_t(width) * std::size_t(height));
    parallelFor(height, [&](int y) {
        std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        const std::uint8_t* p = pixels + std::size_t(y) * std::size_t(width) * 4;
        std::uint32_t run = kFar;
        for (int x = 0; x < width; ++x) {
            run = p[std::size_t(x) * 4 + 3] == 0 ? 0u : std::min(run + 1u, kFar);
            d[x] = run;
        }
        for (int x = width - 2; x >= 0; --x) d[x] = std::min(d[x], d[x + 1] + 1u);
    });
    for (int y = 1; y < height; ++y) {
        std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        const std::uint32_t* above = d - width;
        for (int x = 0; x < width; ++x) d[x] = std::min(d[x], above[x] + 1u);
    }
    for (int y = height - 2; y >= 0; --y) {
        std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        const std::uint32_t* below = d + width;
        for (int x = 0; x < width; ++x) d[x] = std::min(d[x], below[x] + 1u);
    }
}

} // namespace

namespace autoshade {

int roundLevels(const IntImage& image, Point2f angle, std::vector<std::uint32_t>& levels) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    levels.assign(count, 0u);
    if (!effectutil::isRgba8(image)) return 1;
    const std::uint8_t* pixels = image.getData8();
    for (std::size_t i = 0; i < count; ++i) levels[i] = pixels[i * 4 + 3] != 0 ? 1u : 0u;

    std::vector<std::uint32_t> depth;
    cityBlockDepth(image, depth);
    std::uint32_t deepest = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (depth[i] != kFar) deepest = std::max(deepest, depth[i]);
    if (deepest < 2) return int(deepest) + 1;

    // Per row, the pixels at depth 2 or more, deepest first: the pixels of a row that layer j
    // redraws are then a prefix of its list.
    std::vector<std::size_t> rowStart(std::size_t(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        std::size_t n = 0;
        const std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) n += (d[x] >= 2 && d[x] != kFar) ? 1 : 0;
        rowStart[std::size_t(y) + 1] = rowStart[std::size_t(y)] + n;
    }
    // Each entry keeps its column as a float (the shift adds it in single precision) and its
    // depth beside it, so the inner loop reads one contiguous run.
    std::vector<float> deepColumn(rowStart.back());
    std::vector<std::uint32_t> deepDepth(rowStart.back());
    parallelFor(height, [&](int y) {
        const std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        std::vector<int> list;
        for (int x = 0; x < width; ++x)
            if (d[x] >= 2 && d[x] != kFar) list.push_back(x);
        std::stable_sort(list.begin(), list.end(), [d](int a, int b) { return d[a] > d[b]; });
        const std::size_t start = rowStart[std::size_t(y)];
        for (std::size_t k = 0; k < list.size(); ++k) {
            deepColumn[start + k] = float(list[k]);
            deepDepth[start + k] = d[list[k]];
        }
    });

    // Layer j is redrawn at trunc(j·s + position). Every write of layer j writes j and later
    // layers overwrite, so a target keeps the largest j that reaches it: each target row gathers
    // its writes on its own. The source rows that land on row r form a range, because the
    // target row never decreases with the source row.
    const float sx = float(double(angle.x) * std::sqrt(2.0));
    const float sy = float(-double(angle.y) * std::sqrt(2.0));
    const int lastLayer = int(deepest);
    parallelFor(height, [&](int r) {
        std::uint32_t* target = levels.data() + std::size_t(r) * std::size_t(width);
        for (int j = 2; j <= lastLayer; ++j) {
            const float fx = float(j) * sx;
            const float fy = float(j) * sy;
            auto rowOf = [fy](int y) { return truncated(fy + float(y)); };
            int lo = 0, hi = height; // first source row landing on r or below
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (rowOf(mid) < r)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // Within ±2^30 a plain conversion truncates toward zero exactly as the saturating
            // one does.
            const bool plain = std::fabs(fx) < 1.0e9f && width < (1 << 29);
            const std::uint32_t layer = std::uint32_t(j);
            for (int y = lo; y < height && rowOf(y) == r; ++y) {
                const std::uint32_t* depths = deepDepth.data() + rowStart[std::size_t(y)];
                const float* columns = deepColumn.data() + rowStart[std::size_t(y)];
                const std::size_t n = rowStart[std::size_t(y) + 1] - rowStart[std::size_t(y)];
                // Deepest first: the pixels at depth j or more are a prefix.
                const std::size_t m = std::size_t(
                    std::partition_point(depths, depths + n,
                                         [layer](std::uint32_t d) { return d >= layer; }) -
                    depths);
                if (plain) {
                    for (std::size_t k = 0; k < m; ++k) {
                        const int tx = static_cast<int>(fx + columns[k]);
                        if (static_cast<unsigned>(tx) < static_cast<unsigned>(width)) {
                            std::uint32_t& t = target[tx];
                            t = t != 0 ? layer : 0u;
                        }
                    }
                } else {
                    for (std::size_t k = 0; k < m; ++k) {
                        const int tx = truncated(fx + columns[k]);
                        if (tx >= 0 && tx < width && target[tx] != 0) target[tx] = layer;
                    }
                }
            }
        }
    });
    return lastLayer + 1;
}

} // namespace autoshade

ImageEffectAutoshade::ImageEffectAutoshade(bool enabled) : ImageEffect(enabled) {
    QMParameter style("style", "Style");
    style.initChoice({"Round", "Directional"}, AUTOSHADE_ROUND);
    declared().push_back(style);
    QMParameter colors("colors", "Colors");
    auto grey = [](double level) { return QMDoubleColor{level, level, level, 1.0}; };
    colors.initColorList({grey(100.0 / 255.0), grey(127.0 / 255.0), grey(200.0 / 255.0)}, true, -1,
                         -1);
    declared().push_back(colors);
    QMParameter angle("angle", "Angle");
    angle.initPoint2D(kDefaultAngle);
    angle.displayHint = 4;
    declared().push_back(angle);
}

int ImageEffectAutoshade::getType() const {
    return EFFECT_AUTOSHADE;
}

void ImageEffectAutoshade::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "colors", ctx.frame);
    const Point2f angle = effectutil::pointAt(*this, "angle", ctx.frame, kDefaultAngle);
    const std::optional<int> style = effectutil::choiceAt(*this, "style", ctx.frame);
    if (colors.empty() || !style) return;

    std::vector<std::uint32_t> levels;
    const int divisor = *style == AUTOSHADE_ROUND ? autoshade::roundLevels(image, angle, levels)
                                                  : directionalLevels(image, angle, levels);
    if (divisor <= 0) return;

    // The tint depends only on the level and the sample, so each level's colour gets a table of
    // the tone of every sample value, built once for each colour a level uses.
    const std::int64_t n = std::int64_t(colors.size());
    const float top = float(divisor);
    using ToneTable = std::array<std::array<std::uint8_t, 256>, 3>;
    std::vector<ToneTable> tables;
    std::vector<int> tableOfColor(colors.size(), -1);
    std::vector<int> tableOfLevel(std::size_t(divisor) + 1, 0);
    for (int v = 1; v <= divisor; ++v) {
        const std::int64_t number = truncated(float(n * std::int64_t(v)) / top + 1.0f);
        const std::size_t c = std::size_t(std::clamp<std::int64_t>(number, 1, n) - 1);
        if (tableOfColor[c] < 0) {
            tableOfColor[c] = int(tables.size());
            ToneTable& table = tables.emplace_back();
            const float u[3] = {toneLevel(colors[c].r), toneLevel(colors[c].g),
                                toneLevel(colors[c].b)};
            for (int channel = 0; channel < 3; ++channel)
                for (int sample = 0; sample < 256; ++sample)
                    table[std::size_t(channel)][std::size_t(sample)] =
                        toneSample(u[channel], std::uint8_t(sample));
        }
        tableOfLevel[std::size_t(v)] = tableOfColor[c];
    }

    const int width = image.getWidth();
    std::uint8_t* pixels = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = levels[row + std::size_t(x)];
            if (v == 0 || v > std::uint32_t(divisor)) continue;
            const ToneTable& table = tables[std::size_t(tableOfLevel[v])];
            std::uint8_t* p = pixels + (row + std::size_t(x)) * 4;
            for (int c = 0; c < 3; ++c) p[c] = table[std::size_t(c)][p[c]];
        }
    });
}
