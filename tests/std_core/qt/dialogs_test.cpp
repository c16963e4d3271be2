/*
 * Exercises message boxes, file dialogs, menus, custom dialogs and URL opening, mostly in one of
 * two ways. Some tests show the real dialog and arrange a button click beforehand, since the call
 * blocks until the dialog closes. Others create a ScriptedDialogAnswerer, queue replies in the
 * order the calls will ask for them, and afterwards compare the recorded requests with what the
 * caller passed. Another test hands a function from a worker thread to the GUI thread, and the
 * last group covers the extension and replace rules of the save dialogs.
 */
#include "std_core/qt/dialogs.h"

#include "std_core/data/imagefiletypes.h"
#include "support/dialoganswerer.h"
#include "support/tempfolder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

QMArray<QMString> labels(std::initializer_list<const char*> texts) {
    QMArray<QMString> result;
    for (const char* text : texts) result.append(QMString(text));
    return result;
}

TEST(Dialogs, MessageBoxReturnsTheIndexOfTheClickedButton) {
    struct Case {
        std::initializer_list<const char*> labels;
        const char* press;
        int index;
    };
    // An empty label list still yields one button, OK, at index 0. Otherwise the result is the
    // position in the list, so Cancel in Save, Discard, Cancel gives 2.
    const Case cases[] = {
        {{}, "OK", 0},
        {{"Save", "Discard", "Cancel"}, "Cancel", 2},
        {{"Save", "Discard", "Cancel"}, "Save", 0},
        {{"Only"}, "Only", 0},
    };
    for (const Case& c : cases) {
        clickButtonWhenModal(c.press);
        EXPECT_EQ(showMessageBox(nullptr, QMString("Keep <b>changes</b>?"), labels(c.labels)),
                  c.index)
            << c.press;
    }
    clickButtonWhenModal("No");
    EXPECT_EQ(showMessageBoxStd(nullptr, "Overwrite?", {"Yes", "No"}), 1);
}

TEST(Dialogs, MessageBoxShowsCentredRichTextUnderTheProductName) {
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(1);
    // The message is rich text, so a file name has to be escaped before it is joined in, or a
    // less-than sign in it could start a tag.
    const std::string name = messageTextEscaped("a<b>&\"c\".png");
    EXPECT_EQ(name, "a&lt;b&gt;&amp;&quot;c&quot;.png");
    EXPECT_EQ(showMessageBoxStd(nullptr, "Cannot open " + name, {"Retry", "Cancel"}), 1);
    ASSERT_EQ(answerer.requests().size(), 1u);
    const DialogRequest& request = answerer.requests()[0];
    EXPECT_EQ(request.kind, DIALOG_MESSAGE_BOX);
    EXPECT_EQ(request.title, "Strenna");
    EXPECT_EQ(request.text, "<p align='center'>Cannot open a&lt;b&gt;&amp;&quot;c&quot;.png</p>");
    EXPECT_EQ(request.labels, QStringList({"Retry", "Cancel"}));
}

TEST(Dialogs, OkCancelDialogGivesTheContentBack) {
    auto content = std::make_unique<QLabel>("settings");
    // QPointer turns null when its object is deleted, so it shows that the dialog did not take the
    // content with it. The unique_ptr still owns the label, and a label left as a child of the
    // dialog would be deleted along with it, then a second time here.
    QPointer<QLabel> guard = content.get();
    clickButtonWhenModal("Cancel");
    EXPECT_EQ(execOkCancelDialog("Resize", content.get(), nullptr), 0);
    ASSERT_TRUE(guard);
    EXPECT_EQ(content->parentWidget(), nullptr);

    clickButtonWhenModal("OK");
    EXPECT_EQ(execOkCancelDialog("Resize", content.get(), nullptr), 1);
    ASSERT_TRUE(guard);
    EXPECT_EQ(content->parentWidget(), nullptr);

    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(1);
    EXPECT_EQ(execOkCancelDialog("Resize", content.get(), nullptr), 1);
    EXPECT_EQ(answerer.requests()[0].content, content.get());
}

