// JPEG decoding and encoding through libjpeg-turbo. The library leaves by longjmp from its error
// handler, so the functions that run under a setjmp hold plain data only (one state struct).
#include "std_core/data/checked.h"
#include "std_core/platform/imaging_p.h"

#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

namespace imaging_detail {

namespace {

// A progressive file can declare thousands of scans, each a pass over the whole image; real
// files use about ten.
constexpr int kMaxScans = 500;
// The decoder's own working memory (whole-image coefficients of progressive files).
constexpr long kMaxDecoderMemory = 1L << 30;
// jpeg_write_icc_profile splits a profile over at most 255 markers of 65519 bytes.
constexpr std::size_t kMaxJpegIccBytes = std::size_t(255) * 65519;

struct JpegError {
    jpeg_error_mgr mgr; // first, so that the library's error pointer is also ours
    std::jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

// The library requires that error_exit does not return. The text is formatted first, because the
// caller reads it from the state after the jump.
[[noreturn]] void onJpegError(j_common_ptr c) {
    JpegError* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are quiet, except that image data ending early fails the load, whether the file
// ends or a marker cuts the data short: the library would otherwise fill the missing rows with
// grey, so a file of a few hundred bytes could make the decoder fill a gigabyte.
void onJpegMessage(j_common_ptr c, int level) {
    // Negative levels are warnings, the others trace messages. Only a flag is set, as the library
    // carries on after a warning; runJpegDecode tests the flag after the calls that read image
    // data.
    if (level < 0 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER))
        reinterpret_cast<JpegError*>(c->err)->truncated = true;
}

// The library calls this while it works. A check between rows would come too late, since
// jpeg_start_decompress already reads all scans of a progressive file. Scan 500 passes, scan 501
// ends the decode.
void onJpegProgress(j_common_ptr c) {
    if (!c->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number <= kMaxScans) return;
    JpegError* e = reinterpret_cast<JpegError*>(c->err);
    std::snprintf(e->message, sizeof e->message, "too many scans");
    std::longjmp(e->jump, 1);
}

// Lives in decodeJpeg's frame, not in the function that calls setjmp, so what was stored before a
// longjmp can still be read after it. It must be zeroed before use: the flags and the icc pointer
// count on it.
struct JpegDecodeState {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_progress_mgr progress;
    bool created;
    bool tooLarge;
    bool noMemory;
    std::FILE* file;
    RowSink* sink;
    int width;
    int height;
    int orientation;
    // Allocated by the library with malloc; decodeJpeg frees it.
    JOCTET* icc;
    unsigned int iccSize;
};

// 8-bit RGB or CMYK scanline to 16-bit RGBA. Adobe's files store CMYK inverted.
void convertJpegRow(const JSAMPLE* in, std::uint16_t* out, int width, int components,
                    bool adobeInverted) {
    if (components == 3) {
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = std::uint16_t(in[0] * 257u);
            out[1] = std::uint16_t(in[1] * 257u);
            out[2] = std::uint16_t(in[2] * 257u);
            out[3] = 65535;
        }
        return;
    }
    // Both variants are brought to the inverted form, where 255 means no ink, and each colour is
    // then multiplied by k. With inverted c = 200 and k = 100 this gives (20000 + 127) / 255 = 78,
    // stored as 78 × 257 = 20046.
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = std::uint16_t((c * k + 127) / 255 * 257u);
        out[1] = std::uint16_t((m * k + 127) / 255 * 257u);
        out[2] = std::uint16_t((y * k + 127) / 255 * 257u);
        out[3] = 65535;
    }
}

// Returns false either through the jump, with the library's text in error.message, or directly
// with a flag set; decodeJpeg tells the cases apart. The setjmp has to precede the first library
// call that can fail.
bool runJpegDecode(JpegDecodeState* s) {
    if (setjmp(s->error.jump)) return false;
    jpeg_create_decompress(&s->info);
    // Tells the caller that there is something to destroy. The settings below must follow the
    // create call, which clears the struct except for a few fields such as err.
    s->created = true;
    s->info.mem->max_memory_to_use = kMaxDecoderMemory;
    s->progress.progress_monitor = onJpegProgress;
    s->info.progress = &s->progress;
    jpeg_stdio_src(&s->info, s->file);
    // Markers are dropped unless asked for before the header is read. APP1 carries the EXIF data,
    // APP2 the ICC profile; 0xFFFF keeps them at full length.
    jpeg_save_markers(&s->info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s->info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&s->info, TRUE);
    // Only the header has been read here, so an oversized image is refused before the decoder
    // allocates its buffers for it.
    if (!checked::fileImageBytes(s->info.image_width, s->info.image_height, 4, 2)) {
        s->tooLarge = true;
        return false;
    }
    // The library turns YCCK into CMYK but neither into RGB, so convertJpegRow does that last
    // step. Other files are requested as RGB, grey ones included.
    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&s->info);
    if (s->error.truncated) return false;
    const int width = int(s->info.output_width);
    const int components = s->info.output_components;
    if (components != (cmyk ? 4 : 3)) return false;
    s->width = width;
    s->height = int(s->info.output_height);
    s->sink->rowSamples = std::size_t(width) * 4;
    s->sink->rows = std::size_t(s->height);
    // Taken from the library's image pool, so jpeg_destroy_decompress frees it even after a
    // longjmp.
    JSAMPARRAY row = (*s->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->info),
                                                  JPOOL_IMAGE, JDIMENSION(width * components), 1);
    while (s->info.output_scanline < s->info.output_height) {
        // Read before jpeg_read_scanlines, which advances output_scanline.
        const std::size_t y = s->info.output_scanline;
        jpeg_read_scanlines(&s->info, row, 1);
        // Tested before the sink is asked for the row, so that rows the library made up are never
        // stored.
        if (s->error.truncated) return false;
        std::uint16_t* out = sinkRows(*s->sink, y, 1);
        if (out == nullptr) {
            s->noMemory = true;
            return false;
        }
        convertJpegRow(row[0], out, width, components, s->info.saw_Adobe_marker);
    }
    // APP1 is also used for other data such as XMP, hence the test of the six-byte signature. The
    // length test keeps the comparison inside the marker and leaves at least one byte to parse.
    for (jpeg_saved_marker_ptr m = s->info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            s->orientation = exifOrientation(m->data + 6, m->data_length - 6);
            break;
        }
    }
    // Finds the profile in the saved APP2 markers, so it must run before the decompressor is
    // destroyed. Without a profile icc stays null, which is no failure.
    jpeg_read_icc_profile(&s->info, &s->icc, &s->iccSize);
    return true;
}

