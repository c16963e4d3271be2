// The editor's application object: a QApplication that receives the files the desktop hands
// over, from its launcher's command line and from file-open events.
#pragma once

#include "interface/app/fileopenrouter.h"

#include <QApplication>

// No meta-object of its own: it only routes events.
class qtCustomApplication : public QApplication {
public:
    // Takes the existing files of the command line (after Qt removed its own options) as the
    // first pending files, before any file-open event can arrive.
    qtCustomApplication(int& argc, char** argv);

    bool event(QEvent* event) override;

    FileOpenRouter& fileOpenRouter() { return router_; }
    QMArray<QMString> takePendingFiles() { return router_.takePendingFiles(); }

private:
    FileOpenRouter router_;
};
