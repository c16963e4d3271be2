// The imaging layer: round trips through each container, orientation, the depth and alpha
// classification, embedded profiles, metadata, failed saves and the hostile file corpus.
#include "std_core/platform/imaging.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The build passes STRENNA_TEST_DATA as the test data folder. The slash is added here, so the
// macro needs no trailing one.
std::string dataFile(const char* name) {
    return std::string(STRENNA_TEST_DATA) + "/imaging/" + name;
}

// A file that cannot be opened yields an empty vector rather than an error, so callers that index
// into the result must have written the file first.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An existing file is truncated, and the stream closes on return, so a decode right after this
// call sees the whole content.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes srgbProfile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // Little CMS is called twice: with a null buffer it reports the size needed, then the second
    // call fills a buffer of exactly that size.
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// A source image in either depth: smooth, so that JPEG keeps it well, with low bytes that are not
// copies of the high ones (a byte-order or high-byte fault changes them), and straight alpha
// that is 0 at (0, 0) under a non-zero colour.
struct Source {
    int width, height, channels, bits;
    std::vector<std::uint16_t> samples16; // the samples as 16 bits, also for 8-bit sources
    std::vector<std::uint8_t> samples8;

    // Samples are appended row by row, pixel by pixel, channel by channel, which is the order at()
    // indexes. For the 7 x 5 sources the largest colour value is 291 + 9000 + 10000 + 18000 =
    // 37291 and the largest alpha 40000, so nothing wraps there; the 64 x 64 source does wrap
    // modulo 65536, which is harmless as its pixels are not compared.
    Source(int w, int h, int c, int b) : width(w), height(h), channels(c), bits(b) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) {
                    std::uint16_t v = k == 3
                                          ? std::uint16_t((x + y) * 4000)
                                          : std::uint16_t(0x0123 + 1500 * x + 2500 * y + 9000 * k);
                    // An 8-bit source keeps the high byte and repeats it in the low one, the value
                    // an 8-bit sample takes when widened by 257. For example 0x2B67 becomes
                    // 0x2B2B, so at() can be compared directly with decoded 16-bit samples.
                    if (b == 8) v = std::uint16_t((v >> 8) * 257);
                    samples16.push_back(v);
                    samples8.push_back(std::uint8_t(v >> 8));
                }
    }

    // The result borrows the vectors of this Source, so the Source must outlive any use of it.
    // Both depths are filled in the constructor, and bits decides which one is handed out.
    ImagePixels pixels() const {
        ImagePixels p;
        p.width = width;
        p.height = height;
        p.channels = channels;
        p.bits = bits;
        p.samples = bits == 16 ? static_cast<const void*>(samples16.data()) : samples8.data();
        return p;
    }

    // A three-channel source has no alpha sample to look up, so k == 3 answers fully opaque, which
    // is what the decoder has to fill in.
    std::uint16_t at(int x, int y, int k) const {
        if (k == 3 && channels == 3) return 65535;
        return samples16[(std::size_t(y) * width + x) * channels + k];
    }
};

// Indexed by the layout number of the round-trip loops, whose low bit selects alpha and whose
// second bit selects 16-bit samples. Reordering the names would mislabel failures.
const char* const kLayoutNames[] = {"RGB8", "RGBA8", "RGB16", "RGBA16"};

