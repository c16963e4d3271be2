// The recording loop on a fake clock with fake grabs and a fake or real video writer: frame
// counts per interval, repeated frames after a failed grab, the open arguments, the reported
// outcome and that stopping returns only after the video is finished.
#include "interface/app/timelapsesession.h"

#include "std_core/graphics/intimage.h"
#include "std_core/platform/screencapture.h"
#include "support/mediaprobe.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Grabs that succeed with a flat colour (its red sample is the grab's number) or fail, in a
// scripted order; the last entry repeats. Each grab takes grabCost on the fake clock.
struct Script {
    std::mutex mutex;
    std::vector<int> reds; // -1: the grab fails
    std::size_t next = 0;
    int width = 4, height = 2;
    std::int64_t nowMicros = 0;
    std::int64_t grabCostMicros = 0;
    std::int64_t stopAtMicros = -1; // a sleep reaching this clears running
    int sleeps = 0;
    TimelapseSession* session = nullptr;

    std::int64_t advance(std::int64_t micros) {
        std::lock_guard<std::mutex> lock(mutex);
        nowMicros += micros;
        return nowMicros;
    }
};

class FakeCapture : public ScreenCapture {
public:
    explicit FakeCapture(Script& script) : script(script) {}
    bool grab(IntImage& image, bool) override {
        int red;
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            red = script.reds[std::min(script.next, script.reds.size() - 1)];
            ++script.next;
        }
        script.advance(script.grabCostMicros);
        if (red < 0) return false;
        if (!image.reallocate(script.width, script.height, IntImage::INT_IMG_RGBA,
                              IntImage::INT_IMG_8))
            return false;
        for (std::size_t i = 0; i < image.getByteCount(); i += 4) {
            image.getData8()[i] = std::uint8_t(red);
            image.getData8()[i + 1] = image.getData8()[i + 2] = 0;
            image.getData8()[i + 3] = 255;
        }
        return true;
    }
    Script& script;
};

struct Written {
    std::mutex mutex;
    bool created = false;
    std::string path;
    int width = 0, height = 0;
    MediaTime frameDuration;
    int audio = -1, sampleRate = 0, format = 0;
    float quality = 0;
    std::vector<int> frames; // red sample of each frame
    bool finished = false;
    bool openFails = false;
    std::size_t framesAtFinish = 0;
};

class FakeSaver : public QMMediaSaver {
public:
    explicit FakeSaver(Written& written) : written(written) {}
    using QMMediaSaver::open;
    using QMMediaSaver::writeVideoFrame;
    bool open(const std::string& path, int width, int height, const MediaTime* duration, int audio,
              int sampleRate, float quality, int format) override {
        std::lock_guard<std::mutex> lock(written.mutex);
        written.path = path;
        written.width = width;
        written.height = height;
        written.frameDuration = *duration;
        written.audio = audio;
        written.sampleRate = sampleRate;
        written.quality = quality;
        written.format = format;
        return !written.openFails;
    }
    bool writeVideoFrame(const IntImage* frame) override {
        std::lock_guard<std::mutex> lock(written.mutex);
        written.frames.push_back(frame->getData8()[0]);
        return true;
    }
    MediaTime getVideoTime() const override { return {}; }
    bool writeAudio(const std::vector<std::int32_t>*) override { return true; }
    MediaTime getAudioTime() const override { return {}; }
    bool finish() override {
        std::lock_guard<std::mutex> lock(written.mutex);
        written.finished = true;
        written.framesAtFinish = written.frames.size();
        return true;
    }
    Written& written;
};

TimelapseEnvironment fakeEnvironment(Script& script, Written& written) {
    TimelapseEnvironment environment;
    environment.openCapture = [&script] { return std::make_unique<FakeCapture>(script); };
    environment.createSaver = [&written] {
        std::lock_guard<std::mutex> lock(written.mutex);
        written.created = true;
        return std::make_unique<FakeSaver>(written);
    };
    environment.now = [&script] {
        std::lock_guard<std::mutex> lock(script.mutex);
        return Clock::time_point(std::chrono::microseconds(script.nowMicros));
    };
    environment.sleep = [&script](float seconds) {
        const std::int64_t now = script.advance(std::llround(double(seconds) * 1e6));
        std::lock_guard<std::mutex> lock(script.mutex);
        ++script.sleeps;
        if (script.stopAtMicros >= 0 && now >= script.stopAtMicros && script.session)
            script.session->running = false;
    };
    return environment;
}

