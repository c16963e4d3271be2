// The dark palette over every role and colour group, with the mixed colours worked out by hand
// from the five base colours.
#include "interface/app/darkpalette.h"

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks buildDarkPalette by filling palettes and comparing them, role by role and group by group,
// with colours written down in advance. The first test starts from a palette in which three roles
// hold marker colours, so roles that must be left alone can be told from those that are set. The
// second feeds fractional and translucent base colours to pin down rounding and alpha. The last
// one paints a real widget, so the result also holds after Qt has resolved the palette.
struct RoleCase {
    QPalette::ColorRole role;
    QColor expected;
};

// QPalette keeps a separate colour for each of these groups, so a role set only for Active would
// still look wrong in an unfocused window or a disabled control.
const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

QString describe(const QColor& c) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

} // namespace

TEST(DarkPalette, SetsEveryListedRoleInEveryGroupAndKeepsTheRest) {
    // A start palette whose every role differs from the dark one shows which roles were left.
    QPalette palette(QColor(200, 10, 10));
    // Three distinct colours show both that these roles are left alone and that none of them is
    // copied into another. Calling setColor without a group writes all three groups, which the
    // loop below relies on.
    const QColor toolTipBase(1, 2, 3), toolTipText(4, 5, 6), placeholder(7, 8, 9);
    palette.setColor(QPalette::ToolTipBase, toolTipBase);
    palette.setColor(QPalette::ToolTipText, toolTipText);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    buildDarkPalette(palette, darkPaletteBaseColors());

    const QColor white(255, 255, 255);
    // Base (80 + 60) × 0.5 = 70; AlternateBase 70 × 0.8 + 40 × 0.2 = 64; Midlight 80 × 0.65 +
    // 60 × 0.35 = 73; Dark 40 × 0.65 + 60 × 0.35 = 47.
    const RoleCase everyGroup[] = {
        {QPalette::Window, QColor(60, 60, 60)},
        {QPalette::WindowText, white},
        {QPalette::BrightText, white},
        {QPalette::ButtonText, white},
        {QPalette::HighlightedText, white},
        {QPalette::Link, white},
        {QPalette::LinkVisited, white},
        {QPalette::Base, QColor(70, 70, 70)},
        {QPalette::AlternateBase, QColor(64, 64, 64)},
        {QPalette::Highlight, QColor(100, 100, 100)},
        {QPalette::Button, QColor(80, 80, 80)},
        {QPalette::Light, QColor(80, 80, 80)},
        {QPalette::Midlight, QColor(73, 73, 73)},
        {QPalette::Mid, QColor(60, 60, 60)},
        {QPalette::Dark, QColor(47, 47, 47)},
        {QPalette::Shadow, QColor(40, 40, 40)},
        {QPalette::ToolTipBase, toolTipBase},
        {QPalette::ToolTipText, toolTipText},
        {QPalette::PlaceholderText, placeholder},
    };
    for (QPalette::ColorGroup group : kGroups) {
        for (const RoleCase& c : everyGroup) {
            EXPECT_EQ(palette.color(group, c.role), c.expected)
                << "group " << group << " role " << c.role << ": "
                << describe(palette.color(group, c.role)).toStdString();
        }
    }
    // Text is kept out of the table because it is the one role here whose colour depends on the
    // group: disabled text takes the shadow grey, 40, instead of white.
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), white);
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Text), white);
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(40, 40, 40));
}

TEST(DarkPalette, TruncatesMixesAndMakesEveryColourOpaque) {
    // Odd channels make the mixes fractional: Base (81 + 61) × 0.5 = 71, (82 + 62) × 0.5 = 72,
    // (83 + 60) × 0.5 = 71.5 → 71; AlternateBase 71 × 0.8 + 41 × 0.2 = 65, 72 × 0.8 + 40 × 0.2 =
    // 65.6 → 65, 71 × 0.8 + 40 × 0.2 = 64.8 → 64. The base colours' alphas are dropped.
    const DarkPaletteColors colors{QColor(61, 62, 60, 10), QColor(41, 40, 40, 0),
                                   QColor(81, 82, 83, 128), QColor(255, 255, 255, 1),
                                   QColor(100, 100, 100, 50)};
    QPalette palette;
    buildDarkPalette(palette, colors);
    // Without a group, color() reads the palette's current group. The blue channels show that Base
    // is truncated before it is mixed again: an unrounded 71.5 would give 71.5 × 0.8 + 40 × 0.2 =
    // 65.2, so 65 instead of 64.
    EXPECT_EQ(palette.color(QPalette::Base), QColor(71, 72, 71));
    EXPECT_EQ(palette.color(QPalette::AlternateBase), QColor(65, 65, 64));
    EXPECT_EQ(palette.color(QPalette::Window), QColor(61, 62, 60));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(41, 40, 40));
    for (QPalette::ColorGroup group : kGroups) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            // NoRole is no real colour, and the other three keep whatever the palette had before,
            // so nothing is known about their alpha here.
            if (role == QPalette::NoRole || role == QPalette::ToolTipBase ||
                role == QPalette::ToolTipText || role == QPalette::PlaceholderText)
                continue;
            EXPECT_EQ(palette.color(group, QPalette::ColorRole(role)).alpha(), 255)
                << "group " << group << " role " << role;
        }
    }
}

TEST(DarkPalette, AWidgetFilledWithAlternateBaseShowsIt) {
    QPalette palette;
    buildDarkPalette(palette, darkPaletteBaseColors());
    QWidget widget;
    widget.setPalette(palette);
    // Qt paints the background role over the widget only while auto-fill is on, so both settings
    // are needed before the grab.
    widget.setBackgroundRole(QPalette::AlternateBase);
    widget.setAutoFillBackground(true);
    widget.resize(4, 4);
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(64, 64, 64));
}
