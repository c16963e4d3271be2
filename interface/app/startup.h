// The program's start-up and shut-down in one function that main calls, with the main window
// given by a factory so that this level does not fix its type.
#pragma once

#include "std_core/data/qmstring.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// The reverse-domain identifier under which the data folder, the desktop file and the MIME
// package are named.
inline constexpr char kApplicationName[] = "org.strenna.Strenna";

// What start-up needs of the main window.
struct StartedMainWindow {
    std::unique_ptr<QWidget> window;
    // The unsaved-changes question: 0 Cancel, non-zero go on.
    std::function<int()> askToSaveChanges;
    // Opens a project or image in place of the open documents.
    std::function<void(const QMString& path)> openFile;
    // Opens or imports a file handed over while running, as a drop would.
    std::function<void(const QMString& path)> openDroppedFile;
    // Runs after the event loop, before the window is destroyed: where workers are stopped and
    // joined. May be empty.
    std::function<void()> shutDown;
};

using MainWindowFactory = std::function<StartedMainWindow()>;

// StartedMainWindow for a window type with askToSaveChanges(), openFile(path, addToCurrent) and
// openDroppedFile(path).
template <class Window> StartedMainWindow startedMainWindow(std::unique_ptr<Window> window) {
    Window* w = window.get();
    StartedMainWindow started;
    started.window = std::move(window);
    started.askToSaveChanges = [w] { return w->askToSaveChanges(); };
    started.openFile = [w](const QMString& path) { w->openFile(path, false); };
    started.openDroppedFile = [w](const QMString& path) { w->openDroppedFile(path); };
    return started;
}

// "PlugIns" in the folder two levels above the executable (the install prefix), or empty when
// it does not exist there or executablePath is empty.
QString bundledPluginFolder(const QString& executablePath);

// Adds bundledPluginFolder to Qt's library paths, in front of the system plug-in folder, which
// stays: without it Qt finds no platform plug-in.
void addBundledPluginFolder(const QString& executablePath);

// The fusion style and the dark palette on the application object, which every window and
// dialog of the editor is drawn with.
void applyEditorLook();

// Scale probe (unless QT_SCALE_FACTOR is set), random seed, application name, plug-in path,
// application object, fusion style and dark palette; then the main window from makeMainWindow,
// the last file handed over while starting, the window shown and the event loop. Returns the
// loop's result after the window and then the application object are destroyed.
int runApplication(int argc, char** argv, const MainWindowFactory& makeMainWindow);
