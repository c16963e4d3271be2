#include "interface/widgets/qtimage.h"

#include <QImage>
#include <QPainter>

qtImage::qtImage(QWidget* parent, const QString& resourcePath)
    : QWidget(parent), image(std::make_unique<QImage>(resourcePath)) {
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
