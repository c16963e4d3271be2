/*
 * Draws text into transparent images and judges the result by where alpha appears, since exact
 * glyph pixels are not spelled out. The helpers reduce an image to its ink's bounding box or to
 * the bottom row of each text line, and a separate type engine at the same size supplies the
 * expected width and line step. The remaining tests cover defaults, the registry, duplication and
 * extreme settings, the last by comparing whole images with a normal or an empty render. The
 * DejaVu Sans font must be among the installed fonts, because the effect picks it by name.
 */
#include "core/imageeffect/imageeffecttext.h"

#include "core/imageeffect/effectregistry.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmtypeengine.h"
#include "std_core/platform/fonts.h"
#include "support/fontfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// The effect looks fonts up by family and style joined in one name; sansEngine passes the same two
// parts separately.
const char* const kSansName = "DejaVu Sans Book";

// The layer matrix keeps its default here; tests that move the text box change it on the returned
// context.
EffectRenderContext context(int docW, int docH) {
    EffectRenderContext ctx;
    ctx.documentWidth = docW;
    ctx.documentHeight = docH;
    return ctx;
}

std::unique_ptr<ImageEffectText> sansEffect() {
    auto effect = std::make_unique<ImageEffectText>(true);
    // ASSERT cannot be used in a function that returns a value, so a missing font is only
    // recorded. The effect then stays on font index 0, and later position checks may fail for that
    // reason.
    EXPECT_TRUE(effect->setFontByName(kSansName));
    return effect;
}

IntImage rendered(ImageEffectText& effect, const EffectRenderContext& ctx, int w, int h) {
    // Starting from alpha 0 lets the helpers below count any non-zero alpha as ink.
    IntImage image = testimage::solid(w, h, {0, 0, 0, 0});
    effect.apply(image, ctx);
    return image;
}

// The starting values describe an empty box: the first inked pixel replaces all four, and right
// stays -1 when there is no ink.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
};

// Alpha is read as the fourth 8-bit sample of a pixel, so this holds only for 8-bit RGBA images.
Box alphaBox(const IntImage& image) {
    Box b;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getData8()[image.sampleIndex(x, y) + 3] != 0) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// The last row of each run of rows holding ink, top to bottom.
std::vector<int> bandBottoms(const IntImage& image) {
    std::vector<int> bottoms;
    bool previous = false;
    for (int y = 0; y < image.getHeight(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.getWidth() && !ink; ++x)
            ink = image.getData8()[image.sampleIndex(x, y) + 3] != 0;
        // A band ends when a blank row follows an inked one: ink on rows 3 to 8 is reported as 8
        // once row 9 is reached. Text lines that touch would merge into one band.
        if (previous && !ink) bottoms.push_back(y - 1);
        previous = ink;
    }
    // Ink that reaches the last row has no blank row after it, so its band is closed here.
    if (previous) bottoms.push_back(image.getHeight() - 1);
    return bottoms;
}

// An engine set as the effect sets its own for a size in points.
std::unique_ptr<QMTypeEngine> sansEngine(float size) {
    auto engine = std::make_unique<QMTypeEngine>();
    // The face is loaded from the test fonts, apart from the effect's own lookup, so measurements
    // do not depend on the code under test choosing the right font.
    engine->setFont(testfonts::dejaVu("DejaVuSans.ttf"), "DejaVu Sans", "Book");
    engine->setSize(size);
    return engine;
}

bool samePixels(const IntImage& a, const IntImage& b) {
    // The sizes are compared first because std::equal reads as many bytes from b as a has. Width
    // and height are not compared, so callers pass images of the same shape.
    return a.getByteCount() == b.getByteCount() &&
           std::equal(a.getData8(), a.getData8() + a.getByteCount(), b.getData8());
}

} // namespace