// Runs the loop on the test's thread, as the recording thread would.
void recordInline(TimelapseSession& session, Script& script,
                  const TimelapseEnvironment& environment, TimelapseCaptureJob job,
                  const std::string& path = "/out/clip.mp4") {
    script.session = &session;
    job.session = &session;
    session.outputPath = path;
    session.running = true;
    session.threadActive = true;
    recordTimelapse(job, environment);
}
void recordInline(TimelapseSession& session, Script& script, Written& written,
                  TimelapseCaptureJob job) {
    recordInline(session, script, fakeEnvironment(script, written), job);
}

TEST(TimelapseRecord, WritesOneFramePerIntervalWithTheGrabTimeInsideIt) {
    struct Case {
        float seconds;
        std::int64_t grabCost, stopAt;
        std::size_t frames;
    };
    // Frame 1 at the first grab, then one per interval: the sleep after frame k ends at
    // grabCost + k × interval, and the first sleep reaching stopAt ends the loop.
    const Case cases[] = {
        {0.1f, 20000, 3000000, 30},   // 3x over 3 s: 30 frames, one second of video
        {0.1f, 0, 30000000, 300},     // 3x over 30 s: 300 frames
        {1.0f, 250000, 10000000, 10}, // 30x over 10 s
    };
    for (const Case& c : cases) {
        Script script;
        script.reds = {7};
        script.grabCostMicros = c.grabCost;
        script.stopAtMicros = c.stopAt;
        Written written;
        TimelapseSession session;
        TimelapseCaptureJob job;
        job.secondsBetweenCaptures = c.seconds;
        job.quality = 0.5f;
        recordInline(session, script, written, job);
        EXPECT_EQ(written.frames.size(), c.frames) << c.seconds << " " << c.stopAt;
        EXPECT_TRUE(written.finished);
        EXPECT_EQ(written.framesAtFinish, c.frames);
        EXPECT_FALSE(session.threadActive);
        EXPECT_EQ(session.outcome, TIMELAPSE_WRITTEN);
    }
}

TEST(TimelapseRecord, OpensAtTheFirstGrabsSizeAfterFailedGrabsAndRepeatsFramesAfterAFailure) {
    Script script;
    script.reds = {-1, -1, 10, 20, -1, -1, 30};
    script.width = 33;
    script.height = 21;
    script.stopAtMicros = 1000000;
    Written written;
    TimelapseSession session;
    TimelapseCaptureJob job;
    job.secondsBetweenCaptures = 0.2f;
    job.quality = 0.75f;
    recordInline(session, script, written, job);

    EXPECT_EQ(written.path, "/out/clip.mp4");
    EXPECT_EQ(written.width, 33);
    EXPECT_EQ(written.height, 21);
    EXPECT_EQ(written.frameDuration.value, 1000);
    EXPECT_EQ(written.frameDuration.timescale, 30000);
    EXPECT_EQ(written.audio, 0);
    EXPECT_EQ(written.sampleRate, 44100);
    EXPECT_FLOAT_EQ(written.quality, 0.75f);
    EXPECT_EQ(written.format, 1);
    // Two failed first grabs cost two intervals (0.4 s); frames then follow at 0.4, 0.6 and
    // 0.8 s, the last one repeating grab 20 after the failed grab at 0.8 s, and the sleep to
    // 1.0 s ends the loop.
    const std::vector<int> expected = {10, 20, 20};
    EXPECT_EQ(written.frames, expected);
}

TEST(TimelapseRecord, AFailedOpenClearsThePathAndFinishesNothing) {
    Script script;
    script.reds = {5};
    Written written;
    written.openFails = true;
    TimelapseSession session;
    recordInline(session, script, written, TimelapseCaptureJob{});
    EXPECT_TRUE(written.created);
    EXPECT_TRUE(written.frames.empty());
    EXPECT_FALSE(written.finished);
    EXPECT_EQ(session.outputPath, "");
    EXPECT_TRUE(session.running) << "the menu command still counts it as running";
    EXPECT_FALSE(session.threadActive);
    EXPECT_EQ(session.stop(), TIMELAPSE_NOT_WRITTEN);
}

