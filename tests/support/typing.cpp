/*
 * Replaces a line edit's text through simulated key events, so the widget's own key handling runs.
 */
#include "support/typing.h"

#include <QLineEdit>
#include <QTest>

void typeInto(QLineEdit* edit, const QString& text, bool confirm) {
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    if (confirm) QTest::keyClick(edit, Qt::Key_Return);
}
