#include "interface/widgets/mousewheelwidgetadjustmentguard.h"

#include <QEvent>
#include <QWidget>

bool MouseWheelWidgetAdjustmentGuard::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && event->type() == QEvent::Wheel && !widget->hasFocus()) {
        // Ignored and consumed: Qt then offers the wheel to the parent widgets, which scroll.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
