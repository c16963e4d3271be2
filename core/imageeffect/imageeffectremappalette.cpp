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

// Sorts keys ascending by bits lowBit .. lowBit + bits − 1, stably (least significant digit
// first, at most 12 bits a pass, so that the counts stay in the first-level cache); a pass
// whose digit is the same in every key is skipped.
// Work on index ranges in parallel, in consecutive blocks of kBlockItems.
constexpr std::size_t kBlockItems = std::size_t(1) << 15;

template <typename Body> void forBlocks(std::size_t n, Body body) {
    const int blocks = int((n + kBlockItems - 1) / kBlockItems);
    parallelFor(blocks, [&](int block) {
        const std::size_t begin = std::size_t(block) * kBlockItems;
        body(begin, std::min(n, begin + kBlockItems));
    });
}

// The indices i < n for which keep(i) holds, in increasing order: size(count) is called once
// with their number, then emit(i, place) for each with its place among them. Each block counts
// its own, so every block knows where its first one goes.
template <typename Keep, typename Size, typename Emit>
std::size_t compactInOrder(std::size_t n, Keep keep, Size size, Emit emit) {
    const std::size_t blocks = (n + kBlockItems - 1) / kBlockItems;
    std::vector<std::size_t> first(blocks + 1, 0);
    forBlocks(n, [&](std::size_t begin, std::size_t end) {
        std::size_t count = 0;
        for (std::size_t i = begin; i < end; ++i) count += keep(i) ? 1 : 0;
        first[begin / kBlockItems + 1] = count;
    });
    for (std::size_t block = 0; block < blocks; ++block) first[block + 1] += first[block];
    size(first[blocks]);
    forBlocks(n, [&](std::size_t begin, std::size_t end) {
        std::size_t at = first[begin / kBlockItems];
        for (std::size_t i = begin; i < end; ++i)
            if (keep(i)) emit(i, at++);
    });
    return first[blocks];
}

// The keys are cut into consecutive blocks that count and place their digits in parallel; each
// block's places for a digit follow those of the blocks before it, so the order is the one a
// single pass over all keys gives.
void radixSort(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch, int lowBit,
               int bits) {
    if (bits <= 0 || keys.size() < 2) return;
    const int passes = (bits + 11) / 12;
    const int digitBits = (bits + passes - 1) / passes;
    const std::uint64_t digitMask = (std::uint64_t(1) << digitBits) - 1;
    const std::size_t digits = std::size_t(1) << digitBits;
    constexpr std::size_t kBlockKeys = kBlockItems;
    const std::size_t n = keys.size();
    const int blocks = int((n + kBlockKeys - 1) / kBlockKeys);
    // counts[block × digits + digit], for the pass at hand: the blocks hold other keys after
    // every pass.
    std::vector<std::uint32_t> counts(std::size_t(blocks) * digits);
    scratch.resize(n);
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = lowBit + digitBits * pass;
        parallelFor(blocks, [&](int block) {
            std::uint32_t* c = counts.data() + std::size_t(block) * digits;
            std::fill(c, c + digits, 0u);
            const std::size_t end = std::min(n, (std::size_t(block) + 1) * kBlockKeys);
            for (std::size_t k = std::size_t(block) * kBlockKeys; k < end; ++k)
                ++c[(keys[k] >> shift) & digitMask];
        });
        bool oneDigit = false;
        for (std::size_t d = 0; d < digits && !oneDigit; ++d) {
            std::size_t total = 0;
            for (int block = 0; block < blocks; ++block)
                total += counts[std::size_t(block) * digits + d];
            oneDigit = total == n;
        }
        if (oneDigit) continue;
        std::uint32_t start = 0;
        for (std::size_t d = 0; d < digits; ++d)
            for (int block = 0; block < blocks; ++block) {
                std::uint32_t& c = counts[std::size_t(block) * digits + d];
                const std::uint32_t here = c;
                c = start;
                start += here;
            }
        parallelFor(blocks, [&](int block) {
            std::uint32_t* place = counts.data() + std::size_t(block) * digits;
            const std::size_t end = std::min(n, (std::size_t(block) + 1) * kBlockKeys);
            for (std::size_t k = std::size_t(block) * kBlockKeys; k < end; ++k)
                scratch[place[(keys[k] >> shift) & digitMask]++] = keys[k];
        });
        keys.swap(scratch);
    }
}

