/*
 * Checks how text is measured, wrapped and drawn, using FreeType itself, hand-worked tables and a
 * second, slower wrapping routine as references. A test sets a font on its own engine and then
 * size, colour or angle; these settings stay in force for the measuring, wrapping and drawing
 * calls that follow. Drawing goes into raw IntImage samples, which are then read back pixel by
 * pixel, often with a hard-edged drawing of the same text serving as the mask of covered pixels.
 * Where a test sets no size or colour, it relies on the defaults of 50 points and opaque white.
 */
#include "std_core/graphics/qmtypeengine.h"

#include "std_core/data/qmstring.h"
#include "std_core/graphics/intimage.h"
#include "support/fontfixtures.h"
#include "support/imagebuilder.h"

#include <QTemporaryDir>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kSans = testfonts::dejaVu("DejaVuSans.ttf");

// The start values let the first ink pixel win both min and max without a special case. An inked
// box has right >= 0, so right stays −1 only when nothing was found; the other fields mean nothing
// then, and callers should test empty() before doing arithmetic on them.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    bool empty() const { return right < 0; }
};

// Pixels whose first sample differs from the background.
Box inkBox(const IntImage& image, std::uint8_t background = 0) {
    // Samples are read through getData8, so this works on 8-bit images, and it judges a pixel by
    // its first sample alone: ink whose first sample equals the background goes unseen.
    Box b;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getData8()[image.sampleIndex(x, y)] != background) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// The engine sees plain samples plus width, height and channel count. The position is the pen on
// the baseline, not the top left corner of the text, and colour, size and angle come from the
// engine's current settings.
void drawOn(QMTypeEngine& engine, IntImage& image, const std::string& line, float x, float y,
            bool antialias) {
    engine.drawText8(image.getData8(), image.getWidth(), image.getHeight(), image.getChannels(),
                     line, x, y, antialias);
}

float widthOf(QMTypeEngine& engine, const std::string& text) {
    return engine.measureText(utf8ToUtf32(text)).first;
}

// FreeType opened directly, at the engine's character size for a size in points.
struct DirectFace {
    // The size is converted to FreeType's 26.6 fixed point and set at 100 dpi, the zeros meaning
    // "same as the other axis": 50 points become 3200 units, or 50 × 100 / 72 = 69.4 pixels per
    // em. The checks are EXPECT because the ASSERT forms return from the function and cannot be
    // used in a constructor.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit DirectFace(const std::string& path, float size) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
        EXPECT_EQ(FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 100, 0), 0);
    }
    ~DirectFace() {
        // The face goes first: closing the library also destroys the faces it still owns, so the
        // opposite order would release this one twice.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// The line breaking as the algorithm states it, measuring from the line start at every break
// opportunity, with the one amendment the engine makes: a newline right after the wrapping
// blank ends that line rather than being carried into the next.
std::vector<std::string> referenceWrap(QMTypeEngine& engine, const std::string& text,
                                       float maxWidth, std::vector<float>& widths) {
    const std::u32string c = utf8ToUtf32(text);
    const int n = int(c.size());
    std::vector<std::string> lines;
    auto measure = [&](int from, int to) {
        return engine.measureText(c.substr(from, to - from)).first;
    };
    // Gives the index after a newline and treats CR LF as one, so "a\r\nb" yields two lines and
    // not an empty one between them.
    auto after = [&](int i) { return c[i] == 13 && i + 1 < n && c[i + 1] == 10 ? i + 2 : i + 1; };
    // The current line begins at start, and cut is the index just after the last blank at which
    // the line still fitted, with cutWidth its width there. While cut equals start there is no
    // place to break.
    int start = 0, cut = 0, i = 0;
    float cutWidth = 0;
    // The loop also visits i == n, because the end of the text closes a line just as a newline
    // does. That is why empty text gives one empty line and "ab\n" ends with an empty one.
    while (i <= n) {
        const bool end = i == n;
        const bool newline = !end && (c[i] == 10 || c[i] == 13);
        if (!end && !newline && c[i] != 0 && c[i] != 9 && c[i] != 32) {
            ++i;
            continue;
        }
        const float w = measure(start, i);
        // The line has outgrown the width and an earlier blank fitted, so it ends there, and cut -
        // 1 leaves that blank out. With "a b" and the width of "a", i = 1 fits and sets cut to 2;
        // at i = 3 the text is too wide, "a" is stored and the next line starts at 2.
        if (w > maxWidth && start < cut) {
            lines.push_back(utf32ToUtf8(c.substr(start, cut - 1 - start)));
            widths.push_back(cutWidth);
            // The newline would otherwise be met at the start of the next line and add an empty
            // one: "aaa \nb" gives "aaa" and "b", not "aaa", "" and "b".
            if (cut < n && (c[cut] == 10 || c[cut] == 13)) {
                start = cut = i = after(cut);
                continue;
            }
            // The scan resumes one past cut, so a second blank standing at cut opens the new line
            // and is no break opportunity: "a  b" at the width of "a" gives "a" and " b". If cut
            // is already n, i becomes n + 1 and the loop ends, so a blank that wraps at the very
            // end adds no empty line.
            start = cut;
            i = cut + 1;
        } else if (w <= maxWidth && !end && !newline) {
            cut = i + 1;
            cutWidth = w;
            ++i;
        } else {
            // Three cases meet here: a newline, the end of the text, and a first word too wide
            // with no earlier blank, which is kept whole. The character at i is dropped in each
            // case where there is one, and n + 1 stops the loop after the end.
            lines.push_back(utf32ToUtf8(c.substr(start, i - start)));
            widths.push_back(w);
            start = cut = i = end ? n + 1 : after(i);
            cutWidth = w;
        }
    }
    return lines;
}

} // namespace

