// PNG decoding and encoding through libpng. libpng reports errors by longjmp, so every function
// that calls into it under a setjmp holds plain data only; C++ objects live in the callers.
#include "std_core/data/checked.h"
#include "std_core/platform/imaging_p.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <memory>

namespace imaging_detail {

namespace {

// PNG stores 16-bit samples most significant byte first, so a little-endian host has to swap them
// on both reading and writing.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Deflate cannot expand data by more than about 1032 to 1, so image data larger than that
// multiple of the file cannot be in it; such a file is refused before its pixels are allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// libpng hands this back as its error pointer, so it must outlive the png struct. The callers
// declare it before their guard for that reason. Each function that calls libpng arms jump again,
// because a jmp_buf is dead once the function that filled it has returned.
struct PngContext {
    std::jmp_buf jump;
    char message[200];
};

// libpng requires its error handler not to return. The text is copied first, cut to 199 characters
// and a terminator, and the jump then makes the armed setjmp return 1, so that the function there
// returns false.
[[noreturn]] void onPngError(png_structp png, png_const_charp text) {
    PngContext* c = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(c->message, sizeof c->message, "%s", text);
    std::longjmp(c->jump, 1);
}

// Without a handler libpng would print its warnings to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// Filled through a pointer, so that the values live in the caller's frame and survive a longjmp.
// bitDepth and colorType describe the stored image, while rowBytes describes a row after the
// expansion to RGBA.
struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int passes = 1;
    png_size_t rowBytes = 0;
    // Points into memory owned by the info struct, so it must be copied before the read guard
    // destroys that struct.
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
};

// Reads the chunks before the image data and sets up the expansion of every colour type to RGBA
// at 8 or 16 bits.
bool readPngHeader(png_structp png, png_infop info, PngContext* c, std::FILE* f, PngHeader* h) {
    if (setjmp(c->jump)) return false;
    png_init_io(png, f);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, &interlace, nullptr,
                 nullptr);
    png_charp name = nullptr;
    int compression = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP))
        png_get_iCCP(png, info, &name, &compression, &h->icc, &h->iccSize);
    // A tRNS chunk gives the alpha for images without an alpha channel; the opaque filler below is
    // added only when neither exists. A 2-bit grey image without tRNS, for instance, grows to 8
    // bits, is tripled to RGB and gets 0xFF as its fourth byte.
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (h->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (h->colorType == PNG_COLOR_TYPE_GRAY && h->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (h->colorType == PNG_COLOR_TYPE_GRAY || h->colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(h->colorType & PNG_COLOR_MASK_ALPHA) && !trns)
        png_set_add_alpha(png, h->bitDepth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    if (h->bitDepth == 16 && kLittleEndian) png_set_swap(png);
    // This has to precede png_read_update_info. It returns 7 for an Adam7 image and 1 for one that
    // is not interlaced.
    h->passes = png_set_interlace_handling(png);
    // The row size and channel count describe the transformed rows only after this call.
    png_read_update_info(png, info);
    h->rowBytes = png_get_rowbytes(png, info);
    // png_error does not return: it ends at the setjmp above, so the caller sees the same failure
    // as for a damaged file.
    if (png_get_channels(png, info) != 4) png_error(png, "unexpected channel count");
    return true;
}

// 8-bit samples stored at the start of a row's 16-bit slot become 16-bit samples in place,
// from the end so that no byte is overwritten before it is read.
void widenRow(std::uint16_t* row, std::size_t samples) {
    // Writing slot i touches bytes 2i and 2i + 1, which are never below the byte i still to be
    // read. Multiplying by 257 repeats the byte, so 128 becomes 32896 and 255 becomes 65535.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(row);
    for (std::size_t i = samples; i-- > 0;) row[i] = std::uint16_t(bytes[i] * 257u);
}

// Returns false either for a libpng error, whose text is then in the context, or with noMemory set
// when the sink has no room. sinkRows never throws, so no exception crosses the setjmp.
bool readPngRows(png_structp png, PngContext* c, const PngHeader* h, RowSink* sink,
                 bool* noMemory) {
    if (setjmp(c->jump)) return false;
    const std::size_t rows = h->height;
    if (h->passes > 1) {
        // Each interlace pass adds to rows the earlier passes filled: the image is read whole.
        std::uint16_t* all = sinkRows(*sink, 0, rows);
        if (all == nullptr) {
            *noMemory = true;
            return false;
        }
        // The buffer is passed as the row argument, not the display row, so each pass writes only
        // its own pixels and keeps those of earlier passes.
        for (int pass = 0; pass < h->passes; ++pass)
            for (std::size_t y = 0; y < rows; ++y)
                png_read_row(png, reinterpret_cast<png_bytep>(all + y * sink->rowSamples), nullptr);
        // Widening waits for the last pass, because later passes still place their 8-bit pixels at
        // the packed positions.
        if (h->bitDepth != 16)
            for (std::size_t y = 0; y < rows; ++y)
                widenRow(all + y * sink->rowSamples, sink->rowSamples);
        return true;
    }
    for (std::size_t y = 0; y < rows; ++y) {
        // The pointer is fetched anew for each row, since the vector can move when it grows.
        std::uint16_t* row = sinkRows(*sink, y, 1);
        if (row == nullptr) {
            *noMemory = true;
            return false;
        }
        png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        if (h->bitDepth != 16) widenRow(row, sink->rowSamples);
    }
    // Chunks after the image data are not read, so they play no part in the result.
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Declared after the file in decodePng, so the structs are destroyed before the stream they read
// from is closed. It also copes with a png struct whose info struct could not be created.
struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() {
        if (png != nullptr) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngWriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() {
        if (png != nullptr) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// Samples per pixel as stored in the file, before expansion. Grey and palette images both fall to
// the default, since a palette pixel is a single index.
int storedChannels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Anything but 4 channels is declared as RGB, so the pixels must have 3 or 4.
bool writePngHeader(png_structp png, png_infop info, PngContext* c, std::FILE* f,
                    const ImagePixels* p, const ImageEncodeOptions* o) {
    if (setjmp(c->jump)) return false;
    png_init_io(png, f);
    // A profile libpng finds malformed is left out with a warning instead of failing the save.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, png_uint_32(p->width), png_uint_32(p->height), p->bits,
                 p->channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!o->iccProfile.empty())
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, o->iccProfile.data(),
                     png_uint_32(o->iccProfile.size()));
    png_write_info(png, info);
    // The swap is set after png_write_info, where libpng expects the transformations of the rows
    // to be requested.
    if (p->bits == 16 && kLittleEndian) png_set_swap(png);
    return true;
}

bool writePngRows(png_structp png, PngContext* c, const ImagePixels* p) {
    if (setjmp(c->jump)) return false;
    // Rows are taken as packed without padding: 100 RGBA pixels at 16 bits make 800 bytes, and row
    // y starts at y times that.
    const std::size_t rowBytes = std::size_t(p->width) * std::size_t(p->channels) * (p->bits / 8);
    const unsigned char* base = static_cast<const unsigned char*>(p->samples);
    for (int y = 0; y < p->height; ++y) png_write_row(png, base + std::size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

// Checks run from cheap to costly: the header is read first, the declared size is tested against
// the limits and the file's length, and only then does the sink allocate pixels. raw's samples and
// description count only when the result is a success.
ImagingResult decodePng(const std::string& path, RawDecode& raw) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {false, "cannot open " + path};
    struct stat st;
    if (::fstat(::fileno(file.get()), &st) != 0) return {false, "cannot read " + path};

    PngContext context{};
    PngReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onPngWarning);
    if (guard.png == nullptr) return {false, "cannot create the PNG reader"};
    guard.info = png_create_info_struct(guard.png);
    if (guard.info == nullptr) return {false, "cannot create the PNG reader"};
    // A side beyond this limit raises an error inside readPngHeader, so it is reported as a
    // damaged PNG.
    png_set_user_limits(guard.png, png_uint_32(checked::kMaxFileImageSide),
                        png_uint_32(checked::kMaxFileImageSide));
    png_set_chunk_malloc_max(guard.png, 16u << 20);

    PngHeader header;
    if (!readPngHeader(guard.png, guard.info, &context, file.get(), &header))
        return {false, std::string("damaged PNG: ") + context.message};
    if (!checked::fileImageBytes(header.width, header.height, 4, 2))
        return {false, "PNG image too large"};
    // Bytes of one row before compression, rounded up to whole bytes, plus the filter type byte. A
    // 1-bit grey row of 5 pixels gives (5 + 7) / 8 + 1 = 2.
    const std::uint64_t storedRow =
        (std::uint64_t(header.width) * storedChannels(header.colorType) * header.bitDepth + 7) / 8 +
        1;
    // An 8-bit RGB image of 10000 by 10000 needs 30001 × 10000 = 300010000 bytes, so a file under
    // 290704 bytes is refused.
    if (storedRow * header.height > kMaxDeflateRatio * std::uint64_t(st.st_size) + 4096)
        return {false, "PNG file too short for its declared size"};
    // libpng writes rowBytes into each row of the sink, so a larger value would run past it. At 8
    // bits a row fills the first half of its slots, which is what widenRow expects.
    if (header.rowBytes != std::size_t(header.width) * 4 * (header.bitDepth == 16 ? 2 : 1))
        return {false, "unexpected PNG row layout"};

    raw.width = int(header.width);
    raw.height = int(header.height);
    RowSink sink{&raw.rgba, std::size_t(header.width) * 4, header.height,
                 eagerSamples(std::uint64_t(st.st_size))};
    bool noMemory = false;
    if (!readPngRows(guard.png, &context, &header, &sink, &noMemory))
        return {false, noMemory ? "out of memory while decoding " + path
                                : std::string("damaged PNG: ") + context.message};
    // 16-bit RGB, RGBA and grey with alpha keep 16 bits; 16-bit grey alone is read as 8-bit.
    raw.bits = header.bitDepth == 16 && header.colorType != PNG_COLOR_TYPE_GRAY ? 16 : 8;
    if (header.icc != nullptr) raw.iccProfile.assign(header.icc, header.icc + header.iccSize);
    return {true, {}};
}

EncodeOutcome encodePng(int fd, const std::string& path, const ImagePixels& pixels,
                        const ImageEncodeOptions& options) {
    // From here the stream owns fd, and closing the stream closes it; only when fdopen fails must
    // fd be closed directly.
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        return {ENCODE_SETUP_FAILED, "cannot write " + path};
    }
    PngContext context{};
    {
        // The inner scope destroys the libpng structs while the stream is still open.
        PngWriteGuard guard;
        guard.png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onPngWarning);
        if (guard.png != nullptr) guard.info = png_create_info_struct(guard.png);
        // info also stays null when the png struct was not created, so this one test covers both
        // failures.
        if (guard.info == nullptr) return {ENCODE_SETUP_FAILED, "cannot create the PNG writer"};
        if (!writePngHeader(guard.png, guard.info, &context, file.get(), &pixels, &options))
            return {ENCODE_SETUP_FAILED, std::string("PNG header: ") + context.message};
        if (!writePngRows(guard.png, &context, &pixels))
            return {ENCODE_WRITE_FAILED, std::string("PNG data: ") + context.message};
    }
    // Buffered bytes may reach the disk only now, so a full disk can show up here after every row
    // seemed written.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    // release gives up ownership, so the stream is closed once and its result can be checked;
    // FileCloser would discard it.
    const bool closed = std::fclose(file.release()) == 0;
    if (!flushed || !closed) return {ENCODE_WRITE_FAILED, "cannot write " + path};
    return {ENCODE_DONE, {}};
}

} // namespace imaging_detail
