/*
 * Moves a divider between neighbouring widgets and checks that they resize without going below
 * their minimum sizes. A table of one-axis cases is built and run both horizontally and vertically
 * through shiftBy; two further tests cover the switch between the orientations and a real mouse
 * drag. Throughout, the outer edges of the neighbours stay put and only the edges at the divider
 * move.
 */
#include "interface/widgets/qtwidgetdivider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Neighbours laid out along one axis: the "before" side (left or top) ends at the divider,
// the "after" side starts behind it. Sizes are along the axis; across it everything is 50.
struct Case {
    const char* what;
    std::vector<int> before;
    std::vector<int> after;
    int minBefore;
    int minAfter;
    int offset;
    int moved; // the offset that the minimums allow
};

// The results follow from limiting the offset first by the smallest "after" size less its minimum,
// then raising it to the "before" minimum less the smallest "before" size. In the conflict case 40
// is cut to 100 - 80 = 20 and then raised to 150 - 100 = 50, which leaves the right side at 50,
// under its own minimum.
const Case cases[] = {
    {"free move", {100}, {100}, 50, 50, 20, 20},
    {"stops at the right minimum", {100}, {100}, 50, 60, 60, 40},
    {"stops at the left minimum", {100}, {100}, 50, 50, -70, -50},
    {"left minimum wins a conflict", {100}, {100}, 150, 80, 40, 50},
    {"zero offset lifts a right neighbour below its minimum", {100}, {30}, 50, 60, 0, -30},
    {"zero offset lifts a left neighbour below its minimum", {20}, {100}, 50, 50, 0, 30},
    {"the smallest of several neighbours limits", {100, 60}, {100, 90}, 50, 50, -30, -10},
    {"several right neighbours", {100}, {100, 70}, 10, 50, 30, 20},
};

// The parent owns the divider and the panels, so the raw pointers here are valid for as long as
// the struct lives and need no deleting.
struct Panels {
    QWidget parent;
    std::vector<QWidget*> before;
    std::vector<QWidget*> after;
    qtWidgetDivider* divider = nullptr;
};

// Places the panels of a case along x (horizontal) or y and wires the divider to them.
void build(Panels& p, const Case& c, bool horizontal) {
    p.divider = new qtWidgetDivider(&p.parent);
    auto rect = [horizontal](int along, int size) {
        return horizontal ? QRect(along, 0, size, 50) : QRect(0, along, 50, size);
    };
    // The divider stands at the largest "before" size, so every panel on that side can end there
    // without a negative start. Sizes 100 and 60 start at 0 and 40 and both end at 100.
    int largest = 0;
    for (int size : c.before) largest = std::max(largest, size);
    for (int size : c.before) {
        p.before.push_back(new QWidget(&p.parent));
        p.before.back()->setGeometry(rect(largest - size, size));
    }
    p.divider->setGeometry(rect(largest, 6));
    for (int size : c.after) {
        p.after.push_back(new QWidget(&p.parent));
        p.after.back()->setGeometry(rect(largest + 6, size));
    }
    if (horizontal)
        p.divider->setLeftRightWidgets(p.before, p.after, c.minBefore, c.minAfter);
    else
        p.divider->setTopBottomWidgets(p.before, p.after, c.minBefore, c.minAfter);
}

