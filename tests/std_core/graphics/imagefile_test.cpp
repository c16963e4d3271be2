// IntImage files: the routing between the raw and the platform codec, the depth and alpha rules
// of a load, round trips through every container and layout, orientation, HEIF and camera raw.
#include "std_core/graphics/imagefile.h"

#include "std_core/graphics/gifreader.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"
#include "std_core/platform/imaging.h"
#include "support/imagebuilder.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The macro must expand to a string literal. Wrapping it in std::string makes the joins below
// string concatenation.
std::string dataFile(const char* name) {
    return std::string(STRENNA_TEST_DATA) + "/imaging/" + name;
}

// Little CMS is asked twice: with a null buffer it only reports the size, then it fills a vector
// of exactly that size. The round-trip test compares these bytes one for one with the profile read
// back.
std::vector<std::uint8_t> srgbProfile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// Smooth (JPEG keeps it well) with distinct channels and low bytes that are not copies of the
// high ones, so that swapped channels or a lost low byte show; alpha 0 at (0, 0).
IntImage smoothImage(int w, int h, int format, int depth) {
    IntImage image(w, h, format, depth);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint16_t p[4];
            // For the 16 x 8 image used below, the largest sample is 291 + 22500 + 17500 + 18000 =
            // 58291, so the colours never wrap and the picture stays smooth. A larger image could
            // pass 65535 and get hard edges.
            for (int k = 0; k < 3; ++k)
                p[k] = std::uint16_t(0x0123 + 1500 * x + 2500 * y + 9000 * k);
            // Alpha does wrap, from x + y = 17 on (68000 becomes 2464), which does no harm because
            // the lossless formats compare it exactly and the JPEG comparison ignores it. No pixel
            // reaches full alpha, so an RGBA image can't be taken for an opaque one when it is
            // loaded.
            p[3] = std::uint16_t((x + y) * 4000);
            image.setPixel16(x, y, p);
        }
    return image;
}

// Peak signal-to-noise ratio in decibels over the three colour channels, with alpha left out. A
// uniform error of 4 gives a mean square of 16 and about 36.1 dB, an error of 5 about 34.2 dB.
// Image a must not be empty, and b must be at least as large, since a's size drives the loops.
double psnr8(const IntImage& a, const IntImage& b) {
    double sum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = testimage::pixel8(a, x, y), q = testimage::pixel8(b, x, y);
            for (int k = 0; k < 3; ++k) sum += (double(p[k]) - q[k]) * (double(p[k]) - q[k]);
        }
    const double mse = sum / (3.0 * a.getWidth() * a.getHeight());
    // Identical images have no error to divide by, so they get a fixed 99, above the thresholds
    // used here.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string rawFile(std::uint32_t w, std::uint32_t h, const std::string& pixels) {
    std::string s = "RGBA8XXXXXXX";
    // Width and height follow the 12-byte tag as four bytes each, low byte first; the shift binds
    // tighter than the mask. A 1 x 1 image with four pixel bytes makes 12 + 8 + 4 = 24 bytes. The
    // pixel string is appended as it is, so the caller must match its length to the size.
    for (std::uint32_t v : {w, h})
        for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
    return s + pixels;
}

} // namespace

