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

namespace {

std::vector<Screenshot>& taken() {
    static std::vector<Screenshot> list;
    return list;
}

QRect screenArea(QWidget* widget) {
    if (widget->isWindow()) return widget->frameGeometry();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

void writeIndex() {
    QFile index(screenshotsFolder() + QStringLiteral("/index.txt"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    QTextStream out(&index);
    for (const Screenshot& shot : taken())
        out << shot.file << ' ' << shot.size.width() << 'x' << shot.size.height() << ' '
            << shot.what << '\n';
}

} // namespace

QString screenshotsFolder() {
    const QString folder = testArtefactPath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return folder;
}

QImage grabFromScreen(QWidget* widget) {
    QWidget* window = widget->window();
    if (!QTest::qWaitForWindowExposed(window)) return QImage();
    // Paints and flushes now: the read below follows the drawing on the same connection.
    window->repaint();
    QCoreApplication::processEvents();
    QScreen* screen = window->screen();
    const QRect area = screenArea(widget).translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

bool takeScreenshot(QWidget* widget, const QString& name, const QString& what) {
    if (taken().empty()) QDir(screenshotsFolder()).removeRecursively();
    const QImage image = grabFromScreen(widget);
    const QString file = name + QStringLiteral(".png");
    if (image.isNull() || !image.save(screenshotsFolder() + '/' + file, "PNG")) return false;
    taken().push_back({file, screenArea(widget).size(), what});
    writeIndex();
    return true;
}

const std::vector<Screenshot>& screenshotsTaken() {
    return taken();
}

bool imageIsFlat(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != rgb.pixel(0, 0)) return false;
    return true;
}
