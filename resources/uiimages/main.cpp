// Build step: draws every interface image of the table into PNG files and writes the .qrc that
// compiles them in under ":/img/". Raster QPainter work needs no application object.
#include "uiimagetable.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image folder> <qrc file>\n", argv[0]);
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
    return 0;
}
