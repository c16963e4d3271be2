// MediaWriter files read back with libavformat: container, codec, timing, colour and the
// failure paths. Expected samples come from the BT.601 limited-range formulas.
#include "std_core/platform/media.h"

#include "support/filesizelimit.h"
#include "support/mediaprobe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mediaprobe::Probe;
using mediaprobe::probe;

// Channels run from 0 to 255 and are held as int so that the formulas below can go negative before
// their offset is added.
struct Rgb {
    int r, g, b;
};

// Y, U, V of an RGB colour, as an 8-bit BT.601 limited-range encoder produces them.
int lumaOf(Rgb c) {
    // The result is cut, not rounded: red gives 0.257 x 255 + 16 = 81.5 and so 81, white gives
    // 235. The tolerance of 3 in the tests absorbs this.
    return int(0.257 * c.r + 0.504 * c.g + 0.098 * c.b + 16);
}
// The three weights sum to zero, here and in crOf, so greys land at about 128. Blue gives 0.439 x
// 255 + 128, which is cut to 239.
int cbOf(Rgb c) {
    return int(-0.148 * c.r - 0.291 * c.g + 0.439 * c.b + 128);
}
int crOf(Rgb c) {
    return int(0.439 * c.r - 0.368 * c.g - 0.071 * c.b + 128);
}

// An RGBA frame of one colour, with an optional square of another at (sx, sy).
struct RgbaFrame {
    int width, height;
    std::vector<std::uint8_t> bytes;

    RgbaFrame(int w, int h, Rgb fill) : width(w), height(h), bytes(std::size_t(w * h * 4)) {
        paint(0, 0, w, h, fill);
    }
    // The square is clipped at the right and bottom edges but not at the left and top, so x0 and
    // y0 must not be negative.
    void paint(int x0, int y0, int w, int h, Rgb c) {
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            for (int x = x0; x < std::min(width, x0 + w); ++x) {
                std::uint8_t* p = &bytes[std::size_t((y * width + x) * 4)];
                p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
                p[3] = 255;
            }
    }
    // The frame points into bytes, so this object has to live until the write returns. A temporary
    // inside the call expression lives long enough.
    MediaFrame frame() const { return {bytes.data(), width, height, width * 4, MEDIA_PIXEL_RGBA8}; }
};

// A slot lasts 10000 / 40000 = 0.25 seconds. The bit rate grows with the area, 30720 for 64 x 48,
// and the LL suffix keeps the product in 64 bits. With a GOP size of 1 no frame depends on
// another.
MediaWriterSettings settingsFor(int w, int h) {
    MediaWriterSettings s;
    s.width = w;
    s.height = h;
    s.frameDurationValue = 10000; // four frames per second
    s.frameDurationTimescale = 40000;
    s.videoBitRate = 10LL * w * h;
    s.gopSize = 1;
    return s;
}

class MediaWriterTest : public ::testing::Test {
protected:
    // Each test gets its own folder, which is removed with its contents when the fixture is
    // destroyed. file() merely builds a path and creates nothing.
    QTemporaryDir dir;
    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }
};