TEST(WidgetDivider, ShiftByResizesNeighboursWithinTheirMinimums) {
    for (const bool horizontal : {true, false}) {
        for (const Case& c : cases) {
            Panels p;
            build(p, c, horizontal);
            const int start = horizontal ? p.divider->x() : p.divider->y();
            // The other axis gets an offset of 7, which must be ignored; the check of the across
            // position below would show it if it leaked in.
            if (horizontal)
                p.divider->shiftBy(c.offset, 7);
            else
                p.divider->shiftBy(7, c.offset);
            const char* axis = horizontal ? " (horizontal)" : " (vertical)";
            auto along = [horizontal](const QWidget* w) { return horizontal ? w->x() : w->y(); };
            auto size = [horizontal](const QWidget* w) {
                return horizontal ? w->width() : w->height();
            };
            auto across = [horizontal](const QWidget* w) { return horizontal ? w->y() : w->x(); };
            EXPECT_EQ(along(p.divider), start + c.moved) << c.what << axis;
            EXPECT_EQ(across(p.divider), 0) << c.what << axis;
            // The "before" panels keep their start and change size by the moved distance. The
            // "after" panels start that much later and lose the same size, so their far edges
            // don't move: with 20, one at 106 of size 100 becomes one at 126 of size 80.
            for (std::size_t i = 0; i < c.before.size(); ++i) {
                EXPECT_EQ(size(p.before[i]), c.before[i] + c.moved) << c.what << axis;
                EXPECT_EQ(along(p.before[i]), start - c.before[i]) << c.what << axis;
            }
            for (std::size_t i = 0; i < c.after.size(); ++i) {
                EXPECT_EQ(size(p.after[i]), c.after[i] - c.moved) << c.what << axis;
                EXPECT_EQ(along(p.after[i]), start + 6 + c.moved) << c.what << axis;
            }
        }
    }
}

TEST(WidgetDivider, SettingOnePairEmptiesTheOtherAndEmptyListsMoveNothing) {
    QWidget parent;
    auto* top = new QWidget(&parent);
    auto* bottom = new QWidget(&parent);
    top->setGeometry(0, 0, 50, 100);
    bottom->setGeometry(0, 106, 50, 100);
    qtWidgetDivider divider(&parent);
    divider.move(0, 100);
    EXPECT_EQ(divider.size(), QSize(6, 6));
    EXPECT_EQ(divider.cursor().shape(), Qt::SplitHCursor);

    // No neighbours are set yet, so even an offset on both axes leaves the divider in place.
    divider.shiftBy(10, 10);
    EXPECT_EQ(divider.pos(), QPoint(0, 100));

    divider.setTopBottomWidget(top, bottom, 20, 20);
    EXPECT_EQ(divider.cursor().shape(), Qt::SplitVCursor);
    // Empty lists still switch the orientation and drop the top and bottom pair. Were that pair
    // kept, the next shift would resize it by the vertical 10.
    divider.setLeftRightWidgets({}, {}, 0, 0);
    EXPECT_EQ(divider.cursor().shape(), Qt::SplitHCursor);
    divider.shiftBy(10, 10);
    EXPECT_EQ(divider.pos(), QPoint(0, 100));
    EXPECT_EQ(top->height(), 100);
    EXPECT_EQ(bottom->geometry(), QRect(0, 106, 50, 100));
}

TEST(WidgetDivider, DragShiftsByTheMovementSinceThePreviousEvent) {
    QWidget parent;
    parent.resize(400, 50);
    auto* left = new QWidget(&parent);
    auto* right = new QWidget(&parent);
    left->setGeometry(0, 0, 100, 50);
    right->setGeometry(106, 0, 200, 50);
    auto* divider = new qtWidgetDivider(&parent);
    divider->setGeometry(100, 0, 6, 50);
    divider->setLeftRightWidgets({left}, {right}, 50, 50);
    QSignalSpy resized(divider, &qtWidgetDivider::didResizeThings);

    // Pointer positions in the parent; each event reaches the divider where it is by then.
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, QPoint(3, 25));
    // The local position is worked out anew in each round because the divider has moved by then.
    // Pressed at parent x 103, it gets local 13, 8 and -25, which shift it by 10, 5 and -28: 100,
    // 110, 115, 87.
    for (const int parentX : {113, 118, 90}) {
        const QPoint local(parentX - divider->x(), 25);
        QMouseEvent move(QEvent::MouseMove, local, divider->mapToGlobal(local), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(divider, &move);
    }
    QTest::mouseRelease(divider, Qt::LeftButton);

    // One signal for each move; the press and the release add none.
    EXPECT_EQ(resized.count(), 3);
    // 103 -> 113 -> 118 -> 90: the divider follows the pointer, 3 pixels left of it.
    EXPECT_EQ(divider->x(), 87);
    EXPECT_EQ(left->width(), 87);
    // The right edge stays at 106 + 200 = 306, so a start of 93 gives a width of 213. Neither side
    // comes near its minimum of 50, so no limit affects the drag.
    EXPECT_EQ(right->geometry(), QRect(93, 0, 213, 50));
}

} // namespace
