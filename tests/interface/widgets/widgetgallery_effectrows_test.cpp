// A screenshot of every effect row, bound and free, and of colour lists in plain and pair mode,
// written under the build folder's artefacts/ for review by eye; never compared with a stored
// image.
#include "interface/widgets/qteffectwidgetangle.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/widgets/qteffectwidgetcolorlist.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qteffectwidgetinput.h"
#include "interface/widgets/qteffectwidgetlabel.h"
#include "interface/widgets/qteffectwidgetslider.h"
#include "interface/widgets/qteffectwidgettextedit.h"
#include "interface/widgets/qtslider.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/data/qmparameter.h"
#include "support/artefacts.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Lays one row of each effect widget kind down a plain panel and saves the picture, so a broken
// layout shows up to the eye. Rows come in two sorts: bound ones are built from a QMParameter and
// take their title and value from it, free ones get a title and values directly. The parameters
// are therefore filled first, then the rows are built in display order, then one loop sizes and
// stacks them. The saved file is the single check.
TEST(WidgetGallery, EffectRows) {
    QWidget panel;
    panel.setStyleSheet(panelStyle());
    constexpr int kWidth = 280;
    constexpr int kMargin = 14;
    constexpr int kGap = 10;

    QMParameter mode("mode", "Mode"), radius("radius", "Radius"), amount("amount", "Amount"),
        inner("inner", "Inner shadow"), direction("direction", "Light direction"),
        offset("offset", "Offset"), colours("colours", "Colours"), remap("remap", "Remap");
    mode.initChoice({"Normal", "Outline", "Glow"}, 1);
    radius.initInt(4, true, true, 0, 64);
    amount.initDouble(0.35, true, true, 0.0, 1.0);
    amount.displayHint = QMParameter::HINT_SLIDER;
    inner.initBool();
    inner.setBool(true);
    // The two points differ in hint and length: 0.6 and 0.8 make a vector of length 1 for the
    // direction row, while the offset row gets a shorter one with a negative part.
    direction.initPoint2D({0.6f, 0.8f});
    direction.displayHint = QMParameter::HINT_DIRECTION;
    offset.initPoint2D({0.3f, -0.2f});
    std::vector<QMDoubleColor> plain;
    // Dividing by 8.0 spreads nine colours over the full range: i = 0 gives red 0 and blue 1, i =
    // 4 gives 0.5 and 0.5, i = 8 gives 1 and 0.
    for (int i = 0; i < 9; ++i) plain.emplace_back(i / 8.0, 0.4, 1.0 - i / 8.0, 1.0);
    colours.initColorList(plain, true, 1, 0);
    colours.tags = {kTagShowColorListLabel};
    remap.initColorList({{1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}, true, 1, 0);
    remap.displayHint = QMParameter::HINT_COLOR_PAIRS;

    QMArray<int> ids;
    ids.append(0);
    ids.append(1);
    QMArray<QString> texts;
    texts.append("12");
    texts.append("-3");
    QMArray<QMRGBColor> freeColours;
    freeColours.append(QMRGBColor(255, 255, 255, 255));
    freeColours.append(QMRGBColor(20, 20, 20, 255));

    // These two rows need items or a range set after construction, so they are built ahead of the
    // list that places them.
    auto* freeDropdown = new qtEffectWidgetDropdown(&panel, QStringLiteral("Blend mode"));
    freeDropdown->comboBox->addItems({"Normal", "Multiply"});
    auto* freeSlider = new qtEffectWidgetSlider(&panel, QStringLiteral("Opacity"));
    freeSlider->slider->setRange(0.0f, 1.0f);
    freeSlider->slider->setValue(0.8f);
    const std::vector<qtEffectWidget*> rows = {
        new qtEffectWidgetLabel(&panel, QStringLiteral("Bound rows")),
        new qtEffectWidgetDropdown(&panel, &mode),
        new qtEffectWidgetInput(&panel, &radius),
        new qtEffectWidgetSlider(&panel, &amount),
        new qtEffectWidgetCheckmark(&panel, &inner),
        new qtEffectWidgetAngle(&panel, &direction),
        new qtEffectWidgetAngle(&panel, &offset),
        new qtEffectWidgetColorList(&panel, &colours, nullptr),
        new qtEffectWidgetColorList(&panel, &remap, nullptr),
        new qtEffectWidgetLabel(&panel, QStringLiteral("Free rows")),
        freeDropdown,
        new qtEffectWidgetInput(&panel, QStringLiteral("Position"), ids, texts),
        freeSlider,
        new qtEffectWidgetCheckmark(&panel, QStringLiteral("Loop"), false),
        new qtEffectWidgetAngle(&panel, QStringLiteral("Wind"), Point2f{-0.5f, 0.0f}, false),
        new qtEffectWidgetTextEdit(&panel, QStringLiteral("Pixel text\nsecond line")),
        new qtEffectWidgetColorList(&panel, freeColours, nullptr, false),
    };
    int y = kMargin;
    for (qtEffectWidget* row : rows) {
        // The layout comes before height() is read, because the next row's position depends on the
        // height this width produces.
        row->layoutForWidth(kWidth);
        row->move(kMargin, y);
        y += row->height() + kGap;
    }
    // The loop leaves one gap too many after the last row. With a row ending at 400, y is 410 and
    // the panel becomes 414 high, a margin of 14 below it.
    panel.resize(kWidth + 2 * kMargin, y + kMargin - kGap);
    EXPECT_TRUE(panel.grab().save(testArtefactsFolder() + "/effect-rows.png"));
}

} // namespace
