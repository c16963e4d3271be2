/*
 * Drives qtSizeDialog the way a user would, with typed keys and mouse clicks on its public
 * widgets, then compares field texts, returned numbers, info sentences and geometry with expected
 * values. A dialog is built from width, height, ratio, mode and maximum size; the mode decides how
 * the three fields influence one another and what pixelRatio() returns. In the new-project mode a
 * resolution has to be chosen before the fields are on view, so those tests go through
 * chooseResolution first. Helpers turn the fields into one comparable value and restore the
 * default locale afterwards.
 */
#include "interface/app/qtsizedialog.h"

#include "support/commalocale.h"
#include "support/typing.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Holds the raw texts rather than parsed numbers, so an emptied field ("") stays distinct from "0"
// and the formatting of a ratio such as "6.82667" is checked too.
struct Fields {
    std::string width, height, ratio;
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints a failed comparison as
// "128 / 64 / 2"; without it the message would be a dump of bytes.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << f.width << " / " << f.height << " / " << f.ratio;
}

Fields fieldsOf(const qtSizeDialog& dialog) {
    return {dialog.widthEdit->text().toStdString(), dialog.heightEdit->text().toStdString(),
            dialog.ratioEdit->text().toStdString()};
}

// Shown (hidden) to the dialog, whether or not the dialog itself is on screen.
bool shown(const QWidget* widget) {
    // A null pointer counts as not shown, so callers can pass widgets that may not exist at that
    // stage.
    return widget && !widget->isHidden();
}

// Works only while the choice is on view: the click makes the dialog clear both button pointers,
// and a second call needs Back first. The ASSERT leaves this helper alone, so a calling test
// carries on after a failure here.
void chooseResolution(qtSizeDialog& dialog, bool dynamic) {
    ASSERT_TRUE(dialog.standardButton && dialog.dynamicButton);
    QTest::mouseClick(dynamic ? dialog.dynamicButton : dialog.standardButton, Qt::LeftButton);
}

// Sets the application's default locale for a test: validators would follow it unless told
// otherwise.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous_); }

private:
    // Default-constructed, it copies the default locale in force at that moment. Members are
    // initialised before the constructor body runs, so this is the old default and not the one
    // about to be set.
    QLocale previous_;
};

TEST(SizeDialog, TypedFieldsKeepProportionsAndTheMaximum) {
    enum Field { WIDTH, HEIGHT, RATIO };
    struct Step {
        Field field;
        const char* text;
    };
    // The numbers are passed to the constructor as they stand. A maxSize of -1 or 0 leaves the
    // ratio unlimited in these cases; the steps are typed in order before the fields are compared.
    struct Case {
        const char* name;
        int mode, width, height;
        float ratio;
        int maxSize;
        std::vector<Step> steps;
        Fields expected;
    };
    // In the export modes the fields hold the scaled size, and typing one derives the others from
    // the opening size: height 16 of 32 gives ratio 0.5, hence width 64 * 0.5 = 32. When resizing,
    // width and height stay independent and only the ratio gives way, so that the longer side
    // times the ratio stays within the maximum: 200 * 10 = 2000 fits, 300 * 10 does not and the
    // ratio drops to 2048 / 300 = 6.82667. An emptied width counts as 0 for the other fields but
    // is itself left empty.
    const Case cases[] = {
        {"export opens scaled", SIZE_MODE_EXPORT, 64, 32, 2.0f, -1, {}, {"128", "64", "2"}},
        {"export width", SIZE_MODE_EXPORT, 64, 32, 2.0f, -1, {{WIDTH, "64"}}, {"64", "32", "1"}},
        {"export ratio", SIZE_MODE_EXPORT, 64, 32, 2.0f, -1, {{RATIO, "3"}}, {"192", "96", "3"}},
        {"export height",
         SIZE_MODE_EXPORT,
         64,
         32,
         2.0f,
         -1,
         {{HEIGHT, "16"}},
         {"32", "16", "0.5"}},
        // 64 / 1.3333334f (the single-precision aspect) is just below 48 and truncates.
        {"single-precision aspect",
         SIZE_MODE_EXPORT,
         64,
         48,
         1.0f,
         -1,
         {{WIDTH, "64"}},
         {"64", "47", "1"}},
        {"export selected",
         SIZE_MODE_EXPORT_SELECTED,
         10,
         20,
         1.0f,
         -1,
         {{HEIGHT, "50"}},
         {"25", "50", "2.5"}},
        {"empty width", SIZE_MODE_EXPORT, 64, 32, 2.0f, -1, {{WIDTH, ""}}, {"", "0", "0"}},
        {"from image",
         SIZE_MODE_NEW_FROM_IMAGE,
         100,
         50,
         10.0f,
         2048,
         {{WIDTH, "40"}},
         {"40", "20", "0.4"}},
        {"resize within maximum",
         SIZE_MODE_RESIZE_PROJECT,
         100,
         50,
         10.0f,
         2048,
         {{WIDTH, "200"}},
         {"200", "50", "10"}},
        {"resize width over maximum",
         SIZE_MODE_RESIZE_PROJECT,
         100,
         50,
         10.0f,
         2048,
         {{WIDTH, "300"}},
         {"300", "50", "6.82667"}},
        {"resize ratio over maximum",
         SIZE_MODE_RESIZE_PROJECT,
         100,
         50,
         10.0f,
         2048,
         {{RATIO, "30"}},
         {"100", "50", "20.48"}},
        {"resize height over maximum",
         SIZE_MODE_RESIZE_PROJECT,
         50,
         100,
         10.0f,
         2048,
         {{RATIO, "30"}},
         {"50", "100", "20.48"}},
        {"resize huge ratio",
         SIZE_MODE_RESIZE_PROJECT,
         100,
         50,
         10.0f,
         2048,
         {{RATIO, "1e9"}},
         {"100", "50", "20.48"}},
        {"resize without maximum",
         SIZE_MODE_RESIZE_PROJECT,
         100,
         50,
         10.0f,
         0,
         {{RATIO, "30"}},
         {"100", "50", "30"}},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, because derived values depend on the opening size and on
        // what was typed earlier.
        qtSizeDialog dialog(nullptr, c.width, c.height, c.ratio, c.mode, c.maxSize);
        for (const Step& step : c.steps) {
            QLineEdit* edit = step.field == WIDTH    ? dialog.widthEdit
                              : step.field == HEIGHT ? dialog.heightEdit
                                                     : dialog.ratioEdit;
            typeInto(edit, step.text, false);
        }
        EXPECT_EQ(fieldsOf(dialog), c.expected) << c.name;
    }
}

