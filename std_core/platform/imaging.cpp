// The imaging dispatcher: picks a decoder by a file's first bytes, normalises every decoder's
// output the same way, and writes encoded files under a temporary name until they are complete.
#include "std_core/platform/imaging.h"

#include "std_core/data/checked.h"
#include "std_core/data/qmassert.h"
#include "std_core/platform/imaging_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace imaging_detail {

namespace {
std::atomic<ImagingReporter> reporter{nullptr};
} // namespace

void reportToUser(const std::string& text) {
    if (ImagingReporter r = reporter.load()) r(text, "Error");
}

std::size_t eagerSamples(std::uint64_t fileBytes) {
    // 64 MiB whatever the file, and up to 256 bytes of pixels per byte of file: flat sprite
    // sheets compress about 100 to 1.
    const std::uint64_t bytes = std::max<std::uint64_t>(std::uint64_t(64) << 20, fileBytes * 256);
    return std::size_t(std::min<std::uint64_t>(bytes, std::uint64_t(1) << 40) / 2);
}

std::uint16_t* sinkRows(RowSink& sink, std::size_t first, std::size_t count) noexcept {
    QM_ASSERT(first + count <= sink.rows);
    const std::size_t needed = (first + count) * sink.rowSamples;
    std::vector<std::uint16_t>& b = *sink.buffer;
    try {
        if (b.size() < needed) {
            if (b.capacity() < needed) {
                // Doubling beyond the eager part: linear time, and never more than the image.
                const std::size_t total = sink.rows * sink.rowSamples;
                b.reserve(std::max(needed,
                                   std::min(total, std::max(sink.eagerSamples, 2 * b.capacity()))));
            }
            b.resize(needed);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return b.data() + first * sink.rowSamples;
}

int exifOrientation(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 1;
    bool little;
    if (data[0] == 'I' && data[1] == 'I')
        little = true;
    else if (data[0] == 'M' && data[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> unsigned {
        return little ? unsigned(data[at]) | unsigned(data[at + 1]) << 8
                      : unsigned(data[at]) << 8 | unsigned(data[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                      : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd > size - 2) return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (at + 12 > size) return 1;
        if (u16(at) != 0x0112) continue;
        // SHORT, one value, held in the first two bytes of the value field.
        if (u16(at + 2) != 3 || u32(at + 4) != 1) return 1;
        const unsigned e = u16(at + 8);
        return e >= 1 && e <= 8 ? int(e) : 1;
    }
    return 1;
}

ImagingResult normaliseDecode(RawDecode& raw, DecodedImage& image) {
    const std::size_t w = std::size_t(raw.width), h = std::size_t(raw.height);
    QM_ASSERT(raw.width > 0 && raw.height > 0 && raw.rgba.size() == w * h * 4);
    const int e = raw.orientation >= 1 && raw.orientation <= 8 ? raw.orientation : 1;
    const bool transpose = e >= 5;
    const bool flipRows = e == 3 || e == 4 || e == 7 || e == 8;
    const bool mirror = e == 2 || e == 3 || e == 5 || e == 8;

    std::vector<std::uint16_t> pixels;
    std::size_t outW = w, outH = h;
    if (transpose) {
        try {
            pixels.resize(raw.rgba.size());
        } catch (const std::bad_alloc&) {
            return {false, "out of memory while orienting the image"};
        }
        // Source (x, y) goes to (h - 1 - y, x): a quarter turn clockwise.
        outW = h;
        outH = w;
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint16_t* src = raw.rgba.data() + y * w * 4;
            for (std::size_t x = 0; x < w; ++x)
                std::memcpy(pixels.data() + (x * outW + (h - 1 - y)) * 4, src + x * 4, 8);
        }
        std::vector<std::uint16_t>().swap(raw.rgba);
    } else {
        pixels.swap(raw.rgba);
    }
    const std::size_t rowSamples = outW * 4;
    if (flipRows) {
        for (std::size_t i = 0; i < outH / 2; ++i)
            std::swap_ranges(pixels.data() + i * rowSamples, pixels.data() + (i + 1) * rowSamples,
                             pixels.data() + (outH - 1 - i) * rowSamples);
    }
    if (mirror) {
        for (std::size_t y = 0; y < outH; ++y) {
            std::uint16_t* row = pixels.data() + y * rowSamples;
            for (std::size_t a = 0, b = outW - 1; a < b; ++a, --b)
                std::swap_ranges(row + a * 4, row + a * 4 + 4, row + b * 4);
        }
    }
    bool alpha = false;
    for (std::size_t i = 3; i < pixels.size() && !alpha; i += 4) alpha = pixels[i] != 65535;

    image.width = int(outW);
    image.height = int(outH);
    image.rgba.swap(pixels);
    image.bits = raw.bits;
    image.hasAlpha = alpha;
    image.orientation = e;
    image.iccProfile.swap(raw.iccProfile);
    return {true, {}};
}

bool jpegUsesExifColorSpace(const ImageEncodeOptions& options) {
    return !options.iccProfile.empty() &&
           (options.exifColorSpace == 3 || options.exifColorSpace == 4);
}

} // namespace imaging_detail

using namespace imaging_detail;

void setImagingReporter(ImagingReporter r) {
    reporter.store(r);
}

ImageFileFormat sniffImageFormat(const std::uint8_t* head, std::size_t size) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(head, png, 8) == 0) return IMAGE_FORMAT_PNG;
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return IMAGE_FORMAT_JPEG;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (size >= 4 &&
        ((head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43)) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
        return IMAGE_FORMAT_TIFF;
    if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return IMAGE_FORMAT_GIF;
    return IMAGE_FORMAT_OTHER;
}

ImagingResult decodeImageFile(const std::string& path, DecodedImage& image) {
    image = DecodedImage();
    std::uint8_t head[12];
    std::size_t got = 0;
    RawDecode raw;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        struct stat st;
        if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0)
            raw.fileBytes = std::uint64_t(st.st_size);
        std::fclose(f);
    } else {
        return {false, "cannot open " + path};
    }
    ImagingResult r;
    try {
        switch (sniffImageFormat(head, got)) {
        case IMAGE_FORMAT_PNG:
            r = decodePng(path, raw);
            break;
        case IMAGE_FORMAT_JPEG:
            r = decodeJpeg(path, raw);
            break;
        case IMAGE_FORMAT_TIFF:
            r = decodeTiff(path, raw);
            break;
        // GIF goes to Qt's reader, which gives its first frame.
        case IMAGE_FORMAT_GIF:
        case IMAGE_FORMAT_OTHER:
            r = decodeWithQt(path, raw);
            break;
        }
        if (r) r = normaliseDecode(raw, image);
    } catch (const std::bad_alloc&) {
        r = {false, "out of memory while decoding " + path};
    }
    if (!r) image = DecodedImage();
    return r;
}