TEST(ImageEffectText, DefaultsNamesAndRegistry) {
    ImageEffectText effect(false);
    EXPECT_EQ(effect.getType(), EFFECT_TEXT);
    EXPECT_EQ(effect.getVersion(), 1);
    // The text settings are plain fields of the effect and not keyframed parameters, hence a count
    // of 0.
    EXPECT_EQ(effect.getParameterCount(), 0);
    EXPECT_EQ(effect.fontSize, 64.0f);
    EXPECT_EQ(effect.displayText, "Lorem ipsum");
    EXPECT_EQ(effect.alignment, 4);
    EXPECT_EQ(effect.fontIndex, 0);
    EXPECT_EQ(effect.opacity, 1.0f);
    EXPECT_EQ(effect.lineHeight, 1.0f);
    EXPECT_FALSE(effect.antiAliasing);
    const auto installed = installedFonts();
    ASSERT_FALSE(installed->names.empty());
    const QMArray<QMString> names = effect.getFontNames();
    ASSERT_EQ(names.count, int(installed->names.size()));
    EXPECT_STREQ(names[0].c_str(), installed->names[0].c_str());
    EXPECT_EQ(effect.getFontName(), installed->names[0]); // the first sorted font by default
    const QMArray<QMString> alignments = effect.getAlignmentNames();
    ASSERT_EQ(alignments.count, 9);
    EXPECT_STREQ(alignments[4].c_str(), "Center");
    EXPECT_STREQ(alignments[8].c_str(), "Bottom Right");

    effect.color = {0.5, 0.25, 1, 0.3};
    // Channels are scaled without rounding, 0.25 × 255 = 63.75, and the colour's own alpha of 0.3
    // is ignored in favour of 255.
    EXPECT_EQ(effect.getColor255(), QMRGBColor(127.5f, 63.75f, 255.0f, 255.0f));

    // A stored name that no installed font has leaves the choice alone.
    effect.fontIndex = 0;
    EXPECT_FALSE(effect.setFontByName("Arial Regular"));
    EXPECT_EQ(effect.fontIndex, 0);
    effect.fontIndex = -3;
    // An index outside the list yields an empty name instead of reading past the array.
    EXPECT_EQ(effect.getFontName(), "");

    std::unique_ptr<ImageEffect> made(createEffectFromType(EFFECT_TEXT));
    ASSERT_NE(dynamic_cast<ImageEffectText*>(made.get()), nullptr);
    // An effect made by the registry starts disabled, unlike those from sansEffect.
    EXPECT_FALSE(made->isEnabledAtFrame(0));
    QMArray<ImageEffect*> catalogue = buildEffectCatalogue();
    int texts = 0;
    for (ImageEffect* e : catalogue) {
        // The comparison adds 1 for each text effect, so a missing or doubled catalogue entry
        // shows in the sum. The catalogue's effects belong to the caller and are deleted in the
        // same pass.
        texts += e->getType() == EFFECT_TEXT;
        delete e;
    }
    EXPECT_EQ(texts, 1);
}

TEST(ImageEffectText, DefaultRenderIsCentredWhiteAndHardEdged) {
    auto effect = sansEffect();
    const IntImage image = rendered(*effect, context(256, 256), 256, 256);
    // 64 thousandths of the mean side: 512 × 64 × 0.5 × 0.001 points.
    const float s = 16.384f;
    auto engine = sansEngine(s);
    const float width = engine->measureText(U"Lorem ipsum").first;
    const float x = (256.0f - width) * 0.5f;
    // The line is centred as a slot s high with the baseline at its bottom: (256 - 16.384) / 2 =
    // 119.808 rows above it, so the baseline is at 136.192.
    const float baseline = s + (256.0f - s) * 0.5f;
    const Box box = alphaBox(image);
    // The margins allow for the gap between the pen position and the first ink, and for rounding
    // to whole pixels.
    EXPECT_NEAR(box.left, x, 3);
    EXPECT_NEAR(box.right, x + width, 2);
    EXPECT_LT(box.top, baseline - 8);
    EXPECT_GT(box.bottom, baseline); // the p descends
    for (std::size_t i = 0; i < image.getSampleCount(); i += 4) {
        const std::uint8_t* p = image.getData8() + i;
        // With anti-aliasing off there is no partial coverage, so alpha is either 0 or 255. ASSERT
        // stops at the first bad pixel instead of reporting thousands.
        ASSERT_TRUE(p[3] == 0 || p[3] == 255);
        if (p[3] == 255) {
            ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255);
        }
    }
}

TEST(ImageEffectText, TextBoxFollowsTheLayerAndWraps) {
    auto effect = sansEffect();
    effect->alignment = 0;
    effect->displayText = "the quick brown fox jumps over the lazy dog again and again";
    EffectRenderContext ctx = context(200, 200);
    // The image is 100 columns wider than the document, so text that failed to wrap at 200 would
    // show there instead of being cut off.
    const IntImage still = rendered(*effect, ctx, 300, 200);
    ctx.layerMatrix.makeTranslation(10, 0, 0);
    const IntImage moved = rendered(*effect, ctx, 300, 200);
    const Box box = alphaBox(still);
    EXPECT_LE(box.right, 201); // wrapped inside the document's width
    EXPECT_GE(bandBottoms(still).size(), 3u);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::uint8_t a = moved.getData8()[moved.sampleIndex(x, y) + 3];
            // Moving the layer must carry the same line breaks and pixels along, so each column
            // matches the one 10 to its left in the still image, and the first 10 columns must be
            // empty.
            const std::uint8_t b = x >= 10 ? still.getData8()[still.sampleIndex(x - 10, y) + 3] : 0;
            ASSERT_EQ(a, b) << x << "," << y;
        }
}

