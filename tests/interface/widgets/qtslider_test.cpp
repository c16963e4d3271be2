// The value slider: the press-to-value mapping, the edit signals of presses and wheel bursts,
// the clamps, and the guards of its two divisions.
#include "interface/widgets/qtslider.h"

#include "support/signallog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const char* const kStarted = "s.editingStarted()";
const char* const kChanged = "s.sliderChanged()";

// The panels' 0-to-1 slider on the default 200-pixel width: the track runs from x 8 to 192.
struct UnitSlider {
    qtSlider slider{nullptr};
    SignalLog log;
    UnitSlider() {
        slider.setRange(0.0f, 1.0f);
        log.watch(&slider, "s");
    }
    void wheel(QPoint angle) {
        QWheelEvent event(QPointF(50, 10), QPointF(50, 10), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &event);
    }
    void drag(int x, Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 10), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    }
};

TEST(Slider, PressSetsTheValueUnderTheMouse) {
    struct Case {
        float min, max; // setRange
        float clampMin, clampMax;
        int x;
        float value; // t = (x - 1 - 8) / 184
    };
    const Case cases[] = {
        {0, 1, 0, 1, 0, 0.0f},          // left of the track
        {0, 1, 0, 1, 9, 0.0f},          // the track's start
        {0, 1, 0, 1, 101, 0.5f},        // 92 / 184
        {0, 1, 0, 1, 193, 1.0f},        // the track's end
        {0, 1, 0, 1, 199, 1.0f},        // right of the track
        {10, 110, 10, 110, 55, 35.0f},  // 46 / 184 = 0.25 of 100, plus 10
        {0, 1, 0.25f, 0.75f, 0, 0.25f}, // clamps hold over the track's ends
        {0, 1, 0.25f, 0.75f, 199, 0.75f},
        {0, 1, 0.25f, 0.75f, 101, 0.5f},
    };
    for (const Case& c : cases) {
        UnitSlider s;
        s.slider.setRange(c.min, c.max);
        s.slider.clampMin = c.clampMin;
        s.slider.clampMax = c.clampMax;
        // Pressing twice: an unchanged value is announced all the same.
        for (int press = 0; press < 2; ++press) {
            QTest::mousePress(&s.slider, Qt::LeftButton, {}, QPoint(c.x, 10));
            QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, QPoint(c.x, 10));
            EXPECT_FLOAT_EQ(s.slider.value, c.value) << c.x;
            EXPECT_EQ(s.log.take(), (std::vector<std::string>{kStarted, kChanged})) << c.x;
        }
    }
}

TEST(Slider, DragFollowsTheMouseUntilRelease) {
    UnitSlider s;
    QTest::mousePress(&s.slider, Qt::RightButton, {}, QPoint(9, 10));
    s.drag(101, Qt::RightButton);
    EXPECT_FLOAT_EQ(s.slider.value, 0.5f);
    QTest::mouseRelease(&s.slider, Qt::RightButton, {}, QPoint(101, 10));
    s.drag(193, Qt::NoButton); // mouse tracking is on: moves without a press still arrive
    EXPECT_FLOAT_EQ(s.slider.value, 0.5f);
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{kStarted, kChanged, kChanged}));
}

TEST(Slider, WheelBurstsAreAppliedTogetherAsOneEdit) {
    UnitSlider s;
    s.slider.setValue(0.2f);
    for (int notch = 0; notch < 3; ++notch) s.wheel(QPoint(0, 120));
    EXPECT_TRUE(s.slider.scrollTimer->isActive());
    EXPECT_FLOAT_EQ(s.slider.value, 0.2f);
    EXPECT_TRUE(s.log.entries().empty());
    s.slider.scrollTimerFired();
    // 360 eighths of a degree × range 1 / (200 × 10)
    EXPECT_NEAR(s.slider.value, 0.38f, 1e-6);
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{kStarted, kChanged}));
    EXPECT_TRUE(s.slider.scrollFinishTimer->isActive());

    // Within the second of rest: the same edit goes on.
    s.wheel(QPoint(0, 120));
    s.slider.scrollTimerFired();
    EXPECT_NEAR(s.slider.value, 0.44f, 1e-6);
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{kChanged}));

    // After it, a new edit; a horizontal wheel turned the same way goes the other way.
    s.slider.scrollFinishTimerFired();
    s.wheel(QPoint(120, 0));
    s.slider.scrollTimerFired();
    EXPECT_NEAR(s.slider.value, 0.38f, 1e-6);
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{kStarted, kChanged}));

    // The clamps hold the wheel too.
    s.wheel(QPoint(0, -120 * 40));
    s.slider.scrollTimerFired();
    EXPECT_EQ(s.slider.value, 0.0f);
}

