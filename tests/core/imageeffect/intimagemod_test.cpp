// The image adjustments on one-pixel images at 8 and 16 bits, the expected samples worked out
// from the formulas step by step; their settings rows; the area rectangle.
#include "core/imageeffect/intimagemod.h"

#include "std_core/data/multidata.h"
#include "std_core/graphics/qmcolor.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using testimage::Rgba8;
using Rgba16 = std::array<std::uint16_t, 4>;

// One adjustment at one amount, with an 8-bit and a 16-bit pixel and what each becomes.
struct Case {
    double amount;
    Rgba8 in8, out8;
    Rgba16 in16, out16;
};

using Make = std::function<std::unique_ptr<IntImageMod>(double)>;

void checkTable(const char* name, const Make& make, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        IntImage image8 = testimage::pixelRow({c.in8});
        make(c.amount)->apply(image8);
        const Rgba8 got8 = testimage::pixel8(image8, 0, 0);
        EXPECT_EQ(got8, c.out8) << name << " " << c.amount << ": 8-bit " << int(got8[0]) << ","
                                << int(got8[1]) << "," << int(got8[2]) << "," << int(got8[3]);
        IntImage image16 = testimage::pixelRow16({c.in16});
        make(c.amount)->apply(image16);
        const Rgba16 got16 = testimage::pixel16(image16, 0, 0);
        EXPECT_EQ(got16, c.out16) << name << " " << c.amount << ": 16-bit " << got16[0] << ","
                                  << got16[1] << "," << got16[2] << "," << got16[3];
    }
}

template <typename Mod> Make maker() {
    return [](double amount) { return std::make_unique<Mod>(amount); };
}

IntImage noise(int depth) {
    IntImage image(16, 16, IntImage::INT_IMG_RGBA, depth);
    testimage::fillNoise(image, 11);
    return image;
}

} // namespace

TEST(IntImageMod, AmountToFactor) {
    EXPECT_EQ(IntImageMod::amountToFactor(0.0), 0.0);
    EXPECT_EQ(IntImageMod::amountToFactor(25.0), 0.5);
    EXPECT_EQ(IntImageMod::amountToFactor(50.0), 1.0);
    EXPECT_EQ(IntImageMod::amountToFactor(75.0), 2.0);
    // 1 / (2 − 1.99999f): 2 − 1.9999899864196777 = 1.0013580322265625e-05.
    EXPECT_EQ(IntImageMod::amountToFactor(100.0), 1.0 / 1.0013580322265625e-05);
    EXPECT_TRUE(std::isfinite(IntImageMod::amountToFactor(100.0)));
}

TEST(IntImageMod, SaturationTable) {
    // L = sqrt(0.299 × 200² + 0.587 × 100²) = sqrt(17830) = 133.529; at 16 bits 257 times that,
    // 34316.959. Amount 75 gives k = 2: 2 × 200 − 133.5 = 266.5 clamps to 255,
    // 2 × 100 − 133.5 = 66.47, 2 × 0 − 133.5 clamps to 0.
    checkTable("saturation", maker<IntImageModSaturation>(),
               {
                   {0.0,
                    {200, 100, 0, 255},
                    {133, 133, 133, 255},
                    {51400, 25700, 0, 65535},
                    {34316, 34316, 34316, 65535}},
                   {75.0,
                    {200, 100, 0, 77},
                    {255, 66, 0, 77},
                    {51400, 25700, 0, 1000},
                    {65535, 17083, 0, 1000}},
               });
}

TEST(IntImageMod, HueShiftTable) {
    // 100 and 0 turn the hue by +180 and −180 degrees, red to the cyan hue 180. Back in RGB,
    // 180 × (1/60 in single precision) = 3.0000002, so sector 3 with x = 2.4e-7 and green
    // q = 1 − x = 0.99999976: 254 and 65534, a level short of full cyan. 75 turns the hue by +90
    // to 90: 1.5000001, whose red is 1 − 0.5000001 = 0.49999988 of the maximum: 127 and 32767.
    checkTable(
        "hue", maker<IntImageModHueShift>(),
        {
            {100.0, {255, 0, 0, 200}, {0, 254, 255, 200}, {65535, 0, 0, 7}, {0, 65534, 65535, 7}},
            {0.0, {255, 0, 0, 200}, {0, 254, 255, 200}, {65535, 0, 0, 7}, {0, 65534, 65535, 7}},
            {75.0,
             {255, 0, 0, 255},
             {127, 255, 0, 255},
             {65535, 0, 0, 65535},
             {32767, 65535, 0, 65535}},
        });
}

