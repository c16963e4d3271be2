// Decoding of the formats without a codec library of their own here (BMP, ICO and whatever
// else the installed Qt image plugins read) through QImageReader.
#include "std_core/data/checked.h"
#include "std_core/platform/imaging_p.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdint>

namespace imaging_detail {

ImagingResult decodeWithQt(const std::string& path, RawDecode& raw) {
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    // Qt 5 has no allocation limit of its own: the size the header declares is checked first,
    // and a reader that cannot tell it is not trusted with the file.
    // Qt decodes the whole image at once, so beyond what may be allocated eagerly for a file
    // of this length the file must be able to hold the pixels: none of these formats packs
    // more than 128 pixels into a byte (run-length BMP at its best). A few hundred bytes that
    // declare 16384 x 16384 would otherwise cost gigabytes.
    auto tooLarge = [&raw](int width, int height) {
        if (!checked::fileImageBytes(width, height, 4, 2)) return true;
        const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
        return pixels * 4 > eagerSamples(raw.fileBytes) && pixels > raw.fileBytes * 128;
    };
    const QSize declared = reader.size();
    if (!declared.isValid()) return {false, "not an image file Qt can read: " + path};
    if (tooLarge(declared.width(), declared.height())) return {false, "image too large: " + path};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {false, "cannot decode " + path + ": " + reader.errorString().toStdString()};
    if (tooLarge(image.width(), image.height())) return {false, "image too large: " + path};
    image = image.convertToFormat(QImage::Format_RGBA64);
    if (image.isNull()) return {false, "out of memory while decoding " + path};
    const std::size_t w = std::size_t(image.width()), h = std::size_t(image.height());
    raw.rgba.resize(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        const QRgba64* in = reinterpret_cast<const QRgba64*>(image.constScanLine(int(y)));
        std::uint16_t* out = raw.rgba.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            out[0] = in[x].red();
            out[1] = in[x].green();
            out[2] = in[x].blue();
            out[3] = in[x].alpha();
        }
    }
    raw.width = int(w);
    raw.height = int(h);
    raw.bits = 8;
    return {true, {}};
}

} // namespace imaging_detail
