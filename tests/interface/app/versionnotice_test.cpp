// The notice as the main window runs it: the preferences and the opened-address seam behind its
// hooks, the one query per start with the what's-new box until OK, and a stalled query dropped
// with its window.
#include "interface/app/versionnotice.h"

#include "interface/app/preferences.h"
#include "std_core/platform/https_p.h"
#include "support/dialoganswerer.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Runs queued GUI-thread work for a while, or until done().
template <typename Done> void processUntil(Done done, int milliseconds = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::size_t messageBoxes(const ScriptedDialogAnswerer& answers) {
    std::size_t n = 0;
    for (const DialogRequest& r : answers.requests()) n += r.kind == DIALOG_MESSAGE_BOX;
    return n;
}

// A TCP listener on an ephemeral loopback port that never accepts: connections complete in the
// kernel's backlog and then hear nothing, so a TLS handshake stalls.
class SilentListener {
public:
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    int port = 0;
};

TEST(VersionNoticeHooks, MapOntoThePreferencesAndTheOpenedAddressSeam) {
    TempFolder temp;
    const std::string file = temp.file("Preferences.xml");
    Preferences preferences{QMString(file.c_str())};
    QMainWindow window;
    QMenu* menu = nullptr;
    ScriptedDialogAnswerer answers;
    const UpdateNoticeHooks hooks = preferenceUpdateNoticeHooks(preferences);

    // Ignore This Version, then Show Next Time.
    answers.replyIndex(1);
    answers.replyIndex(1);
    showUpdateNotice(&window, menu, {true, 50, "https://example.org/get"}, hooks);
    EXPECT_EQ(preferences.get(prefkeys::kIgnoreUpdateVersion), 50);
    // Not written at once: it reaches the file with the next write.
    EXPECT_EQ(readBytesFile(file).find("IgnoreUpdateVersion"), std::string::npos);

    // The ignored build asks nothing; the menu's entry and OK on what's new, written at once.
    answers.replyIndex(0);
    showUpdateNotice(&window, menu, {true, 50, "https://example.org/get"}, hooks);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(readBytesFile(file).find(
                  "<NewFeaturesPopupVersion type=\"int\">43</NewFeaturesPopupVersion>"),
              std::string::npos);
    answers.replyIndex(0);
    menu->actions().at(0)->trigger();
    ASSERT_EQ(answers.requests().back().kind, DIALOG_OPEN_URL);
    EXPECT_EQ(answers.requests().back().text, "https://example.org/get");

    // A newer build with a plain-http address: Yes opens nothing, and nothing else is shown.
    const std::size_t before = answers.requests().size();
    answers.replyIndex(0);
    QMenu* second = nullptr;
    showUpdateNotice(&window, second, {true, 51, "http://example.org/get"}, hooks);
    EXPECT_EQ(answers.requests().size(), before + 1);
    EXPECT_EQ(answers.requests().back().kind, DIALOG_MESSAGE_BOX);
}

TEST(VersionNoticeStart, OneNoticePerStartAndWhatsNewUntilOk) {
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    QMainWindow window;
    ScriptedDialogAnswerer answers;
    {
        VersionNotice notice(&window, preferences, "");
        answers.replyIndex(1); // Show Next Time
        notice.startOnce();
        EXPECT_FALSE(notice.querying()) << "no endpoint, no thread";
        EXPECT_EQ(messageBoxes(answers), 0u) << "shown from the event loop";
        processUntil([&] { return messageBoxes(answers) > 0; });
        notice.startOnce();
        processUntil([] { return false; }, 100);
        EXPECT_EQ(messageBoxes(answers), 1u);
        EXPECT_NE(answers.requests()[0].text.indexOf("Effect Presets"), -1);
        EXPECT_EQ(notice.menu(), nullptr);
    }
    // The next start shows it again; OK ends it for good.
    for (const int reply : {0, -1}) {
        VersionNotice notice(&window, preferences, "");
        if (reply == 0) answers.replyIndex(0);
        notice.startOnce();
        processUntil([] { return false; }, 100);
    }
    EXPECT_EQ(messageBoxes(answers), 2u);
    EXPECT_EQ(preferences.get(prefkeys::kNewFeaturesPopupVersion), 43);
}

TEST(VersionNoticeStart, DroppingTheNoticeDuringAStalledQueryReturnsAndShowsNothing) {
    SilentListener server;
    ASSERT_GT(server.port, 0);
    // A read time-out far beyond the bound below: only the stop can end the request in time.
    setHttpsTransportForTests({server.port, "", 60});
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    ScriptedDialogAnswerer answers; // no replies: any box fails the test
    {
        auto window = std::make_unique<QMainWindow>();
        auto notice =
            std::make_unique<VersionNotice>(window.get(), preferences, "https://127.0.0.1/v");
        notice->startOnce();
        EXPECT_TRUE(notice->querying());
        processUntil([] { return false; }, 200);
        const Clock::time_point start = Clock::now();
        // The window goes first, as in a real shut-down; then the notice with its thread.
        window.reset();
        notice.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    }
    processUntil([] { return false; }, 100);
    EXPECT_TRUE(answers.requests().empty());
    setHttpsTransportForTests(HttpsTransport{});
}

} // namespace
