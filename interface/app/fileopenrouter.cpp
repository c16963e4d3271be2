// File hand-over routing and the command-line path filter.
#include "interface/app/fileopenrouter.h"

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QStringList>

#include <utility>

namespace {

// Brings files named by the desktop or the command line to the main window as UTF-8 paths.
// FileOpenRouter queues them until a receiver is set; the free functions filter arguments and open
// one of the waiting files.
QMString utf8(const QString& text) {
    return QMString(text.toUtf8().constData());
}

} // namespace

// Paths already pending are not delivered here; they wait for takePendingFiles.
void FileOpenRouter::setReceiver(Receiver receiver) {
    receiver_ = std::move(receiver);
}

void FileOpenRouter::route(const QMString& path) {
    if (receiver_)
        receiver_(path);
    else
        pendingFiles_.append(path);
}

QMArray<QMString> FileOpenRouter::takePendingFiles() {
    return std::exchange(pendingFiles_, QMArray<QMString>());
}

bool FileOpenRouter::event(QEvent* event) {
    if (event->type() != QEvent::FileOpen) return QObject::event(event);
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    if (!file.isEmpty()) route(utf8(file));
    return true;
}

QMArray<QMString> commandLineFiles(const QStringList& arguments, const QString& workingFolder) {
    QMArray<QMString> files;
    const QDir folder(workingFolder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        // "../a.snf" against "/home/u" becomes "/home/a.snf"; an absolute argument ignores the
        // folder.
        const QFileInfo info(QDir::cleanPath(folder.absoluteFilePath(argument)));
        if (info.isFile()) files.append(utf8(info.filePath()));
    }
    return files;
}

bool openLastPendingFile(const QMArray<QMString>& files,
                         const std::function<int()>& askToSaveChanges,
                         const std::function<void(const QMString& path)>& openFile) {
    // The count is tested first, so no question appears without a file. askToSaveChanges is called
    // unchecked and must not be empty.
    if (files.count == 0 || askToSaveChanges() == 0) return false;
    openFile(files.last());
    return true;
}
