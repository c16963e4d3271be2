/*
 * Decodes resource images through a cache that lives as long as the process, and paints one at
 * half size. Each qtImage holds its own QImage, which shares the cached pixels until one side is
 * painted into.
 */
#include "interface/widgets/qtimage.h"

#include <QHash>
#include <QImage>
#include <QPainter>

QImage resourceImage(const QString& resourcePath) {
    static QHash<QString, QImage> decoded;
    auto found = decoded.constFind(resourcePath);
    // A path that fails to load is stored too, as a null image, so it is not tried again.
    if (found == decoded.constEnd()) found = decoded.insert(resourcePath, QImage(resourcePath));
    return *found;
}

qtImage::qtImage(QWidget* parent, const QString& resourcePath)
    : QWidget(parent), image(std::make_unique<QImage>(resourceImage(resourcePath))) {
    setStyleSheet(QStringLiteral("background:transparent;"));
    resize(int(image->width() * 0.5), int(image->height() * 0.5));
}

qtImage::~qtImage() = default;

void qtImage::paintEvent(QPaintEvent*) {
    if (image->isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, int(image->width() * 0.5), int(image->height() * 0.5)), *image);
}
