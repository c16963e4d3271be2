// The time-lapse commands through the scripted modal seam: the settings form against the
// preferences, Start with its notes and save dialog, Stop with the message for each outcome, the
// stop at exit, and the refusal on a platform that cannot be captured.
#include "interface/app/timelapserecorder.h"

#include "interface/app/preferences.h"
#include "interface/app/timelapsefakes.h"
#include "support/dialoganswerer.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <string>

namespace {

using namespace timelapsefakes;

// Preferences in a temporary file, and a recorder whose display and writer are fakes running
// on the real clock at the stored interval.
class RecorderFixture {
public:
    RecorderFixture()
        : preferences(QMString(temp.file("Preferences.xml").c_str())), recorder([this](QWidget*) {
              ++environmentsMade;
              TimelapseEnvironment environment = fakeEnvironment(script, written);
              // The real clock and sleep replace the fake ones: a fake sleep returns at once, and
              // the recording would pile up frames for as long as the test runs.
              environment.now = [] { return std::chrono::steady_clock::now(); };
              environment.sleep = sleepSeconds;
              return std::optional<TimelapseEnvironment>(environment);
          }) {
        // The single entry repeats, so every grab succeeds until a test changes the script.
        script.reds = {7};
        // Short intervals keep each recording below a second.
        preferences.set(prefkeys::kTimelapseSecondsBetweenCapture, 0.01f);
    }
    std::string fileText() const { return readBytesFile(temp.file("Preferences.xml")); }

