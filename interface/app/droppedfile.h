// Which file a drop onto the main window hands over: file managers send a list of URLs, and the
// editor takes one file at a time.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The absolute local path of the first URL, decoded by QUrl (percent escapes, UTF-8); empty when
// there is none or the first URL is not a local file, and then the drop is not accepted. Later
// URLs are ignored.
QString droppedFilePath(const QList<QUrl>& urls);