TEST(Dialogs, OpenFileFilterAndAnswer) {
    // Each entry may hold several extensions separated by spaces. Every extension becomes a space,
    // an asterisk, a dot and the extension, which explains the blank after the opening bracket.
    EXPECT_EQ(openFileFilter({"png", "jpg jpeg"}), "File Types ( *.png *.jpg *.jpeg)");
    EXPECT_EQ(openFileFilter({}), "File Types ()");

    ScriptedDialogAnswerer answerer;
    // The escapes are the UTF-8 bytes of é; the path must come back byte for byte. The second,
    // empty reply yields an empty string.
    answerer.replyPath("/home/user/\xc3\xa9t\xc3\xa9.png");
    answerer.replyPath("");
    EXPECT_EQ(openFileDialogStd(nullptr, "Open pattern", "/home/user", {"png"}),
              "/home/user/\xc3\xa9t\xc3\xa9.png");
    EXPECT_EQ(openFileDialogStd(nullptr, "Open pattern", "/home/user", {"png"}), "");
    EXPECT_EQ(answerer.requests()[0].text, "File Types ( *.png)");
    EXPECT_EQ(answerer.requests()[0].folder, "/home/user");
}

TEST(Dialogs, ScriptedMenuChoiceTriggersTheActionOnce) {
    QMenu menu;
    QAction* copy = menu.addAction("Copy");
    QAction* paste = menu.addAction("Paste");
    menu.addSeparator();
    QAction* disabled = menu.addAction("Delete");
    disabled->setEnabled(false);
    std::vector<std::string> fired;
    QObject::connect(copy, &QAction::triggered, [&] { fired.push_back("copy"); });
    QObject::connect(paste, &QAction::triggered, [&] { fired.push_back("paste"); });
    QObject::connect(disabled, &QAction::triggered, [&] { fired.push_back("delete"); });
    QObject::connect(&menu, &QMenu::triggered,
                     [&](QAction* a) { fired.push_back("menu:" + a->text().toStdString()); });

    struct Case {
        int index;
        QAction* result;
        std::vector<std::string> fired;
    };
    // Indices count every entry of the menu, separator included: Copy 0, Paste 1, separator 2,
    // Delete 3. An entry that cannot be chosen, or an index outside the menu, returns null and
    // fires no signal.
    const Case cases[] = {
        // QMenu connects to its actions first, so its own signal comes first, as in exec().
        {1, paste, {"menu:Paste", "paste"}},
        {0, copy, {"menu:Copy", "copy"}},
        {-1, nullptr, {}},
        {2, nullptr, {}}, // the separator
        {3, nullptr, {}}, // disabled: no person could choose it
        {7, nullptr, {}},
    };
    for (const Case& c : cases) {
        // A fresh answerer for each case keeps its request list at one entry, and clearing fired
        // stops signals of the previous case from being counted.
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(c.index);
        fired.clear();
        EXPECT_EQ(execPopupMenu(&menu, QPoint()), c.result) << c.index;
        EXPECT_EQ(fired, c.fired) << c.index;
        ASSERT_EQ(answerer.requests().size(), 1u);
        EXPECT_EQ(answerer.requests()[0].kind, DIALOG_MENU);
        EXPECT_EQ(answerer.requests()[0].menu, &menu);
        EXPECT_EQ(answerer.requests()[0].labels, QStringList({"Copy", "Paste", "", "Delete"}));
    }
}

TEST(Dialogs, SaveFileRequestIsRecordedAndAnswered) {
    ScriptedDialogAnswerer answerer;
    answerer.replyPath("/tmp/\xc3\xa9t\xc3\xa9.snf");
    answerer.replyPath("");
    const QString filter = QStringLiteral("snf files (*.snf)");
    // The filter is passed on unchanged, and the request's folder holds the whole suggested path,
    // file name included.
    EXPECT_EQ(saveFileDialogFiltered(nullptr, "Save Project", "/home/user/a.snf", filter),
              "/tmp/\xc3\xa9t\xc3\xa9.snf");
    EXPECT_EQ(saveFileDialogFiltered(nullptr, "Save Project", "", filter), "");
    ASSERT_EQ(answerer.requests().size(), 2u);
    const DialogRequest& request = answerer.requests()[0];
    EXPECT_EQ(request.kind, DIALOG_SAVE_FILE);
    EXPECT_EQ(request.title, "Save Project");
    EXPECT_EQ(request.text, filter);
    EXPECT_EQ(request.folder, "/home/user/a.snf");
}

// A dialog that refuses to close on OK while its field is empty, as the size dialog does.
class NameDialog : public QDialog {
public:
    NameDialog() : field(new QLineEdit(this)) { setWindowTitle("Name"); }
    // Leaving out the base call keeps the dialog open, so an OK on an empty field has no effect.
    void accept() override {
        if (!field->text().isEmpty()) QDialog::accept();
    }
    QLineEdit* field;
};

