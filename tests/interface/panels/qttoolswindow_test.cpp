// The tools window: one control id per press, the shapes alternative, the preview pair, the
// pixel-size fields and their validators, colours from choosers, the swatch tint and the layout.
#include "interface/panels/qttoolswindow.h"

#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "support/monitorcolor.h"
#include "support/signallog.h"

#include <QFile>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buttons take their size from their images; until those are linked in, buttons of the
// images' screen size (30 x 30) stand in, so the layout and the clicks still have something to
// hit.
struct Tools {
    qtToolsWindow window{nullptr};
    explicit Tools(int height = 40) {
        // The shapes button's alternatives are added by hand, so they get a size whether or not
        // they sit below the panel in the object tree. A button found twice does no harm, because
        // its width is no longer 0 the second time round.
        QList<qtImageButton*> buttons = window.panel->findChildren<qtImageButton*>();
        for (qtImageButton* alternative : window.shapesButton->alternatives)
            buttons.append(alternative);
        // A button that already has a width keeps it, so images that are linked in still decide
        // the size.
        for (qtImageButton* button : buttons)
            if (button->width() == 0) button->setFixedSize(30, 30);
        // The buttons get their sizes before this resize, so the layout pass that grab() sets off
        // works with final widths. The 800 is also the width in which the layout test expects the
        // panel to be centred.
        window.resize(800, height);
        window.grab(); // delivers the resize a hidden widget holds back
    }
};

// The point (5, 5) lies inside a 30 x 30 button. The release follows at once, so this is a plain
// click and not the long press that opens an alternative.
void press(qtImageButton* button) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(ToolsWindow, EachPressReportsItsControlOnce) {
    Tools t;
    qtToolsWindow& w = t.window;
    SignalLog log;
    log.watch(&w, "t");
    // The order matters. The pointer is the last tool pressed, so it is the checked one when it is
    // pressed again below. The grid button comes twice because it toggles: both presses report,
    // and it ends unchecked.
    const std::pair<qtImageButton*, const char*> cases[] = {
        {w.areaSelectButton, "TOOLS_CONTROL_AREA_SELECT"},
        {w.transformButton, "TOOLS_CONTROL_TRANSFORM"},
        {w.pencilButton, "TOOLS_CONTROL_PENCIL"},
        {w.paintButton, "TOOLS_CONTROL_PAINT"},
        {w.maskPaintButton, "TOOLS_CONTROL_MASK_PAINT"},
        {w.fillButton, "TOOLS_CONTROL_FILL"},
        {w.shapesButton, "TOOLS_CONTROL_SHAPES"},
        {w.eraseButton, "TOOLS_CONTROL_ERASE"},
        {w.curvesButton, "TOOLS_CONTROL_CURVES"},
        {w.pointerButton, "TOOLS_CONTROL_POINTER"},
        {w.gridButton, "TOOLS_CONTROL_GRID"},
        {w.gridButton, "TOOLS_CONTROL_GRID"},
    };
    for (const auto& [button, id] : cases) {
        press(button);
        // Comparing the whole list with a single entry catches a doubled signal as well as a
        // missing one.
        EXPECT_EQ(log.take(),
                  (std::vector<std::string>{std::string("t.controlChanged(") + id + ")"}))
            << id;
    }
    // The checked tool again: nothing; exactly one tool stays checked.
    press(w.pointerButton);
    EXPECT_EQ(log.joined(), "");
    // The grid button is left out of this sum because it toggles on its own and is not part of the
    // exclusive tool group.
    int checkedTools = 0;
    for (qtImageButton* b :
         {w.pointerButton, w.areaSelectButton, w.transformButton, w.pencilButton, w.paintButton,
          w.maskPaintButton, w.fillButton, w.shapesButton, w.eraseButton, w.curvesButton})
        checkedTools += b->checked;
    EXPECT_EQ(checkedTools, 1);
    EXPECT_EQ(w.pointerButton->checked, 1);
    EXPECT_EQ(w.gridButton->checked, 0);

    QWidget* caller = nullptr;
    QMRGBColor start;
    // The log entry for this signal holds only the parameter types, so a second connection catches
    // the actual widget and colour.
    QObject::connect(&w, &qtToolsWindow::requestColorPicker, [&](QWidget* c, QMRGBColor color) {
        caller = c;
        start = color;
    });
    w.setBackgroundColor(QMRGBColor(1, 2, 3, 255));
    press(w.backgroundColorButton);
    // The log holds the request and nothing else, so neither setBackgroundColor() nor the press
    // counted as a changed control.
    EXPECT_EQ(log.joined(), "t.requestColorPicker(QWidget*, QMRGBColor)");
    EXPECT_EQ(caller, &w);
    EXPECT_EQ(start, QMRGBColor(1, 2, 3, 255));
}

