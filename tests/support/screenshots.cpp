// Screenshots for review; see screenshots.h.
#include "support/screenshots.h"

#include "support/artefacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QString indexPath() {
    return screenshotsFolder() + QStringLiteral("/index.txt");
}

// In global coordinates. For a window, frameGeometry includes the window manager's frame and title
// bar; a child has no frame, so its own rectangle is mapped instead.
QRect screenArea(QWidget* widget) {
    if (widget->isWindow()) return widget->frameGeometry();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Rewrites the whole index, so shots must hold the earlier lines too. The free text comes last
// because it may contain spaces; a file name with a space would be split wrongly on reading.
bool writeIndex(const std::vector<Screenshot>& shots) {
    QFile index(indexPath());
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&index);
    out.setCodec("UTF-8");
    for (const Screenshot& shot : shots)
        out << shot.file << ' ' << shot.size.width() << 'x' << shot.size.height() << ' '
            << shot.what << '\n';
    return true;
}

} // namespace

QString screenshotsFolder() {
    const QString folder = testArtefactPath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return folder;
}

QImage grabFromScreen(QWidget* widget) {
    QWidget* window = widget->window();
    // Waits for a limited time; a window that is not exposed by then gives the null image that
    // takeScreenshot reports as false.
    if (!QTest::qWaitForWindowExposed(window)) return QImage();
    // Paints and flushes now: the read below follows the drawing on the same connection.
    window->repaint();
    QCoreApplication::processEvents();
    QScreen* screen = window->screen();
    // The grab counts from the screen's own corner, while the area is global: on a screen starting
    // at (1920, 0), a window at (2000, 50) is read from (80, 50).
    const QRect area = screenArea(widget).translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

bool takeScreenshot(QWidget* widget, const QString& name, const QString& what) {
    const QImage image = grabFromScreen(widget);
    const Screenshot shot{name + QStringLiteral(".png"), screenArea(widget).size(), what};
    // The image is saved before the index is touched, so a failed grab or save leaves the index as
    // it was.
    if (image.isNull() || !image.save(screenshotsFolder() + '/' + shot.file, "PNG")) return false;
    std::vector<Screenshot> shots = readScreenshotIndex();
    const auto same = std::find_if(shots.begin(), shots.end(),
                                   [&shot](const Screenshot& s) { return s.file == shot.file; });
    if (same == shots.end())
        shots.push_back(shot);
    else
        *same = shot;
    return writeIndex(shots);
}

std::vector<Screenshot> readScreenshotIndex() {
    std::vector<Screenshot> shots;
    QFile index(indexPath());
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) return shots;
    QTextStream in(&index);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // For "a.png 640x480 Main window" the spaces are found at 5 and 13: the name is the first
        // 5 characters, the size the 7 between them, and the rest, spaces included, is the
        // description.
        const int first = line.indexOf(' ');
        const int second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0) continue;
        const QStringList size = line.mid(first + 1, second - first - 1).split('x');
        // Malformed lines are skipped, and the next rewrite of the index drops them.
        if (size.size() != 2) continue;
        shots.push_back(
            {line.left(first), QSize(size[0].toInt(), size[1].toInt()), line.mid(second + 1)});
    }
    return shots;
}

bool imageIsFlat(const QImage& image) {
    // RGB32 has no alpha, so pixels that differ only in transparency count as equal. A null or
    // empty image has no pixel to differ and counts as flat.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != rgb.pixel(0, 0)) return false;
    return true;
}
