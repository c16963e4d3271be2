// Autoshade levels and tints on tiny shapes (base colour (100, 150, 200), whose tints by the three
// default greys are exact), and the round style's depth and light shift against a literal
// layer-by-layer transcription on random masks.
#include "core/imageeffect/imageeffectautoshade.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using testimage::PaletteEntry;
using testimage::Rgba8;

// 'o' the base colour; '1' '2' '3' its tints by the default greys 100, 127 and 200:
// s × (100 × 0.007874016) truncated, s × 1.0, and 255 - 110 × (1 - s / 255) truncated.
const std::vector<PaletteEntry>& shades() {
    static const std::vector<PaletteEntry> palette = {
        {'.', {0, 0, 0, 0}},         {'o', {100, 150, 200, 255}}, {'1', {78, 118, 157, 255}},
        {'2', {100, 150, 200, 255}}, {'3', {188, 209, 231, 255}},
    };
    return palette;
}

IntImage shape(std::initializer_list<const char*> rows) {
    return testimage::fromAscii(rows, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, shades());
}

std::vector<std::string> shaded(IntImage image, ImageEffectAutoshade& effect) {
    effectfixture::applyEffect(effect, image);
    std::vector<std::string> rows = testimage::toAscii(image, shades());
    for (std::string& row : rows)
        for (char& c : row)
            if (c == 'o') c = '2'; // the middle grey keeps the base colour
    return rows;
}

ImageEffectAutoshade directional(Point2f angle) {
    ImageEffectAutoshade effect(true);
    effect.findParameter("style", 0)->setChoiceIndex(ImageEffectAutoshade::AUTOSHADE_DIRECTIONAL);
    effect.findParameter("angle", 0)->setPoint2D(angle);
    return effect;
}

// The round style's levels as the layer-by-layer definition states them: 16-bit maps, one pass
// per depth layer over every horizontal and then every vertical pair, then the light shift
// for each layer j over every pixel. Returns top.
int literalRoundLevels(const IntImage& image, Point2f angle, std::vector<std::uint32_t>& out) {
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<std::uint16_t> a(std::size_t(w * h)), b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a[y * w + x] = testimage::pixel8(image, x, y)[3] ? 65535 : 0;
    b = a;
    int top = 0;
    for (int i = 1;; ++i) {
        bool set = false;
        auto pair = [&](int p, int q) {
            if (a[p] == 65535 && a[q] != 65535) b[p] = std::uint16_t(i), set = true;
            if (a[q] == 65535 && a[p] != 65535) b[q] = std::uint16_t(i), set = true;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < w; ++x) pair(y * w + x, y * w + x + 1);
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x < w; ++x) pair(y * w + x, (y + 1) * w + x);
        a = b;
        if (!set) {
            top = i;
            break;
        }
    }
    for (std::uint16_t& v : b) v = v ? 1 : 0;
    const float sx = float(double(angle.x) * std::sqrt(2.0));
    const float sy = float(-double(angle.y) * std::sqrt(2.0));
    for (int j = 2; j <= top; ++j)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (a[y * w + x] < j) continue;
                const int tx = int(std::trunc(float(j) * sx + float(x)));
                const int ty = int(std::trunc(float(j) * sy + float(y)));
                if (tx >= 0 && tx < w && ty >= 0 && ty < h && b[ty * w + tx] != 0)
                    b[ty * w + tx] = std::uint16_t(j);
            }
    out.assign(b.begin(), b.end());
    return top;
}

} // namespace

TEST(Autoshade, DirectionalLevels) {
    {
        // Levels 1..4 left to right; colour numbers trunc(3v / 4 + 1) = 1, 2, 3, 4 -> 3.
        ImageEffectAutoshade effect = directional({1.0f, 0.0f});
        EXPECT_EQ(shaded(shape({"oooo"}), effect), (std::vector<std::string>{"1233"}));
    }
    {
        // A zero angle means θ = 90: the levels grow downwards.
        ImageEffectAutoshade effect = directional({0.0f, 0.0f});
        EXPECT_EQ(shaded(shape({".o", "oo", ".o", ".o"}), effect),
                  (std::vector<std::string>{".1", "22", ".3", ".3"}));
    }
    {
        // The light from the left (y-up (−1, 0)): the right end is the shadow side.
        ImageEffectAutoshade effect = directional({-1.0f, 0.0f});
        EXPECT_EQ(shaded(shape({"oooo"}), effect), (std::vector<std::string>{"3321"}));
    }
    {
        // Every pixel at one level: H = 1 gives trunc(3 + 1) -> the last colour.
        ImageEffectAutoshade effect = directional({0.0f, 1.0f});
        EXPECT_EQ(shaded(shape({".ooo."}), effect), (std::vector<std::string>{".333."}));
    }
}