TEST(ImageEffectText, BottomRightPutsTheLastBaselineOnTheBoxEdge) {
    auto effect = sansEffect();
    effect->alignment = 8;
    // H has no descender and no separate dot, so each line gives exactly one band whose bottom row
    // sits on the baseline.
    effect->displayText = "HH\nHH\nHH";
    EffectRenderContext ctx = context(256, 256);
    // Moving the box up leaves 40 free rows below it, where ink past the edge would still be seen.
    ctx.layerMatrix.makeTranslation(0, -40, 0); // the box's bottom edge at row 216
    const float s = 16.384f;
    const float step = sansEngine(s)->lineHeight();
    for (float spacing : {1.0f, 2.0f}) {
        effect->lineHeight = spacing;
        const IntImage image = rendered(*effect, ctx, 256, 256);
        const std::vector<int> bottoms = bandBottoms(image);
        ASSERT_EQ(bottoms.size(), 3u) << spacing;
        // The edge lies at 216, so the last inked row is the one above it, whatever the line
        // spacing.
        EXPECT_EQ(bottoms[2], 215);
        // Lines are placed upwards from the last baseline, one scaled step each, so doubling the
        // spacing moves only the upper two. The margin of 1 covers the fractional step.
        EXPECT_NEAR(bottoms[1], 216 - step * spacing - 1, 1.0);
        EXPECT_NEAR(bottoms[0], 216 - 2 * step * spacing - 1, 1.0);
        const Box box = alphaBox(image);
        EXPECT_GE(box.right, 252); // right-aligned to the box's far edge
    }
}

TEST(ImageEffectText, DuplicateKeepsEverySetting) {
    auto effect = sansEffect();
    effect->fontSize = 90.0f;
    effect->displayText = "Zwei\nZeilen";
    effect->alignment = 6;
    effect->color = {0.2, 0.4, 0.6, 1};
    effect->opacity = 0.7f;
    effect->lineHeight = 1.5f;
    effect->antiAliasing = true;
    std::unique_ptr<ImageEffect> copy(effect->duplicate());
    auto* text = dynamic_cast<ImageEffectText*>(copy.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->fontSize, 90.0f);
    EXPECT_EQ(text->displayText, "Zwei\nZeilen");
    EXPECT_EQ(text->alignment, 6);
    EXPECT_EQ(text->color, effect->color);
    EXPECT_EQ(text->opacity, 0.7f);
    EXPECT_EQ(text->fontIndex, effect->fontIndex);
    EXPECT_EQ(text->getFontName(), kSansName);
    EXPECT_EQ(text->lineHeight, 1.5f);
    EXPECT_TRUE(text->antiAliasing);
    EXPECT_TRUE(text->isEnabledAtFrame(0));
    const EffectRenderContext ctx = context(128, 128);
    // Equal renders also catch a setting that affects drawing but was left out of the checks
    // above.
    EXPECT_TRUE(samePixels(rendered(*effect, ctx, 128, 128), rendered(*text, ctx, 128, 128)));
    // The copy must own its text: changing it may not reach back into the source.
    text->displayText = "changed";
    EXPECT_EQ(effect->displayText, "Zwei\nZeilen");
    // createNew, unlike duplicate, gives an effect with the default settings whatever this one
    // holds.
    std::unique_ptr<ImageEffect> fresh(effect->createNew());
    EXPECT_EQ(static_cast<ImageEffectText*>(fresh.get())->displayText, "Lorem ipsum");
}

