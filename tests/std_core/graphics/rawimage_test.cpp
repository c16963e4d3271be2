// The tsr codec against fixtures written byte by byte from the format: magic, little-endian
// sizes, R G B A rows; its limits on hostile headers and its reports of failed writes.
#include "std_core/graphics/rawimage.h"

#include "std_core/graphics/intimage.h"
#include "support/imagebuilder.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string le32(std::uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF),
                       char(v >> 24 & 0xFF)};
}

std::string rawFile(std::uint32_t w, std::uint32_t h, const std::string& pixels) {
    return "RGBA8XXXXXXX" + le32(w) + le32(h) + pixels;
}

// A 2 x 1 image: opaque red, then half-transparent (0x10, 0x20, 0x30).
const std::string kTwoPixels("\xFF\x00\x00\xFF\x10\x20\x30\x80", 8);

} // namespace

TEST(RawImage, ReadsAHandWrittenFile) {
    TempFolder dir;
    const std::string path = dir.file("two.tsr");
    ASSERT_TRUE(writeBytesFile(path, rawFile(2, 1, kTwoPixels)));
    IntImage image;
    ASSERT_TRUE(readRawImage(path, &image));
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 1);
    EXPECT_EQ(image.getPixelFormat(), IntImage::INT_IMG_RGBA);
    EXPECT_EQ(image.getBitDepth(), IntImage::INT_IMG_8);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (testimage::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (testimage::Rgba8{0x10, 0x20, 0x30, 0x80}));
}

TEST(RawImage, WritesEveryFormatAsEightBitRgba) {
    TempFolder dir;
    struct Case {
        const char* name;
        int format;
        int depth;
        std::string pixels; // the expected file pixels of the 2 x 1 source below
    };
    // Source samples: pixel 0 (0xFF, 0x00, 0x00, 0xFF), pixel 1 (0x10, 0x20, 0x30, 0x80), set
    // through setPixel (16-bit images then hold v × 257, whose high byte is v again).
    const Case cases[] = {
        {"rgba8", IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, kTwoPixels},
        {"rgb8", IntImage::INT_IMG_RGB, IntImage::INT_IMG_8,
         std::string("\xFF\x00\x00\xFF\x10\x20\x30\xFF", 8)},
        {"rgba16", IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16, kTwoPixels},
        {"rgb16", IntImage::INT_IMG_RGB, IntImage::INT_IMG_16,
         std::string("\xFF\x00\x00\xFF\x10\x20\x30\xFF", 8)},
        {"mono8", IntImage::INT_IMG_MONO, IntImage::INT_IMG_8,
         std::string("\xFF\xFF\xFF\xFF\x10\x10\x10\xFF", 8)},
        {"mono16", IntImage::INT_IMG_MONO, IntImage::INT_IMG_16,
         std::string("\xFF\xFF\xFF\xFF\x10\x10\x10\xFF", 8)},
    };
    for (const Case& c : cases) {
        IntImage image(2, 1, c.format, c.depth);
        const std::uint8_t p0[4] = {0xFF, 0x00, 0x00, 0xFF}, p1[4] = {0x10, 0x20, 0x30, 0x80};
        image.setPixel(0, 0, p0);
        image.setPixel(1, 0, p1);
        const std::string path = dir.file(std::string(c.name) + ".tsr");
        ASSERT_TRUE(writeRawImage(path, &image)) << c.name;
        EXPECT_EQ(readBytesFile(path), rawFile(2, 1, c.pixels)) << c.name;
    }
    // A 16-bit sample gives its high byte, not a rounded value: 0x12FF is 0x12.
    IntImage wide(1, 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
    const std::uint16_t samples[4] = {0x12FF, 0x0001, 0xFFFF, 0x80FF};
    wide.setPixel16(0, 0, samples);
    ASSERT_TRUE(writeRawImage(dir.file("high.tsr"), &wide));
    EXPECT_EQ(readBytesFile(dir.file("high.tsr")),
              rawFile(1, 1, std::string("\x12\x00\xFF\x80", 4)));
}

TEST(RawImage, RoundTripsRgba8) {
    TempFolder dir;
    IntImage image(37, 19, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(image, 7);
    ASSERT_TRUE(writeRawImage(dir.file("noise.tsr"), &image));
    IntImage back;
    ASSERT_TRUE(readRawImage(dir.file("noise.tsr"), &back));
    EXPECT_TRUE(testimage::samePixels(image, back));
}

TEST(RawImage, ShortFileReadsMissingBytesAs255) {
    TempFolder dir;
    // 2 x 2 with only the first pixel and one byte of the second.
    const std::string path = dir.file("short.tsr");
    ASSERT_TRUE(writeBytesFile(path, rawFile(2, 2, std::string("\x01\x02\x03\x04\x05", 5))));
    IntImage image;
    ASSERT_TRUE(readRawImage(path, &image));
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (testimage::Rgba8{1, 2, 3, 4}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (testimage::Rgba8{5, 255, 255, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 1), (testimage::Rgba8{255, 255, 255, 255}));
}

TEST(RawImage, HostileHeadersFailAndLeaveTheImageAlone) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"magic only", "RGBA8XXXXXXX"},
        {"short header", "RGBA8XXXXXXX" + le32(1) + "\x01"},
        {"wrong magic", "RGBA8XXXXXXY" + le32(1) + le32(1) + "abcd"},
        {"lower-case magic", "rgba8xxxxxxx" + le32(1) + le32(1) + "abcd"},
        {"zero width", rawFile(0, 1, "abcd")},
        {"zero height", rawFile(1, 0, "abcd")},
        {"4G x 4G", rawFile(0xFFFFFFFF, 0xFFFFFFFF, "abcd")},
        {"side above int", rawFile(0x80000000, 1, "abcd")},
        {"side above 65536", rawFile(65537, 1, "abcd")},
        {"more than 2^28 pixels", rawFile(16385, 16384, "abcd")},
    };
    const IntImage original = testimage::fromAscii({"rg", "bw"});
    for (const Case& c : cases) {
        const std::string path = dir.file("hostile.tsr");
        ASSERT_TRUE(writeBytesFile(path, c.bytes));
        IntImage image = original;
        EXPECT_FALSE(readRawImage(path, &image)) << c.name;
        EXPECT_TRUE(testimage::samePixels(image, original)) << c.name;
    }
    IntImage image;
    EXPECT_FALSE(readRawImage(dir.file("missing.tsr"), &image));
    EXPECT_FALSE(readRawImage(dir.path(), &image));
}