ImageContainer imageContainerForPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext == "png") return IMAGE_CONTAINER_PNG;
    if (ext == "tif" || ext == "tiff") return IMAGE_CONTAINER_TIFF;
    return IMAGE_CONTAINER_JPEG;
}

namespace {

// Creates a new file beside path under a name no other writer uses; fd -1 when that fails.
int createTemporaryBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + "." + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1)) + ".part";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

ImagingResult checkPixels(const ImagePixels& p) {
    if (p.samples == nullptr || (p.channels != 3 && p.channels != 4) ||
        (p.bits != 8 && p.bits != 16))
        return {false, "unsupported pixel layout"};
    if (!checked::imageBytes(p.width, p.height, p.channels, p.bits / 8))
        return {false, "image size out of range"};
    return {true, {}};
}

} // namespace

ImagingResult encodeImageFile(const std::string& path, const ImagePixels& pixels,
                              const ImageEncodeOptions& options) {
    ImagingResult r = checkPixels(pixels);
    if (!r) return r;
    const ImageContainer container = imageContainerForPath(path);
    std::string temp;
    const int fd = createTemporaryBeside(path, temp);
    EncodeOutcome out;
    if (fd < 0) {
        out = {ENCODE_SETUP_FAILED, "cannot create a file beside " + path};
    } else {
        try {
            switch (container) {
            case IMAGE_CONTAINER_PNG:
                out = encodePng(fd, temp, pixels, options);
                break;
            case IMAGE_CONTAINER_TIFF:
                out = encodeTiff(fd, temp, pixels, options);
                break;
            case IMAGE_CONTAINER_JPEG:
                out = encodeJpeg(fd, temp, pixels, options);
                break;
            }
        } catch (const std::bad_alloc&) {
            out = {ENCODE_WRITE_FAILED, "out of memory while encoding " + path};
        }
    }
    if (out.stage == ENCODE_SETUP_FAILED) {
        std::fputs("SORRY - bad format for this format\n", stdout);
        std::fflush(stdout);
    }
    if (out.stage == ENCODE_DONE) {
        writeImageMetadata(temp, container, options);
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            out = {ENCODE_WRITE_FAILED, "cannot replace " + path};
    }
    if (out.stage != ENCODE_DONE) {
        if (fd >= 0) ::unlink(temp.c_str());
        return {false, out.message};
    }
    return {true, {}};
}
