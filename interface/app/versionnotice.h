// The main window's new-version notice: the version query started once after the window is
// first shown, its answer shown through showUpdateNotice with the preferences and the
// opened-address seam behind it, and the request thread stopped when the notice goes.
#pragma once

#include "interface/app/versioncheck.h"

#include <QPointer>

#include <memory>
#include <string>

class HttpsRequest;
class Preferences;
class QMainWindow;
class QMenu;

// "IgnoreUpdateVersion" (not written at once), "NewFeaturesPopupVersion" (written at once) and
// openUrlExternally.
UpdateNoticeHooks preferenceUpdateNoticeHooks(Preferences& preferences);

class VersionNotice {
public:
    // The window and the preferences must outlive the notice.
    VersionNotice(QMainWindow* window, Preferences& preferences,
                  std::string endpoint = versionEndpoint());
    // Stops a query still running and waits for its thread.
    ~VersionNotice();
    VersionNotice(const VersionNotice&) = delete;
    VersionNotice& operator=(const VersionNotice&) = delete;

    // The first call asks the endpoint (nothing when it is empty) and shows the notice with the
    // answer, or with no update when there is no answer; later calls do nothing.
    void startOnce();
    // Drops the query; its answer is never shown.
    void stop();

    bool started() const { return started_; }
    bool querying() const { return request != nullptr; }
    // The new-version menu, once a newer build was named.
    QMenu* menu() const { return updateMenu; }

private:
    QPointer<QMainWindow> window;
    Preferences& preferences;
    std::string endpoint;
    bool started_ = false;
    QMenu* updateMenu = nullptr;
    // The answer's receiver: it dies with the notice, so that a late answer finds nothing.
    std::unique_ptr<QObject> receiver;
    std::unique_ptr<HttpsRequest> request;
};
