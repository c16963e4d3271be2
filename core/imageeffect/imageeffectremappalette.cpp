// The rank and position rules cost time linear in the pixels however many colours the layer
// has: a layer's few colours are ranked through a hash map, many colours through two radix
// sorts (colours, then luminances), and document palette positions through a hash map; the
// result is the one a luminance-sorted list searched linearly per pixel gives.
#include "core/imageeffect/imageeffectremappalette.h"

#include "core/imageeffect/colorindexmap.h"
#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/luminance.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// trunc(p × f + 0.5) in double (halves round up), or -1 when it is not a palette index.
int scaledIndex(std::size_t position, double f, int paletteSize) {
    const int d = effectutil::saturateInt(double(position) * f + 0.5);
    return d >= 0 && d < paletteSize ? d : -1;
}

// Sorts keys ascending by bits lowBit .. lowBit + 8 × passes − 1, stably (least significant
// digit first, 8 bits a pass); a pass whose digit is the same in every key is skipped.
void radixSort(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch, int lowBit,
               int passes) {
    std::vector<std::array<std::uint32_t, 256>> counts(static_cast<std::size_t>(passes));
    for (auto& c : counts) c.fill(0);
    for (std::uint64_t key : keys)
        for (int pass = 0; pass < passes; ++pass)
            ++counts[pass][(key >> (lowBit + 8 * pass)) & 255];
    scratch.resize(keys.size());
    for (int pass = 0; pass < passes; ++pass) {
        std::array<std::uint32_t, 256>& c = counts[std::size_t(pass)];
        if (std::find(c.begin(), c.end(), std::uint32_t(keys.size())) != c.end()) continue;
        std::uint32_t start = 0;
        for (std::uint32_t& n : c) {
            const std::uint32_t here = n;
            n = start;
            start += here;
        }
        const int shift = lowBit + 8 * pass;
        for (std::uint64_t key : keys) scratch[c[(key >> shift) & 255]++] = key;
        keys.swap(scratch);
    }
}

// The rank rules for a layer of at most kFewColors distinct colours: a hash map from each
// colour to its first-seen order, then to its palette index, so that a sprite's few colours cost
// one small-table lookup per pixel. Nothing when the layer has more colours.
constexpr std::size_t kFewColors = 1024;

std::optional<ColorIndexMap> fewColorRanks(const IntImage& image, bool full, int paletteSize) {
    ColorIndexMap map(kFewColors);
    std::vector<std::uint32_t> firstSeen;
    const std::uint8_t* p = image.getData8();
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    std::uint32_t previous = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        if (p[3] == 0) continue;
        const std::uint32_t rgb = ColorIndexMap::pack(p);
        if (rgb == previous) continue;
        previous = rgb;
        bool inserted = false;
        map.insert(rgb, int(firstSeen.size()), &inserted);
        if (!inserted) continue;
        if (firstSeen.size() == kFewColors) return std::nullopt;
        firstSeen.push_back(rgb);
    }
    // Luminances are finite and not negative, so their bit patterns order as the values do;
    // the first-seen order below them keeps equal luminances in the order of the pixels.
    std::vector<std::uint64_t> order(firstSeen.size());
    for (std::size_t id = 0; id < firstSeen.size(); ++id) {
        const std::uint32_t rgb = firstSeen[id];
        const float l = luminance::lumaGreenFirstF(double(rgb >> 16), double((rgb >> 8) & 255),
                                                   double(rgb & 255));
        std::uint32_t bits;
        std::memcpy(&bits, &l, 4);
        order[id] = (std::uint64_t(bits) << 32) | std::uint64_t(id);
    }
    std::sort(order.begin(), order.end());
    const std::size_t s = order.size();
    const double f = !full ? 1.0 : (s > 1 ? double(paletteSize - 1) / double(s - 1) : 0.0);
    ColorIndexMap ranks(s);
    for (std::size_t position = 0; position < s; ++position) {
        bool inserted = false;
        ranks.insert(firstSeen[std::uint32_t(order[position])],
                     scaledIndex(position, f, paletteSize), &inserted);
    }
    return ranks;
}

// The buffers of the rank rules, kept between calls on the rendering thread: allocating and
// first touching several megabytes per frame costs more than the sorting. Layers above
// kRetainedPixels give theirs back after the call.
struct RankBuffers {
    std::vector<std::uint64_t> items, scratch, ranked;
    std::vector<std::int32_t> indices, indexOfRun;
    std::vector<std::size_t> runStart;
};
constexpr std::size_t kRetainedPixels = std::size_t(1) << 20;

RankBuffers& rankBuffers() {
    thread_local RankBuffers buffers;
    return buffers;
}

void releaseLargeRankBuffers() {
    RankBuffers& b = rankBuffers();
    if (b.indices.capacity() > kRetainedPixels) b = RankBuffers();
}