TEST_F(MediaWriterTest, WritesEachContainerAtEvenAndOddSizes) {
    struct Case {
        const char* name;
        const char* brand;
        int width, height;
    };
    const Case cases[] = {
        {"a.mov", "qt  ", 64, 48}, {"b.mp4", "isom", 64, 48}, {"c.m4v", "M4V ", 64, 48},
        {"d.MOV", "qt  ", 63, 47}, {"e.mp4", "isom", 63, 47}, {"f.m4v", "M4V ", 63, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaWriter writer;
        ASSERT_TRUE(writer.open(file(c.name), settingsFor(c.width, c.height)));
        // Clearing the lowest bit rounds down to even, 63 to 62 and 47 to 46, because 4:2:0 chroma
        // covers pixel blocks of 2 x 2. The frames are still handed over at their full odd size.
        EXPECT_EQ(writer.width(), c.width & ~1);
        EXPECT_EQ(writer.height(), c.height & ~1);
        for (int i = 0; i < 16; ++i) {
            RgbaFrame f(c.width, c.height, {40, 40, 40});
            // The square moves with i, so successive frames differ and the encoder is not fed
            // sixteen copies of one picture.
            f.paint(i * 3, i * 2, 8, 8, {250, 200, 20});
            EXPECT_TRUE(writer.writeVideoFrame(f.frame(), i)) << i;
        }
        const MediaResult done = writer.finish();
        EXPECT_TRUE(done) << done.message;
        EXPECT_FALSE(writer.isOpen());

        const Probe p = probe(file(c.name));
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(p.majorBrand, c.brand);
        EXPECT_EQ(p.codec, AV_CODEC_ID_H264);
        EXPECT_EQ(p.profile, FF_PROFILE_H264_MAIN);
        EXPECT_EQ(p.pixelFormat, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(p.width, c.width & ~1);
        EXPECT_EQ(p.height, c.height & ~1);
        EXPECT_EQ(p.range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(p.matrix, AVCOL_SPC_SMPTE170M);
        EXPECT_EQ(p.primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(p.transfer, AVCOL_TRC_BT709);
        ASSERT_EQ(p.videoSeconds.size(), 16u);
        // Frame i starts at i x 0.25 seconds. The last one starts at 3.75 and must keep its own
        // full slot, which makes the duration 4.0.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.videoSeconds[std::size_t(i)], i * 0.25, 1e-9);
        EXPECT_NEAR(p.videoDuration, 4.0, 1e-9);
        EXPECT_EQ(p.audioCodec, AV_CODEC_ID_NONE);
    }
}

// A wrong range or matrix moves these colours by far more than the tolerance.
TEST_F(MediaWriterTest, SolidColoursDecodeToTheirLimitedRangeSamples) {
    const Rgb colours[] = {{128, 128, 128}, {255, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 0, 0}};
    for (const MediaPixelFormat format : {MEDIA_PIXEL_RGBA8, MEDIA_PIXEL_BGRA8, MEDIA_PIXEL_YUY2}) {
        for (const Rgb c : colours) {
            SCOPED_TRACE(testing::Message()
                         << "format " << format << " colour " << c.r << "," << c.g << "," << c.b);
            const std::string path = file("solid.mp4");
            MediaWriter writer;
            ASSERT_TRUE(writer.open(path, settingsFor(32, 32)));
            std::vector<std::uint8_t> bytes;
            MediaFrame frame{nullptr, 32, 32, 0, format};
            if (format == MEDIA_PIXEL_YUY2) {
                // YUY2 packs two pixels into four bytes: luma, Cb, luma, Cr. Both pixels of the
                // pair share one colour here, so 32 x 16 pairs fill the frame at 64 bytes per row.
                const std::uint8_t pair[4] = {std::uint8_t(lumaOf(c)), std::uint8_t(cbOf(c)),
                                              std::uint8_t(lumaOf(c)), std::uint8_t(crOf(c))};
                for (int i = 0; i < 32 * 16; ++i) bytes.insert(bytes.end(), pair, pair + 4);
                frame.stride = 64;
            } else {
                // Red and blue trade places for BGRA, so a writer that confused the two orders
                // would fail on pure red and pure blue.
                const bool bgr = format == MEDIA_PIXEL_BGRA8;
                const std::uint8_t pixel[4] = {std::uint8_t(bgr ? c.b : c.r), std::uint8_t(c.g),
                                               std::uint8_t(bgr ? c.r : c.b), 255};
                for (int i = 0; i < 32 * 32; ++i) bytes.insert(bytes.end(), pixel, pixel + 4);
                frame.stride = 128;
            }
            // The pointer is taken after the buffer is complete, as growing the vector may move
            // its storage.
            frame.data = bytes.data();
            ASSERT_TRUE(writer.writeVideoFrame(frame, 0));
            ASSERT_TRUE(writer.finish());
            const Probe p = probe(path);
            ASSERT_FALSE(p.y.empty());
            EXPECT_NEAR(p.lumaAt(16, 16), lumaOf(c), 3);
            EXPECT_NEAR(p.cbAt(16, 16), cbOf(c), 3);
            EXPECT_NEAR(p.crAt(16, 16), crOf(c), 3);
        }
    }
}

// The chroma of a 4:2:2 row pair is the mean of both rows.
TEST_F(MediaWriterTest, Yuy2ChromaIsAveragedOverRowPairs) {
    const std::string path = file("stripes.mov");
    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(32, 32)));
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 32; ++y)
        for (int j = 0; j < 16; ++j) {
            // Even rows carry Cb 100 and Cr 120, odd rows 160 and 80, so the means are 130 and
            // 100. Taking one row of the pair and dropping the other would miss by 30 and 20, far
            // outside the tolerance.
            const std::uint8_t pair[4] = {100, std::uint8_t(y % 2 ? 160 : 100), 100,
                                          std::uint8_t(y % 2 ? 80 : 120)};
            bytes.insert(bytes.end(), pair, pair + 4);
        }
    ASSERT_TRUE(writer.writeVideoFrame({bytes.data(), 32, 32, 64, MEDIA_PIXEL_YUY2}, 0));
    ASSERT_TRUE(writer.finish());
    const Probe p = probe(path);
    ASSERT_FALSE(p.y.empty());
    EXPECT_NEAR(p.lumaAt(10, 10), 100, 3);
    EXPECT_NEAR(p.cbAt(10, 10), 130, 3);
    EXPECT_NEAR(p.crAt(10, 10), 100, 3);
}

// Frames of another size than the file: the top-left part counts, the rest is black.
TEST_F(MediaWriterTest, SmallerFramesArePaddedWithBlackAndLargerOnesCropped) {
    const Rgb white{255, 255, 255};
    for (const MediaPixelFormat format : {MEDIA_PIXEL_RGBA8, MEDIA_PIXEL_YUY2}) {
        SCOPED_TRACE(format);
        const std::string small = file("small.mp4"), large = file("large.mp4");
        // A 32 × 24 white frame in a 64 × 48 file, then a 96 × 72 frame whose white part
        // starts right of column 64 and so is cropped away.
        MediaWriter writer;
        ASSERT_TRUE(writer.open(small, settingsFor(64, 48)));
        std::vector<std::uint8_t> bytes;
        // YUY2 needs two bytes per pixel and RGBA four, so the strides below are 64 or 128 for the
        // small frame and 192 or 384 for the large one.
        const int bpp = format == MEDIA_PIXEL_YUY2 ? 2 : 4;
        if (format == MEDIA_PIXEL_YUY2) {
            for (int i = 0; i < 16 * 24; ++i) bytes.insert(bytes.end(), {235, 128, 235, 128});
        } else {
            bytes = RgbaFrame(32, 24, white).bytes;
        }
        ASSERT_TRUE(writer.writeVideoFrame({bytes.data(), 32, 24, 32 * bpp, format}, 0));
        ASSERT_TRUE(writer.finish());

        // The same writer is used again after finish, so nothing from the 32 x 24 frame may carry
        // over into this file.
        ASSERT_TRUE(writer.open(large, settingsFor(64, 48)));
        std::vector<std::uint8_t> wide;
        for (int y = 0; y < 72; ++y)
            for (int j = 0; j < 48; ++j) {
                // j counts pairs of pixels, so j >= 32 lights the columns from 64 on, just past
                // the right edge of the 64-wide file.
                const bool lit = j >= 32;
                if (format == MEDIA_PIXEL_YUY2) {
                    const std::uint8_t luma = lit ? 235 : 16;
                    wide.insert(wide.end(), {luma, 128, luma, 128});
                } else {
                    const std::uint8_t s = lit ? 255 : 0;
                    wide.insert(wide.end(), {s, s, s, 255, s, s, s, 255});
                }
            }
        ASSERT_TRUE(writer.writeVideoFrame({wide.data(), 96, 72, 96 * bpp, format}, 0));
        ASSERT_TRUE(writer.finish());

        const Probe p = probe(small);
        ASSERT_FALSE(p.y.empty());
        EXPECT_NEAR(p.lumaAt(8, 8), 235, 3);
        // The points checked lie to the right of the 32 x 24 content, below it, and diagonally
        // outside it. Padding must have neutral chroma as well as dark luma, since zero bytes in
        // the chroma planes would show as green.
        EXPECT_NEAR(p.lumaAt(48, 8), 16, 3);
        EXPECT_NEAR(p.lumaAt(8, 40), 16, 3);
        EXPECT_NEAR(p.cbAt(48, 40), 128, 3);
        const Probe q = probe(large);
        ASSERT_FALSE(q.y.empty());
        // Scaling instead of cropping would bring source column 60 x 96 / 64 = 90 to this point,
        // which is white.
        EXPECT_NEAR(q.lumaAt(60, 40), 16, 3);
    }
}

TEST_F(MediaWriterTest, OpenFailuresLeaveNothingOpenAndNoFile) {
    struct Case {
        const char* what;
        std::string path;
        MediaWriterSettings settings;
    };
    // A width of 1 rounds down to 0 when made even, so no picture would be left.
    MediaWriterSettings noSize = settingsFor(1, 64), noDuration = settingsFor(64, 64),
                        badRate = settingsFor(64, 64), badChannels = settingsFor(64, 64),
                        huge = settingsFor(70000, 64);
    noDuration.frameDurationValue = 0;
    const std::string full = file("full.mp4"); // the header cannot be written
    // Writes to /dev/full fail with "no space left", which makes the first bytes of the header
    // fail without filling a real disk.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    // The bad rate and channel count matter only when sound is requested, so audio is switched on
    // for both cases.
    badRate.audio = true, badRate.sampleRate = 12345;
    badChannels.audio = true, badChannels.channels = 0;
    const std::vector<Case> cases = {
        {"missing folder", file("missing/x.mp4"), settingsFor(64, 64)},
        {"full disk", full, settingsFor(64, 64)},
        {"unknown extension", file("x.avi"), settingsFor(64, 64)},
        {"no extension", file("mp4"), settingsFor(64, 64)},
        {"one pixel wide", file("x.mp4"), noSize},
        {"too wide", file("x.mp4"), huge},
        {"no frame duration", file("x.mp4"), noDuration},
        {"audio sample rate", file("x.mp4"), badRate},
        {"audio channels", file("x.mp4"), badChannels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaWriter writer;
        const MediaResult r = writer.open(c.path, c.settings);
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.message.empty());
        EXPECT_FALSE(writer.isOpen());
        // exists() follows links, and /dev/full itself does exist, so for the full disk case this
        // passes only once the link has been removed.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c.path)));
        EXPECT_TRUE(writer.finish()); // nothing to do after a failed open
        RgbaFrame f(64, 64, {0, 0, 0});
        // A writer that failed to open must refuse frames with an error instead of using a
        // half-built encoder.
        EXPECT_FALSE(writer.writeVideoFrame(f.frame(), 0));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(MediaWriterTest, RejectsBadFramesAndOutOfOrderIndicesButStaysOpen) {
    const std::string path = file("order.mp4");
    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(16, 16)));
    RgbaFrame f(16, 16, {9, 9, 9});
    EXPECT_TRUE(writer.writeVideoFrame(f.frame(), 0));
    // Indices have to rise strictly, so a repeated one is refused.
    EXPECT_FALSE(writer.writeVideoFrame(f.frame(), 0));
    EXPECT_FALSE(writer.writeVideoFrame({nullptr, 16, 16, 64, MEDIA_PIXEL_RGBA8}, 1));
    // Sixteen RGBA pixels take 64 bytes, so a stride of 63 is one short. This frame and the null
    // one use index 1, which is still free, so the index cannot be the reason for the refusal.
    EXPECT_FALSE(writer.writeVideoFrame({f.bytes.data(), 16, 16, 63, MEDIA_PIXEL_RGBA8}, 1));
    EXPECT_FALSE(writer.writeAudio(nullptr, 0));       // opened without audio
    EXPECT_TRUE(writer.writeVideoFrame(f.frame(), 3)); // a skipped slot extends frame 0
    ASSERT_TRUE(writer.finish());
    const Probe p = probe(path);
    ASSERT_EQ(p.videoSeconds.size(), 2u);
    // Index 3 starts at 3 x 0.25 = 0.75 seconds and ends at 1.0. The rejected writes in between
    // must leave no trace in the timing.
    EXPECT_NEAR(p.videoSeconds[1], 0.75, 1e-9);
    EXPECT_NEAR(p.videoDuration, 1.0, 1e-9);
}

// A file name that reads like an FFmpeg protocol ("pipe:") still names a file.
TEST_F(MediaWriterTest, PathsAreAlwaysFiles) {
    const QString previous = QDir::currentPath();
    // The name has to be relative to begin with "pipe:", so the current folder is moved to the
    // test folder. That setting is shared by the whole process.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    MediaWriter writer;
    const MediaResult r = writer.open("pipe:1.mp4", settingsFor(16, 16));
    RgbaFrame f(16, 16, {9, 9, 9});
    if (r) writer.writeVideoFrame(f.frame(), 0);
    writer.finish();
    // The old folder is restored before the first assertion that depends on the writer, because a
    // failing ASSERT leaves the test at once.
    QDir::setCurrent(previous);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(probe(file("pipe:1.mp4")).videoSeconds.size(), 1u);
}

// A file that cannot grow must make finish fail: it would have no index and could not be played.
TEST_F(MediaWriterTest, FinishReportsAFileThatCannotGrow) {
    const std::string path = file("limited.mp4");
    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(64, 48)));
    // The outcome is kept in variables outside the block, so the limit object is gone before
    // anything is checked.
    bool limited = false;
    MediaResult r;
    {
        // Past this size writes fail with EFBIG.
        FileSizeLimit limit(4096);
        limited = limit.active();
        for (int i = 0; i < 8; ++i) {
            // The colour is overwritten with a varying byte pattern that compresses poorly, so
            // that the output can reach 4096 bytes. The result of each write is ignored, because
            // the failure may surface there or later; finish has to report it in either case.
            RgbaFrame f(64, 48, {0, 0, 0});
            for (std::size_t k = 0; k < f.bytes.size(); ++k)
                f.bytes[k] = std::uint8_t(k * 7919 >> 3);
            writer.writeVideoFrame(f.frame(), i);
        }
        r = writer.finish();
    }
    ASSERT_TRUE(limited);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(writer.isOpen());
}

