/*
 * Turns presses and drags on a round dial into a two-dimensional direction and paints the knob
 * where that direction points. Both constructors go through build, which flips y into screen
 * orientation; mapPoint later flips it back when it writes a bound parameter. Mouse handlers pass
 * positions to mapPoint, which gets the new direction from dialDirection. layoutForWidth has to
 * run first, because dialRect is empty until then and no press can hit it.
 */
#include "interface/widgets/qteffectwidgetangle.h"

#include "interface/widgets/qtstackablewidget.h"
#include "std_core/data/qmparameter.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The dial's left edge stands this far right of the caption.
constexpr int kDialGap = 9;
// Pointer positions are taken this far up and left of where the press reports them.
const QPoint kPointerOffset(2, 2);
const QColor kDialColor(0x3c, 0x3c, 0x3c);
const QColor kKnobColor(0x4f, 0x9c, 0xcc);

} // namespace

QPointF dialDirection(QPoint offset, QPointF current, float knobTravel, bool unitDirection) {
    const float dx = float(offset.x());
    const float dy = float(offset.y());
    const float length = std::sqrt(dx * dx + dy * dy);
    // The centre has no direction, and dividing by its zero length must be avoided.
    if (length == 0.0f) return unitDirection ? current : QPointF(0, 0);
    if (unitDirection) return QPointF(dx / length, dy / length);
    QPointF d(dx / knobTravel, dy / knobTravel);
    const float scaled = length / knobTravel;
    // With a travel of 23, an offset of (0, -46) gives (0, -2), whose length 2 is cut to (0, -1).
    if (scaled > 1.0f) d = QPointF(dx / length, dy / length);
    return d;
}

qtEffectWidgetAngle::qtEffectWidgetAngle(QWidget* parent, const QString& caption, Point2f direction,
                                         bool unit)
    : qtEffectWidget(parent, nullptr) {
    build(caption, direction, unit);
}

qtEffectWidgetAngle::qtEffectWidgetAngle(QWidget* parent, QMParameter* point)
    : qtEffectWidget(parent, point) {
    build(parameterCaption(point), point->getPoint2D(),
          point->displayHint == QMParameter::HINT_DIRECTION);
}

void qtEffectWidgetAngle::build(const QString& caption, Point2f direction, bool unit) {
    unitDirection = unit;
    directionX = direction.x;
    directionY = -direction.y;
    if (unitDirection) {
        const float length = std::sqrt(directionX * directionX + directionY * directionY);
        // A zero vector cannot be normalised and stays zero, which leaves the knob in the centre.
        if (length > 0.0f) {
            directionX /= length;
            directionY /= length;
        }
    }
    label = createRowLabel(this, caption);
}

void qtEffectWidgetAngle::mapPoint(QPoint position) {
    const QPointF d = dialDirection(position - dialRect.center(), QPointF(directionX, directionY),
                                    knobTravel, unitDirection);
    directionX = float(d.x());
    directionY = float(d.y());
    if (parameter) parameter->setPoint2D(Point2f{directionX, -directionY});
    update();
}

void qtEffectWidgetAngle::mousePressEvent(QMouseEvent* event) {
    if (!dialRect.contains(event->pos())) {
        event->ignore();
        return;
    }
    mapPoint(event->pos() - kPointerOffset);
    emit editingStarted();
    emit valueChanged();
    dragging = true;
}

void qtEffectWidgetAngle::mouseMoveEvent(QMouseEvent* event) {
    // Once a drag has begun inside the dial it may leave it, since dialDirection limits the
    // length.
    if (!dragging) {
        event->ignore();
        return;
    }
    mapPoint(event->pos() - kPointerOffset);
    emit valueChanged();
    event->accept();
}

void qtEffectWidgetAngle::mouseReleaseEvent(QMouseEvent* event) {
    dragging = false;
    event->ignore();
}

// For direction (1, 0), measured from the dial's left edge, the centre is 29 and the travel 23, so
// the knob starts at 29 + 23 - 7 + 0.5 = 45.5 and ends at 59.5, just inside the 60-pixel dial.
QPointF qtEffectWidgetAngle::knobTopLeft() const {
    const QPoint c = dialRect.center();
    const float half = float(knobSize / 2);
    return QPointF(c.x() + directionX * knobTravel - half + 0.5f,
                   c.y() + directionY * knobTravel - half + 0.5f);
}

void qtEffectWidgetAngle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDialColor);
    painter.drawEllipse(dialRect);
    painter.setBrush(kKnobColor);
    painter.drawEllipse(QRectF(knobTopLeft(), QSizeF(knobSize, knobSize)));
}

void qtEffectWidgetAngle::layoutForWidth(int width) {
    setFixedWidth(width);
    const int labelHeightBefore = label->height();
    label->adjustSize();
    const int height = std::max(labelHeightBefore, dialSize);
    label->move(0, (height - label->height()) / 2);
    dialRect = QRect(label->width() + kDialGap, 0, dialSize, dialSize);
    setFixedHeight(height);
}
