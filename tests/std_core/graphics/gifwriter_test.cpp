// The GIF writer: the byte-exact small frame, the palette paths, LZW code widths and clears,
// round trips through our reader and through ffmpeg, and write failures.
#include "std_core/graphics/gifwriter.h"

#include "std_core/graphics/gifreader.h"
#include "std_core/graphics/intimage.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/strenna_gif_" + std::to_string(::getpid()) +
           "_" + name;
}

// The frames written as one file at the given delay; the file's bytes.
std::vector<std::uint8_t> writeGif(const std::vector<IntImage>& frames, std::uint32_t delay,
                                   const std::string& name = "out.gif") {
    const std::string path = tempPath(name);
    GifWriter writer;
    const std::uint32_t w = std::uint32_t(frames.at(0).getWidth());
    const std::uint32_t h = std::uint32_t(frames.at(0).getHeight());
    EXPECT_TRUE(gifWriteHeader(writer, path, w, h, delay));
    for (const IntImage& f : frames) EXPECT_TRUE(writer.writeFrame(f.getData8(), w, h, delay));
    EXPECT_TRUE(gifWriteTrailer(writer));
    std::vector<std::uint8_t> bytes = readBytes(path);
    std::remove(path.c_str());
    return bytes;
}

std::vector<IntImage> decodeAll(const std::vector<std::uint8_t>& bytes, float* seconds = nullptr) {
    std::vector<IntImage> frames;
    loadGifFromMemory(
        bytes.data(), bytes.size(),
        [&](unsigned char* rgba, int width, int height) {
            IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
            std::memcpy(image.getData8(), rgba, image.getByteCount());
            frames.push_back(std::move(image));
        },
        seconds);
    return frames;
}

// What a GIF can show of a frame: alpha 0 becomes transparent black, other alpha opaque.
IntImage asShown(const IntImage& frame) {
    IntImage shown = frame;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x) {
            testimage::Rgba8 p = testimage::pixel8(frame, x, y);
            if (p[3] == 0) p = {0, 0, 0, 0};
            p[3] = p[3] ? 255 : 0;
            shown.setPixel(x, y, p.data());
        }
    return shown;
}

// count distinct colours (1 + i, 2i mod 256, 3), none black, in one row; optionally black too.
IntImage distinctColours(int count, bool withBlack) {
    IntImage image(count + (withBlack ? 1 : 0), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t p[4] = {std::uint8_t(1 + i), std::uint8_t(2 * i), 3, 255};
        image.setPixel(i, 0, p);
    }
    if (withBlack) {
        const std::uint8_t black[4] = {0, 0, 0, 255};
        image.setPixel(count, 0, black);
    }
    return image;
}

// A 64 x 64 picture of 4096 colours: red across, green down.
IntImage gradient() {
    IntImage image(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t p[4] = {std::uint8_t(4 * x), std::uint8_t(4 * y), 128, 255};
            image.setPixel(x, y, p);
        }
    return image;
}

// The LZW data of the first image after the header, its sub-blocks joined.
std::vector<std::uint8_t> firstImageCodes(const std::vector<std::uint8_t>& file,
                                          std::size_t headerBytes) {
    std::size_t pos = headerBytes + 8 + 10 + 768 + 1;
    std::vector<std::uint8_t> codes;
    while (pos < file.size() && file[pos] != 0) {
        const std::size_t n = file[pos++];
        codes.insert(codes.end(), file.begin() + std::ptrdiff_t(pos),
                     file.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    }
    return codes;
}

int codeAt(const std::vector<std::uint8_t>& bytes, std::size_t bit, int width) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
        if (bit / 8 < bytes.size() && (bytes[bit / 8] >> (bit % 8)) & 1) code |= 1 << i;
    return code;
}

// The length of the shortest start of indices after which an LZW coder with minimum size 8 has
// last assigned code target (below 4095); 0 when none does. A plain dictionary, independent of
// the writer's table: each index either extends the current string or assigns one code.
std::size_t prefixEndingAtCode(const std::vector<std::uint8_t>& indices, int target) {
    std::map<std::pair<int, int>, int> dict;
    int maxCode = 257;
    int current = -1;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int v = indices[i];
        if (current < 0) {
            current = v;
            continue;
        }
        const auto it = dict.find({current, v});
        if (it != dict.end()) {
            current = it->second;
            continue;
        }
        dict[{current, v}] = ++maxCode;
        current = v;
        if (maxCode == target) return i + 1;
    }
    return 0;
}

bool haveFfmpeg() {
    return std::system("ffmpeg -version > /dev/null 2>&1") == 0;
}