TEST(ToolsWindow, ShapesAlternativeSwapsTheEllipseInAndOut) {
    Tools t;
    qtToolsWindow& w = t.window;
    qtImageButton* shapes = w.shapesButton;
    // This has to be an ASSERT, since the next line indexes the first alternative.
    ASSERT_EQ(shapes->alternatives.count, 1);
    qtImageButton* ellipse = shapes->alternatives[0];
    EXPECT_EQ(shapes->overlayImage != nullptr, true);
    // The tool is checked before the log starts watching. The reports in the loop therefore come
    // from changing the variant, not from switching to the tool.
    press(shapes);
    SignalLog log;
    log.watch(&w, "t");
    // The first round swaps the ellipse in (variant 1), the second swaps the original shape back
    // (variant 0). Both report the same control id.
    for (const int variant : {1, 0}) {
        QTest::mousePress(shapes, Qt::LeftButton, {}, QPoint(5, 5));
        // Calling longPressed() directly, with the button still held down, opens the alternative
        // without waiting out a timer.
        shapes->longPressed();
        ASSERT_TRUE(ellipse->isVisible());
        // The release goes to the shapes button, where the press began, even though the point lies
        // over the ellipse. The ellipse's geometry is taken as global coordinates, so its centre
        // is mapped into the shapes button's own.
        QTest::mouseRelease(shapes, Qt::LeftButton, {},
                            shapes->mapFromGlobal(ellipse->geometry().center()));
        EXPECT_EQ(log.take(), (std::vector<std::string>{"t.controlChanged(TOOLS_CONTROL_SHAPES)"}));
        EXPECT_EQ(shapes->variant, variant);
        EXPECT_FALSE(ellipse->isVisible());
    }
}

TEST(ToolsWindow, PreviewPairKeepsOneChecked) {
    Tools t;
    qtToolsWindow& w = t.window;
    SignalLog log;
    log.watch(&w, "t");
    // A press on one button of the pair leaves the other one checked, and the reported id names
    // the button that ends up checked. That is why pressing pixelPreviewButton reports
    // TOOLS_CONTROL_HD_PREVIEW.
    press(w.pixelPreviewButton);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"t.controlChanged(TOOLS_CONTROL_HD_PREVIEW)"}));
    EXPECT_EQ(w.hdPreviewButton->checked, 1);
    EXPECT_EQ(w.pixelPreviewButton->checked, 0);
    press(w.hdPreviewButton);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"t.controlChanged(TOOLS_CONTROL_PIXEL_PREVIEW)"}));
    EXPECT_EQ(w.pixelPreviewButton->checked, 1);
    // An x equal to the full width is the right end of the track, which has to give exactly 1.
    w.pixelScaleSlider->setValueFromX(w.pixelScaleSlider->width());
    EXPECT_EQ(w.pixelScaleSlider->value, 1.0f);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"t.controlChanged(TOOLS_CONTROL_PIXEL_SCALE)"}));
}

