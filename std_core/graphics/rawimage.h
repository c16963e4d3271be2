// The raw layer-image format (tsr) that project files store, compressed, for every layer image:
// the 12-byte magic "RGBA8XXXXXXX", width and height as 32-bit little-endian integers, then
// 8-bit straight RGBA rows from the top. Rows move through the streams whole, never byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IntImage;

inline constexpr std::size_t kRawImageHeaderSize = 20;

// Reads a tsr file into image as 8-bit RGBA. A missing or unreadable file, a wrong magic, a
// zero side or a size beyond checked::layerImageBytes fails and leaves image as it was. A file
// cut short still loads, every missing byte reading as 255 (stored files may rely on it).
bool readRawImage(const std::string& path, IntImage* image);
// Writes image as a tsr file, 8-bit RGBA whatever its format and depth. False when the file
// cannot be created, when any write, the flush or the close fails (a full disk; the partly
// written file is left where it is), or when the image is larger than readRawImage accepts.
bool writeRawImage(const std::string& path, const IntImage* image);

void makeRawImageHeader(int width, int height, std::uint8_t header[kRawImageHeaderSize]);
// The size a header declares; false for a wrong magic, a zero side or a size beyond the limits.
bool parseRawImageHeader(const std::uint8_t header[kRawImageHeaderSize], int& width, int& height);
// Row y of image as the raw format stores it: 4 × width bytes R, G, B, A (16-bit samples give
// their high byte, RGB gives alpha 255, MONO its grey in R, G and B).
void rawImageRow(const IntImage& image, int y, std::uint8_t* out);
// The whole raw file in memory. False when the image is too large or memory runs out.
bool encodeRawImage(const IntImage& image, std::vector<std::uint8_t>& bytes);
