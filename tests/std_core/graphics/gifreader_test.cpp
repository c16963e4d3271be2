// The GIF reader against hand-built files (tests/data/gif/make_fixtures.py spells out their
// blocks and codes): composition rules, how damaged data is handled, and a mutation loop.
#include "std_core/graphics/gifreader.h"

#include "std_core/graphics/intimage.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string gifPath(const std::string& name) {
    return std::string(STRENNA_TEST_DATA) + "/gif/" + name;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each composed frame as its ASCII map, rows joined by '/'.
struct Decoded {
    bool ok = false;
    std::vector<std::string> frames;
    float seconds = -1.0f;
};

std::string mapOf(const unsigned char* rgba, int width, int height) {
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::memcpy(image.getData8(), rgba, image.getByteCount());
    std::string map;
    for (const std::string& row : testimage::toAscii(image)) map += (map.empty() ? "" : "/") + row;
    return map;
}

Decoded decodeFile(const std::string& path) {
    Decoded d;
    d.ok = loadGif(
        path,
        [&](unsigned char* rgba, int width, int height) {
            d.frames.push_back(mapOf(rgba, width, height));
        },
        &d.seconds);
    return d;
}

using Frames = std::vector<std::string>;

} // namespace

TEST(GifReader, ComposesHandBuiltFiles) {
    struct Case {
        const char* file;
        Frames frames;
        float seconds;
    };
    const Case cases[] = {
        {"gif87a.gif", {"rg"}, 0.0f},
        {"no_trailer.gif", {"ww", "rr"}, 0.0f},
        // Stream rows 0..7 land on rows 0, 4, 2, 6, 1, 3, 5, 7.
        {"interlace.gif", {"k/k/r/w/w/r/g/g"}, 0.0f},
        // The second delay has the user-input flag set and counts all the same.
        {"delays.gif", {"w", "r"}, 0.3f},
        // Disposal 2 with a transparent index clears the rectangle to transparent black...
        {"disposal2_transparent.gif", {"rrr", "rwr", "g.r"}, 0.0f},
        // ...without one it fills it with the background entry of that frame's own palette.
        {"disposal2_background.gif", {"ggg", "grg", "kbg"}, 0.0f},
        // Restore-previous on the first frame clears the screen; later it brings back the picture
        // as it stood before the restoring frame, also after a disposal-2 frame.
        {"disposal3.gif", {"ww", "r.", "rg", "w.", "rr", "g.", ".w"}, 0.0f},
        {"all_transparent.gif", {"rg", "rg"}, 0.0f},
    };
    for (const Case& c : cases) {
        const Decoded d = decodeFile(gifPath("reader/") + c.file);
        EXPECT_TRUE(d.ok) << c.file;
        EXPECT_EQ(d.frames, c.frames) << c.file;
        EXPECT_FLOAT_EQ(d.seconds, c.seconds) << c.file;
    }
}

TEST(GifReader, SurvivesHostileFiles) {
    struct Case {
        const char* file;
        Frames frames;
    };
    const Case cases[] = {
        {"short.gif", {}},
        {"gif88a.gif", {}},
        {"zero_screen.gif", {}},
        {"giant_screen.gif", {}},
        {"screen_area.gif", {}},
        {"giant_frame.gif", {}},
        {"frame_area.gif", {}},
        {"global_palette_cut.gif", {}},
        {"descriptor_cut.gif", {}},
        {"no_palette.gif", {}},
        {"extension_cut.gif", {}},
        // Clipped to the screen; the second frame lies wholly outside it.
        {"rect_outside.gif", {"../.w", "../.w"}},
        // Index 3 of a two-entry palette draws nothing; background index 200 fills transparent.
        {"index_overflow.gif", {"w.", ".w"}},
        {"subblock_cut.gif", {}},
        {"second_frame_cut.gif", {"rg"}},
        {"code_above_next.gif", {}},
        {"kwkwk_no_previous.gif", {}},
        {"bad_minimum_code_size.gif", {}},
        // Indices the data does not reach are 0 (black here).
        {"lzw_ends_early.gif", {"rk"}},
        {"lzw_no_end_code.gif", {"rk"}},
        {"no_clear_code.gif", {"rg"}},
        // A bad code after the last index ends that image only.
        {"error_after_complete.gif", {"rg", "wg"}},
        {"end_code_not_last.gif", {}},
        {"stray_bytes.gif", {"rg"}},
    };
    for (const Case& c : cases) {
        const Decoded d = decodeFile(gifPath("hostile/") + c.file);
        EXPECT_EQ(d.ok, !c.frames.empty()) << c.file;
        EXPECT_EQ(d.frames, c.frames) << c.file;
    }
}

