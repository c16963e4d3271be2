// The two image-file codecs behind one pair of entry points, and the conversion between IntImage
// and the imaging layer's sample buffers (the depth and alpha rules of a load, the file-order
// samples of a save).
#include "std_core/graphics/imagefile.h"

#include "std_core/data/files.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"
#include "std_core/platform/imaging.h"
#include "std_core/platform/parallel.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Compares the extension with "tsr" in any letter case, so "TSR" and "tSr" match too. The length
// test comes first because the three index reads below need exactly three characters.
bool isRawPath(const std::string& path) {
    const std::string ext = fileExtension(path);
    if (ext.size() != 3) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(ext[0]) == 't' && lower(ext[1]) == 's' && lower(ext[2]) == 'r';
}

// Decoded 16-bit RGBA into the image's format and depth, a row per task.
void copyDecoded(const DecodedImage& decoded, IntImage& image) {
    // The decoded buffer holds four samples per pixel whatever the target format, so the input
    // steps by 4 while the output steps by the image's channel count. An RGB target therefore
    // skips the fourth sample. The image must already have been created with the decoded width and
    // height.
    const std::size_t w = std::size_t(decoded.width);
    const int channels = image.getChannels();
    const bool wide = image.getBitDepth() == IntImage::INT_IMG_16;
    parallelFor(decoded.height, [&](int y) {
        // The row offset is computed in size_t so that a large image cannot overflow int. With w =
        // 100, row 2 starts at sample 800.
        const std::uint16_t* in = decoded.rgba.data() + std::size_t(y) * w * 4;
        if (wide) {
            std::uint16_t* out = image.getData16() + image.sampleIndex(0, y);
            for (std::size_t x = 0; x < w; ++x, in += 4, out += channels)
                for (int c = 0; c < channels; ++c) out[c] = in[c];
        } else {
            std::uint8_t* out = image.getData8() + image.sampleIndex(0, y);
            for (std::size_t x = 0; x < w; ++x, in += 4, out += channels)
                for (int c = 0; c < channels; ++c) out[c] = sample16To8(in[c]);
        }
    });
}

// The image as packed rows of `channels` samples at 8 or 16 bits in R, G, B(, A) order.
template <typename Sample>
bool packSamples(const IntImage& image, int channels, std::vector<Sample>& out) {
    const std::size_t w = std::size_t(image.getWidth());
    try {
        // Sized in full before the tasks start, so each row writes its own disjoint range and
        // nothing reallocates under them.
        out.resize(w * std::size_t(image.getHeight()) * std::size_t(channels));
    } catch (const std::bad_alloc&) {
        return false;
    }
    parallelFor(image.getHeight(), [&](int y) {
        Sample* row = out.data() + std::size_t(y) * w * std::size_t(channels);
        // Room for four samples even when three are kept; the copy below takes only the first
        // `channels` of them.
        Sample px[4];
        for (std::size_t x = 0; x < w; ++x, row += channels) {
            if constexpr (sizeof(Sample) == 1)
                image.getPixel8(int(x), y, px);
            else
                image.getPixel16(int(x), y, px);
            for (int c = 0; c < channels; ++c) row[c] = px[c];
        }
    });
    return true;
}

} // namespace

bool loadImageFile(const std::string& path, IntImage* image) {
    return isRawPath(path) ? readRawImage(path, image) : loadImagePlatform(path, image);
}

bool saveImageFile(const std::string& path, const IntImage* image, float quality,
                   const ImageFileInfo* info) {
    // The raw branch takes neither quality nor info; both matter only to the platform codec.
    return isRawPath(path) ? writeRawImage(path, image)
                           : saveImagePlatform(path, image, quality, info);
}

bool loadImagePlatform(const std::string& path, IntImage* image) {
    if (image == nullptr) return false;
    DecodedImage decoded;
    if (!decodeImageFile(path, decoded)) return false;
    // Built in a local and moved out last, so a failed decode or create leaves the caller's image
    // as it was.
    IntImage loaded;
    if (!loaded.create(decoded.width, decoded.height,
                       decoded.hasAlpha ? IntImage::INT_IMG_RGBA : IntImage::INT_IMG_RGB,
                       decoded.bits == 16 ? IntImage::INT_IMG_16 : IntImage::INT_IMG_8))
        return false;
    copyDecoded(decoded, loaded);
    *image = std::move(loaded);
    return true;
}

bool saveImagePlatform(const std::string& path, const IntImage* image, float quality,
                       const ImageFileInfo* info) {
    if (image == nullptr || image->isEmpty()) return false;
    const bool jpeg = imageContainerForPath(path) == IMAGE_CONTAINER_JPEG;
    ImagePixels pixels;
    pixels.width = image->getWidth();
    pixels.height = image->getHeight();
    // JPEG gets three channels even from an RGBA image, which makes the layouts differ below and
    // sends the image through packSamples.
    pixels.channels = image->getPixelFormat() == IntImage::INT_IMG_RGBA && !jpeg ? 4 : 3;
    // JPEG is 8-bit whatever is asked, so it never needs the wide buffer.
    pixels.bits = info != nullptr && info->bits > 8 && !jpeg ? 16 : 8;
    // When channels and depth both match, the encoder reads the image's own samples without a
    // copy. An 8-bit RGBA image saved as 8-bit RGBA qualifies; the same image saved as JPEG
    // compares 4 with 3 and is repacked.
    const bool sameLayout = image->getChannels() == pixels.channels &&
                            (image->getBitDepth() == IntImage::INT_IMG_16) == (pixels.bits == 16);
    // Declared at function scope because pixels.samples may point into one of them until
    // encodeImageFile returns.
    std::vector<std::uint8_t> packed8;
    std::vector<std::uint16_t> packed16;
    if (sameLayout) {
        pixels.samples = image->getData();
    } else if (pixels.bits == 16) {
        if (!packSamples(*image, pixels.channels, packed16)) return false;
        pixels.samples = packed16.data();
    } else {
        if (!packSamples(*image, pixels.channels, packed8)) return false;
        pixels.samples = packed8.data();
    }
    ImageEncodeOptions options;
    options.quality = quality;
    if (info != nullptr) {
        // Copying the profile and metadata can allocate, so running out of memory here becomes a
        // failed save before encoding starts.
        try {
            options.iccProfile = info->iccProfile;
            if (info->metadata != nullptr) options.metadata = *info->metadata;
        } catch (const std::bad_alloc&) {
            return false;
        }
        options.exifColorSpace = info->exifColorSpace;
    }
    return encodeImageFile(path, pixels, options).ok;
}
