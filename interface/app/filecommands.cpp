// The project commands of the File menu. Saving goes through core's atomic writer, so a failed
// save leaves the file on disk and the document's saved state as they were.
#include "interface/app/filecommands.h"

#include "core/document.h"
#include "core/projectlimits.h"
#include "interface/app/filekinds.h"
#include "interface/app/folders.h"
#include "interface/app/openfile.h"
#include "interface/app/preferences.h"
#include "interface/app/qtsizedialog.h"
#include "interface/app/scaleprobe.h"
#include "interface/widgets/qtcolorchooser.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/graphics/intimage.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Runs the File menu's commands against a FileCommandHost, whose pointers to the preferences,
// project name and current path are dereferenced unchecked and so must be set. Save, Save As and
// the template export all end in saveProjectToPath, which stamps palette and colour profile on the
// document, writes it and takes the stamps back on failure. New, Open and the recent entries
// replace what is open, so they first put the unsaved-changes question, where 0 stops the command
// before anything has changed. newProject builds its document here, while the other two leave the
// loading to openFile.
const char* const kSaveCaption = "Save Project";
const char* const kOpenCaption = "Open File";

// Calling an empty std::function throws std::bad_function_call, so the refreshes a host may leave
// unset go through here.
void notify(const std::function<void()>& callback) {
    if (callback) callback();
}

Document* currentDocument(const FileCommandHost& host) {
    return host.documents ? host.documents->currentDocument() : nullptr;
}

// The chooser shows at most its limit's worth of a long palette; an unedited long palette must
// still be saved whole, so the chooser's colours replace the document's only when they differ
// from what the chooser was given.
void takeChooserPalette(const FileCommandHost& host, Document& document) {
    if (!host.chooserPalette) return;
    const QMArray<QMRGBColor> shown = host.chooserPalette();
    // A palette longer than kChooserPaletteLimit + 1 is expected back cut to that many colours, a
    // shorter one whole.
    const std::size_t kept =
        std::min<std::size_t>(document.palette.size(), kChooserPaletteLimit + 1);
    // The counts must be compared first: std::equal is given no end for the document's palette and
    // would read past it if more colours were shown. With three colours on both sides and one
    // edited, the counts match, std::equal fails and the shown palette is taken.
    const bool same = std::size_t(shown.count) == kept &&
                      std::equal(shown.begin(), shown.end(), document.palette.begin());
    if (!same) document.palette = shown.toStdVector();
}

bool saveThroughDialog(FileCommandHost& host, bool asTemplate) {
    if (!currentDocument(host)) return false;
    const QMString folder = host.preferences->get(prefkeys::kLastSaveDirectory);
    // The base name loses its old extension before the first native one is added, so "sketch.pad"
    // proposes "sketch.snf" and not "sketch.pad.snf".
    const QMString start = folder.concat(projectBaseName(*host.projectName))
                               .concat(".")
                               .concat(nativeProjectExtensions()[0]);
    const QMString path =
        saveFileDialog(host.parent, kSaveCaption, start, nativeProjectExtensions()[0], {"pad"});
    if (path.length() == 0) return false;
    return saveProjectToPath(host, path, asTemplate);
}

} // namespace

// Earlier copies go before the trim, so reopening an entry of a full list pushes out no other: 10
// entries become 9, and the prepend makes 10 again. A new path in a full list costs the last entry
// instead. Empty entries are removed after the prepend, which also covers an empty path.
QMArray<QMString> recentFilesWith(const QMArray<QMString>& list, const QMString& path) {
    QMArray<QMString> recent = list;
    recent.removeAll(path);
    while (recent.count >= kMaxRecentFiles) recent.removeAt(recent.count - 1);
    recent.prepend(path);
    recent.removeAll(QMString());
    return recent;
}

void addRecentFile(Preferences& preferences, const QMString& path) {
    if (path.length() == 0) return;
    preferences.set(prefkeys::kRecentLoadedFiles,
                    recentFilesWith(preferences.get(prefkeys::kRecentLoadedFiles), path), true);
}