// Zeroed by encodeJpeg before use. started decides whether a failure is reported as
// ENCODE_SETUP_FAILED or ENCODE_WRITE_FAILED.
struct JpegEncodeState {
    jpeg_compress_struct info;
    JpegError error;
    bool created;
    bool started;
    std::FILE* file;
    const ImagePixels* pixels;
    int quality;
    const std::uint8_t* icc;
    unsigned int iccSize;
};

bool runJpegEncode(JpegEncodeState* s) {
    if (setjmp(s->error.jump)) return false;
    jpeg_create_compress(&s->info);
    s->created = true;
    jpeg_stdio_dest(&s->info, s->file);
    const ImagePixels& p = *s->pixels;
    s->info.image_width = JDIMENSION(p.width);
    s->info.image_height = JDIMENSION(p.height);
    s->info.input_components = 3;
    s->info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also install a standard
    // quality, so jpeg_set_quality must come after them.
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, s->quality, TRUE);
    jpeg_start_compress(&s->info, TRUE);
    // The library accepts markers only between jpeg_start_compress and the first scanline.
    if (s->icc != nullptr) jpeg_write_icc_profile(&s->info, s->icc, s->iccSize);
    s->started = true;
    JSAMPARRAY row = (*s->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->info),
                                                  JPOOL_IMAGE, JDIMENSION(p.width * 3), 1);
    // Counts the source's own channels, so alpha is stepped over: at width 2 with four channels,
    // blue of pixel 1 in row 1 is sample 8 + 4 + 2 = 14.
    const std::size_t rowSamples = std::size_t(p.width) * std::size_t(p.channels);
    for (int y = 0; y < p.height; ++y) {
        const std::size_t base = std::size_t(y) * rowSamples;
        JSAMPLE* out = row[0];
        // Alpha is dropped; 16-bit samples give their high byte.
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                *out++ = JSAMPLE(sample16(p, base + std::size_t(x) * p.channels + c) >> 8);
        jpeg_write_scanlines(&s->info, row, 1);
    }
    jpeg_finish_compress(&s->info);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

