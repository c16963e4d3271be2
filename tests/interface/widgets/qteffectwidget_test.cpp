// The effect rows' layout, the check mark, the slider row, the direction dial and the wheel over
// rows inside a scrolling panel.
#include "interface/widgets/qteffectwidgetangle.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qteffectwidgetinput.h"
#include "interface/widgets/qteffectwidgetlabel.h"
#include "interface/widgets/qteffectwidgetslider.h"
#include "interface/widgets/qteffectwidgettextedit.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "std_core/data/qmparameter.h"
#include "support/signallog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kWidth = 200;

// A row laid out at kWidth, its geometry and every child's rectangle, laid out a second time.
void expectStableLayout(qtEffectWidget* row, const std::vector<QWidget*>& children) {
    // Laying out a second time at the same width must change nothing. This catches a layout that
    // builds on its own earlier result, for example by adding an offset to a child's current
    // position.
    const QRect first = row->geometry();
    std::vector<QRect> rects;
    for (QWidget* c : children) rects.push_back(c->geometry());
    row->layoutForWidth(kWidth);
    EXPECT_EQ(row->geometry(), first);
    for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->geometry(), rects[i]);
}

TEST(EffectWidgetLayout, EveryRowPlacesItsChildrenFromTheirSizes) {
    QMParameter choice("Mode");
    choice.initChoice({"A", "B"}, 0);
    qtEffectWidgetDropdown dropdown(nullptr, &choice);
    // Caption sizes depend on the font, so they are read before the layout and the expected
    // rectangles are computed from them, not written as fixed numbers. Most rows below do the
    // same.
    const QSize dl = dropdown.label->size();
    dropdown.layoutForWidth(kWidth);
    {
        const int h = std::max(26, dl.height());
        EXPECT_EQ(dropdown.size(), QSize(kWidth, h));
        EXPECT_EQ(dropdown.label->pos(), QPoint(0, (h - dl.height()) / 2));
        // The box starts 10 pixels after the caption and ends one pixel short of the row's edge:
        // with a caption 40 wide, x is 50 and the width 200 - 50 - 1 = 149. Both children are
        // centred in the taller of the two heights.
        const int x = dl.width() + 10;
        EXPECT_EQ(dropdown.comboBox->geometry(), QRect(x, (h - 26) / 2, kWidth - x - 1, 26));
        expectStableLayout(&dropdown, {dropdown.label, dropdown.comboBox});
    }

    QMParameter number("Radius");
    number.initInt(3, true, true, 0, 10);
    qtEffectWidgetInput input(nullptr, &number);
    const QSize il = input.label->size();
    input.layoutForWidth(kWidth);
    {
        const int h = std::max(26, il.height());
        EXPECT_EQ(input.height(), h);
        // 200 - 6 - label width exceeds the 130-pixel cap: one field of 130 - 6.
        EXPECT_EQ(input.lineEdits[0]->geometry(), QRect(kWidth - 124, (h - 26) / 2, 124, 26));
        expectStableLayout(&input, {input.label, input.lineEdits[0]});
    }
    QMArray<int> ids;
    ids.append(0);
    ids.append(1);
    qtEffectWidgetInput pair(nullptr, "Offset", ids, {});
    pair.layoutForWidth(kWidth);
    // 130 / 2 - 6 = 59 each, right-aligned with a 6-pixel gap.
    EXPECT_EQ(pair.lineEdits[0]->geometry().x(), kWidth - 2 * 59 - 6);
    EXPECT_EQ(pair.lineEdits[1]->geometry(), QRect(kWidth - 59, pair.lineEdits[1]->y(), 59, 26));

    QMParameter amount("Amount");
    amount.initDouble(0.5, true, true, 0.0, 1.0);
    amount.displayHint = QMParameter::HINT_SLIDER;
    qtEffectWidgetSlider slider(nullptr, &amount);
    const QSize sl = slider.label->size();
    // The slider keeps its own height, so the row takes the larger of slider and caption height
    // and gives the slider all the width left after a 4-pixel gap.
    const int sliderHeight = slider.slider->height();
    slider.layoutForWidth(kWidth);
    {
        const int h = std::max(sliderHeight, sl.height());
        EXPECT_EQ(slider.height(), h);
        const int x = sl.width() + 4;
        EXPECT_EQ(slider.slider->geometry(),
                  QRect(x, (h - sliderHeight) / 2, kWidth - x, sliderHeight));
        expectStableLayout(&slider, {slider.label, slider.slider});
    }

    qtEffectWidgetCheckmark check(nullptr, QStringLiteral("Inner"), false);
    const QSize cl = check.label->size();
    const QSize cb = check.button->size();
    check.layoutForWidth(kWidth);
    {
        const int h = std::max(cb.height(), cl.height());
        EXPECT_EQ(check.size(), QSize(kWidth, h));
        EXPECT_EQ(check.button->pos(), QPoint(0, (h - cb.height()) / 2));
        EXPECT_EQ(check.label->pos(), QPoint(cb.width() + 4, (h - cl.height()) / 2));
        expectStableLayout(&check, {check.label, check.button});
        // Done after the stability check because it lays the row out anew: at width 10 button and
        // caption do not fit, and the row must grow rather than cut the caption off.
        check.layoutForWidth(10);
        EXPECT_EQ(check.width(), cb.width() + 4 + cl.width()); // widened to the caption's edge
    }

    QMParameter direction("Direction");
    direction.initPoint2D({1.0f, 0.0f});
    qtEffectWidgetAngle angle(nullptr, &direction);
    const QSize al = angle.label->size();
    angle.layoutForWidth(kWidth);
    {
        const int h = std::max(60, al.height());
        EXPECT_EQ(angle.size(), QSize(kWidth, h));
        EXPECT_EQ(angle.dialRect, QRect(al.width() + 9, 0, 60, 60));
        EXPECT_EQ(angle.label->pos(), QPoint(0, (h - al.height()) / 2));
        expectStableLayout(&angle, {angle.label});
    }

    qtEffectWidgetLabel label(nullptr, QStringLiteral("Shadow"));
    const QSize ll = label.label->size();
    label.layoutForWidth(kWidth);
    EXPECT_EQ(label.size(), QSize(kWidth, ll.height()));
    EXPECT_EQ(label.label->pos(), QPoint(0, 0));

    qtEffectWidgetTextEdit text(nullptr, QStringLiteral("Hello"));
    EXPECT_EQ(text.textEdit->height(), 78);
    text.layoutForWidth(kWidth);
    EXPECT_EQ(text.size(), QSize(kWidth, 78));
    EXPECT_EQ(text.textEdit->geometry(), QRect(0, 0, kWidth, 78));
    EXPECT_EQ(text.textEdit->toPlainText(), "Hello");
}

