// Mouse events as a mouse gives them to a widget, for the tests that drag on real widgets.
#pragma once

#include <QEvent>
#include <QPoint>

class QWidget;

// A left-button press, move or release at position with its button state spelled out: QTest's
// widget moves only set the cursor, and its release does not follow a move it did not see.
void sendLeftMouse(QWidget& widget, QEvent::Type type, QPoint position);
