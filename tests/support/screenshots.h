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

// Grabs widget into "<name>.png" and puts its line into the index, in place of an earlier line
// for the same file. The other lines stay: under ctest every test runs as a process of its own.
bool takeScreenshot(QWidget* widget, const QString& name, const QString& what);
// The index as written; empty without one.
std::vector<Screenshot> readScreenshotIndex();

// Whether every pixel of image has one colour.
bool imageIsFlat(const QImage& image);
