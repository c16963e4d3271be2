// Keeps the mouse wheel from changing a control the user has not focused: the wheel goes on to
// the parent, so scrolling a long panel does not change the values it passes over.
#pragma once

#include <QObject>

class MouseWheelWidgetAdjustmentGuard : public QObject {
public:
    explicit MouseWheelWidgetAdjustmentGuard(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
