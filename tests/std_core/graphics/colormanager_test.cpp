// ColorManager conversions, the embedded working profiles, the monitor-profile fallback and the
// IntImage/QImage bridges. The monitor profile is injected, so no display is needed; one test
// runs its own Xvfb to read a real "_ICC_PROFILE" property.
#include "std_core/graphics/colormanager.h"

#include "std_core/data/base64.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/monitorprofile.h"
#include "support/imagebuilder.h"

#include <QImage>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The profiles as published: primaries, white point and transfer curve.

struct PublishedSpace {
    int scheme;
    const char* description;
    double primaries[3][2]; // x, y of red, green, blue
    double white[2];
    int curveType; // Little CMS parametric type: 1 pure gamma, 4 the sRGB form
    double curve[5];
    double (*decode)(double); // the published curve, for the checks
};

double srgbDecode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double adobeDecode(double v) {
    return std::pow(v, 563.0 / 256.0);
}
double bt709DisplayDecode(double v) {
    return std::pow(v, 2.4);
}

const PublishedSpace publishedSpaces[] = {
    {COLOR_SCHEME_SRGB,
     "sRGB",
     {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}},
     {0.3127, 0.3290},
     4,
     {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045},
     srgbDecode},
    {COLOR_SCHEME_ADOBE_RGB,
     "Adobe RGB (1998)",
     {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}},
     {0.3127, 0.3290},
     1,
     {563.0 / 256.0},
     adobeDecode},
    {COLOR_SCHEME_BT709,
     "ITU-R BT.709 Reference Display",
     {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}},
     {0.3127, 0.3290},
     1,
     {2.4},
     bt709DisplayDecode},
};

// A matrix-shaper display profile built by Little CMS from the published values. The header
// date is fixed so that a regeneration gives the same bytes.
std::vector<std::uint8_t> makeProfile(const PublishedSpace& space) {
    const cmsCIExyY white = {space.white[0], space.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {space.primaries[0][0], space.primaries[0][1], 1.0},
        {space.primaries[1][0], space.primaries[1][1], 1.0},
        {space.primaries[2][0], space.primaries[2][1], 1.0},
    };
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, space.curveType, space.curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return {};
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", space.description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    std::vector<std::uint8_t> bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    const std::uint8_t fixedDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (bytes.size() >= 36) std::memcpy(bytes.data() + 24, fixedDate, sizeof fixedDate);
    return bytes;
}

// Developer tool: regenerates std_core/graphics/colormanager_profiles.cpp from the published
// values. Run with --gtest_also_run_disabled_tests --gtest_filter=*WriteEmbeddedProfiles.
TEST(ColorProfilesTool, DISABLED_WriteEmbeddedProfiles) {
    const std::string path =
        std::string(STRENNA_TEST_DATA) + "/../../std_core/graphics/colormanager_profiles.cpp";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << path;
    out << "// The working-space ICC profiles the program carries, as base64 text. Generated with "
           "Little CMS\n// from the published primaries, white point and transfer curve by the "
           "test\n// ColorProfilesTool.DISABLED_WriteEmbeddedProfiles; do not edit by hand.\n"
           "#include \"std_core/graphics/colormanager_p.h\"\n\n"
           "#include \"std_core/graphics/colormanager.h\"\n\nnamespace {\n";
    const char* names[] = {"srgb", "adobeRgb", "bt709"};
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> bytes = makeProfile(publishedSpaces[i]);
        ASSERT_FALSE(bytes.empty());
        std::string text;
        base64Encode(bytes, text);
        out << "\n// " << publishedSpaces[i].description << ", " << bytes.size() << " bytes.\n"
            << "const char* const " << names[i] << "Base64 =";
        for (std::size_t at = 0; at < text.size(); at += 76)
            out << "\n    \"" << text.substr(at, 76) << '"';
        out << ";\n";
    }
    out << "\n} // namespace\n\nconst char* embeddedProfileBase64(int scheme) {\n"
           "    switch (scheme) {\n"
           "    case COLOR_SCHEME_SRGB:\n        return srgbBase64;\n"
           "    case COLOR_SCHEME_ADOBE_RGB:\n        return adobeRgbBase64;\n"
           "    case COLOR_SCHEME_BT709:\n        return bt709Base64;\n"
           "    default:\n        return nullptr;\n    }\n}\n";
    ASSERT_TRUE(out.good());
}