TEST(Slider, WheelTimersAreWired) {
    UnitSlider s;
    s.wheel(QPoint(0, 120));
    EXPECT_EQ(s.slider.scrollTimer->interval(), 30);
    QElapsedTimer clock;
    clock.start();
    while (s.log.entries().size() < 2 && clock.elapsed() < 3000) QTest::qWait(10);
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{kStarted, kChanged}));
    EXPECT_NEAR(s.slider.value, 0.06f, 1e-6);
    EXPECT_EQ(s.slider.scrollFinishTimer->interval(), 1000);
    while (!s.slider.wheelStarting && clock.elapsed() < 4000) QTest::qWait(20);
    EXPECT_TRUE(s.slider.wheelStarting);
}

TEST(Slider, SetValueClampsSilentlyAndIgnoresNonFiniteValues) {
    UnitSlider s;
    s.slider.setValue(5.0f);
    EXPECT_EQ(s.slider.value, 1.0f);
    s.slider.setValue(-5.0f);
    EXPECT_EQ(s.slider.value, 0.0f);
    s.slider.setValue(0.25f);
    s.slider.setValue(std::numeric_limits<float>::quiet_NaN());
    s.slider.setValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.slider.value, 0.25f);
    s.slider.hasClampMax = false;
    s.slider.setValue(5.0f);
    EXPECT_EQ(s.slider.value, 5.0f);
    EXPECT_TRUE(s.log.entries().empty());
}

TEST(Slider, HandleStandsOverTheValue) {
    UnitSlider s;
    struct Case {
        float value;
        int x; // int(184 × value + 8 − 7.5)
    };
    const Case cases[] = {{1.0f, 184}, {0.0f, 0}, {0.5f, 92}, {0.25f, 46}};
    for (const Case& c : cases) {
        s.slider.setValue(c.value);
        EXPECT_EQ(s.slider.handlePos, QPoint(c.x, 0)) << c.value;
    }
    s.slider.setSliderSize(300, 30);
    s.slider.setValue(1.0f);
    EXPECT_EQ(s.slider.handlePos, QPoint(284, 8)); // int(284 + 8 − 7.5), standing on the bottom
    EXPECT_FLOAT_EQ(s.slider.trackEnd, 292.0f);
}

TEST(Slider, ZeroRangeAndNarrowSliderStayFinite) {
    UnitSlider s;
    s.slider.setRange(3.0f, 3.0f);
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(s.slider.value, 3.0f);
    EXPECT_EQ(s.slider.handlePos.x(), 0); // int(8 − 7.5): the track's start
    s.wheel(QPoint(0, 120));
    s.slider.scrollTimerFired();
    EXPECT_EQ(s.slider.value, 3.0f);

    for (const int width : {16, 10, 0}) {
        UnitSlider narrow;
        narrow.slider.setSliderSize(width, 22);
        QTest::mousePress(&narrow.slider, Qt::LeftButton, {}, QPoint(5, 10));
        EXPECT_EQ(narrow.slider.value, 0.0f) << width;
        narrow.slider.setValue(1.0f);
        EXPECT_EQ(narrow.slider.handlePos.x(), 0) << width;
        narrow.wheel(QPoint(0, 120));
        narrow.slider.scrollTimerFired();
        EXPECT_TRUE(std::isfinite(narrow.slider.value)) << width;
    }
}

} // namespace