TEST(Autoshade, RoundStyle) {
    ImageEffectAutoshade effect(true);
    // Edge layer 1, centre layer 2, top 3; the light shift s = (−0.3, −0.3) × √2 redraws the
    // centre (3, 3) at trunc(2 × −0.4243 + 3) = 2: the top-left corner gets level 2, colour
    // trunc(3 × 2 / 3 + 1) = 3, the rest trunc(3 × 1 / 3 + 1) = 2.
    EXPECT_EQ(
        shaded(shape({".......", ".......", "..ooo..", "..ooo..", "..ooo..", ".......", "......."}),
               effect),
        (std::vector<std::string>{".......", ".......", "..322..", "..222..", "..222..", ".......",
                                  "......."}));
    // No transparent pixel: top is 1 and every pixel takes trunc(3 + 1) -> the last colour.
    EXPECT_EQ(shaded(shape({"ooo", "ooo"}), effect), (std::vector<std::string>{"333", "333"}));
    // The image border is not transparent: in the corner the square is 3 deep at (0, 0), top is
    // 4; layer 2 lands on (0, 0) (trunc(−0.85 + 0) = 0 toward zero), layer 3 outside. Colours
    // trunc(3 × 2 / 4 + 1) = 2 there and trunc(3 / 4 + 1) = 1 elsewhere.
    EXPECT_EQ(shaded(shape({"ooo.", "ooo.", "ooo.", "...."}), effect),
              (std::vector<std::string>{"211.", "111.", "111.", "...."}));
}

TEST(Autoshade, ColourListEdges) {
    {
        ImageEffectAutoshade effect(true);
        effect.findParameter("colors", 0)
            ->setColorList({QMDoubleColor{200.0 / 255.0, 200.0 / 255.0, 200.0 / 255.0, 1.0}});
        EXPECT_EQ(shaded(shape({"..ooo", "ooooo"}), effect),
                  (std::vector<std::string>{"..333", "33333"}));
    }
    const IntImage source = shape({".oo", "ooo"});
    {
        ImageEffectAutoshade effect(true);
        effect.findParameter("colors", 0)->setColorList({});
        IntImage image = source;
        effectfixture::applyEffect(effect, image);
        EXPECT_TRUE(testimage::samePixels(image, source));
    }
    {
        ImageEffectAutoshade effect(true);
        effect.findParameter("style", 0)->setChoiceIndex(2);
        IntImage image = source;
        effectfixture::applyEffect(effect, image);
        EXPECT_TRUE(testimage::samePixels(image, source));
    }
}

TEST(Autoshade, RoundLevelsMatchTheLayerByLayerDefinition) {
    const Point2f angles[] = {{-0.3f, 0.3f},  {0.087f, -0.652f}, {1.7f, -2.3f},
                              {-4.0f, -0.5f}, {0.0f, 0.0f},      {0.2f, 3.5f}};
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 24; ++trial) {
        const int w = 8 + int(next() % 25), h = 8 + int(next() % 25);
        IntImage image = testimage::solid(w, h, {0, 0, 0, 0});
        // Blobs, so that shapes have depth: a few filled discs and some noise.
        const std::uint8_t opaque[4] = {1, 2, 3, 255};
        for (int d = 0; d < 3; ++d) {
            const int cx = int(next() % unsigned(w)), cy = int(next() % unsigned(h));
            const int r = 2 + int(next() % 10);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                        image.setPixel(x, y, opaque);
        }
        for (int k = 0; k < w * h / 10; ++k) {
            const std::uint8_t p[4] = {0, 0, 0, std::uint8_t(next() % 2 ? 255 : 0)};
            image.setPixel(int(next() % unsigned(w)), int(next() % unsigned(h)), p);
        }
        for (const Point2f& angle : angles) {
            std::vector<std::uint32_t> expected, actual;
            const int expectedTop = literalRoundLevels(image, angle, expected);
            EXPECT_EQ(autoshade::roundLevels(image, angle, actual), expectedTop) << trial;
            EXPECT_EQ(actual, expected) << trial << " " << angle.x << "," << angle.y;
        }
    }
}

// Deep shapes, where many layers are redrawn and each row holds several runs per layer: the
// disc of the effect fixture, a ring, a comb whose teeth touch the image edges, and a square
// filling the image but for a pinhole; the angles give whole, fractional, far and tiny shifts.
TEST(Autoshade, RoundLevelsMatchTheLayerByLayerDefinitionOnDeepShapes) {
    const int size = 72;
    std::vector<IntImage> images;
    images.push_back(effectfixture::sprite(size));
    IntImage ring = effectfixture::sprite(size);
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - 30) * (x - 30) + (y - 38) * (y - 38) < 100) ring.setPixel(x, y, clear);
    images.push_back(ring);
    IntImage comb = testimage::solid(size, size, {9, 9, 9, 255});
    for (int y = 20; y < size; ++y)
        for (int x = 0; x < size; x += 7) comb.setPixel(x, y, clear);
    images.push_back(comb);
    IntImage pinhole = testimage::solid(size, size, {9, 9, 9, 255});
    pinhole.setPixel(50, 17, clear);
    images.push_back(pinhole);
    const Point2f angles[] = {{-0.3f, 0.3f},   {0.70710677f, 0.70710677f},
                              {-3.7f, 0.01f},  {0.001f, 2.5f},
                              {40.0f, -40.0f}, {0.0f, -0.35355339f}};
    for (std::size_t i = 0; i < images.size(); ++i)
        for (const Point2f& angle : angles) {
            std::vector<std::uint32_t> expected, actual;
            const int expectedTop = literalRoundLevels(images[i], angle, expected);
            EXPECT_EQ(autoshade::roundLevels(images[i], angle, actual), expectedTop) << i;
            EXPECT_EQ(actual, expected) << i << " " << angle.x << "," << angle.y;
        }
}
