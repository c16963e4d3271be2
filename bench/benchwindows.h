// Main windows under benchmark: a data folder of their own, so that their presets and
// preferences stay out of the user's, and the deletions and events a destroyed window left
// behind run before the next timing.
#pragma once

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdlib>

struct BenchDataHome {
    QTemporaryDir folder;
    BenchDataHome() {
        setenv("XDG_DATA_HOME", QDir(folder.path()).absolutePath().toUtf8().data(), 1);
    }
    ~BenchDataHome() { unsetenv("XDG_DATA_HOME"); }
};

inline void settleWindows() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}
