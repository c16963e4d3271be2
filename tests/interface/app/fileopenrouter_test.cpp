// The file hand-over: launcher arguments and file-open events sent through this executable's
// application object, held until a main window takes them, the last one opened after the
// unsaved-changes question; and the command-line filter over a real folder.
#include "interface/app/fileopenrouter.h"

#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> strings(const QMArray<QMString>& paths) {
    std::vector<std::string> out;
    for (const QMString& path : paths) out.push_back(path.toStdString());
    return out;
}

bool sendFileOpen(FileOpenRouter& router, const QString& file) {
    QFileOpenEvent event(file);
    return QCoreApplication::sendEvent(&router, &event);
}

// The main window's side of start-up, recording the order of its calls.
struct FakeWindow {
    int answer = 1;
    std::vector<std::string> calls;
    std::function<int()> ask() {
        return [this] {
            calls.push_back("ask");
            return answer;
        };
    }
    std::function<void(const QMString&)> open() {
        return [this](const QMString& path) { calls.push_back("open " + path.toStdString()); };
    }
};

} // namespace

TEST(FileOpenRouter, ArgumentsThenEarlyEventsAreHeldAndOnlyTheLastIsOpened) {
    const std::string umlauts = "/tmp/Gr\u00fc\u00dfe.snf";
    struct Case {
        int answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, {"ask", "open " + umlauts}},
        {2, {"ask", "open " + umlauts}},
        {0, {"ask"}}, // Cancel opens none of them
    };
    for (const Case& c : cases) {
        FileOpenRouter router;
        router.route("/a/first.png");
        router.route("/a/second.png");
        EXPECT_TRUE(sendFileOpen(router, QStringLiteral("/b/early one.snf")));
        EXPECT_TRUE(sendFileOpen(router, QString::fromUtf8(umlauts.c_str())));
        const std::vector<std::string> expected = {"/a/first.png", "/a/second.png",
                                                   "/b/early one.snf", umlauts};
        EXPECT_EQ(strings(router.pendingFiles()), expected);

        const QMArray<QMString> pending = router.takePendingFiles();
        EXPECT_EQ(strings(pending), expected);
        EXPECT_EQ(router.pendingFiles().count, 0);

        FakeWindow window;
        window.answer = c.answer;
        EXPECT_EQ(openLastPendingFile(pending, window.ask(), window.open()), c.answer != 0);
        EXPECT_EQ(window.calls, c.calls) << c.answer;
    }
}

TEST(FileOpenRouter, NothingPendingAsksNothing) {
    FakeWindow window;
    EXPECT_FALSE(openLastPendingFile(QMArray<QMString>(), window.ask(), window.open()));
    EXPECT_TRUE(window.calls.empty());
}

TEST(FileOpenRouter, LaterEventsGoStraightToTheWindow) {
    FileOpenRouter router;
    std::vector<std::string> dropped;
    router.setReceiver([&](const QMString& path) { dropped.push_back(path.toStdString()); });
    EXPECT_TRUE(sendFileOpen(router, QStringLiteral("/c/late.png")));
    EXPECT_TRUE(sendFileOpen(router, QStringLiteral("/c/later.snf")));
    EXPECT_EQ(dropped, (std::vector<std::string>{"/c/late.png", "/c/later.snf"}));
    EXPECT_EQ(router.pendingFiles().count, 0);

    // Once the window is going away, paths wait again instead of reaching it.
    router.setReceiver(nullptr);
    EXPECT_TRUE(sendFileOpen(router, QStringLiteral("/c/last.png")));
    EXPECT_EQ(dropped.size(), 2u);
    EXPECT_EQ(strings(router.pendingFiles()), (std::vector<std::string>{"/c/last.png"}));
}

TEST(FileOpenRouter, EventsWithoutALocalFileAreConsumedAndIgnoredOthersPassOn) {
    FileOpenRouter router;
    QFileOpenEvent remote(QUrl(QStringLiteral("https://example.org/a.png")));
    EXPECT_TRUE(QCoreApplication::sendEvent(&router, &remote));
    EXPECT_TRUE(sendFileOpen(router, QString()));
    EXPECT_EQ(router.pendingFiles().count, 0);

    QEvent other(QEvent::Hide);
    EXPECT_FALSE(QCoreApplication::sendEvent(&router, &other));
    EXPECT_EQ(router.pendingFiles().count, 0);
}

TEST(CommandLineFiles, KeepsExistingRegularFilesMadeAbsoluteInOrder) {
    TempFolder folder;
    ASSERT_TRUE(writeBytesFile(folder.file("a.png"), "x"));
    ASSERT_TRUE(writeBytesFile(folder.file("rel one.snf"), "x"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("sub"))));
    const std::string a = folder.file("a.png");
    const QStringList arguments = {
        QString::fromStdString(a),             // existing, absolute
        QStringLiteral("rel one.snf"),         // relative to the working folder
        QStringLiteral("missing.png"),         // does not exist
        QStringLiteral("sub"),                 // a folder
        QString::fromStdString(folder.path()), // a folder, absolute
        QStringLiteral("-x"),                  // an option
        QStringLiteral("--platform"),          // another
        QString::fromStdString("file://" + a), // a URL, not a path
        QString(),                             // empty
        QStringLiteral("sub/../a.png"),        // existing, made clean
    };
    const std::vector<std::string> expected = {a, folder.file("rel one.snf"), a};
    EXPECT_EQ(strings(commandLineFiles(arguments, QString::fromStdString(folder.path()))),
              expected);
    EXPECT_EQ(commandLineFiles(QStringList(), QString::fromStdString(folder.path())).count, 0);
}
