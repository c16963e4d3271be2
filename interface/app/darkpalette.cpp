// The dark palette's mixing table.
#include "interface/app/darkpalette.h"

#include <QPalette>

namespace {

// a × wa + b × wb per channel, in double and truncated, opaque.
QColor mixed(const QColor& a, double wa, const QColor& b, double wb) {
    // The int conversion cuts the fraction: 81 and 60 at half each give 70.5, stored as 70. The
    // weights must add up to 1 to keep the result within 0 to 255.
    const auto channel = [&](int ca, int cb) { return int(ca * wa + cb * wb); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

// Building the colour from three channels drops the alpha it came with and sets it to 255.
QColor opaque(const QColor& c) {
    return QColor(c.red(), c.green(), c.blue());
}

} // namespace

// The values follow the member order of DarkPaletteColors, so both must change together.
DarkPaletteColors darkPaletteBaseColors() {
    return {QColor(0x3c, 0x3c, 0x3c), QColor(0x28, 0x28, 0x28), QColor(0x50, 0x50, 0x50),
            QColor(0xff, 0xff, 0xff), QColor(0x64, 0x64, 0x64)};
}

void buildDarkPalette(QPalette& palette, const DarkPaletteColors& colors) {
    const QColor window = opaque(colors.window);
    const QColor shadow = opaque(colors.shadow);
    const QColor button = opaque(colors.button);
    const QColor text = opaque(colors.text);
    const QColor base = mixed(button, 0.5, window, 0.5);

    palette.setColor(QPalette::Window, window);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::BrightText, QPalette::ButtonText,
          QPalette::HighlightedText, QPalette::Link, QPalette::LinkVisited})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, base);
    // This mixes from base, not button: with the editor's greys base is 70 and shadow 40, which
    // gives 64.
    palette.setColor(QPalette::AlternateBase, mixed(base, 0.8, shadow, 0.2));
    palette.setColor(QPalette::Highlight, opaque(colors.highlight));
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::Light, button);
    palette.setColor(QPalette::Midlight, mixed(button, 0.65, window, 0.35));
    palette.setColor(QPalette::Mid, window);
    palette.setColor(QPalette::Dark, mixed(shadow, 0.65, window, 0.35));
    palette.setColor(QPalette::Shadow, shadow);
    // This must follow the loop above, because setColor without a group also writes the disabled
    // group and would overwrite it.
    palette.setColor(QPalette::Disabled, QPalette::Text, shadow);
}
