// Compression and decompression of layer images in memory. The frame's declared size is checked
// against the raw header it starts with before the image is allocated, so a small hostile file
// cannot make the reader reserve more than the header honestly describes.
#include "core/layerimagefile.h"

#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

// ZSTD_findDecompressedSize is in the library's experimental section; the system library exports
// it.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kCompressionLevel = 5;

bool equalsIgnoringCase(const std::string& text, const char* lowerWord) {
    std::size_t i = 0;
    for (; i < text.size() && lowerWord[i] != '\0'; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i]) return false;
    }
    return i == text.size() && lowerWord[i] == '\0';
}

// A name that stays inside the folder it is joined to: relative, without ".." elements.
bool staysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void reportDecodeError(const char* what) {
    std::printf("error decoding zstd: %s\n", what);
    std::fflush(stdout);
}

struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

enum PumpResult { PUMP_FULL, PUMP_FRAME_END, PUMP_SHORT, PUMP_ERROR };

// Decompresses until out is full; stops early at the end of the input or on an error. last
// keeps the decoder's last answer (0 once a frame is complete).
PumpResult pump(ZSTD_DCtx* d, ZSTD_inBuffer& in, ZSTD_outBuffer& out, std::size_t& last) {
    while (out.pos < out.size) {
        const std::size_t before = out.pos, consumed = in.pos;
        last = ZSTD_decompressStream(d, &out, &in);
        if (ZSTD_isError(last)) {
            reportDecodeError(ZSTD_getErrorName(last));
            return PUMP_ERROR;
        }
        if (last == 0 && in.pos == in.size && out.pos < out.size) return PUMP_FRAME_END;
        if (out.pos == before && in.pos == consumed) return PUMP_SHORT;
    }
    return PUMP_FULL;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = false;
    struct stat st;
    // The largest frame a legitimate layer image compresses to.
    const std::uint64_t limit =
        ZSTD_compressBound(kRawImageHeaderSize + std::size_t(checked::kMaxFileImagePixels) * 4);
    if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        std::uint64_t(st.st_size) <= limit) {
        try {
            bytes.resize(std::size_t(st.st_size));
            ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        } catch (const std::bad_alloc&) {
        }
    }
    std::fclose(file);
    return ok;
}

bool decompressLayerImage(const std::vector<std::uint8_t>& bytes, IntImage& image) {
    if (bytes.empty()) return false;
    const unsigned long long declared = ZSTD_findDecompressedSize(bytes.data(), bytes.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR) {
        reportDecodeError("file was not compressed by zstd");
        return false;
    }
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN) {
        reportDecodeError("zstd file size unknown");
        return false;
    }
    // A block yields at most 128 KiB and takes at least 4 bytes of the file, so a size beyond
    // that cannot be in the data, whatever the header says.
    const unsigned long long reachable =
        (static_cast<unsigned long long>(bytes.size()) / 4 + 1) * ZSTD_BLOCKSIZE_MAX;
    if (declared < kRawImageHeaderSize || declared > reachable) return false;

    std::unique_ptr<ZSTD_DCtx, DCtxFree> d(ZSTD_createDCtx());
    if (!d) return false;
    ZSTD_inBuffer in = {bytes.data(), bytes.size(), 0};
    std::size_t last = 1;
    std::uint8_t header[kRawImageHeaderSize];
    ZSTD_outBuffer headerOut = {header, sizeof header, 0};
    const PumpResult got = pump(d.get(), in, headerOut, last);
    if (got == PUMP_ERROR) return false;
    if (got != PUMP_FULL) {
        reportDecodeError(ZSTD_getErrorString(ZSTD_error_srcSize_wrong));
        return false;
    }
    int w = 0, h = 0;
    if (!parseRawImageHeader(header, w, h)) return false;
    if (declared != kRawImageHeaderSize + std::uint64_t(w) * std::uint64_t(h) * 4) return false;

    IntImage loaded;
    if (!loaded.create(w, h, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return false;
    ZSTD_outBuffer pixels = {loaded.getData8(), loaded.getByteCount(), 0};
    const PumpResult filled = pump(d.get(), in, pixels, last);
    if (filled == PUMP_ERROR) return false;
    if (filled != PUMP_FULL) {
        reportDecodeError(ZSTD_getErrorString(ZSTD_error_srcSize_wrong));
        return false;
    }
    // Everything after the pixels must end the frame without a further byte.
    std::uint8_t extra;
    while (last != 0 || in.pos < in.size) {
        ZSTD_outBuffer rest = {&extra, 1, 0};
        const std::size_t consumed = in.pos;
        last = ZSTD_decompressStream(d.get(), &rest, &in);
        if (ZSTD_isError(last)) {
            reportDecodeError(ZSTD_getErrorName(last));
            return false;
        }
        if (rest.pos != 0) return false;
        if (in.pos == consumed && last != 0) {
            reportDecodeError(ZSTD_getErrorString(ZSTD_error_srcSize_wrong));
            return false;
        }
    }
    image = std::move(loaded);
    return true;
}

} // namespace

bool writeLayerImageFile(const std::string& path, const IntImage& image) {
    std::vector<std::uint8_t> raw, packed;
    if (!encodeRawImage(image, raw)) return false;
    try {
        packed.resize(ZSTD_compressBound(raw.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t size =
        ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), kCompressionLevel);
    if (ZSTD_isError(size)) {
        std::printf("error compressing zstd: %s \n", ZSTD_getErrorName(size));
        std::fflush(stdout);
        return false;
    }
    std::vector<std::uint8_t>().swap(raw);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(packed.data(), 1, size, file) == size;
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool readLayerImageFile(const std::string& path, IntImage& image) {
    std::vector<std::uint8_t> bytes;
    return readWholeFile(path, bytes) && decompressLayerImage(bytes, image);
}

std::optional<std::string> saveLayerImage(const std::string& folder, const std::string& name,
                                          const IntImage& image) {
    if (!staysInFolder(name)) return std::nullopt;
    const std::string fileName = name + ".tsrz";
    const std::string path = folder + fileName;
    if (!writeLayerImageFile(path, image)) {
        deleteFileIfExists(path);
        return std::nullopt;
    }
    return fileName;
}

bool loadLayerImage(const std::string& folder, const std::string& fileName, IntImage& image) {
    if (!staysInFolder(fileName)) return false;
    const std::string path = folder + fileName;
    if (!equalsIgnoringCase(fileExtension(path), "tsrz")) return loadImageFile(path, &image);
    return readLayerImageFile(path, image);
}