TEST(IntImageMod, HueShiftMatchesItsFormulaOnEveryPixel) {
    // The kernel wraps the hue without fmod and shifts four pixels at a time; compare it with
    // the formula written out, on noise with greys, black, white and pure hues among it and a
    // width that leaves three pixels after the last four.
    IntImage source(67, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(source, 17);
    const Rgba8 special[] = {{0, 0, 0, 255},   {255, 255, 255, 255}, {128, 128, 128, 9},
                             {255, 0, 0, 255}, {0, 255, 0, 255},     {0, 0, 255, 255},
                             {255, 255, 0, 0}, {1, 0, 0, 255},       {254, 255, 255, 255}};
    for (int i = 0; i < 67 * 3; ++i)
        source.setPixel(i % 67, 20 + i / 67, special[std::size_t(i) % 9].data());
    for (double amount : {0.0, 13.0, 49.0, 51.0, 86.5, 100.0}) {
        IntImage image = source;
        IntImageModHueShift(amount).apply(image);
        const double s = amount * 0.02 - 1.0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 67; ++x) {
                const Rgba8 in = testimage::pixel8(source, x, y);
                float h, sat, v;
                rgb8ToHsv(in.data(), h, sat, v);
                Rgba8 expected = in;
                hsvToRgb8(fmodf(float(s * 180.0 + double(h + 360.0f)), 360.0f), sat, v,
                          expected.data());
                ASSERT_EQ(testimage::pixel8(image, x, y), expected)
                    << amount << " " << x << "," << y;
            }
        }
    }
}

TEST(IntImageMod, ExposureTable) {
    // 25: x = 0.5, exponent 2; 255 is first lowered to 254, and trunc((254/255)² × 255) = 253
    // (65534 and 65533 at 16 bits). The saturation pass of amount 0.5^0.4 × 50 = 37.89 then
    // keeps a grey. For (200, 100, 0): (156, 39, 0), then desaturated around L = 90.38 to
    // (140, 51, 21).
    // 75: x = 1.5, exponent 2, brightening: 255 − trunc(((255 − v)/255)² × 255); 0 is first
    // raised to 1, giving 255 − 253 = 2.
    checkTable(
        "exposure", maker<IntImageModExposure>(),
        {
            {0.0, {200, 100, 50, 99}, {0, 0, 0, 99}, {51400, 25700, 12850, 99}, {0, 0, 0, 99}},
            {25.0,
             {255, 255, 255, 255},
             {253, 253, 253, 255},
             {65535, 65535, 65535, 3},
             {65533, 65533, 65533, 3}},
            {25.0, {200, 100, 0, 255}, {140, 51, 21, 255}, {0, 0, 0, 5}, {0, 0, 0, 5}},
            {75.0,
             {200, 100, 0, 255},
             {244, 161, 2, 255},
             {51400, 25700, 0, 65535},
             {62487, 41322, 2, 65535}},
            {100.0,
             {200, 100, 0, 10},
             {255, 255, 255, 10},
             {51400, 25700, 0, 10},
             {65535, 65535, 65535, 10}},
        });
}

TEST(IntImageMod, ContrastTable) {
    // Pivot d = trunc(35 × 2.5500000000000003) = 89, at 16 bits trunc(35 × 655.35) = 22937.
    // 0 sets every channel to d. 75 (k = 2): 255 − (55/166)² × 166 = 236.8,
    // (50/89)² × 89 = 28.09, and d stays.
    checkTable("contrast", maker<IntImageModContrast>(),
               {
                   {0.0,
                    {200, 50, 0, 255},
                    {89, 89, 89, 255},
                    {51400, 12850, 0, 65535},
                    {22937, 22937, 22937, 65535}},
                   {75.0,
                    {200, 50, 89, 128},
                    {236, 28, 89, 128},
                    {51400, 12850, 22937, 9},
                    {60844, 7198, 22937, 9}},
               });
}

TEST(IntImageMod, FiftyLeavesEveryImageUnchanged) {
    for (int depth : {IntImage::INT_IMG_8, IntImage::INT_IMG_16}) {
        const IntImage before = noise(depth);
        for (const Make& make : {maker<IntImageModSaturation>(), maker<IntImageModHueShift>(),
                                 maker<IntImageModExposure>(), maker<IntImageModContrast>()}) {
            IntImage image = before;
            std::unique_ptr<IntImageMod> mod = make(50.0);
            mod->apply(image);
            EXPECT_TRUE(testimage::samePixels(image, before)) << mod->name << " " << depth;
        }
    }
}

