// Screenshots of real windows for review under artefacts/screenshots/, read from the X server as
// a person sees them, with an "index.txt" of one line per file: "<file> <width>x<height> <what>".
// They are never compared with goldens; only their existence, size and non-flatness are checked.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

class QWidget;

struct Screenshot {
    QString file; // inside screenshotsFolder()
    QSize size;   // the widget's frame when it was grabbed
    QString what;
};

QString screenshotsFolder();

// What the screen shows of widget once its window is exposed and painted: the root window read
// over the frame of a window, or over the rectangle of a child widget. Null when never exposed.
QImage grabFromScreen(QWidget* widget);

// Grabs widget into "<name>.png" and lists it in the index; the first one of a run empties the
// folder, so that the index and the files are this run's.
bool takeScreenshot(QWidget* widget, const QString& name, const QString& what);
const std::vector<Screenshot>& screenshotsTaken();

// Whether every pixel of image has one colour.
bool imageIsFlat(const QImage& image);