TEST(Imaging, RoundTripsEveryContainerAndLayout) {
    QTemporaryDir dir;
    for (const char* ext : {"png", "tif", "jpg"}) {
        for (int layout = 0; layout < 4; ++layout) {
            const int channels = layout % 2 ? 4 : 3, bits = layout >= 2 ? 16 : 8;
            const Source src(7, 5, channels, bits);
            // The four layouts of one extension share a path, so each later save also replaces the
            // file of the layout before it.
            const std::string path = dir.filePath(QString("rt.") + ext).toStdString();
            const std::string what = std::string(ext) + " " + kLayoutNames[layout];
            ASSERT_TRUE(encodeImageFile(path, src.pixels(), {})) << what;
            DecodedImage img;
            ASSERT_TRUE(decodeImageFile(path, img)) << what;
            ASSERT_EQ(img.width, 7) << what;
            ASSERT_EQ(img.height, 5) << what;
            ASSERT_EQ(img.rgba.size(), 7u * 5 * 4) << what;
            EXPECT_EQ(img.orientation, 1) << what;
            // JPEG stores neither alpha nor 16-bit samples here, so the four layouts come back as
            // opaque 8-bit images and the colours are compared by overall error instead of
            // exactly.
            if (std::strcmp(ext, "jpg") == 0) {
                EXPECT_EQ(img.bits, 8) << what;
                EXPECT_FALSE(img.hasAlpha) << what;
                double squared = 0;
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 7; ++x)
                        for (int k = 0; k < 3; ++k) {
                            // Both sides are reduced to their high byte, so the error is measured
                            // in 8-bit levels and fits the peak of 255 used below.
                            const double d = double(img.rgba[(y * 7 + x) * 4 + k] >> 8) -
                                             double(src.at(x, y, k) >> 8);
                            squared += d * d;
                        }
                // The squared error is averaged over 7 x 5 x 3 = 105 samples, and the tiny addend
                // avoids a division by zero for a perfect match. The 35 dB limit corresponds to a
                // mean squared error of about 20.6, or roughly 4.5 levels per sample.
                const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (7 * 5 * 3) + 1e-9));
                EXPECT_GT(psnr, 35.0) << what;
                continue;
            }
            EXPECT_EQ(img.bits, bits) << what;
            EXPECT_EQ(img.hasAlpha, channels == 4) << what;
            // Lossless containers must return the exact samples, including the colour at (0, 0),
            // where alpha is 0. A codec path that premultiplies or clears transparent pixels would
            // lose that colour.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(img.rgba[(y * 7 + x) * 4 + k], src.at(x, y, k))
                            << what << " at " << x << "," << y << " sample " << k;
        }
    }
}

TEST(Imaging, EmbeddedProfileComesBack) {
    QTemporaryDir dir;
    const Bytes icc = srgbProfile();
    // An ICC header alone takes 128 bytes, so a larger result shows that Little CMS produced tags
    // as well and the comparisons below are not made between empty vectors.
    ASSERT_GT(icc.size(), 128u);
    const Source src(4, 3, 3, 8);
    for (const char* ext : {"png", "tif", "jpg"}) {
        const std::string path = dir.filePath(QString("icc.") + ext).toStdString();
        ImageEncodeOptions options;
        options.iccProfile = icc;
        ASSERT_TRUE(encodeImageFile(path, src.pixels(), options)) << ext;
        DecodedImage img;
        ASSERT_TRUE(decodeImageFile(path, img)) << ext;
        // The profile has to come back byte for byte, not merely as an equivalent one, whatever
        // way the container splits or compresses it.
        EXPECT_EQ(img.iccProfile, icc) << ext;
    }
    // A JPEG told its EXIF colour space names it there instead of carrying the profile.
    const std::string path = dir.filePath("exifspace.jpg").toStdString();
    ImageEncodeOptions options;
    options.iccProfile = icc;
    // The same profile is supplied again, so the empty profile after decoding can be put down to
    // this option and not to missing input.
    options.exifColorSpace = 3;
    ASSERT_TRUE(encodeImageFile(path, src.pixels(), options));
    DecodedImage img;
    ASSERT_TRUE(decodeImageFile(path, img));
    EXPECT_TRUE(img.iccProfile.empty());
}

// The 3 x 2 grid "a b c / d e f" in each orientation, as rows of cell letters.
struct OrientationCase {
    // rows lists the cells as they must appear after the orientation is applied, read row by row
    // at width x height. Orientation 6 turns "abc / def" a quarter clockwise into "da / eb / fc",
    // hence 2 x 3 and "daebfc".
    int orientation;
    int width, height;
    const char* rows;
};
// Orientations 1 to 4 keep the 3 x 2 shape, while 5 to 8 exchange rows and columns and so give 2 x
// 3.
const OrientationCase kOrientations[] = {
    {1, 3, 2, "abcdef"}, {2, 3, 2, "cbafed"}, {3, 3, 2, "fedcba"}, {4, 3, 2, "defabc"},
    {5, 2, 3, "adbecf"}, {6, 2, 3, "daebfc"}, {7, 2, 3, "fcebda"}, {8, 2, 3, "cfbead"},
};

