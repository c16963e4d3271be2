// The drag handle between panels: dragging it resizes the panels on both sides (or above and
// below), never below their minimum sizes.
#pragma once

#include <QWidget>

#include <vector>

class qtWidgetDivider : public QWidget {
    Q_OBJECT
public:
    explicit qtWidgetDivider(QWidget* parent);

    // Setting one pair of sides empties the other; the minimums are widths or heights.
    void setLeftRightWidgets(const std::vector<QWidget*>& left, const std::vector<QWidget*>& right,
                             int minimumLeft, int minimumRight);
    void setTopBottomWidgets(const std::vector<QWidget*>& top, const std::vector<QWidget*>& bottom,
                             int minimumTop, int minimumBottom);
    void setTopBottomWidget(QWidget* top, QWidget* bottom, int minimumTop, int minimumBottom);

    // Moves the divider and resizes its neighbours by the offset, less what the minimums forbid;
    // where both sides' minimums cannot be met the left (top) one wins. shiftBy(0, 0) thus
    // lifts neighbours that are below their minimums.
    void shiftBy(int dx, int dy);

    int thickness = 6;

signals:
    void didResizeThings();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::vector<QWidget*> leftWidgets;
    std::vector<QWidget*> rightWidgets;
    std::vector<QWidget*> topWidgets;
    std::vector<QWidget*> bottomWidgets;
    int minLeft = 0;
    int minRight = 0;
    int minTop = 0;
    int minBottom = 0;
    QPoint pressPos;
};