TEST(IntImageMod, SettingsRows) {
    struct RowCase {
        std::unique_ptr<IntImageMod> mod;
        const char* name;
        int rows;
    };
    RowCase cases[] = {
        {std::make_unique<IntImageModSaturation>(30.0), "Saturation", 1},
        {std::make_unique<IntImageModHueShift>(30.0), "Hue Shift", 1},
        {std::make_unique<IntImageModExposure>(30.0), "Exposure", 1},
        {std::make_unique<IntImageModContrast>(30.0), "Contrast", 2},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(c.mod->name, c.name);
        EXPECT_TRUE(c.mod->ownsParameters);
        EXPECT_EQ(c.mod->lumaWeights[0], 0.299);
        EXPECT_EQ(c.mod->lumaWeights[1], 0.587);
        EXPECT_EQ(c.mod->lumaWeights[2], 0.114);
        ASSERT_EQ(int(c.mod->parameters.size()), c.rows) << c.name;
        const MultiData& amount = *c.mod->parameters[0];
        EXPECT_EQ(amount.name, "Amount");
        ASSERT_EQ(amount.kind(), MultiData::MULTI_DOUBLE);
        EXPECT_EQ(amount.getDouble()->value, 30.0);
        EXPECT_EQ(amount.getDouble()->min, 0.0);
        EXPECT_EQ(amount.getDouble()->max, 100.0);
    }
    const MultiData& origin = *cases[3].mod->parameters[1];
    EXPECT_EQ(origin.name, "Contrast Origin");
    ASSERT_EQ(origin.kind(), MultiData::MULTI_DOUBLE);
    EXPECT_EQ(origin.getDouble()->value, 35.0);
    EXPECT_EQ(origin.getDouble()->max, 100.0);
}

TEST(IntImageMod, RowsAreReadWhenApplied) {
    // Origin 50 moves the pivot to trunc(50 × 2.55…) = 127, where amount 0 puts every channel.
    IntImageModContrast contrast(50.0);
    contrast.parameters[0]->getDouble()->value = 0.0;
    contrast.parameters[1]->getDouble()->value = 50.0;
    IntImage image = testimage::pixelRow({{3, 200, 255, 40}});
    contrast.apply(image);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{127, 127, 127, 40}));
}

TEST(IntImageMod, AmountsOutsideTheRowRangeAreHeldToIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rgba8 in{200, 100, 0, 255};
    struct AmountCase {
        double amount;
        Rgba8 out;
    };
    // Exposure: a non-finite amount is the neutral 50; −5 acts as 0 and 1e9 as 100.
    for (const AmountCase& c : {AmountCase{nan, in}, AmountCase{-5.0, {0, 0, 0, 255}},
                                AmountCase{1e9, {255, 255, 255, 255}},
                                AmountCase{std::numeric_limits<double>::infinity(), in}}) {
        IntImageModExposure exposure(0.0);
        exposure.parameters[0]->getDouble()->value = c.amount;
        IntImage image = testimage::pixelRow({in});
        exposure.apply(image);
        EXPECT_EQ(testimage::pixel8(image, 0, 0), c.out) << c.amount;
    }
    // A contrast origin of NaN falls back to 35 (pivot 89).
    IntImageModContrast contrast(0.0);
    contrast.parameters[1]->getDouble()->value = nan;
    IntImage image = testimage::pixelRow({in});
    contrast.apply(image);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{89, 89, 89, 255}));
}

TEST(IntImageMod, AreaLimitsTheChangeAndIsClipped) {
    const testimage::PaletteEntry orange{'o', {200, 100, 0, 255}};
    const testimage::PaletteEntry grey{'g', {133, 133, 133, 255}};
    const std::vector<testimage::PaletteEntry> palette = {orange, grey};
    struct AreaCase {
        PixelRect area;
        std::vector<std::string> expected;
    };
    const AreaCase cases[] = {
        {{1, 0, 1, 2}, {"ogo", "ogo"}},
        {{-5, -5, 7, 6}, {"ggo", "ooo"}},
        {{2, 1, 100000, 100000}, {"ooo", "oog"}},
        {{3, 0, 5, 5}, {"ooo", "ooo"}},
        {{0, 0, 0, 2}, {"ooo", "ooo"}},
        {{-2147483647, -2147483647, 2147483647, 2147483647}, {"ooo", "ooo"}},
    };
    for (const AreaCase& c : cases) {
        IntImage image = testimage::fromAscii({"ooo", "ooo"}, IntImage::INT_IMG_RGBA,
                                              IntImage::INT_IMG_8, palette);
        IntImageModSaturation(0.0).apply(image, &c.area);
        EXPECT_EQ(testimage::toAscii(image, palette), c.expected)
            << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height;
    }
}

TEST(IntImageMod, OneChannelImagesKeepTheirColourAdjustmentsOut) {
    for (const Make& make : {maker<IntImageModSaturation>(), maker<IntImageModHueShift>(),
                             maker<IntImageModContrast>()}) {
        IntImage image(4, 4, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8);
        testimage::fillNoise(image, 3);
        const IntImage before = image;
        make(0.0)->apply(image);
        EXPECT_TRUE(testimage::samePixels(image, before));
    }
    // Exposure changes the one channel there is.
    IntImage image(2, 1, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8);
    image.getData8()[0] = 200;
    image.getData8()[1] = 0;
    IntImageModExposure(100.0).apply(image);
    EXPECT_EQ(image.getData8()[0], 255);
    EXPECT_EQ(image.getData8()[1], 255);
}
