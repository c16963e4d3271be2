// The GIF decoder: reads GIF87a and GIF89a files, composes every frame onto the logical screen
// with transparency, interlacing and disposal, and hands each composed picture to a callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class IntImage;

// Largest logical screen or frame the reader accepts; larger files are refused.
inline constexpr int kGifMaxSide = 16384;
inline constexpr std::int64_t kGifMaxPixels = std::int64_t(1) << 26;

// What the decoder hands to the composer for one frame.
struct GifFrameInfo {
    int screenWidth = 0;
    int screenHeight = 0;
    int paletteSize = 0;
    int backgroundIndex = 0;
    int transparentIndex = -1; // -1: none
    int interlaced = 0;
    int disposal = 0; // 0 none, 1 keep, 2 restore to background, 3 restore previous
    int frameWidth = 0;
    int frameHeight = 0;
    int frameX = 0;
    int frameY = 0;
    int delay = 0; // hundredths of a second
    int frameIndex = 0;
    int frameCount = 0;                    // negative when the file has no trailer
    const std::uint8_t* indices = nullptr; // frameWidth x frameHeight, in stream order
    const std::uint8_t* palette = nullptr; // paletteSize R, G, B triples
};

// Receives each composed frame: screen width x height RGBA pixels, rows from the top. The
// buffer belongs to the reader and is overwritten after the call.
using GifFrameCallback = std::function<void(unsigned char* rgba, int width, int height)>;

// Reads the file at the UTF-8 path and calls callback once per decoded frame, in file order.
// seconds (may be null) receives the sum of the delays of the delivered frames; it is left
// untouched when the file cannot be read or is empty. True when at least one frame was
// delivered.
bool loadGif(const std::string& path, const GifFrameCallback& callback, float* seconds);
// The same over bytes already in memory.
bool loadGifFromMemory(const std::uint8_t* data, std::size_t size, const GifFrameCallback& callback,
                       float* seconds);

// The first composed frame as an 8-bit RGBA image of the logical screen's size, for opening a
// GIF as a single picture. False (image untouched) when no frame decodes.
bool loadGifFirstFrame(const std::string& path, IntImage& image);
bool loadGifFirstFrameFromMemory(const std::uint8_t* data, std::size_t size, IntImage& image);