TEST(Dialogs, CustomDialogScriptedAnswerFillsTheFormThenAcceptsOrRejects) {
    NameDialog dialog;
    ScriptedDialogAnswerer answerer;
    // The callback runs when the dialog asks, so it can change the form before its reply of 1
    // accepts it. The text has to be set first, or accept() would refuse.
    answerer.replyBy([](const DialogRequest& request) {
        // NameDialog has no Q_OBJECT macro, so qobject_cast cannot be used for it.
        auto* form = dynamic_cast<NameDialog*>(request.content);
        if (form) form->field->setText("Walk cycle");
        return DialogReply{1, std::string()};
    });
    answerer.replyIndex(0);
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&] { ++finished; });

    EXPECT_EQ(execModalDialog(&dialog), 1);
    EXPECT_EQ(dialog.field->text(), "Walk cycle");
    EXPECT_EQ(execModalDialog(&dialog), 0);
    EXPECT_EQ(finished, 2);
    ASSERT_EQ(answerer.requests().size(), 2u);
    EXPECT_EQ(answerer.requests()[0].kind, DIALOG_CUSTOM);
    EXPECT_EQ(answerer.requests()[0].title, "Name");
    EXPECT_EQ(answerer.requests()[0].content, &dialog);

    // OK on an empty field is refused, so the answer cannot be an acceptance.
    dialog.field->clear();
    answerer.replyIndex(1);
    EXPECT_EQ(execModalDialog(&dialog), 0);
    EXPECT_EQ(execModalDialog(nullptr), 0);
}

