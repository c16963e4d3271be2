// TIFF decoding and encoding through libtiff. 8- and 16-bit RGB, RGBA and grey strips are read
// as stored; every other layout goes through libtiff's RGBA reader, which gives 8 bits.
#include "std_core/data/checked.h"
#include "std_core/platform/imaging_p.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imaging_detail {

namespace {

// libtiff's largest single allocation (strip buffers, tag arrays); a legitimate strip of the
// largest image we accept stays well below it.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(512) << 20;

// The first error libtiff reports on a handle, for the failure message; warnings are quiet.
int onTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    // Later errors are often consequences of the first, so only that one is kept. Returning 1
    // tells libtiff the error is handled, which keeps its global handler from printing it.
    std::string* first = static_cast<std::string*>(user);
    if (first != nullptr && first->empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        *first = std::string(module ? module : "TIFF") + ": " + text;
    }
    return 1;
}

// Returning 1 marks the warning as handled, so libtiff's global handler does not print it.
int onTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// TIFFClose also writes out pending data of a file open for writing, but returns no result, so
// encodeTiff flushes before the handle is closed.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens path ("r", without memory mapping, so that a file cut short underneath us cannot fault)
// or, with fd ≥ 0, the open descriptor ("w").
TIFF* openTiff(const std::string& path, const char* mode, int fd, std::string* firstError) {
    // firstError must outlive the returned handle, because libtiff keeps the pointer for its error
    // calls. When null is returned, a descriptor passed as fd is still open and belongs to the
    // caller.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, onTiffError, firstError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onTiffWarning, nullptr);
    TIFF* t = fd < 0 ? TIFFOpenExt(path.c_str(), mode, options)
                     : TIFFFdOpenExt(fd, path.c_str(), mode, options);
    // libtiff takes over the settings while opening, so the options can go at once, whether or not
    // the open succeeded.
    TIFFOpenOptionsFree(options);
    return t;
}

// Divides the alpha out of a colour, rounding to nearest: c = 64, a = 128, max = 255 gives (16320
// + 64) / 128 = 128. A colour above its alpha is clamped, so 200 with alpha 100 gives 255, not
// 510. At 16 bits the largest sum is 65535 × 65535 + 32767 = 4294868992, which still fits in 32
// bits.
std::uint16_t unpremultiply(std::uint32_t c, std::uint32_t a, std::uint32_t max) {
    if (a == 0) return 0;
    const std::uint32_t v = (c * max + a / 2) / a;
    return std::uint16_t(v > max ? max : v);
}

struct TiffLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = 0;
    // Needed because photometric 0 is itself a valid value, min-is-white, and cannot stand for a
    // missing tag.
    bool hasPhotometric = false;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extraCount = 0;
    // Owned by the TIFF handle and valid only while it is open.
    std::uint16_t* extra = nullptr;
};

