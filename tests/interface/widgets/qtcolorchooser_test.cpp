// The colour chooser: HSV derivation, typed text, the gradient through the dialog seam, the
// palette limit and row count as tables; then the painted widget driven by mouse and wheel.
#include "interface/widgets/qtcolorchooser.h"

#include "interface/widgets/qtimagebutton.h"
#include "support/dialoganswerer.h"
#include "support/monitorcolor.h"
#include "support/signallog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QMArray<QMRGBColor> colors(std::initializer_list<QMRGBColor> list) {
    return QMArray<QMRGBColor>::fromStdVector(std::vector<QMRGBColor>(list));
}

std::vector<int> indices(const QMArray<int>& list) {
    return list.toStdVector();
}

const QMRGBColor kBlack(0, 0, 0, 255), kWhite(255, 255, 255, 255), kRed(255, 0, 0, 255),
    kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kGrey(127.5f, 127.5f, 127.5f, 255);

// Builds one mouse event and delivers it synchronously, without a real cursor or a shown window.
// The global position is worked out from where the widget stands at that moment, so it changes if
// the widget moves between two calls.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports the buttons still held after the event: none once the button is released. A move
    // names no button of its own, so it carries the drag in the held state alone.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(widget, QEvent::MouseButtonPress, pos, button, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, pos, button, modifiers);
}

