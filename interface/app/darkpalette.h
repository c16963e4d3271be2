// The application's dark theme: every palette colour mixed from five base colours, so that the
// fusion style draws Qt's own widgets in the panels' greys.
#pragma once

#include <QColor>

class QPalette;

struct DarkPaletteColors {
    QColor window;
    QColor shadow;
    QColor button;
    QColor text;
    QColor highlight;
};

// The editor's five base colours (#3c3c3c, #282828, #505050, #ffffff, #646464).
DarkPaletteColors darkPaletteBaseColors();

// Sets the listed roles of every colour group, then the disabled group's Text; roles it does not
// list (the tool-tip and placeholder colours) keep what palette held. Mixed channels are
// truncated, and every colour is opaque.
void buildDarkPalette(QPalette& palette, const DarkPaletteColors& colors);
