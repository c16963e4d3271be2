// The preview window on the offscreen platform: its timer interval, playing and pausing, the
// ping-pong direction kept in the document, the overlay buttons, the wheel zoom about the
// pointer, the keys and the colour scheme of an open window.
#include "interface/panels/qtanimationpreviewwindow.h"

#include "core/document.h"
#include "std_core/platform/monitorprofile.h"
#include "support/documentbuilder.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A fixed monitor profile for the colour test, so its result doesn't depend on the display of the
// machine it runs on.
std::vector<std::uint8_t> adobeMonitor() {
    return colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
}

// Six frames of a 4 x 4 document with a distinct pixel per frame, in a 400 x 300 window.
class PreviewWindow : public ::testing::Test {
protected:
    // Declared before the window, which gets a pointer to this list: members are destroyed in
    // reverse order, so the window goes first.
    DocumentList documents;
    Document* doc = nullptr;
    std::unique_ptr<qtAnimationPreviewWindow> w;

    void SetUp() override {
        doc = documents.addDocument(4, 4);
        doc->pixelWidth = doc->pixelHeight = 4;
        doc->setFrameCount(6, false);
        std::vector<IntImage> frames;
        // Frame f has its marked pixel at (f % 4, f / 4) with the value 40 + f: frame 1 at (1, 0),
        // frame 2 at (2, 0), frame 5 at (1, 1). The render tests read these places.
        for (int f = 0; f < 6; ++f)
            frames.push_back(testdoc::markedImage(4, 4, std::uint32_t(40 + f), f % 4, f / 4, 1, 1));
        testdoc::addPerFrameLayer(*doc, frames, "art");
        w = std::make_unique<qtAnimationPreviewWindow>(nullptr, &documents);
        w->resize(400, 300);
        w->show();
    }
    // Grabbing the widget runs its painting at once; the picture itself isn't needed.
    void paint() { w->grab(); }
    // Takes the pixel and the angle delta apart, so a test can send either one alone. The event is
    // delivered before sendEvent returns, which is why it can live on the stack.
    void wheel(QPointF at, QPoint pixelDelta, QPoint angleDelta = {}) {
        QWheelEvent e(at, w->mapToGlobal(at.toPoint()), pixelDelta, angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.get(), &e);
    }
};

TEST_F(PreviewWindow, TimerFollowsTheFramesPerSecond) {
    EXPECT_TRUE(w->getTimer()->isActive());
    EXPECT_EQ(w->intervalMs, 250);
    doc->setFramesPerSecond(3.0f);
    // The new rate takes effect at the next tick, which restarts the timer with 1000 / 3 = 333.
    w->tick();
    EXPECT_EQ(w->intervalMs, 333);
    EXPECT_EQ(w->getTimer()->interval(), 333);
    doc->setFramesPerSecond(5000.0f); // 0 ms while running: kept
    w->tick();
    EXPECT_EQ(w->intervalMs, 333);

    // The document still has 5000 frames per second here. A running timer keeps its old interval
    // on 0 ms, but a new window has none to keep and takes 1.
    qtAnimationPreviewWindow fast(nullptr, &documents); // 0 ms at creation: 1
    EXPECT_EQ(fast.intervalMs, 1);
    // Without a document the interval is the fallback of 1000, and a tick leaves the shown frame
    // at -1, meaning none yet.
    DocumentList none;
    qtAnimationPreviewWindow empty(nullptr, &none);
    EXPECT_EQ(empty.intervalMs, 1000);
    empty.tick();
    EXPECT_EQ(empty.shownFrame, -1);
}

TEST_F(PreviewWindow, PlaysTheRangeAndFollowsTheCurrentFrameWhenPaused) {
    doc->animation.customStartFrame = 1;
    doc->animation.customEndFrame = 3;
    doc->animation.animationStyle = ANIMATION_PING_PONG;
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        w->tick();
        shown.push_back(w->shownFrame);
    }
    // Playback starts from frame 0, before the range, and so enters it at 1. It turns after 3, and
    // the direction is still -1 on reaching 1, because the turn belongs to the next step.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 2, 1}));
    EXPECT_EQ(doc->animation.pingPongDirection, -1);

    QTest::keyClick(w.get(), Qt::Key_Space);
    EXPECT_FALSE(w->playing);
    doc->setCurrentFrame(5);
    w->tick();
    // A paused window shows the document's current frame even when it lies outside the custom
    // range 1 .. 3.
    EXPECT_EQ(w->shownFrame, 5);
    QTest::keyClick(w.get(), Qt::Key_Escape); // ignored: the window stays
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w.get(), Qt::Key_Space);
    EXPECT_TRUE(w->playing);
    doc->animation.animationStyle = ANIMATION_FORWARD;
    w->tick(); // resumes after the current frame, within the range
    // Frame 5 is past the range's end, so the next frame is the range's start and not 6 or 0.
    EXPECT_EQ(w->shownFrame, 1);
}

