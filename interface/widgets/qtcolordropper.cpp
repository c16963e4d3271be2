// The dropper's window rendering and its magnifier; see qtcolordropper.h.
#include "interface/widgets/qtcolordropper.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// An odd count puts the pixel under the cursor in the middle cell. The fixed offset of 1 in
// showMagnifierAt is half of 3 rounded down, so the two must change together.
constexpr int kCells = 3;
constexpr int kCellSize = 10; // screen pixels per source pixel
constexpr int kMagnifierSize = kCells * kCellSize;
constexpr int kFrameWidth = 2;
constexpr int kLabelGap = 5;

} // namespace

qtColorDropper::qtColorDropper(QWidget* parent)
    : QWidget(parent), magnifierLabel(new QLabel(this)), rgbLabel(new QLabel(this)) {
    // The magnifier sits right under the cursor, so without this the labels would take the mouse
    // events meant for the dropper.
    magnifierLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    rgbLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without tracking, Qt delivers move events only while a button is held.
    setMouseTracking(true);
}

void qtColorDropper::grabWidget(QWidget* widget) {
    // Dropping the old image here makes showMagnifierAt show black rather than pixels of an
    // earlier grab.
    if (!widget || widget->width() <= 0 || widget->height() <= 0) {
        grabbedImage = QImage();
        return;
    }
    // A pixmap of the logical size paints at scale 1 whatever QT_SCALE_FACTOR says.
    QPixmap pixmap(widget->size());
    pixmap.setDevicePixelRatio(1.0);
    widget->render(&pixmap, QPoint(0, 0), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    grabbedImage = pixmap.toImage();
}

void qtColorDropper::showMagnifierAt(QPoint p) {
    const QRect inside = grabbedImage.isNull() ? QRect() : grabbedImage.rect();
    QColor picked(0, 0, 0);
    // Read before the monitor conversion below, so the label reports stored values while the cells
    // show converted ones.
    if (inside.contains(p)) picked = grabbedImage.pixelColor(p);

    if (magnifiedImage.size() != QSize(kMagnifierSize, kMagnifierSize) ||
        magnifiedImage.format() != QImage::Format_RGB32)
        magnifiedImage = QImage(kMagnifierSize, kMagnifierSize, QImage::Format_RGB32);
    if (magnifiedImage.isNull()) return;
    // Every cell black first; only the source pixels inside the image are read and drawn.
    rgbScratch.assign(std::size_t(kMagnifierSize) * kMagnifierSize * 3, 0);
    for (int cy = 0; cy < kCells; ++cy) {
        for (int cx = 0; cx < kCells; ++cx) {
            // For p = (0, 0) the sources run from (-1, -1) to (1, 1), so the top row and left
            // column of cells stay black.
            const QPoint source(p.x() - 1 + cx, p.y() - 1 + cy);
            if (!inside.contains(source)) continue;
            const QColor c = grabbedImage.pixelColor(source);
            for (int y = cy * kCellSize; y < (cy + 1) * kCellSize; ++y) {
                // Packed RGB, three bytes per pixel: cell cx = 2 at y = 10 starts at (10 * 30 +
                // 20) * 3 = 960.
                std::uint8_t* out =
                    &rgbScratch[(std::size_t(y) * kMagnifierSize + std::size_t(cx) * kCellSize) *
                                3];
                for (int x = 0; x < kCellSize; ++x, out += 3) {
                    out[0] = std::uint8_t(c.red());
                    out[1] = std::uint8_t(c.green());
                    out[2] = std::uint8_t(c.blue());
                }
            }
        }
    }
    displayColorManager.rgb8ToMonitor(rgbScratch.data(),
                                      std::size_t(kMagnifierSize) * kMagnifierSize);
    const std::uint8_t* in = rgbScratch.data();
    for (int y = 0; y < kMagnifierSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(magnifiedImage.scanLine(y));
        for (int x = 0; x < kMagnifierSize; ++x, in += 3) line[x] = qRgb(in[0], in[1], in[2]);
    }

    QPixmap pixmap = QPixmap::fromImage(magnifiedImage);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::white, kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    }
    magnifierLabel->setPixmap(pixmap);
    magnifierLabel->resize(pixmap.size());
    // With 30 pixels the corner lies at p - 15, so the middle cell covers p - 5 to p + 4 on both
    // axes.
    magnifierLabel->move(p.x() - pixmap.width() / 2, p.y() - pixmap.height() / 2);

    rgbLabel->setText(
        QStringLiteral("RGB: %1 %2 %3").arg(picked.red()).arg(picked.green()).arg(picked.blue()));
    // Must come before the move, which centres the label by its new width.
    rgbLabel->adjustSize();
    const QRect magnifier = magnifierLabel->geometry();
    rgbLabel->move(magnifier.left() + (magnifier.width() - rgbLabel->width()) / 2,
                   magnifier.bottom() + kLabelGap);
    rgbLabel->raise();
}
