// Build step: draws every interface image of the table into PNG files and writes the .qrc that
// compiles them in under ":/img/"; given an icon folder and sizes, also the launcher icons
// <folder>/<n>x<n>/apps/org.strenna.Strenna.png that are installed, not compiled in. Raster
// QPainter work needs no application object.
#include "uiimagetable.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The launcher icons, scaled down from the one drawing of the application icon.
bool writeLauncherIcons(const QString& folder, int sizeCount, char** sizes) {
    const UiImageEntry* icon = nullptr;
    for (std::size_t i = 0; i < uiImageCount(); ++i)
        if (std::strcmp(uiImageTable()[i].name, "icon512") == 0) icon = &uiImageTable()[i];
    if (!icon) return false;
    const QImage full = renderUiImage(*icon);
    for (int i = 0; i < sizeCount; ++i) {
        const int n = std::atoi(sizes[i]);
        if (n <= 0 || n > full.width()) return false;
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(n);
        if (!QDir().mkpath(apps)) return false;
        const QImage scaled =
            n == full.width() ? full
                              : full.scaled(n, n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(apps + QStringLiteral("/org.strenna.Strenna.png"), "PNG")) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc == 4) {
        std::fprintf(stderr, "usage: %s <image folder> <qrc file> [<icon folder> <size>...]\n",
                     argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QString qrc =
        QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/img\">\n");
    QSet<QString> seen;
    for (std::size_t i = 0; i < uiImageCount(); ++i) {
        const UiImageEntry& entry = uiImageTable()[i];
        const QString file = QString::fromLatin1(entry.name) + QStringLiteral(".png");
        if (seen.contains(file)) {
            std::fprintf(stderr, "image %s is listed twice\n", entry.name);
            return 1;
        }
        seen.insert(file);
        const QString path = folder.filePath(file);
        if (!renderUiImage(entry).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        qrc += QStringLiteral("  <file alias=\"%1\">%2</file>\n").arg(file, path);
    }
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(qrc.toUtf8()) != qrc.toUtf8().size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc > 4 && !writeLauncherIcons(QString::fromLocal8Bit(argv[3]), argc - 4, argv + 4)) {
        std::fprintf(stderr, "cannot write the launcher icons into %s\n", argv[3]);
        return 1;
    }
    return 0;
}