void wheel(QWidget* widget, QPoint pos, QPoint angle) {
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angle,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The docked chooser's shape: 270 wide, one palette row.
struct DockedChooser {
    qtColorChooser chooser{nullptr};
    DockedChooser() {
        // The order matters to the tests: size and palette first, then a grab(), which renders the
        // widget without showing it. The rectangles that the mouse tests aim at are read after
        // that render.
        chooser.resize(270, 200);
        chooser.setPalette(colors({kRed, kGreen, kBlue, kWhite, kBlack}));
        chooser.grab();
    }
    QPoint swatch(int i) const { return chooser.swatchRects[i].center(); }
};

TEST(ColorChooser, DerivesHsvWithRedWinningTies) {
    struct Case {
        QMRGBColor rgb;
        float hueDegrees, saturation, value;
    };
    // Worked for (51, 102, 204): blue is largest and the spread is 153, so hue is 60 * (4 + (51 -
    // 102) / 153) = 220 degrees, saturation 153 / 204 = 0.75 and value 204 / 255 = 0.8. For (255,
    // 0, 127.5) the formula for red gives 60 * (0 - 127.5) / 255 = -30, which has to be moved up
    // to 330.
    const Case cases[] = {
        {{0, 0, 0, 255}, 0, 0, 0},
        {{128, 128, 128, 255}, 0, 0, 128 / 255.0f},
        {{255, 0, 0, 255}, 0, 1, 1},
        {{255, 255, 0, 255}, 60, 1, 1},  // red and green tie
        {{255, 0, 255, 255}, 300, 1, 1}, // red and blue tie
        {{0, 255, 0, 255}, 120, 1, 1},
        {{0, 0, 255, 255}, 240, 1, 1},
        {{255, 0, 127.5f, 255}, 330, 1, 1}, // negative hue wraps
        {{51, 102, 204, 255}, 220, 0.75f, 0.8f},
    };
    for (const Case& c : cases) {
        const ChooserHsv hsv = chooserHsvOf(c.rgb);
        EXPECT_NEAR(hsv.hue * 360.0f, c.hueDegrees, 0.01) << c.rgb.r << " " << c.rgb.g;
        EXPECT_NEAR(hsv.saturation, c.saturation, 0.01) << c.rgb.r;
        EXPECT_NEAR(hsv.value, c.value, 0.01) << c.rgb.r;
        EXPECT_LT(hsv.hue, 1.0f);
    }
    qtColorChooser chooser(nullptr);
    chooser.setColor(QMRGBColor(51, 102, 204, 51), false);
    EXPECT_NEAR(chooser.hue * 360.0f, 220.0f, 0.01);
    EXPECT_NEAR(chooser.alpha, 0.2f, 0.001);
    EXPECT_EQ(chooser.hexEdit->text(), "#3366cc");
    EXPECT_EQ(chooser.hueEdit->text(), "220.0");
    EXPECT_EQ(chooser.saturationEdit->text(), "0.75");
}

TEST(ColorChooser, ReadsTypedTextInEveryMode) {
    struct Case {
        ColorTextMode mode;
        std::vector<const char*> texts; // red green blue, hue saturation value, or hex
        QMRGBColor expected;
    };
    // Hex text is read in pairs. A lone pair is repeated as a grey, so ab gives 171 three times;
    // with more digits an unfinished pair counts as 0, so fff gives (255, 0, 0). A character that
    // is no hex digit reads as 0 in its place: 1z is 1 * 16 + 0 = 16. Digits after the third pair
    // are ignored. In the RGB rows out-of-range numbers are clamped to 0 to 255, and text that is
    // not a finite number becomes 0.
    const Case cases[] = {
        {COLOR_TEXT_HEX, {"#ab"}, {171, 171, 171, 255}},
        {COLOR_TEXT_HEX, {"#ff8000"}, {255, 128, 0, 255}},
        {COLOR_TEXT_HEX, {"ff"}, {255, 255, 255, 255}},
        {COLOR_TEXT_HEX, {"#fff"}, {255, 0, 0, 255}},
        {COLOR_TEXT_HEX, {"1z0000"}, {16, 0, 0, 255}},
        {COLOR_TEXT_HEX, {"#1"}, {0, 0, 0, 255}},
        {COLOR_TEXT_HEX, {"##ff"}, {15, 0, 0, 255}}, // one '#' dropped, the other reads 0
        {COLOR_TEXT_HEX, {"#0102030405"}, {1, 2, 3, 255}},
        {COLOR_TEXT_RGB, {"300", "-4", "12.5"}, {255, 0, 12.5f, 255}},
        {COLOR_TEXT_RGB, {"nan", "inf", "12abc"}, {0, 0, 0, 255}},
        {COLOR_TEXT_RGB, {" 7 ", "", "1e30"}, {7, 0, 255, 255}},
        {COLOR_TEXT_HSV, {"240", "0.5", "1"}, {127.5f, 127.5f, 255, 255}},
        {COLOR_TEXT_HSV, {"0", "50", "1"}, {255, 0, 0, 255}}, // saturation 50 is taken as 1
        {COLOR_TEXT_HSV, {"720", "nan", "-1"}, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        qtColorChooser chooser(nullptr);
        // The starting alpha of 40 differs from the 255 expected in the table, so the check also
        // shows that typing a colour makes it opaque.
        chooser.setColor(QMRGBColor(9, 9, 9, 40), false);
        chooser.setTextMode(c.mode);
        std::vector<QLineEdit*> edits;
        if (c.mode == COLOR_TEXT_RGB)
            edits = {chooser.redEdit, chooser.greenEdit, chooser.blueEdit};
        if (c.mode == COLOR_TEXT_HSV)
            edits = {chooser.hueEdit, chooser.saturationEdit, chooser.valueEdit};
        if (c.mode == COLOR_TEXT_HEX) edits = {chooser.hexEdit};
        // QLineEdit emits neither textEdited() nor editingFinished() from setText(), so the fields
        // can be filled one by one. The log starts afterwards and holds what Return causes.
        for (std::size_t i = 0; i < edits.size(); ++i) edits[i]->setText(c.texts[i]);
        SignalLog log;
        log.watch(&chooser, "c");
        // Return in the last field must take in the text of the whole group, not just that field,
        // as one edit with one pair of signals.
        QTest::keyClick(edits.back(), Qt::Key_Return);
        EXPECT_EQ(log.joined(), "c.editingStarted() c.colorChanged()") << c.texts[0];
        EXPECT_EQ(chooser.color, c.expected) << c.texts[0];
    }
}

TEST(ColorChooser, ModeButtonCyclesAndFieldsFollowTheColour) {
    qtColorChooser chooser(nullptr);
    chooser.resize(270, 200);
    chooser.setTextMode(COLOR_TEXT_HSV);
    chooser.hueEdit->setText("120");
    chooser.saturationEdit->setText("1");
    chooser.valueEdit->setText("0.5");
    QTest::keyClick(chooser.valueEdit, Qt::Key_Return);
    QTest::mousePress(chooser.modeButton, Qt::LeftButton);
    EXPECT_EQ(chooser.textMode, COLOR_TEXT_HEX);
    EXPECT_EQ(chooser.modeButton->text(), "Hex");
    QTest::mousePress(chooser.modeButton, Qt::LeftButton);
    EXPECT_EQ(chooser.textMode, COLOR_TEXT_RGB);
    // The chooser is never shown, so isVisible() would be false for its children. isVisibleTo()
    // asks whether the field would appear if the chooser did.
    EXPECT_FALSE(chooser.hueEdit->isVisibleTo(&chooser));
    EXPECT_TRUE(chooser.redEdit->isVisibleTo(&chooser));
    EXPECT_EQ(chooser.redEdit->text(), "0");
    // Hue 120 at saturation 1 and value 0.5 gives green 0.5 * 255 = 127.5; the field shows it with
    // the fraction cut off, not rounded up.
    EXPECT_EQ(chooser.greenEdit->text(), "127");
    EXPECT_EQ(chooser.blueEdit->text(), "0");
}

// The gradient dialog answered through the seam: the step count is typed into the form.
DialogReply typeSteps(const DialogRequest& request, const char* steps) {
    EXPECT_EQ(request.kind, DIALOG_OK_CANCEL);
    auto* edit = request.content ? request.content->findChild<QLineEdit*>() : nullptr;
    if (!edit) {
        ADD_FAILURE() << "no step field";
        return {0, {}};
    }
    edit->setText(steps);
    // setText() alone does not emit editingFinished(), so the signal that a user's Tab or Return
    // would cause is emitted by hand before OK is answered.
    emit edit->editingFinished();
    return {1, {}};
}

TEST(ColorChooser, GradientThroughTheDialog) {
    const QMRGBColor x(10, 200, 30, 255);
    struct Case {
        const char* name;
        QMArray<QMRGBColor> palette;
        std::vector<int> selection; // in selection order
        int reply;                  // 1 OK, 0 cancel
        const char* steps;
        bool result;
        QMArray<QMRGBColor> expected;
        std::vector<int> expectedSelection;
        QMRGBColor current;
    };
    // The run goes in palette order whatever the selection order: {2, 0} on white, x, black still
    // starts from white. It is placed at the earlier end, so x between the ends moves behind it,
    // and the kGrey already in the first palette is not kept a second time. Five steps have four
    // gaps of 255 / 4 = 63.75. The new selection is the first and last index of the run, 1 and 1 +
    // 5 - 1 = 5, and its first colour becomes current. Equal ends fail even with OK.
    const Case cases[] = {
        {"black before white",
         colors({kBlack, x, kWhite, kGrey}),
         {0, 2},
         1,
         "3",
         true,
         colors({kBlack, kGrey, kWhite, x}),
         {0, 2},
         kBlack},
        {"white before black",
         colors({kWhite, x, kBlack}),
         {2, 0},
         1,
         "3",
         true,
         colors({kWhite, kGrey, kBlack, x}),
         {0, 2},
         kWhite},
        {"five steps after another colour",
         colors({x, kBlack, kWhite}),
         {1, 2},
         1,
         "5",
         true,
         colors({x,
                 kBlack,
                 {63.75f, 63.75f, 63.75f, 255},
                 kGrey,
                 {191.25f, 191.25f, 191.25f, 255},
                 kWhite}),
         {1, 5},
         kBlack},
        {"equal ends",
         colors({kRed, kRed, kBlue}),
         {0, 1},
         1,
         "3",
         false,
         colors({kRed, kRed, kBlue}),
         {},
         kBlack},
        {"cancelled",
         colors({kBlack, x, kWhite}),
         {0, 2},
         0,
         "3",
         false,
         colors({kBlack, x, kWhite}),
         {},
         kBlack},
    };
    for (const Case& c : cases) {
        qtColorChooser chooser(nullptr);
        chooser.resize(270, 200);
        chooser.setPalette(c.palette);
        chooser.grab();
        chooser.selectedSwatches.release();
        for (int index : c.selection) chooser.selectedSwatches.append(index);
        SignalLog log;
        log.watch(&chooser, "c");
        ScriptedDialogAnswerer answerer;
        const int reply = c.reply;
        const char* steps = c.steps;
        answerer.replyBy([reply, steps](const DialogRequest& request) {
            return reply == 1 ? typeSteps(request, steps) : DialogReply{0, {}};
        });
        EXPECT_EQ(chooser.showGradientDialog(chooser.selectedColors()), c.result) << c.name;
        EXPECT_EQ(chooser.palette.toStdVector(), c.expected.toStdVector()) << c.name;
        // One paletteChanged() covers the whole change. The current colour moves to the start of
        // the run without a colorChanged(), and a refused or cancelled gradient is silent.
        EXPECT_EQ(log.joined(), c.result ? "c.paletteChanged()" : "") << c.name;
        if (c.result) {
            EXPECT_EQ(indices(chooser.selectedSwatches), c.expectedSelection) << c.name;
            EXPECT_EQ(chooser.color, c.current) << c.name;
        }
    }
}

TEST(ColorChooser, PaletteLimitKeeps128AndReportsTheCut) {
    std::vector<QMRGBColor> many;
    for (int i = 0; i < 130; ++i) many.push_back(QMRGBColor(float(i), 0, 0, 255));
    QMArray<QMRGBColor> palette = QMArray<QMRGBColor>::fromStdVector(many);
    QMArray<int> selection = QMArray<int>::fromStdVector({3, 126, 127, 129});
    // With 127 as the last allowed index, 130 colours shrink to 128 and the result is the number
    // removed, 2. The selection is cut one place earlier: 127 and 129 go, 126 stays.
    EXPECT_EQ(enforcePaletteLimitOn(palette, selection, 127), 2);
    EXPECT_EQ(palette.count, 128);
    EXPECT_EQ(palette.last(), QMRGBColor(127, 0, 0, 255));
    EXPECT_EQ(indices(selection), (std::vector<int>{3, 126}));
    EXPECT_EQ(enforcePaletteLimitOn(palette, selection, 127), 0);
    EXPECT_EQ(enforcePaletteLimitOn(palette, selection, -1), 0);

    qtColorChooser chooser(nullptr);
    SignalLog log;
    log.watch(&chooser, "c");
    EXPECT_EQ(chooser.setPalette(QMArray<QMRGBColor>::fromStdVector(many)), 2);
    EXPECT_EQ(chooser.palette.count, 128);
    EXPECT_EQ(chooser.setPalette(colors({kRed})), 0);
    EXPECT_EQ(log.joined(), "c.paletteChanged() c.paletteChanged()");
}

TEST(ColorChooser, PaletteRowCount) {
    struct Case {
        int width, count, rows;
    };
    // The results fit one cell more than there are colours, at 14 cells per row for width 270: 13
    // + 1 fills one row, 14 + 1 needs a second, and 127 + 1 = 128 needs ten. A narrow, zero or
    // negative width still counts as one cell per row, so 4 colours take 5 rows and an empty
    // palette takes 1.
    const Case cases[] = {
        {10, 0, 1},   {10, 4, 5},   {25, 0, 1},     {25, 3, 4},  {270, 0, 1},
        {270, 13, 1}, {270, 14, 2}, {270, 127, 10}, {-50, 2, 3}, {0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paletteRowCountFor(c.width, c.count), c.rows) << c.width << " " << c.count;
    qtColorChooser chooser(nullptr);
    chooser.resize(270, 100);
    chooser.palette = QMArray<QMRGBColor>::fromStdVector(std::vector<QMRGBColor>(14));
    EXPECT_EQ(chooser.paletteRowCount(), 2);
}

TEST(ColorChooser, ClicksSelectSwatchesAndTheMenuOffersTheGradientForTwo) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    SignalLog log;
    log.watch(&c, "c");
    click(&c, d.swatch(1));
    EXPECT_EQ(c.color, kGreen);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"c.editingStarted()", "c.editingStarted()",
                                                    "c.colorChanged()"}));
    // The selection is read after a fresh render, here and after the left clicks that follow.
    c.grab();
    EXPECT_EQ(indices(c.selectedSwatches), (std::vector<int>{1}));
    // Shift adds the clicked swatch itself and not the range up to it: 2 lies between 1 and 3 and
    // stays out.
    click(&c, d.swatch(3), Qt::ShiftModifier);
    c.grab();
    EXPECT_EQ(indices(c.selectedSwatches), (std::vector<int>{1, 3}));
    EXPECT_EQ(c.selectedColors().toStdVector(), (std::vector<QMRGBColor>{kGreen, kWhite}));

    ScriptedDialogAnswerer answerer;
    bool gradientOffered = false;
    answerer.replyBy([&](const DialogRequest& request) {
        EXPECT_EQ(request.kind, DIALOG_MENU);
        // Action 0 deletes and action 1 is the gradient, so the test relies on the order of the
        // menu's actions. The reply -1 closes the menu without a choice.
        gradientOffered = request.menu->actions().at(1)->isVisible();
        return DialogReply{-1, {}};
    });
    click(&c, d.swatch(0), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(gradientOffered);
    EXPECT_EQ(c.color, kWhite); // a right click picks nothing

    click(&c, d.swatch(4), Qt::ControlModifier);
    c.grab();
    EXPECT_EQ(indices(c.selectedSwatches), (std::vector<int>{1, 3, 4}));
    answerer.replyBy([&](const DialogRequest& request) {
        gradientOffered = request.menu->actions().at(1)->isVisible();
        return DialogReply{0, {}}; // delete
    });
    // With three swatches selected the gradient is hidden, as it needs two ends. Delete acts on
    // the selected 1, 3 and 4 and not on swatch 0 under the pointer, which leaves red and blue.
    click(&c, d.swatch(0), Qt::NoModifier, Qt::RightButton);
    EXPECT_FALSE(gradientOffered);
    EXPECT_EQ(c.palette.toStdVector(), (std::vector<QMRGBColor>{kRed, kBlue}));
    EXPECT_EQ(c.selectedSwatches.count, 0);

    click(&c, d.swatch(0));
    c.grab();
    EXPECT_EQ(indices(c.selectedSwatches), (std::vector<int>{0}));
}

