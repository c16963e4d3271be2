// The application object's file hand-over.
#include "interface/app/qtcustomapplication.h"

#include <QDir>
#include <QStringList>

qtCustomApplication::qtCustomApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // mid(1) drops the program's own name; the working directory goes along for paths given
    // relative to it.
    for (const QMString& path : commandLineFiles(arguments().mid(1), QDir::currentPath()))
        router_.route(path);
}

bool qtCustomApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) return router_.event(event);
    return QApplication::event(event);
}
