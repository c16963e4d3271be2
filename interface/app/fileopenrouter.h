// Where the files the desktop hands over go: the launcher's path list and file-open events are
// held in arrival order until the main window exists, then passed straight to it. Kept apart
// from the application object so that any application can route events through it.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"

#include <QObject>

#include <functional>

class QStringList;

class FileOpenRouter : public QObject {
public:
    using Receiver = std::function<void(const QMString& path)>;

    // From now on every path goes to receiver (the main window's openDroppedFile) instead of the
    // pending list; an empty receiver makes paths pending again.
    void setReceiver(Receiver receiver);
    // A UTF-8 path, handed to the receiver or appended to the pending list.
    void route(const QMString& path);
    // Moves the pending paths out, oldest first, and leaves the list empty.
    QMArray<QMString> takePendingFiles();
    const QMArray<QMString>& pendingFiles() const { return pendingFiles_; }

    // QEvent::FileOpen is consumed (true) and its file routed; an event without a local file
    // changes nothing. Other events go to QObject.
    bool event(QEvent* event) override;

private:
    Receiver receiver_;
    QMArray<QMString> pendingFiles_;
};

// The launcher's form of a file hand-over (Exec=... %F): every argument that names an existing
// regular file, made absolute against workingFolder, in order, as UTF-8. Anything else (options,
// URLs, folders, missing files) is not the program's to read. arguments excludes the program.
QMArray<QMString> commandLineFiles(const QStringList& arguments, const QString& workingFolder);

// Opens the last path of files through openFile once askToSaveChanges (0 Cancel, non-zero go on)
// lets it; earlier paths are dropped and nothing is asked when there are none. True when a path
// was opened.
bool openLastPendingFile(const QMArray<QMString>& files,
                         const std::function<int()>& askToSaveChanges,
                         const std::function<void(const QMString& path)>& openFile);