// Checks of an opened profile against the published values.

struct Xy {
    double x, y;
};

Xy chromaticity(const cmsCIEXYZ& v) {
    const double sum = v.X + v.Y + v.Z;
    return {v.X / sum, v.Y / sum};
}

// The profile stores D50-adapted values and the adaptation matrix (row-major, D50 = M × source);
// the published values are those before adaptation.
cmsCIEXYZ unadapt(const double* m, const cmsCIEXYZ& v) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    const double inv[9] = {
        (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
        (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
        (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
        (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
        (m[0] * m[4] - m[1] * m[3]) / det,
    };
    return {inv[0] * v.X + inv[1] * v.Y + inv[2] * v.Z, inv[3] * v.X + inv[4] * v.Y + inv[5] * v.Z,
            inv[6] * v.X + inv[7] * v.Y + inv[8] * v.Z};
}

std::vector<std::uint8_t> injectedMonitor;
std::vector<std::uint8_t> injectedProvider() {
    return injectedMonitor;
}

// Every test sees Adobe RGB (1998) as the monitor profile unless it injects another.
class ColorManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        injectedMonitor = colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
        previous = setMonitorProfileProvider(injectedProvider);
    }
    void TearDown() override { setMonitorProfileProvider(previous); }

    MonitorProfileProvider previous = nullptr;
};

IntImage noiseImage(int width, int height, int format, int depth, std::uint32_t seed) {
    IntImage image(width, height, format, depth);
    testimage::fillNoise(image, seed);
    return image;
}

std::uint32_t sampleAt(const IntImage& image, std::size_t i) {
    return image.getBitDepth() == IntImage::INT_IMG_8 ? image.getData8()[i] : image.getData16()[i];
}

// Every 8-bit grey, or 16-bit greys from 1/32 up in steps of 61, with alpha falling as the grey
// rises.
IntImage greyRamp(int pixelFormat, int depth) {
    const int width = depth == IntImage::INT_IMG_8 ? 256 : (65535 - 2048) / 61 + 1;
    IntImage image(width, 1, pixelFormat, depth);
    for (int x = 0; x < width; ++x) {
        const int grey = depth == IntImage::INT_IMG_8 ? x * 257 : 2048 + 61 * x;
        const std::uint16_t p[4] = {std::uint16_t(grey), std::uint16_t(grey), std::uint16_t(grey),
                                    std::uint16_t(65535 - grey)};
        image.setPixel16(x, 0, p);
    }
    return image;
}

TEST_F(ColorManagerTest, EmbeddedProfilesHoldThePublishedColorimetry) {
    for (const PublishedSpace& space : publishedSpaces) {
        SCOPED_TRACE(space.description);
        const std::vector<std::uint8_t> bytes = colorSchemeProfile(space.scheme);
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
        EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
        char name[64] = {};
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", name, sizeof name);
        EXPECT_STREQ(name, space.description);

        const auto* chad =
            static_cast<const double*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag));
        const auto* white =
            static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
        ASSERT_TRUE(chad && white);
        const Xy w = chromaticity(unadapt(chad, *white));
        EXPECT_NEAR(w.x, space.white[0], 1e-4);
        EXPECT_NEAR(w.y, space.white[1], 1e-4);
        const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                              cmsSigBlueColorantTag};
        const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
            ASSERT_NE(xyz, nullptr);
            const Xy p = chromaticity(unadapt(chad, *xyz));
            EXPECT_NEAR(p.x, space.primaries[c][0], 1e-4) << "channel " << c;
            EXPECT_NEAR(p.y, space.primaries[c][1], 1e-4) << "channel " << c;
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
            ASSERT_NE(curve, nullptr);
            for (double v : {0.02, 0.2, 0.5, 0.9, 1.0})
                EXPECT_NEAR(cmsEvalToneCurveFloat(curve, float(v)), space.decode(v), 1e-4)
                    << "channel " << c << " at " << v;
        }
        cmsCloseProfile(profile);
    }
}