// Little-endian TIFF IFD entries whose values fit in four bytes, and a writer that puts the
// pixel bytes right after the header.
struct TiffEntry {
    // Type 3 is a 16-bit SHORT and type 4 a 32-bit LONG in TIFF. handTiff uses the type to decide
    // how the value field is written.
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// Just the low 16 bits are written and higher bits are dropped, which put32 relies on when it
// splits its value into two halves, low half first.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One strip, uncompressed, at offset 8. bitsPerSample applies to every sample; for more than
// two samples its values are stored after the IFD.
Bytes handTiff(std::uint32_t w, std::uint32_t h, std::uint16_t spp, std::uint16_t bits,
               std::uint16_t photometric, const Bytes& data, std::vector<TiffEntry> more = {}) {
    // TIFF wants the IFD on an even offset, so odd pixel data is followed by one padding byte.
    // Eighteen data bytes give 8 + 18 = 26, and a single byte gives 8 + 1 + 1 = 10.
    const std::uint32_t ifdAt = 8 + std::uint32_t(data.size() + (data.size() & 1));
    std::vector<TiffEntry> e = {
        {256, 4, 1, w},   {257, 4, 1, h},           {258, 3, spp, bits},
        {259, 3, 1, 1},   {262, 3, 1, photometric}, {273, 4, 1, 8},
        {277, 3, 1, spp}, {278, 4, 1, h},           {279, 4, 1, std::uint32_t(data.size())}};
    e.insert(e.end(), more.begin(), more.end());
    // TIFF requires IFD entries in ascending tag order, so extra tags are merged by sorting: 274
    // lands between 273 and 277, and 338 at the end.
    std::sort(e.begin(), e.end(),
              [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // The tail starts after the two-byte entry count, twelve bytes per entry and the four-byte
    // offset of the next IFD. With 18 data bytes and ten entries it is 26 + 2 + 120 + 4 = 152.
    const std::uint32_t tailAt = ifdAt + 2 + 12 * std::uint32_t(e.size()) + 4;
    Bytes b = {'I', 'I', 42, 0};
    put32(b, ifdAt);
    b.insert(b.end(), data.begin(), data.end());
    // This byte has to match the rounding in ifdAt, or the offset already written in the header
    // would miss the IFD.
    if (data.size() & 1) b.push_back(0);
    put16(b, std::uint32_t(e.size()));
    for (const TiffEntry& t : e) {
        put16(b, t.tag);
        put16(b, t.type);
        put32(b, t.count);
        // Three or more 16-bit depths exceed the four-byte value field, so the entry holds an
        // offset to them instead. Two depths fill the field exactly, and a single one takes the
        // general SHORT branch, with its value in the low two bytes and zeros above.
        if (t.tag == 258 && spp > 2)
            put32(b, tailAt);
        else if (t.tag == 258 && spp == 2)
            put16(b, bits), put16(b, bits);
        else if (t.type == 3)
            put32(b, t.value & 0xFFFF);
        else
            put32(b, t.value);
    }
    // A next-IFD offset of zero ends the chain, so the file holds one image. The depths pointed to
    // by tailAt must follow immediately.
    put32(b, 0);
    if (spp > 2)
        for (int i = 0; i < spp; ++i) put16(b, bits);
    return b;
}

// Grey level of each cell of the grid: a=20 .. f=220.
std::uint16_t cellGrey(char cell) {
    return std::uint16_t(20 + 40 * (cell - 'a'));
}

TEST(Imaging, TiffOrientationTagIsApplied) {
    QTemporaryDir dir;
    Bytes rgb;
    // Adding k makes the three channels of a cell differ, so swapped channels fail the test as
    // surely as misplaced pixels do.
    for (char cell : std::string("abcdef"))
        for (int k = 0; k < 3; ++k) rgb.push_back(std::uint8_t(cellGrey(cell) + k));
    for (const OrientationCase& c : kOrientations) {
        const std::string path = dir.filePath("o.tif").toStdString();
        writeBytes(path, handTiff(3, 2, 3, 8, 2, rgb, {{274, 3, 1, std::uint32_t(c.orientation)}}));
        DecodedImage img;
        ASSERT_TRUE(decodeImageFile(path, img)) << c.orientation;
        EXPECT_EQ(img.orientation, c.orientation);
        ASSERT_EQ(img.width, c.width) << c.orientation;
        ASSERT_EQ(img.height, c.height) << c.orientation;
        // The output is tightly packed at the oriented width, so cell i of rows is simply pixel i.
        // Its expected value is the 8-bit level widened by 257: cell a in red is 20 x 257 = 5140.
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(img.rgba[i * 4 + k], (cellGrey(c.rows[i]) + k) * 257)
                    << "orientation " << c.orientation << " pixel " << i;
    }
}

// Our JPEG of the grid, each cell an 8 x 8 block of flat grey (which JPEG keeps nearly exactly),
// with an EXIF block carrying orientation e spliced in after the start marker.
Bytes orientedJpeg(const std::string& path, int e) {
    std::vector<std::uint8_t> grey(24 * 16 * 3);
    // The cell index is the block row times three plus the block column: pixel (17, 9) gives 1 x 3
    // + 2 = 5, which is f. Cell borders coincide with the 8 x 8 blocks JPEG transforms, so no luma
    // block mixes two greys.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            for (int k = 0; k < 3; ++k)
                grey[(y * 24 + x) * 3 + k] = std::uint8_t(cellGrey("abcdef"[(y / 8) * 3 + x / 8]));
    // channels and bits keep their defaults, which must describe 8-bit RGB to match the three
    // bytes per pixel in the buffer.
    ImagePixels p;
    p.width = 24;
    p.height = 16;
    p.samples = grey.data();
    EXPECT_TRUE(encodeImageFile(path, p, {}));
    Bytes jpeg = readBytes(path);
    // After the "Exif" marker and two zeros comes a big-endian TIFF with its IFD at offset 8. The
    // IFD has one entry, tag 0x0112 (Orientation), type SHORT, count 1 and value e, then two
    // filler bytes and a zero next-IFD offset.
    Bytes exif = {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
                  8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, std::uint8_t(e),
                  0,   0,   0,   0,    0,    0};
    // The APP1 length counts its own two bytes, so the 32-byte block gives 34. The high length
    // byte is fixed at zero, which limits the block to 253 bytes if it is ever extended.
    Bytes app1 = {0xFF, 0xE1, 0, std::uint8_t(exif.size() + 2)};
    app1.insert(app1.end(), exif.begin(), exif.end());
    // The first two bytes of a JPEG are the start marker FF D8, and the segment has to come after
    // them.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

TEST(Imaging, JpegExifOrientationIsApplied) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("o.jpg").toStdString();
    for (const OrientationCase& c : kOrientations) {
        // orientedJpeg first saves the untagged image at this same path and reads it back; only
        // then does writeBytes overwrite it with the tagged version.
        writeBytes(path, orientedJpeg(path, c.orientation));
        DecodedImage img;
        ASSERT_TRUE(decodeImageFile(path, img)) << c.orientation;
        EXPECT_EQ(img.orientation, c.orientation);
        ASSERT_EQ(img.width, c.width * 8) << c.orientation;
        ASSERT_EQ(img.height, c.height * 8) << c.orientation;
        for (int i = 0; i < 6; ++i) {
            // The sample is taken near the middle of the 8 x 8 cell, away from its edges. In a 2 x
            // 3 result, cell 3 is column 1, row 1, so the point is (12, 12).
            const int cx = (i % c.width) * 8 + 4, cy = (i / c.width) * 8 + 4;
            const int got = img.rgba[(std::size_t(cy) * img.width + cx) * 4] >> 8;
            // Neighbouring letters are 40 levels apart, so a tolerance of 3 absorbs JPEG loss
            // without letting one cell pass for another.
            EXPECT_NEAR(got, cellGrey(c.rows[i]), 3)
                << "orientation " << c.orientation << " cell " << i;
        }
    }
}

TEST(Imaging, MetadataOrientationIsWrittenAndSkipsWhatCannotBeStored) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("meta.jpg").toStdString();
    const Source src(6, 2, 3, 8);
    ImageEncodeOptions options;
    // The list mixes an orientation that must be stored with entries that have no place in the
    // file, among them unknown names. The save still has to succeed, and the bad entries must not
    // keep the good one from being written.
    options.metadata = {{"System.Photo.Orientation", std::int64_t(6)},
                        {"System.Photo.MakerNote", Bytes{1, 2, 3}},
                        {"System.No.Such.Property", std::string("x")},
                        {"Exif.Image.NoSuchTag", std::int64_t(1)},
                        {"Exif.Image.Artist", std::string("Strenna")}};
    ASSERT_TRUE(encodeImageFile(path, src.pixels(), options));
    DecodedImage img;
    ASSERT_TRUE(decodeImageFile(path, img));
    EXPECT_EQ(img.orientation, 6);
    // The file stores 6 x 2 pixels, and orientation 6 swaps the sides on loading, so the sizes
    // show that the tag was both written and applied.
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 6);
}

TEST(Imaging, DepthAndAlphaClassification) {
    QTemporaryDir dir;
    // Opaque RGBA loads without alpha; one pixel at 254 brings alpha in.
    std::vector<std::uint8_t> rgba(3 * 2 * 4, 255);
    ImagePixels p;
    p.width = 3;
    p.height = 2;
    p.channels = 4;
    p.samples = rgba.data();
    const std::string path = dir.filePath("alpha.png").toStdString();
    DecodedImage img;
    ASSERT_TRUE(encodeImageFile(path, p, {}));
    ASSERT_TRUE(decodeImageFile(path, img));
    EXPECT_FALSE(img.hasAlpha);
    // Index 4 * 4 + 3 is the alpha of pixel 4, at (1, 1) in the 3-wide image. p points into this
    // vector, so the next save picks up the change without p being set again.
    rgba[4 * 4 + 3] = 254;
    ASSERT_TRUE(encodeImageFile(path, p, {}));
    ASSERT_TRUE(decodeImageFile(path, img));
    EXPECT_TRUE(img.hasAlpha);
    EXPECT_EQ(img.rgba[4 * 4 + 3], 254 * 257);

    // 16-bit grey is an 8-bit image; its samples keep their value until they are narrowed.
    ASSERT_TRUE(decodeImageFile(dataFile("grey16.png"), img));
    EXPECT_EQ(img.bits, 8);
    EXPECT_FALSE(img.hasAlpha);
    // Two grey pixels, each copied to the three colour channels with full alpha. 65279 is 0xFEFF,
    // which is not a multiple of 257, so a decoder that narrowed to 8 bits and widened again would
    // not reproduce it.
    const std::uint16_t expectGrey[8] = {65279, 65279, 65279, 65535, 257, 257, 257, 65535};
    EXPECT_EQ(img.rgba, std::vector<std::uint16_t>(expectGrey, expectGrey + 8));
    // Grey with alpha at 16 bits stays 16-bit.
    Bytes ga = {0x34, 0x12, 0x00, 0x80}; // grey 0x1234, alpha 0x8000, little-endian
    // Photometric 1 means that zero is black, and tag 338 (ExtraSamples) with value 2 marks the
    // second sample as straight alpha, so the grey must come through undivided.
    writeBytes(path + ".tif", handTiff(1, 1, 2, 16, 1, ga, {{338, 3, 1, 2}}));
    ASSERT_TRUE(decodeImageFile(path + ".tif", img));
    EXPECT_EQ(img.bits, 16);
    EXPECT_TRUE(img.hasAlpha);
    const std::uint16_t expectGa[4] = {0x1234, 0x1234, 0x1234, 0x8000};
    EXPECT_EQ(img.rgba, std::vector<std::uint16_t>(expectGa, expectGa + 4));

    // floor(v × 255 / 65535) is floor(v / 257): below the high byte just under multiples of 257
    // (257 × 254 = 65278, so 65277 gives 253 where its high byte is 254) and at 256.
    struct Narrow {
        std::uint16_t in;
        std::uint8_t out;
    };
    for (const Narrow n :
         {Narrow{65535, 255}, {65279, 254}, {65278, 254}, {65277, 253}, {257, 1}, {256, 0}, {0, 0}})
        EXPECT_EQ(sample16To8(n.in), n.out) << n.in;
}

TEST(Imaging, PngLayoutsTheEncoderNeverWrites) {
    DecodedImage img;
    // Palette with tRNS: red at alpha 128, opaque green.
    ASSERT_TRUE(decodeImageFile(dataFile("palette_trns.png"), img));
    EXPECT_EQ(img.bits, 8);
    EXPECT_TRUE(img.hasAlpha);
    const std::uint16_t expectPalette[8] = {65535, 0, 0, 128 * 257, 0, 65535, 0, 65535};
    EXPECT_EQ(img.rgba, std::vector<std::uint16_t>(expectPalette, expectPalette + 8));
    // Adam7: pixel (x, y) is (40 x, 40 y, 7).
    ASSERT_TRUE(decodeImageFile(dataFile("interlaced.png"), img));
    // Five is the smallest side at which every Adam7 pass holds a pixel, since the second pass
    // starts at column 4 and the third at row 4.
    ASSERT_EQ(img.width, 5);
    ASSERT_EQ(img.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint16_t* px = &img.rgba[std::size_t(y * 5 + x) * 4];
            EXPECT_EQ(px[0], 40 * x * 257);
            EXPECT_EQ(px[1], 40 * y * 257);
            EXPECT_EQ(px[2], 7 * 257);
            EXPECT_EQ(px[3], 65535);
        }
}

TEST(Imaging, TiffAssociatedAlphaIsUnpremultiplied) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("assoc.tif").toStdString();
    // Premultiplied (64, 32, 0) at alpha 128 is straight (128, 64, 0): 64 × 255 / 128 rounded.
    writeBytes(path, handTiff(1, 1, 4, 8, 2, {64, 32, 0, 128}, {{338, 3, 1, 1}}));
    DecodedImage img;
    ASSERT_TRUE(decodeImageFile(path, img));
    // Green shows the rounding too: 32 x 255 / 128 is 63.75 and becomes 64. Alpha itself is just
    // widened, and tag 338 with value 1 is what tells the decoder that the colours are
    // premultiplied.
    const std::uint16_t expect[4] = {128 * 257, 64 * 257, 0, 128 * 257};
    EXPECT_EQ(img.rgba, std::vector<std::uint16_t>(expect, expect + 4));
}