TEST(ToolsWindow, SizeFieldsCutToTheLimitBeforeReporting) {
    Tools t;
    qtToolsWindow& w = t.window;
    // The last two arguments are the limits, 500 for the width and 400 for the height. The call
    // comes before the log watches, so only the typing below is recorded.
    w.setPixelSize(100, 80, 500, 400);
    EXPECT_EQ(w.pixelWidthEdit->text(), "100");
    EXPECT_EQ(w.pixelHeightEdit->text(), "80");
    SignalLog log;
    log.watch(&w, "t");
    // The probe writes down both field texts at the moment the "about to change" signal arrives.
    // Its note lands between the two signals, which proves that the text was already cut by then.
    log.setProbe([&](const std::string& entry) {
        if (entry == "t.pixelScaleControlAboutToChange()")
            log.note("width " + w.pixelWidthEdit->text().toStdString() + " height " +
                     w.pixelHeightEdit->text().toStdString());
    });
    // With everything selected, the first key replaces "100", so the field reads 6 and then 60.
    // Each key gives its own pair of signals.
    w.pixelWidthEdit->selectAll();
    QTest::keyClicks(w.pixelWidthEdit, "60");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"t.pixelScaleControlAboutToChange()", "width 6 height 80",
                                        "t.controlChanged(TOOLS_CONTROL_PIXEL_WIDTH)",
                                        "t.pixelScaleControlAboutToChange()", "width 60 height 80",
                                        "t.controlChanged(TOOLS_CONTROL_PIXEL_WIDTH)"}));
    // The third digit makes 600, which is over the limit of 500. The field already reads 500 when
    // the first signal goes out, so no listener sees 600.
    QTest::keyClicks(w.pixelWidthEdit, "0");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"t.pixelScaleControlAboutToChange()", "width 500 height 80",
                                        "t.controlChanged(TOOLS_CONTROL_PIXEL_WIDTH)"}));
    w.pixelHeightEdit->selectAll();
    // The limit of 400 is passed at 900, with one key still to come, and the text must be back at
    // 400 after that key too. Several signal pairs are logged on the way, so only the last entry
    // is checked.
    QTest::keyClicks(w.pixelHeightEdit, "9000");
    EXPECT_EQ(w.pixelHeightEdit->text(), "400");
    EXPECT_EQ(log.entries().back(), "t.controlChanged(TOOLS_CONTROL_PIXEL_HEIGHT)");

    // The validators: 1 to max(100000, limit), in the C locale whatever the default locale.
    const QLocale previous;
    // The German default is in force only while the second window is built, when widgets and
    // validators pick up their locale. It is put back at once so that later tests are unaffected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Tools german;
    QLocale::setDefault(previous);
    // The text is taken by value because validate() wants a QString it may modify.
    const auto accepts = [](QLineEdit* edit, QString text) {
        int pos = 0;
        return edit->validator()->validate(text, pos) == QValidator::Acceptable;
    };
    QLineEdit* width = german.window.pixelWidthEdit;
    // In a German locale this would read as one thousand with a group separator; the C locale
    // refuses it.
    EXPECT_FALSE(accepts(width, "1.000"));
    EXPECT_FALSE(accepts(width, "0"));
    EXPECT_TRUE(accepts(width, "100000"));
    EXPECT_FALSE(accepts(width, "100001"));
    // The width limit of 200000 raises that field's top to max(100000, 200000). The height limit
    // of 20 leaves its top at max(100000, 20) = 100000, so 100001 is still refused there.
    german.window.setPixelSize(10, 10, 200000, 20);
    EXPECT_TRUE(accepts(width, "200000"));
    EXPECT_FALSE(accepts(german.window.pixelHeightEdit, "100001"));
}

TEST(ToolsWindow, RefreshingSizesMakesNoObjects) {
    Tools t;
    // Validators are QObjects too, so a new one parented to the field on each refresh would show
    // up in this recursive count.
    const int before = t.window.findChildren<QObject*>().size();
    // Sizes and limits differ from round to round, so no call can pass by finding nothing to do.
    for (int i = 0; i < 1000; ++i) t.window.setPixelSize(i + 1, i + 2, 1000 + i, 2000 + i);
    EXPECT_EQ(t.window.findChildren<QObject*>().size(), before);
}

TEST(ToolsWindow, ChoosersConnectedBySignatureDeliverOpaqueColours) {
    Tools t;
    qtToolsWindow& w = t.window;
    qtColorChooser popup(nullptr);
    // String-based connections are resolved only at run time, and a renamed slot makes connect()
    // return false instead of failing to compile. The ASSERTs turn that into a test failure.
    ASSERT_TRUE(
        QObject::connect(&popup, SIGNAL(editingStarted()), &w, SLOT(colorAboutToStartChanging())));
    ASSERT_TRUE(QObject::connect(&popup, SIGNAL(colorChanged()), &w, SLOT(colorChosen())));
    ASSERT_TRUE(
        QObject::connect(&popup, SIGNAL(disconnecting()), &w, SLOT(colorChooserDisconnecting())));
    qtColorChooser docked(nullptr);
    ASSERT_TRUE(QObject::connect(&docked, SIGNAL(colorChanged()), &w, SLOT(paintColorChosen())));
    SignalLog log;
    log.watch(&w, "t");
    // The alpha of 100 must come out as 255, both in the window's colour and in the chooser
    // itself.
    popup.setColor(QMRGBColor(10, 20, 30, 100), true);
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "t.controlAboutToStartChanging(TOOLS_CONTROL_BACKGROUND_COLOR)",
                              "t.controlChanged(TOOLS_CONTROL_BACKGROUND_COLOR)"}));
    EXPECT_EQ(w.backgroundColor, QMRGBColor(10, 20, 30, 255));
    EXPECT_EQ(popup.color.a, 255.0f);
    // Only colorChanged() of this chooser is connected, so no "about to start" entry is expected.
    // An alpha of 0 becomes opaque as well.
    docked.setColor(QMRGBColor(40, 50, 60, 0), true);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"t.controlChanged(TOOLS_CONTROL_PAINT_COLOR)"}));
    EXPECT_EQ(w.paintColor(), QMRGBColor(40, 50, 60, 255));
    // A call that does not come from a chooser changes nothing.
    w.colorChosen();
    EXPECT_EQ(log.joined(), "");
    // The background undo step reaches the swatch through its sink.
    BackgroundColorSink& sink = w;
    sink.showBackgroundColor(QMRGBColor(7, 8, 9, 255));
    EXPECT_EQ(w.backgroundColor, QMRGBColor(7, 8, 9, 255));
}

