// The project commands of the File menu (New Project, Open, Save, Save As, Export Project
// Template, New Window, Open Recent) as functions over what they need of the main window, so
// that they can be driven and tested without one.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmcolor.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class DocumentList;
class Preferences;
class QMenu;
class QWidget;

// The main window's part in a file command: the parent of its dialogs, the state it owns (the
// pointers stay the window's) and the refreshes that bring the panels up to date. An empty
// callback is skipped.
struct FileCommandHost {
    QWidget* parent = nullptr;
    DocumentList* documents = nullptr;
    Preferences* preferences = nullptr;
    QMString* currentPath = nullptr;
    QMString* projectName = nullptr;
    QMString* exportName = nullptr;
    // The colour-management menu index 0..4 that a save records.
    const int* colorScheme = nullptr;
    int maxImageSize = 2048;

    // 0 Cancel, 1 Don't Save, 2 saved or nothing to save.
    std::function<int()> askToSaveChanges;
    std::function<void()> refreshForDocument;
    std::function<void()> rebuildDisplay;
    // True holds the display's rebuilds, false releases them with the one that became due, so
    // that a command whose refreshes each rebuild recomposes once.
    std::function<void(bool held)> holdDisplay;
    std::function<void(int menuIndex)> setColorManagementScheme;
    // The colour chooser's palette as shown.
    std::function<QMArray<QMRGBColor>()> chooserPalette;
    // Shows an opened document's palette in the chooser without writing it back into the
    // document or marking it modified; returns how many colours the chooser's limit dropped.
    std::function<int(const QMArray<QMRGBColor>&)> showPalette;
};

// The recent-files list after an open or save of path: path first, earlier copies of it and
// empty entries gone, at most kMaxRecentFiles entries.
inline constexpr int kMaxRecentFiles = 10;
QMArray<QMString> recentFilesWith(const QMArray<QMString>& list, const QMString& path);
// Stores recentFilesWith in "RecentLoadedFiles" and writes the preferences at once. An empty
// path changes nothing.
void addRecentFile(Preferences& preferences, const QMString& path);
// Rebuilds the Open Recent submenu: one entry per recent path (opened after the unsaved-changes
// question), a separator when there was one, and the clear-history entry.
void buildRecentFilesMenu(FileCommandHost& host, QMenu* menu);

// Writes the current document to path through a fresh temporary folder. True only when the
// file was written whole; then (unless asTemplate) currentPath is path and the document reads
// as saved. A failure says so in a message and changes neither. The path joins the recent list
// either way.
bool saveProjectToPath(FileCommandHost& host, const QMString& path, bool asTemplate);
// Save: to currentPath, or through Save As when there is none or the document was read only in
// part (it must not replace the file it came from). True when the document was saved.
bool saveProject(FileCommandHost& host);
bool saveProjectAs(FileCommandHost& host);
bool exportProjectTemplate(FileCommandHost& host);
void openProject(FileCommandHost& host);

// New Project's sizes from the size dialog's fields and pixel ratio (1 for the standard
// choice), multiplied in single precision and truncated; valid is false when the canvas would
// be smaller than 1 × 1 or past the project limits.
struct NewProjectSize {
    int canvasWidth = 0;
    int canvasHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool valid = false;
};
NewProjectSize newProjectSize(int width, int height, float scale);
void newProject(FileCommandHost& host);

// How New Window starts a second instance: our own program, no arguments, its folder as working
// folder and this process's environment, less QT_SCALE_FACTOR when this process's scale probe
// put it there (the child then probes its own screen).
struct ProcessLaunch {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QProcessEnvironment environment;
};
ProcessLaunch newWindowLaunch(const QString& program, const QProcessEnvironment& environment,
                              bool scaleSetByProbe);
// Starts program as newWindowLaunch lays it out, detached, output to the null device; prints
// "could not start %s\n" on failure. The window passes its own program.
bool openNewWindow(const QString& program);