TEST_F(ColorManagerTest, SchemeProfiles) {
    for (int scheme : {0, 1, 6, 7, -1}) EXPECT_TRUE(colorSchemeProfile(scheme).empty()) << scheme;
    EXPECT_NE(colorSchemeProfile(3), colorSchemeProfile(4));
    EXPECT_NE(colorSchemeProfile(3), colorSchemeProfile(5));
    // Decoded afresh on each call.
    EXPECT_EQ(colorSchemeProfile(5), colorSchemeProfile(5));
    EXPECT_EQ(colorSchemeProfile(COLOR_SCHEME_MONITOR), injectedMonitor);
}

TEST_F(ColorManagerTest, MonitorProfileFallsBackToSrgb) {
    injectedMonitor = {1, 2, 3};
    EXPECT_EQ(readMonitorProfile(), injectedMonitor);
    injectedMonitor.clear();
    EXPECT_EQ(readMonitorProfile(), colorSchemeProfile(COLOR_SCHEME_SRGB));
    EXPECT_EQ(colorSchemeProfile(COLOR_SCHEME_MONITOR), colorSchemeProfile(COLOR_SCHEME_SRGB));

    // With the fallback as monitor, an sRGB working space converts (almost) nothing away.
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    ASSERT_EQ(manager.valid, 1);
    EXPECT_EQ(manager.monitorProfile, colorSchemeProfile(COLOR_SCHEME_SRGB));
    IntImage image = noiseImage(16, 16, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8, 5);
    const IntImage before = image;
    ColorManager::convertToMonitor(image, manager);
    for (std::size_t i = 0; i < image.getSampleCount(); ++i)
        ASSERT_NEAR(int(sampleAt(image, i)), int(sampleAt(before, i)), 1) << i;
}