TEST(RawImage, WriteFailuresAreReported) {
    TempFolder dir;
    const IntImage small = testimage::fromAscii({"rg"});
    EXPECT_FALSE(writeRawImage(dir.file("no/such/folder.tsr"), &small));
    // A full disk: the header fits the stream's buffer, so only the flush can tell.
    EXPECT_FALSE(writeRawImage("/dev/full", &small));
    IntImage big(512, 512, IntImage::INT_IMG_RGB, IntImage::INT_IMG_16);
    testimage::fillNoise(big, 3);
    EXPECT_FALSE(writeRawImage("/dev/full", &big));
    EXPECT_FALSE(writeRawImage(dir.file("null.tsr"), nullptr));
    // An image the reader would refuse is not written either.
    IntImage tooMany;
    ASSERT_TRUE(tooMany.create(65536, 4097, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8));
    EXPECT_FALSE(writeRawImage(dir.file("many.tsr"), &tooMany));
}

TEST(RawImage, InMemoryBytesMatchTheFile) {
    TempFolder dir;
    IntImage image(5, 3, IntImage::INT_IMG_RGB, IntImage::INT_IMG_16);
    testimage::fillNoise(image, 11);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(encodeRawImage(image, bytes));
    ASSERT_TRUE(writeRawImage(dir.file("same.tsr"), &image));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), readBytesFile(dir.file("same.tsr")));
    int w = 0, h = 0;
    ASSERT_TRUE(parseRawImageHeader(bytes.data(), w, h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
}