TEST(ImageEffectText, HostileSettingsStayBoundedAndSafe) {
    const EffectRenderContext ctx = context(64, 64);
    auto reference = sansEffect();
    const IntImage normal = rendered(*reference, ctx, 64, 64);
    // If the normal render were blank it would equal the untouched image, and the comparisons
    // below could no longer tell drawing from not drawing.
    ASSERT_NE(alphaBox(normal).right, -1);
    IntImage untouched = testimage::solid(64, 64, {0, 0, 0, 0});
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which is what lets them convert to plain
        // function pointers.
        void (*change)(ImageEffectText&, EffectRenderContext&);
        const IntImage* expected; // null: only bounded and safe
    };
    // Settings with no usable meaning, such as an unknown alignment or a NaN matrix, must draw
    // nothing. A NaN size or opacity must draw like the default, and an opacity of 5 like 1.
    const Case cases[] = {
        {"alignment 9", [](ImageEffectText& e, EffectRenderContext&) { e.alignment = 9; },
         &untouched},
        {"alignment -1", [](ImageEffectText& e, EffectRenderContext&) { e.alignment = -1; },
         &untouched},
        {"font index past the list",
         [](ImageEffectText& e, EffectRenderContext&) { e.fontIndex = 1 << 30; }, &untouched},
        {"font index -1", [](ImageEffectText& e, EffectRenderContext&) { e.fontIndex = -1; },
         &untouched},
        {"no document size",
         [](ImageEffectText&, EffectRenderContext& c) { c.documentWidth = c.documentHeight = 0; },
         &untouched},
        {"singular matrix",
         [](ImageEffectText&, EffectRenderContext& c) { c.layerMatrix.m[15] = 0.0f; }, &untouched},
        {"NaN matrix", [](ImageEffectText&, EffectRenderContext& c) { c.layerMatrix.m[0] = NAN; },
         &untouched},
        {"disabled frame",
         [](ImageEffectText& e, EffectRenderContext&) { e.setEnabledAtFrame(false, 0); },
         &untouched},
        {"NaN size", [](ImageEffectText& e, EffectRenderContext&) { e.fontSize = NAN; }, &normal},
        {"NaN opacity", [](ImageEffectText& e, EffectRenderContext&) { e.opacity = NAN; }, &normal},
        {"opacity 5", [](ImageEffectText& e, EffectRenderContext&) { e.opacity = 5.0f; }, &normal},
        {"infinite line height",
         [](ImageEffectText& e, EffectRenderContext&) { e.lineHeight = INFINITY; }, &normal},
        {"colour above one",
         [](ImageEffectText& e, EffectRenderContext&) {
             // Channels above one are held to one, which gives the default white, and the negative
             // alpha plays no part. 1e300 is also beyond the range of a float.
             e.color = {7, 300, 1e300, -1};
         },
         &normal},
        {"huge size", [](ImageEffectText& e, EffectRenderContext&) { e.fontSize = 1e30f; },
         nullptr},
        {"negative size", [](ImageEffectText& e, EffectRenderContext&) { e.fontSize = -50.0f; },
         nullptr},
        {"huge line height",
         [](ImageEffectText& e, EffectRenderContext&) {
             // This value is finite, so a check for infinity does not catch it, and the three
             // lines make it count in their positions.
             e.lineHeight = 1e30f;
             e.displayText = "a\nb\nc";
         },
         nullptr},
        {"long text",
         [](ImageEffectText& e, EffectRenderContext&) {
             e.displayText.clear();
             // Every seventh character is a break: a newline when i is also a multiple of 5, as at
             // 0 and 35, and otherwise a space. That gives words of six letters, up to five on a
             // line.
             for (int i = 0; i < 20000; ++i) e.displayText += i % 7 ? "x" : (i % 5 ? " " : "\n");
         },
         nullptr},
        {"invalid UTF-8",
         [](ImageEffectText& e, EffectRenderContext&) { e.displayText = "\xff\xfe\xc3"; }, nullptr},
    };
    for (const Case& c : cases) {
        auto effect = sansEffect();
        // Each case changes a fresh effect and its own copy of the context, so nothing carries
        // over to the next.
        EffectRenderContext local = ctx;
        c.change(*effect, local);
        const auto started = std::chrono::steady_clock::now();
        const IntImage image = rendered(*effect, local, 64, 64);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        // The time limit catches settings that make the work grow with their value, also in the
        // cases that have no expected image.
        EXPECT_LT(ms, 3000) << c.name;
        if (c.expected) {
            EXPECT_TRUE(samePixels(image, *c.expected)) << c.name;
        }
    }

    // Only 8-bit RGBA images are drawn into.
    auto effect = sansEffect();
    for (auto [format, depth] : {std::pair{IntImage::INT_IMG_RGB, IntImage::INT_IMG_8},
                                 std::pair{IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16},
                                 std::pair{IntImage::INT_IMG_MONO, IntImage::INT_IMG_8}}) {
        IntImage image = testimage::solid(64, 64, {0, 0, 0, 0}, format, depth);
        // apply works in place, so the comparison needs a copy taken beforehand.
        const IntImage before = image;
        effect->apply(image, ctx);
        EXPECT_TRUE(samePixels(image, before)) << format << "/" << depth;
    }
}