// The entries' actions hold host by reference, so it must outlive them.
void buildRecentFilesMenu(FileCommandHost& host, QMenu* menu) {
    menu->clear();
    const QMArray<QMString> recent = host.preferences->get(prefkeys::kRecentLoadedFiles);
    for (const QMString& entry : recent) {
        QAction* action = menu->addAction(QString::fromUtf8(entry.shortenedPath().c_str()));
        action->setShortcut(QKeySequence());
        // entry refers into the local list, which is gone by the time the entry is clicked; the
        // lambda needs a path of its own.
        const QMString path = entry;
        QObject::connect(action, &QAction::triggered, menu, [&host, path] {
            if (host.askToSaveChanges && host.askToSaveChanges() == 0) return;
            openFile(host, path, false);
        });
    }
    if (recent.count > 0) menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Recent Files"));
    Preferences* preferences = host.preferences;
    // Empties only the stored list; entries already in the menu stay until buildRecentFilesMenu
    // runs again.
    QObject::connect(clear, &QAction::triggered, menu, [preferences] {
        preferences->set(prefkeys::kRecentLoadedFiles, QMArray<QMString>(), true);
    });
}

// path can be *host.currentPath itself, as saveProject passes it, so changing currentPath early
// would also change the path still to be written, listed and named in the message.
bool saveProjectToPath(FileCommandHost& host, const QMString& path, bool asTemplate) {
    Document* document = currentDocument(host);
    if (!document) return false;
    const QMString folder = makeUniqueTempFolder();
    host.preferences->set(prefkeys::kLastSaveDirectory, path.directory(), true);
    if (!asTemplate) *host.projectName = path.fileName();
    // What the file records is stamped on the document; a failed write leaves it as it was.
    std::vector<QMRGBColor> palette = document->palette;
    const int profileId = document->colorProfileId;
    // Must follow the copies above, which hold the values a failed save puts back.
    takeChooserPalette(host, *document);
    document->colorProfileId = host.colorScheme ? *host.colorScheme : -1;
    // Without a temporary folder saveProject is not called, and the save takes the same way out as
    // a failed write: stamps restored, message shown.
    const bool saved = folder.length() > 0 &&
                       document->saveProject(folder.toStdString(), path.toStdString(), asTemplate);
    // A template leaves the path and the saved state alone, so the next Save still goes to the
    // project's own file. Clearing loadIncomplete lets that Save write to currentPath without the
    // dialog again.
    if (saved && !asTemplate) {
        *host.currentPath = path;
        document->markSaved();
        document->loadIncomplete = false;
    }
    if (!saved) {
        document->palette = std::move(palette);
        document->colorProfileId = profileId;
    }
    if (folder.length() > 0) removeFolderRecursively(folder);
    addRecentFile(*host.preferences, path);
    if (!saved)
        showMessageBoxStd(host.parent,
                          "The project could not be saved to \"" +
                              messageTextEscaped(path.toStdString()) + "\".",
                          {});
    return saved;
}

bool saveProject(FileCommandHost& host) {
    const Document* document = currentDocument(host);
    if (!document) return false;
    if (host.currentPath->length() > 0 && !document->loadIncomplete)
        return saveProjectToPath(host, *host.currentPath, false);
    return saveProjectAs(host);
}

bool saveProjectAs(FileCommandHost& host) {
    return saveThroughDialog(host, false);
}

bool exportProjectTemplate(FileCommandHost& host) {
    return saveThroughDialog(host, true);
}

void openProject(FileCommandHost& host) {
    if (host.askToSaveChanges && host.askToSaveChanges() == 0) return;
    const std::string path =
        openFileDialogStd(host.parent, kOpenCaption,
                          host.preferences->get(prefkeys::kLastLoadDirectory).toStdString(),
                          extensionWordLists({nativeProjectExtensions(), importImageExtensions(),
                                              vectorImportExtensions()}));
    if (path.empty()) return;
    const QMString chosen(path.c_str());
    // Stored before the file is opened, so the next dialog starts in this folder whatever comes of
    // the opening.
    host.preferences->set(prefkeys::kLastLoadDirectory, chosen.directory());
    openFile(host, chosen, false);
}

