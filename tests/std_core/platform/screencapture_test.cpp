// Screen capture: the monitor choice, the grabbed region and the cursor blend as tables
// without a display; grabs of a real window under an X server (skipped without DISPLAY).
#include "std_core/platform/screencapture.h"

#include "std_core/graphics/intimage.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <cstdlib>
#include <cstring>

namespace {

// The window's centre decides. When it falls on no monitor, the one at the smallest distance from
// it wins, and an empty list gives -1.
TEST(ScreenCaptureMonitor, FollowsTheWindowsCentreElseTheNearestMonitor) {
    const std::vector<PixelRect> sideBySide = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<PixelRect> apart = {{0, 0, 100, 100}, {300, 0, 100, 100}};
    struct Case {
        const char* what;
        const std::vector<PixelRect>* monitors;
        PixelRect window;
        int monitor;
    };
    const std::vector<PixelRect> none;
    // Rectangles are x, y, width, height. A window at 1519 that is 800 wide has its centre at 1519
    // + 400 = 1919, the last column of the first monitor; one pixel further right it belongs to
    // the second. In the gap, a centre at 140 + 10 = 150 is 50 from the first monitor's edge and
    // 150 from the second's.
    const Case cases[] = {
        {"inside the first", &sideBySide, {100, 100, 800, 600}, 0},
        {"mostly on the second", &sideBySide, {1700, 100, 800, 600}, 1},
        {"centre on the last column of the first", &sideBySide, {1519, 0, 800, 10}, 0},
        {"centre on the first column of the second", &sideBySide, {1520, 0, 800, 10}, 1},
        {"above both, nearer the second", &sideBySide, {2000, -900, 100, 100}, 1},
        {"in the gap, nearer the first", &apart, {140, 0, 20, 20}, 0},
        {"in the gap, nearer the second", &apart, {250, 0, 20, 20}, 1},
        {"no monitors", &none, {0, 0, 10, 10}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitorForWindow(*c.monitors, c.window), c.monitor) << c.what;
}

TEST(ScreenCaptureRegion, IsTheWindowNoLargerThanItsMonitorOrTheMonitor) {
    const PixelRect monitor{1920, 0, 1280, 1024};
    EXPECT_EQ(captureRegion({2000, 10, 400, 300}, monitor, true), (PixelRect{2000, 10, 400, 300}));
    // Only the size is limited: 1500 × 1100 becomes the monitor's 1280 × 1024, while the corner
    // stays at (1900, -20) although it lies outside the monitor.
    EXPECT_EQ(captureRegion({1900, -20, 1500, 1100}, monitor, true),
              (PixelRect{1900, -20, 1280, 1024}));
    EXPECT_EQ(captureRegion({2000, 10, 400, 300}, monitor, false), monitor);
}

TEST(ScreenCaptureCursor, BlendsPremultipliedPixelsAtItsTopLeftAndClips) {
    IntImage image(3, 2, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (std::size_t i = 0; i < image.getByteCount(); i += 4) {
        image.getData8()[i] = 100;
        image.getData8()[i + 1] = 100;
        image.getData8()[i + 2] = 100;
        image.getData8()[i + 3] = 255;
    }
    // 2 × 2 cursor: opaque white, transparent, half-covering red (premultiplied 128 red at alpha
    // 128), opaque black; placed at (2, 1), only its top-left pixel lands inside.
    const std::uint32_t cursor[] = {0xffffffffu, 0x00000000u, 0x80800000u, 0xff000000u};
    // Cursor pixels are packed as alpha, red, green, blue from the top byte down, row by row. The
    // other three would fall on column 3 or row 2, just past the 3 × 2 image.
    blendPremultipliedCursor(image, cursor, 2, 2, 2, 1);
    std::uint8_t p[4];
    image.getPixel8(2, 1, p);
    EXPECT_EQ(p[0], 255);
    image.getPixel8(1, 1, p);
    EXPECT_EQ(p[0], 100);

    // At (0, 0) all four land: 128 + 100 × 127 / 255 = 128 + 50 (rounded) = 178 red, 50 green.
    blendPremultipliedCursor(image, cursor, 2, 2, 0, 0);
    image.getPixel8(0, 0, p);
    EXPECT_EQ(p[0], 255);
    image.getPixel8(1, 0, p);
    EXPECT_EQ(p[0], 100);
    image.getPixel8(0, 1, p);
    EXPECT_EQ(p[0], 178);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 50);
    image.getPixel8(1, 1, p);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[3], 255);

    // Off every side: nothing changes, nothing is touched outside the image (ASan).
    IntImage before = image;
    // At -2 the 2 × 2 cursor covers -2 and -1 on both axes, so it ends just before the image; at 3
    // it starts past the last column, 2, and the last row, 1.
    for (const int xy : {-2, 3}) blendPremultipliedCursor(image, cursor, 2, 2, xy, xy);
    EXPECT_EQ(std::memcmp(before.getData8(), image.getData8(), image.getByteCount()), 0);
}

// Needs an X server and the xcb platform; the offscreen run skips it, the Xvfb pass (which sets
// STRENNA_XVFB) must not.
class ScreenCaptureX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // Returning without a failure or a skip lets the test body run; both macros below keep
        // gtest from running it.
        if (std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb") return;
        if (std::getenv("STRENNA_XVFB")) FAIL() << "the Xvfb pass runs without an X display";
        GTEST_SKIP() << "needs an X display and QT_QPA_PLATFORM=xcb";
    }
};