// The time-lapse recorder writes from its own thread and may end without finish.
TEST_F(MediaWriterTest, DestructionOnAnotherThreadStillLeavesAPlayableFile) {
    const std::string path = file("thread.mov");
    // The writer lives inside the worker, so its destructor runs there, before join returns, and
    // the file is complete when it is probed. If open fails the worker just returns, and the check
    // of p.opened reports it.
    std::thread worker([&] {
        MediaWriter writer;
        MediaWriterSettings s = settingsFor(48, 32);
        // A slot is now 1000 / 30000, a thirtieth of a second, so frame 9 starts at 0.3. Ten
        // frames with a GOP size of 8 reach beyond one group.
        s.frameDurationValue = 1000, s.frameDurationTimescale = 30000;
        s.gopSize = 8;
        if (!writer.open(path, s)) return;
        for (int i = 0; i < 10; ++i) {
            RgbaFrame f(48, 32, {0, 0, 80});
            f.paint(i * 4, 8, 8, 8, {255, 255, 0});
            writer.writeVideoFrame(f.frame(), i);
        }
    });
    worker.join();
    const Probe p = probe(path);
    ASSERT_TRUE(p.opened);
    ASSERT_EQ(p.videoSeconds.size(), 10u);
    EXPECT_NEAR(p.videoSeconds[9], 0.3, 1e-9);
    EXPECT_NEAR(p.videoDuration, 10 / 30.0, 1e-9);
}

