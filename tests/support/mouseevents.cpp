/*
 * Builds a left-button event with matching local and global positions and delivers it
 * synchronously. A move names no causing button but holds the left one; a release names it but
 * holds none.
 */
#include "support/mouseevents.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

void sendLeftMouse(QWidget& widget, QEvent::Type type, QPoint position) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