// Strips of 8- or 16-bit RGB or grey, with or without alpha: read as stored, keeping 16 bits.
ImagingResult readScanlines(TIFF* t, const TiffLayout& l, RawDecode& raw) {
    const int colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    int alpha = -1;
    bool associated = false;
    // Alpha is the first sample after the colours. An extra sample of unspecified kind counts as
    // unassociated alpha; further extra samples are skipped by the pixel stride.
    if (l.samplesPerPixel > colours && l.extraCount >= 1 && l.extra[0] <= EXTRASAMPLE_UNASSALPHA) {
        alpha = colours;
        associated = l.extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    const std::size_t spp = l.samplesPerPixel;
    const std::size_t lineBytes = std::size_t(l.width) * spp * (l.bitsPerSample / 8);
    // TIFFReadScanline fills as many bytes as libtiff computes, so its size must equal that of the
    // line buffer.
    if (TIFFScanlineSize64(t) != lineBytes) return {false, "unexpected TIFF row layout"};
    std::vector<std::uint8_t> line(lineBytes);
    RowSink sink{&raw.rgba, std::size_t(l.width) * 4, l.height, eagerSamples(raw.fileBytes)};
    const std::uint32_t max = l.bitsPerSample == 16 ? 65535 : 255;
    // 255 × 257 = 65535, so the full 8-bit range maps onto the full 16-bit range.
    const std::uint32_t scale = l.bitsPerSample == 16 ? 1 : 257;
    for (std::uint32_t y = 0; y < l.height; ++y) {
        // The empty message asks decodeTiff to fill in the first error libtiff reported.
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) return {false, {}};
        // Space is requested only after the line was read, so the sink grows no faster than the
        // file delivers data.
        std::uint16_t* out = sinkRows(sink, y, 1);
        if (out == nullptr) return {false, "out of memory while decoding a TIFF file"};
        const std::uint8_t* in8 = line.data();
        const std::uint16_t* in16 = reinterpret_cast<const std::uint16_t*>(line.data());
        for (std::uint32_t x = 0; x < l.width; ++x, out += 4) {
            const std::size_t at = std::size_t(x) * spp;
            auto sample = [&](std::size_t i) -> std::uint32_t {
                return l.bitsPerSample == 16 ? in16[at + i] : in8[at + i];
            };
            // Without alpha the pixel is opaque: max times scale is 65535 at either depth.
            const std::uint32_t a = alpha >= 0 ? sample(std::size_t(alpha)) : max;
            for (int c = 0; c < 3; ++c) {
                // Grey has a single colour sample, which is repeated in red, green and blue. Alpha
                // is divided out at the stored depth, before the scaling to 16 bits.
                const std::uint32_t v = sample(colours == 3 ? std::size_t(c) : 0);
                out[c] = std::uint16_t((associated ? unpremultiply(v, a, max) : v) * scale);
            }
            out[3] = std::uint16_t(a * scale);
        }
    }
    // 16-bit RGB, RGBA and grey with alpha keep 16 bits; 16-bit grey alone is read as 8-bit.
    raw.bits = l.bitsPerSample == 16 && (colours == 3 || alpha >= 0) ? 16 : 8;
    return {true, {}};
}

// Everything else (palette, YCbCr, CMYK, Lab, 1 to 4 bits, tiles, separate planes): libtiff's
// RGBA reader, asked for the file's own orientation so that it does not re-orient the rows.
ImagingResult readThroughRgba(TIFF* t, const TiffLayout& l, RawDecode& raw) {
    // libtiff expects room for 1024 characters here.
    char why[1024] = {};
    if (!TIFFRGBAImageOK(t, why)) {
        reportToUser("Cannot load format 004.");
        return {false, std::string("unsupported TIFF layout: ") + why};
    }
    std::vector<std::uint32_t> raster(std::size_t(l.width) * l.height);
    // Asking for the stored orientation leaves the rows as they are; raw.orientation then lets the
    // normaliser apply the turn once. Values outside 1 to 8 fall back to top-left.
    const int orientation = l.orientation >= 1 && l.orientation <= 8 ? l.orientation : 1;
    // The final 1 makes libtiff stop at the first read error, so a partly filled raster is not
    // returned as a success.
    if (!TIFFReadRGBAImageOriented(t, l.width, l.height, raster.data(), orientation, 1))
        return {false, {}};
    raw.rgba.resize(raster.size() * 4);
    std::uint16_t* out = raw.rgba.data();
    for (const std::uint32_t p : raster) {
        // The reader gives premultiplied alpha.
        const std::uint32_t a = TIFFGetA(p);
        out[0] = std::uint16_t(unpremultiply(TIFFGetR(p), a, 255) * 257u);
        out[1] = std::uint16_t(unpremultiply(TIFFGetG(p), a, 255) * 257u);
        out[2] = std::uint16_t(unpremultiply(TIFFGetB(p), a, 255) * 257u);
        out[3] = std::uint16_t(a * 257u);
        out += 4;
    }
    raw.bits = 8;
    return {true, {}};
}

} // namespace

