// The version answer, the https-only rule for download addresses, the query's delivery to the
// GUI thread and the notice with scripted answers to its boxes.
#include "interface/app/versioncheck.h"

#include "std_core/platform/https.h"
#include "std_core/platform/https_p.h"
#include "support/dialoganswerer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>

#include <chrono>

namespace {

// Checks how a version answer is parsed, which download addresses may be opened, how a query's
// result reaches its receiver and what the notice does with it. Parsing and address rules are
// tables of cases; query cases pump the event loop with processUntil until a counter moves. Notice
// cases run showUpdateNotice against a Store, which keeps the ignored build, the shown version and
// the opened addresses in memory. Box replies are scripted and must be queued before the call that
// shows the boxes. The transport set for tests outlasts a single query, so the case that changes
// it puts the default back.
TEST(VersionAnswer, ReadsBuildAndDownloadAndRefusesEverythingElse) {
    struct Case {
        const char* body;
        bool valid;
        int build;
        bool newer;
    };
    // The newer column holds for a kBuildNumber of 43: 44 is newer, while 43 and 12 are valid but
    // not newer, so these rows must move with the build number. Among the refused bodies, 1e12 is
    // a whole number but exceeds a 32-bit int, and the last object lacks its closing brace.
    const Case cases[] = {
        {R"({"build": 44, "download": "https://example.org/get"})", true, 44, true},
        {R"({"build": 43, "download": ""})", true, 43, false},
        {R"({"build": 12, "download": "x", "extra": [1]})", true, 12, false},
        {R"({"build": 44.5, "download": "https://e.org"})", false, 0, false},
        {R"({"build": "44", "download": "https://e.org"})", false, 0, false},
        {R"({"build": 1e12, "download": "https://e.org"})", false, 0, false},
        {R"({"build": 44})", false, 0, false},
        {R"({"download": "https://e.org"})", false, 0, false},
        {R"([44, "https://e.org"])", false, 0, false},
        {R"({"build": 44, "download": "https://e.org")", false, 0, false},
        {"", false, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<VersionInfo> info = parseVersionAnswer(c.body, kBuildNumber);
        ASSERT_EQ(info.has_value(), c.valid) << c.body;
        if (!info) continue;
        EXPECT_EQ(info->latestBuild, c.build) << c.body;
        EXPECT_EQ(info->updateAvailable, c.newer) << c.body;
    }
    // The current build is passed as a plain argument here; the non-ASCII letter must come through
    // as the same UTF-8 bytes.
    EXPECT_EQ(parseVersionAnswer(R"({"build":44,"download":"https://e.org/ü"})", 43)->downloadUrl,
              "https://e.org/ü");
}

TEST(VersionDownloadUrl, OnlyHttpsWithAHostIsOpened) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"https://example.org/download", true},
        {"HTTPS://example.org/", true},
        {"http://example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"strenna-handler://x", false},
        {"https://", false},
        {"", false},
        {"example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOpenableDownloadUrl(c.url), c.openable) << c.url;
}

// Runs queued GUI-thread work until done() or a generous bound.
template <typename Done> void processUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // One pass handles events for at most 50 ms, so done() is checked again even while new events
    // keep arriving; the deadline turns a lost answer into a failed check instead of a hang.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(VersionQuery, AnEmptyEndpointStartsNothingAndStillAnswersOnce) {
    QObject receiver;
    int answers = 0;
    std::unique_ptr<HttpsRequest> request =
        startVersionQuery("", kBuildNumber, &receiver, [&answers](const VersionInfo& info) {
            EXPECT_FALSE(info.updateAvailable);
            ++answers;
        });
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(answers, 0) << "answers later, on the event loop";
    processUntil([&] { return answers > 0; });
    // One more pass gives a second, unwanted answer the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

TEST(VersionQuery, AFailedQueryAnswersWithNoUpdateAndAGoneReceiverIsNotCalled) {
    // Nothing listens on port 1 of the loopback address: the connection is refused at once.
    setHttpsTransportForTests({1, "", 5});
    int answers = 0;
    {
        // Declared before the request, so the request is destroyed first and the receiver is still
        // alive at that point.
        QObject receiver;
        std::unique_ptr<HttpsRequest> request =
            startVersionQuery("https://127.0.0.1/version", kBuildNumber, &receiver,
                              [&answers](const VersionInfo& info) {
                                  EXPECT_FALSE(info.updateAvailable);
                                  ++answers;
                              });
        EXPECT_NE(request, nullptr);
        processUntil([&] { return answers > 0; });
        EXPECT_EQ(answers, 1);
    }
    {
        // Held by a raw pointer so that it can be deleted at a chosen moment: after the request
        // has ended, but before the event loop runs what may be queued.
        auto* receiver = new QObject;
        std::unique_ptr<HttpsRequest> request =
            startVersionQuery("https://127.0.0.1/version", kBuildNumber, receiver,
                              [&answers](const VersionInfo&) { ++answers; });
        request.reset(); // joins; whatever it queued is guarded by the receiver
        delete receiver;
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
    }
    setHttpsTransportForTests(HttpsTransport{});
}

struct Store {
    int ignored = 0;
    int shown = 0;
    std::vector<QUrl> opened;
    UpdateNoticeHooks hooks() {
        // The hooks are filled by position and capture this, so a Store must outlive the hooks it
        // hands out.
        return {[this] { return ignored; }, [this](int v) { ignored = v; },
                [this] { return shown; }, [this](int v) { shown = v; },
                [this](const QUrl& url) { opened.push_back(url); }};
    }
};

int menuCount(QMainWindow& window) {
    return window.menuBar()->actions().size();
}

TEST(UpdateNotice, IgnoredBuildKeepsTheMenuWithoutTheQuestionAndWhatsNewRepeatsUntilOk) {
    QMainWindow window;
    QMenu* updateMenu = nullptr;
    Store store;
    const VersionInfo newer{true, 50, "https://example.org/get"};
    {
        ScriptedDialogAnswerer answers;
        answers.replyIndex(1); // Ignore This Version
        answers.replyIndex(1); // Show Next Time
        showUpdateNotice(&window, updateMenu, newer, store.hooks());
        EXPECT_EQ(answers.requests().size(), 2u);
    }
    ASSERT_NE(updateMenu, nullptr);
    EXPECT_EQ(menuCount(window), 1);
    EXPECT_EQ(store.ignored, 50);
    EXPECT_EQ(store.shown, 0);
    {
        ScriptedDialogAnswerer answers;
        answers.replyIndex(-1); // closed without a click: shown again next time
        showUpdateNotice(&window, updateMenu, newer, store.hooks());
        ASSERT_EQ(answers.requests().size(), 1u) << "no question for the ignored build";
        EXPECT_EQ(answers.requests()[0].labels, (QStringList{"OK", "Show Next Time"}));
    }
    // Still one menu: the pointer set by the first call is passed in again, and the second call
    // adds nothing.
    EXPECT_EQ(menuCount(window), 1);
    EXPECT_EQ(store.shown, 0);
    {
        ScriptedDialogAnswerer answers;
        answers.replyIndex(0);
        showUpdateNotice(&window, updateMenu, newer, store.hooks());
        EXPECT_EQ(answers.requests().size(), 1u);
    }
    EXPECT_EQ(store.shown, kNewFeaturesVersion);
    {
        ScriptedDialogAnswerer answers;
        // With build 50 ignored and the what's-new version stored, neither a newer build nor an
        // empty VersionInfo has a box left to show.
        showUpdateNotice(&window, updateMenu, newer, store.hooks());
        showUpdateNotice(&window, updateMenu, VersionInfo{}, store.hooks());
        EXPECT_TRUE(answers.requests().empty());
    }
    EXPECT_TRUE(store.opened.empty());
}

TEST(UpdateNotice, OnlyHttpsDownloadAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/get", true}, {"file:///home/user/.bashrc", false}, {"", false}};
    for (const Case& c : cases) {
        QMainWindow window;
        QMenu* updateMenu = nullptr;
        Store store;
        // Marks the what's-new message as seen, so the single scripted reply goes to the update
        // question.
        store.shown = kNewFeaturesVersion;
        {
            ScriptedDialogAnswerer answers;
            answers.replyIndex(0); // Yes
            showUpdateNotice(&window, updateMenu, {true, 44, c.url}, store.hooks());
        }
        ASSERT_NE(updateMenu, nullptr);
        ASSERT_EQ(updateMenu->actions().size(), 1);
        updateMenu->actions()[0]->trigger();
        // An accepted address is opened twice, once by Yes and once by the menu entry; a refused
        // one stays closed on both paths, though the entry exists.
        const std::size_t expected = c.opened ? 2 : 0;
        ASSERT_EQ(store.opened.size(), expected) << c.url;
        for (const QUrl& url : store.opened) EXPECT_EQ(url, QUrl(c.url)) << c.url;
        EXPECT_EQ(store.ignored, 0);
    }
}

TEST(UpdateNotice, NoNewerBuildShowsOnlyTheWhatsNewMessage) {
    QMainWindow window;
    QMenu* updateMenu = nullptr;
    Store store;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    showUpdateNotice(&window, updateMenu, {false, 43, "https://example.org/"}, store.hooks());
    EXPECT_EQ(updateMenu, nullptr);
    EXPECT_EQ(menuCount(window), 0);
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(store.shown, kNewFeaturesVersion);
}

} // namespace
