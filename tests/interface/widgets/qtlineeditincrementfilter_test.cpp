/*
 * Checks that Up and Down step the number in a line edit by one and report it as a user's edit. A
 * table drives the key handling: each case builds a fresh edit with a probe behind the filter,
 * presses one key, then compares the text, the signals and whether the key went on. Two further
 * tests cover edits made by createLineEdit(): one sets the filter against window shortcuts on the
 * same keys, the other checks the style and that one filter is attached.
 */
#include "interface/widgets/qtlineeditincrementfilter.h"

#include "interface/widgets/lineedit.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/qt/process.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Installed before the increment filter, so it sees only what that filter lets through.
class KeyProbe : public QObject {
public:
    bool reached = false;

protected:
    // Returns false so that the probe only looks on and the edit still gets the key.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) reached = true;
        return false;
    }
};

enum ValidatorKind { NONE, INT_0_10, DOUBLE_0_10 };

// NONE gives a null pointer, which setValidator() takes as no validator.
std::unique_ptr<QValidator> makeValidator(ValidatorKind kind) {
    std::unique_ptr<QValidator> validator;
    if (kind == INT_0_10) validator = std::make_unique<QIntValidator>(0, 10);
    if (kind == DOUBLE_0_10) validator = std::make_unique<QDoubleValidator>(0, 10, 3);
    // A validator otherwise follows the default locale, where "1,5" could be a valid number; the
    // comma case needs the same outcome on every system.
    if (validator) validator->setLocale(numberLocale());
    return validator;
}

// A step the validator refuses still uses up the key: "10" with limits 0 to 10 would become 11, so
// the text stays and nothing is sent. Text that is no finite number is left alone and the key
// passes on. Results have six significant digits, so 1234567 + 1 shows as 1.23457e+06.
TEST(LineEditIncrementFilter, StepsParsableTextAndReportsTheEdit) {
    struct Case {
        const char* text;
        ValidatorKind validator;
        Qt::Key key;
        const char* result;
        std::vector<std::string> emitted;
        bool consumed;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"9", NONE, Qt::Key_Up, "10", {"textEdited(10)", "editingFinished"}, true},
        {"0.1", NONE, Qt::Key_Down, "-0.9", {"textEdited(-0.9)", "editingFinished"}, true},
        {"1234567",
         NONE,
         Qt::Key_Up,
         "1.23457e+06",
         {"textEdited(1.23457e+06)", "editingFinished"},
         true},
        {"abc", NONE, Qt::Key_Up, "abc", none, false},
        {"nan", NONE, Qt::Key_Up, "nan", none, false},
        {"inf", NONE, Qt::Key_Down, "inf", none, false},
        {"", NONE, Qt::Key_Up, "", none, false},
        {"9", INT_0_10, Qt::Key_Up, "10", {"textEdited(10)", "editingFinished"}, true},
        {"10", INT_0_10, Qt::Key_Up, "10", none, true},
        {"0", INT_0_10, Qt::Key_Down, "0", none, true},
        {"2.5", DOUBLE_0_10, Qt::Key_Down, "1.5", {"textEdited(1.5)", "editingFinished"}, true},
        {"1,5", DOUBLE_0_10, Qt::Key_Up, "1,5", none, false},
        {"5", NONE, Qt::Key_Left, "5", none, false},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        KeyProbe probe;
        // Qt calls event filters in reverse order of installation. The other way round, the probe
        // would see keys the increment filter consumes.
        edit.installEventFilter(&probe);
        edit.installEventFilter(new qtLineEditIncrementFilter(&edit));
        // The edit does not own its validator, so it is held here for the length of the case.
        const std::unique_ptr<QValidator> validator = makeValidator(c.validator);
        edit.setValidator(validator.get());
        edit.setText(c.text);
        std::vector<std::string> log;
        // Qt sends textEdited for typing but not for setText(), so a step has to announce itself
        // to be taken for a user's edit.
        QObject::connect(&edit, &QLineEdit::textEdited, [&log](const QString& text) {
            log.push_back("textEdited(" + text.toStdString() + ")");
        });
        QObject::connect(&edit, &QLineEdit::editingFinished,
                         [&log] { log.push_back("editingFinished"); });

        QTest::keyClick(&edit, c.key);

        EXPECT_EQ(edit.text().toStdString(), c.result) << c.text;
        EXPECT_EQ(log, c.emitted) << c.text;
        EXPECT_EQ(!probe.reached, c.consumed) << c.text;
    }
}

// Qt offers a key to the focused widget as a ShortcutOverride event before it tries the shortcuts.
// The edit has to claim it there, or the shortcut would take Up and the number would never step.
TEST(LineEditIncrementFilter, WindowShortcutsOnTheArrowKeysWaitWhileTheEditHasFocus) {
    QWidget window;
    window.resize(200, 100);
    QLineEdit* edit = createLineEdit(&window);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->move(0, 50);
    int fired = 0;
    QShortcut up(Qt::Key_Up, &window);
    QObject::connect(&up, &QShortcut::activated, [&fired] { ++fired; });
    window.show();
    // A window's shortcuts work only while that window is active.
    QApplication::setActiveWindow(&window);
    edit->setText(QStringLiteral("9"));

    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(edit->text(), "10");

    // With the focus elsewhere the same key fires the shortcut and leaves the number at 10.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(edit->text(), "10");
}

TEST(LineEditIncrementFilter, CreatedEditsUseTheSharedFieldStyleCentred) {
    QWidget parent;
    QLineEdit* edit = createLineEdit(&parent);
    EXPECT_EQ(edit->parent(), &parent);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->styleSheet(), fieldStyle());
    EXPECT_EQ(edit->alignment(), Qt::AlignCenter);
    // The filter classes have no meta-object of their own, so findChildren cannot tell them.
    int filters = 0;
    for (QObject* child : edit->children())
        if (dynamic_cast<qtLineEditIncrementFilter*>(child)) ++filters;
    EXPECT_EQ(filters, 1);
}

} // namespace