// The palette index of every pixel (-1 for none) by the rank of its colour among the layer's
// distinct visible colours, darkest first by the green-first luminance, colours of equal
// luminance in the order the pixels first show them. Sorting (colour, pixel) pairs gives each
// colour's first pixel; sorting (luminance, first pixel) then gives the ranks, in time linear in
// the pixels.
const std::vector<std::int32_t>& luminanceOrderIndices(const IntImage& image, bool full,
                                                       int paletteSize) {
    RankBuffers& b = rankBuffers();
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    b.items.clear();
    b.items.reserve(pixels);
    const std::uint8_t* p = image.getData8();
    for (std::size_t i = 0; i < pixels; ++i, p += 4)
        if (p[3] != 0) b.items.push_back((std::uint64_t(ColorIndexMap::pack(p)) << 32) | i);
    radixSort(b.items, b.scratch, 32, 3);

    // Per pixel: first the run of the colour whose first pixel it is, then its palette index.
    b.indices.assign(pixels, -1);
    b.ranked.clear();
    b.ranked.reserve(b.items.size());
    b.runStart.clear();
    b.runStart.reserve(b.items.size() + 1);
    for (std::size_t k = 0; k < b.items.size(); ++k) {
        if (k > 0 && (b.items[k] >> 32) == (b.items[k - 1] >> 32)) continue;
        const std::uint32_t rgb = std::uint32_t(b.items[k] >> 32);
        const std::uint32_t first = std::uint32_t(b.items[k]);
        // Luminances are finite and not negative, so their bit patterns order as the values do.
        const float l = luminance::lumaGreenFirstF(double(rgb >> 16), double((rgb >> 8) & 255),
                                                   double(rgb & 255));
        std::uint32_t bits;
        std::memcpy(&bits, &l, 4);
        b.indices[first] = std::int32_t(b.runStart.size());
        b.runStart.push_back(k);
        b.ranked.push_back((std::uint64_t(bits) << 32) | first);
    }
    b.runStart.push_back(b.items.size());
    radixSort(b.ranked, b.scratch, 0, 8);

    const std::size_t s = b.ranked.size();
    const double f = !full ? 1.0 : (s > 1 ? double(paletteSize - 1) / double(s - 1) : 0.0);
    b.indexOfRun.resize(s);
    for (std::size_t position = 0; position < s; ++position) {
        const std::uint32_t first = std::uint32_t(b.ranked[position]);
        b.indexOfRun[std::size_t(b.indices[first])] = scaledIndex(position, f, paletteSize);
    }
    for (std::size_t run = 0; run < s; ++run)
        for (std::size_t k = b.runStart[run]; k < b.runStart[run + 1]; ++k)
            b.indices[std::uint32_t(b.items[k])] = b.indexOfRun[run];
    return b.indices;
}

// The document palette entries a pixel can equal (integral components 0..255, alpha exactly
// 255); positions count every entry, and the first of equal entries wins.
ColorIndexMap paletteOrderMap(const std::vector<QMRGBColor>& reference, bool full,
                              int paletteSize) {
    ColorIndexMap map(reference.size());
    const std::size_t s = reference.size();
    const double f = !full ? 1.0 : (s > 1 ? double(paletteSize - 1) / double(s - 1) : 0.0);
    auto byte = [](float v) -> std::optional<std::uint32_t> {
        if (!(v >= 0.0f && v <= 255.0f) || v != std::trunc(v)) return std::nullopt;
        return std::uint32_t(v);
    };
    for (std::size_t position = 0; position < s; ++position) {
        const QMRGBColor& c = reference[position];
        const auto r = byte(c.r), g = byte(c.g), b = byte(c.b);
        if (!r || !g || !b || c.a != 255.0f) continue;
        bool inserted = false;
        map.insert((*r << 16) | (*g << 8) | *b, scaledIndex(position, f, paletteSize), &inserted);
    }
    return map;
}

} // namespace

ImageEffectRemapPalette::ImageEffectRemapPalette(bool enabled) : ImageEffect(enabled) {
    QMParameter colors(colorsKey, "Color");
    colors.initColorList({QMDoubleColor{0.0, 0.0, 0.0, 1.0}}, true, -1, 0);
    declared().push_back(colors);
    QMParameter match(matchKey, "Matching Method");
    match.initChoice({"Luminance Order", "Luminance Order (Full)", "Document Palette Order",
                      "Document Palette Order (Full)", "Color Distance", "Luminance Distance"},
                     REMAP_MATCH_LUMINANCE_ORDER);
    declared().push_back(match);
    QMParameter tolerance(toleranceKey, "Tolerance");
    tolerance.initDouble(1.0, true, true, 0.0, 1.0);
    tolerance.displayHint = QMParameter::HINT_SLIDER;
    tolerance.hidden = true;
    declared().push_back(tolerance);
    QMParameter mask(maskKey, "Mask Unmatched Colors");
    mask.initBool();
    declared().push_back(mask);
}