// One dialog goes through choice, dynamic, Back and standard in that order. Later expectations
// rely on texts typed in earlier steps, so the blocks can't be reordered.
TEST(SizeDialog, NewProjectChoosesTheResolutionFirstAndKeepsTheMaximum) {
    qtSizeDialog dialog(nullptr, 100, 50, 10.0f, SIZE_MODE_NEW_PROJECT, kMaxImageSize);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "New Project");

    // The choice: only the two big buttons and Cancel.
    ASSERT_TRUE(dialog.standardButton && dialog.dynamicButton);
    EXPECT_TRUE(shown(dialog.standardButton) && shown(dialog.dynamicButton));
    EXPECT_EQ(dialog.standardButton->size(), QSize(130, 130));
    EXPECT_TRUE(shown(dialog.cancelButton));
    for (const QWidget* hidden : std::vector<const QWidget*>{
             dialog.okButton, dialog.backButton, dialog.infoLabel, dialog.widthEdit,
             dialog.heightEdit, dialog.ratioEdit, dialog.widthLabel})
        EXPECT_FALSE(shown(hidden));

    chooseResolution(dialog, true);
    // Once a choice is made the pointers are null, so nothing below may use them until Back has
    // brought the buttons back.
    EXPECT_EQ(dialog.standardButton, nullptr);
    EXPECT_EQ(dialog.dynamicButton, nullptr);
    for (const QWidget* visible : std::vector<const QWidget*>{
             dialog.okButton, dialog.backButton, dialog.cancelButton, dialog.infoLabel,
             dialog.widthEdit, dialog.heightEdit, dialog.ratioEdit, dialog.ratioLabel})
        EXPECT_TRUE(shown(visible));
    EXPECT_TRUE(dialog.dynamicResolution);
    EXPECT_FLOAT_EQ(dialog.pixelRatio(), 10.0f);
    // The high-resolution size is the pixel size times the ratio: 100 * 10 by 50 * 10.
    EXPECT_EQ(dialog.infoLabel->text(),
              "This creates a base high-resolution size of 1000 x 500 and sets the pixelated "
              "resolution to 100 x 50 (maximum allowed high-resolution size: 2048).");

    typeInto(dialog.ratioEdit, "30", false);
    // 100 * 30 = 3000 exceeds 2048, so the ratio is cut to 2048 / 100 = 20.48. The width typed
    // next, 64, gives about 1311 and leaves that ratio alone.
    EXPECT_EQ(fieldsOf(dialog), (Fields{"100", "50", "20.48"}));
    typeInto(dialog.widthEdit, "64", false);

    QTest::mouseClick(dialog.backButton, Qt::LeftButton);
    // Asserted rather than expected, since the next choice clicks through these pointers.
    ASSERT_TRUE(dialog.standardButton && dialog.dynamicButton);
    EXPECT_FALSE(shown(dialog.okButton));
    EXPECT_FALSE(shown(dialog.infoLabel));
    EXPECT_FALSE(shown(dialog.widthEdit));

    chooseResolution(dialog, false);
    EXPECT_FALSE(dialog.dynamicResolution);
    EXPECT_FALSE(shown(dialog.ratioEdit));
    EXPECT_FALSE(shown(dialog.ratioLabel));
    EXPECT_TRUE(shown(dialog.okButton) && shown(dialog.infoLabel));
    // The fields kept what was typed before Back; the standard choice has no ratio.
    EXPECT_EQ(fieldsOf(dialog), (Fields{"64", "50", "20.48"}));
    // The hidden ratio field still reads 20.48, yet the standard choice has to report 1;
    // pixelRatio() can't simply return the field's number.
    EXPECT_FLOAT_EQ(dialog.pixelRatio(), 1.0f);
    EXPECT_EQ(dialog.infoLabel->text(),
              "This creates a base resolution of 64 x 50, which the resolution slider can "
              "change dynamically (maximum allowed size: 2048).");
}

