/*
 * Checks a form that turns a list of values or parameters into rows of controls: where the rows
 * lie, how sections hide them, which entries are written and in what order callbacks and signals
 * follow. The tests own the values and give the form plain pointers, through which it writes
 * straight into them, so the values have to outlive the form. Input is sent as key and mouse
 * events, because a change made from code does not count as an edit. The dialog tests install an
 * answerer that replies in place of a user.
 */
#include "interface/widgets/qtmultidatawidget.h"

#include "std_core/data/multidata.h"
#include "std_core/data/qmparameter.h"
#include "support/dialoganswerer.h"
#include "support/typing.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::unique_ptr<MultiData>>;

// The pointer stays good while the list grows, because the list moves only the unique_ptrs and not
// the objects they hold.
MultiData* add(Rows& rows, const std::string& name) {
    rows.push_back(std::make_unique<MultiData>(name));
    return rows.back().get();
}

std::vector<MultiData*> pointers(const Rows& rows) {
    std::vector<MultiData*> list;
    for (const auto& row : rows) list.push_back(row.get());
    return list;
}

MultiData* intRow(Rows& rows, const std::string& name, int value, int min, int max) {
    MultiData* row = add(rows, name);
    row->setInt(value, min, max);
    return row;
}

MultiData* buttonRow(Rows& rows, const std::string& name, std::function<void()> callback = {}) {
    MultiData* row = add(rows, name);
    row->setButton(name, 0, std::move(callback));
    return row;
}

// The key is what other rows put in their sections to belong to this one; the name is used for the
// header's own text.
MultiData* sectionRow(Rows& rows, const std::string& name, const std::string& key, bool open) {
    MultiData* row = add(rows, name);
    row->setSection(name, key, open);
    return row;
}

// The form as a dialog shows it: a child at a given width, laid out by its resize. (Number
// fields reach to the form's right edge, so a form's minimum width grows to any width it was
// laid out at; a child starts narrow.)
struct Form {
    Form(const Rows& rows, int width = 300) : form(new qtMultiDataWidget(&host, pointers(rows))) {
        form->resize(width, 200);
        host.show();
    }
    // at() throws for a row or control that does not exist. In a section row index 0 is the arrow
    // and index 1 the title button.
    QWidget* control(std::size_t row, std::size_t index = 0) const {
        return form->getRows().at(row).widgets.at(index);
    }
    // Null when the row has a control of another type.
    template <class T> T* as(std::size_t row) const { return qobject_cast<T*>(control(row)); }
    // The host has to come before form, whose initialiser takes its address, and form before the
    // reference to it. The host owns the form, so the raw pointer is not deleted here.
    QWidget host;
    qtMultiDataWidget* form;
    qtMultiDataWidget& widget = *form;
};