// With the real dialogs shown, each answer is given while its window is up, modal or popped up,
// and the function returns what the answer alone would give.
TEST(Dialogs, ShownDialogsAreAnsweredOnScreenAndGiveTheScriptedResults) {
    ScriptedDialogAnswerer answerer;
    std::vector<std::string> shown;
    // The callback gets each request while its window is up. Menus are popups, not modal windows,
    // so Qt reports them through a different function.
    answerer.showRealDialogs([&shown](const DialogRequest& request) {
        QWidget* up = request.kind == DIALOG_MENU ? QApplication::activePopupWidget()
                                                  : QApplication::activeModalWidget();
        EXPECT_EQ(up, request.shown);
        EXPECT_TRUE(request.shown->isVisible());
        shown.push_back(request.shown->metaObject()->className());
    });

    answerer.replyIndex(2);
    EXPECT_EQ(showMessageBoxStd(nullptr, "Keep?", {"Save", "Discard", "Cancel"}), 2);
    answerer.replyIndex(-1);
    EXPECT_EQ(showMessageBoxStd(nullptr, "Keep?", {"Save", "Discard"}), -1);

    // The field lives on the stack, so it must be without a parent again after the call; a dialog
    // that still held it would try to delete it.
    QLineEdit content;
    answerer.replyBy([](const DialogRequest& request) {
        if (auto* field = qobject_cast<QLineEdit*>(request.content)) field->setText("typed");
        return DialogReply{1, std::string()};
    });
    EXPECT_EQ(execOkCancelDialog("Name", &content, nullptr), 1);
    EXPECT_EQ(content.text(), "typed");
    EXPECT_EQ(content.parent(), nullptr);

    answerer.replyPath("/tmp/picked.png");
    EXPECT_EQ(openFileDialogStd(nullptr, "Open", "/tmp", {"png"}), "/tmp/picked.png");
    answerer.replyPath("");
    EXPECT_EQ(saveFileDialogFiltered(nullptr, "Save", "/tmp/a.snf", "snf files (*.snf)"), "");

    NameDialog dialog;
    answerer.replyBy([](const DialogRequest& request) {
        if (auto* form = dynamic_cast<NameDialog*>(request.content)) form->field->setText("Run");
        return DialogReply{1, std::string()};
    });
    EXPECT_EQ(execModalDialog(&dialog), 1);
    // A refused OK would keep the dialog open; the script closes it with the rejection.
    dialog.field->clear();
    answerer.replyIndex(1);
    EXPECT_EQ(execModalDialog(&dialog), 0);
    EXPECT_FALSE(dialog.isVisible());

    QMenu menu;
    menu.addAction("First");
    menu.addSeparator();
    QAction* last = menu.addAction("Last");
    int triggered = 0;
    QObject::connect(last, &QAction::triggered, [&triggered] { ++triggered; });
    // Index 2 is the last action because the separator takes index 1. Choosing 1 below must close
    // the menu and return null.
    answerer.replyIndex(2);
    EXPECT_EQ(execPopupMenu(&menu, QPoint(100, 100)), last);
    EXPECT_EQ(triggered, 1);
    answerer.replyIndex(1);
    EXPECT_EQ(execPopupMenu(&menu, QPoint(100, 100)), nullptr);
    EXPECT_FALSE(menu.isVisible());
    // A menu that fills itself as it opens is answered by what it then holds.
    QMenu filled;
    // The action is added while the menu opens, so the labels have to be read after that point.
    // The isEmpty() check stops a repeated signal from adding a second one.
    QObject::connect(&filled, &QMenu::aboutToShow, [&filled] {
        if (filled.isEmpty()) filled.addAction("Late");
    });
    answerer.replyBy([](const DialogRequest& request) {
        EXPECT_EQ(request.labels, QStringList{"Late"});
        return DialogReply{0, std::string()};
    });
    QAction* late = execPopupMenu(&filled, QPoint(100, 100));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->text(), "Late");

    // An address opens no window: answered as before.
    answerer.replyIndex(0);
    EXPECT_TRUE(openUrlExternally(QUrl("https://example.org/")));

    // The custom dialog, a QDialog without a meta-object of its own, is itself on screen.
    EXPECT_EQ(shown, (std::vector<std::string>{"QMessageBox", "QMessageBox", "QDialog",
                                               "QFileDialog", "QFileDialog", "QDialog", "QDialog",
                                               "QMenu", "QMenu", "QMenu"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Dialogs, CustomDialogRealPathRunsTheDialog) {
    NameDialog dialog;
    // Filled in beforehand, because accept() refuses an empty field and the click on Done would
    // then leave the dialog open and the call still waiting.
    dialog.field->setText("x");
    auto* done = new QPushButton("Done", &dialog);
    QObject::connect(done, &QPushButton::clicked, &dialog, &QDialog::accept);
    clickButtonWhenModal("Done");
    EXPECT_EQ(execModalDialog(&dialog), 1);
}

TEST(Dialogs, OpenUrlUnderAnAnswererOpensNothing) {
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(0);
    answerer.replyIndex(-1);
    const QUrl url(QStringLiteral("https://example.com/help?page=1"));
    EXPECT_TRUE(openUrlExternally(url));
    EXPECT_FALSE(openUrlExternally(url));
    ASSERT_EQ(answerer.requests().size(), 2u);
    EXPECT_EQ(answerer.requests()[0].kind, DIALOG_OPEN_URL);
    EXPECT_EQ(answerer.requests()[0].text, "https://example.com/help?page=1");
}

TEST(Dialogs, ImageFileTypesAndMenuStyle) {
    // The function appends: the entry already there stays first. Since names starts empty, its
    // index trails by one here, and names[3] belongs to lists[4], heic heif. Entries with several
    // extensions have the form openFileFilter() takes.
    std::vector<std::string> lists = {"keep"};
    std::vector<std::string> names;
    imageFileTypes(lists, names);
    EXPECT_EQ(lists, (std::vector<std::string>{
                         "keep", "jpg jpeg", "png", "tif tiff", "heic heif",
                         "crw cr2 cr3 nef nrw dng arw sr2 raf mrw pef rw2 orf rwl"}));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], "High Efficiency Image");
    EXPECT_EQ(names[4], "Raw Photo");
    EXPECT_EQ(menuStyleSheet(),
              "QWidget{background-color:#515151;}QMenu::item::selected {background-color: "
              "#4F9CCC;}QMenu::item::disabled {color: #222222; }");
}

TEST(Dialogs, RunOnGuiThreadRunsOnceOnTheGuiThreadAfterTheCallReturns) {
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> ranAfterReturn{false};
    // Written and read on the GUI thread alone, unlike returned, which the worker sets and the GUI
    // thread reads.
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        runOnGuiThread([&] {
            ranAfterReturn = returned.load();
            ranOn = QThread::currentThread();
            ++runs;
        });
        returned = true;
    });
    // The test thread is the GUI thread and sits in join() without handling events, so a queued
    // function cannot have run yet. Joining also makes sure returned is set before the loop below.
    worker.join();
    EXPECT_EQ(runs.load(), 0); // nothing runs before the GUI thread's event loop does
    QElapsedTimer clock;
    // The loop gives up after 5000 ms, so a function that never arrives fails the test instead of
    // hanging it.
    clock.start();
    while (runs.load() == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(ranAfterReturn.load());
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

} // namespace