ImagingResult decodeJpeg(const std::string& path, RawDecode& raw) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {false, "cannot open " + path};
    RowSink sink{&raw.rgba, 0, 0, eagerSamples(raw.fileBytes)};
    JpegDecodeState s;
    std::memset(&s, 0, sizeof s);
    // jpeg_std_error fills the whole manager with default handlers, so ours are put in afterwards.
    // The default error_exit would end the process.
    s.info.err = jpeg_std_error(&s.error.mgr);
    s.error.mgr.error_exit = onJpegError;
    s.error.mgr.emit_message = onJpegMessage;
    s.file = file.get();
    s.sink = &sink;
    s.orientation = 1;
    const bool ok = runJpegDecode(&s);
    if (s.created) jpeg_destroy_decompress(&s.info);
    if (ok && s.icc != nullptr) {
        raw.iccProfile.assign(s.icc, s.icc + s.iccSize);
    }
    // Runs after success and failure alike; freeing null does nothing.
    std::free(s.icc);
    if (!ok) {
        // The flags come first, because those exits leave error.message without a text that
        // explains them.
        if (s.tooLarge) return {false, "JPEG image too large"};
        if (s.noMemory) return {false, "out of memory while decoding " + path};
        if (s.error.truncated) return {false, "JPEG file ends before its image data"};
        return {false, std::string("damaged JPEG: ") + s.error.message};
    }
    raw.width = s.width;
    raw.height = s.height;
    raw.bits = 8;
    raw.orientation = s.orientation;
    return {true, {}};
}

// Takes over fd and closes it on every path: through the FILE once fdopen has succeeded, by hand
// when it has not.
EncodeOutcome encodeJpeg(int fd, const std::string& path, const ImagePixels& pixels,
                         const ImageEncodeOptions& options) {
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        return {ENCODE_SETUP_FAILED, "cannot write " + path};
    }
    JpegEncodeState s;
    std::memset(&s, 0, sizeof s);
    s.info.err = jpeg_std_error(&s.error.mgr);
    s.error.mgr.error_exit = onJpegError;
    s.error.mgr.emit_message = onJpegMessage;
    s.file = file.get();
    s.pixels = &pixels;
    // Rounds to a whole quality and limits it: 89.6 gives 90, 130 gives 100.
    s.quality = int(checked::clamp(checked::truncToInt(std::round(options.quality), 100), 0, 100));
    // With an EXIF colour space the profile stays out and writeImageMetadata stores the tag
    // instead. A profile above the marker limit is left out too, and the save continues.
    if (!options.iccProfile.empty() && !jpegUsesExifColorSpace(options) &&
        options.iccProfile.size() <= kMaxJpegIccBytes) {
        s.icc = options.iccProfile.data();
        s.iccSize = unsigned(options.iccProfile.size());
    }
    const bool ok = runJpegEncode(&s);
    if (s.created) jpeg_destroy_compress(&s.info);
    if (!ok)
        return {s.started ? ENCODE_WRITE_FAILED : ENCODE_SETUP_FAILED,
                std::string("JPEG: ") + s.error.message};
    // Data may still sit in the stdio buffer, so a full disk can show up only here. release()
    // hands the FILE over, so that FileCloser does not close it a second time.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    const bool closed = std::fclose(file.release()) == 0;
    if (!flushed || !closed) return {ENCODE_WRITE_FAILED, "cannot write " + path};
    return {ENCODE_DONE, {}};
}

} // namespace imaging_detail