// The reporter callback has no other way to hand its arguments to the test, so the last report is
// kept in these two strings.
std::string reportedText, reportedTitle;
void recordReport(const std::string& text, const std::string& title) {
    reportedText = text;
    reportedTitle = title;
}

TEST(Imaging, UnconvertibleLayoutIsReportedToTheUser) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("mask.tif").toStdString();
    // A transparency mask (photometric 4) is not an image libtiff can convert to RGBA.
    writeBytes(path, handTiff(8, 1, 1, 1, 4, {0xAA}));
    setImagingReporter(recordReport);
    DecodedImage img;
    const ImagingResult r = decodeImageFile(path, img);
    // The reporter is removed before the results are checked, so decodes in later tests do not
    // reach recordReport.
    setImagingReporter(nullptr);
    EXPECT_FALSE(r);
    EXPECT_EQ(reportedText, "Cannot load format 004.");
    EXPECT_EQ(reportedTitle, "Error");
    EXPECT_TRUE(img.rgba.empty());
}

TEST(Imaging, OtherFormatsGoThroughQt) {
    QTemporaryDir dir;
    // A 2 x 1 24-bit BMP, bottom-up rows of B, G, R padded to 4 bytes: red, then blue.
    Bytes bmp = {'B', 'M'};
    // The file header takes 14 bytes, the info header 40 and the pixels 8, so the file size is 62
    // and the pixel data begins at 54. The six zero words further down complete the info header,
    // starting with no compression.
    put32(bmp, 14 + 40 + 8);
    put32(bmp, 0);
    put32(bmp, 14 + 40);
    put32(bmp, 40);
    put32(bmp, 2);
    put32(bmp, 1);
    put16(bmp, 1);
    put16(bmp, 24);
    for (int i = 0; i < 6; ++i) put32(bmp, 0);
    // Red is stored as 0, 0, 255 and blue as 255, 0, 0. The last two zeros pad the six-byte row to
    // eight.
    for (std::uint8_t b : {0, 0, 255, 255, 0, 0, 0, 0}) bmp.push_back(b);
    const std::string path = dir.filePath("two.bmp").toStdString();
    writeBytes(path, bmp);
    DecodedImage img;
    ASSERT_TRUE(decodeImageFile(path, img));
    EXPECT_EQ(img.bits, 8);
    EXPECT_FALSE(img.hasAlpha);
    const std::uint16_t expect[8] = {65535, 0, 0, 65535, 0, 0, 65535, 65535};
    EXPECT_EQ(img.rgba, std::vector<std::uint16_t>(expect, expect + 8));
}

