// A stand-in for the main window's part in the file commands: the state it owns, a real colour
// chooser for the palette transfer, counters for the refreshes, and a private data folder, so
// that the per-process temporary root can be checked empty afterwards.
#pragma once

#include "core/document.h"
#include "interface/app/filecommands.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/widgets/qtcolorchooser.h"
#include "support/tempfolder.h"

#include <QDir>

#include <cstdlib>
#include <optional>
#include <string>

class FileTestHost {
public:
    FileTestHost() : preferences(QMString(temp.file("Preferences.xml").c_str())) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
        setenv("XDG_DATA_HOME", temp.file("data").c_str(), 1);
        host.parent = nullptr;
        host.documents = &documents;
        host.preferences = &preferences;
        host.currentPath = &currentPath;
        host.projectName = &projectName;
        host.exportName = &exportName;
        host.colorScheme = &colorScheme;
        host.askToSaveChanges = [this] { return ask ? ask() : 2; };
        host.refreshForDocument = [this] { ++refreshes; };
        host.rebuildDisplay = [this] { ++rebuilds; };
        host.setColorManagementScheme = [this](int mode) { appliedScheme = mode; };
        host.chooserPalette = [this] { return chooser.palette; };
        host.showPalette = [this](const QMArray<QMRGBColor>& palette) {
            transferring = true;
            const int dropped = chooser.setPalette(palette);
            transferring = false;
            return dropped;
        };
        // The window's handler: an edit in the chooser marks the document, the transfer not.
        QObject::connect(&chooser, &qtColorChooser::paletteChanged, [this] {
            if (transferring) return;
            if (Document* document = documents.currentDocument()) {
                document->palette = chooser.palette.toStdVector();
                document->markModified();
            }
        });
    }
    ~FileTestHost() {
        removeAppTempFolder();
        if (oldDataHome)
            setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    Document* current() const { return documents.currentDocument(); }
    // The entries of this process's temporary root (none between operations).
    int tempEntries() const {
        return int(QDir(QString::fromUtf8(appTempFolder().c_str()))
                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                       .size());
    }

    TempFolder temp;
    std::optional<std::string> oldDataHome;
    DocumentList documents;
    Preferences preferences;
    QMString currentPath;
    QMString projectName = "Image.snf";
    QMString exportName = "Image.png";
    int colorScheme = 1;
    qtColorChooser chooser{nullptr};
    bool transferring = false;
    int refreshes = 0;
    int rebuilds = 0;
    int appliedScheme = -1;
    std::function<int()> ask;
    FileCommandHost host;
};
