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
// Counts only the reports that were handed to a reporter.
std::atomic<std::uint64_t> reportCount{0};
} // namespace

void reportToUser(const std::string& text) {
    // The pointer is loaded once, so a change to null on another thread cannot fall between the
    // test and the call. Without a reporter the text is dropped and not counted.
    if (ImagingReporter r = reporter.load()) {
        ++reportCount;
        r(text, "Error");
    }
}

std::size_t eagerSamples(std::uint64_t fileBytes) {
    // 64 MiB whatever the file, and up to 256 bytes of pixels per byte of file: flat sprite
    // sheets compress about 100 to 1.
    const std::uint64_t bytes = std::max<std::uint64_t>(std::uint64_t(64) << 20, fileBytes * 256);
    // The result counts 16-bit samples, hence the halving, and the bytes are capped at 1 TiB. A
    // 100 KiB file would give only 25 MiB, so the floor of 64 MiB applies: 33554432 samples. A 1
    // MiB file gives 256 MiB, or 134217728 samples.
    return std::size_t(std::min<std::uint64_t>(bytes, std::uint64_t(1) << 40) / 2);
}

// Makes the buffer long enough for rows first to first + count - 1 and returns the start of row
// first, or null when memory runs out. A later call may move the buffer, so the pointer holds only
// until the next growth.
std::uint16_t* sinkRows(RowSink& sink, std::size_t first, std::size_t count) noexcept {
    QM_ASSERT(first + count <= sink.rows);
    const std::size_t needed = (first + count) * sink.rowSamples;
    std::vector<std::uint16_t>& b = *sink.buffer;
    try {
        if (b.size() < needed) {
            if (b.capacity() < needed) {
                // Doubling beyond the eager part: linear time, and never more than the image.
                const std::size_t total = sink.rows * sink.rowSamples;
                // With 160 million samples in total and about 33.5 million eager, the capacity
                // grows to 33.5, 67, 134 and then 160 million. A needed size above the doubled
                // capacity is reserved directly.
                b.reserve(std::max(needed,
                                   std::min(total, std::max(sink.eagerSamples, 2 * b.capacity()))));
            }
            // The capacity already suffices, so this does not reallocate. Samples added here are
            // zero until a decoder writes them, and the buffer never shrinks.
            b.resize(needed);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return b.data() + first * sink.rowSamples;
}

namespace {

// Calls visit(tag, type, count, at) for the entries of the first IFD of a TIFF-structured block
// (from its "II" or "MM" header), at being the entry's offset, until visit answers false or an
// entry lies outside the block.
template <typename Visit> void forEachIfd0Entry(const TiffBlock& block, Visit visit) {
    // Only classic TIFF passes; a BigTIFF header carries 43 and yields no entries. The size test
    // also keeps the subtraction below from wrapping.
    if (block.size < 8 || block.u16(2) != 42) return;
    const std::uint32_t ifd = block.u32(4);
    if (ifd > block.size - 2) return;
    const unsigned entries = block.u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        // The directory starts with a 2-byte entry count followed by 12-byte entries. With the
        // directory at offset 8, the first entry lies at 10 and the second at 22; each holds tag,
        // type, count and, from byte 8, the value.
        const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (at + 12 > block.size) return;
        if (!visit(block.u16(at), block.u16(at + 2), block.u32(at + 4), at)) return;
    }
}

} // namespace

// Keeps a pointer to the caller's bytes without copying them, so they must outlive the block. Only
// the byte-order mark is checked here; the number after it is checked when the directory is
// walked.
bool TiffBlock::open(const std::uint8_t* bytes, std::size_t length) {
    data = bytes;
    size = length;
    if (size < 4) return false;
    if (data[0] == 'I' && data[1] == 'I')
        little = true;
    else if (data[0] == 'M' && data[1] == 'M')
        little = false;
    else
        return false;
    return true;
}

int exifOrientation(const std::uint8_t* data, std::size_t size) {
    TiffBlock block;
    if (!block.open(data, size)) return 1;
    // Orientation 1, meaning upright, is the answer for a missing, malformed or out-of-range
    // entry.
    int e = 1;
    forEachIfd0Entry(block, [&](unsigned tag, unsigned type, std::uint32_t count, std::size_t at) {
        if (tag != 0x0112) return true;
        // SHORT, one value, held in the first two bytes of the value field.
        if (type == 3 && count == 1) {
            const unsigned v = block.u16(at + 8);
            if (v >= 1 && v <= 8) e = int(v);
        }
        // The first orientation entry ends the walk, whether or not its value was usable.
        return false;
    });
    return e;
}

bool tiffLooksLikeCameraRaw(const std::uint8_t* data, std::size_t size) {
    TiffBlock block;
    if (!block.open(data, size)) return false;
    // Canon CR2 marks itself right after the header.
    if (size >= 10 && data[8] == 'C' && data[9] == 'R') return true;
    bool raw = false;
    forEachIfd0Entry(block, [&](unsigned tag, unsigned type, std::uint32_t count, std::size_t at) {
        // DNGVersion, SubIFDs (the sensor data beside a preview) and CFAPattern.
        if (tag == 0xC612 || tag == 0x014A || tag == 0x828E) raw = true;
        // Photometric interpretation CFA or LinearRaw.
        if (tag == 0x0106 && type == 3 && count == 1) {
            const unsigned v = block.u16(at + 8);
            raw = raw || v == 32803 || v == 34892;
        }
        // One mark is enough, so the walk stops as soon as raw is set.
        return !raw;
    });
    return raw;
}

// Turns the decoder's pixels upright, finds out whether any are transparent and moves the result
// into image. It expects positive sizes and exactly four samples per pixel, and it uses up the
// pixels and profile in raw.
ImagingResult normaliseDecode(RawDecode& raw, DecodedImage& image) {
    const std::size_t w = std::size_t(raw.width), h = std::size_t(raw.height);
    QM_ASSERT(raw.width > 0 && raw.height > 0 && raw.rgba.size() == w * h * 4);
    const int e = raw.orientation >= 1 && raw.orientation <= 8 ? raw.orientation : 1;
    // Every orientation is built from up to three steps in a fixed order: quarter turn, row flip,
    // mirror. Orientation 6 is the turn alone, 3 is flip and mirror (a half turn), and 8 is all
    // three, which makes a quarter turn the other way.
    const bool transpose = e >= 5;
    const bool flipRows = e == 3 || e == 4 || e == 7 || e == 8;
    const bool mirror = e == 2 || e == 3 || e == 5 || e == 8;

    std::vector<std::uint16_t> pixels;
    std::size_t outW = w, outH = h;
    if (transpose) {
        try {
            // The turn cannot be done in place here, so both pixel buffers exist for a while. When
            // the second does not fit, image has not been touched yet.
            pixels.resize(raw.rgba.size());
        } catch (const std::bad_alloc&) {
            return {false, "out of memory while orienting the image"};
        }
        // Source (x, y) goes to (h - 1 - y, x): a quarter turn clockwise.
        outW = h;
        outH = w;
        // A 3 × 2 image becomes 2 × 3: source pixel (0, 0) goes to (1, 0), and (2, 1) goes to (0,
        // 2), which starts at sample (2 * 2 + 0) * 4 = 16. Each copy moves 8 bytes, four 16-bit
        // samples.
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint16_t* src = raw.rgba.data() + y * w * 4;
            for (std::size_t x = 0; x < w; ++x)
                std::memcpy(pixels.data() + (x * outW + (h - 1 - y)) * 4, src + x * 4, 8);
        }
        // Swapping with an empty vector gives the memory back at once, which clearing alone would
        // not do.
        std::vector<std::uint16_t>().swap(raw.rgba);
    } else {
        pixels.swap(raw.rgba);
    }
    const std::size_t rowSamples = outW * 4;
    if (flipRows) {
        // Rows are swapped in pairs from the outside in, so the middle row of an odd height stays
        // where it is.
        for (std::size_t i = 0; i < outH / 2; ++i)
            std::swap_ranges(pixels.data() + i * rowSamples, pixels.data() + (i + 1) * rowSamples,
                             pixels.data() + (outH - 1 - i) * rowSamples);
    }
    if (mirror) {
        for (std::size_t y = 0; y < outH; ++y) {
            std::uint16_t* row = pixels.data() + y * rowSamples;
            // The width is at least 1, so b starts without wrapping; for a single column the loop
            // does not run.
            for (std::size_t a = 0, b = outW - 1; a < b; ++a, --b)
                std::swap_ranges(row + a * 4, row + a * 4 + 4, row + b * 4);
        }
    }
    bool alpha = false;
    // Alpha is judged by the pixels, not by what the file declares: an alpha channel that is 65535
    // throughout counts as none. The search stops at the first other value.
    for (std::size_t i = 3; i < pixels.size() && !alpha; i += 4) alpha = pixels[i] != 65535;

    image.width = int(outW);
    image.height = int(outH);
    image.rgba.swap(pixels);
    image.bits = raw.bits;
    image.hasAlpha = alpha;
    // Records the orientation that was applied. The pixels are already upright, so applying it
    // again would turn them twice.
    image.orientation = e;
    image.iccProfile.swap(raw.iccProfile);
    return {true, {}};
}