// Reads the first directory only, so of a file with several pages the first is decoded. The tags
// are gathered into a TiffLayout, which decides between the two readers.
ImagingResult decodeTiff(const std::string& path, RawDecode& raw) {
    // Declared before the handle so that it is destroyed after it, as the error handler may still
    // write to it during TIFFClose.
    std::string firstError;
    TiffHandle t(openTiff(path, "rm", -1, &firstError));
    if (!t) return {false, "damaged TIFF: " + firstError};
    TiffLayout l;
    // The size has no default, so a missing tag is a failure; the tags below fall back to the
    // values the TIFF standard gives them.
    if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &l.height))
        return {false, "TIFF without a size"};
    if (!checked::fileImageBytes(l.width, l.height, 4, 2)) return {false, "TIFF image too large"};
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_EXTRASAMPLES, &l.extraCount, &l.extra);
    l.hasPhotometric = TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &l.photometric) != 0;

    const bool rgb = l.photometric == PHOTOMETRIC_RGB && l.samplesPerPixel >= 3;
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK && l.samplesPerPixel >= 1;
    // Min-is-white grey is not among these, so it goes to the RGBA reader, which inverts it. The
    // same happens to signed or floating-point samples and to other bit depths, which
    // readScanlines would misread.
    const bool asStored = l.hasPhotometric && (rgb || grey) && !TIFFIsTiled(t.get()) &&
                          l.planar == PLANARCONFIG_CONTIG && l.sampleFormat == SAMPLEFORMAT_UINT &&
                          (l.bitsPerSample == 8 || l.bitsPerSample == 16);
    raw.width = int(l.width);
    raw.height = int(l.height);
    raw.orientation = l.orientation;
    ImagingResult r = asStored ? readScanlines(t.get(), l, raw) : readThroughRgba(t.get(), l, raw);
    if (!r) {
        // An empty message marks a failed read; the other failures already carry their own text.
        if (r.message.empty())
            r.message = "damaged TIFF: " + (firstError.empty() ? "unreadable data" : firstError);
        return r;
    }
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile's memory belongs to the handle, so it is copied before the handle closes. A file
    // without a profile still decodes, with iccProfile left as it was.
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr) {
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(icc);
        raw.iccProfile.assign(bytes, bytes + iccSize);
    }
    return r;
}

EncodeOutcome encodeTiff(int fd, const std::string& path, const ImagePixels& pixels,
                         const ImageEncodeOptions& options) {
    // libtiff closes the descriptor it is given without reporting errors; closing our own
    // duplicate last does report them.
    const int mine = ::dup(fd);
    std::string firstError;
    // When dup fails nothing is opened, so fd is still ours to close below, just as after a failed
    // open.
    TiffHandle t(mine < 0 ? nullptr : openTiff(path, "w", fd, &firstError));
    if (!t) {
        ::close(fd);
        if (mine >= 0) ::close(mine);
        return {ENCODE_SETUP_FAILED, "cannot create the TIFF writer: " + firstError};
    }
    TIFF* tif = t.get();
    const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    // The chain stops at the first refused tag. The strip size comes last because
    // TIFFDefaultStripSize works from the width, depth and channel count set before it.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(pixels.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(pixels.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(pixels.bits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(pixels.channels)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // Declares the fourth channel as alpha that is not multiplied into the colours, so that
    // readers do not divide it out.
    if (ok && pixels.channels == 4) ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    // The result is ignored on purpose of the save: a refused profile does not make it fail.
    if (ok && !options.iccProfile.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(options.iccProfile.size()),
                     options.iccProfile.data());
    if (!ok) {
        // Closing the handle closes fd, which leaves only the duplicate to close.
        t.reset();
        ::close(mine);
        return {ENCODE_SETUP_FAILED, "TIFF header: " + firstError};
    }
    // The codec may change a row it is given, and ours are const.
    const std::size_t rowBytes =
        std::size_t(pixels.width) * std::size_t(pixels.channels) * (pixels.bits / 8);
    std::vector<std::uint8_t> row(rowBytes);
    const std::uint8_t* base = static_cast<const std::uint8_t*>(pixels.samples);
    // The loop ends at the first failed row, and ok then carries the failure past the flush to the
    // final result.
    for (int y = 0; y < pixels.height && ok; ++y) {
        std::memcpy(row.data(), base + std::size_t(y) * rowBytes, rowBytes);
        ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
    }
    // Writes the last strip and the directory while errors can still be seen, since TIFFClose
    // reports none.
    ok = ok && TIFFFlush(tif) == 1;
    t.reset();
    // Closed even after a failed write, so neither descriptor leaks on any path.
    const bool closed = ::close(mine) == 0;
    if (!ok || !closed) return {ENCODE_WRITE_FAILED, "cannot write " + path + ": " + firstError};
    return {ENCODE_DONE, {}};
}

} // namespace imaging_detail
