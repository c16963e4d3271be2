// The drop-down row: hover previews, a choice announced while the parameter holds the value from
// before the preview, and a closed list that takes its preview back.
#include "interface/widgets/qteffectwidgetdropdown.h"

#include "std_core/data/qmparameter.h"
#include "support/signallog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a drop-down row by emitting its combo box's signals directly, so no list has to be
// opened, and follows the parameter through preview, choice and cancelling. Hovering writes the
// previewed index into the parameter, while lastIndex keeps the settled one. The row restores that
// index before announcing a choice, or after the list closes without one. The closing check is
// posted to the event loop, so tests run it with sendPostedEvents.
struct DropdownRow {
    QMParameter p{"mode"};
    std::unique_ptr<qtEffectWidgetDropdown> row;
    SignalLog log;
    std::vector<int> inside; // the parameter's index at each announcement
    DropdownRow() {
        p.initChoice({"Normal", "Outline", "Shadow", "Glow"}, 1);
        row = std::make_unique<qtEffectWidgetDropdown>(nullptr, &p);
        log.watch(row.get(), "r");
        log.setProbe([this](const std::string& e) {
            if (e == "r.aboutToChange()") inside.push_back(p.getChoiceIndex());
        });
    }
};

TEST(EffectWidgetDropdown, BuildsWithTheChoiceAndEmitsNothing) {
    DropdownRow d;
    EXPECT_EQ(d.row->comboBox->count(), 4);
    EXPECT_EQ(d.row->comboBox->currentIndex(), 1);
    EXPECT_EQ(d.row->lastIndex, 1);
    EXPECT_EQ(d.row->comboBox->itemText(3), "Glow");
    EXPECT_TRUE(d.log.entries().empty());
    EXPECT_EQ(d.row->comboBox->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(d.row->comboBox->height(), 26);
}

TEST(EffectWidgetDropdown, HoverPreviewsAndChoiceAnnouncesTheOldValue) {
    DropdownRow d;
    emit d.row->comboBox->highlighted(3);
    EXPECT_EQ(d.p.getChoiceIndex(), 3);
    emit d.row->comboBox->highlighted(0);
    EXPECT_EQ(d.p.getChoiceIndex(), 0);
    // Previews are not announced with aboutToChange(), so moving over the items creates no undo
    // steps.
    EXPECT_EQ(d.log.take(),
              (std::vector<std::string>{"r.choicePreviewChanged()", "r.choicePreviewChanged()"}));
    d.row->comboBox->setCurrentIndex(2);
    d.row->comboBox->hidePopup();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(d.log.take(), (std::vector<std::string>{"r.aboutToChange()", "r.choiceChanged()"}));
    // The parameter held the previewed 0 just before the choice. Seeing 1 here proves that the row
    // put the settled value back before announcing.
    EXPECT_EQ(d.inside, std::vector<int>{1});
    EXPECT_EQ(d.p.getChoiceIndex(), 2);
    EXPECT_EQ(d.row->lastIndex, 2);
}

TEST(EffectWidgetDropdown, ClosingWithoutChoiceRestoresThePreviewedValue) {
    DropdownRow d;
    emit d.row->comboBox->highlighted(3);
    d.row->comboBox->hidePopup();
    EXPECT_EQ(d.p.getChoiceIndex(), 3); // the check runs from the event loop
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(d.p.getChoiceIndex(), 1);
    // The first signal comes from the hover to 3, the second from the restore to 1, so listeners
    // redraw with the old value.
    EXPECT_EQ(d.log.take(),
              (std::vector<std::string>{"r.choicePreviewChanged()", "r.choicePreviewChanged()"}));
    // A list closed without any preview has nothing to take back.
    d.row->comboBox->hidePopup();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(d.log.entries().empty());
}

TEST(EffectWidgetDropdown, RowDeletedBeforeTheCheckIsNotTouched) {
    DropdownRow d;
    emit d.row->comboBox->highlighted(3);
    d.row->comboBox->hidePopup();
    d.row.reset();
    QCoreApplication::sendPostedEvents(); // ASan reports a use after free here if unguarded
    // With the row gone nothing takes the preview back, so the parameter keeps 3.
    EXPECT_EQ(d.p.getChoiceIndex(), 3);
}

TEST(EffectWidgetDropdown, ReloadShowsAChangeMadeByCode) {
    DropdownRow d;
    d.p.setChoiceIndex(3);
    d.row->reloadFromParameter();
    EXPECT_EQ(d.row->comboBox->currentIndex(), 3);
    EXPECT_EQ(d.p.getChoiceIndex(), 3);
    // lastIndex must follow the reload, or a later cancelled preview would restore the outdated 1.
    EXPECT_EQ(d.row->lastIndex, 3);
}

TEST(EffectWidgetDropdown, FreeRowForwardsTheChoice) {
    qtEffectWidgetDropdown row(nullptr, QStringLiteral("Blend"));
    // Filling an empty combo box makes item 0 current by itself, so the log is attached afterwards
    // and sees just the change to 1.
    row.comboBox->addItems({"A", "B"});
    SignalLog log;
    log.watch(&row, "r");
    row.comboBox->setCurrentIndex(1);
    EXPECT_EQ(log.joined(), "r.choiceChanged()");
}

} // namespace
