// Reading and writing of PNG, TIFF, JPEG and other image files through the system's codec
// libraries, on plain sample buffers, so that the raster image type and the codecs stay apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A property to store in a saved file, by name: "System.Photo.Orientation",
// "System.Image.ColorSpace", or an Exif or Xmp key as exiv2 spells it ("Exif.Image.Artist").
struct ImageMetadataEntry {
    std::string name;
    std::variant<std::int64_t, double, std::string, std::vector<std::uint8_t>> value;
};

// Outcome of a decode or encode. A failure carries a short English text saying why; it is meant
// for logs and tests, the user sees only what the reporter hook below is given.
struct ImagingResult {
    bool ok = false;
    std::string message;

    explicit operator bool() const { return ok; }
};

// A decoded image: straight (not premultiplied) 16-bit RGBA, rows from top to bottom, the file's
// orientation already applied.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> rgba; // width × height × 4 samples R, G, B, A
    // 16 when the file holds 16-bit RGB, RGBA or grey with alpha; 8 for everything else
    // (palettes, 8-bit files, 16-bit grey, JPEG, the formats read through Qt).
    int bits = 8;
    bool hasAlpha = false; // some pixel has alpha below 65535
    int orientation = 1;   // the file's orientation, 1 to 8 as in EXIF
    // The embedded ICC profile, as found; it is carried, never applied to the samples.
    std::vector<std::uint8_t> iccProfile;
};

enum ImageFileFormat {
    IMAGE_FORMAT_OTHER,
    IMAGE_FORMAT_PNG,
    IMAGE_FORMAT_JPEG,
    IMAGE_FORMAT_TIFF,
    IMAGE_FORMAT_GIF,
    IMAGE_FORMAT_HEIF,
    IMAGE_FORMAT_CAMERA_RAW,
};

// The format of a file from its first bytes; never from its name. 12 bytes tell all formats
// apart except the camera raw formats built on TIFF (DNG, NEF, ARW, PEF and others), which are
// told by their first IFD: give up to kImageSniffBytes for those.
inline constexpr std::size_t kImageSniffBytes = 65536;
ImageFileFormat sniffImageFormat(const std::uint8_t* head, std::size_t size);

// Decodes frame 0 of the file at path (UTF-8). PNG, JPEG, TIFF, HEIF and camera raw files go to
// their libraries (a TIFF that looks like camera raw but that LibRaw rejects goes to libtiff),
// GIF to the GIF reader's first composed frame, anything else to Qt's image readers. A damaged,
// truncated or oversized file fails; image is then empty.
ImagingResult decodeImageFile(const std::string& path, DecodedImage& image);

enum ImageContainer {
    IMAGE_CONTAINER_PNG,
    IMAGE_CONTAINER_TIFF,
    IMAGE_CONTAINER_JPEG,
};

// The container a path saves to, by its extension ignoring case: "png" PNG, "tif" or "tiff"
// TIFF, anything else (no extension included) JPEG.
ImageContainer imageContainerForPath(const std::string& path);

// Pixels to encode: rows from top to bottom, packed (width × channels samples a row), samples in
// the order R, G, B(, A) with straight alpha; uint8_t samples at 8 bits, uint16_t at 16.
struct ImagePixels {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 or 4
    int bits = 8;     // 8 or 16; also the depth written to PNG and TIFF
    const void* samples = nullptr;
};

struct ImageEncodeOptions {
    float quality = 100.0f;               // JPEG only, 0 to 100
    std::vector<std::uint8_t> iccProfile; // embedded when not empty
    // With an ICC profile, a JPEG tags its colour space in EXIF instead of embedding the profile:
    // 3 sRGB, 4 Adobe RGB; any other value embeds the profile.
    int exifColorSpace = 0;
    // Written after the pixels; single entries that cannot be stored are left out silently.
    std::vector<ImageMetadataEntry> metadata;
};

// Encodes pixels to path (UTF-8) in the container its extension names. JPEG is always 8-bit RGB
// (alpha dropped, 16-bit samples give their high byte); PNG and TIFF keep depth and alpha. The
// file is written under a temporary name beside path and replaces path only once complete; a
// failed save leaves path as it was.
ImagingResult encodeImageFile(const std::string& path, const ImagePixels& pixels,
                              const ImageEncodeOptions& options);

// A 16-bit sample as an 8-bit one, floor(v × 255 / 65535): 65535 gives 255, 65279 gives 253.
inline std::uint8_t sample16To8(std::uint16_t v) {
    return static_cast<std::uint8_t>(std::uint32_t(v) * 255u / 65535u);
}

// Receives the failures that the user is to be told about, with the text and the title ("Error")
// of a message box. It is called on the thread that decodes or encodes, so a hook that shows a
// widget must hand the text over to the GUI thread. Null (the default) shows nothing.
using ImagingReporter = void (*)(const std::string& text, const std::string& title);
void setImagingReporter(ImagingReporter reporter);
// How many failures went to a reporter so far: a caller compares the count before and after a
// read to know whether the user has already been told.
std::uint64_t imagingReportCount();