TEST(MultiDataWidget, LaysOutRowsInTwoColumns) {
    {
        Rows rows;
        intRow(rows, "Hidden", 1, 0, 5)->hidden = true;
        buttonRow(rows, "Hidden too")->hidden = true;
        Form form(rows);
        EXPECT_TRUE(form.widget.getRows().empty());
        // Hidden rows get no entry at all; what remains is a minimum width of 200 and no height.
        EXPECT_EQ(form.widget.minimumSize(), QSize(200, 0));
    }
    {
        Rows rows;
        intRow(rows, "W", 1, 0, 5);
        intRow(rows, "A much longer name", 1, 0, 5);
        Form form(rows);
        const auto& r = form.widget.getRows();
        // The widest label sets the column for all fields: 10 to its left and 5 after it make the
        // 15. With a label of 120 the fields start at 135 and are 300 - 135 - 10 = 155 wide.
        const int column = std::max(r[0].label->width(), r[1].label->width()) + 15;
        EXPECT_EQ(form.control(0)->geometry(), QRect(column, 0, 300 - column - 10, 24));
        // A field row takes 24 plus a gap of 5, so rows follow each other every 29 and two of them
        // need 58.
        EXPECT_EQ(form.control(1)->geometry(), QRect(column, 29, 300 - column - 10, 24));
        EXPECT_EQ(r[1].label->pos(), QPoint(10, 29 + (24 - r[1].label->height()) / 2));
        EXPECT_EQ(form.widget.minimumSize(), QSize(300, 58));
    }
    {
        Rows rows;
        buttonRow(rows, "First");
        buttonRow(rows, "Second");
        Form form(rows);
        EXPECT_EQ(form.control(0)->y(), 0);
        // A button row takes 45, of which the button fills 30; no extra space comes before a
        // button that is first or follows another.
        EXPECT_EQ(form.control(1)->y(), 45);
        EXPECT_EQ(form.control(1)->height(), 30);
        EXPECT_GE(form.control(1)->width(), 100);
        EXPECT_EQ(form.control(1)->x(), (300 - form.control(1)->width()) / 2);
        EXPECT_EQ(form.widget.minimumHeight(), 90);
    }
    {
        Rows rows;
        intRow(rows, "Count", 1, 0, 5);
        buttonRow(rows, "Apply");
        Form form(rows);
        // A button after a field gets 10 more above it, so it starts at 39 and the form needs 84.
        EXPECT_EQ(form.control(1)->y(), 24 + 5 + 10);
        EXPECT_EQ(form.widget.minimumHeight(), 39 + 45);
    }
    {
        Rows rows;
        add(rows, "About")
            ->setString(std::string(40, 'x') + " " + std::string(40, 'y') + " " +
                        std::string(40, 'z'));
        intRow(rows, "After", 1, 0, 5);
        Form form(rows, 240);
        auto* text = form.as<QLabel>(0);
        // The label is centred on a row of 24 and the wrapped text starts level with it, so this
        // offset counts towards the row's height. With a label of 16 it is 4, and 48 of text put
        // the next row at max(24, 52) + 5 = 57.
        const int ly = (24 - form.widget.getRows()[0].label->height()) / 2;
        EXPECT_TRUE(text->wordWrap());
        EXPECT_EQ(text->width(), 240 - text->x() - 10);
        // Three words, each wider than half the field: three lines.
        EXPECT_GT(text->height(), 2 * text->fontMetrics().lineSpacing());
        EXPECT_LT(text->height(), 4 * text->fontMetrics().lineSpacing());
        EXPECT_EQ(form.control(1)->y(), std::max(24, ly + text->height()) + 5);
    }
}

TEST(MultiDataWidget, ChoiceRowsAreComboBoxesOfTheirItems) {
    Rows rows;
    add(rows, "Format")->setStringArray({"PNG", "TIFF", "JPEG"}, 1);
    Form form(rows);
    auto* combo = form.as<QComboBox>(0);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->height(), 26);
    std::vector<MultiData*> edited;
    QObject::connect(&form.widget, &qtMultiDataWidget::dataEdited,
                     [&edited](MultiData* which) { edited.push_back(which); });

    // Setting the index from code sends no "activated", so the stored index stays at 1 although
    // the box now shows 2.
    combo->setCurrentIndex(2);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(rows[0]->getStringArray()->index, 1);

    // Up moves the box from 2 to 1, the index already stored. The choice is reported all the same,
    // so a report does not prove that the value changed.
    QTest::keyClick(combo, Qt::Key_Up); // the user's choice: "activated"
    EXPECT_EQ(rows[0]->getStringArray()->index, 1);
    EXPECT_EQ(edited, std::vector<MultiData*>{rows[0].get()});
}

// The header is a row of 29 like the others. Collapsing removes the two rows between it and
// "Frames", which moves up from 87 to 29, and the minimum height shrinks to 58.
TEST(MultiDataWidget, SectionsCollapseTheirRowsAndCloseTheGap) {
    Rows rows;
    MultiData* header = sectionRow(rows, "Size", "size", true);
    intRow(rows, "Width", 8, 1, 64)->sections = {"size"};
    intRow(rows, "Height", 8, 1, 64)->sections = {"size"};
    intRow(rows, "Frames", 4, 1, 99);
    Form form(rows);
    std::vector<MultiData*> edited;
    QObject::connect(&form.widget, &qtMultiDataWidget::dataEdited,
                     [&edited](MultiData* which) { edited.push_back(which); });
    auto* arrow = qobject_cast<QToolButton*>(form.control(0, 0));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->arrowType(), Qt::DownArrow);
    EXPECT_EQ(form.control(3)->y(), 3 * 29);

    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_FALSE(header->getSection()->expanded);
    EXPECT_EQ(arrow->arrowType(), Qt::RightArrow);
    for (std::size_t i : {1u, 2u}) {
        // isHidden() tells whether the widget itself was hidden, whether or not its parents are on
        // screen.
        EXPECT_TRUE(form.control(i)->isHidden());
        EXPECT_TRUE(form.widget.getRows()[i].label->isHidden());
    }
    EXPECT_EQ(form.control(3)->y(), 29);
    EXPECT_EQ(form.widget.minimumHeight(), 58);

    // The title button does the same as the arrow, and each of the two clicks reports the header
    // as edited.
    QTest::mouseClick(qobject_cast<QPushButton*>(form.control(0, 1)), Qt::LeftButton);
    EXPECT_TRUE(header->getSection()->expanded);
    EXPECT_FALSE(form.control(1)->isHidden());
    EXPECT_EQ(form.control(2)->y(), 2 * 29);
    EXPECT_EQ(form.control(3)->y(), 3 * 29);
    EXPECT_EQ(edited, (std::vector<MultiData*>{header, header}));
}