TEST(QMTypeEngine, WrapTable) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    struct Case {
        // A std::string rather than a char pointer, so that the row with an embedded zero byte
        // keeps its full length of three; zero counts as a blank, like tab and space.
        std::string text;
        const char* fits; // the width is this text's measured width
        float width;      // used when fits is null
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a b", "a", 0, {"a", "b"}},
        {"a b", "a b", 0, {"a b"}},
        {"a\tb", "a", 0, {"a", "b"}},
        {std::string("a\0b", 3), "a", 0, {"a", "b"}},
        {"ab\n", "abcdef", 0, {"ab", ""}},
        {"\n", "abcdef", 0, {"", ""}},
        {"", "abcdef", 0, {""}},
        {"a\r\nb", "abcdef", 0, {"a", "b"}},
        {"a\rb", "abcdef", 0, {"a", "b"}},
        {"a\n\nb", "abcdef", 0, {"a", "", "b"}},
        {"a\r\n\r\n", "abcdef", 0, {"a", "", ""}},
        // An overlong word stays whole, before or after a fitting one.
        {"wwwwwwww x", "x", 0, {"wwwwwwww", "x"}},
        {"x wwwwwwww", "x", 0, {"x", "wwwwwwww"}},
        // Double blanks: the break falls at the last opportunity that fitted, and the scan
        // resumes after the character that follows it.
        {"a  b", "a ", 0, {"a ", "b"}},
        {"a  b", "a", 0, {"a", " b"}},
        // A newline just after the wrapping blank ends that line.
        {"aaa \nb", "aaa", 0, {"aaa", "b"}},
        {"aaa \r\nb", "aaa", 0, {"aaa", "b"}},
        {"a b", nullptr, 0.0f, {"a", "b"}},
        {"ab cd", nullptr, -5.0f, {"ab", "cd"}},
        {"", nullptr, -5.0f, {""}},
    };
    for (const Case& c : cases) {
        // The limit is measured by the same engine, so the fitting text has exactly the limit's
        // width. These rows therefore pin down that equality still fits, and a strict comparison
        // would break them.
        const float width = c.fits ? widthOf(engine, c.fits) : c.width;
        std::vector<float> widths;
        const std::vector<std::string> lines = engine.wrapText(c.text, width, &widths);
        EXPECT_EQ(lines, c.lines) << '"' << c.text << "\" at " << width;
        ASSERT_EQ(widths.size(), lines.size());
        // Each reported width must equal that of the returned line measured alone, without the
        // blank or newline that ended it.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(widths[i], widthOf(engine, lines[i])) << c.text << " line " << i;
    }
    EXPECT_EQ(engine.wrapText("a b", 1e9f, nullptr), std::vector<std::string>{"a b"});
}

