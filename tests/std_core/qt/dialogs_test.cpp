#include "std_core/qt/dialogs.h"

#include "std_core/data/imagefiletypes.h"
#include "support/dialoganswerer.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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
    EXPECT_EQ(openFileFilter({"png", "jpg jpeg"}), "File Types ( *.png *.jpg *.jpeg)");
    EXPECT_EQ(openFileFilter({}), "File Types ()");

    ScriptedDialogAnswerer answerer;
    answerer.replyPath("/home/user/\xc3\xa9t\xc3\xa9.png");
    answerer.replyPath("");
    EXPECT_EQ(openFileDialogStd(nullptr, "Open pattern", "/home/user", {"png"}),
              "/home/user/\xc3\xa9t\xc3\xa9.png");
    EXPECT_EQ(openFileDialogStd(nullptr, "Open pattern", "/home/user", {"png"}), "");
    EXPECT_EQ(answerer.requests()[0].text, "File Types ( *.png)");
    EXPECT_EQ(answerer.requests()[0].folder, "/home/user");
}

TEST(Dialogs, PopupMenuAnswer) {
    QMenu menu;
    QAction* first = menu.addAction("Copy");
    QAction* second = menu.addAction("Paste");
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(1);
    answerer.replyIndex(-1);
    answerer.replyIndex(7);
    EXPECT_EQ(execPopupMenu(&menu, QPoint()), second);
    EXPECT_EQ(execPopupMenu(&menu, QPoint()), nullptr);
    EXPECT_EQ(execPopupMenu(&menu, QPoint()), nullptr);
    EXPECT_EQ(answerer.requests()[0].labels, QStringList({"Copy", "Paste"}));
    (void)first;
}

TEST(Dialogs, ImageFileTypesAndMenuStyle) {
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
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        runOnGuiThread([&] {
            ranAfterReturn = returned.load();
            ranOn = QThread::currentThread();
            ++runs;
        });
        returned = true;
    });
    worker.join();
    EXPECT_EQ(runs.load(), 0); // nothing runs before the GUI thread's event loop does
    QElapsedTimer clock;
    clock.start();
    while (runs.load() == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(ranAfterReturn.load());
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

} // namespace
