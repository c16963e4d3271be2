/*
 * Drives the keyboard shortcuts dialog with synthetic clicks and key presses, then checks the
 * commands' actions, the list rows, the questions asked and the layout. The fixture hands the
 * dialog a set of actions and their default sequences, so a change made through the dialog is read
 * back from the actions themselves. Questions are answered by a scripted answerer, and its reply
 * has to be queued before the key or click that raises the question, because the question is
 * answered inside that call. The last test goes through editKeyboardShortcuts instead and rereads
 * the preferences file to see what was stored.
 */
#include "interface/app/qtshortcutsdialog.h"

#include "interface/app/preferences.h"
#include "support/dialoganswerer.h"
#include "support/signallog.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimerEvent>

#include <string>
#include <vector>

namespace {

// A window holding the commands' actions, as the main window holds its menus'.
class CommandWindow {
public:
    CommandWindow() {
        window.resize(200, 100);
        add("Brush", QKeySequence(Qt::Key_B));
        add("Pencil", QKeySequence(Qt::Key_N));
        add("Save", QKeySequence(QStringLiteral("Ctrl+S")));
        add("Save As", QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        // These last two names are the awkward ones: angle brackets that rich text would take for
        // a tag, with no shortcut to show, and a name that itself contains the " [" that separates
        // name from shortcut in a row.
        add("Zoom <In>", QKeySequence());
        add("Odd [name]", QKeySequence(Qt::Key_O));
    }
    void add(const std::string& name, const QKeySequence& shortcut) {
        // The window is the action's parent and deletes it; the map holds a plain pointer. The
        // default is stored as a separate value, so later setShortcut calls on the action leave it
        // unchanged.
        auto* action = new QAction(QString::fromStdString(name), &window);
        action->setShortcut(shortcut);
        window.addAction(action);
        actions[name] = action;
        defaults[name] = shortcut;
    }
    // Looking up with at() makes a misspelled name throw instead of quietly adding a null action.
    QKeySequence shortcut(const std::string& name) const { return actions.at(name)->shortcut(); }

    QWidget window;
    CommandActions actions;
    CommandShortcuts defaults;
};

std::vector<std::string> rows(const qtShortcutsDialog& dialog) {
    std::vector<std::string> out;
    for (int i = 0; i < dialog.commandList->count(); ++i)
        out.push_back(dialog.commandList->item(i)->text().toStdString());
    return out;
}

// Clicks the command's row as the user would.
void selectRow(qtShortcutsDialog& dialog, const std::string& rowText) {
    // The text must match the whole row as it stands now, shortcut included: once Pencil has moved
    // from N to B, "Pencil [N]" finds nothing. A failed ASSERT here leaves this helper, not the
    // calling test.
    const QList<QListWidgetItem*> found =
        dialog.commandList->findItems(QString::fromStdString(rowText), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << rowText;
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list widget.
    const QRect rect = dialog.commandList->visualItemRect(found.first());
    QTest::mouseClick(dialog.commandList->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(dialog.commandList->currentItem(), found.first()) << rowText;
}

// Keys pressed in the editor, then the pause after them: the editor's own release timer is
// fired at once, so that it ends the entry and emits editingFinished as it would a second later.
void enterSequence(qtShortcutsDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(dialog.sequenceEdit, key, modifiers);
    // Releasing the key starts the timer, so it exists only after keyClick. Requiring exactly one
    // makes sure the id sent below is that timer's.
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(dialog.sequenceEdit);
    ASSERT_EQ(timers.size(), 1);
    QTimerEvent pause(timers.first().timerId);
    // sendEvent delivers synchronously: when it returns, any question has been answered and its
    // outcome applied.
    QCoreApplication::sendEvent(dialog.sequenceEdit, &pause);
}

class ShortcutsDialogTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the maps passed here exist before the dialog, and
    // the dialog is destroyed before them.
    ShortcutsDialogTest() : dialog(nullptr, commands.actions, commands.defaults) { dialog.show(); }

    CommandWindow commands;
    ScriptedDialogAnswerer answerer;
    qtShortcutsDialog dialog;
};

TEST_F(ShortcutsDialogTest, RowsShowEveryCommandWithItsShortcutInNameOrder) {
    EXPECT_EQ(rows(dialog),
              (std::vector<std::string>{"Brush [B]", "Odd [name] [O]", "Pencil [N]",
                                        "Save [Ctrl+S]", "Save As [Ctrl+Shift+S]", "Zoom <In>"}));
    selectRow(dialog, "Save As [Ctrl+Shift+S]");
    EXPECT_EQ(dialog.sequenceEdit->keySequence(), commands.shortcut("Save As"));
    // Selecting a row moves the focus to the editor, so the user can type the new sequence
    // straight away.
    EXPECT_EQ(dialog.focusWidget(), dialog.sequenceEdit);

    struct Case {
        const char* row;
        const char* command;
    };
    // The name ends at the first " [", not the last: "Odd [name] [O]" gives "Odd". Text without
    // the separator comes back whole, and " [x]" gives an empty name.
    const Case cases[] = {{"Brush [B]", "Brush"},
                          {"Zoom <In>", "Zoom <In>"},
                          {"Odd [name] [O]", "Odd"},
                          {"", ""},
                          {" [x]", ""}};
    for (const Case& c : cases) EXPECT_EQ(shortcutRowCommand(c.row), c.command) << c.row;
}

TEST_F(ShortcutsDialogTest, AssigningAHeldSequenceAsksAndTakesItFromTheHolder) {
    struct Case {
        int answer;
        bool assigned;
    };
    // Only Assign assigns; a box closed without a click (-1) is a Cancel.
    for (const Case c : {Case{1, false}, Case{-1, false}, Case{0, true}}) {
        selectRow(dialog, "Pencil [N]");
        answerer.replyIndex(c.answer);
        enterSequence(dialog, Qt::Key_B);
        // Requests pile up over the rounds, so the latest one is at the back.
        const DialogRequest& question = answerer.requests().back();
        EXPECT_EQ(question.kind, DIALOG_MESSAGE_BOX);
        EXPECT_EQ(question.labels, (QStringList{"Assign", "Cancel"}));
        EXPECT_TRUE(question.text.contains("The shortcut B is already assigned to \"Brush\". Do "
                                           "you want to reassign it to \"Pencil\"?"))
            << question.text.toStdString();
        EXPECT_EQ(commands.shortcut("Brush"), c.assigned ? QKeySequence() : QKeySequence("B"));
        EXPECT_EQ(commands.shortcut("Pencil"), QKeySequence(c.assigned ? "B" : "N"));
    }
    EXPECT_EQ(rows(dialog)[0], "Brush");
    // The rows now show the new shortcuts, and the selection is still on Pencil.
    EXPECT_EQ(dialog.commandList->currentItem()->text(), "Pencil [B]");
}

TEST_F(ShortcutsDialogTest, ACommandsOwnSequenceRaisesNoConflictButStillAsks) {
    selectRow(dialog, "Brush [B]");
    answerer.replyIndex(0);
    enterSequence(dialog, Qt::Key_B);
    ASSERT_EQ(answerer.requests().size(), 1u);
    // The wording differs from the conflict question: Brush holding B itself does not count as an
    // existing assignment.
    EXPECT_TRUE(
        answerer.requests()[0].text.contains("Do you want to assign the shortcut B to \"Brush\"?"));
    EXPECT_EQ(commands.shortcut("Brush"), QKeySequence("B"));

    // A free sequence, declined, then confirmed.
    answerer.replyIndex(1);
    enterSequence(dialog, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commands.shortcut("Brush"), QKeySequence("B"));
    answerer.replyIndex(0);
    enterSequence(dialog, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commands.shortcut("Brush"), QKeySequence("Ctrl+K"));
    EXPECT_EQ(answerer.requests().size(), 3u);
}

TEST_F(ShortcutsDialogTest, EveryOtherHolderIsClearedSoTheKeyFiresTheNewCommand) {
    // Two holders, as a hand-edited preferences file can leave them.
    commands.actions.at("Brush")->setShortcut(QKeySequence("Ctrl+K"));
    commands.actions.at("Pencil")->setShortcut(QKeySequence("Ctrl+K"));
    // The shortcuts were set behind the dialog's back, so the rows need refreshing.
    dialog.refreshList();
    selectRow(dialog, "Save [Ctrl+S]");
    answerer.replyIndex(0);
    enterSequence(dialog, Qt::Key_K, Qt::ControlModifier);
    // The question names one holder, Brush, yet Pencil loses the sequence as well.
    EXPECT_TRUE(answerer.requests()[0].text.contains("already assigned to \"Brush\""));
    EXPECT_TRUE(commands.shortcut("Brush").isEmpty());
    EXPECT_TRUE(commands.shortcut("Pencil").isEmpty());
    EXPECT_EQ(commands.shortcut("Save"), QKeySequence("Ctrl+K"));

    dialog.hide();
    SignalLog log;
    // All three are watched so that a stray trigger would show up. If two actions still shared the
    // sequence, Qt would report it as ambiguous and trigger neither.
    for (const char* name : {"Brush", "Pencil", "Save"})
        log.watchSignal(commands.actions.at(name), name, "triggered(bool)");
    commands.window.show();
    // A window shortcut fires only while its window is active.
    QApplication::setActiveWindow(&commands.window);
    QTest::keyClick(&commands.window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Save.triggered(false)"}));
}

TEST_F(ShortcutsDialogTest, KeyAndCommandNamesAreEscapedInTheQuestion) {
    commands.actions.at("Brush")->setShortcut(QKeySequence(Qt::Key_Less));
    dialog.refreshList();
    selectRow(dialog, "Zoom <In>");
    answerer.replyIndex(0);
    enterSequence(dialog, Qt::Key_Less);
    ASSERT_EQ(answerer.requests().size(), 1u);
    // Both the key and the command name are escaped, while the quotes around the names stay plain.
    EXPECT_TRUE(answerer.requests()[0].text.contains(
        "The shortcut &lt; is already assigned to \"Brush\". Do you want to reassign it to "
        "\"Zoom &lt;In&gt;\"?"))
        << answerer.requests()[0].text.toStdString();
    // The action is still found under its unescaped name.
    EXPECT_EQ(commands.shortcut("Zoom <In>"), QKeySequence(Qt::Key_Less));
}

TEST_F(ShortcutsDialogTest, SetEmptyAndResetActOnTheSelectedCommand) {
    selectRow(dialog, "Save [Ctrl+S]");
    QTest::mouseClick(dialog.setEmptyButton, Qt::LeftButton);
    EXPECT_TRUE(commands.shortcut("Save").isEmpty());
    EXPECT_EQ(dialog.commandList->currentItem()->text(), "Save");
    QTest::mouseClick(dialog.resetButton, Qt::LeftButton);
    EXPECT_EQ(commands.shortcut("Save"), QKeySequence("Ctrl+S"));
    EXPECT_EQ(dialog.commandList->currentItem()->text(), "Save [Ctrl+S]");

    // Cut at " [", the row names "Odd", which no command is: nothing happens.
    selectRow(dialog, "Odd [name] [O]");
    QTest::mouseClick(dialog.setEmptyButton, Qt::LeftButton);
    EXPECT_EQ(commands.shortcut("Odd [name]"), QKeySequence("O"));
    enterSequence(dialog, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commands.shortcut("Odd [name]"), QKeySequence("O"));
    // Covers the whole test: Set Empty and Reset act without asking, and a sequence typed for an
    // unknown command raises no question.
    EXPECT_TRUE(answerer.requests().empty());
}

TEST_F(ShortcutsDialogTest, ResetAllAsksFirst) {
    // Three kinds of difference from the defaults: a changed shortcut, a removed one, and one
    // added where the default is empty.
    commands.actions.at("Brush")->setShortcut(QKeySequence("Ctrl+K"));
    commands.actions.at("Save")->setShortcut(QKeySequence());
    commands.actions.at("Zoom <In>")->setShortcut(QKeySequence("Ctrl+="));
    dialog.refreshList();
    selectRow(dialog, "Pencil [N]");

    answerer.replyIndex(1);
    QTest::mouseClick(dialog.resetAllButton, Qt::LeftButton);
    ASSERT_EQ(answerer.requests().size(), 1u);
    EXPECT_EQ(answerer.requests()[0].labels, (QStringList{"Reset All", "Cancel"}));
    EXPECT_EQ(commands.shortcut("Brush"), QKeySequence("Ctrl+K"));
    EXPECT_TRUE(commands.shortcut("Save").isEmpty());
    // Cancelling also leaves the editor showing the selected command's shortcut.
    EXPECT_EQ(dialog.sequenceEdit->keySequence(), QKeySequence("N"));

    answerer.replyIndex(0);
    QTest::mouseClick(dialog.resetAllButton, Qt::LeftButton);
    for (const auto& [name, action] : commands.actions)
        EXPECT_EQ(action->shortcut(), commands.defaults.at(name)) << name;
    EXPECT_TRUE(dialog.sequenceEdit->keySequence().isEmpty());
    EXPECT_EQ(rows(dialog)[0], "Brush [B]");
}

TEST_F(ShortcutsDialogTest, TheListShrinksAndTheControlsStayInAColumnBelowIt) {
    EXPECT_EQ(dialog.size(), QSize(420, 600));
    EXPECT_EQ(dialog.minimumWidth(), 420);
    EXPECT_EQ(dialog.sequenceEdit->size(), QSize(90, 20));
    int listHeightAt600 = 0;
    for (const int height : {600, 320}) {
        dialog.resize(420, height);
        const QRect list = dialog.commandList->geometry();
        const QRect hint = dialog.hintLabel->geometry();
        const QRect edit = dialog.sequenceEdit->geometry();
        const QRect setEmpty = dialog.setEmptyButton->geometry();
        const QRect reset = dialog.resetButton->geometry();
        const QRect resetAll = dialog.resetAllButton->geometry();
        // Of the fixed part, 65 is the editor's height of 20 plus the gaps 20, 5, 10 and 10; the
        // other 20 stays free at the bottom. With buttons 24 high and a hint of 30, a height of
        // 600 gives L = 600 - 163 = 437, and Reset All ends at 580.
        const int L = height - (2 * reset.height() + hint.height() + 20 + 65);
        EXPECT_EQ(list, QRect(5, 0, 410, L)) << height;
        EXPECT_EQ(hint.width(), 360);
        // 210 is the middle of the 420 width, and each control is placed half its own width to the
        // left of it.
        EXPECT_EQ(hint.topLeft(), QPoint(210 - 180, L + 20));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 before each gap;
        // right() works the same way.
        EXPECT_EQ(edit.topLeft(), QPoint(210 - 45, hint.bottom() + 1 + 5));
        EXPECT_EQ(setEmpty.y(), edit.bottom() + 1 + 10);
        EXPECT_EQ(reset.topLeft(), QPoint(setEmpty.right() + 1 + 10, setEmpty.y()));
        // Set Empty and Reset are centred as one block with a gap of 10 between them.
        const int pair = setEmpty.width() + reset.width() + 10;
        EXPECT_EQ(setEmpty.x(), 210 - pair / 2);
        EXPECT_GE(resetAll.width(), pair);
        EXPECT_EQ(resetAll.topLeft(), QPoint(210 - resetAll.width() / 2, reset.bottom() + 1 + 10));
        EXPECT_LE(resetAll.bottom(), height);
        if (height == 600)
            listHeightAt600 = L;
        else
            EXPECT_EQ(L, listHeightAt600 - 280);
    }
}

TEST(EditKeyboardShortcuts, ChangesMadeInTheDialogAreSavedWhenItCloses) {
    TempFolder folder;
    const QMString path = preferencesFilePath(folder.path());
    Preferences preferences(path);
    CommandWindow commands;
    ScriptedDialogAnswerer answerer;
    // This reply is queued first and so serves the dialog itself; the question raised while it
    // runs takes the next one.
    answerer.replyBy([](const DialogRequest& request) {
        auto* dialog = dynamic_cast<qtShortcutsDialog*>(request.content);
        EXPECT_EQ(request.title, "Keyboard Shortcuts");
        if (!dialog) return DialogReply{0, {}};
        dialog->show();
        selectRow(*dialog, "Pencil [N]");
        enterSequence(*dialog, Qt::Key_K, Qt::ControlModifier);
        selectRow(*dialog, "Save [Ctrl+S]");
        QTest::mouseClick(dialog->setEmptyButton, Qt::LeftButton);
        return DialogReply{0, {}}; // closed: there is no Cancel to undo the changes
    });
    answerer.replyIndex(0); // the assignment's question
    editKeyboardShortcuts(nullptr, preferences, commands.actions, commands.defaults);
    // One request for the dialog and one for the assignment; Set Empty adds none.
    EXPECT_EQ(answerer.requests().size(), 2u);
    EXPECT_EQ(commands.shortcut("Pencil"), QKeySequence("Ctrl+K"));
    // A second object on the same path shows what reached the file, not what the first one holds
    // in memory.
    Preferences reread(path);
    const QMArray<QMString> stored = reread.get(prefkeys::kShortcutOverrides);
    // Just the two changed commands are stored. An assigned one is its name, the separator and the
    // sequence; a cleared one is the name alone.
    ASSERT_EQ(stored.count, 2);
    EXPECT_STREQ(stored[0].c_str(), "Pencil|-!-|Ctrl+K");
    EXPECT_STREQ(stored[1].c_str(), "Save");
}

} // namespace
