// Painting of the tools' layer outline.
#include "interface/tools/tooloutline.h"

#include <QPainter>
#include <QWidget>

void paintToolOutline(QWidget& widget, const QMArray<Point2f>& points, const QColor& color,
                      float penWidth) {
    if (points.count < 4) return;
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The width is cut to whole pixels, so 1.9 draws as 1. Anything from 0 up to 1 becomes 0,
    // which Qt draws one pixel wide at any scale.
    painter.setPen(QPen(color, int(penWidth)));
    painter.setBrush(Qt::NoBrush);
    QPointF corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = QPointF(points[i].x, points[i].y);
    painter.drawPolygon(corners, 4);
}