// sRGB and Adobe RGB (1998) share the red and blue primaries and D65, so pure sRGB red and blue
// only change in intensity: red Y 0.2126 against 0.2973 gives (0.2126 / 0.2973)^(256 / 563) =
// 0.8586 → 219; blue Y 0.0722 against 0.0753 gives 0.9811 → 250.
TEST_F(ColorManagerTest, SrgbPrimariesOnAnAdobeRgbMonitor) {
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    ASSERT_EQ(manager.valid, 1);
    IntImage image = testimage::fromAscii({"rbwk"});
    ColorManager::convertToMonitor(image, manager);
    const testimage::Rgba8 expected[4] = {
        {219, 0, 0, 255}, {0, 0, 250, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    for (int x = 0; x < 4; ++x) {
        const testimage::Rgba8 p = testimage::pixel8(image, x, 0);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[x][c], 1) << x << " " << c;
    }
}

TEST_F(ColorManagerTest, SchemeAndFormatTable) {
    struct Format {
        int pixelFormat, depth;
        const char* name;
    };
    const Format formats[] = {{IntImage::INT_IMG_RGB, IntImage::INT_IMG_8, "RGB8"},
                              {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, "RGBA8"},
                              {IntImage::INT_IMG_RGB, IntImage::INT_IMG_16, "RGB16"},
                              {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16, "RGBA16"}};
    for (int scheme :
         {COLOR_SCHEME_NONE, COLOR_SCHEME_MONITOR, COLOR_SCHEME_SRGB, COLOR_SCHEME_ADOBE_RGB}) {
        ColorManager manager;
        manager.setScheme(scheme);
        const bool converts = scheme == COLOR_SCHEME_SRGB || scheme == COLOR_SCHEME_ADOBE_RGB;
        EXPECT_EQ(manager.valid, converts ? 1 : 0) << scheme;
        for (const Format& f : formats) {
            SCOPED_TRACE(std::string(f.name) + " scheme " + std::to_string(scheme));
            const bool wide = f.depth == IntImage::INT_IMG_16;
            IntImage image = noiseImage(61, 17, f.pixelFormat, f.depth, 11 + scheme);
            const IntImage original = image;
            ColorManager::convertToMonitor(image, manager);
            ASSERT_EQ(image.getBitDepth(), f.depth);
            ASSERT_EQ(image.getPixelFormat(), f.pixelFormat);
            if (!converts) {
                EXPECT_TRUE(testimage::samePixels(image, original));
                ColorManager::convertToWorking(image, manager);
                EXPECT_TRUE(testimage::samePixels(image, original));
                continue;
            }
            const int channels = image.getChannels();
            bool changed = false;
            for (std::size_t i = 0; i < image.getSampleCount(); ++i) {
                if (channels == 4 && i % 4 == 3)
                    ASSERT_EQ(sampleAt(image, i), sampleAt(original, i)) << "alpha at " << i;
                else if (sampleAt(image, i) != sampleAt(original, i))
                    changed = true;
            }
            // Adobe RGB into Adobe RGB may well be the identity.
            if (scheme == COLOR_SCHEME_SRGB) {
                EXPECT_TRUE(changed);
            }
            // Round trips are held on the neutrals: samples quantised to 8 bits in the other
            // gamut come back amplified where channels cancel (sRGB red out of Adobe red minus
            // green), and without flags Little CMS resamples 16-bit transforms into a 33-point
            // grid, which is coarse for saturated colours and below 1/32.
            IntImage trip = greyRamp(f.pixelFormat, f.depth);
            const IntImage start = trip;
            ColorManager::convertToMonitor(trip, manager);
            ColorManager::convertToWorking(trip, manager);
            const int tolerance = wide ? 64 : 1;
            for (std::size_t i = 0; i < trip.getSampleCount(); ++i)
                ASSERT_NEAR(int(sampleAt(trip, i)), int(sampleAt(start, i)), tolerance) << i;
        }
    }
}

TEST_F(ColorManagerTest, SixteenBitSamplesKeepTheirPrecision) {
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    // Every sample an 8-bit one times 257: a conversion through 8 bits would keep it so.
    for (int format : {IntImage::INT_IMG_RGB, IntImage::INT_IMG_RGBA}) {
        IntImage image = noiseImage(64, 8, format, IntImage::INT_IMG_8, 3);
        IntImage wide;
        ASSERT_TRUE(wide.copyFrom(image, true, false));
        wide.reallocate(64, 8, format, IntImage::INT_IMG_16);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t p[4];
                image.getPixel8(x, y, p);
                wide.setPixel(x, y, p);
            }
        ColorManager::convertToMonitor(wide, manager);
        int offGrid = 0;
        for (std::size_t i = 0; i < wide.getSampleCount(); ++i)
            if (wide.getData16()[i] % 257 != 0) ++offGrid;
        EXPECT_GT(offGrid, int(wide.getSampleCount() / 4)) << format;
    }
}

// The conversion hands whole rows to Little CMS; the result must be what one call per pixel,
// as the single-colour callers make it, gives.
TEST_F(ColorManagerTest, RowConversionEqualsPixelConversion) {
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    ASSERT_EQ(manager.valid, 1);
    for (int format : {IntImage::INT_IMG_RGB, IntImage::INT_IMG_RGBA})
        for (int depth : {IntImage::INT_IMG_8, IntImage::INT_IMG_16})
            for (bool toMonitor : {true, false}) {
                SCOPED_TRACE(std::to_string(format) + " " + std::to_string(depth) + " " +
                             std::to_string(toMonitor));
                IntImage rows = noiseImage(97, 31, format, depth, 17);
                IntImage pixels = rows;
                if (toMonitor)
                    ColorManager::convertToMonitor(rows, manager);
                else
                    ColorManager::convertToWorking(rows, manager);
                void* transform =
                    depth == IntImage::INT_IMG_8
                        ? (toMonitor ? manager.workingToMonitor8 : manager.monitorToWorking8)
                        : (toMonitor ? manager.workingToMonitor16 : manager.monitorToWorking16);
                const std::size_t pixelBytes =
                    std::size_t(pixels.getChannels()) * (depth == IntImage::INT_IMG_8 ? 1 : 2);
                auto* bytes = static_cast<std::uint8_t*>(pixels.getData());
                for (std::size_t i = 0; i < std::size_t(97 * 31); ++i)
                    cmsDoTransform(transform, bytes + i * pixelBytes, bytes + i * pixelBytes, 1);
                EXPECT_TRUE(testimage::samePixels(rows, pixels));
            }
}

