// The animated GIF encoder: every frame gets its own 256-entry local palette (the frame's exact
// colours when they fit, else a median cut searched through a k-d tree) and its own LZW stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The palette of one frame. Index 0 is always the transparent colour.
struct GifPalette {
    int exact = 0;    // 1: exactColors is in use; 0: median cut with the k-d tree
    int bitDepth = 8; // always 256 entries
    // Exact mode: entry 0 is (-1, -1, -1), then the frame's colours in ascending (r, g, b).
    std::vector<std::array<int, 3>> exactColors;
    std::uint8_t r[256] = {};
    std::uint8_t g[256] = {};
    std::uint8_t b[256] = {};
    // k-d tree in heap order: node n has children 2n and 2n + 1, node 1 is the root and node
    // 256 + e stands for palette entry e. Unset nodes stay 0 so that searches are repeatable.
    std::uint8_t treeSplitElt[256] = {}; // 0 red, 1 green, 2 blue
    std::uint8_t treeSplit[256] = {};
};

// One GIF file being written: gifWriteHeader opens it, writeFrame appends frames of the opened
// size, gifWriteTrailer closes it.
struct GifWriter {
    std::FILE* file = nullptr; // null: nothing is written and every frame is refused
    // The last frame as written: per pixel the palette colour R, G, B and the palette index.
    std::vector<std::uint8_t> oldImage;
    // Every frame is palettised from its own pixels (frames are disposed to background, so
    // nothing may lean on the previous one); this flag only tells whether a frame was written.
    bool firstFrame = true;
    std::uint32_t width = 0; // the size the file was opened with; other sizes are refused
    std::uint32_t height = 0;

    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    // Closes a file still open (without its trailer).
    ~GifWriter();

    // Appends one frame of width x height 8-bit RGBA pixels (rows top to bottom) shown for
    // delay hundredths of a second (above 65535 written as 65535). Alpha 0 is transparent, any
    // other alpha opaque. False when there is no file, the size is not the opened one or a
    // write failed.
    bool writeFrame(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t delay);

    // Scratch kept between frames so that large buffers are allocated once per file.
    std::vector<std::uint32_t> scratchPixels;
    std::vector<std::uint8_t> scratchIndices;
    std::vector<std::uint8_t> scratchBytes;
    std::vector<std::uint16_t> scratchTable;
};

// Opens path for writing and writes the signature, the logical screen (width x height, a global
// table of two black entries) and, when delay is not 0, the loop-forever extension. False, with
// the writer left without a file, when a side is 0 or above 65535, the file cannot be created or
// the write fails.
bool gifWriteHeader(GifWriter& writer, const std::string& path, std::uint32_t width,
                    std::uint32_t height, std::uint32_t delay);
// Writes the trailer, closes the file and frees the frame buffer. False when there was no file,
// any write to it failed or closing it failed.
bool gifWriteTrailer(GifWriter& writer);

// The delay of every frame at fps frames per second: trunc(100 / fps) hundredths of a second in
// single precision, saturated to 0..65535.
std::uint32_t gifFrameDelay(float fps);

// Encoder steps, exposed for tests.
// The header bytes gifWriteHeader writes.
void gifAppendHeader(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                     std::uint32_t delay);
// The exact palette of width x height RGBA pixels; false when black and the frame's colours
// make more than 255 triples.
bool gifBuildExactPalette(const std::uint8_t* pixels, std::size_t count, GifPalette& palette);
// The median-cut palette and k-d tree of count RGBA pixels packed as r | g << 8 | b << 16 |
// a << 24; the pixels are reordered.
void gifBuildMedianCutPalette(std::uint32_t* pixels, std::size_t count, GifPalette& palette);
// The median-cut palette index (1..255) nearest to (r, g, b) in summed absolute difference.
int gifFindClosestColor(const GifPalette& palette, int r, int g, int b);
// One frame's graphic control extension, image descriptor, local table and LZW data for
// width x height palette indices. table is scratch (resized to 4096 x 256 entries).
void gifAppendLzwImage(std::vector<std::uint8_t>& out, const std::uint8_t* indices,
                       std::uint32_t width, std::uint32_t height, std::uint32_t delay,
                       const GifPalette& palette, std::vector<std::uint16_t>& table);