TEST(QMTypeEngine, WrapMatchesMeasuringFromTheLineStart) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(20.0f);
    // Blanks, all three newline forms, multi-byte characters and a byte that is invalid in UTF-8
    // are mixed so that odd neighbours occur, such as a newline after a wrapping blank. The
    // reference decodes and re-encodes the text, so the engine's lines must carry the invalid byte
    // in its re-encoded form too.
    const char* const pieces[] = {"lorem",       "ipsum", "dolor", "sit",          "amet", "W",
                                  "consectetur", " ",     " ",     "  ",           "\t",   "\n",
                                  "\r\n",        "\r",    "ü",     "\xE2\x82\xAC", "\xff"};
    // A fixed seed and plain remainders give the same text on every platform, since the standard
    // specifies the output of mt19937 but not that of the distributions.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 1500) {
        text += pieces[random() % std::size(pieces)];
        if (random() % 2) text += ' ';
    }
    // The limits run from negative and zero, where each opportunity breaks a line that has ink, to
    // one so wide that only newlines do. The widths are compared after the lines because
    // referenceWrap fills expectedWidths while the lines are being compared.
    for (float width : {-1.0f, 0.0f, 15.0f, 60.0f, 200.0f, 1e6f}) {
        std::vector<float> widths, expectedWidths;
        const auto lines = engine.wrapText(text, width, &widths);
        EXPECT_EQ(lines, referenceWrap(engine, text, width, expectedWidths)) << width;
        EXPECT_EQ(widths, expectedWidths) << width;
    }
}

TEST(QMTypeEngine, MeasuresWithFreeTypesOwnMetrics) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    EXPECT_EQ(engine.measureText(U""), std::make_pair(0.0f, 0.0f));
    DirectFace direct(kSans, 50.0f);
    // The metrics are returned by value because the face has a single glyph slot, which the next
    // load overwrites; g would otherwise replace H before the sums below are made.
    auto glyph = [&](char32_t c) {
        EXPECT_EQ(FT_Load_Char(direct.face, c, FT_LOAD_NO_BITMAP), 0);
        return direct.face->glyph->metrics;
    };
    const FT_Glyph_Metrics h = glyph('H');
    auto [width, height] = engine.measureText(U"H");
    // A measured width ends at the right edge of the last glyph's ink, so its bearing and width
    // count but not its advance. Earlier glyphs contribute their advance, as in "Hg" below.
    // Dividing by 64 turns 26.6 units into pixels.
    EXPECT_NEAR(width, (h.horiBearingX + h.width) / 64.0f, 1e-4);
    EXPECT_FLOAT_EQ(height, h.horiBearingY / 64.0f); // H sits on the baseline

    // A descender: the height runs from the tallest top to the lowest bottom.
    const FT_Glyph_Metrics g = glyph('g');
    std::tie(width, height) = engine.measureText(U"Hg");
    EXPECT_NEAR(width, (h.horiAdvance + g.horiBearingX + g.width) / 64.0f, 1e-4);
    EXPECT_FLOAT_EQ(height, (h.horiBearingY - (g.horiBearingY - g.height)) / 64.0f);
    EXPECT_GT(height, h.horiBearingY / 64.0f);

    // A rotation left by drawing does not turn later measurements.
    IntImage image = testimage::solid(40, 40, {0, 0, 0, 255});
    // Drawing at an angle sets a transform on the FreeType face, and measuring must not inherit
    // it: the upright width and height from before have to come back unchanged.
    engine.setAngle(90.0);
    drawOn(engine, image, "Hg", 5, 30, false);
    EXPECT_EQ(engine.measureText(U"Hg"), std::make_pair(width, height));

    EXPECT_FLOAT_EQ(engine.lineHeight(), direct.face->size->metrics.height / 64.0f);
}

