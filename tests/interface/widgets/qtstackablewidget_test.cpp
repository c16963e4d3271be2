/*
 * Lays out label-and-control rows and checks their geometry, their change signals and who gets the
 * mouse wheel. Rows are first sized alone through layoutForWidth, then placed in a panel by
 * layoutStackedRows, and at last one is put in a scroll area. Expected positions are worked out
 * from the label's measured size, so they don't depend on the font. The geometry tests lay out
 * twice, because a repeated layout must not shift or grow anything.
 */
#include "interface/widgets/qtstackablewidget.h"

#include "interface/widgets/qtcustomscrollarea.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts the row's own rectangle first and its direct children's after it, so that one vector
// comparison covers the whole layout. Widgets nested inside a child, such as the parts of a combo
// box, are left out.
std::vector<QRect> childGeometry(const QWidget& row) {
    std::vector<QRect> rects{row.geometry()};
    for (const QWidget* child : row.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        rects.push_back(child->geometry());
    return rects;
}

TEST(StackableWidget, DropdownRowFillsFromTheLabelToTheRightEdge) {
    qtStackableWidgetDropdown row(nullptr, QStringLiteral("Playback mode"));
    row.layoutForWidth(300);
    const std::vector<QRect> first = childGeometry(row);
    row.layoutForWidth(300);
    EXPECT_EQ(childGeometry(row), first);

    // The row is as high as its label but at least 26, the height of the control. Whichever of the
    // two is lower is centred in it, with the half pixel dropped by integer division.
    const int h = std::max(row.label->height(), 26);
    EXPECT_EQ(row.size(), QSize(300, h));
    EXPECT_EQ(row.label->pos(), QPoint(0, (h - row.label->height()) / 2));
    EXPECT_EQ(row.comboBox->geometry(),
              QRect(row.label->width() + 10, (h - 26) / 2, 300 - row.label->width() - 10 - 1, 26));
    EXPECT_EQ(row.comboBox->focusPolicy(), Qt::StrongFocus);

    QSignalSpy changed(&row, &qtStackableWidgetDropdown::choiceChanged);
    row.comboBox->addItems({"Loop", "Ping-pong"});
    row.comboBox->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 2); // the first item and the second became current
}

// The spacing of 6 counts once per field. With two fields and an extra of 81 the row is label + 12
// + 81 wide, so each field gets 81 / 2 = 40 and the odd pixel stays between the label and the
// fields. In the row of 400 the cap decides instead.
TEST(StackableWidget, InputRowRightAlignsItsFieldsWithinTheCap) {
    struct Case {
        int count;
        int extra; // width beyond label + spacings; -1: a wide row of 400
        int field; // expected field width
    };
    const Case cases[] = {
        {1, 100, 100}, // 106 fits in 130
        {1, -1, 124},  // capped: 130 / 1 - 6
        {2, 81, 40},   // (81) / 2 in integers; 2 x 46 fits
        {2, -1, 59},   // capped: 130 / 2 - 6
    };
    for (const Case& c : cases) {
        qtStackableWidgetInput row(nullptr, QStringLiteral("Frames per second"), c.count);
        const int labelWidth = row.label->width();
        const int width = c.extra < 0 ? 400 : labelWidth + c.count * 6 + c.extra;
        row.layoutForWidth(width);
        const std::vector<QRect> first = childGeometry(row);
        row.layoutForWidth(width);
        EXPECT_EQ(childGeometry(row), first) << c.count << " " << c.extra;

        const int h = std::max(row.label->height(), 26);
        EXPECT_EQ(row.size(), QSize(width, h));
        ASSERT_EQ(int(row.lineEdits.size()), c.count);
        for (int i = 0; i < c.count; ++i) {
            // Positions are counted back from the right edge. For two fields of 40, field 0 starts
            // at width - 2 * 40 - 6 = width - 86 and field 1 at width - 40, so the last one ends
            // flush with the row.
            const int x = width - (c.count - i) * c.field - (c.count - i - 1) * 6;
            EXPECT_EQ(row.lineEdits[i]->geometry(), QRect(x, (h - 26) / 2, c.field, 26))
                << c.count << " " << c.extra << " field " << i;
        }
        EXPECT_EQ(row.lineEdits.back()->geometry().right() + 1, width);
    }
}