// The ratio is typed even where the field is hidden, to show that the mode decides whether it
// counts: "4" gives 4 for a dynamic new project but 1 for a standard one. An empty field gives 0,
// not the opening ratio of 2. The sizes stay far below the maximum, so no clamping interferes.
TEST(SizeDialog, PixelRatioFollowsTheMode) {
    struct Case {
        int mode;
        bool dynamic; // the choice made in the new-project mode
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        {SIZE_MODE_EXPORT, false, "2.5", 2.5f},
        {SIZE_MODE_EXPORT_SELECTED, false, "0.5", 0.5f},
        {SIZE_MODE_NEW_PROJECT, true, "4", 4.0f},
        {SIZE_MODE_NEW_PROJECT, false, "4", 1.0f},
        {SIZE_MODE_RESIZE_PROJECT, false, "3", 3.0f},
        {SIZE_MODE_RESIZE_PROJECT, false, "", 0.0f},
        {SIZE_MODE_NEW_FROM_IMAGE, false, "3", 1.0f},
    };
    for (const Case& c : cases) {
        qtSizeDialog dialog(nullptr, 10, 10, 2.0f, c.mode, kMaxImageSize);
        // The resolution choice comes before typing because it determines whether the typed ratio
        // is used.
        if (c.mode == SIZE_MODE_NEW_PROJECT) chooseResolution(dialog, c.dynamic);
        typeInto(dialog.ratioEdit, c.typed, false);
        EXPECT_FLOAT_EQ(dialog.pixelRatio(), c.expected) << c.mode << " " << c.typed;
    }
    qtSizeDialog fromImage(nullptr, 10, 10, 2.0f, SIZE_MODE_NEW_FROM_IMAGE, kMaxImageSize);
    EXPECT_FALSE(shown(fromImage.ratioEdit));
    EXPECT_FALSE(shown(fromImage.ratioLabel));
}