// The number of bits needed for values up to v.
int bitWidth(std::uint64_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1) ++bits;
    return bits;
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
    std::vector<std::uint32_t> lumaBits;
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
// colour's first pixel; listing the colours in the order of their first pixels and sorting that
// list stably by luminance then gives the ranks, in time linear in the pixels.
const std::vector<std::int32_t>& luminanceOrderIndices(const IntImage& image, bool full,
                                                       int paletteSize) {
    RankBuffers& b = rankBuffers();
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    const std::uint8_t* p = image.getData8();
    compactInOrder(
        pixels, [p](std::size_t i) { return p[i * 4 + 3] != 0; },
        [&](std::size_t count) { b.items.resize(count); },
        [&](std::size_t i, std::size_t at) {
            b.items[at] = (std::uint64_t(ColorIndexMap::pack(p + i * 4)) << 32) | i;
        });
    radixSort(b.items, b.scratch, 32, 24);

    // Per pixel: first the run of the colour whose first pixel it is, then its palette index.
    b.indices.resize(pixels);
    forBlocks(pixels, [&](std::size_t begin, std::size_t end) {
        std::fill(b.indices.begin() + std::ptrdiff_t(begin),
                  b.indices.begin() + std::ptrdiff_t(end), -1);
    });
    const std::vector<std::uint64_t>& items = b.items;
    const std::size_t runs = compactInOrder(
        items.size(),
        [&items](std::size_t k) { return k == 0 || (items[k] >> 32) != (items[k - 1] >> 32); },
        [&](std::size_t count) {
            b.runStart.resize(count + 1);
            b.lumaBits.resize(count);
        },
        [&](std::size_t k, std::size_t run) {
            b.indices[std::uint32_t(items[k])] = std::int32_t(run);
            b.runStart[run] = k;
            const std::uint32_t rgb = std::uint32_t(items[k] >> 32);
            const float l = luminance::lumaGreenFirstF(double(rgb >> 16), double((rgb >> 8) & 255),
                                                       double(rgb & 255));
            std::memcpy(&b.lumaBits[run], &l, 4);
        });
    b.runStart[runs] = items.size();
    // The colours in the order of their first pixels, keyed by luminance above the run. The
    // luminances are finite and not negative, so their bit patterns order as the values do,
    // and only the bits from the smallest to the largest pattern need sorting.
    std::uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    for (std::uint32_t bits : b.lumaBits) {
        lowest = std::min(lowest, bits);
        highest = std::max(highest, bits);
    }
    compactInOrder(
        pixels, [&](std::size_t i) { return b.indices[i] >= 0; },
        [&](std::size_t count) { b.ranked.resize(count); },
        [&](std::size_t i, std::size_t at) {
            const std::uint32_t run = std::uint32_t(b.indices[i]);
            b.ranked[at] = (std::uint64_t(b.lumaBits[run] - lowest) << 32) | run;
        });
    radixSort(b.ranked, b.scratch, 32, runs == 0 ? 0 : bitWidth(highest - lowest));

    const double f = !full ? 1.0 : (runs > 1 ? double(paletteSize - 1) / double(runs - 1) : 0.0);
    b.indexOfRun.resize(runs);
    forBlocks(runs, [&](std::size_t begin, std::size_t end) {
        for (std::size_t position = begin; position < end; ++position)
            b.indexOfRun[std::uint32_t(b.ranked[position])] = scaledIndex(position, f, paletteSize);
    });
    forBlocks(runs, [&](std::size_t begin, std::size_t end) {
        for (std::size_t run = begin; run < end; ++run)
            for (std::size_t k = b.runStart[run]; k < b.runStart[run + 1]; ++k)
                b.indices[std::uint32_t(items[k])] = b.indexOfRun[run];
    });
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
