// The scale probe's arithmetic: the desktop scale from its DPI setting, the factor left over for
// QT_SCALE_FACTOR once Qt's whole device pixel ratio is taken out, and the printed line.
#include "interface/app/scaleprobe.h"

#include "support/commalocale.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ScaleProbe, DesktopScaleFromDpi) {
    struct Case {
        std::optional<double> dpi;
        double scale;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {96.0, 1.0},
        {120.0, 1.25},
        {144.0, 1.5},
        {192.0, 2.0},
        {108.0, 1.125},
        // No setting, and settings no desktop means: the interface stays unscaled.
        {std::nullopt, 1.0},
        {0.0, 1.0},
        {-96.0, 1.0},
        {nan, 1.0},
        {1e9, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(desktopScaleFromDpi(c.dpi), c.scale) << (c.dpi ? *c.dpi : -1.0);
}

TEST(ScaleProbe, FactorIsPhysicalOverLogicalTimesRatio) {
    struct Case {
        int logical, physical;
        double ratio;
        const char* text;
    };
    const Case cases[] = {
        {1080, 1080, 1.0, "1"},
        {1440, 2160, 2.0, "0.75"}, // 150 % with a whole ratio of 2
        {720, 1080, 1.0, "1.5"},
        {864, 1080, 1.0, "1.25"},
        {1080, 2160, 2.0, "1"},
        // Degenerate screens give no scale rather than inf or nan in the environment.
        {0, 1080, 1.0, "1"},
        {1080, 1080, 0.0, "1"},
        {1080, 0, 1.0, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleFactorText(interfaceScaleFactor(c.logical, c.physical, c.ratio)),
                  QString::fromLatin1(c.text))
            << c.logical << ' ' << c.physical << ' ' << c.ratio;
}

TEST(ScaleProbe, FactorTimesRatioIsTheDesktopScale) {
    struct Case {
        int deviceHeight;
        std::optional<double> dpi;
        double ratio;
        int logical;
        const char* text;
    };
    // Qt rounds s to the whole ratio it draws with; the factor carries the rest.
    const Case cases[] = {
        {1080, std::nullopt, 1.0, 1080, "1"}, {1200, 120.0, 1.0, 960, "1.25"},
        {2160, 144.0, 2.0, 1440, "0.75"},     {2160, 192.0, 2.0, 1080, "1"},
        {1080, 144.0, 1.0, 720, "1.5"},
    };
    for (const Case& c : cases) {
        const ScaleProbe probe = scaleProbeFor(c.deviceHeight, desktopScaleFromDpi(c.dpi), c.ratio);
        EXPECT_EQ(probe.physicalHeight, c.deviceHeight);
        EXPECT_EQ(probe.logicalHeight, c.logical) << c.deviceHeight;
        EXPECT_EQ(scaleFactorText(probe.scale), QString::fromLatin1(c.text)) << c.deviceHeight;
        EXPECT_FLOAT_EQ(probe.scale * float(c.ratio), float(desktopScaleFromDpi(c.dpi)));
    }
}

TEST(ScaleProbe, LineUsesThePointWhateverTheLocale) {
    ScaleProbe probe;
    probe.logicalHeight = 1440;
    probe.physicalHeight = 2160;
    probe.scale = 0.75f;
    probe.ratio = 2.0;
    const std::string expected = "resolution numbers are 1440 2160 0.750000 2.000000\n";
    EXPECT_EQ(scaleProbeLine(probe), expected);
    CommaLocale comma;
    EXPECT_EQ(scaleProbeLine(probe), expected);
}