TEST(ColorChooser, AddButtonAppendsTheCurrentColourOnce) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    c.setColor(QMRGBColor(1, 2, 3, 255), false);
    SignalLog log;
    log.watch(&c, "c");
    // The second click finds the colour already in the palette, so the count goes from 5 to 6 and
    // stays there, yet both clicks emit the same two signals.
    click(&c, c.addSwatchRect.center());
    click(&c, c.addSwatchRect.center());
    EXPECT_EQ(c.palette.count, 6);
    EXPECT_EQ(c.palette.last(), QMRGBColor(1, 2, 3, 255));
    EXPECT_EQ(log.joined(), "c.editingStarted() c.paletteChanged() c.editingStarted() "
                            "c.paletteChanged()");
}

TEST(ColorChooser, DraggingASwatchMovesItStepByStep) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    SignalLog log;
    log.watch(&c, "c");
    sendMouse(&c, QEvent::MouseButtonPress, d.swatch(0), Qt::LeftButton);
    c.grab();
    log.clear();
    // Two pixels to the side still lies on swatch 0 and changes nothing. Reaching swatch 1 gives
    // green, red, blue and reaching swatch 2 gives green, blue, red, with one paletteChanged() per
    // place moved. The selection travels with the colour from 0 to 2.
    sendMouse(&c, QEvent::MouseMove, d.swatch(0) + QPoint(2, 0), Qt::LeftButton);
    sendMouse(&c, QEvent::MouseMove, d.swatch(1), Qt::LeftButton);
    sendMouse(&c, QEvent::MouseMove, d.swatch(2), Qt::LeftButton);
    sendMouse(&c, QEvent::MouseButtonRelease, d.swatch(2), Qt::LeftButton);
    EXPECT_EQ(log.joined(), "c.paletteChanged() c.paletteChanged()");
    EXPECT_EQ(c.palette.toStdVector(),
              (std::vector<QMRGBColor>{kGreen, kBlue, kRed, kWhite, kBlack}));
    EXPECT_EQ(indices(c.selectedSwatches), (std::vector<int>{2}));
    c.grab();
    EXPECT_EQ(indices(c.selectedSwatches), (std::vector<int>{2}));
}