bool jpegUsesExifColorSpace(const ImageEncodeOptions& options) {
    // Without an ICC profile the answer is false, whatever colour-space value is set.
    return !options.iccProfile.empty() &&
           (options.exifColorSpace == 3 || options.exifColorSpace == 4);
}

} // namespace imaging_detail

using namespace imaging_detail;

std::uint64_t imagingReportCount() {
    return imaging_detail::reportCount.load();
}

void setImagingReporter(ImagingReporter r) {
    // Null switches reporting off; reportToUser then neither calls nor counts.
    reporter.store(r);
}

namespace {

// Classic TIFF (42) and BigTIFF (43), in either byte order.
bool isTiffHeader(const std::uint8_t* head, std::size_t size) {
    return size >= 4 &&
           ((head[0] == 'I' && head[1] == 'I' && head[3] == 0 &&
             (head[2] == 42 || head[2] == 43)) ||
            (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)));
}

} // namespace

// Recognises a format by content alone, ignoring the file name. Every test checks the length
// first, so a short or empty head falls through to IMAGE_FORMAT_OTHER.
ImageFileFormat sniffImageFormat(const std::uint8_t* head, std::size_t size) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(head, png, 8) == 0) return IMAGE_FORMAT_PNG;
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return IMAGE_FORMAT_JPEG;
    // Many camera raw files are TIFF files by structure, so the header alone does not decide; the
    // directory tags do, as far as they lie within the bytes given.
    if (isTiffHeader(head, size))
        return tiffLooksLikeCameraRaw(head, size) ? IMAGE_FORMAT_CAMERA_RAW : IMAGE_FORMAT_TIFF;
    if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return IMAGE_FORMAT_GIF;
    // ISO base media files: the brand of the leading "ftyp" box.
    if (size >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        static const char* const heifBrands[] = {"heic", "heix", "hevc", "hevx", "heim",
                                                 "heis", "hevm", "hevs", "mif1", "msf1"};
        for (const char* brand : heifBrands)
            if (std::memcmp(head + 8, brand, 4) == 0) return IMAGE_FORMAT_HEIF;
        if (std::memcmp(head + 8, "crx ", 4) == 0) return IMAGE_FORMAT_CAMERA_RAW;
        return IMAGE_FORMAT_OTHER;
    }
    // Camera raw formats with signatures of their own: Fujifilm RAF, Canon CRW, Olympus ORF,
    // Panasonic RW2, Minolta MRW.
    static const struct {
        const char* bytes;
        std::size_t length;
    } rawSignatures[] = {{"FUJIFILM", 8}, {"II\x1A\0\0\0HEAPCCDR", 14},
                         {"IIRO", 4},     {"IIRS", 4},
                         {"MMOR", 4},     {"IIU\0", 4},
                         {"\0MRM", 4}};
    for (const auto& signature : rawSignatures)
        if (size >= signature.length && std::memcmp(head, signature.bytes, signature.length) == 0)
            return IMAGE_FORMAT_CAMERA_RAW;
    return IMAGE_FORMAT_OTHER;
}

