// The tsr reader and writer. RGBA8 images are the raw format's own layout and go to and from the
// stream in one call; other formats are converted a row at a time.
#include "std_core/graphics/rawimage.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Listed character by character so that the array has no terminating NUL: sizeof kMagic is then
// exactly the 12 bytes copied and compared, and the width follows at offset 12.
const char kMagic[12] = {'R', 'G', 'B', 'A', '8', 'X', 'X', 'X', 'X', 'X', 'X', 'X'};

// Shifts fix the byte order whatever the host's is: 640 (0x280) is stored as 80 02 00 00.
void putU32(std::uint8_t* out, std::uint32_t v) {
    out[0] = std::uint8_t(v);
    out[1] = std::uint8_t(v >> 8);
    out[2] = std::uint8_t(v >> 16);
    out[3] = std::uint8_t(v >> 24);
}

// The bytes are widened to unsigned before shifting; a byte promoted to int and shifted by 24
// could reach the sign bit.
std::uint32_t getU32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

bool isRgba8(const IntImage& image) {
    return image.getBitDepth() == IntImage::INT_IMG_8 &&
           image.getPixelFormat() == IntImage::INT_IMG_RGBA;
}

// An image the writer may store: empty (a header of zeros, as it always was) or one the reader
// takes back.
bool storable(const IntImage& image) {
    // Emptiness is tested first because the size check refuses a zero side. For the same reason
    // parseRawImageHeader does not take such a header back.
    return image.isEmpty() ||
           checked::layerImageBytes(image.getWidth(), image.getHeight()).has_value();
}

} // namespace

void makeRawImageHeader(int width, int height, std::uint8_t header[kRawImageHeaderSize]) {
    std::memcpy(header, kMagic, sizeof kMagic);
    putU32(header + 12, std::uint32_t(width));
    putU32(header + 16, std::uint32_t(height));
}

// The sides stay unsigned until the size check has passed, and width and height are assigned only
// on success, so a refused header leaves the caller's values alone.
bool parseRawImageHeader(const std::uint8_t header[kRawImageHeaderSize], int& width, int& height) {
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    const std::uint32_t w = getU32(header + 12), h = getU32(header + 16);
    if (!checked::layerImageBytes(w, h)) return false;
    width = int(w);
    height = int(h);
    return true;
}

// The caller guarantees that y is a row of the image and that out has room for 4 × width bytes;
// neither is checked here.
void rawImageRow(const IntImage& image, int y, std::uint8_t* out) {
    const std::size_t w = std::size_t(image.getWidth());
    const std::size_t channels = std::size_t(image.getChannels());
    if (image.getBitDepth() == IntImage::INT_IMG_8) {
        const std::uint8_t* in = image.getData8() + image.sampleIndex(0, y);
        if (channels == 4) {
            std::memcpy(out, in, w * 4);
        } else if (channels == 3) {
            for (std::size_t x = 0; x < w; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        } else {
            // One sample per pixel is left here, so in is indexed by x while out advances by four.
            for (std::size_t x = 0; x < w; ++x, out += 4) {
                out[0] = out[1] = out[2] = in[x];
                out[3] = 255;
            }
        }
        return;
    }
    const std::uint16_t* in = image.getData16() + image.sampleIndex(0, y);
    if (channels == 1) {
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            // The low byte is cut off, not rounded: 0x80FF gives 0x80.
            out[0] = out[1] = out[2] = std::uint8_t(in[x] >> 8);
            out[3] = 255;
        }
        return;
    }
    // Stepping by channels serves both RGB and RGBA; in[3] is read only when a fourth sample
    // exists.
    for (std::size_t x = 0; x < w; ++x, in += channels, out += 4) {
        out[0] = std::uint8_t(in[0] >> 8);
        out[1] = std::uint8_t(in[1] >> 8);
        out[2] = std::uint8_t(in[2] >> 8);
        out[3] = channels == 4 ? std::uint8_t(in[3] >> 8) : 255;
    }
}

bool encodeRawImage(const IntImage& image, std::vector<std::uint8_t>& bytes) {
    if (!storable(image)) return false;
    const std::size_t rowBytes = std::size_t(image.getWidth()) * 4;
    const int h = image.getHeight();
    try {
        // The buffer is sized once and rows are written in place: 100 × 50 pixels take 20 + 400 ×
        // 50 = 20020 bytes.
        bytes.resize(kRawImageHeaderSize + rowBytes * std::size_t(h));
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves the vector empty, whereas the size refusal above leaves its
        // contents untouched.
        bytes.clear();
        return false;
    }
    makeRawImageHeader(image.getWidth(), h, bytes.data());
    for (int y = 0; y < h; ++y)
        rawImageRow(image, y, bytes.data() + kRawImageHeaderSize + std::size_t(y) * rowBytes);
    return true;
}

bool readRawImage(const std::string& path, IntImage* image) {
    if (image == nullptr) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = false;
    std::uint8_t header[kRawImageHeaderSize];
    int w = 0, h = 0;
    if (std::fread(header, 1, sizeof header, file) == sizeof header &&
        parseRawImageHeader(header, w, h)) {
        // Pixels go into a local image that is moved out only after a good read, so a failure
        // cannot leave the caller's image half filled.
        IntImage loaded;
        if (loaded.create(w, h, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) {
            const std::size_t bytes = loaded.getByteCount();
            const std::size_t got = std::fread(loaded.getData8(), 1, bytes, file);
            // A short file is a load with the rest at 255; a failing device is not.
            if (!std::ferror(file)) {
                // For a complete file got equals bytes and this fills nothing.
                std::memset(loaded.getData8() + got, 255, bytes - got);
                *image = std::move(loaded);
                ok = true;
            }
        }
    }
    std::fclose(file);
    return ok;
}

bool writeRawImage(const std::string& path, const IntImage* image) {
    if (image == nullptr || !storable(*image)) return false;
    // The conversion row is allocated before the file is opened, because opening with "wb"
    // truncates: a failed allocation must not cost an existing file its contents.
    std::vector<std::uint8_t> row;
    if (!image->isEmpty() && !isRgba8(*image)) {
        try {
            row.resize(std::size_t(image->getWidth()) * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::uint8_t header[kRawImageHeaderSize];
    makeRawImageHeader(image->getWidth(), image->getHeight(), header);
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    if (ok && !image->isEmpty()) {
        if (isRgba8(*image)) {
            const std::size_t bytes = image->getByteCount();
            ok = std::fwrite(image->getData8(), 1, bytes, file) == bytes;
        } else {
            // Testing ok first stops the loop at the first row that was not written whole.
            for (int y = 0; ok && y < image->getHeight(); ++y) {
                rawImageRow(*image, y, row.data());
                ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
            }
        }
    }
    // The flush stands first in the expression so that it runs even after a failed write; it
    // brings out errors of data still buffered.
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    // Likewise the close must run whatever ok holds, or the handle would leak.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
