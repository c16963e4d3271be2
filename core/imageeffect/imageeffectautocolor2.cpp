// The automatic palette: the most populated cells of a 3-bit-per-channel histogram seed the
// palette after the forced colours, three k-means steps refine it with the forced colours put
// back after each, and every pixel then takes its nearest palette colour.
#include "core/imageeffect/imageeffectautocolor2.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/majorityfilter.h"
#include "core/imageeffect/palettereduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Replaces the pixels of a layer with colours from a small palette, in place. The settings are
// read at the frame, visible pixels are counted into 512 cells (8 steps for each of three
// channels), and the fullest cells fill the places the forced colours leave. The count table also
// records use: a cell set to -1 is taken and is not chosen for its former count again. Refinement,
// mapping and smoothing are then done by shared functions working on the same image.
constexpr int kCells = 512;

// (200, 100, 50) falls in 6 * 64 + 3 * 8 + 1 = 409. Channels must be within 0..255 for the result
// to stay below 512.
inline int cellOf(int r, int g, int b) {
    return (r / 32) * 64 + (g / 32) * 8 + b / 32;
}

} // namespace

ImageEffectAutoColor2::ImageEffectAutoColor2(bool enabled) : ImageEffect(enabled) {
    QMParameter levels(levelsKey, "Number of Colors");
    levels.initInt(4, true, true, 0, 64);
    declared().push_back(levels);
    QMParameter colors(colorsKey, "Forced Colors");
    colors.initColorList({}, true, -1, 0);
    colors.tags.push_back(kTagShowColorListLabel);
    declared().push_back(colors);
    QMParameter smoothing(smoothingKey, "Smoothing");
    smoothing.initDouble(0.0, true, true, 0.0, 2.0);
    smoothing.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(smoothing);
}

int ImageEffectAutoColor2::getType() const {
    return EFFECT_AUTO_COLOR2;
}

ImageEffect* ImageEffectAutoColor2::createNew() const {
    return new ImageEffectAutoColor2(isEnabledAtFrame(0));
}

void ImageEffectAutoColor2::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!effectutil::isRgba8(image) || !isEnabledAtFrame(ctx.frame)) return;
    const std::vector<QMDoubleColor> forced = effectutil::colorsAt(*this, colorsKey, ctx.frame);
    const int levels = effectutil::intAt(*this, levelsKey, ctx.frame);
    const float smoothing = float(effectutil::doubleAt(*this, smoothingKey, ctx.frame, 0.0));
    // With 0 levels and no forced colours the target is still 1, so the palette gets an entry.
    const std::size_t target = std::max<std::size_t>(1, std::size_t(levels) + forced.size());

    std::array<std::int64_t, kCells> cells{};
    const std::uint8_t* p = image.getData8();
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    for (std::size_t i = 0; i < pixels; ++i, p += 4)
        if (p[3] != 0) ++cells[cellOf(p[0], p[1], p[2])];

    // Components are clamped to 0..1 on reading, so the cells stay inside the histogram.
    QMArray<QMRGBColor> forcedPalette;
    for (const QMDoubleColor& c : forced) {
        const QMRGBColor rgb(float(c.r * 255.0), float(c.g * 255.0), float(c.b * 255.0),
                             float(c.a * 255.0));
        forcedPalette.append(rgb);
        // Marks the cell as taken, so the histogram does not add a second colour close to a forced
        // one.
        cells[cellOf(int(rgb.r), int(rgb.g), int(rgb.b))] = -1;
    }

    QMArray<QMRGBColor> palette = forcedPalette;
    // Sorted after the forced cells are marked, so their -1 entries gather at the low end and are
    // reached last.
    std::array<std::int64_t, kCells> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    int remaining = kCells;
    while (std::size_t(palette.count) < target && remaining > 0) {
        const std::int64_t v = sorted[remaining - 1];
        // Finds the first cell still holding this count. Two cells with 50 pixels each are both
        // used, in index order, because the first is set to -1 before the second search.
        const int e = int(std::find(cells.begin(), cells.end(), v) - cells.begin());
        if (e == kCells) break;
        // Unpacks the cell into the centre of its colour range: 409 gives (208, 112, 48).
        palette.append(QMRGBColor(float((e / 64) * 32 + 16), float(((e / 8) % 8) * 32 + 16),
                                  float((e % 8) * 32 + 16), 255.0f));
        cells[e] = -1;
        --remaining;
    }

    for (int step = 0; step < 3; ++step) {
        palette = refinePalette(image, palette);
        // Refinement may move the forced colours, so they are restored before the next step uses
        // them. They sit at the front because the palette began as a copy of the forced list.
        for (int j = 0; j < forcedPalette.count; ++j) palette[j] = forcedPalette[j];
    }
    mapToNearestColor(image, palette, palette);
    // Runs after the mapping, so it works on pixels that already have palette colours.
    if (smoothing > 0.0f) majorityFilter(image, smoothing);
}