    // Stands before preferences, whose file path is made from it during construction.
    TempFolder temp;
    Preferences preferences;
    Script script;
    Written written;
    int environmentsMade = 0;
    // Stands last and so is destroyed first: a recording still running ends while the script, the
    // writer's record and the folder exist.
    TimelapseRecorder recorder;
};

// The combo boxes and the line edit of the form, in row order.
struct FormFields {
    QList<QComboBox*> combos;
    QLineEdit* quality = nullptr;
};
FormFields formFields(const DialogRequest& request) {
    FormFields fields;
    fields.combos = request.content->findChildren<QComboBox*>();
    const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
    // Stays null unless there is exactly one line edit, so callers must check it and the number of
    // combo boxes before they use the fields.
    if (edits.size() == 1) fields.quality = edits[0];
    return fields;
}
// What the form shows, row by row.
void expectForm(const FormFields& fields, const char* format, const char* quality,
                const char* speed, int area) {
    // Indexes without checks: the caller has made sure of three combo boxes and a quality field.
    EXPECT_EQ(fields.combos[0]->currentText(), format);
    EXPECT_EQ(fields.quality->text(), quality);
    EXPECT_EQ(fields.combos[1]->currentText(), speed);
    EXPECT_EQ(fields.combos[2]->currentIndex(), area);
}
// Picks an entry as the keyboard would.
void choose(QComboBox* combo, int index) {
    // Home goes to the first entry, so the steps count from 0 whatever was chosen before: index 5
    // is Home and five times Down.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

TEST(TimelapseSettings, TheFormRoundTripsEveryRowAndKeepsTheFirstUseQuirk) {
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    // First use: the stored interval is 0.1 s (3x) while the form shows 1x; every read wrote
    // its key at once.
    const TimelapseSettings first = readTimelapseSettings(preferences);
    EXPECT_FLOAT_EQ(first.secondsBetweenCaptures, 0.1f);
    EXPECT_EQ(first.speedIndex, 0);
    const std::string written = readBytesFile(temp.file("Preferences.xml"));
    // The space after the key keeps timelapseFileType from being found in timelapseFileTypeIndex.
    for (const char* key : {"timelapseFileType", "timelapseFileTypeIndex", "timelapseQuality",
                            "timelapseSecondsBetweenCapture", "timelapseSecondsBetweenCaptureIndex",
                            "timelapseCropToWindow"})
        EXPECT_NE(written.find(std::string("<") + key + " "), std::string::npos) << key;

    ScriptedDialogAnswerer answers;
    // Runs while the dialog is being answered. The fields point into its form and are used only
    // within the reply.
    answers.replyBy([](const DialogRequest& request) {
        const FormFields fields = formFields(request);
        EXPECT_EQ(fields.combos.size(), 3);
        EXPECT_NE(fields.quality, nullptr);
        // ASSERT cannot be used in a function that returns a value, so the reply gives up here
        // before anything is indexed.
        if (fields.combos.size() != 3 || !fields.quality) return DialogReply{0, {}};
        expectForm(fields, "mov", "95", "1x", 0);
        choose(fields.combos[0], 2);
        // Without the selection the typed 40 would be added to the 95 already there.
        fields.quality->selectAll();
        QTest::keyClicks(fields.quality, "40");
        // Return ends the edit, as it would for a user.
        QTest::keyClick(fields.quality, Qt::Key_Return);
        choose(fields.combos[1], 5);
        choose(fields.combos[2], 1);
        return DialogReply{1, {}};
    });
    EXPECT_TRUE(editTimelapseSettings(nullptr, preferences));
    const TimelapseSettings stored = readTimelapseSettings(preferences);
    // The entries chosen come back as values: type 2 is m4v, the text 40 is quality 0.4, speed 5
    // is 30x or one second between grabs, and area 1 means no crop to the window.
    EXPECT_EQ(stored.fileType, "m4v");
    EXPECT_EQ(stored.fileTypeIndex, 2);
    EXPECT_FLOAT_EQ(stored.quality, 0.4f);
    EXPECT_EQ(stored.speedIndex, 5);
    EXPECT_FLOAT_EQ(stored.secondsBetweenCaptures, 1.0f);
    EXPECT_FALSE(stored.cropToWindow);

    // The form shows what was stored; Cancel stores nothing even after edits.
    answers.replyBy([](const DialogRequest& request) {
        const FormFields fields = formFields(request);
        if (fields.combos.size() != 3 || !fields.quality) return DialogReply{0, {}};
        expectForm(fields, "m4v", "40", "30x", 1);
        choose(fields.combos[1], 0);
        return DialogReply{0, {}};
    });
    EXPECT_FALSE(editTimelapseSettings(nullptr, preferences));
    EXPECT_EQ(readTimelapseSettings(preferences).speedIndex, 5);
}

TEST(TimelapseSettings, DamagedValuesAreHeldToWhatTheRecorderCanUse) {
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    // The unknown type gives way to the index, and 1 is mp4. Quality 7 is held to 1, but the
    // negative interval and the speed index 99 fall back to 0.1 s and 0.
    preferences.set(prefkeys::kTimelapseFileType, QMString("exe"));
    preferences.set(prefkeys::kTimelapseFileTypeIndex, 1);
    preferences.set(prefkeys::kTimelapseQuality, 7.0f);
    preferences.set(prefkeys::kTimelapseSecondsBetweenCapture, -1.0f);
    preferences.set(prefkeys::kTimelapseSecondsBetweenCaptureIndex, 99);
    TimelapseSettings s = readTimelapseSettings(preferences);
    EXPECT_EQ(s.fileType, "mp4");
    EXPECT_FLOAT_EQ(s.quality, 1.0f);
    EXPECT_FLOAT_EQ(s.secondsBetweenCaptures, 0.1f);
    EXPECT_EQ(s.speedIndex, 0);
    // Comparisons with NaN are false, so limits alone need not catch it. Both values must fall
    // back to their first-use ones, 0.1 s and 0.95, not to an end of the range.
    preferences.set(prefkeys::kTimelapseSecondsBetweenCapture, std::nanf(""));
    preferences.set(prefkeys::kTimelapseQuality, std::nanf(""));
    // An index below the range gives the first type, mov.
    preferences.set(prefkeys::kTimelapseFileTypeIndex, -3);
    s = readTimelapseSettings(preferences);
    EXPECT_FLOAT_EQ(s.secondsBetweenCaptures, 0.1f);
    EXPECT_FLOAT_EQ(s.quality, 0.95f);
    EXPECT_EQ(s.fileType, "mov");
    // A huge interval is held to one minute, not replaced by the first-use value.
    preferences.set(prefkeys::kTimelapseSecondsBetweenCapture, 1e9f);
    EXPECT_FLOAT_EQ(readTimelapseSettings(preferences).secondsBetweenCaptures, 60.0f);
}

TEST(TimelapseToggle, StartAsksWithTwoNotesAndStopReportsAfterTheVideoIsFinished) {
    RecorderFixture f;
    f.preferences.set(prefkeys::kTimelapseStartPath, QMString((f.temp.path() + "/").c_str()));
    f.preferences.set(prefkeys::kTimelapseFileType, QMString("mp4"));
    f.preferences.set(prefkeys::kTimelapseCropToWindow, false);
    f.preferences.set(prefkeys::kTimelapseQuality, 0.5f);
    ScriptedDialogAnswerer answers;
    // The replies are used in order: the first note, the save dialog, the second note.
    answers.replyIndex(0);
    // The path has no extension and lies in a folder of its own. The extension of the stored type
    // is added to it, and its folder becomes the next start path.
    answers.replyPath(f.temp.file("videos/work"));
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    // ASSERT, because the requests are indexed below.
    ASSERT_EQ(answers.requests().size(), 3u);
    EXPECT_EQ(answers.requests()[0].kind, DIALOG_MESSAGE_BOX);
    EXPECT_EQ(answers.requests()[1].kind, DIALOG_SAVE_FILE);
    EXPECT_EQ(answers.requests()[1].folder.toStdString(), f.temp.path() + "/time-lapse");
    EXPECT_NE(answers.requests()[1].text.indexOf("*.mp4"), -1);
    EXPECT_EQ(answers.requests()[2].kind, DIALOG_MESSAGE_BOX);
    EXPECT_TRUE(f.recorder.isRecording());
    // The frames come from the recording thread, so the test waits for them. Stopping at once
    // could find nothing written.
    ASSERT_TRUE(waitForFrames(f.written, 2));
    EXPECT_EQ(f.preferences.get(prefkeys::kTimelapseStartPath).toStdString(),
              f.temp.file("videos") + "/");

    // Stop: the message comes only once the writer finished the file.
    bool finishedAtMessage = false;
    // Looks at the writer while the message is being answered. A check after the command returned
    // could not tell which came first.
    answers.replyBy([&](const DialogRequest&) {
        std::lock_guard<std::mutex> lock(f.written.mutex);
        finishedAtMessage = f.written.finished;
        return DialogReply{0, {}};
    });
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    EXPECT_FALSE(f.recorder.isRecording());
    EXPECT_TRUE(finishedAtMessage);
    EXPECT_NE(answers.requests().back().text.indexOf("complete"), -1);
    EXPECT_EQ(f.written.path, f.temp.file("videos/work") + ".mp4");
    EXPECT_FLOAT_EQ(f.written.quality, 0.5f);
    // 1000 / 30000 is a thirtieth of a second per frame, although the grabs are 0.01 s apart: the
    // interval sets the speed of the video, not its frame rate.
    EXPECT_EQ(f.written.frameDuration.value, 1000);
    EXPECT_EQ(f.written.frameDuration.timescale, 30000);
    EXPECT_EQ(f.written.format, 1);
    EXPECT_EQ(f.written.audio, 0);
    EXPECT_FALSE(f.script.lastCropToWindow);
    // No frame may reach the writer after the file was finished.
    EXPECT_EQ(f.written.framesAtFinish, f.written.frames.size());
    EXPECT_GE(f.written.frames.size(), 1u);
}

TEST(TimelapseToggle, CancellingTheSaveDialogStartsNothingAndTheNextStartAsksAgain) {
    RecorderFixture f;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    // An empty path is how the save dialog reports a cancel. The second note then does not come,
    // which leaves two requests.
    answers.replyPath("");
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    EXPECT_FALSE(f.recorder.isRecording());
    EXPECT_EQ(answers.requests().size(), 2u);
    EXPECT_FALSE(f.written.created);

    answers.replyIndex(0);
    answers.replyPath(f.temp.file("clip.mov"));
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    EXPECT_TRUE(f.recorder.isRecording());
    // The answerer counts over both starts: two requests from the cancelled one and three from
    // this one.
    EXPECT_EQ(answers.requests().size(), 5u);
}

TEST(TimelapseToggle, AVideoThatCannotBeOpenedIsReportedAtStop) {
    RecorderFixture f;
    // Set before the start, since the recording thread reads it when it opens the video.
    f.written.openFails = true;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    answers.replyPath(f.temp.file("clip.mov"));
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    // The thread ends by itself; the command still counts as running until Stop.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Waits for the path, which the fake records even when the opening fails. The lock ends with
    // each round, before the yield, so the other thread can get in.
    for (bool opened = false; !opened && Clock::now() < deadline; std::this_thread::yield()) {
        std::lock_guard<std::mutex> lock(f.written.mutex);
        opened = !f.written.path.empty();
    }
    EXPECT_TRUE(f.recorder.isRecording());
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    // The failure is told only now, and the message names the file.
    EXPECT_NE(answers.requests().back().text.indexOf("could not be written"), -1);
    EXPECT_NE(answers.requests().back().text.indexOf("clip.mov"), -1);
    // A video that never opened must not be finished either.
    EXPECT_FALSE(f.written.finished);
    EXPECT_FALSE(f.recorder.isRecording());
}

TEST(TimelapseToggle, StoppedBeforeTheFirstGrabSaysNothingWasWritten) {
    RecorderFixture f;
    // Every grab fails, so there is no first picture to create a writer for.
    f.script.reds = {-1};
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    answers.replyPath(f.temp.file("clip.mov"));
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    // No wait is needed before this stop: however many grabs have failed by now, the outcome is
    // the same.
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    EXPECT_NE(answers.requests().back().text.indexOf("no file"), -1);
    EXPECT_FALSE(f.written.created);
}

TEST(TimelapseToggle, StopAtExitFinishesTheVideoWithoutAMessageBox) {
    RecorderFixture f;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    answers.replyPath(f.temp.file("clip.mov"));
    answers.replyIndex(0);
    f.recorder.toggleTimelapseRecording(nullptr, f.preferences);
    ASSERT_TRUE(f.recorder.isRecording());
    // Without a frame there would be no saved video for the line at exit to name.
    ASSERT_TRUE(waitForFrames(f.written, 1));
    // Begun after the start, so that only what the stop prints is captured.
    testing::internal::CaptureStdout();
    f.recorder.stopAtExit();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("time-lapse recording stopped at exit: saved to " + f.temp.file("clip.mov")),
              std::string::npos)
        << out;
    EXPECT_TRUE(f.written.finished);
    // Still the three requests of the start: the stop itself asked nothing.
    EXPECT_EQ(answers.requests().size(), 3u);
    EXPECT_FALSE(f.recorder.isRecording());

    // Nothing running: no line.
    testing::internal::CaptureStdout();
    f.recorder.stopAtExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TimelapseToggle, DestroyingTheRecorderFinishesARunningVideo) {
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    preferences.set(prefkeys::kTimelapseSecondsBetweenCapture, 0.01f);
    // Script and writer's record stand outside the block, because the recording uses them until
    // the recorder is destroyed and the result is read after that.
    Script script;
    script.reds = {3};
    Written written;
    {
        TimelapseRecorder recorder([&](QWidget*) {
            TimelapseEnvironment environment = fakeEnvironment(script, written);
            environment.now = [] { return std::chrono::steady_clock::now(); };
            environment.sleep = sleepSeconds;
            return std::optional<TimelapseEnvironment>(environment);
        });
        // Made after the recorder and so destroyed before it: when the recorder ends the
        // recording, there is no answerer left for a dialog.
        ScriptedDialogAnswerer answers;
        answers.replyIndex(0);
        answers.replyPath(temp.file("clip.mov"));
        answers.replyIndex(0);
        recorder.toggleTimelapseRecording(nullptr, preferences);
        ASSERT_TRUE(recorder.isRecording());
        ASSERT_TRUE(waitForFrames(written, 1));
    }
    EXPECT_TRUE(written.finished);
}

TEST(TimelapseToggle, WithoutX11TheStartSaysSoAndStartsNothing) {
    // The offscreen platform of this run cannot be captured.
    ASSERT_NE(QGuiApplication::platformName(), "xcb");
    TempFolder temp;
    Preferences preferences{QMString(temp.file("Preferences.xml").c_str())};
    // Made without a factory, so the real environment is asked for and not the fakes.
    TimelapseRecorder recorder;
    QWidget window;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    recorder.toggleTimelapseRecording(&window, preferences);
    // The one message takes the place of the notes and the save dialog.
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_NE(answers.requests()[0].text.indexOf("X11"), -1);
    EXPECT_FALSE(recorder.isRecording());
    // The environment itself reports this with an empty optional, which the caller must check
    // before using it.
    EXPECT_FALSE(x11TimelapseEnvironment(&window).has_value());
}

} // namespace