// ru_maxrss is a high-water mark that does not fall when memory is freed, and Linux reports it in
// kilobytes. The difference of two readings thus shows how far the peak rose between them.
long peakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(Imaging, HostileFilesFailQuickly) {
    QTemporaryDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"zero.png", "text.png", "truncated.png", "badcrc.png", "huge.png",
                             "bomb.png", "huge.tif", "shortstrip.tif", "badifd.tif", "huge.jpg",
                             "truncated.jpg", "marker_gap.jpg", "qt_jpeg_bomb.jpg"})
        paths.push_back(dataFile(name));
    // Our own JPEG cut in half, and a missing file.
    const std::string cut = dir.filePath("cut.jpg").toStdString();
    const Source src(64, 64, 3, 8);
    ASSERT_TRUE(encodeImageFile(cut, src.pixels(), {}));
    Bytes jpeg = readBytes(cut);
    // Half of the file keeps the start of a valid JPEG but loses the end of its image data, so the
    // decoder has to notice the missing part and not just a bad header.
    jpeg.resize(jpeg.size() / 2);
    writeBytes(cut, jpeg);
    paths.push_back(cut);
    paths.push_back(dir.filePath("missing.png").toStdString());
    // Several files declare gigabytes of pixels; none may get them.
    const long peakBefore = peakKilobytes();
    for (const std::string& path : paths) {
        // A fresh image for each path makes the emptiness check meaningful: pixels left by an
        // earlier file could otherwise hide or fake a result.
        DecodedImage img;
        const auto start = std::chrono::steady_clock::now();
        const ImagingResult r = decodeImageFile(path, img);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(r) << path;
        EXPECT_FALSE(r.message.empty()) << path;
        EXPECT_TRUE(img.rgba.empty() && img.width == 0) << path;
        EXPECT_LT(seconds, 2.0) << path;
    }
    // 256L << 10 is 262144 kilobytes, or 256 MiB. The limit covers the whole run, so a failure
    // here does not say which file raised the peak.
    EXPECT_LT(peakKilobytes() - peakBefore, 256L << 10);
}

