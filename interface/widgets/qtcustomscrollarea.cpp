/*
 * Lets the scroll area resize first, then notifies the owner.
 */
#include "interface/widgets/qtcustomscrollarea.h"

void qtCustomScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    emit resizedViewport();
}