TEST(GifReader, UnreadableFileLeavesSecondsAlone) {
    float seconds = 42.0f;
    int calls = 0;
    EXPECT_FALSE(loadGif(
        gifPath("missing.gif"), [&](unsigned char*, int, int) { ++calls; }, &seconds));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(seconds, 42.0f);
    // A refused signature still reports a total of 0.
    EXPECT_FALSE(loadGif(gifPath("hostile/gif88a.gif"), nullptr, &seconds));
    EXPECT_EQ(seconds, 0.0f);
}

TEST(GifReader, FirstFrameAsImage) {
    IntImage image;
    ASSERT_TRUE(loadGifFirstFrame(gifPath("reader/disposal3.gif"), image));
    EXPECT_EQ(image.getPixelFormat(), IntImage::INT_IMG_RGBA);
    EXPECT_EQ(image.getBitDepth(), IntImage::INT_IMG_8);
    EXPECT_EQ(testimage::toAscii(image), (std::vector<std::string>{"ww"}));

    IntImage untouched = testimage::fromAscii({"rgb"});
    EXPECT_FALSE(loadGifFirstFrame(gifPath("hostile/kwkwk_no_previous.gif"), untouched));
    EXPECT_EQ(testimage::toAscii(untouched), (std::vector<std::string>{"rgb"}));
    const std::vector<std::uint8_t> bytes = readBytes(gifPath("reader/gif87a.gif"));
    ASSERT_TRUE(loadGifFirstFrameFromMemory(bytes.data(), bytes.size(), untouched));
    EXPECT_EQ(testimage::toAscii(untouched), (std::vector<std::string>{"rg"}));
}

// Random byte changes and cuts over every fixture; the decoder must neither crash (the sanitizers
// watch) nor hand over a picture of another size than the screen it read. The screen size bytes
// are kept so that no iteration allocates hundreds of megabytes.
TEST(GifReader, MutatedFixturesStaySafe) {
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const char* name :
         {"reader/gif87a.gif", "reader/no_trailer.gif", "reader/interlace.gif", "reader/delays.gif",
          "reader/disposal2_transparent.gif", "reader/disposal2_background.gif",
          "reader/disposal3.gif", "reader/all_transparent.gif", "hostile/rect_outside.gif",
          "hostile/index_overflow.gif", "writer_2x2.gif"})
        corpus.push_back(readBytes(gifPath(name)));
    std::mt19937 rng(20240917);
    const auto start = std::chrono::steady_clock::now();
    int iterations = 0;
    for (; iterations < 20000; ++iterations) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
        std::vector<std::uint8_t> bytes = corpus[rng() % corpus.size()];
        ASSERT_GE(bytes.size(), 14u);
        const int screenWidth = bytes[6] | bytes[7] << 8;
        const int screenHeight = bytes[8] | bytes[9] << 8;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = 10 + rng() % (bytes.size() - 10);
            if (rng() % 8 == 0) {
                bytes.resize(at);
                if (bytes.size() <= 10) break;
            } else {
                bytes[at] = std::uint8_t(rng());
            }
        }
        float seconds = 0.0f;
        bool sizeOk = true;
        loadGifFromMemory(
            bytes.data(), bytes.size(),
            [&](unsigned char* rgba, int width, int height) {
                sizeOk = sizeOk && width == screenWidth && height == screenHeight;
                volatile unsigned char last = rgba[std::size_t(width) * height * 4 - 1];
                (void)last;
            },
            &seconds);
        ASSERT_TRUE(sizeOk) << "iteration " << iterations;
        ASSERT_GE(seconds, 0.0f);
    }
    EXPECT_GT(iterations, 100);
}