// Qt's readers, which share no code with ours, see the same pixels in what we write.
TEST(Imaging, AnotherReaderSeesTheSamePixels) {
    QTemporaryDir dir;
    // Qt reads TIFF through an optional plugin, so without it that container is skipped instead of
    // failing.
    const bool qtReadsTiff = QImageReader::supportedImageFormats().contains("tiff");
    for (const char* ext : {"png", "tif", "jpg"}) {
        if (std::strcmp(ext, "tif") == 0 && !qtReadsTiff) continue;
        for (int layout = 0; layout < 4; ++layout) {
            const int channels = layout % 2 ? 4 : 3, bits = layout >= 2 ? 16 : 8;
            const Source src(7, 5, channels, bits);
            const std::string path = dir.filePath(QString("other.") + ext).toStdString();
            const std::string what = std::string(ext) + " " + kLayoutNames[layout];
            ASSERT_TRUE(encodeImageFile(path, src.pixels(), {})) << what;
            DecodedImage ours;
            ASSERT_TRUE(decodeImageFile(path, ours)) << what;
            // Format_RGBA64 holds 16-bit samples with straight alpha, the same form as ours. A
            // file Qt cannot read gives a null image, whose width of 0 stops the test at the next
            // check.
            const QImage theirs =
                QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGBA64);
            ASSERT_EQ(theirs.width(), 7) << what;
            ASSERT_EQ(theirs.height(), 5) << what;
            // JPEG readers may upsample chroma differently; lossless containers agree exactly.
            const int tolerance = std::strcmp(ext, "jpg") == 0 ? 2 * 257 : 0;
            for (int y = 0; y < 5; ++y) {
                const QRgba64* row = reinterpret_cast<const QRgba64*>(theirs.constScanLine(y));
                for (int x = 0; x < 7; ++x) {
                    const std::uint16_t* px = &ours.rgba[std::size_t(y * 7 + x) * 4];
                    const int q[4] = {row[x].red(), row[x].green(), row[x].blue(), row[x].alpha()};
                    for (int k = 0; k < 4; ++k)
                        ASSERT_LE(std::abs(q[k] - int(px[k])), tolerance)
                            << what << " at " << x << "," << y << " sample " << k;
                }
            }
        }
    }
}