TEST(QMTypeEngine, SizesFromFilesAreClampedBeforeFreeType) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(QMTypeEngine::kMaxSize);
    const auto largest = engine.measureText(U"H");
    EXPECT_GT(largest.first, 1000.0f);
    engine.setSize(1.0f);
    const auto smallest = engine.measureText(U"H");
    // Converting a float that is NaN or too large to a fixed-point integer is undefined in C++, so
    // the limit has to apply before the conversion. Oversized values must measure like kMaxSize,
    // while zero, negative values and NaN must measure like one point.
    for (float size : {1e30f, INFINITY}) {
        engine.setSize(size);
        EXPECT_EQ(engine.measureText(U"H"), largest) << size;
    }
    for (float size : {0.0f, -5.0f, NAN, -INFINITY}) {
        engine.setSize(size);
        EXPECT_EQ(engine.measureText(U"H"), smallest) << size; // FreeType's own floor: 1 point
    }
}

TEST(QMTypeEngine, OpaqueImagesMixColourAndKeepAlpha) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(30.0f);
    // Both images start equal and get the same text at the same pen, so the hard and the soft
    // drawing can be compared pixel for pixel.
    IntImage hard = testimage::solid(120, 60, {0, 0, 0, 255});
    IntImage soft = hard;
    drawOn(engine, hard, "Hog", 4, 45, false);
    drawOn(engine, soft, "Hog", 4, 45, true);
    int covered = 0, partial = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            std::uint8_t h[4], s[4];
            hard.getPixel8(x, y, h);
            soft.getPixel8(x, y, s);
            ASSERT_EQ(h[3], 255);
            ASSERT_EQ(s[3], 255);
            ASSERT_TRUE(h[0] == 0 || h[0] == 255) << x << "," << y;
            EXPECT_TRUE(h[0] == h[1] && h[1] == h[2]);
            covered += h[0] == 255;
            partial += s[0] > 0 && s[0] < 255;
            // Without antialiasing a pixel is drawn exactly where coverage exceeds one half;
            // the anti-aliased value is the coverage, give or take its truncation.
            if (s[0] >= 129) {
                // Soft values 127 and 128 are left unchecked: they lie around half coverage, where
                // truncation may put the value on either side of the threshold.
                EXPECT_EQ(h[0], 255) << x << "," << y;
            } else if (s[0] <= 126) {
                EXPECT_EQ(h[0], 0) << x << "," << y;
            }
        }
    // These counts keep the loop above from passing on a blank image, or on a soft drawing without
    // any grey edges.
    EXPECT_GT(covered, 100);
    EXPECT_GT(partial, 20);

    // Half-opaque white over grey 100: trunc(1 × 0.5 × 255 + 100 × 0.5) = 177.
    engine.setColor({1, 1, 1, 0.5});
    IntImage grey = testimage::solid(120, 60, {100, 100, 100, 255});
    drawOn(engine, grey, "Hog", 4, 45, false);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            std::uint8_t p[4];
            grey.getPixel8(x, y, p);
            // The hard drawing has the same text, pen and size, so it marks exactly which grey
            // pixels must have changed; the others must still be 100.
            const bool ink = hard.getData8()[hard.sampleIndex(x, y)] == 255;
            EXPECT_EQ(p[0], ink ? 177 : 100);
            EXPECT_EQ(p[3], 255);
        }
}

