// Process start-up fixes that every executable with a Qt application object applies at once.
#pragma once

#include <QLocale>

// The locale of every number the user types: the C locale without group separators, so a
// validator accepts exactly what QString::toInt and toDouble read back ("1,5" never).
QLocale numberLocale();

// Call right after constructing each Q*Application: Qt's start-up setlocale(LC_ALL, "") would
// otherwise make printf and strtod follow a comma-decimal user locale. LC_CTYPE stays the
// user's so file names keep their UTF-8.
void initProcess();

// Call beside initProcess in the editor's main: the imaging layer's failure reports then reach
// the user in a modal box titled "Error" (on the GUI thread, whichever thread decoded). Test
// executables leave it out so that a hostile file never waits for a click.
void installImagingErrorReporter();
