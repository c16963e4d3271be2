// The drop's file rule.
#include "interface/app/droppedfile.h"

#include <QDir>

QString droppedFilePath(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !urls.first().isLocalFile()) return QString();
    const QString path = urls.first().toLocalFile();
    // "file:name" is a local URL without a folder; a drop always names where the file is.
    return QDir::isAbsolutePath(path) ? path : QString();
}
