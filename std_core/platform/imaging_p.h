// What the image codec backends share: the decoder and encoder entry points the dispatcher calls,
// the row sink decoders write into, the one decode normaliser and the EXIF orientation reader.
#pragma once

#include "std_core/platform/imaging.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging_detail {

// Rows of 16-bit RGBA that a decoder fills from the top. The buffer is allocated at once up to
// a size the file's length makes plausible and grows beyond it only as rows arrive, so that a
// file declaring a large image but holding little data fails before the whole image exists.
struct RowSink {
    std::vector<std::uint16_t>* buffer = nullptr;
    std::size_t rowSamples = 0;   // width × 4
    std::size_t rows = 0;         // height
    std::size_t eagerSamples = 0; // allocated at the first row without waiting for data
};

// The eager allocation for a file of the given length.
std::size_t eagerSamples(std::uint64_t fileBytes);

// Space for rows first .. first + count - 1 (within the image), or null when memory runs out.
// Never throws, so decoders may call it between a setjmp and the codec calls that longjmp.
std::uint16_t* sinkRows(RowSink& sink, std::size_t first, std::size_t count) noexcept;

// Everything a decoder learnt from the file: the samples of the stored (not yet oriented) image
// and its description. The normaliser turns it into a DecodedImage.
struct RawDecode {
    std::uint64_t fileBytes = 0; // set by the dispatcher before the decoder runs
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> rgba;
    int bits = 8;
    int orientation = 1;
    std::vector<std::uint8_t> iccProfile;
};

ImagingResult decodePng(const std::string& path, RawDecode& raw);
ImagingResult decodeJpeg(const std::string& path, RawDecode& raw);
ImagingResult decodeTiff(const std::string& path, RawDecode& raw);
ImagingResult decodeGif(const std::string& path, RawDecode& raw);
ImagingResult decodeHeif(const std::string& path, RawDecode& raw);
ImagingResult decodeCameraRaw(const std::string& path, RawDecode& raw);
ImagingResult decodeWithQt(const std::string& path, RawDecode& raw);

// Applies the orientation (a quarter turn clockwise when it transposes, then the row flip, then
// the mirror) and the alpha test, and moves the result into image.
ImagingResult normaliseDecode(RawDecode& raw, DecodedImage& image);

// A TIFF-structured block (a TIFF file's head or an EXIF block) with its byte order.
struct TiffBlock {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool little = true;

    // False unless the block starts with "II" or "MM" and holds the 4-byte header.
    bool open(const std::uint8_t* bytes, std::size_t length);
    // Callers keep at + 2 (or at + 4) within size.
    unsigned u16(std::size_t at) const {
        return little ? unsigned(data[at]) | unsigned(data[at + 1]) << 8
                      : unsigned(data[at]) << 8 | unsigned(data[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                      : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
    }
};

// Whether a TIFF file's head (up to kImageSniffBytes) looks like camera raw: a CR2 marker, or a
// first IFD with DNG, sub-IFD, CFA or linear-raw tags.
bool tiffLooksLikeCameraRaw(const std::uint8_t* data, std::size_t size);

// The orientation tag (0x0112) of the first IFD of a TIFF-structured EXIF block (starting at its
// "II" or "MM" header), or 1 when it is absent, malformed or outside 1 to 8.
int exifOrientation(const std::uint8_t* data, std::size_t size);

// An encoder's outcome. SETUP covers the steps before the first pixel row (creating the file and
// the codec, writing the header); the dispatcher prints the setup failure line for them.
enum EncodeStage { ENCODE_DONE, ENCODE_SETUP_FAILED, ENCODE_WRITE_FAILED };

struct EncodeOutcome {
    EncodeStage stage = ENCODE_SETUP_FAILED;
    std::string message;
};

// Each encoder writes the already checked pixels to the open descriptor fd (named path, for
// messages) and closes it in every case, reporting close errors.
EncodeOutcome encodePng(int fd, const std::string& path, const ImagePixels& pixels,
                        const ImageEncodeOptions& options);
EncodeOutcome encodeTiff(int fd, const std::string& path, const ImagePixels& pixels,
                         const ImageEncodeOptions& options);
EncodeOutcome encodeJpeg(int fd, const std::string& path, const ImagePixels& pixels,
                         const ImageEncodeOptions& options);

// Whether a JPEG with these options tags its colour space in EXIF in place of the ICC profile.
bool jpegUsesExifColorSpace(const ImageEncodeOptions& options);

// Stores the entries (and a JPEG's EXIF colour space) in the finished file at path. Failures
// are ignored: metadata never decides whether a save succeeded.
void writeImageMetadata(const std::string& path, ImageContainer container,
                        const ImageEncodeOptions& options);

// Passes a user-facing failure to the installed reporter, if any.
void reportToUser(const std::string& text);

// Sample i of a packed 8- or 16-bit buffer as 16 bits (8-bit samples times 257).
inline std::uint16_t sample16(const ImagePixels& pixels, std::size_t i) {
    if (pixels.bits == 16) return static_cast<const std::uint16_t*>(pixels.samples)[i];
    return std::uint16_t(static_cast<const std::uint8_t*>(pixels.samples)[i] * 257u);
}

} // namespace imaging_detail
