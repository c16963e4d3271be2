// Compressed layer images: round trips through the project folder, and hostile frames built by
// hand from the Zstandard format (frame header, raw and RLE blocks) that must fail fast and
// without allocating what their headers claim.
#include "core/layerimagefile.h"

#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"
#include "support/imagebuilder.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i) & 0xFF);
    return s;
}

std::string rawHeader(std::uint32_t w, std::uint32_t h) {
    return "RGBA8XXXXXXX" + le(w, 4) + le(h, 4);
}

// A frame header: magic, descriptor, window byte (1 MiB) unless single-segment, content size
// in fcsBytes (0 for none; 1 only single-segment; 2 stores size - 256).
std::string frameHeader(std::uint64_t contentSize, int fcsBytes, bool singleSegment) {
    const int flag = fcsBytes == 8 ? 3 : fcsBytes == 4 ? 2 : fcsBytes == 2 ? 1 : 0;
    std::string s = "\x28\xB5\x2F\xFD";
    s += char(flag << 6 | (singleSegment ? 0x20 : 0));
    if (!singleSegment) s += char(0x50);
    if (fcsBytes > 0) s += le(fcsBytes == 2 ? contentSize - 256 : contentSize, fcsBytes);
    return s;
}

std::string rawBlock(const std::string& content, bool last) {
    return le(std::uint32_t(content.size()) << 3 | (last ? 1 : 0), 3) + content;
}

std::string rleBlock(char byte, std::uint32_t size, bool last) {
    return le(size << 3 | 1 << 1 | (last ? 1 : 0), 3) + byte;
}

std::string compress(const std::string& bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 5));
    return out;
}

std::string rawBytes(const IntImage& image) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(encodeRawImage(image, bytes));
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(LayerImageFile, RoundTripsThroughTheFolder) {
    TempFolder dir;
    const std::string folder = dir.path() + "/";
    IntImage noise(17, 3, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(noise, 5);
    IntImage wide(4, 2, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
    testimage::fillNoise(wide, 9);
    struct Case {
        const char* name;
        IntImage image;
    };
    const Case cases[] = {
        {"one pixel", testimage::fromAscii({"h"})},
        {"17 x 3 noise", noise},
        {"16-bit", wide},
        {"all transparent", testimage::fromAscii({"...", "..."})},
        {"RGB", testimage::fromAscii({"rgb"}, IntImage::INT_IMG_RGB)},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> name = saveLayerImage(folder, "image_0", c.image);
        ASSERT_EQ(name, std::optional<std::string>("image_0.tsrz")) << c.name;
        // No intermediate raw file: the compressed one is all there is.
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"image_0.tsrz"}) << c.name;
        // One frame that declares its size and holds the raw file of the image.
        const std::string file = readBytesFile(dir.file("image_0.tsrz"));
        const std::string raw = rawBytes(c.image);
        EXPECT_EQ(ZSTD_getFrameContentSize(file.data(), file.size()), raw.size()) << c.name;
        std::string plain(raw.size(), '\0');
        EXPECT_EQ(ZSTD_decompress(plain.data(), plain.size(), file.data(), file.size()),
                  raw.size());
        EXPECT_EQ(plain, raw) << c.name;

        IntImage back;
        ASSERT_TRUE(loadLayerImage(folder, "image_0.tsrz", back)) << c.name;
        EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGBA) << c.name;
        EXPECT_EQ(back.getBitDepth(), IntImage::INT_IMG_8) << c.name;
        ASSERT_EQ(back.getWidth(), c.image.getWidth()) << c.name;
        ASSERT_EQ(back.getHeight(), c.image.getHeight()) << c.name;
        // 16-bit samples come back as their high bytes, RGB with alpha 255.
        for (int y = 0; y < back.getHeight(); ++y)
            for (int x = 0; x < back.getWidth(); ++x)
                ASSERT_EQ(testimage::pixel8(back, x, y), testimage::pixel8(c.image, x, y))
                    << c.name << " " << x << "," << y;
    }
}

