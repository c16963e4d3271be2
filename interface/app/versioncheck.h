// The version query behind the new-version notice: one GET of the build's endpoint after
// start-up, its JSON answer read into VersionInfo, and the notice the main window shows with it
// (the new-version menu and question, and the what's-new message once per start until
// acknowledged).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HttpsRequest;
class QMainWindow;
class QMenu;
class QObject;
class QUrl;

// This program's build and the version of its what's-new message.
inline constexpr int kBuildNumber = 43;
inline constexpr int kNewFeaturesVersion = 43;
// What this build adds, for the what's-new message (rich text).
std::string newFeaturesText();

struct VersionInfo {
    bool updateAvailable = false; // the server names a build newer than this one
    int latestBuild = 0;
    std::string downloadUrl; // UTF-8; may be empty
};

// {"build": integer, "download": text}; nothing for any other answer.
std::optional<VersionInfo> parseVersionAnswer(const std::string& body, int buildNumber);

// Only https addresses with a host are handed to the desktop; anything else counts as empty, so
// that a wrong or hostile answer cannot open files or other handlers.
bool isOpenableDownloadUrl(const std::string& url);

// The build's endpoint ("https://..."), empty when the build names none.
std::string versionEndpoint();

// Asks endpoint on a request thread and hands the answer to answer on the GUI thread, once,
// while receiver lives; a failed query answers with updateAvailable false. An empty endpoint
// asks nothing, starts no thread and answers the same way. Keep the handle while the receiver
// lives: dropping it stops the query and waits for its thread.
std::unique_ptr<HttpsRequest> startVersionQuery(const std::string& endpoint, int buildNumber,
                                                QObject* receiver,
                                                std::function<void(const VersionInfo&)> answer);

// What the notice reads and writes; the main window maps these onto its preferences
// ("IgnoreUpdateVersion", "NewFeaturesPopupVersion") and its opened-address seam.
struct UpdateNoticeHooks {
    std::function<int()> ignoredBuild;
    std::function<void(int)> setIgnoredBuild;
    std::function<int()> shownFeaturesVersion;
    std::function<void(int)> setShownFeaturesVersion; // written at once
    std::function<void(const QUrl&)> openUrl;
};

// With a newer build: the new-version menu (made once into updateMenu) and, unless that build
// was ignored, the Yes / Ignore This Version / Remind Me question. Then, in every case, the
// what's-new message while its version was not acknowledged with OK.
void showUpdateNotice(QMainWindow* window, QMenu*& updateMenu, const VersionInfo& info,
                      const UpdateNoticeHooks& hooks);
