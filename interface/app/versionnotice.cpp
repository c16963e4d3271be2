// The notice's state lives here so that the main window only starts it and drops it.
#include "interface/app/versionnotice.h"

#include "interface/app/preferences.h"
#include "std_core/platform/https.h"
#include "std_core/qt/dialogs.h"

#include <QMainWindow>
#include <QObject>

// All hooks but openUrl keep a reference to preferences, not a copy, so they must not be called
// once that object is gone.
UpdateNoticeHooks preferenceUpdateNoticeHooks(Preferences& preferences) {
    using namespace prefkeys;
    UpdateNoticeHooks hooks;
    hooks.ignoredBuild = [&preferences] { return preferences.get(kIgnoreUpdateVersion); };
    hooks.setIgnoredBuild = [&preferences](int build) {
        preferences.set(kIgnoreUpdateVersion, build);
    };
    hooks.shownFeaturesVersion = [&preferences] {
        return preferences.get(kNewFeaturesPopupVersion);
    };
    hooks.setShownFeaturesVersion = [&preferences](int version) {
        preferences.set(kNewFeaturesPopupVersion, version, true);
    };
    hooks.openUrl = [](const QUrl& url) { openUrlExternally(url); };
    return hooks;
}

VersionNotice::VersionNotice(QMainWindow* window, Preferences& preferences, std::string endpoint)
    : window(window), preferences(preferences), endpoint(std::move(endpoint)),
      receiver(std::make_unique<QObject>()) {}

VersionNotice::~VersionNotice() {
    stop();
}

void VersionNotice::startOnce() {
    if (started_) return;
    started_ = true;
    request =
        startVersionQuery(endpoint, kBuildNumber, receiver.get(), [this](const VersionInfo& info) {
            // The answer is in: the thread has ended or is ending.
            request.reset();
            // window is a QPointer and reads null once the main window has been destroyed, in
            // which case the answer is dropped.
            if (!window) return;
            showUpdateNotice(window, updateMenu, info, preferenceUpdateNoticeHooks(preferences));
        });
}

// The order matters: dropping the request first waits for its thread, so nothing new can be handed
// over, and replacing the receiver then discards an answer already queued for the old one.
// started_ stays true, so startOnce() does nothing after a stop.
void VersionNotice::stop() {
    request.reset();
    receiver = std::make_unique<QObject>();
}
