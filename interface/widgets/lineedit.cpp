/*
 * Creates a line edit under the given parent, applies the field style and centring, and installs
 * an increment filter on its events.
 */
#include "interface/widgets/lineedit.h"

#include "interface/widgets/qtlineeditincrementfilter.h"
#include "interface/widgets/styleconstants.h"

#include <QLineEdit>

QLineEdit* createLineEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setStyleSheet(fieldStyle());
    edit->setAlignment(Qt::AlignCenter);
    edit->installEventFilter(new qtLineEditIncrementFilter(edit));
    return edit;
}