// "Depth" names only the inner section, which is open. It is hidden because its header is, so
// hiding has to follow the chain of headers. Opening the outer section brings both back, the inner
// one still open.
TEST(MultiDataWidget, AHeaderInsideACollapsedSectionIsHiddenWithItsRows) {
    Rows rows;
    sectionRow(rows, "Outer", "outer", false);
    sectionRow(rows, "Inner", "inner", true)->sections = {"outer"};
    intRow(rows, "Depth", 1, 0, 9)->sections = {"inner"};
    intRow(rows, "Free", 1, 0, 9);
    Form form(rows);
    EXPECT_TRUE(form.control(1, 0)->isHidden());
    EXPECT_TRUE(form.control(1, 1)->isHidden());
    EXPECT_TRUE(form.control(2)->isHidden());
    EXPECT_EQ(form.control(3)->y(), 29);

    QTest::mouseClick(qobject_cast<QToolButton*>(form.control(0, 0)), Qt::LeftButton);
    EXPECT_FALSE(form.control(1, 1)->isHidden());
    EXPECT_FALSE(form.control(2)->isHidden());
    EXPECT_EQ(form.control(3)->y(), 3 * 29);
}

TEST(MultiDataWidget, NumberRowsWriteOnlyAcceptedValues) {
    Rows rows;
    MultiData* count = intRow(rows, "Count", 20, 10, 100);
    MultiData* amount = add(rows, "Amount");
    // The order is value, minimum, maximum.
    amount->value = MultiData::Double{1.0, 0.0, 10.0};
    Form form(rows);
    std::vector<MultiData*> edited;
    QObject::connect(&form.widget, &qtMultiDataWidget::dataEdited,
                     [&edited](MultiData* which) { edited.push_back(which); });
    auto* countEdit = form.as<QLineEdit>(0);
    auto* amountEdit = form.as<QLineEdit>(1);

    typeInto(countEdit, "5"); // below 10: the validator holds it back
    EXPECT_EQ(count->getInt()->value, 20);
    EXPECT_TRUE(edited.empty());

    // The typed 99 is written, the first Up makes it 100, the second would pass the limit and is
    // dropped, and Down returns to 99. That makes three reports, not four.
    typeInto(countEdit, "99");
    QTest::keyClick(countEdit, Qt::Key_Up);
    QTest::keyClick(countEdit, Qt::Key_Up); // past 100: no change
    EXPECT_EQ(countEdit->text(), "100");
    EXPECT_EQ(count->getInt()->value, 100);
    QTest::keyClick(countEdit, Qt::Key_Down);
    EXPECT_EQ(count->getInt()->value, 99);
    EXPECT_EQ(edited, (std::vector<MultiData*>{count, count, count}));

    edited.clear();
    typeInto(amountEdit, "2.5");
    EXPECT_DOUBLE_EQ(amount->getDouble()->value, 2.5);
    typeInto(amountEdit, "1,5"); // a comma is no decimal point, in any locale
    EXPECT_DOUBLE_EQ(amount->getDouble()->value, 2.5);
    typeInto(amountEdit, "nan");
    EXPECT_DOUBLE_EQ(amount->getDouble()->value, 2.5);
    EXPECT_EQ(edited, std::vector<MultiData*>{amount});
    // Asks the validator directly, so the refusal of a comma is shown to lie there and not only in
    // a later step. validate() takes both arguments by reference, hence the variables.
    int position = 0;
    QString comma = QStringLiteral("1,5");
    EXPECT_NE(amountEdit->validator()->validate(comma, position), QValidator::Acceptable);
}