TEST(SizeDialog, ExportInfoTextNamesTheNativeResolutionOnlyAtRatioOne) {
    qtSizeDialog dialog(nullptr, 64, 32, 2.0f, SIZE_MODE_EXPORT, -1);
    EXPECT_EQ(dialog.windowTitle(), "Export Size");
    EXPECT_EQ(dialog.infoLabel->text(),
              "This creates frame images of 128 x 64, pixelated to the resolution 64 x 32.");
    typeInto(dialog.ratioEdit, "1", false);
    EXPECT_EQ(dialog.infoLabel->text(),
              "This creates frame images of 64 x 32, which is the native pixelated resolution.");
    typeInto(dialog.ratioEdit, "1.5", false);
    // Ratio 1.5 checks that the native wording disappears again after having been shown at 1; only
    // the ending matters here.
    EXPECT_TRUE(dialog.infoLabel->text().endsWith("pixelated to the resolution 64 x 32."));

    qtSizeDialog selected(nullptr, 64, 32, 1.0f, SIZE_MODE_EXPORT_SELECTED, -1);
    EXPECT_EQ(selected.infoLabel->text(),
              "This creates frame images of 64 x 32 from only the pixels of the selected layers, "
              "based on the full document size, which is the native pixelated resolution.");

    qtSizeDialog resize(nullptr, 32, 16, 2.0f, SIZE_MODE_RESIZE_PROJECT, kMaxImageSize);
    EXPECT_EQ(resize.windowTitle(), "Resize Project");
    typeInto(resize.ratioEdit, "4", false);
    // The old size uses the ratio the dialog opened with, 32 * 2 by 16 * 2, and the new one the
    // typed ratio, 32 * 4 by 16 * 4. The dialog therefore has to remember its opening ratio.
    EXPECT_EQ(resize.infoLabel->text(),
              "This changes the base high-resolution size from 64 x 32 to 128 x 64 and sets the "
              "pixelated resolution to 32 x 16 (maximum allowed high-resolution size: 2048).");
}

TEST(SizeDialog, FieldsTakeCLocaleNumbersWhateverTheUserLocale) {
    CommaLocale comma;
    // In force before the dialog is built, so validators that take up the default locale on
    // creation would be caught. Being declared earlier, it also outlives the dialog.
    const DefaultLocale german{QLocale(QLocale::German, QLocale::Germany)};
    qtSizeDialog dialog(nullptr, 64, 32, 1.0f, SIZE_MODE_EXPORT, -1);
    typeInto(dialog.ratioEdit, "2.5", false);
    EXPECT_EQ(fieldsOf(dialog), (Fields{"160", "80", "2.5"}));
    EXPECT_FLOAT_EQ(dialog.pixelRatio(), 2.5f);
    // The comma is refused as a key, never read as a decimal point.
    typeInto(dialog.ratioEdit, "3,5", false);
    // Only the comma key is dropped; the digits around it stay and join to 35.
    EXPECT_EQ(dialog.ratioEdit->text(), "35");
    // Group separators neither.
    typeInto(dialog.widthEdit, "1.000", false);
    // The point is the German group separator, but this field holds whole numbers and drops it,
    // leaving the digits 1000.
    EXPECT_EQ(dialog.widthEdit->text(), "1000");
}

TEST(SizeDialog, NumbersThatAreNotFiniteReadAsZeroAndHugeOnesClamp) {
    struct Case {
        const char* text;
        double expected;
    };
    // The whole text has to be a finite number: a trailing "abc" or a comma makes it 0 instead of
    // yielding the leading digits, and "1e999" overflows double and also reads 0. A negative
    // number passes through unchanged.
    const Case cases[] = {{"2.5", 2.5}, {"1e9", 1e9}, {"", 0},    {"inf", 0},   {"-inf", 0},
                          {"nan", 0},   {"1e999", 0}, {"2,5", 0}, {"12abc", 0}, {"-3", -3}};
    for (const Case& c : cases) EXPECT_EQ(sizeFieldNumber(c.text), c.expected) << c.text;

    qtSizeDialog dialog(nullptr, 64, 32, 1.0f, SIZE_MODE_EXPORT, -1);
    typeInto(dialog.ratioEdit, "1e9", false);
    ASSERT_EQ(dialog.ratioEdit->text(), "1e9");
    // 64 * 1e9 is far beyond int, and converting such a floating-point value directly would be
    // undefined, so the result stops at INT_MAX. The export mode was given no maximum that would
    // have lowered the ratio first.
    EXPECT_EQ(dialog.widthEdit->text(), QString::number(INT_MAX));
    EXPECT_EQ(dialog.heightEdit->text(), QString::number(INT_MAX));
    EXPECT_EQ(dialog.enteredWidth(), INT_MAX);
    // A pasted text skips the keys' validation.
    dialog.ratioEdit->setText("inf");
    EXPECT_EQ(dialog.pixelRatio(), 0.0f);
    dialog.ratioEdit->setText("1e300");
    // 1e300 is finite as a double but too large for a float, so narrowing it must not produce
    // infinity.
    EXPECT_TRUE(std::isfinite(dialog.pixelRatio()));
    dialog.widthEdit->setText("99999999999");
    // Typed digits too large for int read as 0, unlike the computed width above, which clamps.
    EXPECT_EQ(dialog.enteredWidth(), 0);
}