// The pixel size is derived from the truncated canvas, not from the entered size: width 5 at scale
// 1.5 gives a canvas of 7 (from 7.5) and a pixel width of 4 (from 4.67). Below scale 1 the divisor
// stays 1, so width 100 at 0.5 gives 50 for both.
NewProjectSize newProjectSize(int width, int height, float scale) {
    NewProjectSize size;
    size.canvasWidth = checked::truncToInt(double(float(width) * scale));
    size.canvasHeight = checked::truncToInt(double(float(height) * scale));
    const float s = std::max(scale, 1.0f);
    size.pixelWidth =
        std::max(1, checked::truncToInt(double(float(size.canvasWidth) * (1.0f / s))));
    size.pixelHeight =
        std::max(1, checked::truncToInt(double(float(size.canvasHeight) * (1.0f / s))));
    size.valid = projectlimits::sizeAllowed(size.canvasWidth, size.canvasHeight);
    return size;
}

void newProject(FileCommandHost& host) {
    if (host.askToSaveChanges && host.askToSaveChanges() == 0) return;
    Preferences& preferences = *host.preferences;
    qtSizeDialog dialog(host.parent, preferences.get(prefkeys::kLastNewDocWidth),
                        preferences.get(prefkeys::kLastNewDocHeight),
                        preferences.get(prefkeys::kLastNewDocScale), SIZE_MODE_NEW_PROJECT,
                        host.maxImageSize);
    if (execModalDialog(&dialog) != 1) return;
    const float scale = dialog.pixelRatio();
    const int width = dialog.enteredWidth();
    const int height = dialog.enteredHeight();
    preferences.set(prefkeys::kLastNewDocWidth, width);
    preferences.set(prefkeys::kLastNewDocHeight, height);
    // The standard choice, ratio 1, does not overwrite the last larger ratio, which the dialog is
    // given next time.
    if (scale > 1.0f) preferences.set(prefkeys::kLastNewDocScale, scale);
    const NewProjectSize size = newProjectSize(width, height, scale);
    // valid is false for these sizes too; leaving here keeps them from getting the message about a
    // canvas that is too large.
    if (size.canvasWidth < 1 || size.canvasHeight < 1) return;
    if (!size.valid) {
        showMessageBoxStd(host.parent, "A canvas of that size is larger than a project can hold.",
                          {});
        return;
    }
    IntImage image(size.canvasWidth, size.canvasHeight, IntImage::INT_IMG_RGBA,
                   IntImage::INT_IMG_8);
    // Still ahead of the clear below, so an image that could not be made leaves the open documents
    // in place.
    if (image.isEmpty()) return;
    image.fill(QMDoubleColor{0.0, 0.0, 0.0, 0.0}, false);
    // Nothing else holds this pointer until the append below; a return added in between would leak
    // the document.
    auto* document = new Document(image, "Layer");
    document->pixelWidth = size.pixelWidth;
    document->pixelHeight = size.pixelHeight;
    // The first refresh runs on the emptied list, the second once the new document is in it and
    // current.
    host.documents->clear();
    notify(host.refreshForDocument);
    *host.currentPath = QMString();
    host.documents->documents.append(document);
    host.documents->currentIndex = host.documents->documents.count - 1;
    notify(host.refreshForDocument);
    notify(host.rebuildDisplay);
}

ProcessLaunch newWindowLaunch(const QString& program, const QProcessEnvironment& environment,
                              bool scaleSetByProbe) {
    ProcessLaunch launch;
    launch.program = program;
    // directoryPart reads a name without extension as a folder, and our program has none.
    launch.workingDirectory = QFileInfo(program).absolutePath();
    launch.environment = environment;
    // Removed only when the probe set it; a scale factor the user put in the environment is passed
    // on.
    if (scaleSetByProbe) launch.environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return launch;
}

bool openNewWindow(const QString& program) {
    const ProcessLaunch launch =
        newWindowLaunch(program, QProcessEnvironment::systemEnvironment(), scaleFactorSetByProbe());
    std::printf("app is located at %s\n", launch.program.toUtf8().constData());
    std::printf("working directory %s\n", launch.workingDirectory.toUtf8().constData());
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(launch.workingDirectory);
    process.setProcessEnvironment(launch.environment);
    // A detached child would otherwise inherit this process's output and error streams.
    process.setStandardOutputFile(QProcess::nullDevice(), QIODevice::Truncate);
    process.setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);
    // The QProcess is local, and its destructor kills a child begun with start(); a detached one
    // lives on.
    const bool started = process.startDetached();
    if (!started) std::printf("could not start %s\n", launch.program.toUtf8().constData());
    return started;
}