TEST(Imaging, FailedSaveLeavesNothingBehind) {
    QTemporaryDir dir;
    const Source src(4, 4, 4, 8);
    // The target is a folder: the finished file cannot replace it.
    const std::string folder = dir.filePath("taken.png").toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    EXPECT_FALSE(encodeImageFile(folder, src.pixels(), {}));
    // Comparing the whole listing also catches a temporary file left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"taken.png"});
    // No folder to write in: the encoder cannot start, and says so on standard output.
    testing::internal::CaptureStdout();
    const ImagingResult r =
        encodeImageFile(dir.filePath("none/x.tif").toStdString(), src.pixels(), {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SORRY - bad format for this format\n");
    EXPECT_FALSE(r);
    // A layout the encoders do not take.
    ImagePixels bad = src.pixels();
    // bad is a copy that still points at the samples of src; the channel count is the one thing
    // changed, so it is the cause of the refusal.
    bad.channels = 2;
    EXPECT_FALSE(encodeImageFile(dir.filePath("bad.png").toStdString(), bad, {}));
    // A save over an existing file replaces it.
    const std::string old = dir.filePath("old.png").toStdString();
    // A hundred letters x are no image, so the decode at the end succeeds only if the old content
    // is really gone.
    writeBytes(old, Bytes(100, 'x'));
    ASSERT_TRUE(encodeImageFile(old, src.pixels(), {}));
    DecodedImage img;
    EXPECT_TRUE(decodeImageFile(old, img));
}

TEST(Imaging, FormatComesFromContentAndContainerFromExtension) {
    struct Sniff {
        Bytes head;
        ImageFileFormat format;
    };
    // The heads probe the borders of the detection: a PNG signature one byte short, and a TIFF
    // mark whose byte order contradicts its letters, are both OTHER. The heads with an IFD end
    // right after its single entry, at 8 + 2 + 12 = 22 bytes, so detection must work without a
    // next-IFD offset.
    const Sniff sniffs[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, IMAGE_FORMAT_PNG},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, IMAGE_FORMAT_OTHER},
        {{0xFF, 0xD8, 0xFF, 0xE0}, IMAGE_FORMAT_JPEG},
        {{'I', 'I', 42, 0}, IMAGE_FORMAT_TIFF},
        {{'M', 'M', 0, 42}, IMAGE_FORMAT_TIFF},
        {{'I', 'I', 43, 0}, IMAGE_FORMAT_TIFF},
        {{'M', 'M', 42, 0}, IMAGE_FORMAT_OTHER},
        {{'G', 'I', 'F', '8', '9', 'a'}, IMAGE_FORMAT_GIF},
        {{'G', 'I', 'F', '8', '8', 'a'}, IMAGE_FORMAT_OTHER},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, IMAGE_FORMAT_HEIF},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1'}, IMAGE_FORMAT_HEIF},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' '}, IMAGE_FORMAT_CAMERA_RAW},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}, IMAGE_FORMAT_OTHER},
        {{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M'}, IMAGE_FORMAT_CAMERA_RAW},
        {{'I', 'I', 'R', 'O', 8, 0, 0, 0}, IMAGE_FORMAT_CAMERA_RAW},
        {{'I', 'I', 'U', 0, 8, 0, 0, 0}, IMAGE_FORMAT_CAMERA_RAW},
        {{'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0}, IMAGE_FORMAT_CAMERA_RAW},
        // TIFF with one IFD entry at offset 8: DNGVersion marks camera raw, Orientation does not.
        {{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0xC6, 1, 0, 4, 0, 0, 0, 1, 4, 0, 0},
         IMAGE_FORMAT_CAMERA_RAW},
        {{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         IMAGE_FORMAT_TIFF},
        // Photometric 32803 (CFA), big-endian.
        {{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x06, 0, 3, 0, 0, 0, 1, 0x80, 0x23, 0, 0},
         IMAGE_FORMAT_CAMERA_RAW},
        {{}, IMAGE_FORMAT_OTHER},
    };
    // The empty head may pass a null pointer with size 0, so the size has to be checked before any
    // byte is read.
    for (const Sniff& s : sniffs)
        EXPECT_EQ(sniffImageFormat(s.head.data(), s.head.size()), s.format) << s.head.size();

    struct Container {
        const char* path;
        ImageContainer container;
    };
    // The text after the last dot of the file name decides, ignoring case. Unknown, empty or
    // absent extensions fall back to JPEG, and a dot in a folder name, as in "a.png/b", does not
    // count.
    const Container containers[] = {
        {"a.png", IMAGE_CONTAINER_PNG},     {"a.PnG", IMAGE_CONTAINER_PNG},
        {"a.tsr.png", IMAGE_CONTAINER_PNG}, {"a.tif", IMAGE_CONTAINER_TIFF},
        {"a.TIFF", IMAGE_CONTAINER_TIFF},   {"a.jpg", IMAGE_CONTAINER_JPEG},
        {"a.bmp", IMAGE_CONTAINER_JPEG},    {"a", IMAGE_CONTAINER_JPEG},
        {"a.png/b", IMAGE_CONTAINER_JPEG},  {"a.", IMAGE_CONTAINER_JPEG},
    };
    for (const Container& c : containers)
        EXPECT_EQ(imageContainerForPath(c.path), c.container) << c.path;
}

} // namespace