// Reopening a writer finishes the first file rather than abandoning it.
TEST_F(MediaWriterTest, ReopeningFinishesTheEarlierFile) {
    MediaWriter writer;
    ASSERT_TRUE(writer.open(file("first.mp4"), settingsFor(16, 16)));
    for (int i = 0; i < 3; ++i) writer.writeVideoFrame(RgbaFrame(16, 16, {1, 2, 3}).frame(), i);
    // There is no finish in between, so open itself has to complete the first file. The second
    // gets no frames, and closing it must succeed all the same.
    ASSERT_TRUE(writer.open(file("second.mp4"), settingsFor(16, 16)));
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(probe(file("first.mp4")).videoSeconds.size(), 3u);
}

TEST_F(MediaWriterTest, WritesAacAudioBesideTheVideo) {
    for (const char* name : {"sound.mov", "sound.mp4", "sound.m4v"}) {
        SCOPED_TRACE(name);
        MediaWriter writer;
        MediaWriterSettings s = settingsFor(32, 32);
        // The sample rate and channel count keep their defaults, which the checks below expect to
        // be 44100 and 2.
        s.audio = true;
        ASSERT_TRUE(writer.open(file(name), s));
        // Two seconds of a 440 Hz tone in uneven pieces, beside eight frames (two seconds).
        std::vector<std::int16_t> tone;
        for (int i = 0; i < 2 * 44100; ++i) {
            const auto sample =
                std::int16_t(std::lround(8000 * std::sin(i * 2 * M_PI * 440 / 44100)));
            // Both channels get the same value, so one moment of sound takes two entries of the
            // vector.
            tone.insert(tone.end(), {sample, sample});
        }
        // done counts moments of sound, not vector entries, hence the factor 2 in the pointer. The
        // pieces add up to 36725, and the last call passes the remaining 88200 - 36725 = 51475.
        std::int64_t done = 0;
        // AAC works in blocks of 1024 samples, so these sizes leave partly filled blocks that the
        // writer must carry over to the next call.
        for (int piece : {1, 700, 1024, 5000, 30000}) {
            ASSERT_TRUE(writer.writeAudio(tone.data() + done * 2, piece));
            done += piece;
        }
        ASSERT_TRUE(writer.writeAudio(tone.data() + done * 2, 2 * 44100 - done));
        // The video follows after all the sound was handed over, so the writer has to cope with
        // one stream running two seconds ahead.
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(writer.writeVideoFrame(RgbaFrame(32, 32, {i * 30, 0, 0}).frame(), i));
        const MediaResult r = writer.finish();
        ASSERT_TRUE(r) << r.message;
        const Probe p = probe(file(name));
        EXPECT_EQ(p.audioCodec, AV_CODEC_ID_AAC);
        EXPECT_EQ(p.sampleRate, 44100);
        EXPECT_EQ(p.channels, 2);
        // The encoder rounds up to whole blocks: 88200 / 1024 needs 87 of them, about 2.02
        // seconds. One block lasts some 0.023 seconds, which the tolerance covers.
        EXPECT_NEAR(p.audioDuration, 2.0, 0.03);
        EXPECT_EQ(p.videoSeconds.size(), 8u);
    }
}

} // namespace