TEST(EffectWidgetCheckmark, CaptionPressActsAsButtonPress) {
    for (const bool onCaption : {false, true}) {
        QMParameter flag("Inner");
        flag.initBool();
        qtEffectWidgetCheckmark row(nullptr, &flag);
        row.layoutForWidth(kWidth);
        SignalLog log;
        log.watch(&row, "r");
        std::vector<bool> inside;
        // The probe reads the parameter while the signal is being emitted. One false in the list
        // shows both that aboutToChange() came once and that it came before the write, so a
        // listener can still save the old value.
        log.setProbe([&](const std::string& e) {
            if (e == "r.aboutToChange()") inside.push_back(flag.getBool());
        });
        if (onCaption)
            QTest::mousePress(row.label, Qt::LeftButton, {}, QPoint(2, 2));
        else
            QTest::mousePress(row.button, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(log.take(), (std::vector<std::string>{"r.aboutToChange()", "r.checkToggled()"}))
            << onCaption;
        EXPECT_EQ(inside, std::vector<bool>{false}) << onCaption;
        EXPECT_TRUE(flag.getBool()) << onCaption;
        EXPECT_EQ(row.button->checked, 1) << onCaption;
    }
}

TEST(EffectWidgetCheckmark, SetCheckedWritesAndEmitsNothing) {
    QMParameter flag("Inner");
    flag.initBool();
    qtEffectWidgetCheckmark row(nullptr, &flag);
    SignalLog log;
    log.watch(&row, "r");
    // Setting the state from code updates both the parameter and the button but stays silent,
    // unlike a press.
    row.setChecked(true);
    EXPECT_TRUE(flag.getBool());
    EXPECT_EQ(row.button->checked, 1);
    EXPECT_TRUE(log.entries().empty());
    // A press beside both is passed on.
    row.layoutForWidth(kWidth);
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(kWidth - 2, 2));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(flag.getBool());
}

