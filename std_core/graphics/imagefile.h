// Loading and saving IntImages as files: the raw layer-image codec for ".tsr" paths and the
// platform imaging layer (PNG, TIFF, JPEG and whatever else it decodes) for every other path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IntImage;
struct ImageMetadataEntry;

// What a save may carry besides the pixels. The caller owns it; the encoder only reads it.
struct ImageFileInfo {
    // Properties to copy into the saved file; null for none.
    const std::vector<ImageMetadataEntry>* metadata = nullptr;
    // "sRGB" or "Adobe RGB" as the exporter fills it; not read by the encoder.
    std::string colorSpaceName;
    // ICC profile bytes to embed; empty for none.
    std::vector<std::uint8_t> iccProfile;
    // 3 sRGB, 4 Adobe RGB: a JPEG then tags its colour space in EXIF. Anything else: none.
    int exifColorSpace = 0;
    // Bits per channel to write; more than 8 writes 16-bit PNG and TIFF.
    int bits = 8;
};

// The raw codec when the path's extension is "tsr" in any letter case, else the platform codec.
bool loadImageFile(const std::string& path, IntImage* image);
// quality (0 to 100) is used for JPEG only; info may be null.
bool saveImageFile(const std::string& path, const IntImage* image, float quality,
                   const ImageFileInfo* info);

// Frame 0 of any file the imaging layer decodes, oriented as the file says. The image is RGBA
// when some pixel has alpha below the maximum, else RGB; 16-bit when the file holds 16-bit RGB
// or RGBA, else 8-bit with samples floor(v × 255 / 65535). A failed load leaves image as it was.
bool loadImagePlatform(const std::string& path, IntImage* image);
// PNG for ".png", TIFF for ".tif"/".tiff", JPEG for anything else, in the file order R, G, B(, A).
// JPEG is always 8-bit RGB; PNG and TIFF keep alpha and write 16 bits when info->bits > 8.
// The target is replaced only by a complete file; a failed save leaves it as it was.
bool saveImagePlatform(const std::string& path, const IntImage* image, float quality,
                       const ImageFileInfo* info);