TEST(QMTypeEngine, OtherLayoutsMixTheFirstSamples) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(30.0f);
    IntImage mask = testimage::solid(60, 50, {0, 0, 0, 255});
    drawOn(engine, mask, "H", 4, 40, false);
    // The top left corner of the ink box belongs to the left stem of the H, so it is a covered
    // pixel. A letter with a rounded or slanted outline would not guarantee that.
    const int x = inkBox(mask).left, y = inkBox(mask).top;
    struct Case {
        int format, depth;
        QMDoubleColor color;
        std::uint16_t expected[4]; // at a covered pixel of a zero image
    };
    // Products are truncated: 0.9 × 255 = 229.5 gives 229, and 0.2 × 65535 gives 13107. The mono
    // row takes the first colour component, 0.2 × 255 = 51, and ignores the other two.
    const Case cases[] = {
        {IntImage::INT_IMG_MONO, IntImage::INT_IMG_8, {0.2, 0.9, 0.9, 1}, {51}},
        {IntImage::INT_IMG_RGB, IntImage::INT_IMG_8, {0.2, 0.9, 0.9, 1}, {51, 229, 229}},
        // 0.5 × 65535 = 32767.5; the alpha sample stays.
        {IntImage::INT_IMG_RGBA,
         IntImage::INT_IMG_16,
         {1, 1, 1, 0.5},
         {32767, 32767, 32767, 65535}},
        {IntImage::INT_IMG_RGB, IntImage::INT_IMG_16, {0.2, 1, 0, 1}, {13107, 65535, 0}},
    };
    for (const Case& c : cases) {
        IntImage image(60, 50, c.format, c.depth);
        const int channels = image.getChannels();
        if (c.depth == IntImage::INT_IMG_16) {
            std::fill_n(image.getData16(), image.getSampleCount(), 0);
            // Alpha is raised to full first, because a transparent pixel would switch the engine
            // from mixing to blending and the colours would then come out at full strength.
            if (channels == 4)
                for (std::size_t i = 3; i < image.getSampleCount(); i += 4)
                    image.getData16()[i] = 65535;
        } else {
            std::fill_n(image.getData8(), image.getSampleCount(), 0);
        }
        engine.setColor(c.color);
        if (c.depth == IntImage::INT_IMG_16)
            engine.drawText16(image.getData16(), 60, 50, channels, "H", 4, 40, false);
        else
            engine.drawText8(image.getData8(), 60, 50, channels, "H", 4, 40, false);
        for (int k = 0; k < channels; ++k) {
            const std::size_t i = image.sampleIndex(x, y) + k;
            const int got =
                c.depth == IntImage::INT_IMG_16 ? image.getData16()[i] : image.getData8()[i];
            EXPECT_EQ(got, c.expected[k]) << c.format << "/" << c.depth << " sample " << k;
            // Pixel (59, 0) is beyond the letter and must keep its start value. The expected 65535
            // for alpha fits because the table's one four-channel row is 16-bit; an 8-bit RGBA row
            // would need 255 here.
            const std::size_t outside = image.sampleIndex(59, 0) + k;
            const int bare = c.depth == IntImage::INT_IMG_16 ? image.getData16()[outside]
                                                             : image.getData8()[outside];
            EXPECT_EQ(bare, channels == 4 && k == 3 ? 65535 : 0);
        }
    }
}