TEST(StackableWidget, InputRowReportsWhichFieldFinished) {
    qtStackableWidgetInput row(nullptr, QStringLiteral("Range"), 2);
    QSignalSpy changed(&row, &qtStackableWidgetInput::inputChanged);
    // Setting the text from code must not report anything; the single signal expected below comes
    // from Return, and its first argument is the index of the field.
    row.lineEdits[1]->setText(QStringLiteral("12"));
    QTest::keyClick(row.lineEdits[1], Qt::Key_Return);
    QTest::keyClick(row.lineEdits[0], Qt::Key_Up); // empty text: not a number, nothing
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST(StackableWidget, StackedRowsAndCentredBottomWidgets) {
    QWidget panel;
    panel.resize(320, 10);
    auto* dropdown = new qtStackableWidgetDropdown(&panel, QStringLiteral("Mode"));
    auto* input = new qtStackableWidgetInput(&panel, QStringLiteral("FPS"), 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), &panel);
    auto* close = new QPushButton(QStringLiteral("Close"), &panel);
    ok->resize(80, 30);
    close->resize(60, 24);

    layoutStackedRows({dropdown, input}, &panel, {ok, close});

    // Rows keep 14 pixels from the panel's sides and top, so a panel of 320 gives them 320 - 2 *
    // 14 = 292. The next row starts 10 below the previous one.
    EXPECT_EQ(dropdown->geometry(), QRect(14, 14, 292, dropdown->height()));
    const int y1 = 14 + dropdown->height() + 10;
    EXPECT_EQ(input->geometry(), QRect(14, y1, 292, input->height()));
    const int height = y1 + input->height() + 10 + 30 + 24;
    EXPECT_EQ(panel.size(), QSize(320, height));
    const int x = int((320 - (80 + 10 + 60)) * 0.5);
    EXPECT_EQ(ok->pos(), QPoint(x, height - 30 - 14));
    EXPECT_EQ(close->pos(), QPoint(x + 90, height - 24 - 14));

    // The first call has already changed the panel's height from 10, so the second starts from a
    // different size and must still arrive at the same one.
    layoutStackedRows({dropdown, input}, &panel, {ok, close});
    EXPECT_EQ(panel.size(), QSize(320, height));
    EXPECT_EQ(input->geometry(), QRect(14, y1, 292, input->height()));
}

void wheelDown(QWidget* target) {
    const QPoint pos(5, 5);
    QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt passes a wheel on to the parents only when it came from the window system; sendEvent
    // would clear the mark, so the event goes to notify as QTest sends its key events.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

TEST(StackableWidget, WheelOverAnUnfocusedChoiceScrollsThePanel) {
    qtCustomScrollArea area;
    QSignalSpy resized(&area, &qtCustomScrollArea::resizedViewport);
    area.resize(240, 120);
    auto* content = new QWidget;
    content->resize(220, 600);
    auto* row = new qtStackableWidgetDropdown(content, QStringLiteral("Mode"));
    row->comboBox->addItems({"Forward", "Backward", "Ping-pong"});
    // The middle item leaves room to step in both directions, so an unchanged index later means
    // that the wheel was ignored and not that the list had ended.
    row->comboBox->setCurrentIndex(1);
    row->layoutForWidth(200);
    row->move(10, 20);
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), content);
    elsewhere->move(10, 80);
    area.setWidget(content);
    area.show();
    // A widget has the keyboard focus only while its window is active; without this the hasFocus
    // check on the combo box would fail.
    QApplication::setActiveWindow(&area);
    EXPECT_GE(resized.count(), 1);
    // The spy is made after the setup, so the signals from filling the list and choosing an item
    // are not counted.
    QSignalSpy choice(row, &qtStackableWidgetDropdown::choiceChanged);

    elsewhere->setFocus();
    ASSERT_FALSE(row->comboBox->hasFocus());
    wheelDown(row->comboBox);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    EXPECT_EQ(row->comboBox->currentIndex(), 1);
    EXPECT_EQ(choice.count(), 0);

    // Back to the top, so that a value of 0 after the next wheel shows that the focused combo box
    // kept the event.
    area.verticalScrollBar()->setValue(0);
    row->comboBox->setFocus();
    ASSERT_TRUE(row->comboBox->hasFocus());
    wheelDown(row->comboBox);
    EXPECT_EQ(row->comboBox->currentIndex(), 2);
    EXPECT_EQ(choice.count(), 1);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

} // namespace