// Three containers, four layouts and two file depths make 24 saves. The file depth is set apart
// from the layout's depth, so widening an 8-bit image and narrowing a 16-bit one are both covered.
TEST(ImageFile, RoundTripsEveryContainerLayoutAndDepth) {
    TempFolder dir;
    struct Layout {
        const char* name;
        int format, depth;
    };
    const Layout layouts[] = {{"RGB8", IntImage::INT_IMG_RGB, IntImage::INT_IMG_8},
                              {"RGBA8", IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8},
                              {"RGB16", IntImage::INT_IMG_RGB, IntImage::INT_IMG_16},
                              {"RGBA16", IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16}};
    const std::vector<std::uint8_t> icc = srgbProfile();
    for (const char* ext : {"png", "tif", "jpg"}) {
        const bool jpeg = std::string(ext) == "jpg";
        for (const Layout& layout : layouts)
            for (int bits : {8, 16}) {
                const std::string what =
                    std::string(ext) + " " + layout.name + " bits " + std::to_string(bits);
                const IntImage src = smoothImage(16, 8, layout.format, layout.depth);
                ImageFileInfo info;
                info.bits = bits;
                info.iccProfile = icc;
                // The name depends on the container alone, so each save has to replace the file
                // left by the previous combination.
                const std::string path = dir.file(std::string("out.") + ext);
                ASSERT_TRUE(saveImageFile(path, &src, 93, &info)) << what;
                IntImage back;
                ASSERT_TRUE(loadImageFile(path, &back)) << what;
                ASSERT_EQ(back.getWidth(), 16) << what;
                ASSERT_EQ(back.getHeight(), 8) << what;
                // The profile is checked on a second decode of the same file, because the IntImage
                // filled above is only examined for its pixels, size and layout.
                DecodedImage decoded;
                ASSERT_TRUE(decodeImageFile(path, decoded)) << what;
                EXPECT_EQ(decoded.iccProfile, icc) << what;
                // JPEG comes back as 8-bit RGB whatever layout and depth went in, and its loss
                // rules out an exact comparison. Since the source colours are compared without
                // regard to alpha, blending them with a background on saving would lower the
                // score.
                if (jpeg) {
                    EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGB) << what;
                    EXPECT_EQ(back.getBitDepth(), IntImage::INT_IMG_8) << what;
                    EXPECT_GT(psnr8(src, back), 35.0) << what;
                    continue;
                }
                EXPECT_EQ(back.getPixelFormat(), layout.format) << what;
                // The loaded depth follows the depth asked of the file, not that of the source:
                // RGB8 saved with 16 bits loads as a 16-bit image.
                const bool wide = bits == 16;
                EXPECT_EQ(back.getBitDepth(), wide ? IntImage::INT_IMG_16 : IntImage::INT_IMG_8)
                    << what;
                // 8-bit output holds the high bytes, 16-bit output the samples (8-bit ones × 257).
                bool same = true;
                // The first red sample is 0x0123. A 16-bit source keeps it in a 16-bit file and
                // gives 1 in an 8-bit file; an 8-bit source already holds 1, which reads as 257 in
                // 16 bits. The loops stop at the first difference, so a bad combination reports
                // one failure instead of 128.
                for (int y = 0; y < 8 && same; ++y)
                    for (int x = 0; x < 16 && same; ++x)
                        same = wide
                                   ? testimage::pixel16(back, x, y) == testimage::pixel16(src, x, y)
                                   : testimage::pixel8(back, x, y) == testimage::pixel8(src, x, y);
                EXPECT_TRUE(same) << what;
            }
    }
}

// The format of a loaded image follows its alpha values: all at 255 gives RGB, and a single lower
// one gives RGBA.
TEST(ImageFile, LoadClassifiesAlphaAndNarrowsByFloor) {
    TempFolder dir;
    IntImage opaque = testimage::solid(3, 2, {10, 20, 30, 255});
    ASSERT_TRUE(saveImageFile(dir.file("opaque.png"), &opaque, 100, nullptr));
    IntImage back;
    ASSERT_TRUE(loadImageFile(dir.file("opaque.png"), &back));
    EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGB);
    EXPECT_EQ(testimage::pixel8(back, 2, 1), (testimage::Rgba8{10, 20, 30, 255}));
    // One pixel of the six, one step below opaque, is the smallest change that must keep the alpha
    // channel. The load also reuses an image that is RGB by now, so it has to replace the format
    // too.
    const std::uint8_t almost[4] = {10, 20, 30, 254};
    opaque.setPixel(1, 1, almost);
    ASSERT_TRUE(saveImageFile(dir.file("alpha.png"), &opaque, 100, nullptr));
    ASSERT_TRUE(loadImageFile(dir.file("alpha.png"), &back));
    EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGBA);
    EXPECT_EQ(testimage::pixel8(back, 1, 1), (testimage::Rgba8{10, 20, 30, 254}));

    // 16-bit grey loads as 8 bits: 65279 × 255 / 65535 = 254.0039 gives 254, 257 gives 1.
    ASSERT_TRUE(loadImageFile(dataFile("grey16.png"), &back));
    // The 16-bit colour files of the round-trip test keep their depth; this grey one is narrowed,
    // and its single channel is spread over red, green and blue.
    EXPECT_EQ(back.getBitDepth(), IntImage::INT_IMG_8);
    EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGB);
    EXPECT_EQ(testimage::pixel8(back, 0, 0), (testimage::Rgba8{254, 254, 254, 255}));
    EXPECT_EQ(testimage::pixel8(back, 1, 0), (testimage::Rgba8{1, 1, 1, 255}));

    // A failed load leaves the image as it was.
    const IntImage before = back;
    EXPECT_FALSE(loadImageFile(dir.file("missing.png"), &back));
    EXPECT_TRUE(testimage::samePixels(back, before));
}