TEST(QMTypeEngine, TransparentImagesAreBlended) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(30.0f);
    IntImage mask = testimage::solid(60, 50, {0, 0, 0, 255});
    drawOn(engine, mask, "H", 4, 40, false);

    // On transparent black: alpha 0.5 over nothing gives the colour at alpha trunc(127.5).
    engine.setColor({1, 0.5, 0, 0.5});
    IntImage clear = testimage::solid(60, 50, {0, 0, 0, 0});
    drawOn(engine, clear, "H", 4, 40, false);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            std::uint8_t p[4];
            clear.getPixel8(x, y, p);
            const bool ink = mask.getData8()[mask.sampleIndex(x, y)] == 255;
            // The colour is stored at full strength and not multiplied by alpha: red stays 255,
            // green is trunc(0.5 × 255) = 127, and the half opacity appears in the alpha sample
            // alone.
            const std::uint8_t expected[4] = {ink ? std::uint8_t(255) : std::uint8_t(0),
                                              std::uint8_t(ink ? 127 : 0), 0,
                                              std::uint8_t(ink ? 127 : 0)};
            for (int k = 0; k < 4; ++k) ASSERT_EQ(p[k], expected[k]) << x << "," << y << " " << k;
        }

    // One transparent pixel makes the whole draw blend: that pixel gains alpha, the opaque ones
    // come out as mixing would give them.
    engine.setColor({1, 1, 1, 0.5});
    const Box box = inkBox(mask);
    int hx = box.left, hy = box.top;
    // The hole sits on the letter's corner pixel and the pixel below it is on the same stem, so
    // one draw shows both results: 255 at alpha 127 in the hole, and trunc(127.5 + 50) = 177 at
    // full alpha beside it.
    IntImage holed = testimage::solid(60, 50, {100, 100, 100, 255});
    const std::uint8_t hole[4] = {0, 0, 0, 0};
    holed.setPixel(hx, hy, hole);
    drawOn(engine, holed, "H", 4, 40, false);
    std::uint8_t p[4];
    holed.getPixel8(hx, hy, p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[3], 127);
    holed.getPixel8(hx, hy + 1, p);
    EXPECT_EQ(p[0], 177);
    EXPECT_EQ(p[3], 255);
}

TEST(QMTypeEngine, GlyphsArePlacedAsFreeTypeRendersThem) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(40.0f);
    DirectFace direct(kSans, 40.0f);
    // Partly outside on the left and the bottom, so that clipping and culling both act.
    const float x0 = -37.3f, y0 = 55.6f;
    const std::string text = "WHgjy.Ä";
    IntImage image = testimage::solid(90, 60, {0, 0, 0, 255});
    drawOn(engine, image, text, x0, y0, true);

    std::vector<int> expected(90 * 60, 0);
    // FreeType's y axis points up, so the pen is measured from the bottom of the image: (60 −
    // 55.6) × 64 = 281 after truncation, and x is −2387. The fractions of a pixel stay in the pen,
    // since they change the rendered coverage.
    FT_Vector pen{FT_Pos(x0 * 64.0f), FT_Pos((60.0f - y0) * 64.0f)};
    FT_Matrix identity{65536, 0, 0, 65536};
    for (char32_t c : utf8ToUtf32(text)) {
        // The transform acts when a glyph is loaded, so it has to be set before each load. The
        // matrix is the identity in 16.16 fixed point, where 65536 stands for 1, and the pen moves
        // the outline before it is rendered.
        FT_Set_Transform(direct.face, &identity, &pen);
        ASSERT_EQ(FT_Load_Char(direct.face, c, FT_LOAD_RENDER), 0);
        const FT_GlyphSlot slot = direct.face->glyph;
        for (unsigned r = 0; r < slot->bitmap.rows; ++r)
            for (unsigned col = 0; col < slot->bitmap.width; ++col) {
                // bitmap_top counts upwards from the origin to the first bitmap row, hence 60 −
                // bitmap_top for the image row; later bitmap rows go down. Rows are stepped by
                // pitch, which may exceed the width.
                const int ix = slot->bitmap_left + int(col), iy = 60 - slot->bitmap_top + int(r);
                if (ix < 0 || iy < 0 || ix >= 90 || iy >= 60) continue;
                const int coverage = slot->bitmap.buffer[r * slot->bitmap.pitch + col];
                const int drawn = int(double(coverage / 255.0f) * 255.0);
                // White is mixed over what earlier glyphs left, so overlapping edges add up as in
                // the engine. Both terms are truncated separately here, which is why the
                // comparison below allows a difference of one.
                expected[iy * 90 + ix] =
                    drawn + int(expected[iy * 90 + ix] * (1.0 - coverage / 255.0f));
            }
        pen.x += slot->advance.x;
    }
    int ink = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            const int got = image.getData8()[image.sampleIndex(x, y)];
            ink += got != 0;
            ASSERT_NEAR(got, expected[y * 90 + x], 1) << x << "," << y;
        }
    EXPECT_GT(ink, 200);
}

