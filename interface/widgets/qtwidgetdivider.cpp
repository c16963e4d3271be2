/*
 * Moves a divider between two groups of widgets, growing one group by what the other loses. A
 * setter picks the direction by filling one pair of lists and emptying the other; shiftBy then
 * limits the offset by the current sizes and applies it to both groups and to the divider itself.
 * Mouse drags go through shiftBy and then emit didResizeThings, while a direct call to shiftBy
 * emits nothing.
 */
#include "interface/widgets/qtwidgetdivider.h"

#include <QMouseEvent>

namespace {

// The offset d after the shrinking side's minimum and then the growing side's minimum.
int clampedOffset(int d, const std::vector<int>& growing, const std::vector<int>& shrinking,
                  int minGrowing, int minShrinking) {
    // A positive d takes from the shrinking side: with a width of 200, a minimum of 150 and d =
    // 80, d drops to 50. Each widget can only lower d, so the tightest one decides.
    for (int size : shrinking)
        if (size - d < minShrinking) d = size - minShrinking;
    // This matters mostly for a negative d: a width of 100 with a minimum of 80 raises -50 to -20.
    // Running last, it wins when both minimums cannot be met.
    for (int size : growing)
        if (d + size < minGrowing) d = minGrowing - size;
    return d;
}

std::vector<int> widths(const std::vector<QWidget*>& widgets) {
    std::vector<int> sizes;
    for (const QWidget* widget : widgets) sizes.push_back(widget->width());
    return sizes;
}

std::vector<int> heights(const std::vector<QWidget*>& widgets) {
    std::vector<int> sizes;
    for (const QWidget* widget : widgets) sizes.push_back(widget->height());
    return sizes;
}

} // namespace

qtWidgetDivider::qtWidgetDivider(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    resize(thickness, thickness);
}

void qtWidgetDivider::setLeftRightWidgets(const std::vector<QWidget*>& left,
                                          const std::vector<QWidget*>& right, int minimumLeft,
                                          int minimumRight) {
    topWidgets.clear();
    bottomWidgets.clear();
    setCursor(Qt::SplitHCursor);
    leftWidgets = left;
    rightWidgets = right;
    minLeft = minimumLeft;
    minRight = minimumRight;
}

void qtWidgetDivider::setTopBottomWidgets(const std::vector<QWidget*>& top,
                                          const std::vector<QWidget*>& bottom, int minimumTop,
                                          int minimumBottom) {
    // shiftBy tests the left and right lists first, so entries left there would keep the divider
    // horizontal.
    leftWidgets.clear();
    rightWidgets.clear();
    setCursor(Qt::SplitVCursor);
    topWidgets = top;
    bottomWidgets = bottom;
    minTop = minimumTop;
    minBottom = minimumBottom;
}

void qtWidgetDivider::setTopBottomWidget(QWidget* top, QWidget* bottom, int minimumTop,
                                         int minimumBottom) {
    setTopBottomWidgets({top}, {bottom}, minimumTop, minimumBottom);
}

void qtWidgetDivider::shiftBy(int dx, int dy) {
    if (!leftWidgets.empty() || !rightWidgets.empty()) {
        dx = clampedOffset(dx, widths(leftWidgets), widths(rightWidgets), minLeft, minRight);
        for (QWidget* widget : leftWidgets) widget->resize(widget->width() + dx, widget->height());
        // Moving by dx and narrowing by dx keeps the right edge in place.
        for (QWidget* widget : rightWidgets)
            widget->setGeometry(widget->x() + dx, widget->y(), widget->width() - dx,
                                widget->height());
        move(x() + dx, y());
    } else if (!topWidgets.empty() || !bottomWidgets.empty()) {
        dy = clampedOffset(dy, heights(topWidgets), heights(bottomWidgets), minTop, minBottom);
        for (QWidget* widget : topWidgets) widget->resize(widget->width(), widget->height() + dy);
        for (QWidget* widget : bottomWidgets)
            widget->setGeometry(widget->x(), widget->y() + dy, widget->width(),
                                widget->height() - dy);
        move(x(), y() + dy);
    }
    update();
}

void qtWidgetDivider::mousePressEvent(QMouseEvent* event) {
    // Kept in the divider's own coordinates. If it is grabbed at x 3 and the mouse reaches x 13,
    // the divider moves by 10 and the mouse is at 3 again, so pressPos needs no update during the
    // drag.
    pressPos = event->pos();
}

void qtWidgetDivider::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // The divider moves with the drag, so this is the movement since the previous event.
    shiftBy(event->pos().x() - pressPos.x(), event->pos().y() - pressPos.y());
    emit didResizeThings();
}