TEST(TimelapseRecord, StoppedBeforeAnyGrabMakesNoVideo) {
    Script script;
    script.reds = {-1};
    script.stopAtMicros = 500000;
    Written written;
    TimelapseSession session;
    recordInline(session, script, written, TimelapseCaptureJob{});
    EXPECT_FALSE(written.created);
    EXPECT_EQ(script.sleeps, 5);
    EXPECT_EQ(session.outcome, TIMELAPSE_NOTHING_GRABBED);
}

// The thread really runs: Stop (and the destructor at exit) return only after finish.
TEST(TimelapseSessionThread, StopAndDestructionReturnAfterTheVideoIsFinished) {
    for (bool byDestructor : {false, true}) {
        Script script;
        script.reds = {3};
        Written written;
        TimelapseOutcome outcome = TIMELAPSE_NOTHING_GRABBED;
        {
            TimelapseSession session;
            script.session = &session;
            ASSERT_TRUE(session.start("/out/a.mov", TimelapseCaptureJob{},
                                      fakeEnvironment(script, written)));
            EXPECT_TRUE(session.isRunning());
            EXPECT_FALSE(session.start("/out/b.mov", TimelapseCaptureJob{},
                                       fakeEnvironment(script, written)));
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
            for (;;) {
                std::lock_guard<std::mutex> lock(written.mutex);
                if (written.frames.size() >= 3 || Clock::now() > deadline) break;
            }
            if (!byDestructor) {
                outcome = session.stop();
                EXPECT_FALSE(session.threadActive);
                EXPECT_FALSE(session.isRunning());
            }
        }
        std::lock_guard<std::mutex> lock(written.mutex);
        EXPECT_TRUE(written.finished) << byDestructor;
        EXPECT_EQ(written.path, "/out/a.mov");
        EXPECT_EQ(written.framesAtFinish, written.frames.size());
        if (!byDestructor) {
            EXPECT_EQ(outcome, TIMELAPSE_WRITTEN);
        }
    }
}

TEST(TimelapseSessionThread, AFailedOpenIsReportedByStop) {
    Script script;
    script.reds = {3};
    Written written;
    written.openFails = true;
    TimelapseSession session;
    ASSERT_TRUE(
        session.start("/out/a.mov", TimelapseCaptureJob{}, fakeEnvironment(script, written)));
    // The thread ends by itself after the failed open; the session still counts as running.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (session.threadActive && Clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(session.isRunning());
    EXPECT_EQ(session.stop(), TIMELAPSE_NOT_WRITTEN);
    EXPECT_FALSE(written.finished);
}

// With the real writer: odd grabs give even sides, frames at 30 per second.
TEST(TimelapseRecord, RealWriterGivesA30FpsVideoWithEvenSides) {
    TempFolder folder;
    Script script;
    script.reds = {200};
    script.width = 33;
    script.height = 21;
    script.stopAtMicros = 1000000;
    Written unused;
    TimelapseSession session;
    TimelapseEnvironment environment = fakeEnvironment(script, unused);
    environment.createSaver = [] { return std::unique_ptr<QMMediaSaver>(QMMediaSaver::create()); };
    TimelapseCaptureJob job;
    job.secondsBetweenCaptures = 0.1f;
    recordInline(session, script, environment, job, folder.file("clip.mp4"));
    ASSERT_EQ(session.outcome, TIMELAPSE_WRITTEN);

    const mediaprobe::Probe probe = mediaprobe::probe(folder.file("clip.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_H264);
    EXPECT_EQ(probe.width, 32);
    EXPECT_EQ(probe.height, 20);
    ASSERT_EQ(probe.videoSeconds.size(), 10u);
    for (std::size_t i = 0; i < probe.videoSeconds.size(); ++i) {
        EXPECT_NEAR(probe.videoSeconds[i], double(i) / 30.0, 1e-6) << i;
    }
}

TEST(TimelapseSleep, NothingForZeroNegativeOrNaN) {
    const Clock::time_point start = Clock::now();
    sleepSeconds(0.0f);
    sleepSeconds(-5.0f);
    sleepSeconds(std::nanf(""));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

} // namespace