TEST(QMTypeEngine, BaselineAndRotation) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(30.0f);
    IntImage image = testimage::solid(120, 80, {0, 0, 0, 255});
    drawOn(engine, image, "HH", 10, 60, false);
    Box b = inkBox(image);
    EXPECT_EQ(b.bottom, 59); // the baseline row is the first below the ink
    // At 30 points and 100 dpi an em is about 41.7 pixels, which puts the left bearing of the H
    // near 4 pixels and its top about 30 above the baseline.
    EXPECT_NEAR(b.left, 10 + 4, 2);
    EXPECT_LT(b.top, 60 - 25);

    // At 90 degrees the pen advances up the image, the glyphs' tops pointing left.
    engine.setAngle(90.0);
    IntImage turned = testimage::solid(100, 200, {0, 0, 0, 255});
    drawOn(engine, turned, "HHHH", 60, 180, false);
    b = inkBox(turned);
    // An empty box still holds its start values, so the comparisons below would say nothing
    // useful; the test stops here instead.
    ASSERT_FALSE(b.empty());
    // Four letters in a row are more than three times as long as they are tall, so a long vertical
    // extent shows that the line of text turned and not just the single glyphs. The pen starts at
    // (60, 180), and the ink must lie above and to the left of it.
    EXPECT_GT(b.bottom - b.top, 3 * (b.right - b.left));
    EXPECT_LE(b.bottom, 180);
    EXPECT_LT(b.top, 180 - 100);
    EXPECT_LE(b.right, 60);
    EXPECT_GT(b.left, 60 - 40);
}

TEST(QMTypeEngine, MissingFontDrawsNothingAndRetries) {
    QMTypeEngine engine;
    engine.setFont("/nonexistent/font.ttf", "X", "Y");
    IntImage image = testimage::solid(40, 40, {0, 0, 0, 255});
    // Output is captured around four calls that each need the face, and it must be collected
    // before the checks on the text. The first message is compared exactly, while the length shows
    // at least three of them, so a failure is not remembered as final.
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.measureText(U"abc"), std::make_pair(0.0f, 0.0f));
    drawOn(engine, image, "abc", 5, 30, false);
    EXPECT_EQ(engine.lineHeight(), 0.0f);
    // Without a face everything fits, so only newlines break.
    EXPECT_EQ(engine.wrapText("a b\nc", 0.0f, nullptr), (std::vector<std::string>{"a b", "c"}));
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string message = "QMTypeEngine couldn't initialize font /nonexistent/font.ttf\n";
    EXPECT_EQ(printed.substr(0, message.size()), message);
    EXPECT_GE(printed.size(), 3 * message.size()); // every call tries again
    EXPECT_FALSE(engine.isFaceReady());
    EXPECT_TRUE(inkBox(image).empty());

    // The same engine recovers once it is given a readable font, which shows that the failed
    // attempts left no lasting state.
    engine.setFont(kSans, "DejaVu Sans", "Book");
    drawOn(engine, image, "abc", 5, 30, false);
    EXPECT_FALSE(inkBox(image).empty());
}

TEST(QMTypeEngine, CollectionFaceIsChosenByFamilyAndStyle) {
    QTemporaryDir dir;
    const std::string ttc = dir.path().toStdString() + "/pair.ttc";
    const std::string serif = testfonts::dejaVu("DejaVuSerif.ttf");
    // The order matters: sans is the first face in the collection, and the last check expects
    // exactly that one when no face matches.
    ASSERT_TRUE(testfonts::writeCollection(ttc, {kSans, serif}));
    auto widthWith = [](const std::string& path, const char* family, const char* style) {
        QMTypeEngine engine;
        engine.setFont(path, family, style);
        return engine.measureText(U"Hamburgefonstiv").first;
    };
    const float sansWidth = widthWith(kSans, "", "");
    const float serifWidth = widthWith(serif, "", "");
    // The two fonts must measure differently, or none of the comparisons below could tell which
    // face was chosen.
    ASSERT_NE(sansWidth, serifWidth);
    EXPECT_EQ(widthWith(ttc, "DejaVu Serif", "Book"), serifWidth);
    EXPECT_EQ(widthWith(ttc, "DejaVu Sans", "Book"), sansWidth);
    EXPECT_EQ(widthWith(ttc, "DejaVu Serif", "Bold"), sansWidth); // no match: the first face
}

