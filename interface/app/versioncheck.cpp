// The version query and the notice built from its answer.
#include "interface/app/versioncheck.h"

#include "std_core/platform/https.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QUrl>

#include <climits>
#include <cmath>

#ifndef STRENNA_VERSION_ENDPOINT
#define STRENNA_VERSION_ENDPOINT ""
#endif

namespace {

// These are positions in the button lists passed to showMessageBoxStd, so a list and its enum must
// change together.
enum { ANSWER_YES = 0, ANSWER_IGNORE = 1, ANSWER_REMIND = 2 };
enum { FEATURES_OK = 0 };

// Both the menu entry and the question box open the download through here. An address that fails
// the check, or an empty hook, makes the click do nothing.
void openIfAllowed(const UpdateNoticeHooks& hooks, const std::string& url) {
    if (isOpenableDownloadUrl(url) && hooks.openUrl)
        hooks.openUrl(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
}

} // namespace

// The text is markup, so a literal > is written as an entity. Users whose stored version has
// reached kNewFeaturesVersion do not see it, so new text reaches them only when that number is
// raised.
std::string newFeaturesText() {
    return "<b>New in this version</b><ul>"
           "<li>Effect Presets menus, in the File menu and in the add-effect menu: apply "
           "ready-made effect stacks to a layer, or save the current layer's effects as your own "
           "preset.</li>"
           "<li>File &gt; New Window opens another editor window, to work on several files at "
           "once.</li>"
           "<li>The automatic palette effect turns photos into pixel art with better "
           "colours.</li></ul>";
}

// Both fields must be present with the right type, or the whole answer is refused. Other fields
// are ignored.
std::optional<VersionInfo> parseVersionAnswer(const std::string& body, int buildNumber) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(body.data(), int(body.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue build = object.value("build");
    const QJsonValue download = object.value("download");
    if (!build.isDouble() || !download.isString()) return std::nullopt;
    const double number = build.toDouble();
    // JSON numbers arrive as doubles, and converting one outside the range of int is undefined, so
    // the range is tested first. 12.5 and 3000000000 are refused; 121.0 passes as 121.
    if (!std::isfinite(number) || number != std::trunc(number) || number < double(INT_MIN) ||
        number > double(INT_MAX))
        return std::nullopt;
    VersionInfo info;
    info.latestBuild = int(number);
    // Strictly greater: for build 120, an answer of 121 is an update, while 120 and 119 are not.
    info.updateAvailable = info.latestBuild > buildNumber;
    // The address is passed on unchecked; openIfAllowed tests it at the moment of opening.
    info.downloadUrl = download.toString().toStdString();
    return info;
}

bool isOpenableDownloadUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == "https" && !parsed.host().isEmpty();
}

std::string versionEndpoint() {
    return STRENNA_VERSION_ENDPOINT;
}

// A failed request or a refused answer still calls answer, with a default VersionInfo, so the
// caller can go on to the features notice. Without a receiver, or once it has been destroyed,
// answer is not called. The result is null when there is no endpoint to ask.
std::unique_ptr<HttpsRequest> startVersionQuery(const std::string& endpoint, int buildNumber,
                                                QObject* receiver,
                                                std::function<void(const VersionInfo&)> answer) {
    QPointer<QObject> guard(receiver);
    if (endpoint.empty()) {
        runOnGuiThread([guard, answer] {
            if (guard && answer) answer(VersionInfo{});
        });
        return nullptr;
    }
    return httpsGetAsync(
        endpoint, [guard, answer, buildNumber](const std::string& body, QMNetworkStatus status) {
            VersionInfo info;
            if (status == NETWORK_OK) info = parseVersionAnswer(body, buildNumber).value_or(info);
            // The QPointer is only read on the GUI thread, where the receiver is destroyed.
            runOnGuiThread([guard, answer, info] {
                if (guard && answer) answer(info);
            });
        });
}

void showUpdateNotice(QMainWindow* window, QMenu*& updateMenu, const VersionInfo& info,
                      const UpdateNoticeHooks& hooks) {
    if (info.updateAvailable) {
        const std::string url = info.downloadUrl;
        // The caller keeps the menu pointer, so repeated notices add the menu just once.
        if (!updateMenu) {
            updateMenu = window->menuBar()->addMenu(QObject::tr("New Version Available"));
            QAction* download = updateMenu->addAction(QObject::tr("Download the New Version..."));
            // The hooks and the address are copied, because the click comes after this function
            // has returned. With updateMenu as context, the connection ends when the menu is
            // destroyed.
            QObject::connect(download, &QAction::triggered, updateMenu,
                             [hooks, url] { openIfAllowed(hooks, url); });
        }
        // Ignoring a build silences only the question, not the menu: with 121 ignored, 121 no
        // longer asks but 122 does.
        if (info.latestBuild != hooks.ignoredBuild()) {
            const int answer = showMessageBoxStd(
                window, "A new version of Strenna is available. Would you like to download it now?",
                {"Yes", "Ignore This Version", "Remind Me Later"});
            // Remind Me Later and closing the box store nothing, so the next notice asks again.
            if (answer == ANSWER_IGNORE) hooks.setIgnoredBuild(info.latestBuild);
            if (answer == ANSWER_YES) openIfAllowed(hooks, url);
        }
    }
    if (hooks.shownFeaturesVersion() < kNewFeaturesVersion) {
        // Closing the box without a click (-1) counts as Show Next Time.
        if (showMessageBoxStd(window, newFeaturesText(), {"OK", "Show Next Time"}) == FEATURES_OK)
            hooks.setShownFeaturesVersion(kNewFeaturesVersion);
    }
}