TEST(ColorChooser, FieldPicksSaturationDownAndValueLeft) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    c.setColor(kBlue, false);
    const QRect field = c.fieldRect;
    ASSERT_TRUE(field.isValid());
    SignalLog log;
    log.watch(&c, "c");
    std::vector<std::string> seen;
    log.setProbe([&](const std::string& entry) {
        if (entry == "c.editingStarted()") seen.push_back(std::to_string(int(c.color.b)));
    });
    click(&c, field.topLeft() + QPoint(3, 3));
    EXPECT_EQ(log.joined(), "c.editingStarted() c.colorChanged()");
    EXPECT_EQ(seen, (std::vector<std::string>{"255"})); // announced before the write
    EXPECT_FLOAT_EQ(c.saturation, 0.0f);
    EXPECT_FLOAT_EQ(c.value, 1.0f);
    EXPECT_EQ(c.color, kWhite);
    // The opposite corner is saturation 1 and value 0, which is black. Neither white nor black has
    // a hue of its own, so the 240 degrees must be kept from before and not derived from the
    // colour again.
    click(&c, field.bottomRight());
    EXPECT_FLOAT_EQ(c.saturation, 1.0f);
    EXPECT_FLOAT_EQ(c.value, 0.0f);
    EXPECT_NEAR(c.hue * 360.0f, 240.0f, 0.01);

    // Dragging from the field past the hue bar stays a field pick.
    sendMouse(&c, QEvent::MouseButtonPress, field.center(), Qt::LeftButton);
    sendMouse(&c, QEvent::MouseMove, c.hueRect.center(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(c.saturation, 1.0f);
    EXPECT_NEAR(c.hue * 360.0f, 240.0f, 0.01);
    sendMouse(&c, QEvent::MouseButtonRelease, c.hueRect.center(), Qt::LeftButton);
    // The hue bar: its left usable end is hue 0.
    click(&c, QPoint(c.hueRect.left(), c.hueRect.center().y()));
    EXPECT_FLOAT_EQ(c.hue, 0.0f);
    // Hue 0 would not show in a black colour. The drag just before left saturation at 1 and value
    // above 0, so red stands out over equal green and blue.
    EXPECT_GT(c.color.r, c.color.g);
    EXPECT_EQ(c.color.g, c.color.b);
}

TEST(ColorChooser, WheelBurstsAnnounceOncePerPause) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    c.setColor(QMRGBColor(0, 0, 128, 255), false);
    const float startValue = c.value;
    SignalLog log;
    log.watch(&c, "c");
    const QPoint over = c.fieldRect.center();
    // The three events are gathered to 360 across and -360 down, and nothing is changed or
    // announced until the timer fires. The timer slots are called directly, so the test does not
    // wait for real time.
    for (int i = 0; i < 3; ++i) wheel(&c, over, QPoint(120, -120));
    EXPECT_TRUE(c.scrollTimer->isActive());
    EXPECT_EQ(log.joined(), "");
    c.scrollTimerFired();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"c.editingStarted()", "c.colorChanged()"}));
    // right() - left() is the width less one, so the divisor is ten times the width. For a field
    // 250 wide one unit is 0.3 / 2500 = 0.00012, and the gathered 360 units raise the value by
    // 0.0432. Pure blue starts at saturation 1, so the other axis has no room left.
    const float step = 0.3f / float((c.fieldRect.right() - c.fieldRect.left()) * 10 + 10);
    EXPECT_NEAR(c.value, startValue + step * 360.0f, 1e-5);
    EXPECT_NEAR(c.saturation, 1.0f, 1e-6); // clamped
    EXPECT_EQ(c.horizontalScroll, 0.0f);
    // The finish timer has not fired yet, so this belongs to the same edit and is not announced
    // again. Once scrollFinishTimerFired() has run, the next wheel step starts a new edit.
    wheel(&c, over, QPoint(0, 120));
    c.scrollTimerFired();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"c.colorChanged()"}));
    c.scrollFinishTimerFired();
    wheel(&c, c.hueRect.center(), QPoint(0, 120));
    const float hueBefore = c.hue;
    c.scrollTimerFired();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"c.editingStarted()", "c.colorChanged()"}));
    const float s = 0.3f / float((c.hueRect.right() - c.hueRect.left()) * 10 + 10);
    EXPECT_NEAR(c.hue, hueBefore + s * 120.0f, 1e-5);
}