TEST(QMTypeEngine, InvalidUtf8IsDrawnAsReplacement) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    // The byte 0xff cannot occur in UTF-8, and 0xc3 announces a second byte but is followed by a
    // space. The decoder must not swallow that space: it is the one break opportunity, and the
    // text would otherwise stay on one line instead of giving "b" as the second.
    const std::string broken = "a\xff\xc3 b";
    EXPECT_GT(engine.measureText(utf8ToUtf32(broken)).first, 0.0f);
    const auto lines = engine.wrapText(broken, 0.0f, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "b");
    IntImage image = testimage::solid(60, 40, {0, 0, 0, 255});
    drawOn(engine, image, broken, 2, 30, false);
    EXPECT_FALSE(inkBox(image).empty());
}

TEST(QMTypeEngine, DrawLinesMatchesOneDrawPerLine) {
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(30.0f);
    IntImage mask = testimage::solid(80, 60, {0, 0, 0, 255});
    drawOn(engine, mask, "H", 4, 40, true);
    // The letter is drawn with antialiasing to find a pixel at 255, one whose coverage is
    // complete. A hole placed there gets the colour's full alpha in either drawing mode.
    int fullX = -1, fullY = -1; // a pixel the H covers wholly
    for (int y = 0; y < 60 && fullX < 0; ++y)
        for (int x = 0; x < 80 && fullX < 0; ++x)
            if (mask.getData8()[mask.sampleIndex(x, y)] == 255) fullX = x, fullY = y;
    ASSERT_GE(fullX, 0);
    const std::vector<std::string> lines = {"H", "Hx", "yo"};
    // The pens lie close enough for the lines to overlap, so each line is drawn over the results
    // of earlier ones and the order of drawing shows in the pixels.
    const std::vector<Point2f> pens = {{4, 40}, {2, 44}, {30, 50}};
    // Opaque; transparent throughout; and a hole that the first line covers, after which the
    // image is opaque and later lines mix instead of blending.
    IntImage opaque = testimage::solid(80, 60, {50, 60, 70, 255});
    IntImage clear = testimage::solid(80, 60, {0, 0, 0, 0});
    IntImage holed = opaque;
    const std::uint8_t hole[4] = {0, 0, 0, 0};
    holed.setPixel(fullX, fullY, hole);
    // With alpha 1 the first line closes the hole and the image becomes opaque. With 0.6 the hole
    // reaches only trunc(0.6 × 255), about 153, so later lines still have to blend. A shortcut
    // that checks for transparency once for all lines has to handle both.
    for (double alpha : {0.6, 1.0}) {
        engine.setColor({0.9, 0.3, 0.6, alpha});
        for (bool antialias : {false, true}) {
            for (const IntImage* start : {&opaque, &clear, &holed}) {
                IntImage together = *start, separately = *start;
                engine.drawLines8(together.getData8(), 80, 60, 4, lines, pens, antialias);
                for (std::size_t i = 0; i < lines.size(); ++i)
                    drawOn(engine, separately, lines[i], pens[i].x, pens[i].y, antialias);
                // The comparison covers the whole buffer byte for byte, alpha included and without
                // tolerance, so drawLines8 may save work but must not round or composite
                // differently from separate draws.
                EXPECT_TRUE(std::equal(together.getData8(),
                                       together.getData8() + together.getByteCount(),
                                       separately.getData8()));
            }
        }
    }
}
