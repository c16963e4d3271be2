// The recording loop on a fake clock with fake grabs and a fake or real video writer: frame
// counts per interval, repeated frames after a failed grab, the open arguments, the reported
// outcome and that stopping returns only after the video is finished.
#include "interface/app/timelapsesession.h"

#include "interface/app/timelapsefakes.h"
#include "std_core/graphics/intimage.h"
#include "support/mediaprobe.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

using namespace timelapsefakes;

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
            EXPECT_TRUE(waitForFrames(written, 3));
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
