// The direction-dial row of a point setting: a 60-pixel dial whose knob shows the direction
// (and, unless the setting is a unit direction, its length up to 1). The row keeps the
// direction in screen orientation (y down); the parameter's y axis points up.
#pragma once

#include "interface/widgets/qteffectwidget.h"
#include "std_core/graphics/point.h"

#include <QPointF>
#include <QRect>

class QLabel;

// The direction given by a point offset from the dial's centre: its unit vector for a unit
// direction (a zero offset keeps current), else offset / travel shortened to length 1.
QPointF dialDirection(QPoint offset, QPointF current, float knobTravel, bool unitDirection);

class qtEffectWidgetAngle : public qtEffectWidget {
    Q_OBJECT
public:
    // Free: direction in the parameter's orientation (y up); the owner reads directionX and
    // -directionY on valueChanged.
    qtEffectWidgetAngle(QWidget* parent, const QString& caption, Point2f direction,
                        bool unitDirection);
    // A TYPE_POINT_2D parameter; the direction hint makes it a unit direction.
    qtEffectWidgetAngle(QWidget* parent, QMParameter* point);

    void layoutForWidth(int width) override;
    // The knob's top-left corner as painted.
    QPointF knobTopLeft() const;

    int dialSize = 60;
    int knobSize = 14;
    int spacing = 10;
    QRect dialRect;
    float directionX = 0.0f;
    float directionY = 0.0f;
    QLabel* label = nullptr;
    float knobTravel = dialSize / 2 - knobSize / 2;
    bool unitDirection = false;
    bool dragging = false;

signals:
    void editingStarted();
    void valueChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const QString& caption, Point2f direction, bool unit);
    void mapPoint(QPoint position);
};