TEST(LayerImageFile, NamesChooseTheDecoder) {
    TempFolder dir;
    const std::string folder = dir.path() + "/";
    const IntImage image = testimage::fromAscii({"rg", "bh"});
    ASSERT_TRUE(saveLayerImage(folder, "upper", image));
    std::filesystem::rename(dir.file("upper.tsrz"), dir.file("UPPER.TSRZ"));
    IntImage back;
    EXPECT_TRUE(loadLayerImage(folder, "UPPER.TSRZ", back));
    EXPECT_TRUE(testimage::samePixels(back, image));
    // Other names go to the image loader as they are.
    ASSERT_TRUE(saveImageFile(dir.file("picture.png"), &image, 100, nullptr));
    IntImage picture;
    EXPECT_TRUE(loadLayerImage(folder, "picture.png", picture));
    EXPECT_EQ(testimage::toAscii(picture), (std::vector<std::string>{"rg", "bh"}));
    // A compressed file under a plain name is not decompressed.
    std::filesystem::copy_file(dir.file("UPPER.TSRZ"), dir.file("plain.tsr"));
    EXPECT_FALSE(loadLayerImage(folder, "plain.tsr", picture));
}

TEST(LayerImageFile, NamesStayInTheFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("inner"));
    const std::string folder = dir.file("inner") + "/";
    const IntImage image = testimage::fromAscii({"r"});
    ASSERT_TRUE(saveLayerImage(dir.path() + "/", "outside", image));
    for (const char* name :
         {"../outside.tsrz", "/etc/passwd", "a/../../outside.tsrz", "..\\outside.tsrz", "..", ""}) {
        IntImage back;
        EXPECT_FALSE(loadLayerImage(folder, name, back)) << name;
    }
    for (const char* name : {"../escaped", "/tmp/escaped", "sub/../../escaped", ""})
        EXPECT_FALSE(saveLayerImage(folder, name, image)) << name;
    EXPECT_TRUE(folderNames(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("escaped.tsrz")));
}

TEST(LayerImageFile, HandBuiltFrameLoads) {
    TempFolder dir;
    // 2 x 1: opaque red, half-transparent blue; one raw block in a single-segment frame.
    const std::string raw = rawHeader(2, 1) + std::string("\xFF\x00\x00\xFF\x00\x00\xFF\x80", 8);
    ASSERT_TRUE(
        writeBytesFile(dir.file("hand.tsrz"), frameHeader(28, 1, true) + rawBlock(raw, true)));
    IntImage image;
    ASSERT_TRUE(readLayerImageFile(dir.file("hand.tsrz"), image));
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (testimage::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (testimage::Rgba8{0, 0, 255, 128}));
    // The same pixels split over a raw and an RLE block: 20 + 4 × 2 × 2 = 36 bytes, the last
    // 16 of them 0x7F.
    ASSERT_TRUE(writeBytesFile(dir.file("rle.tsrz"), frameHeader(36, 1, true) +
                                                         rawBlock(rawHeader(2, 2), false) +
                                                         rleBlock('\x7F', 16, true)));
    ASSERT_TRUE(readLayerImageFile(dir.file("rle.tsrz"), image));
    EXPECT_EQ(testimage::pixel8(image, 1, 1), (testimage::Rgba8{0x7F, 0x7F, 0x7F, 0x7F}));
}