TEST_F(PreviewWindow, ShowsTheRenderedFrame) {
    doc->animation.animationStyle = ANIMATION_FORWARD;
    w->tick();
    ASSERT_EQ(w->shownFrame, 1);
    IntImage expected(4, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    // Frame 1 with its time in seconds, 1 x 0.25 at the 250 ms a frame of this document.
    doc->renderImage(expected, false, RenderTime{1, 0.25f}, nullptr);
    ASSERT_EQ(w->getFrameImage().size(), QSize(4, 4));
    std::uint8_t p[4];
    expected.getPixel8(1, 0, p);
    EXPECT_EQ(w->getFrameImage().pixel(1, 0), qRgba(p[0], p[1], p[2], p[3]));
    // The marked pixel must not be transparent; otherwise two blank images would pass the
    // comparison above.
    EXPECT_NE(p[3], 0);
}

// The first tick comes a frame's time after opening: until then the current frame shows, and
// playback still starts after it.
TEST_F(PreviewWindow, ShowsTheCurrentFrameBeforeTheFirstTick) {
    doc->setCurrentFrame(2);
    qtAnimationPreviewWindow opened(nullptr, &documents);
    IntImage expected(4, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    doc->renderImage(expected, false, RenderTime{2, 0.5f}, nullptr);
    ASSERT_EQ(opened.getFrameImage().size(), QSize(4, 4));
    std::uint8_t p[4];
    expected.getPixel8(2, 0, p);
    EXPECT_NE(p[3], 0);
    EXPECT_EQ(opened.getFrameImage().pixel(2, 0), qRgba(p[0], p[1], p[2], p[3]));
    // The picture is already there, but no frame counts as shown until a tick has run, so the
    // first tick goes on from the current frame 2 to 3.
    EXPECT_EQ(opened.shownFrame, -1);
    opened.tick();
    EXPECT_EQ(opened.shownFrame, 3);
}

TEST_F(PreviewWindow, OverlayButtonsPickTheScaling) {
    // The button rectangles are read after a paint, so they belong to the window's present size.
    paint();
    const auto& buttons = w->getButtonRects();
    EXPECT_EQ(buttons[0].left(), kPreviewMargin);
    // QRect's bottom and right are the last pixel inside, hence the + 1 to get the edge here and
    // for the gap below.
    EXPECT_EQ(buttons[0].bottom() + 1, 300 - kPreviewMargin);
    EXPECT_EQ(buttons[1].left(), buttons[0].right() + 1 + kPreviewButtonGap);
    w->tick();

    // Gives the view a zoom of its own, so that the click on the 2x button has something to reset.
    wheel({200, 120}, {0, 120});
    ASSERT_GT(w->view.zoom, 0.0f);
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, buttons[2].center());
    EXPECT_EQ(w->view.zoomMode, PREVIEW_ZOOM_2X);
    EXPECT_EQ(w->view.zoom, 0.0f);
    EXPECT_EQ(w->view.panOffset, QPointF());
    // Four pixels doubled make 8; the image sits 15 above the window's middle, at (196, 131).
    EXPECT_EQ(w->imageRect(), QRect((400 - 8) / 2, (300 - 8) / 2 - 15, 8, 8));
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, buttons[0].center());
    EXPECT_FALSE(w->playing);
}

TEST_F(PreviewWindow, WheelZoomsAboutThePointerAndRefusesANegativeScale) {
    w->tick();
    const QPointF pointer(170, 90);
    const QRect before = w->imageRect(); // fitted: 250 × 250 at (75, 10)
    wheel(pointer, {0, 120});
    const QRect after = w->imageRect();
    // The pointer's place within the fitted image: (170 - 75) / 250 = 0.38 across and (90 - 10) /
    // 250 = 0.32 down. After the zoom the same fractions must lie within a pixel of the pointer.
    const double u = (pointer.x() - before.x()) / before.width();
    const double v = (pointer.y() - before.y()) / before.height();
    EXPECT_LE(std::abs(after.x() + u * after.width() - pointer.x()), 1.0);
    EXPECT_LE(std::abs(after.y() + v * after.height() - pointer.y()), 1.0);
    EXPECT_GT(after.width(), before.width());

    const float zoom = w->view.zoom;
    const QPointF pan = w->view.panOffset;
    wheel(pointer, {0, -5000}); // a factor of 1 - 3.5
    EXPECT_EQ(w->view.zoom, zoom);
    EXPECT_EQ(w->view.panOffset, pan);
    wheel(pointer, {}, {0, -120}); // the angle delta when no pixel delta comes
    EXPECT_LT(w->view.zoom, zoom);

    // A left drag pans by the pointer's movement.
    const QPointF start = w->view.panOffset;
    QTest::mousePress(w.get(), Qt::LeftButton, {}, QPoint(100, 100));
    // Built by hand to state that the left button is held during the move: a move event has no
    // button of its own, only the set of pressed ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.get(), &move);
    EXPECT_EQ(w->view.panOffset, start + QPointF(30, -10));
}

TEST_F(PreviewWindow, ColourSchemeOfAnOpenWindow) {
    w->tick();
    const QImage plain = w->getFrameImage();
    // The provider is shared by the whole process. It is put back right after the scheme is set
    // and before the ASSERT, which could leave the test early and let later tests see the false
    // monitor.
    const MonitorProfileProvider previous = setMonitorProfileProvider(&adobeMonitor);
    w->setColorScheme(COLOR_SCHEME_SRGB);
    setMonitorProfileProvider(previous);
    ASSERT_EQ(w->getColorManager().valid, 1);
    // Paused on the frame already shown, the tick renders that same frame again. While playing it
    // would go on to the next frame, whose different pixels would satisfy the check without any
    // colour conversion.
    w->playing = false;
    doc->setCurrentFrame(w->shownFrame);
    w->tick();
    EXPECT_NE(w->getFrameImage(), plain);
}

TEST_F(PreviewWindow, StayOnTopSetsTheFlagAndShows) {
    // Hidden first, to prove that setting the flag also shows the window. Qt hides a widget when
    // its window flags change, so the visible window has to be shown again in the second call too.
    w->hide();
    w->setStayOnTop(true);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    w->setStayOnTop(false);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
}

} // namespace
