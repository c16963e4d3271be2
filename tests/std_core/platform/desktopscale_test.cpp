// The desktop's DPI setting as X resource text holds it, and the read without a display.
#include "std_core/platform/desktopscale.h"

#include "support/x11resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(DesktopScale, XftDpiFromResourceText) {
    struct Case {
        const char* resources;
        std::optional<double> dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t144\n", 144.0},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120.0},
        {"Xft.dpi: 108.5", 108.5}, // no final line end, a fraction, a blank
        {"  Xft.dpi  :\t96  \r\n", 96.0},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192.0}, // merged later entries win
        {"Xft.dpi:\t192\nXft.dpi:\tbig\n", 192.0},
        {"", std::nullopt},
        {"Xcursor.size:\t24\n", std::nullopt},
        {"Xft.dpix:\t144\n*dpi:\t144\nXft.dpi\t144\n", std::nullopt},
        {"Xft.dpi:\t\n", std::nullopt},
        {"Xft.dpi:\t144px\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi:\tnan\n", std::nullopt},
        {"Xft.dpi:\tinf\n", std::nullopt},
        {"Xft.dpi:\t1e999\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(xResourceDpi(c.resources), c.dpi) << c.resources;
    // Property bytes may hold a NUL; the text after it is not part of an entry's value.
    EXPECT_EQ(xResourceDpi(std::string_view("Xft.dpi:\t14\0"
                                            "4\n",
                                            13)),
              std::nullopt);
}

TEST(DesktopScale, NoDisplayMeansNoSetting) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    setenv("DISPLAY", ":9999", 1);
    EXPECT_EQ(readDesktopDpi(), std::nullopt);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// Only on the Xvfb pass's own server: the test rewrites the display's resource database.
TEST(DesktopScaleX11, ReadsXftDpiFromTheRootWindow) {
    if (!std::getenv("STRENNA_XVFB")) GTEST_SKIP() << "runs on the Xvfb pass only";
    ASSERT_TRUE(setRootResourceDatabase("Xcursor.size:\t24\nXft.dpi:\t144\n"));
    EXPECT_EQ(readDesktopDpi(), 144.0);
    ASSERT_TRUE(setRootResourceDatabase("Xcursor.size:\t24\n"));
    EXPECT_EQ(readDesktopDpi(), std::nullopt);
    ASSERT_TRUE(setRootResourceDatabase(std::nullopt));
    EXPECT_EQ(readDesktopDpi(), std::nullopt);
}
