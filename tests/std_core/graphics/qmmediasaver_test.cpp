// The video writer: its YUY2 formulas, bit rate and keyframe interval, its timing, and files
// written from IntImage frames read back through libavformat.
#include "std_core/graphics/qmmediasaver.h"

#include "std_core/graphics/intimage.h"
#include "support/imagebuilder.h"
#include "support/mediaprobe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace {

using mediaprobe::probe;
using testimage::fromAscii;
using testimage::solid;

using Bytes = std::array<int, 4>;

// The buffer is pre-filled with 0xEE (238), a value that none of the expected quadruples contains,
// so a byte that yuy2Row leaves unwritten shows up as a mismatch. The result is one four-byte
// group in the order Y of the left pixel, U, Y of the right pixel, V. An even width is assumed,
// because the buffer holds width / 2 groups.
Bytes row(const IntImage& image, int y, int width, int pair) {
    std::vector<std::uint8_t> out(std::size_t(width / 2) * 4, 0xEE);
    yuy2Row(image, y, width, out.data());
    const std::uint8_t* p = &out[std::size_t(pair) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Y = 0.257 R + 0.504 G + 0.098 B + 16, U = −0.148 R − 0.291 G + 0.439 B + 128,
// V = 0.439 R − 0.368 G − 0.071 B + 128, truncated: white gives 235.045, 128, 128;
// red 81.535, 90.26, 239.945; blue's Y 40.99; green 144.52, 53.795, 34.16.
TEST(Yuy2Row, FollowsTheFormulasWithChromaFromTheLeftPixel) {
    const IntImage image = fromAscii({"wwrbgk", "kkkkkk"});
    EXPECT_EQ(row(image, 0, 6, 0), (Bytes{235, 128, 235, 128}));
    // Red and blue share this pair, which is what tells the chroma source apart: U 90 and V 239
    // belong to red, while blue's own values would be 239 and 109. An average of the two pixels
    // would fail here as well.
    EXPECT_EQ(row(image, 0, 6, 1), (Bytes{81, 90, 40, 239}));
    EXPECT_EQ(row(image, 0, 6, 2), (Bytes{144, 53, 16, 34}));
    EXPECT_EQ(row(image, 1, 6, 0), (Bytes{16, 128, 16, 128}));
}

TEST(Yuy2Row, PairsOutsideTheFrameAreBlackAndDepthsReadTheirHighByte) {
    // A three-pixel row is asked for as four pixels, so the second pair straddles the right edge.
    const IntImage narrow = fromAscii({"www"});
    EXPECT_EQ(row(narrow, 0, 4, 0), (Bytes{235, 128, 235, 128}));
    // Pixel 2 exists but its partner does not: the whole pair is black.
    EXPECT_EQ(row(narrow, 0, 4, 1), (Bytes{16, 128, 16, 128}));
    // Row 1 lies below a one-row image and the next call has no pixels at all; both still have to
    // fill their output with black, Y 16 and chroma 128, rather than read past the samples.
    EXPECT_EQ(row(narrow, 1, 4, 0), (Bytes{16, 128, 16, 128}));
    EXPECT_EQ(row(IntImage(), 0, 2, 0), (Bytes{16, 128, 16, 128}));
    for (int format : {IntImage::INT_IMG_RGB, IntImage::INT_IMG_MONO})
        for (int depth : {IntImage::INT_IMG_8, IntImage::INT_IMG_16}) {
            const IntImage white = solid(2, 1, {255, 255, 255, 0}, format, depth);
            EXPECT_EQ(row(white, 0, 2, 0), (Bytes{235, 128, 235, 128})) << format << depth;
        }
}

// q15 = sqrt(q) × q; rate = g + (10 w h − g) q15 with g = trunc(0.3 w h);
// GOP = a − (a − b) q15 with a = trunc(2 fps), b = trunc(fps / 4).
TEST(VideoSettings, BitRateAndKeyframeIntervalFollowQuality) {
    // The row with quality 0.25 works the formula through: q15 = 0.5 × 0.25 = 0.125, so the rate
    // is 92160 + 2979840 × 0.125 = 464640 and the interval is 8 − 7 × 0.125 = 7.125, cut to 7. NaN
    // counts as quality 0 and 2.0 as quality 1. For 65536 × 65536 the product 10 w h exceeds 32
    // bits and the rate stops at 4294967295.
    struct Case {
        float quality, fps;
        int width, height;
        std::uint32_t rate, gop;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 4, 640, 480, 3072000, 1}, {0.0f, 4, 640, 480, 92160, 8},
        {0.25f, 4, 640, 480, 464640, 7}, {1.0f, 30, 1280, 720, 9216000, 7},
        {1.0f, 2, 640, 480, 3072000, 0}, {nan, 4, 640, 480, 92160, 8},
        {2.0f, 4, 640, 480, 3072000, 1}, {1.0f, 4, 65536, 65536, 4294967295u, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meanBitRate(c.quality, c.width, c.height), c.rate) << c.quality << " " << c.width;
        EXPECT_EQ(gopSize(c.quality, c.fps), c.gop) << c.quality << " " << c.fps;
    }
}

TEST(QMMediaSaver, ListsItsFormatsAndStartsWithItsDefaults) {
    std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
    // The list starts with an entry of its own to show that getFormats appends instead of
    // replacing. The later call with two null pointers adds the same three extensions again, 4 + 3
    // = 7, and skips the other two lists.
    std::vector<std::string> extensions{"gif"}, names;
    std::vector<QMMediaFormat> formats;
    saver->getFormats(extensions, &names, &formats);
    EXPECT_EQ(extensions, (std::vector<std::string>{"gif", "mov", "m4v", "mp4"}));
    EXPECT_EQ(names, (std::vector<std::string>{"h.264 (mov)", "h.264 (m4v)", "h.264 (mp4)"}));
    ASSERT_EQ(formats.size(), 3u);
    for (const QMMediaFormat& f : formats) {
        EXPECT_TRUE(f.video);
        EXPECT_EQ(f.bitsPerSample, 8);
        EXPECT_EQ(f.formatCode, 1);
    }
    saver->getFormats(extensions, nullptr, nullptr);
    EXPECT_EQ(extensions.size(), 7u);

    // The defaults are fields of the concrete FFmpeg class, not reachable through the interface
    // pointer, hence the checked cast before they are read.
    const auto* w = dynamic_cast<const QMMediaSaverFFmpeg*>(saver.get());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->audioEnabled);
    EXPECT_EQ(w->format, 1);
    EXPECT_EQ(w->framesPerSecond, 30.0f);
    EXPECT_EQ(w->sampleRate, 44100);
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->bitsPerSample, 16);
    EXPECT_EQ(w->quality, 1.0f);
}