namespace {

TEST(SaveDialogs, TheMissingExtensionIsAddedAndAnExistingFileNeedsReplace) {
    TempFolder folder;
    ASSERT_TRUE(writeBytesFile(folder.file("taken.snf"), "old"));
    const std::string dir = folder.path() + "/";
    struct Case {
        const char* typed;
        const char* saved;
        bool asksReplace;
        int replaceAnswer;
    };
    // Extension matching ignores case and also accepts the extra pad. Another suffix counts as
    // part of the name, so art.v2 becomes art.v2.snf. The Replace question comes up when the added
    // extension leads to an existing file: taken becomes taken.snf, which exists. With the buttons
    // Cancel and Replace, only 1 goes ahead; 0 and -1 both return an empty path. A name typed in
    // full as taken.snf raises no question here.
    const Case cases[] = {
        {"art", "art.snf", false, 0},     {"art.SNF", "art.SNF", false, 0},
        {"art.pad", "art.pad", false, 0}, {"art.v2", "art.v2.snf", false, 0},
        {"taken", "", true, 0},           {"taken", "taken.snf", true, 1},
        {"taken", "", true, -1},          {"taken.snf", "taken.snf", false, 0},
    };
    for (const Case& c : cases) {
        ScriptedDialogAnswerer answerer;
        answerer.replyPath(dir + c.typed);
        if (c.asksReplace) answerer.replyIndex(c.replaceAnswer);
        const QMString chosen =
            saveFileDialog(nullptr, "Save Project", "/start/Image.snf", "snf", {"pad"});
        EXPECT_EQ(chosen.toStdString(), *c.saved ? dir + c.saved : "") << c.typed;
        ASSERT_EQ(answerer.requests().size(), c.asksReplace ? 2u : 1u) << c.typed;
        EXPECT_EQ(answerer.requests()[0].text, "snf files (*.snf)");
        EXPECT_EQ(answerer.requests()[0].folder, "/start/Image.snf");
        if (c.asksReplace) {
            EXPECT_EQ(answerer.requests()[1].kind, DIALOG_MESSAGE_BOX);
            EXPECT_EQ(answerer.requests()[1].labels, QStringList({"Cancel", "Replace"}));
        }
    }
    // Choosing a path, even with Replace, leaves the file itself untouched; writing is up to the
    // caller.
    EXPECT_EQ(readBytesFile(folder.file("taken.snf")), "old");

    ScriptedDialogAnswerer answerer;
    answerer.replyPath("");
    EXPECT_EQ(saveFileDialog(nullptr, "Save Project", "", "snf").length(), 0);
}

TEST(SaveDialogs, EveryFormatAcceptsItsOwnExtensionsOnly) {
    struct Case {
        const char* typed;
        std::vector<std::string> extensions;
        const char* saved;
    };
    // The first extension in the list is the default and is added, not substituted: clip.avi
    // becomes clip.avi.mov. The others in the list are accepted as typed, and JPEG in capitals
    // matches jpeg.
    const Case cases[] = {
        {"/n/sprite", {"png", "tif", "tiff", "jpg", "jpeg"}, "/n/sprite.png"},
        {"/n/sprite.JPEG", {"png", "tif", "tiff", "jpg", "jpeg"}, "/n/sprite.JPEG"},
        {"/n/clip.m4v", {"mov", "mp4", "m4v"}, "/n/clip.m4v"},
        {"/n/clip.avi", {"mov", "mp4", "m4v"}, "/n/clip.avi.mov"},
        {"/n/colours", {"snp", "png"}, "/n/colours.snp"},
    };
    for (const Case& c : cases) {
        ScriptedDialogAnswerer answerer;
        answerer.replyPath(c.typed);
        EXPECT_EQ(saveFileDialogStd(nullptr, "Export", "/n/", c.extensions), c.saved) << c.typed;
        EXPECT_EQ(answerer.requests()[0].text.toStdString(),
                  openFileFilter(c.extensions).toStdString());
    }
    ScriptedDialogAnswerer answerer;
    answerer.replyPath("/n/fx");
    EXPECT_EQ(saveFileDialogWithExtension(nullptr, "Save Preset", "/n/", "snfx"), "/n/fx.snfx");
}

} // namespace