TEST(SizeDialog, FieldsAndButtonsArePlacedByTheConstants) {
    qtSizeDialog dialog(nullptr, 64, 32, 2.0f, SIZE_MODE_EXPORT, -1);
    QMArray<QMString> formats;
    formats.append(QMString("PNG"));
    formats.append(QMString("GIF"));
    dialog.addComboBox(formats, 1);
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(500, 250));
    EXPECT_EQ(dialog.extraIndex(), 1);

    // The first size checks the layout as opened, the second that positions are computed again on
    // resize.
    for (const QSize size : {QSize(500, 250), QSize(700, 320)}) {
        dialog.resize(size);
        const int W = size.width();
        const int H = size.height();
        const QRect ok = dialog.okButton->geometry();
        // OK keeps 20 pixels from the right and bottom edges; an 80 pixel wide button in a 500
        // pixel wide dialog would start at 400.
        EXPECT_EQ(ok.topLeft(), QPoint(W - 20 - ok.width(), H - 20 - ok.height()));
        const QRect cancel = dialog.cancelButton->geometry();
        EXPECT_EQ(cancel.topLeft(), QPoint(ok.x() - 10 - cancel.width(), ok.y()));

        const int y0 = dialog.widthLabel->height() + 5;
        // Columns start 100 apart and are 90 wide, leaving gaps of 10. Neither W nor H enters
        // here, as these positions are relative to the panel, which is what moves.
        EXPECT_EQ(dialog.widthEdit->geometry(), QRect(0, y0, 90, 25));
        EXPECT_EQ(dialog.heightEdit->geometry(), QRect(100, y0, 90, 25));
        EXPECT_EQ(dialog.ratioEdit->geometry(), QRect(200, y0, 90, 25));
        EXPECT_EQ(dialog.heightLabel->pos(), QPoint(100, 0));
        // The longest label stays over its own field.
        EXPECT_EQ(dialog.heightLabel->width(), 90);
        EXPECT_LE(dialog.heightLabel->fontMetrics().horizontalAdvance(dialog.heightLabel->text()),
                  90);
        QWidget* combo = dialog.extraWidgets[0];
        EXPECT_EQ(combo->pos(), QPoint(300, y0));
        EXPECT_EQ(combo->height(), 25);
        EXPECT_EQ(combo->width(), combo->sizeHint().width() + 6);

        const QRect panel = dialog.fieldsPanel->geometry();
        EXPECT_EQ(panel.width(), 300 + combo->width());
        EXPECT_EQ(panel.x(), (W - panel.width()) / 2);
        // Centred in the space above the button row, not in the full height of the dialog.
        EXPECT_EQ(panel.y(), (cancel.y() - panel.height()) / 2);
        const QRect info = dialog.infoLabel->geometry();
        EXPECT_EQ(panel.height(), y0 + 25 + 20 + info.height());
        EXPECT_EQ(info.x(), 20);
        EXPECT_EQ(info.width(), W - 40);
        // The info text spans the dialog's width, not the panel's, but its vertical place follows
        // the panel and ends one pixel above the panel's last row.
        EXPECT_EQ(info.bottom(), panel.bottom() - 1);
    }

    // Back stands left of Cancel once a choice was made.
    qtSizeDialog newProject(nullptr, 32, 32, 10.0f, SIZE_MODE_NEW_PROJECT, kMaxImageSize);
    newProject.show();
    const QRect choicePanel = newProject.fieldsPanel->geometry();
    // Two buttons of 130 with a gap of 10 make 270, which also puts the second one at 140.
    EXPECT_EQ(choicePanel.size(), QSize(270, 130));
    EXPECT_EQ(newProject.dynamicButton->pos(), QPoint(140, 0));
    EXPECT_EQ(choicePanel.x(), (500 - 270) / 2);
    chooseResolution(newProject, false);
    const QRect cancel = newProject.cancelButton->geometry();
    const QRect back = newProject.backButton->geometry();
    EXPECT_EQ(back.topLeft(), QPoint(cancel.x() - 10 - back.width(), cancel.y()));
}

TEST(SizeDialog, OkAndCancelEndTheDialog) {
    qtSizeDialog dialog(nullptr, 64, 32, 1.0f, SIZE_MODE_EXPORT, -1);
    dialog.show();
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    // show() is used instead of exec(), which would block the test in its own event loop; the
    // click still sets the result and hides the dialog, so it can be shown again for Cancel.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.okButton->isDefault());
}

} // namespace