TEST(ImageFile, RawExtensionRoutesToTheRawCodec) {
    TempFolder dir;
    const std::string tsr = rawFile(1, 1, std::string("\x01\x02\x03\x04", 4));
    // The three spellings show that the case of the extension does not matter.
    for (const char* name : {"a.tsr", "b.TSR", "c.Tsr"}) {
        ASSERT_TRUE(writeBytesFile(dir.file(name), tsr));
        IntImage image;
        EXPECT_TRUE(loadImageFile(dir.file(name), &image)) << name;
        // Four different bytes pin the channel order, and the alpha of 4 has to arrive unchanged.
        EXPECT_EQ(testimage::pixel8(image, 0, 0), (testimage::Rgba8{1, 2, 3, 4})) << name;
    }
    // Raw bytes under other names reach the platform decoder, which does not know them.
    for (const char* name : {"d.tsr.png", "tsr", "e.tsrz", "f.ts"}) {
        // The names probe the edges of the match: only the last extension counts, a name without a
        // dot has none, and one letter more or less than "tsr" is a different extension.
        ASSERT_TRUE(writeBytesFile(dir.file(name), tsr));
        IntImage image;
        EXPECT_FALSE(loadImageFile(dir.file(name), &image)) << name;
    }
    // And saves: ".TSR" writes the raw format, ".tsr.png" a PNG, no extension a JPEG.
    const IntImage image = testimage::fromAscii({"rg"});
    ASSERT_TRUE(saveImageFile(dir.file("g.TSR"), &image, 100, nullptr));
    EXPECT_EQ(readBytesFile(dir.file("g.TSR")).substr(0, 12), "RGBA8XXXXXXX");
    ASSERT_TRUE(saveImageFile(dir.file("h.tsr.png"), &image, 100, nullptr));
    // A PNG signature starts with a byte outside ASCII, so the letters begin at offset 1.
    EXPECT_EQ(readBytesFile(dir.file("h.tsr.png")).substr(1, 3), "PNG");
    ASSERT_TRUE(saveImageFile(dir.file("noextension"), &image, 100, nullptr));
    // A JPEG stream opens with the two-byte start marker, followed by the 0xFF that introduces the
    // next marker.
    EXPECT_EQ(readBytesFile(dir.file("noextension")).substr(0, 3), "\xFF\xD8\xFF");
    // A null pointer and a 0 x 0 image are both refused with false.
    EXPECT_FALSE(saveImageFile(dir.file("empty.png"), nullptr, 100, nullptr));
    const IntImage empty;
    EXPECT_FALSE(saveImageFile(dir.file("empty.png"), &empty, 100, nullptr));
}