// Every frame of the file as ffmpeg decodes it, as width x height RGBA.
std::vector<IntImage> decodeWithFfmpeg(const std::vector<std::uint8_t>& bytes, int width,
                                       int height) {
    const std::string path = tempPath("ffmpeg.gif");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string command =
        "ffmpeg -v error -i '" + path + "' -vsync 0 -f rawvideo -pix_fmt rgba - 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<IntImage> frames;
    if (!pipe) return frames;
    const std::size_t frameBytes = std::size_t(width) * height * 4;
    std::vector<std::uint8_t> buffer(frameBytes);
    while (std::fread(buffer.data(), 1, frameBytes, pipe) == frameBytes) {
        IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        std::memcpy(image.getData8(), buffer.data(), frameBytes);
        // ffmpeg leaves colour in transparent pixels; a GIF shows none there.
        frames.push_back(asShown(image));
    }
    ::pclose(pipe);
    std::remove(path.c_str());
    return frames;
}

} // namespace

// The 2 x 2 frame red, red / transparent blue, black at delay 10, written out by hand from the
// GIF89a layout in tests/data/gif/writer_2x2.gif:
//   "GIF89a", screen 2 x 2, packed F0, background 0, aspect 0, two black table entries;
//   21 FF 0B "NETSCAPE2.0" 03 01 00 00 00 (the delay is not 0);
//   21 F9 04 09 0A 00 00 00 (disposal 2, transparent index 0, delay 10);
//   2C 0000 0000 0200 0200 87, then 256 entries: 0 black (written), 1 black, 2 blue
//   (from the transparent pixel, whose colour counts), 3 red, the rest 0;
//   indices 3 3 0 1; codes 256 3 3 0 1 256 257 at 9 bits LSB first: 00 07 0C 00 10 00 60 40,
//   in one sub-block of 8 bytes, then 00 and the trailer 3B.
TEST(GifWriter, WritesTheHandBuiltSmallFrame) {
    IntImage frame = testimage::fromAscii({"rr", ".k"});
    const std::uint8_t transparentBlue[4] = {0, 0, 255, 0};
    frame.setPixel(0, 1, transparentBlue);
    const std::vector<std::uint8_t> expected =
        readBytes(std::string(STRENNA_TEST_DATA) + "/gif/writer_2x2.gif");
    ASSERT_EQ(expected.size(), 836u);
    EXPECT_EQ(writeGif({frame}, 10), expected);

    const std::vector<IntImage> decoded = decodeAll(expected);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(testimage::toAscii(decoded[0]), (std::vector<std::string>{"rr", ".k"}));
}

TEST(GifWriter, ExactPaletteWhenTheColoursFit) {
    struct Case {
        int colours;
        bool withBlack;
        bool exact;
    };
    // Black is always collected, and slot 0 is transparency: 255 triples fit, 256 do not.
    const Case cases[] = {{1, false, true},  {254, false, true}, {255, false, false},
                          {254, true, true}, {255, true, false}, {0, true, true}};
    for (const Case& c : cases) {
        const IntImage frame = distinctColours(c.colours, c.withBlack);
        const std::size_t count = std::size_t(frame.getWidth());
        GifPalette palette;
        EXPECT_EQ(gifBuildExactPalette(frame.getData8(), count, palette), c.exact) << c.colours;
        if (!c.exact) continue;
        const std::size_t entries = std::size_t(c.colours) + 2;
        ASSERT_EQ(palette.exactColors.size(), entries);
        EXPECT_EQ(palette.exactColors[0], (std::array<int, 3>{-1, -1, -1}));
        EXPECT_EQ(palette.exactColors[1], (std::array<int, 3>{0, 0, 0}));
        EXPECT_TRUE(std::is_sorted(palette.exactColors.begin(), palette.exactColors.end()));
        for (std::size_t i = 1; i < entries; ++i) {
            EXPECT_EQ(palette.r[i], palette.exactColors[i][0]);
            EXPECT_EQ(palette.g[i], palette.exactColors[i][1]);
            EXPECT_EQ(palette.b[i], palette.exactColors[i][2]);
        }
        for (std::size_t i = entries; i < 256; ++i)
            EXPECT_EQ(palette.r[i] | palette.g[i] | palette.b[i], 0) << "entry " << i;
        // The colours come back exactly.
        const std::vector<IntImage> decoded = decodeAll(writeGif({frame}, 0));
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_TRUE(testimage::samePixels(decoded[0], frame)) << c.colours;
    }
}

TEST(GifWriter, MedianCutIsCloseAndRepeatable) {
    const IntImage frame = gradient();
    const std::vector<std::uint8_t> first = writeGif({frame, frame}, 4);
    EXPECT_EQ(writeGif({frame, frame}, 4), first);
    const std::vector<IntImage> decoded = decodeAll(first);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(testimage::samePixels(decoded[0], decoded[1]));
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const testimage::Rgba8 got = testimage::pixel8(decoded[0], x, y);
            const testimage::Rgba8 want = testimage::pixel8(frame, x, y);
            ASSERT_EQ(got[3], 255);
            worst = std::max(worst, std::abs(got[0] - want[0]) + std::abs(got[1] - want[1]) +
                                        std::abs(got[2] - want[2]));
        }
    // 255 cells over a 64 x 64 grid of steps of 4 are about 4 x 4 pixels each.
    EXPECT_LE(worst, 24);
}

