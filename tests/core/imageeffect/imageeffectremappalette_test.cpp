// Remap palette: each match rule on tiny layers, equal-luminance order, the hidden rows, and the
// hash-map form of the rank and position rules against a literal sorted list searched per pixel.
#include "core/imageeffect/imageeffectremappalette.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using testimage::Rgba8;

// Checks palette remapping in two ways: small rows with results written out by hand, and larger
// images compared with a slow reference that follows the rank and position rules literally. A
// settings value carries the palette, rule, tolerance, mask and document palette to both the
// effect and the reference, so the two work from the same input. Match 0 and 1 rank the colours
// found in the image by luminance, 2 and 3 use positions in the document palette, and 4 and 5 pick
// by distance. The remaining tests cover which parameter rows are hidden and the declared
// defaults.
const QMDoubleColor kBlack{0, 0, 0, 1};
const QMDoubleColor kWhite{1, 1, 1, 1};
const QMDoubleColor kRed{1, 0, 0, 1};
const QMDoubleColor kGreen{0, 1, 0, 1};
const QMDoubleColor kBlue{0, 0, 1, 1};

struct Settings {
    std::vector<QMDoubleColor> colors;
    int match = 0;
    // The full tolerance matters to the distance rules 4 and 5 only; the reference for rules 0 to
    // 3 never reads it.
    double tolerance = 1.0;
    // When set, a visible pixel without a match gets alpha 0 and keeps its colour components.
    bool mask = false;
    std::vector<QMRGBColor> document; // the document palette the context carries
};

Settings settings(std::vector<QMDoubleColor> colors, int match, double tolerance = 1.0,
                  bool mask = false, std::vector<QMRGBColor> document = {}) {
    return Settings{std::move(colors), match, tolerance, mask, std::move(document)};
}

// The image is taken by value, so a caller can pass the same source to the effect and to the
// reference and compare the two results.
IntImage remapped(const Settings& s, IntImage image) {
    ImageEffectRemapPalette effect(true);
    effect.findParameter("colors", 0)->setColorList(s.colors);
    effect.findParameter("match", 0)->setChoiceIndex(s.match);
    effect.findParameter("tolerance", 0)->setDouble(s.tolerance);
    effect.findParameter("mask", 0)->setBool(s.mask);
    // The context receives the address of this layer, so the layer has to stay alive until apply
    // has returned.
    effectfixture::FixtureLayer layer(image.getWidth());
    EffectRenderContext ctx = effectfixture::context(image.getWidth(), &layer);
    // The document palette reaches the effect through the context and not through a parameter;
    // rules 2 and 3 depend on this assignment being made before apply.
    ctx.palette = s.document;
    effect.apply(image, ctx);
    return image;
}

std::vector<Rgba8> row(const Settings& s, std::initializer_list<Rgba8> in) {
    const IntImage image = remapped(s, testimage::pixelRow(in));
    std::vector<Rgba8> out;
    for (int x = 0; x < image.getWidth(); ++x) out.push_back(testimage::pixel8(image, x, 0));
    return out;
}