TEST(ColorChooser, AdobeRgbConvertsOnlyWhatIsPainted) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    const QMRGBColor stored(200, 60, 30, 255);
    c.palette[2] = stored;
    c.setColor(kRed, false);
    c.displayColorManager.setScheme(COLOR_SCHEME_ADOBE_RGB);
    // Without an active conversion the painted and the stored colour would agree, and the test
    // would prove nothing.
    ASSERT_TRUE(c.displayColorManager.convertsForDisplay());
    const QImage shot = c.grab().toImage();
    const QColor want = expectedMonitorColor(c.displayColorManager, 200, 60, 30);
    EXPECT_NE(want.red(), 200);
    const QColor got = shot.pixelColor(c.swatchRects[2].center());
    EXPECT_EQ(got, want) << got.name().toStdString();
    EXPECT_EQ(c.palette[2], stored);
    EXPECT_EQ(c.color, kRed);
}

// A chooser that has never painted, in c's state: its first paint is what c must show.
QImage freshGrabOf(const qtColorChooser& c) {
    qtColorChooser fresh(nullptr);
    fresh.resize(c.size());
    fresh.setPalette(c.palette);
    fresh.setColor(c.color, false);
    // Set after setColor(), because black, white and greys hold no hue and the values c has kept
    // could not be recovered from its RGB. The text fields are then refreshed to show the copied
    // numbers.
    fresh.hue = c.hue;
    fresh.saturation = c.saturation;
    fresh.value = c.value;
    fresh.updateTextFields();
    fresh.selectedSwatches = c.selectedSwatches;
    fresh.displayColorManager.setScheme(c.displayColorManager.scheme);
    return fresh.grab().toImage();
}