TEST(EffectWidgetCheckmark, FreeRowForwardsTheButton) {
    // This row is built without a parameter. A press gives checkToggled() alone, without the
    // aboutToChange() seen with a bound row.
    qtEffectWidgetCheckmark row(nullptr, QStringLiteral("Loop"), true);
    EXPECT_EQ(row.button->checked, 1);
    SignalLog log;
    log.watch(&row, "r");
    QTest::mousePress(row.button, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(log.joined(), "r.checkToggled()");
    EXPECT_EQ(row.button->checked, 0);
}

TEST(EffectWidgetSlider, RangeFromTheLimitsAndAnnounceBeforeWrite) {
    QMParameter amount("Amount");
    amount.initDouble(0.25, false, false, 0.0, 2.0);
    qtEffectWidgetSlider row(nullptr, &amount);
    EXPECT_FLOAT_EQ(row.slider->rangeMin, 0.0f);
    EXPECT_FLOAT_EQ(row.slider->rangeMax, 2.0f);
    EXPECT_FLOAT_EQ(row.slider->value, 0.25f);
    EXPECT_EQ(row.slider->focusPolicy(), Qt::NoFocus);
    row.layoutForWidth(kWidth);
    SignalLog log;
    log.watch(&row, "r");
    std::vector<double> inside;
    log.setProbe([&](const std::string& e) {
        if (e == "r.editingStarted()") inside.push_back(amount.getDouble());
    });
    // Half way along a range of 0 to 2 is about 1.0, and the tolerance allows for the slider's own
    // geometry. The parameter, however, must equal the slider's float exactly once that is widened
    // to double.
    QTest::mousePress(row.slider, Qt::LeftButton, {}, QPoint(row.slider->width() / 2, 10));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"r.editingStarted()", "r.sliderChanged()"}));
    EXPECT_EQ(inside, std::vector<double>{0.25});
    EXPECT_DOUBLE_EQ(amount.getDouble(), double(row.slider->value));
    EXPECT_NEAR(amount.getDouble(), 1.0, 0.05);
    QTest::mouseRelease(row.slider, Qt::LeftButton, {}, QPoint(row.slider->width() / 2, 10));
}