// The rank and position rules as a sorted list built by insertion and searched linearly for
// every pixel.
IntImage literalRemap(const Settings& s, IntImage image) {
    const int n = int(s.colors.size());
    struct Entry {
        QMRGBColor color;
        float luminance;
    };
    // Position in this list is the rank that later selects a palette colour. It has to be complete
    // before any pixel is remapped, since a colour found late can still move the others up.
    std::vector<Entry> list;
    if (s.match <= 1) {
        for (int y = 0; y < image.getHeight(); ++y) {
            for (int x = 0; x < image.getWidth(); ++x) {
                const Rgba8 p = testimage::pixel8(image, x, y);
                // Transparent pixels add no colour to the ranking, so a hidden colour cannot shift
                // the ranks of visible ones.
                if (p[3] == 0) continue;
                // Alpha is set to 255 here, so half-visible and opaque pixels of one colour share
                // a single entry.
                const QMRGBColor c(p[0], p[1], p[2], 255);
                bool known = false;
                for (const Entry& e : list) known = known || e.color == c;
                if (known) continue;
                // The sum is made in double and then narrowed to float. The narrowing decides
                // which colours tie, so comparing the double sums could give another order.
                const float l = float(0.587 * p[1] + 0.299 * p[0] + 0.114 * p[2]);
                std::size_t at = 0;
                // The scan keeps the last entry whose luminance is not above the new one.
                // Inserting behind it keeps the list sorted and puts a colour after those of equal
                // luminance seen earlier.
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].luminance <= l) at = i + 1;
                list.insert(list.begin() + std::ptrdiff_t(at), Entry{c, l});
            }
        }
    } else {
        // Document entries keep their own order, duplicates included, so the luminance stored here
        // is never used.
        for (const QMRGBColor& c : s.document) list.push_back(Entry{c, 0.0f});
    }
    const double sCount = double(list.size());
    const bool full = s.match == 1 || s.match == 3;
    // The full rules stretch the list over the whole palette: 5 entries onto 3 colours give 2 / 4
    // = 0.5. A single entry would divide by zero, so it takes factor 0 and palette colour 0. With
    // an empty list the factor goes unused, because no pixel finds an entry.
    const double f = !full ? 1.0 : (list.size() == 1 ? 0.0 : (n - 1) / (sCount - 1));
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            Rgba8 p = testimage::pixel8(image, x, y);
            if (p[3] == 0) continue;
            int d = -1;
            // The search stops at the first equal entry, so a colour that occurs twice in the
            // document palette counts at its earlier position.
            for (std::size_t i = 0; i < list.size(); ++i) {
                const QMRGBColor& c = list[i].color;
                // Components are compared as exact floats, so an entry with a fractional component
                // or an alpha other than 255 matches no pixel, though it still takes up a
                // position.
                if (c.r == p[0] && c.g == p[1] && c.b == p[2] && c.a == 255.0f) {
                    // Adding 0.5 before the cut to int rounds halves up: position 1 × 0.5 gives 1.
                    // Without stretching, position 2 in a palette of two colours falls past its
                    // end and counts as no match.
                    const int scaled = int(double(i) * f + 0.5);
                    d = scaled < n ? scaled : -1;
                    break;
                }
            }
            if (d >= 0) {
                const QMDoubleColor& c = s.colors[std::size_t(d)];
                // The conversion cuts the fraction off, so 0.5 becomes 127.5 and then 127.
                // Rounding here would differ from the expected bytes by one.
                p = {std::uint8_t(float(c.r * 255.0)), std::uint8_t(float(c.g * 255.0)),
                     std::uint8_t(float(c.b * 255.0)), 255};
            } else if (s.mask) {
                p[3] = 0;
            }
            image.setPixel(x, y, p.data());
        }
    }
    return image;
}

} // namespace