// The grab's pixel at a widget position, whatever the device pixel ratio.
QRgb grabbedPixel(qtColorChooser& c, QPoint p) {
    const QImage shot = c.grab().toImage();
    return shot.pixel((QPointF(p) * shot.devicePixelRatioF()).toPoint());
}

// The device ratio is the process's own (QT_SCALE_FACTOR=2 runs this at ratio 2).
TEST(ColorChooser, KeptFieldAndHueBarMatchAFreshPaintAfterEveryChange) {
    DockedChooser d;
    qtColorChooser& c = d.chooser;
    // Checks one state twice: a paint that may reuse kept pixels has to equal the first paint of a
    // new chooser, and a repaint with nothing changed has to equal the one before.
    const auto expectFresh = [&](const char* step) {
        const QImage painted = c.grab().toImage();
        EXPECT_EQ(painted, freshGrabOf(c)) << step;
        EXPECT_EQ(c.grab().toImage(), painted) << step << ", painted again";
    };
    expectFresh("first paint");

    // Black puts the marker at the field's top right; the bottom left shows the hue itself.
    const QPoint hueSample(c.fieldRect.left() + 2, c.fieldRect.bottom() - 2);
    const QRgb redHue = grabbedPixel(c, hueSample);
    click(&c, c.hueRect.center());
    ASSERT_GT(c.hue, 0.4f);
    const QRgb newHue = grabbedPixel(c, hueSample);
    EXPECT_NE(newHue, redHue);
    EXPECT_GT(qGreen(newHue), qRed(newHue));
    expectFresh("hue bar pick");
    c.setColor(kBlue, false);
    expectFresh("colour set");

    c.resize(260, 230);
    expectFresh("wider and taller");
    c.resize(270, 60); // no room for the field
    expectFresh("no field");
    c.resize(260, 230);
    expectFresh("field back");

    // The scheme changes neither size nor hue, so it has to count as a reason of its own for
    // painting the field again, both when it is switched on and when it is switched off.
    c.displayColorManager.setScheme(COLOR_SCHEME_ADOBE_RGB);
    ASSERT_TRUE(c.displayColorManager.convertsForDisplay());
    const QRgb converted = grabbedPixel(c, hueSample);
    expectFresh("Adobe RGB");
    c.displayColorManager.setScheme(COLOR_SCHEME_NONE);
    EXPECT_NE(grabbedPixel(c, hueSample), converted);
    expectFresh("scheme none again");
}