// Each test gets a fresh fixture and so an empty folder of its own, which QTemporaryDir removes
// with its contents when the test ends. The check for an empty folder after failed opens relies on
// this.
class QMMediaSaverFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }
};

// 4 frames per second: the third frame starts at 0.5 s; 65 × 49 is written as 64 × 48.
TEST_F(QMMediaSaverFiles, WritesFramesAtTheirTimesInEachContainer) {
    for (const char* name : {"a.mov", "b.mp4", "c.m4v"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
        // A frame duration is value over timescale: 10000 / 40000 = 0.25 s, from which open
        // derives 4 frames per second.
        const MediaTime quarter{10000, 40000};
        ASSERT_TRUE(saver->open(file(name), 65, 49, quarter, false, 44100, 1.0f, 1));
        auto* w = static_cast<QMMediaSaverFFmpeg*>(saver.get());
        EXPECT_EQ(w->width, 64);
        EXPECT_EQ(w->height, 48);
        EXPECT_EQ(w->framesPerSecond, 4.0f);
        for (int i = 0; i < 5; ++i) {
            // getVideoTime gives the start of the frame about to be written, so after two frames
            // it reads 2 × 0.25 = 0.5 s.
            if (i == 2) {
                EXPECT_EQ(saver->getVideoTime().seconds(), 0.5);
            }
            IntImage frame = solid(65, 49, {20, 20, 20, 255});
            // The white square moves 8 pixels per frame, so the encoder receives five different
            // pictures; at i = 4 it spans columns 32 to 47, still inside the 64 that are kept.
            frame.paste(solid(16, 16, {255, 255, 255, 255}), i * 8, 8);
            EXPECT_TRUE(saver->writeVideoFrame(frame));
        }
        EXPECT_TRUE(saver->isAudioBehind());
        EXPECT_FALSE(saver->isAudioAhead());
        EXPECT_TRUE(saver->finish());
        const mediaprobe::Probe p = probe(file(name));
        EXPECT_EQ(p.codec, AV_CODEC_ID_H264);
        EXPECT_EQ(p.profile, FF_PROFILE_H264_MAIN);
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(p.height, 48);
        // These two tags tell a player how to undo the YUY2 formulas: limited range, with Y from
        // 16 to 235, and the BT.601 matrix. Pixels encoded one way and tagged another would play
        // back with shifted colours.
        EXPECT_EQ(p.range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(p.matrix, AVCOL_SPC_SMPTE170M);
        ASSERT_EQ(p.videoSeconds.size(), 5u);
        EXPECT_NEAR(p.videoSeconds[2], 0.5, 1e-9);
        // The last frame starts at 1.0 s, so a duration of 1.25 s proves that its own quarter
        // second was stored too.
        EXPECT_NEAR(p.videoDuration, 1.25, 1e-9);
    }
}

// Decoded samples within ±3 of the formulas: a range or matrix mistake moves them far more.
TEST_F(QMMediaSaverFiles, SolidColoursSurviveTheEncoder) {
    struct Case {
        testimage::Rgba8 rgba;
        int y, u, v;
    };
    // The expected numbers are the truncated formulas, for example grey 128: 0.859 × 128 + 16 =
    // 125.95, giving 125. Full range would put white's Y at 255 instead of 235, and a BT.709
    // matrix would put red's near 63 instead of 81, both far outside the tolerance.
    const Case cases[] = {{{128, 128, 128, 255}, 125, 128, 128},
                          {{255, 0, 0, 255}, 81, 90, 239},
                          {{255, 255, 255, 255}, 235, 128, 128}};
    for (const Case& c : cases) {
        const std::string path = file("solid.mp4");
        std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
        ASSERT_TRUE(saver->open(path, 32, 32, MediaTime{1, 10}, false, 44100, 1.0f, 1));
        ASSERT_TRUE(saver->writeVideoFrame(solid(32, 32, c.rgba)));
        ASSERT_TRUE(saver->finish());
        const mediaprobe::Probe p = probe(path);
        ASSERT_FALSE(p.y.empty());
        EXPECT_NEAR(p.lumaAt(16, 16), c.y, 3) << int(c.rgba[0]);
        EXPECT_NEAR(p.cbAt(16, 16), c.u, 3) << int(c.rgba[0]);
        EXPECT_NEAR(p.crAt(16, 16), c.v, 3) << int(c.rgba[0]);
    }
}

TEST_F(QMMediaSaverFiles, AFailedOpenWritesNothingAndFinishesQuietly) {
    const MediaTime quarter{10000, 40000};
    struct Case {
        const char* what;
        std::string path;
        int format;
    };
    // Each row breaks one thing and keeps the rest valid: a format code of 3 with a good path, a
    // folder that does not exist, and an extension that getFormats does not list.
    const Case cases[] = {{"WMV3", file("w.mp4"), 3},
                          {"missing folder", file("none/x.mov"), 1},
                          {"unknown extension", file("x.wmv"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
        EXPECT_FALSE(saver->open(c.path, 64, 48, &quarter, 0, 44100, 1.0f, c.format));
        // A saver whose open failed must still accept the whole call sequence. Frames are refused
        // but the clock advances by one duration, so a caller that paces itself by getVideoTime
        // does not stall.
        EXPECT_FALSE(saver->writeVideoFrame(solid(64, 48, {0, 0, 0, 255})));
        EXPECT_EQ(saver->getVideoTime().value, 10000); // the slot is used up all the same
        saver->endVideo();
        EXPECT_TRUE(saver->finish());
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The recorder's case: its own thread, 30 frames per second, and no finish before delete.
TEST_F(QMMediaSaverFiles, DeletingWithoutFinishOnAnotherThreadLeavesAPlayableFile) {
    const std::string path = file("timelapse.mp4");
    // The saver lives inside the lambda, so its destructor runs on the recorder thread and has
    // closed the file by the time join returns. Probing before the join would race with that. If
    // open fails the lambda just returns, and the check of p.opened on the main thread reports it.
    std::thread recorder([&] {
        std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
        if (!saver->open(path, 48, 32, MediaTime{1000, 30000}, false, 44100, 0.5f, 1)) return;
        for (int i = 0; i < 6; ++i) saver->writeVideoFrame(solid(48, 32, {0, 0, 0, 255}));
    });
    recorder.join();
    const mediaprobe::Probe p = probe(path);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.videoSeconds.size(), 6u);
    EXPECT_NEAR(p.videoDuration, 0.2, 1e-9);
}

TEST_F(QMMediaSaverFiles, AudioIsTimedBySamplesWrittenInPiecesOfAnySize) {
    std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
    const MediaTime quarter{10000, 40000};
    // Before open no time has passed on either track, and the tie counts as audio ahead. One video
    // frame then moves video to 0.25 s and leaves audio behind.
    EXPECT_TRUE(saver->isAudioAhead());
    ASSERT_TRUE(saver->open(file("sound.mov"), 32, 32, &quarter, 1, 48000, 1.0f, 1));
    ASSERT_TRUE(saver->writeVideoFrame(solid(32, 32, {0, 0, 0, 255})));
    EXPECT_TRUE(saver->isAudioBehind());
    // One second of stereo in pieces of odd sample counts, so a piece may end mid-frame.
    std::vector<std::int32_t> all;
    for (int i = 0; i < 48000; ++i) {
        const auto s = std::int32_t(std::lround(6000 * std::sin(i * 0.05)));
        all.insert(all.end(), {s, -s});
    }
    std::size_t done = 0;
    // The pieces end after 3, 1002 and 21003 samples, the first and last of these between a left
    // and a right sample. Dropping the odd sample of each piece, the rest included, would give 1 +
    // 499 + 10000 + 37498 = 47998 frames instead of 48000.
    for (std::size_t piece : {std::size_t(3), std::size_t(999), std::size_t(20001)}) {
        const std::vector<std::int32_t> part(all.begin() + std::ptrdiff_t(done),
                                             all.begin() + std::ptrdiff_t(done + piece));
        ASSERT_TRUE(saver->writeAudio(&part));
        done += piece;
    }
    const std::vector<std::int32_t> rest(all.begin() + std::ptrdiff_t(done), all.end());
    ASSERT_TRUE(saver->writeAudio(&rest));
    const std::vector<std::int32_t> none;
    EXPECT_TRUE(saver->writeAudio(&none));
    // Audio time counts stereo frames, not single samples: 96000 values make 48000 ticks of
    // 1/48000 s. The empty write before it succeeds and adds nothing.
    EXPECT_EQ(saver->getAudioTime().value, 48000);
    EXPECT_EQ(saver->getAudioTime().timescale, 48000);
    EXPECT_TRUE(saver->isAudioAhead());
    ASSERT_TRUE(saver->finish());
    const mediaprobe::Probe p = probe(file("sound.mov"));
    EXPECT_EQ(p.audioCodec, AV_CODEC_ID_AAC);
    EXPECT_EQ(p.sampleRate, 48000);
    EXPECT_EQ(p.channels, 2);
    // AAC packs 1024 frames to a packet, about 0.021 s at 48000 Hz, so the stored length may
    // differ from one second by roughly a packet.
    EXPECT_NEAR(p.audioDuration, 1.0, 0.03);
}

} // namespace