// The canvas, the preview and the exporter convert at once through their own managers, and the
// rows of one conversion share its transforms: several threads through one manager must give
// what one thread gives.
TEST_F(ColorManagerTest, ConcurrentConversionsShareTheTransforms) {
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    const IntImage source = noiseImage(300, 2048, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 8);
    IntImage expected = source;
    ColorManager::convertToMonitor(expected, manager);
    std::vector<IntImage> images(4, source);
    std::vector<std::thread> threads;
    for (IntImage& image : images)
        threads.emplace_back(
            [&image, &manager] { ColorManager::convertToMonitor(image, manager); });
    for (std::thread& t : threads) t.join();
    for (const IntImage& image : images) EXPECT_TRUE(testimage::samePixels(image, expected));
}

TEST_F(ColorManagerTest, ConfigureReplacesOrDropsTransforms) {
    ColorManager manager;
    IntImage image = noiseImage(8, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 9);
    const IntImage original = image;
    ColorManager::convertToMonitor(image, manager);
    EXPECT_TRUE(testimage::samePixels(image, original)) << "never configured";

    const std::vector<std::uint8_t> broken = {'n', 'o', 't', ' ', 'i', 'c', 'c'};
    struct Step {
        int scheme;
        bool brokenWorking, brokenMonitor;
        int valid;
    };
    // Each step starts from a valid manager; the leak checker sees any transform left behind.
    const Step steps[] = {{COLOR_SCHEME_SRGB, true, false, 0},
                          {COLOR_SCHEME_SRGB, false, true, 0},
                          {COLOR_SCHEME_NONE, false, false, 0},
                          {COLOR_SCHEME_MONITOR, false, false, 0},
                          {7, false, false, 0},
                          {COLOR_SCHEME_ADOBE_RGB, false, false, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scheme);
        injectedMonitor = colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
        manager.setScheme(COLOR_SCHEME_SRGB);
        ASSERT_EQ(manager.valid, 1);
        if (s.brokenMonitor) injectedMonitor = broken;
        manager.configure(s.scheme, s.brokenWorking ? broken : colorSchemeProfile(s.scheme));
        EXPECT_EQ(manager.scheme, s.scheme);
        EXPECT_EQ(manager.valid, s.valid);
        const bool none = !manager.workingToMonitor8 && !manager.workingToMonitor16 &&
                          !manager.monitorToWorking8 && !manager.monitorToWorking16;
        EXPECT_EQ(none, s.valid == 0);
        image = original;
        ColorManager::convertToMonitor(image, manager);
        if (s.valid == 0) {
            EXPECT_TRUE(testimage::samePixels(image, original));
        }
    }
    // A grey profile opens but cannot serve RGB transforms.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(grey, nullptr, &size);
    std::vector<std::uint8_t> greyBytes(size);
    cmsSaveProfileToMem(grey, greyBytes.data(), &size);
    cmsCloseProfile(grey);
    manager.configure(COLOR_SCHEME_SRGB, greyBytes);
    EXPECT_EQ(manager.valid, 0);
    EXPECT_EQ(manager.workingToMonitor8, nullptr);
}