TEST(ColorChooser, TinyChooserPaintsPicksAndScrolls) {
    for (const QSize size : {QSize(10, 40), QSize(1, 1), QSize(30, 60)}) {
        qtColorChooser c(nullptr);
        c.resize(size);
        c.setPalette(colors({kRed, kGreen, kBlue}));
        c.grab();
        for (const QPoint p : {QPoint(0, 0), QPoint(5, 30), QPoint(9, 39), QPoint(5, 10)}) {
            click(&c, p);
            sendMouse(&c, QEvent::MouseButtonPress, p, Qt::LeftButton);
            sendMouse(&c, QEvent::MouseMove, p + QPoint(1, 3), Qt::LeftButton);
            sendMouse(&c, QEvent::MouseButtonRelease, p, Qt::LeftButton);
            wheel(&c, p, QPoint(120, 120));
            c.scrollTimerFired();
            c.grab();
        }
        // An empty QRect has right() equal to left() - 1, for which a divisor like the one in the
        // wheel test, (right - left) * 10 + 10, is 0. Picks and scrolls must not let an infinity
        // or NaN from such a division into the colour state.
        EXPECT_TRUE(std::isfinite(c.hue) && std::isfinite(c.saturation) && std::isfinite(c.value));
    }
}

TEST(ColorChooser, PopUpDragsOnlyWhenMovable) {
    for (const bool movable : {false, true}) {
        qtColorChooser c(nullptr);
        c.resize(270, 200);
        c.move(100, 100);
        c.grab();
        c.movable = movable;
        const QPoint start(60, 20);
        sendMouse(&c, QEvent::MouseButtonPress, start, Qt::LeftButton);
        EXPECT_EQ(c.movingWindow, movable);
        sendMouse(&c, QEvent::MouseMove, start + QPoint(10, 5), Qt::LeftButton);
        const QPoint expected = movable ? QPoint(110, 105) : QPoint(100, 100);
        EXPECT_EQ(c.pos(), expected);
        // The cursor now stands at the anchor again: no further motion.
        sendMouse(&c, QEvent::MouseMove, start, Qt::LeftButton);
        EXPECT_EQ(c.pos(), expected);
        sendMouse(&c, QEvent::MouseButtonRelease, start, Qt::LeftButton);
        EXPECT_FALSE(c.movingWindow);
    }
}