ImagingResult decodeImageFile(const std::string& path, DecodedImage& image) {
    // The old content is dropped first, so even a file that cannot be opened leaves an empty
    // image.
    image = DecodedImage();
    std::vector<std::uint8_t> head(kImageSniffBytes);
    std::size_t got = 0;
    RawDecode raw;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head.data(), 1, head.size(), f);
        struct stat st;
        // The size travels with the raw result for the decoders; when it cannot be read, fileBytes
        // keeps its default.
        if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0)
            raw.fileBytes = std::uint64_t(st.st_size);
        std::fclose(f);
    } else {
        return {false, "cannot open " + path};
    }
    ImagingResult r;
    try {
        // Only the bytes actually read are passed on, since a small file fills just part of the
        // buffer.
        switch (sniffImageFormat(head.data(), got)) {
        case IMAGE_FORMAT_PNG:
            r = decodePng(path, raw);
            break;
        case IMAGE_FORMAT_JPEG:
            r = decodeJpeg(path, raw);
            break;
        case IMAGE_FORMAT_TIFF:
            r = decodeTiff(path, raw);
            break;
        case IMAGE_FORMAT_HEIF:
            r = decodeHeif(path, raw);
            break;
        case IMAGE_FORMAT_CAMERA_RAW:
            r = decodeCameraRaw(path, raw);
            // Other TIFFs may carry the tags that mark camera raw files.
            if (!r && isTiffHeader(head.data(), got)) {
                const std::uint64_t fileBytes = raw.fileBytes;
                // The failed attempt may have left partial output, so the TIFF decoder starts from
                // a fresh record that keeps only the file size. When it fails too, its message is
                // the one reported.
                raw = RawDecode();
                raw.fileBytes = fileBytes;
                r = decodeTiff(path, raw);
            }
            break;
        case IMAGE_FORMAT_GIF:
            r = decodeGif(path, raw);
            break;
        case IMAGE_FORMAT_OTHER:
            r = decodeWithQt(path, raw);
            break;
        }
        // Orientation and alpha are handled here for all decoders alike, and only after a success,
        // because normaliseDecode relies on complete pixels.
        if (r) r = normaliseDecode(raw, image);
    } catch (const std::bad_alloc&) {
        r = {false, "out of memory while decoding " + path};
    }
    // Whatever step failed, the caller gets an empty image and never a half-filled one.
    if (!r) image = DecodedImage();
    return r;
}