// The parameter is set first and its onChange runs before the form's own signal, so a listener to
// paramEdited finds the new value in place.
TEST(MultiDataWidget, ParameterRowsSetTheParameterThenReport) {
    QMParameter steps("steps", "Steps");
    steps.initInt(4, true, true, 1, 10);
    QMParameter open("open");
    open.initInt(7, false, false, 0, 0);
    QMParameter hidden("hidden");
    hidden.initInt(1, false, false, 0, 0);
    hidden.hidden = true;
    std::vector<std::string> log;
    steps.onChange = [&log, &steps] { log.push_back("change " + std::to_string(steps.getInt())); };

    // Declared after the parameters, so the form is destroyed while they still exist.
    QWidget host;
    qtMultiDataWidget& form = *new qtMultiDataWidget(&host);
    form.buildParameterRows({&steps, &open, &hidden});
    QObject::connect(&form, &qtMultiDataWidget::paramEdited,
                     [&log](QMParameter* which) { log.push_back("paramEdited " + which->key); });
    // The hidden parameter gets no row, which puts "open" at index 1.
    ASSERT_EQ(form.getRows().size(), 2u);
    EXPECT_EQ(form.getRows()[0].label->text(), "Steps");
    auto* edit = qobject_cast<QLineEdit*>(form.getRows()[0].widgets[0]);
    EXPECT_EQ(edit->text(), "4");
    form.resize(300, 100);
    host.show();
    EXPECT_EQ(edit->height(), 24);

    typeInto(edit, "7");
    // Refused and not raised to the minimum, so the log below has one change only.
    typeInto(edit, "0"); // below the minimum
    EXPECT_EQ(log, (std::vector<std::string>{"change 7", "paramEdited steps"}));

    auto* openEdit = qobject_cast<QLineEdit*>(form.getRows()[1].widgets[0]);
    // This parameter has no limits in force, so its 0 and 0 must not hold the number back.
    typeInto(openEdit, "-2000000");
    EXPECT_EQ(open.getInt(), -2000000);
}

TEST(MultiDataWidget, ButtonRowsRunTheirCallbackThenReport) {
    Rows rows;
    std::vector<std::string> log;
    MultiData* reset = buttonRow(rows, "Reset", [&log] { log.push_back("callback"); });
    Form form(rows);
    // Told apart by pointer: the signal carries the very object the row was made from.
    QObject::connect(&form.widget, &qtMultiDataWidget::dataEdited, [&log, reset](MultiData* w) {
        log.push_back(w == reset ? "dataEdited reset" : "dataEdited other");
    });
    QTest::mouseClick(form.as<QPushButton>(0), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"callback", "dataEdited reset"}));
}

// The form writes each entry as it is made, so the 65 stays whichever answer ends the dialog; a
// caller that wants the old value back has to keep it.
TEST(MultiDataWidget, DialogsKeepTypedValuesAndReturnTheAnswer) {
    for (const int answer : {0, 1}) {
        Rows rows;
        MultiData* quality = intRow(rows, "Quality", 80, 0, 100);
        QPointer<QWidget> shown;
        // Runs in place of the dialog, while the form still exists, so typing here is typing into
        // the open dialog.
        setDialogAnswerer([&shown, answer](const DialogRequest& request) {
            EXPECT_EQ(request.kind, DIALOG_OK_CANCEL);
            EXPECT_TRUE(request.title.isEmpty());
            shown = request.content;
            if (auto* edit = request.content ? request.content->findChild<QLineEdit*>() : nullptr)
                typeInto(edit, "65");
            return DialogReply{answer, std::string()};
        });
        EXPECT_EQ(qtMultiDataWidget::runMultiDataDialog(pointers(rows), nullptr), answer);
        // Taken out before this turn of the loop ends, because the function refers to the local
        // variable shown.
        setDialogAnswerer({});
        EXPECT_EQ(quality->getInt()->value, 65) << answer;
        // The dialog's content is destroyed by the time the call returns.
        EXPECT_TRUE(shown.isNull()) << answer;
    }

    QWidget parent;
    Rows rows;
    MultiData* only = intRow(rows, "Steps", 3, 1, 9);
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(1);
    EXPECT_EQ(qtMultiDataWidget::runParameterDialog(only, &parent), 1);
    ASSERT_EQ(answerer.requests().size(), 1u);
    // With a parent given the form must be gone as well, or each call would leave another child
    // behind in it.
    EXPECT_TRUE(parent.findChildren<qtMultiDataWidget*>().isEmpty());
}

} // namespace
