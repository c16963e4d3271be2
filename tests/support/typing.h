// Text typed into a line edit as a person types it, for the tests that fill in fields.
#pragma once

#include <QString>

class QLineEdit;

// Selects the field's text and types text over it (an empty text deletes the selection), then
// presses Return when confirm is set.
void typeInto(QLineEdit* edit, const QString& text, bool confirm = true);