TEST(GifWriter, AlphaZeroIsTransparentAnyOtherOpaque) {
    IntImage frame = testimage::fromAscii({"rgb"});
    const std::uint8_t clear[4] = {200, 100, 50, 0};
    const std::uint8_t faint[4] = {200, 100, 50, 1};
    frame.setPixel(0, 0, clear);
    frame.setPixel(1, 0, faint);
    const std::vector<IntImage> decoded = decodeAll(writeGif({frame}, 0));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(testimage::pixel8(decoded[0], 0, 0), (testimage::Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(testimage::pixel8(decoded[0], 1, 0), (testimage::Rgba8{200, 100, 50, 255}));
    EXPECT_EQ(testimage::pixel8(decoded[0], 2, 0), (testimage::Rgba8{0, 0, 255, 255}));
}

TEST(GifWriter, DelayAndLoopExtension) {
    EXPECT_EQ(gifFrameDelay(4.0f), 25u);
    EXPECT_EQ(gifFrameDelay(3.0f), 33u);
    EXPECT_EQ(gifFrameDelay(100.0f), 1u);
    EXPECT_EQ(gifFrameDelay(101.0f), 0u);
    EXPECT_EQ(gifFrameDelay(0.0f), 65535u);

    std::vector<std::uint8_t> looping;
    gifAppendHeader(looping, 3, 2, 25);
    const std::string loop = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    ASSERT_EQ(looping.size(), 19u + 19u);
    EXPECT_EQ(std::string(looping.begin() + 19, looping.begin() + 19 + 16), loop);
    std::vector<std::uint8_t> still;
    gifAppendHeader(still, 3, 2, 0);
    EXPECT_EQ(still, std::vector<std::uint8_t>(looping.begin(), looping.begin() + 19));

    const IntImage frame = testimage::fromAscii({"rg"});
    float seconds = 0.0f;
    EXPECT_EQ(decodeAll(writeGif({frame, frame, frame, frame}, 25), &seconds).size(), 4u);
    EXPECT_FLOAT_EQ(seconds, 1.0f);
}

// Two identical frames of 255 colours with black: the colour sorted last has index 255, which a
// "same as before" shortcut would confuse with its stored index and drop.
TEST(GifWriter, IdenticalFramesDecodeIdentically) {
    const IntImage frame = distinctColours(254, true);
    const std::vector<IntImage> decoded = decodeAll(writeGif({frame, frame}, 10));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(testimage::samePixels(decoded[0], frame));
    EXPECT_TRUE(testimage::samePixels(decoded[1], frame));
}

// A noisy 256 x 256 frame takes its codes to 12 bits and through several clears at 4095; a
// strict decoder only reads it back when every width and clear is where it belongs.
TEST(GifWriter, LzwGrowsToTwelveBitsAndClears) {
    IntImage frame(256, 256, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::mt19937 rng(7);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int v = int(rng() % 16);
            const std::uint8_t p[4] = {std::uint8_t(v * 16), std::uint8_t(255 - v), 9,
                                       std::uint8_t(v == 3 ? 0 : 255)};
            frame.setPixel(x, y, p);
        }
    const std::vector<std::uint8_t> bytes = writeGif({frame, frame}, 5);
    const std::vector<IntImage> decoded = decodeAll(bytes);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(testimage::samePixels(decoded[0], asShown(frame)));
    EXPECT_TRUE(testimage::samePixels(decoded[1], asShown(frame)));
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const std::vector<IntImage> theirs = decodeWithFfmpeg(bytes, 256, 256);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_TRUE(testimage::samePixels(theirs[0], decoded[0]));
    EXPECT_TRUE(testimage::samePixels(theirs[1], decoded[1]));
}

// A stream whose last assigned code is 511: the decoder enters code 511 on reading the last
// index code, so the closing clear code is 10 bits wide.
TEST(GifWriter, FinalClearCodeFollowsTheDecodersWidth) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> hit(4000);
    for (std::uint8_t& v : hit) v = std::uint8_t(1 + rng() % 8);
    hit.resize(prefixEndingAtCode(hit, 511));
    ASSERT_GT(hit.size(), 255u);
    const std::uint32_t n = std::uint32_t(hit.size());
    std::vector<std::vector<std::uint8_t>> streams = {hit};
    for (int f = 0; f < 2; ++f) {
        std::vector<std::uint8_t> indices(n);
        for (std::uint8_t& v : indices) v = std::uint8_t(rng() % 6);
        streams.push_back(indices);
    }
    GifPalette palette;
    for (int i = 0; i < 256; ++i) {
        palette.r[i] = std::uint8_t(i);
        palette.g[i] = std::uint8_t(255 - i);
    }
    std::vector<std::uint8_t> file;
    std::vector<std::uint16_t> table;
    gifAppendHeader(file, n, 1, 10);
    const std::size_t headerBytes = file.size();
    for (const auto& s : streams) gifAppendLzwImage(file, s.data(), n, 1, 10, palette, table);
    file.push_back(0x3B);

    // Clear code, then 255 codes of 9 bits (the first index and one per assigned code), then
    // the clear code at 10 bits and the end code at 9.
    const std::vector<std::uint8_t> codes = firstImageCodes(file, headerBytes);
    EXPECT_EQ(codes.size(), (9u + 255u * 9u + 10u + 9u + 7u) / 8u);
    EXPECT_EQ(codeAt(codes, 9 + 255 * 9, 10), 256);
    EXPECT_EQ(codeAt(codes, 9 + 255 * 9 + 10, 9), 257);

    std::vector<IntImage> expected;
    for (const auto& s : streams) {
        IntImage image(int(n), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        for (std::uint32_t x = 0; x < n; ++x) {
            const int v = s[x];
            const std::uint8_t p[4] = {std::uint8_t(v ? v : 0), std::uint8_t(v ? 255 - v : 0), 0,
                                       std::uint8_t(v ? 255 : 0)};
            image.setPixel(int(x), 0, p);
        }
        expected.push_back(image);
    }
    const std::vector<IntImage> decoded = decodeAll(file);
    ASSERT_EQ(decoded.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f) EXPECT_TRUE(testimage::samePixels(decoded[f], expected[f]));
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const std::vector<IntImage> theirs = decodeWithFfmpeg(file, int(n), 1);
    ASSERT_EQ(theirs.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f) EXPECT_TRUE(testimage::samePixels(theirs[f], expected[f]));
}

TEST(GifWriter, AnimationRoundTripsThroughFfmpeg) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const IntImage exact = asShown(testimage::fromAscii({"rg..", "bwkh", "rrgg"}));
    IntImage sprite = gradient();
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 50; ++x) {
            const std::uint8_t clear[4] = {0, 0, 0, 0};
            sprite.setPixel(x, y, clear);
        }
    IntImage small(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    small.resampleFrom(exact);
    const std::vector<std::uint8_t> bytes = writeGif({small, sprite, small}, 10);
    const std::vector<IntImage> ours = decodeAll(bytes);
    const std::vector<IntImage> theirs = decodeWithFfmpeg(bytes, 64, 64);
    ASSERT_EQ(ours.size(), 3u);
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_TRUE(testimage::samePixels(ours[0], small));
    for (std::size_t f = 0; f < 3; ++f) EXPECT_TRUE(testimage::samePixels(theirs[f], ours[f]));
}

TEST(GifWriter, ReportsRefusalsAndWriteFailures) {
    const IntImage frame = testimage::fromAscii({"rg"});
    GifWriter closed;
    EXPECT_FALSE(closed.writeFrame(frame.getData8(), 2, 1, 10));
    EXPECT_FALSE(gifWriteTrailer(closed));
    EXPECT_FALSE(gifWriteHeader(closed, "/nonexistent-folder/x.gif", 2, 1, 10));
    EXPECT_FALSE(gifWriteHeader(closed, tempPath("zero.gif"), 0, 1, 10));
    EXPECT_FALSE(gifWriteHeader(closed, tempPath("wide.gif"), 65536, 1, 10));
    EXPECT_EQ(closed.file, nullptr);

    const std::string path = tempPath("size.gif");
    GifWriter writer;
    ASSERT_TRUE(gifWriteHeader(writer, path, 2, 1, 10));
    EXPECT_FALSE(writer.writeFrame(frame.getData8(), 1, 2, 10));
    EXPECT_FALSE(writer.writeFrame(nullptr, 2, 1, 10));
    EXPECT_TRUE(writer.writeFrame(frame.getData8(), 2, 1, 10));
    EXPECT_TRUE(gifWriteTrailer(writer));
    EXPECT_EQ(decodeAll(readBytes(path)).size(), 1u);
    std::remove(path.c_str());

    // A full disk: the buffered bytes fail at the latest when the file is closed.
    if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
        std::fclose(probe);
        GifWriter full;
        ASSERT_TRUE(gifWriteHeader(full, "/dev/full", 2, 1, 10));
        bool allWritten = true;
        for (int i = 0; i < 100; ++i)
            allWritten = full.writeFrame(frame.getData8(), 2, 1, 10) && allWritten;
        EXPECT_FALSE(allWritten);
        EXPECT_FALSE(gifWriteTrailer(full));
    }
}