TEST(EffectWidgetSlider, EqualLimitsAreSafe) {
    QMParameter amount("Amount");
    // The range is zero wide, so there is no scale to divide by when a position and a value are
    // converted into each other. The press must still leave exactly 1.0 and not NaN.
    amount.initDouble(1.0, true, true, 1.0, 1.0);
    qtEffectWidgetSlider row(nullptr, &amount);
    row.layoutForWidth(kWidth);
    QTest::mousePress(row.slider, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_DOUBLE_EQ(amount.getDouble(), 1.0);
    QTest::mouseRelease(row.slider, Qt::LeftButton, {}, QPoint(30, 10));
}

// A laid-out dial row and the pointer position that gives an offset d from the dial's centre
// (presses are read 2 pixels up and left of where they land).
struct Dial {
    // Member order matters: the row works on p through a pointer and the log watches the row.
    // Members are destroyed in reverse, so the log goes first and the parameter last.
    QMParameter p{"Direction"};
    std::unique_ptr<qtEffectWidgetAngle> row;
    SignalLog log;
    Dial(Point2f start, int hint) {
        p.initPoint2D(start);
        p.displayHint = hint;
        row = std::make_unique<qtEffectWidgetAngle>(nullptr, &p);
        row->layoutForWidth(kWidth);
        log.watch(row.get(), "r");
    }
    // center() of a 60-pixel QRect is left + 29, not 30, and the added 2 cancels the shift of the
    // presses.
    QPoint at(int dx, int dy) const { return row->dialRect.center() + QPoint(2 + dx, 2 + dy); }
};

TEST(EffectWidgetAngle, PressesMapOntoTheDial) {
    struct Case {
        int hint;
        Point2f start;
        QPoint d;
        float x, y; // stored, screen orientation
    };
    // With hint 0 the offset is divided by the knob's travel of 23 pixels: (6, 8) gives (6/23,
    // 8/23). (15, 20) is 25 long, more than 23, so it is cut to length 1, (0.6, 0.8). With hint 5
    // the offset is brought to length 1: (3, 4) is divided by 5. At the centre there is no
    // direction to take, so the start (0, 2), which is (0, -2) on screen, is kept as (0, -1).
    const Case cases[] = {
        {0, {0, 0}, {23, 0}, 1.0f, 0.0f},
        {0, {0, 0}, {0, 23}, 0.0f, 1.0f},
        {0, {0, 0}, {-10, 0}, -10.0f / 23.0f, 0.0f},
        {0, {0, 0}, {6, 8}, 6.0f / 23.0f, 8.0f / 23.0f},
        {0, {0, 0}, {15, 20}, 0.6f, 0.8f}, // beyond the travel: length 1
        {0, {0.5f, 0.5f}, {0, 0}, 0.0f, 0.0f},
        {5, {0, 0}, {3, 4}, 0.6f, 0.8f},
        {5, {0, 2}, {0, 0}, 0.0f, -1.0f}, // the centre keeps the unit direction
    };
    for (const Case& c : cases) {
        Dial dial(c.start, c.hint);
        QTest::mousePress(dial.row.get(), Qt::LeftButton, {}, dial.at(c.d.x(), c.d.y()));
        EXPECT_NEAR(dial.row->directionX, c.x, 1e-6) << c.d.x() << "," << c.d.y();
        EXPECT_NEAR(dial.row->directionY, c.y, 1e-6) << c.d.x() << "," << c.d.y();
        EXPECT_NEAR(dial.p.getPoint2D().x, c.x, 1e-6);
        EXPECT_NEAR(dial.p.getPoint2D().y, -c.y, 1e-6);
        EXPECT_EQ(dial.log.joined(), "r.editingStarted() r.valueChanged()");
        EXPECT_TRUE(dial.row->dragging);
    }
}

TEST(EffectWidgetAngle, DragsMovesAndPressesOutside) {
    Dial dial({0.0f, 1.0f}, 0);
    EXPECT_FLOAT_EQ(dial.row->directionY, -1.0f); // the parameter's y points up
    // A press beside the dial is passed on and starts nothing.
    QTest::mousePress(dial.row.get(), Qt::LeftButton, {}, QPoint(kWidth - 1, 59));
    // The press was not on the dial, so no drag is under way and the move must leave the parameter
    // alone.
    QTest::mouseMove(dial.row.get(), dial.at(5, 5));
    EXPECT_TRUE(dial.log.entries().empty());
    EXPECT_FLOAT_EQ(dial.p.getPoint2D().y, 1.0f);

    QTest::mousePress(dial.row.get(), Qt::LeftButton, {}, dial.at(0, 0));
    dial.log.clear();
    QMouseEvent move(QEvent::MouseMove, dial.at(100, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(dial.row.get(), &move);
    EXPECT_EQ(dial.log.take(), std::vector<std::string>{"r.valueChanged()"});
    // 100 pixels is far past the travel of 23, so the direction stops at length 1. The drag
    // continues outside the dial, and its move emits valueChanged() without a second
    // editingStarted().
    EXPECT_FLOAT_EQ(dial.row->directionX, 1.0f);
    EXPECT_FLOAT_EQ(dial.p.getPoint2D().x, 1.0f);
    QTest::mouseRelease(dial.row.get(), Qt::LeftButton, {}, dial.at(100, 0));
    EXPECT_FALSE(dial.row->dragging);
    // This event still claims that the left button is held. It has to be ignored because the
    // release ended the drag, so the event's buttons alone must not be enough to move the knob.
    QMouseEvent later(QEvent::MouseMove, dial.at(-20, 0), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dial.row.get(), &later);
    EXPECT_TRUE(dial.log.entries().empty());
    EXPECT_FLOAT_EQ(dial.row->directionX, 1.0f);
}

TEST(EffectWidgetAngle, KnobFollowsTheDirection) {
    qtEffectWidgetAngle row(nullptr, QStringLiteral("Light"), Point2f{0.0f, 0.5f}, false);
    EXPECT_FALSE(row.unitDirection);
    row.layoutForWidth(kWidth);
    EXPECT_FLOAT_EQ(row.directionY, -0.5f);
    // Dial left L = caption width + 9, centre (L + 29, 29); knob at
    // (cx + 0 * 23 - 7 + 0.5, cy - 0.5 * 23 - 7 + 0.5) = (L + 22.5, 11).
    const int left = row.label->width() + 9;
    EXPECT_EQ(row.knobTopLeft(), QPointF(left + 22.5, 11.0));
    SignalLog log;
    log.watch(&row, "r");
    // 23 pixels to the right is the full travel, so the knob's x grows by 23 to left + 45.5 while
    // y returns to the middle, 29 - 7 + 0.5 = 22.5.
    QTest::mousePress(&row, Qt::LeftButton, {}, row.dialRect.center() + QPoint(2 + 23, 2));
    EXPECT_EQ(log.joined(), "r.editingStarted() r.valueChanged()");
    EXPECT_EQ(row.knobTopLeft(), QPointF(left + 29 + 23 - 7 + 0.5, 22.5));
}

TEST(EffectWidgetWheel, WheelOverRowsScrollsThePanel) {
    QScrollArea area;
    area.resize(kWidth + 30, 100);
    auto* content = new QWidget;
    content->resize(kWidth, 1000);
    QMParameter choice("Mode");
    // Index 1 of three leaves a choice on either side, so a step in either direction by the combo
    // box would be noticed at the end.
    choice.initChoice({"A", "B", "C"}, 1);
    auto* dropdown = new qtEffectWidgetDropdown(content, &choice);
    dropdown->layoutForWidth(kWidth);
    QMParameter amount("Amount");
    amount.initDouble(0.5, true, true, 0.0, 1.0);
    auto* slider = new qtEffectWidgetSlider(content, &amount);
    slider->layoutForWidth(kWidth);
    slider->move(0, 40);
    area.setWidget(content);
    // Shown so that the scroll area lays itself out; content 1000 high in an area of 100 then
    // gives the bar a range, which the assertion checks before the loop relies on it.
    area.show();
    SignalLog log;
    log.watch(dropdown, "d");
    log.watch(slider, "s");
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    int before = bar->value();
    for (QWidget* target :
         {static_cast<QWidget*>(dropdown->comboBox), static_cast<QWidget*>(slider->slider)}) {
        QWheelEvent wheel(QPointF(10, 10), target->mapToGlobal(QPoint(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Qt passes a wheel on to the parents only when it came from the window system.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify() is called directly because sendEvent() would clear the spontaneous mark again.
        // The control must leave the event unused so that it climbs to the scroll area, where a
        // downward turn raises the bar's value.
        qApp->notify(target, &wheel);
        EXPECT_GT(bar->value(), before);
        before = bar->value();
    }
    // An idle timer shows that the slider did not even gather the wheel movement for later; the
    // unchanged values alone would not prove that.
    EXPECT_FALSE(slider->slider->scrollTimer->isActive());
    EXPECT_EQ(choice.getChoiceIndex(), 1);
    EXPECT_DOUBLE_EQ(amount.getDouble(), 0.5);
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