TEST_F(ColorManagerTest, MovingHandsOverTheTransforms) {
    ColorManager first;
    first.setScheme(COLOR_SCHEME_SRGB);
    void* handle = first.workingToMonitor8;
    ColorManager second(std::move(first));
    EXPECT_EQ(second.workingToMonitor8, handle);
    EXPECT_EQ(second.valid, 1);
    EXPECT_EQ(first.valid, 0);
    EXPECT_EQ(first.workingToMonitor8, nullptr);
    ColorManager third;
    third.setScheme(COLOR_SCHEME_ADOBE_RGB);
    third = std::move(second);
    EXPECT_EQ(third.workingToMonitor8, handle);
    EXPECT_EQ(third.scheme, COLOR_SCHEME_SRGB);
    IntImage image = testimage::fromAscii({"r"});
    ColorManager::convertToMonitor(image, third);
    EXPECT_NEAR(testimage::pixel8(image, 0, 0)[0], 219, 1);
}

TEST_F(ColorManagerTest, MonoImagesAreLeftAlone) {
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    for (int depth : {IntImage::INT_IMG_8, IntImage::INT_IMG_16}) {
        IntImage image = noiseImage(9, 5, IntImage::INT_IMG_MONO, depth, 4);
        const IntImage original = image;
        ColorManager::convertToMonitor(image, manager);
        ColorManager::convertToMonitor(nullptr, manager);
        EXPECT_TRUE(testimage::samePixels(image, original));
    }
}

// The QImage bridges.