TEST(ImageFile, GifOpensAsItsFirstComposedFrame) {
    for (const char* name : {"disposal3.gif", "all_transparent.gif", "interlace.gif"}) {
        const std::string path = std::string(STRENNA_TEST_DATA) + "/gif/reader/" + name;
        IntImage frame, image;
        // The GIF reader's own first frame serves as the reference, so this test checks that the
        // general loader agrees with it, not that the composition is right.
        ASSERT_TRUE(loadGifFirstFrame(path, frame)) << name;
        ASSERT_TRUE(loadImageFile(path, &image)) << name;
        // The sizes are asserted first because the loops below index both images by the frame's
        // bounds.
        ASSERT_EQ(image.getWidth(), frame.getWidth()) << name;
        ASSERT_EQ(image.getHeight(), frame.getHeight()) << name;
        bool opaque = true, same = true;
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x) {
                // The expected format is worked out from the reference frame: one pixel below 255
                // means RGBA. An RGB image reads back alpha 255, so the pixel comparison holds for
                // either format.
                opaque = opaque && testimage::pixel8(frame, x, y)[3] == 255;
                same = same && testimage::pixel8(frame, x, y) == testimage::pixel8(image, x, y);
            }
        EXPECT_TRUE(same) << name;
        EXPECT_EQ(image.getPixelFormat(), opaque ? IntImage::INT_IMG_RGB : IntImage::INT_IMG_RGBA)
            << name;
    }
}

TEST(ImageFile, MonoImagesSaveTheirGreyInEveryChannel) {
    TempFolder dir;
    IntImage mono(2, 1, IntImage::INT_IMG_MONO, IntImage::INT_IMG_16);
    // A mono image takes its grey from the first sample, so the zeros must not show up in the
    // file. High and low bytes differ, so lost precision is visible: 0x1234 cut to 8 bits would
    // return as 0x1212.
    const std::uint16_t a[4] = {0x1234, 0, 0, 0}, b[4] = {0xFEDC, 0, 0, 0};
    mono.setPixel16(0, 0, a);
    mono.setPixel16(1, 0, b);
    ImageFileInfo info;
    info.bits = 16;
    ASSERT_TRUE(saveImageFile(dir.file("mono.tif"), &mono, 100, &info));
    IntImage back;
    ASSERT_TRUE(loadImageFile(dir.file("mono.tif"), &back));
    EXPECT_EQ(back.getBitDepth(), IntImage::INT_IMG_16);
    EXPECT_EQ(testimage::pixel16(back, 0, 0),
              (std::array<std::uint16_t, 4>{0x1234, 0x1234, 0x1234, 65535}));
    EXPECT_EQ(testimage::pixel16(back, 1, 0),
              (std::array<std::uint16_t, 4>{0xFEDC, 0xFEDC, 0xFEDC, 65535}));
}

TEST(ImageFile, OrientationSixTurnsTheImageAQuarterClockwise) {
    TempFolder dir;
    // 3 x 2 greys (luma only, so JPEG's chroma subsampling cannot blur them).
    const std::uint8_t greys[2][3] = {{0, 50, 100}, {150, 200, 250}};
    // The six levels lie 50 apart, far beyond the tolerance of 3, so a mirrored image or a turn
    // the other way cannot pass.
    IntImage src(3, 2, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t p[4] = {greys[y][x], greys[y][x], greys[y][x], 255};
            src.setPixel(x, y, p);
        }
    const std::vector<ImageMetadataEntry> metadata = {
        {"System.Photo.Orientation", std::int64_t(6)}};
    ImageFileInfo info;
    // The info holds only a pointer, so the metadata vector must outlive the save.
    info.metadata = &metadata;
    ASSERT_TRUE(saveImageFile(dir.file("turn.jpg"), &src, 100, &info));
    // Read row by row, the turned image should be 150, 0, then 200, 50, then 250, 100.
    IntImage back;
    ASSERT_TRUE(loadImageFile(dir.file("turn.jpg"), &back));
    ASSERT_EQ(back.getWidth(), 2);
    ASSERT_EQ(back.getHeight(), 3);
    // Source (x, y) lands at (1 - y, x): the top row becomes the right column.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_NEAR(testimage::pixel8(back, 1 - y, x)[0], greys[y][x], 3) << x << "," << y;
}