// Chooses the output format from the extension. An unknown or missing one means JPEG, and a dot in
// a folder name does no harm: /a.png/x gives "png/x", which matches nothing.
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
    // Shared by all threads of the process, while the process id in the name separates running
    // programs. For out.png the name looks like out.png.1234-0.part.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + "." + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1)) + ".part";
        // O_EXCL makes the call fail when the name exists, so a file left by someone else is never
        // overwritten.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is worth another try, with the next counter value; any other error,
        // such as a missing folder, is returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Runs before any file is created, so a bad layout or size leaves nothing on disk.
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
    // Taken from the final path, because the temporary name ends in .part and would select JPEG
    // for every file.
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
        // Metadata is added while the file still has its temporary name, so the final path does
        // not show an image that lacks it.
        writeImageMetadata(temp, container, options);
        // The temporary file lies in the same folder, so the rename stays within one file system
        // and replaces an existing file in one step. Until then the old file is intact.
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            out = {ENCODE_WRITE_FAILED, "cannot replace " + path};
    }
    if (out.stage != ENCODE_DONE) {
        // A valid fd shows that this call created the temporary file. When creation failed, the
        // last name tried may belong to another writer and must not be removed.
        if (fd >= 0) ::unlink(temp.c_str());
        return {false, out.message};
    }
    return {true, {}};
}