TEST(ColorManagerQImage, FromEveryQImageFormat) {
    const QRgb colour = qRgba(200, 100, 50, 128);
    struct Case {
        QImage::Format format;
        int alpha; // what survives of 128
        int tolerance;
    };
    const Case cases[] = {
        {QImage::Format_ARGB32, 128, 0},   {QImage::Format_ARGB32_Premultiplied, 128, 2},
        {QImage::Format_RGBA8888, 128, 0}, {QImage::Format_RGBA64_Premultiplied, 128, 1},
        {QImage::Format_RGB888, 255, 0},   {QImage::Format_RGB32, 255, 0},
        {QImage::Format_RGB16, 255, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        QImage source(3, 2, QImage::Format_ARGB32);
        source.fill(colour);
        source.setPixel(2, 1, qRgba(0, 255, 0, 255));
        source = source.convertToFormat(c.format);
        IntImage image(5, 5, IntImage::INT_IMG_RGB, IntImage::INT_IMG_16);
        ASSERT_TRUE(qImageToIntImage(image, source));
        ASSERT_EQ(image.getWidth(), 3);
        ASSERT_EQ(image.getHeight(), 2);
        ASSERT_EQ(image.getPixelFormat(), IntImage::INT_IMG_RGBA);
        ASSERT_EQ(image.getBitDepth(), IntImage::INT_IMG_8);
        const testimage::Rgba8 p = testimage::pixel8(image, 0, 0);
        EXPECT_NEAR(p[0], 200, c.tolerance);
        EXPECT_NEAR(p[1], 100, c.tolerance);
        EXPECT_NEAR(p[2], 50, c.tolerance);
        EXPECT_EQ(p[3], c.alpha);
        EXPECT_EQ(testimage::pixel8(image, 2, 1), (testimage::Rgba8{0, 255, 0, 255}));
    }

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(1, 2, 3, 4), qRgb(250, 251, 252)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    QImage mono(9, 1, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    mono.setPixel(8, 0, 1);
    IntImage image;
    ASSERT_TRUE(qImageToIntImage(&image, indexed));
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (testimage::Rgba8{250, 251, 252, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (testimage::Rgba8{1, 2, 3, 4}));
    ASSERT_TRUE(qImageToIntImage(image, mono));
    EXPECT_EQ(testimage::pixel8(image, 7, 0), (testimage::Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(image, 8, 0), (testimage::Rgba8{255, 255, 255, 255}));

    EXPECT_FALSE(qImageToIntImage(image, QImage()));
    EXPECT_TRUE(image.isEmpty());
    EXPECT_FALSE(qImageToIntImage(nullptr, indexed));
}

TEST(ColorManagerQImage, ToQImage) {
    struct Case {
        int format, depth;
        QImage::Format target; // the target's format before the call
        QImage::Format result;
    };
    const Case cases[] = {
        {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, QImage::Format_Invalid,
         QImage::Format_ARGB32},
        {IntImage::INT_IMG_RGB, IntImage::INT_IMG_8, QImage::Format_ARGB32, QImage::Format_ARGB32},
        {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16, QImage::Format_ARGB32_Premultiplied,
         QImage::Format_ARGB32},
        {IntImage::INT_IMG_RGB, IntImage::INT_IMG_16, QImage::Format_RGB888, QImage::Format_ARGB32},
        {IntImage::INT_IMG_MONO, IntImage::INT_IMG_8, QImage::Format_Invalid,
         QImage::Format_ARGB32},
        {IntImage::INT_IMG_MONO, IntImage::INT_IMG_16, QImage::Format_Invalid,
         QImage::Format_ARGB32},
        {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, QImage::Format_RGB32, QImage::Format_RGB32},
        {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16, QImage::Format_RGB32, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.depth) + " " +
                     std::to_string(int(c.target)));
        IntImage image(3, 2, c.format, c.depth);
        // 16-bit samples 0x12AB style: only the high byte may show.
        const std::uint16_t samples[4] = {0x12AB, 0x34FF, 0x5601, 0x7880};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) image.setPixel16(x, y, samples);
        const std::uint16_t last[4] = {0xFFFF, 0x0000, 0x8000, 0xFF00};
        image.setPixel16(2, 1, last);
        QImage qimage = c.target == QImage::Format_Invalid ? QImage() : QImage(3, 2, c.target);
        ASSERT_TRUE(intImageToQImage(qimage, image));
        ASSERT_EQ(qimage.format(), c.result);
        ASSERT_EQ(qimage.size(), QSize(3, 2));
        const bool alpha = c.format == IntImage::INT_IMG_RGBA && c.result == QImage::Format_ARGB32;
        for (int k = 0; k < 2; ++k) {
            const std::uint16_t* s = k == 0 ? samples : last;
            const int x = k == 0 ? 0 : 2, y = k == 0 ? 0 : 1;
            const int r = s[0] >> 8;
            const bool mono = c.format == IntImage::INT_IMG_MONO;
            const QRgb expected =
                qRgba(r, mono ? r : s[1] >> 8, mono ? r : s[2] >> 8, alpha ? s[3] >> 8 : 255);
            EXPECT_EQ(reinterpret_cast<const QRgb*>(qimage.constScanLine(y))[x], expected) << k;
        }
    }
    QImage qimage(4, 4, QImage::Format_ARGB32);
    EXPECT_TRUE(intImageToQImage(qimage, IntImage()));
    EXPECT_TRUE(qimage.isNull());
    EXPECT_FALSE(intImageToQImage(nullptr, IntImage()));
}

TEST(ColorManagerQImage, RoundTripKeepsEveryByte) {
    IntImage image = noiseImage(131, 67, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, 21);
    QImage qimage;
    ASSERT_TRUE(intImageToQImage(qimage, image));
    IntImage back;
    ASSERT_TRUE(qImageToIntImage(back, qimage));
    EXPECT_TRUE(testimage::samePixels(back, image));
}

// The X11 layer against a private Xvfb.

class PrivateXServer {
public:
    PrivateXServer() {
        for (int display = 170 + int(getpid() % 400); display < 700 && !pid; display += 37) {
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            struct stat st;
            if (stat(lock.c_str(), &st) == 0) continue;
            name = ":" + std::to_string(display);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            std::string nameCopy = name;
            char* argv[] = {const_cast<char*>("Xvfb"), nameCopy.data(),
                            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                            // Properties must outlive the client that set them.
                            const_cast<char*>("-noreset"), nullptr};
            pid_t child = 0;
            const int rc = posix_spawnp(&child, "Xvfb", &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) return;
            for (int attempt = 0; attempt < 100; ++attempt) {
                xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
                const bool up = !xcb_connection_has_error(c);
                xcb_disconnect(c);
                if (up) {
                    pid = child;
                    break;
                }
                if (waitpid(child, nullptr, WNOHANG) == child) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!pid) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
        }
    }
    ~PrivateXServer() {
        if (!pid) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    bool running() const { return pid != 0; }

    // Sets (type CARDINAL, format 8, or the given type) or with empty bytes deletes the property.
    void setProfileProperty(const std::vector<std::uint8_t>& bytes,
                            xcb_atom_t type = XCB_ATOM_CARDINAL) {
        xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_ICC_PROFILE"), nullptr);
        ASSERT_NE(atom, nullptr);
        if (bytes.empty())
            xcb_delete_property(c, root, atom->atom);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, type, 8,
                                std::uint32_t(bytes.size()), bytes.data());
        std::free(atom);
        waitForServer(c);
        xcb_disconnect(c);
    }

    std::string name;

private:
    static void waitForServer(xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    pid_t pid = 0;
};

class DisplayVariable {
public:
    explicit DisplayVariable(const std::string& value) {
        if (const char* old = std::getenv("DISPLAY")) {
            saved = old;
            hadValue = true;
        }
        setenv("DISPLAY", value.c_str(), 1);
    }
    ~DisplayVariable() {
        if (hadValue)
            setenv("DISPLAY", saved.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::string saved;
    bool hadValue = false;
};

TEST(MonitorProfileX11, ReadsTheRootWindowProperty) {
    ASSERT_EQ(setMonitorProfileProvider(nullptr), nullptr);
    {
        DisplayVariable unreachable(":699.0");
        EXPECT_TRUE(readDisplayMonitorProfile().empty());
        EXPECT_EQ(readMonitorProfile(), colorSchemeProfile(COLOR_SCHEME_SRGB));
    }
    PrivateXServer server;
    if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
    DisplayVariable display(server.name);
    EXPECT_TRUE(readDisplayMonitorProfile().empty()) << "fresh server, no property";

    const std::vector<std::uint8_t> adobe = colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
    server.setProfileProperty(adobe);
    EXPECT_EQ(readDisplayMonitorProfile(), adobe);
    EXPECT_EQ(readMonitorProfile(), adobe);

    // Larger than one read, and not a whole number of 32-bit units.
    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 7);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = std::uint8_t(i * 31 + (i >> 11));
    server.setProfileProperty(large);
    EXPECT_EQ(readDisplayMonitorProfile(), large);

    server.setProfileProperty(adobe, XCB_ATOM_STRING);
    EXPECT_TRUE(readDisplayMonitorProfile().empty()) << "wrong type";
    server.setProfileProperty({});
    EXPECT_TRUE(readDisplayMonitorProfile().empty()) << "deleted";
}

} // namespace

TEST_F(ColorManagerTest, SingleColourFollowsTheImageRule) {
    ColorManager manager;
    std::uint8_t rgb[3] = {200, 40, 40};
    manager.colorToMonitor8(rgb); // no scheme: unchanged
    EXPECT_EQ(rgb[0], 200);
    for (const int scheme : {int(COLOR_SCHEME_SRGB), int(COLOR_SCHEME_MONITOR)}) {
        manager.setScheme(scheme);
        IntImage image = testimage::fromAscii({"k"});
        const std::uint8_t red[4] = {200, 40, 40, 255};
        image.setPixel(0, 0, red);
        ColorManager::convertToMonitor(image, manager);
        std::uint8_t colour[3] = {200, 40, 40};
        manager.colorToMonitor8(colour);
        const testimage::Rgba8 p = testimage::pixel8(image, 0, 0);
        EXPECT_EQ(colour[0], p[0]) << scheme;
        EXPECT_EQ(colour[1], p[1]) << scheme;
        EXPECT_EQ(colour[2], p[2]) << scheme;
    }
    manager.setScheme(COLOR_SCHEME_SRGB);
    std::uint8_t changed[3] = {200, 40, 40};
    manager.colorToMonitor8(changed);
    EXPECT_NE(changed[0], 200); // sRGB shown on an Adobe RGB monitor
}