TEST(RemapPalette, MatchRules) {
    const Rgba8 dark{10, 10, 10, 255}, mid{100, 100, 100, 255}, light{200, 200, 200, 255};
    const Rgba8 r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255};
    const Rgba8 k{0, 0, 0, 255}, w{255, 255, 255, 255};
    const std::vector<QMRGBColor> rgb = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    struct Case {
        const char* what;
        Settings s;
        std::vector<Rgba8> in;
        std::vector<Rgba8> out;
    };
    // In the luminance cases dark, mid and light take ranks 0, 1 and 2, so with two palette
    // colours light has no partner. White and black are equally far from red and blue under rule
    // 4, and the earlier entry, red, wins. An empty palette leaves the image alone even with the
    // mask on, whereas an empty document palette makes every visible pixel unmatched, so the mask
    // hides it.
    const Case cases[] = {
        // Positions 0, 1, 2 scale by 0.5 to 0, 0.5 and 1; 0.5 rounds up.
        {"black and white", settings({kBlack, kWhite}, 1), {light, dark, mid}, {w, k, w}},
        {"luminance order",
         settings({kRed, kGreen}, 0),
         {light, dark, mid, dark},
         {light, r, g, r}},
        {"luminance order, mask",
         settings({kRed, kGreen}, 0, 1.0, true),
         {light, dark, mid},
         {{200, 200, 200, 0}, r, g}},
        {"luminance order full, one colour", settings({kRed, kGreen}, 1), {mid, mid}, {r, r}},
        {"palette order",
         settings({kBlack, kWhite}, 2, 1.0, false, rgb),
         {b, g, r, mid},
         {b, w, k, mid}},
        {"palette order, mask",
         settings({kBlack, kWhite}, 2, 1.0, true, rgb),
         {b, g, r, mid},
         {{0, 0, 255, 0}, w, k, {100, 100, 100, 0}}},
        {"no document palette, mask",
         settings({kBlack, kWhite}, 2, 1.0, true, {}),
         {r, g},
         {{255, 0, 0, 0}, {0, 255, 0, 0}}},
        // Document entries 0..4 scale by 2/4 to 0, 0.5, 1, 1.5, 2: palette 0, 1, 1, 2, 2.
        {"palette order full",
         settings({kRed, kGreen, kBlue}, 3, 1.0, false,
                  {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}}),
         {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}},
         {r, g, g, b, b}},
        {"colour distance, tolerance 1",
         settings({kRed, kBlue}, 4, 1.0),
         {{200, 0, 10, 9}, w, k},
         {{255, 0, 0, 255}, r, r}},
        {"colour distance, tolerance 0",
         settings({kRed, kBlue}, 4, 0.0, true),
         {{254, 0, 0, 255}, r, b},
         {{254, 0, 0, 0}, r, b}},
        // Y of (128, 128, 128) is 127 (the double sum lies just below 128): nearer black;
        // (129, 129, 129) gives 128: nearer white.
        {"luminance distance",
         settings({kBlack, kWhite}, 5, 1.0),
         {{128, 128, 128, 255}, {129, 129, 129, 255}},
         {k, w}},
        // t = 0.1: the luminance limit is 0.01 × 255 = 2.55.
        {"luminance distance, tolerance",
         settings({kBlack, kWhite}, 5, 0.1, true),
         {{2, 2, 2, 255}, {4, 4, 4, 255}},
         {k, {4, 4, 4, 0}}},
        {"matched alpha becomes opaque",
         settings({kRed}, 0),
         {{5, 5, 5, 100}, {5, 5, 5, 0}},
         {r, {5, 5, 5, 0}}},
        {"match out of range", settings({kRed}, 6), {mid}, {mid}},
        {"negative match", settings({kRed}, -1), {mid}, {mid}},
        {"empty palette", settings({}, 0, 1.0, true), {mid}, {mid}},
    };
    for (const Case& c : cases) {
        IntImage image(int(c.in.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        for (int x = 0; x < int(c.in.size()); ++x) image.setPixel(x, 0, c.in[x].data());
        image = remapped(c.s, image);
        std::vector<Rgba8> out;
        for (int x = 0; x < image.getWidth(); ++x) out.push_back(testimage::pixel8(image, x, 0));
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(RemapPalette, EqualLuminanceKeepsFirstSeenOrder) {
    // (0, 31, 0) and (1, 0, 157) have the same single-precision luminance, 18.197.
    const Rgba8 a{0, 31, 0, 255}, b{1, 0, 157, 255};
    const Rgba8 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const Settings s = settings({kRed, kGreen}, 0);
    // The colour seen first takes red in both orders. Ordering ties by component value would give
    // the same colour red both times and fail one of these lines.
    EXPECT_EQ(row(s, {a, b, a}), (std::vector<Rgba8>{red, green, red}));
    EXPECT_EQ(row(s, {b, a, b}), (std::vector<Rgba8>{red, green, red}));
}

TEST(RemapPalette, LookupMatchesTheLiteralList) {
    // Colours drawn from a pool of 300 (some shared luminances, some transparent or half
    // visible), so that the list holds repeats, ties and fewer colours than pixels.
    std::vector<Rgba8> pool;
    for (std::uint32_t i = 0; i < 300; ++i) {
        const std::uint32_t h = effectfixture::hash32(i * 7919u + 1);
        Rgba8 c{std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16),
                std::uint8_t((h >> 24) < 20 ? 0 : ((h >> 24) < 60 ? 128 : 255))};
        // Six pool entries each get one of the two colours of equal luminance, which also makes
        // them repeats within the pool.
        if (i % 50 == 0) c = {0, 31, 0, 255};
        if (i % 50 == 1) c = {1, 0, 157, 255};
        pool.push_back(c);
    }
    IntImage source(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y,
                            pool[effectfixture::hash32(std::uint32_t(y * 64 + x)) % 300].data());
    // Document palette with duplicates, non-integral components and alpha below 255.
    std::vector<QMRGBColor> document;
    for (int i = 0; i < 40; ++i) {
        const Rgba8& c = pool[std::size_t(i * 7)];
        document.push_back(QMRGBColor(c[0], c[1], c[2], 255));
    }
    // This colour now sits at positions 3 and 9, and only the first may count.
    document[3] = document[9];
    // Half a unit makes this entry equal to no 8-bit pixel, and alpha 254 does the same for the
    // next one. Both still count towards the list length that rule 3 scales by.
    document[5].r += 0.5f;
    document[6].a = 254.0f;
    const std::vector<std::vector<QMDoubleColor>> palettes = {
        {kRed}, {kRed, kGreen, kBlue}, std::vector<QMDoubleColor>(100, {0.25, 0.5, 0.75, 1})};
    // Noise: nearly every pixel its own colour, more than a small table ranks, with a few
    // pixels of two colours of equal luminance and some transparent ones.
    IntImage noise(48, 48, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(noise, 5);
    std::uint8_t* q = noise.getData8();
    for (int i = 0; i < 48 * 48; ++i, q += 4) {
        // Hidden pixels are made before the ties are written, so the tie colours are opaque
        // wherever they land.
        if (q[3] < 40) q[3] = 0;
        const Rgba8 tie = i % 97 == 0 ? Rgba8{1, 0, 157, 255} : Rgba8{0, 31, 0, 255};
        if (i % 97 == 0 || i % 89 == 0) std::copy(tie.begin(), tie.end(), q);
    }
    for (int match = 0; match <= 3; ++match) {
        for (const std::vector<QMDoubleColor>& colors : palettes) {
            std::vector<QMDoubleColor> varied = colors;
            // Green takes one of seven levels by index. Otherwise the 100 equal colours would give
            // the same pixel for any index, and a wrong rank would go unnoticed.
            for (std::size_t i = 0; i < varied.size(); ++i) varied[i].g = double(i % 7) / 6.0;
            for (bool mask : {false, true}) {
                const Settings s = settings(varied, match, 1.0, mask, document);
                EXPECT_TRUE(testimage::samePixels(remapped(s, source), literalRemap(s, source)))
                    << "match " << match << " colours " << varied.size() << " mask " << mask;
                // Only the first two rules rank the image's own colours, which is what the noise
                // is there to strain.
                if (match <= 1) {
                    EXPECT_TRUE(testimage::samePixels(remapped(s, noise), literalRemap(s, noise)))
                        << "noise, match " << match << " colours " << varied.size();
                }
            }
        }
    }
}

// A layer of more pixels than the rank rules take in one block, with more colours than a small
// table ranks: the blocks that find, order and rank the colours in parallel give the literal
// list's result, ties of luminance included.
TEST(RemapPalette, ManyPixelsMatchTheLiteralList) {
    std::vector<Rgba8> pool;
    for (std::uint32_t i = 0; i < 1100; ++i) {
        const std::uint32_t h = effectfixture::hash32(i * 104729u + 3);
        pool.push_back({std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16),
                        std::uint8_t((h >> 24) < 16 ? 0 : 255)});
    }
    pool[7] = {0, 31, 0, 255};
    pool[900] = {1, 0, 157, 255};
    IntImage source(184, 184, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int i = 0; i < 184 * 184; ++i) {
        // Pixels late in the image show colours first seen there.
        const std::uint32_t h = effectfixture::hash32(std::uint32_t(i));
        // The first 27600 pixels, rows 0 to 149, draw on pool entries 0 to 999, and the other 34
        // rows on entries 1000 to 1099. Their ranks therefore depend on the end of the image
        // having been read.
        const std::uint32_t k = i < 184 * 150 ? h % 1000 : 1000 + h % 100;
        source.setPixel(i % 184, i / 184, pool[k == 7 && i > 30000 ? 900 : k].data());
    }
    for (int match = 0; match <= 1; ++match) {
        // With four colours and the mask on, rule 0 hides each visible pixel ranked fifth or
        // later, while rule 1 spreads all ranks over the four.
        const Settings s =
            settings({kRed, kGreen, kBlue, {0.5, 0.5, 0.5, 1}}, match, 1.0, true, {});
        EXPECT_TRUE(testimage::samePixels(remapped(s, source), literalRemap(s, source))) << match;
    }
}

TEST(RemapPalette, MatchShowsAndHidesRowsInItsKeyframe) {
    ImageEffectRemapPalette effect(true);
    // A second keyframe is added so that an edit in keyframe 1 can be told apart from the rows of
    // keyframe 0, which must keep their state throughout.
    effect.setKeyframe(5, true, {});
    const int match = effect.indexOfParameter("match");
    const int tolerance = effect.indexOfParameter("tolerance");
    const int mask = effect.indexOfParameter("mask");
    auto hidden = [&](int keyframe, int index) {
        return effect.keyframes[std::size_t(keyframe)].params[std::size_t(index)].hidden;
    };
    EXPECT_TRUE(hidden(0, tolerance));
    EXPECT_FALSE(hidden(0, mask));
    struct Case {
        int match;
        bool toleranceHidden;
        bool maskHidden;
    };
    // Tolerance shows for the distance rules 4 and 5 only, and the mask row hides for the full
    // rules 1 and 3. The order alternates, so rows have to reappear as well as disappear.
    const Case cases[] = {{4, false, false}, {1, true, true},  {5, false, false},
                          {3, true, true},   {2, true, false}, {0, true, false}};
    for (const Case& c : cases) {
        QMParameter* edited = effect.getParameterInAllKeyframes(match)[1];
        edited->setChoiceIndex(c.match);
        effect.parameterChanged(edited);
        EXPECT_EQ(hidden(1, tolerance), c.toleranceHidden) << c.match;
        EXPECT_EQ(hidden(1, mask), c.maskHidden) << c.match;
        EXPECT_TRUE(hidden(0, tolerance)) << c.match;
        EXPECT_FALSE(hidden(0, mask)) << c.match;
    }
    // Edits of other parameters, and match values outside the choices, change nothing.
    effect.getParameterInAllKeyframes(match)[1]->setChoiceIndex(4);
    // Rule 4 shows the tolerance row, which starts out hidden, so a later call that wrongly fell
    // back to the default state would be noticed.
    effect.parameterChanged(effect.getParameterInAllKeyframes(match)[1]);
    effect.parameterChanged(effect.getParameterInAllKeyframes(mask)[1]);
    QMParameter* edited = effect.getParameterInAllKeyframes(match)[1];
    edited->setChoiceIndex(99);
    effect.parameterChanged(edited);
    EXPECT_FALSE(hidden(1, tolerance));
    QMParameter detached = *edited;
    effect.parameterChanged(&detached);
    EXPECT_FALSE(hidden(1, tolerance));
}

TEST(RemapPalette, Declared) {
    ImageEffectRemapPalette effect(false);
    EXPECT_EQ(effect.getParameterCount(), 4);
    // Six choices give the indices 0 to 5, which is why the rule table uses 6 and −1 as values out
    // of range.
    EXPECT_EQ(effect.getParameter("match", 0).getChoice().labels.size(), 6u);
    EXPECT_EQ(effect.getParameter("colors", 0).getColorList().colors,
              (std::vector<QMDoubleColor>{kBlack}));
    EXPECT_EQ(effect.getParameter("colors", 0).getColorList().minCount, 1);
    EXPECT_EQ(effect.getParameter("tolerance", 0).getDouble(), 1.0);
    EXPECT_FALSE(effect.getParameter("mask", 0).getBool());
}
