// The main window as a user first meets it, for the tests that drive the whole window: the
// preferences seeded so that no what's-new box comes unasked, then the window shown and active.
#pragma once

#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// The Preferences.xml the window reads, in the editor's data folder of the current
// $XDG_DATA_HOME.
inline std::string mainWindowPreferencesPath() {
    return appDataLocation().toStdString() + "/Preferences.xml";
}
// The what's-new box would otherwise come after the first show of every window.
inline void seedMainWindowPreferences() {
    Preferences seed(mainWindowPreferencesPath().c_str());
    seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
}
// Shortcuts reach only the active window, so it is made active once exposed.
inline std::unique_ptr<qtMainAppWindow> showMainWindow() {
    auto window = std::make_unique<qtMainAppWindow>();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    return window;
}
