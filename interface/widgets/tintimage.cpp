/*
 * Overwrites the colour of the image in place, row by row, with one precomputed word, so only the
 * alpha byte survives.
 */
#include "interface/widgets/tintimage.h"

#include <QImage>

#include <algorithm>

void tintImage(QImage* image, int red, int green, int blue) {
    if (!image || image->isNull()) return;
    if (image->format() != QImage::Format_ARGB32) image->convertTo(QImage::Format_ARGB32);
    const QRgb colour = QRgb(std::clamp(red, 0, 255)) << 16 | QRgb(std::clamp(green, 0, 255)) << 8 |
                        QRgb(std::clamp(blue, 0, 255));
    const int width = image->width();
    for (int y = 0; y < image->height(); ++y) {
        // scanLine detaches shared pixel data, so other copies of the image keep their colours.
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = (line[x] & 0xff000000u) | colour;
    }
}