// A frameless green window at a place on the desktop, shown.
void showFlatWindow(QWidget& window, const QRect& geometry) {
    // Without a frame the window's outer size equals the geometry asked for, so the tests can
    // expect images of exactly 120 × 80.
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(geometry);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    window.setPalette(palette);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
}

// Tries up to 50 times, handling pending events before each try, because a newly shown window may
// not give a frame at once. It stops at the first success and gives false when no try succeeds.
bool grabSoon(ScreenCapture& capture, IntImage& image) {
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        if (capture.grab(image, true)) return true;
    }
    return false;
}

TEST_F(ScreenCaptureX11, GrabsTheWindowsFrameWithItsColours) {
    QWidget window;
    showFlatWindow(window, QRect(40, 30, 120, 80));
    std::unique_ptr<ScreenCapture> capture = openScreenCapture(std::uint32_t(window.winId()));
    ASSERT_TRUE(capture);
    IntImage image;
    ASSERT_TRUE(grabSoon(*capture, image));
    EXPECT_EQ(image.getWidth(), 120);
    EXPECT_EQ(image.getHeight(), 80);
    std::uint8_t p[4];
    image.getPixel8(60, 40, p);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 30);

    window.hide();
    QCoreApplication::processEvents();
    IntImage hidden;
    // A single direct grab is enough here, since failure is the expected result; the fresh image
    // must stay empty.
    EXPECT_FALSE(capture->grab(hidden, true));
    EXPECT_TRUE(hidden.isEmpty());
}

TEST_F(ScreenCaptureX11, PixelsOutsideTheDesktopAreBlack) {
    QWidget window;
    // QRect::right() is left + width - 1, so on a desktop 1920 wide starting at 0 the window
    // begins at 1919 - 39 = 1880, and columns 1880 to 1919 remain visible, which is 40.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // Only its top-left 40 × 30 pixels lie on the desktop.
    showFlatWindow(window, QRect(desktop.right() - 39, desktop.bottom() - 29, 120, 80));
    std::unique_ptr<ScreenCapture> capture = openScreenCapture(std::uint32_t(window.winId()));
    ASSERT_TRUE(capture);
    IntImage image;
    ASSERT_TRUE(grabSoon(*capture, image));
    ASSERT_EQ(image.getWidth(), 120);
    ASSERT_EQ(image.getHeight(), 80);
    std::uint8_t p[4];
    image.getPixel8(20, 15, p);
    EXPECT_EQ(p[1], 200);
    // The first column past the desktop's right edge, the first row below its bottom, and the
    // window's far corner.
    for (const QPoint& outside : {QPoint(40, 0), QPoint(0, 30), QPoint(119, 79)}) {
        image.getPixel8(outside.x(), outside.y(), p);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << outside.x() << "," << outside.y();
        EXPECT_EQ(p[3], 255);
    }
}

TEST(ScreenCaptureOpen, WithoutADisplayThereIsNoCapture) {
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because setenv may invalidate the pointer getenv returned; afterwards
    // the pointer serves only to tell whether the variable was set.
    const std::string saved = display ? display : "";
    setenv("DISPLAY", ":987654", 1);
    EXPECT_EQ(openScreenCapture(1), nullptr);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
