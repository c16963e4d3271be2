// Autoshade: a level per content pixel, by depth pushed towards the light (round) or along the
// light's direction, then a tone tint with the colour of the level. The depth is a city-block
// distance transform and the light shift settles each target row from the deepest layer up, so
// both stay near linear in the pixels and run row-parallel with the result of the layer-by-layer
// definition.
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
#include <utility>
#include <vector>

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
    // The column pass runs on strips of columns, each strip's rows contiguous in memory.
    constexpr int kStrip = 64;
    parallelFor((width + kStrip - 1) / kStrip, [&](int strip) {
        const int x0 = strip * kStrip;
        const int x1 = std::min(width, x0 + kStrip);
        for (int y = 1; y < height; ++y) {
            std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
            const std::uint32_t* above = d - width;
            for (int x = x0; x < x1; ++x) d[x] = std::min(d[x], above[x] + 1u);
        }
        for (int y = height - 2; y >= 0; --y) {
            std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
            const std::uint32_t* below = d + width;
            for (int x = x0; x < x1; ++x) d[x] = std::min(d[x], below[x] + 1u);
        }
    });
}

} // namespace

namespace autoshade {

int roundLevels(const IntImage& image, Point2f angle, std::vector<std::uint32_t>& levels) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (!effectutil::isRgba8(image)) {
        levels.assign(count, 0u);
        return 1;
    }
    levels.resize(count);
    const std::uint8_t* pixels = image.getData8();
    std::vector<std::uint8_t> rowHasHole(std::size_t(height), 0);
    parallelFor(height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        std::uint8_t hole = 0;
        for (std::size_t i = row; i < row + std::size_t(width); ++i) {
            const bool content = pixels[i * 4 + 3] != 0;
            levels[i] = content ? 1u : 0u;
            hole |= content ? 0 : 1;
        }
        rowHasHole[std::size_t(y)] = hole;
    });
    // Without a transparent pixel no layer is set.
    if (std::find(rowHasHole.begin(), rowHasHole.end(), 1) == rowHasHole.end()) return 1;

    std::vector<std::uint32_t> depth;
    cityBlockDepth(image, depth);
    std::vector<std::uint32_t> rowDeepestOf(std::size_t(height), 0);
    parallelFor(height, [&](int y) {
        const std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        rowDeepestOf[std::size_t(y)] = *std::max_element(d, d + width);
    });
    const std::uint32_t deepest = *std::max_element(rowDeepestOf.begin(), rowDeepestOf.end());
    if (deepest < 2) return int(deepest) + 1;

    // Per source row and layer j, the runs of pixels at depth j or more. As j falls the runs
    // grow and merge; a run's left end is either the row's first pixel or a pixel of depth
    // exactly j (depths of neighbours differ by at most 1), so a row has at most width + deepest
    // runs over all its layers.
    struct Run {
        int first, last;
    };
    struct RowRuns {
        std::vector<Run> runs;
        // For layer j: runs[span[j].first .. span[j].second); rows shallower than j have none.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> span;
    };
    std::vector<RowRuns> rows(static_cast<std::size_t>(height));
    parallelFor(height, [&](int y) {
        const std::uint32_t* d = depth.data() + std::size_t(y) * std::size_t(width);
        const std::uint32_t rowDeepest = rowDeepestOf[std::size_t(y)];
        if (rowDeepest < 2) return;
        // The row's pixels of depth 2 or more, deepest first (a counting sort by depth).
        std::vector<std::uint32_t> start(std::size_t(rowDeepest) + 2, 0);
        for (int x = 0; x < width; ++x)
            if (d[x] >= 2) ++start[std::size_t(rowDeepest - d[x]) + 1];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        std::vector<int> byDepth(start.back());
        {
            std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
            for (int x = 0; x < width; ++x)
                if (d[x] >= 2) byDepth[fill[std::size_t(rowDeepest - d[x])]++] = x;
        }
        // leftOf is kept at a run's last pixel, rightOf at its first; alive lists the first
        // pixels of the current runs, slot their places in it.
        std::vector<int> leftOf(static_cast<std::size_t>(width)),
            rightOf(static_cast<std::size_t>(width));
        std::vector<int> slot(std::size_t(width), -1);
        std::vector<std::uint8_t> inRun(std::size_t(width), 0);
        std::vector<int> alive;
        auto add = [&](int x) {
            inRun[std::size_t(x)] = 1;
            int first = x, last = x;
            if (x > 0 && inRun[std::size_t(x) - 1]) first = leftOf[std::size_t(x) - 1];
            if (x + 1 < width && inRun[std::size_t(x) + 1]) {
                last = rightOf[std::size_t(x) + 1];
                const int gone = slot[std::size_t(x) + 1];
                slot[std::size_t(alive.back())] = gone;
                alive[std::size_t(gone)] = alive.back();
                alive.pop_back();
                slot[std::size_t(x) + 1] = -1;
            }
            if (first == x) {
                slot[std::size_t(x)] = int(alive.size());
                alive.push_back(x);
            }
            rightOf[std::size_t(first)] = last;
            leftOf[std::size_t(last)] = first;
        };
        RowRuns& out = rows[std::size_t(y)];
        out.span.assign(std::size_t(rowDeepest) + 1, {0u, 0u});
        for (std::uint32_t j = rowDeepest; j >= 2; --j) {
            for (std::uint32_t k = start[rowDeepest - j]; k < start[rowDeepest - j + 1]; ++k)
                add(byDepth[k]);
            out.span[j].first = std::uint32_t(out.runs.size());
            for (int first : alive) out.runs.push_back({first, rightOf[std::size_t(first)]});
            out.span[j].second = std::uint32_t(out.runs.size());
        }
    });

    // Layer j is redrawn at trunc(j·s + position), and later layers overwrite, so a target keeps
    // the largest j that reaches it. Each target row takes the layers deepest first and settles
    // every target at the first layer that reaches it; next[] skips settled and empty targets,
    // so a run costs its settled targets, not its pixels. The column of a source pixel never
    // decreases with its position, so a run reaches a subrange of the columns of its ends, and
    // whether it reaches one column is decided near the column's inverse. The source rows that
    // land on row r form a range for the same reason.
    const float sx = float(double(angle.x) * std::sqrt(2.0));
    const float sy = float(-double(angle.y) * std::sqrt(2.0));
    const int lastLayer = int(deepest);
    // Per layer: its shift, whether a plain conversion truncates it (within ±2^30 it does so
    // exactly as the saturating one), and floor of the shift, from which the inverses below
    // start two early (trunc(f + x) lies within 1 of x + floor(f)).
    struct Shift {
        float fx, fy;
        bool plain;
        int wholeX, wholeY;
    };
    std::vector<Shift> shifts(std::size_t(lastLayer) + 1);
    for (int j = 2; j <= lastLayer; ++j) {
        auto whole = [](float f) {
            return std::isfinite(f) ? int(std::clamp(std::floor(double(f)), -1.0e9, 1.0e9)) : 0;
        };
        Shift& s = shifts[std::size_t(j)];
        s.fx = float(j) * sx;
        s.fy = float(j) * sy;
        s.plain = std::fabs(s.fx) < 1.0e9f && std::fabs(s.fy) < 1.0e9f;
        s.wholeX = whole(s.fx);
        s.wholeY = whole(s.fy);
    }
    parallelFor(height, [&](int r) {
        std::uint32_t* target = levels.data() + std::size_t(r) * std::size_t(width);
        std::vector<int> next(std::size_t(width) + 1);
        for (int t = 0; t < width; ++t) next[std::size_t(t)] = target[t] != 0 ? t : t + 1;
        next[std::size_t(width)] = width;
        auto open = [&next](int t) {
            while (next[std::size_t(t)] != t) {
                next[std::size_t(t)] = next[std::size_t(next[std::size_t(t)])];
                t = next[std::size_t(t)];
            }
            return t;
        };
        for (int j = lastLayer; j >= 2 && open(0) < width; --j) {
            const Shift& shift = shifts[std::size_t(j)];
            const float fx = shift.fx, fy = shift.fy;
            const bool plain = shift.plain;
            auto rowOf = [fy, plain](int y) {
                return plain ? static_cast<int>(fy + float(y)) : truncated(fy + float(y));
            };
            auto columnOf = [fx, plain](int x) {
                return plain ? static_cast<int>(fx + float(x)) : truncated(fx + float(x));
            };
            const int shiftX = shift.wholeX;
            // The first source row landing on r or below, found from its inverse.
            int lo = int(std::clamp(std::int64_t(r) - shift.wholeY - 2, std::int64_t(0),
                                    std::int64_t(height)));
            while (lo > 0 && rowOf(lo - 1) >= r) --lo;
            while (lo < height && rowOf(lo) < r) ++lo;
            for (int y = lo; y < height && rowOf(y) == r; ++y) {
                const RowRuns& source = rows[std::size_t(y)];
                if (std::size_t(j) >= source.span.size()) continue;
                const auto [from, to] = source.span[std::size_t(j)];
                for (std::uint32_t i = from; i < to; ++i) {
                    const Run run = source.runs[i];
                    const int firstColumn = columnOf(run.first);
                    const int lastColumn = columnOf(run.last);
                    if (lastColumn < 0 || firstColumn >= width) continue;
                    const int end = std::min(lastColumn, width - 1);
                    for (int t = open(std::max(firstColumn, 0)); t <= end; t = open(t + 1)) {
                        // The first pixel of the run whose column is t or more.
                        int x = int(std::clamp(std::int64_t(t) - shiftX - 2,
                                               std::int64_t(run.first), std::int64_t(run.last)));
                        while (x > run.first && columnOf(x - 1) >= t) --x;
                        while (x < run.last && columnOf(x) < t) ++x;
                        if (columnOf(x) != t) continue;
                        target[t] = std::uint32_t(j);
                        next[std::size_t(t)] = t + 1;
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
