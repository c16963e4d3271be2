// Real time-lapse recordings on an X server: a three-second recording of a window read back as
// a 30 fps video with even sides, and the main window closed while it records.
#include "interface/app/datahome.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/app/timelapserecorder.h"
#include "support/dialoganswerer.h"
#include "support/mediaprobe.h"
#include "support/tempfolder.h"
#include "support/timelimit.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

// The recording runs on its own thread; the GUI thread keeps the window painted meanwhile.
void runEventLoopFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The deadline is checked only between passes, and a pass handles events for up to 20 ms, so
    // the wait can run slightly over.
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Queues the three replies that starting a recording uses up, in order, so it must be called
// before the toggle that starts it.
void answerStart(ScriptedDialogAnswerer& answers, const std::string& path) {
    answers.replyIndex(0);
    answers.replyPath(path);
    answers.replyIndex(0);
}

TEST(XvfbTimelapse, ThreeSecondsAtATenthDecodeAt30FpsWithEvenSides) {
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(30, 40, 201, 151); // odd sides
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ScriptedDialogAnswerer answers;
    TimelapseRecorder recorder;
    const std::string path = temp.file("clip.mov"); // the default type
    answerStart(answers, path);
    recorder.toggleTimelapseRecording(&window, preferences);
    ASSERT_TRUE(recorder.isRecording());
    // At one grab every tenth of a second, three seconds give about 30 frames. The bounds below
    // allow one extra and leave room for slow grabs.
    runEventLoopFor(3000);
    // Stopping by the toggle asks once more, so it needs a fourth reply; that last request holds
    // the text checked below.
    answers.replyIndex(0);
    recorder.toggleTimelapseRecording(&window, preferences);
    ASSERT_NE(answers.requests().back().text.indexOf("complete"), -1)
        << answers.requests().back().text.toStdString();

    const mediaprobe::Probe probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_H264);
    // Each odd side loses one pixel: 201 × 151 becomes 200 × 150.
    EXPECT_EQ(probe.width, 200);
    EXPECT_EQ(probe.height, 150);
    const std::size_t frames = probe.videoSeconds.size();
    EXPECT_GE(frames, 20u);
    EXPECT_LE(frames, 31u);
    // Starts at 1 because each frame is compared with the one before. Playback spacing must be an
    // even 1/30 s, however unevenly the grabs came.
    for (std::size_t i = 1; i < frames; ++i)
        EXPECT_NEAR(probe.videoSeconds[i] - probe.videoSeconds[i - 1], 1.0 / 30.0, 1e-6) << i;
}

TEST(XvfbTimelapse, ClosingTheMainWindowWhileRecordingLeavesAWholeFile) {
    DataHome home;
    {
        // The inner block ends the life of seed before the main window is built.
        Preferences seed(QMString((appDataLocation().toStdString() + "/Preferences.xml").c_str()));
        seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
    }
    const std::string path = home.temp().file("work.mov");
    ScriptedDialogAnswerer answers;
    {
        qtMainAppWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        answerStart(answers, path);
        window.toggleTimelapseRecording();
        ASSERT_TRUE(window.timelapse->isRecording());
        runEventLoopFor(1000);
        // A slow first grab (a loaded machine, a sanitizer) must not leave a one-frame video.
        const auto guard = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(testlimits::seconds(1.0));
        // Ends at two frames or at the time limit; after a timeout the frame count at the end
        // fails.
        while (window.timelapse->framesWritten() < 2 && std::chrono::steady_clock::now() < guard)
            runEventLoopFor(50);
        // Closed with the recording still running and no reply queued for a stop message.
        EXPECT_TRUE(window.close());
        EXPECT_FALSE(window.timelapse->isRecording());
    }
    // The three requests are those of the start; a message at close would make four.
    EXPECT_EQ(answers.requests().size(), 3u) << "no message box at close";
    const mediaprobe::Probe probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.opened);
    // A major brand has four characters, so QuickTime's is padded with two spaces.
    EXPECT_EQ(probe.majorBrand, "qt  ");
    EXPECT_GE(probe.videoSeconds.size(), 2u);
    // The window's size is not set here, so only evenness can be checked.
    EXPECT_EQ(probe.width % 2, 0);
    EXPECT_EQ(probe.height % 2, 0);
    EXPECT_GT(probe.videoDuration, 0.0);
}

} // namespace