int ImageEffectRemapPalette::getType() const {
    return EFFECT_REMAP_PALETTE;
}

ImageEffect* ImageEffectRemapPalette::createNew() const {
    return new ImageEffectRemapPalette(isEnabledAtFrame(0));
}

void ImageEffectRemapPalette::parameterChanged(QMParameter* edited) {
    const int matchIndex = indexOfParameter(matchKey);
    const int toleranceIndex = indexOfParameter(toleranceKey);
    const int maskIndex = indexOfParameter(maskKey);
    if (edited == nullptr || matchIndex < 0) return;
    const std::vector<QMParameter*> all = getParameterInAllKeyframes(matchIndex);
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (all[k] != edited) continue;
        const std::optional<int> m = effectutil::sanitizedChoice(*edited);
        if (!m) return;
        std::vector<QMParameter>& params = keyframes[k].params;
        params[std::size_t(toleranceIndex)].hidden = *m <= REMAP_MATCH_PALETTE_ORDER_FULL;
        params[std::size_t(maskIndex)].hidden =
            *m == REMAP_MATCH_LUMINANCE_ORDER_FULL || *m == REMAP_MATCH_PALETTE_ORDER_FULL;
        return;
    }
}

void ImageEffectRemapPalette::apply(IntImage& image, const EffectRenderContext& ctx) {
    const std::vector<colormatch::RGBf> palette =
        colormatch::to255(effectutil::colorsAt(*this, colorsKey, ctx.frame));
    const int n = int(palette.size());
    if (!isEnabledAtFrame(ctx.frame) || n == 0 || !effectutil::isRgba8(image)) return;
    const float t = float(effectutil::doubleAt(*this, toleranceKey, ctx.frame, 1.0));
    const bool mask = effectutil::boolAt(*this, maskKey, ctx.frame);
    const std::optional<int> m = effectutil::choiceAt(*this, matchKey, ctx.frame);
    if (!m) return;
    const float colorLimit = colormatch::toleranceLimit(t, colormatch::kKeyToleranceScale);
    const float lumaLimit = t * t * 255.0f;

    std::vector<std::uint8_t> written(std::size_t(n) * 3);
    std::vector<float> lumas(palette.size());
    for (int i = 0; i < n; ++i) {
        std::uint8_t* w = written.data() + 3 * i;
        w[0] = effectutil::saturateByte(palette[i].r);
        w[1] = effectutil::saturateByte(palette[i].g);
        w[2] = effectutil::saturateByte(palette[i].b);
        lumas[i] = float(luminance::lumaY(w[0], w[1], w[2]));
    }

    std::optional<ColorIndexMap> lookup;
    const std::vector<std::int32_t>* ranks = nullptr;
    const bool byRank = *m == REMAP_MATCH_LUMINANCE_ORDER || *m == REMAP_MATCH_LUMINANCE_ORDER_FULL;
    bool manyColors = false;
    if (byRank) {
        const bool full = *m == REMAP_MATCH_LUMINANCE_ORDER_FULL;
        lookup = fewColorRanks(image, full, n);
        manyColors = !lookup;
        if (manyColors) ranks = &luminanceOrderIndices(image, full, n);
    } else if (*m == REMAP_MATCH_PALETTE_ORDER || *m == REMAP_MATCH_PALETTE_ORDER_FULL)
        lookup = paletteOrderMap(ctx.palette, *m == REMAP_MATCH_PALETTE_ORDER_FULL, n);

    const int rule = *m;
    const int width = image.getWidth();
    std::uint8_t* data = image.getData8();
    parallelFor(image.getHeight(), [&](int y) {
        std::uint8_t* p = data + image.sampleIndex(0, y);
        for (int x = 0; x < width; ++x, p += 4) {
            if (p[3] == 0) continue;
            int d = -1;
            if (manyColors) {
                d = (*ranks)[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            } else if (lookup) {
                d = lookup->find(ColorIndexMap::pack(p), -1);
            } else if (rule == REMAP_MATCH_COLOR_DISTANCE) {
                const colormatch::NearestMatch match =
                    colormatch::nearestFirstStrict(p, palette.data(), n);
                if (!(match.distance > colorLimit)) d = match.index;
            } else {
                const float luma = float(int(luminance::lumaY(p[0], p[1], p[2])));
                float best = 0.0f;
                for (int i = 0; i < n; ++i) {
                    const float diff = std::fabs(luma - lumas[i]);
                    if (i == 0 || diff < best) {
                        best = diff;
                        d = i;
                    }
                }
                if (best > lumaLimit) d = -1;
            }
            if (d >= 0) {
                const std::uint8_t* w = written.data() + 3 * d;
                p[0] = w[0];
                p[1] = w[1];
                p[2] = w[2];
                p[3] = 255;
            } else if (mask) {
                p[3] = 0;
            }
        }
    });
    if (manyColors) releaseLargeRankBuffers();
}