TEST(LayerImageFile, HostileFilesFailFast) {
    TempFolder dir;
    const IntImage image = testimage::fromAscii({"rgb", "wkh"});
    ASSERT_TRUE(saveLayerImage(dir.path() + "/", "good", image));
    const std::string good = readBytesFile(dir.file("good.tsrz"));
    const std::string goodRaw = rawBytes(image);
    std::string noSizeFrame;
    {
        // A frame a streaming writer may leave without its size.
        ZSTD_CCtx* c = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
        noSizeFrame.resize(ZSTD_compressBound(goodRaw.size()));
        ZSTD_inBuffer in = {goodRaw.data(), goodRaw.size(), 0};
        ZSTD_outBuffer out = {noSizeFrame.data(), noSizeFrame.size(), 0};
        ASSERT_EQ(ZSTD_compressStream2(c, &out, &in, ZSTD_e_end), 0u);
        noSizeFrame.resize(out.pos);
        ZSTD_freeCCtx(c);
    }
    // 8192 RLE blocks of 128 KiB: a gigabyte from 32 KiB, once without a declared size and once
    // declaring a 2 x 2 image.
    std::string rleRun;
    for (int i = 0; i < 8192; ++i) rleRun += rleBlock('\0', 1 << 17, i == 8191);
    const std::uint64_t side = 16384;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message; // what standard output must say; null for nothing in particular
    };
    const Case cases[] = {
        {"empty file", "", ""},
        {"not zstd", "RGBA8XXXXXXX and then some",
         "error decoding zstd: file was not compressed by zstd\n"},
        {"size left out", noSizeFrame, "error decoding zstd: zstd file size unknown\n"},
        {"bomb without size", frameHeader(0, 0, false) + rleRun,
         "error decoding zstd: zstd file size unknown\n"},
        {"bomb under a small size",
         frameHeader(36, 4, false) + rawBlock(rawHeader(2, 2), false) + rleRun, nullptr},
        {"declared 16384 x 16384 in 40 bytes",
         frameHeader(20 + 4 * side * side, 8, false) + rawBlock(rawHeader(16384, 16384), true), ""},
        {"declared size beyond the raw header",
         frameHeader(40, 1, true) + rawBlock(rawHeader(1, 1) + std::string(20, 'x'), true), ""},
        {"declared size short of the raw header",
         frameHeader(28, 1, true) + rawBlock(rawHeader(2, 2) + "12345678", true), ""},
        {"content short of the declared size",
         frameHeader(36, 1, true) + rawBlock(rawHeader(2, 2) + "12345678", true), nullptr},
        {"truncated frame", good.substr(0, good.size() - 5), nullptr},
        {"trailing bytes", good + "xyz", nullptr},
        {"two frames", good + good, ""},
        {"wrong magic inside", compress("RGBA8XXXXXXY" + goodRaw.substr(12)), ""},
        {"zero width inside", compress(rawHeader(0, 2)), ""},
        {"header only", compress(goodRaw.substr(0, 19)), ""},
    };
    const IntImage original = testimage::fromAscii({"rg"});
    for (const Case& c : cases) {
        const std::string path = dir.file("hostile.tsrz");
        ASSERT_TRUE(writeBytesFile(path, c.bytes));
        IntImage loaded = original;
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = loadLayerImage(dir.path() + "/", "hostile.tsrz", loaded);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(testimage::samePixels(loaded, original)) << c.name;
        EXPECT_LT(seconds, 1.0) << c.name;
        if (c.message) EXPECT_EQ(out, c.message) << c.name;
    }
    IntImage loaded;
    EXPECT_FALSE(loadLayerImage(dir.path() + "/", "missing.tsrz", loaded));
}

TEST(LayerImageFile, WriteFailuresAreReported) {
    TempFolder dir;
    const IntImage image = testimage::fromAscii({"rg", "bw"});
    EXPECT_FALSE(writeLayerImageFile("/dev/full", image));
    EXPECT_FALSE(saveLayerImage(dir.path() + "/missing/", "image_0", image));
    IntImage tooMany;
    ASSERT_TRUE(tooMany.create(65536, 4097, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8));
    EXPECT_FALSE(saveLayerImage(dir.path() + "/", "image_1", tooMany));
    EXPECT_TRUE(folderNames(dir.path()).empty());
}