TEST(ImageFile, HeifFilesDecode) {
    heif_encoder* encoder = nullptr;
    heif_context* context = heif_context_alloc();
    // Whether HEVC encoding is available depends on how libheif was built. The skip returns from
    // the test at once, so the context has to be freed before it.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok) {
        heif_context_free(context);
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    }
    TempFolder dir;
    // A gentle gradient: HEVC keeps it well at 4:2:0.
    IntImage src(64, 32, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The ranges stay within a byte: red ends at 20 + 189 = 209, green at 40 + 124 = 164
            // and blue at 200 - 126 = 74. A wrap would put a sharp edge into the gradient.
            const std::uint8_t p[4] = {std::uint8_t(20 + 3 * x), std::uint8_t(40 + 4 * y),
                                       std::uint8_t(200 - 2 * x), 255};
            src.setPixel(x, y, p);
        }
    heif_image* image = nullptr;
    ASSERT_EQ(
        heif_image_create(64, 32, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code,
        heif_error_Ok);
    // The plane has to be added before its memory can be fetched.
    heif_image_add_plane(image, heif_channel_interleaved, 64, 32, 8);
    int stride = 0;
    // The library may pad its rows, so the stride can exceed 64 x 3 = 192 bytes and must be used
    // to address each row.
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                plane[y * stride + x * 3 + k] = testimage::pixel8(src, x, y)[k];
    heif_encoder_set_lossy_quality(encoder, 95);
    const std::string path = dir.file("picture.heic");
    // These two checks do not stop the test on failure, so the releases below still run. The file
    // must be written before the context that holds the encoded picture is freed.
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, nullptr, nullptr).code,
              heif_error_Ok);
    EXPECT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);

    IntImage back;
    ASSERT_TRUE(loadImageFile(path, &back));
    EXPECT_EQ(back.getWidth(), 64);
    EXPECT_EQ(back.getHeight(), 32);
    EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGB);
    EXPECT_EQ(back.getBitDepth(), IntImage::INT_IMG_8);
    // 30 dB corresponds to a root mean square error of about 8 levels; the 35 dB asked of JPEG is
    // about 4.5.
    EXPECT_GT(psnr8(src, back), 30.0);

    // Cut short, or a bare box header, it fails.
    std::string bytes = readBytesFile(path);
    ASSERT_TRUE(writeBytesFile(dir.file("cut.heic"), bytes.substr(0, bytes.size() / 2)));
    EXPECT_FALSE(loadImageFile(dir.file("cut.heic"), &back));
    ASSERT_TRUE(writeBytesFile(dir.file("box.heic"), bytes.substr(0, 32)));
    EXPECT_FALSE(loadImageFile(dir.file("box.heic"), &back));
}

TEST(ImageFile, CameraRawFilesDecode) {
    TempFolder dir;
    // A linear (already demosaiced) DNG: 16-bit RGB, a grey left half and a white right half.
    const std::string path = dir.file("photo.dng");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const int w = 64, h = 32;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 34892);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole image forms a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_MAKE, "Strenna");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test");
    const std::uint8_t version[4] = {1, 4, 0, 0};
    // The DNG version tag is what marks a TIFF as a DNG. Its four bytes are passed by pointer, as
    // libtiff's variadic call does not check argument types.
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Strenna Test");
    std::vector<std::uint16_t> row(w * 3);
    // Columns 0 to 31 get 16384, a quarter of full scale, and columns 32 to 63 get 65535. The same
    // row is written for every line.
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[x * 3 + k] = x < w / 2 ? 16384 : 65535;
    for (int y = 0; y < h; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    // Closing writes the TIFF directory, so the file is complete only after this call.
    TIFFClose(tif);

    {
        // The type is recognised from the bytes alone, without the file name.
        const std::string bytes = readBytesFile(path);
        EXPECT_EQ(
            sniffImageFormat(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            IMAGE_FORMAT_CAMERA_RAW);
    }
    IntImage back;
    ASSERT_TRUE(loadImageFile(path, &back));
    EXPECT_EQ(back.getWidth(), w);
    EXPECT_EQ(back.getHeight(), h);
    EXPECT_EQ(back.getPixelFormat(), IntImage::INT_IMG_RGB);
    EXPECT_EQ(back.getBitDepth(), IntImage::INT_IMG_16);
    // The processing may tone the greys, but the right half stays the brighter.
    EXPECT_GT(testimage::pixel16(back, w - 2, h / 2)[1], testimage::pixel16(back, 1, h / 2)[1]);
}