TEST(ToolsWindow, SwatchIsTintedForTheMonitorOnlyWhenSchemesConvert) {
    for (const int scheme : {COLOR_SCHEME_NONE, COLOR_SCHEME_MONITOR, COLOR_SCHEME_ADOBE_RGB}) {
        // Each scheme gets a fresh window, so no tint is left over from the round before.
        Tools t;
        qtToolsWindow& w = t.window;
        qtImageButton* swatch = w.backgroundColorButton;
        if (swatch->upImage->isNull()) {
            // The tint mask's stand-in: opaque over the whole button.
            *swatch->upImage = QImage(60, 60, QImage::Format_ARGB32);
            swatch->upImage->fill(Qt::white);
            *swatch->downImage = *swatch->upImage;
        }
        w.colorManager.setScheme(scheme);
        w.setBackgroundColor(QMRGBColor(200, 100, 50, 255));
        const QImage shot = w.grab().toImage();
        const QPoint centre = swatch->mapTo(&w, swatch->rect().center());
        const QColor want = expectedMonitorColor(w.colorManager, 200, 100, 50);
        // Without this check the test would also pass if the conversion changed nothing.
        if (scheme == COLOR_SCHEME_ADOBE_RGB) EXPECT_NE(want.red(), 200);
        EXPECT_EQ(shot.pixelColor(centre), want) << scheme;
        // The conversion is for display only: the stored colour keeps the values it was given.
        EXPECT_EQ(w.backgroundColor, QMRGBColor(200, 100, 50, 255));
    }
}

TEST(ToolsWindow, HandLayoutIsCentredRowOfGroups) {
    Tools t(40);
    qtToolsWindow& w = t.window;
    const std::vector<qtImageButton*> tools = {
        w.pointerButton,   w.areaSelectButton, w.transformButton, w.pencilButton, w.paintButton,
        w.maskPaintButton, w.fillButton,       w.shapesButton,    w.eraseButton,  w.curvesButton};
    for (std::size_t i = 0; i < tools.size(); ++i) {
        // Each tool is 30 wide with a gap of 2, hence the step of 32, and y is (40 - 30) / 2 = 5.
        // Positions are relative to the panel, so the window's width does not enter into them.
        EXPECT_EQ(tools[i]->pos(), QPoint(int(i) * 32, 5)) << i;
    }
    // The last tool ends at 9 * 32 + 30 = 318, and a gap of 24 sets the next group apart, giving
    // 342.
    EXPECT_EQ(w.hdPreviewButton->pos(), QPoint(342, 5));
    EXPECT_EQ(w.pixelPreviewButton->pos(), QPoint(374, 5));
    EXPECT_EQ(w.pixelScaleSlider->geometry(), QRect(406, (40 - 22) / 2, 100, 22));
    // The slider ends at 406 + 100 = 506, and a gap of 2 gives 508. The field is 26 high, so y is
    // (40 - 26) / 2 = 7.
    EXPECT_EQ(w.pixelWidthEdit->geometry(), QRect(508, 7, 46, 26));
    EXPECT_EQ(w.sizeSeparator->x(), 558);
    // The separator's width is read from the widget, so the positions after it are derived from it
    // and not written as fixed numbers.
    const int heightX = 558 + w.sizeSeparator->width() + 4;
    EXPECT_EQ(w.pixelHeightEdit->geometry(), QRect(heightX, 7, 46, 26));
    EXPECT_EQ(w.gridButton->pos(), QPoint(heightX + 46 + 24, 5));
    EXPECT_EQ(w.backgroundColorButton->pos(), QPoint(heightX + 46 + 24 + 32, 5));
    const int panelWidth = heightX + 46 + 24 + 32 + 30;
    EXPECT_EQ(w.panel->geometry(), QRect((800 - panelWidth) / 2, 0, panelWidth, 40));
}

} // namespace