TEST(ColorChooser, GlobalChooserIsClearedByItsDestructor) {
    auto* chooser = new qtColorChooser(nullptr);
    qtColorChooser other(nullptr);
    setGlobalColorChooser(chooser);
    EXPECT_EQ(globalColorChooser(), chooser);
    delete chooser;
    EXPECT_EQ(globalColorChooser(), nullptr);
    // The destructor clears the pointer only if it names the object being destroyed: the
    // short-lived third chooser must leave other registered. The last line empties the global
    // before the next test.
    setGlobalColorChooser(&other);
    { qtColorChooser third(nullptr); }
    EXPECT_EQ(globalColorChooser(), &other);
    setGlobalColorChooser(nullptr);
}

TEST(ColorChooser, DropperButtonRequestsDropperInput) {
    qtColorChooser c(nullptr);
    c.resize(270, 200);
    SignalLog log;
    log.watch(&c, "c");
    QTest::mouseClick(c.dropperButton, Qt::LeftButton, {}, QPoint(0, 0));
    // A button without its image is 0 x 0, so the release falls outside it.
    if (c.dropperButton->width() > 0) EXPECT_EQ(log.joined(), "c.requestDropperInput()");
    // Raises the button's signal by name, which does not depend on the button having a size. The
    // log may already hold the same request from the mouse click, so the text is searched and not
    // compared as a whole.
    QMetaObject::invokeMethod(c.dropperButton, "buttonClicked");
    EXPECT_NE(log.joined().find("c.requestDropperInput()"), std::string::npos);
}

} // namespace
