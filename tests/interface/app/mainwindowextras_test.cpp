// The main window's presets, time-lapse and version notice as the window runs them: the presets
// installed by the first construction, the what's-new box after the first show only, and a
// recording stopped and finished by close.
#include "interface/app/qtmainappwindow.h"

#include "datahome.h"
#include "interface/app/effectpresets.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/app/timelapsefakes.h"
#include "interface/app/timelapserecorder.h"
#include "interface/app/versionnotice.h"
#include "std_core/data/files.h"
#include "support/dialoganswerer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace timelapsefakes;

std::size_t messageBoxes(const ScriptedDialogAnswerer& answers) {
    std::size_t n = 0;
    for (const DialogRequest& r : answers.requests()) n += r.kind == DIALOG_MESSAGE_BOX;
    return n;
}

void processFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(MainWindowExtras, FirstConstructionInstallsTheTenPresets) {
    DataHome home;
    ScriptedDialogAnswerer answers;
    {
        qtMainAppWindow window;
        const std::string folder = layerEffectPresetsFolder().toStdString();
        EXPECT_EQ(effectPresetEntries(folder).size(), 10u);
        EXPECT_NE(readBytesFile(home.dataFolder() + "/Preferences.xml")
                      .find("<FXPresetsVersion type=\"int\">1</FXPresetsVersion>"),
                  std::string::npos);
        EXPECT_FALSE(window.versionNotice->started()) << "not before the first show";
    }
    EXPECT_TRUE(answers.requests().empty());
}

TEST(MainWindowExtras, TheWhatsNewBoxFollowsTheFirstShowOnly) {
    DataHome home;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(1); // Show Next Time
    {
        qtMainAppWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        processFor(200);
        EXPECT_EQ(messageBoxes(answers), 1u);
        // Shown again after a hide: the query ran once for this start.
        window.hide();
        window.show();
        processFor(200);
        EXPECT_EQ(messageBoxes(answers), 1u);
        EXPECT_FALSE(window.versionNotice->querying());
    }
    // The next start shows it again.
    answers.replyIndex(0);
    {
        qtMainAppWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        processFor(200);
    }
    EXPECT_EQ(messageBoxes(answers), 2u);
}

TEST(MainWindowExtras, CloseStopsARunningRecordingAndFinishesItsVideo) {
    DataHome home;
    {
        // appDataLocation makes the folder the store writes into.
        Preferences seed(QMString((appDataLocation().toStdString() + "/Preferences.xml").c_str()));
        seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
        seed.set(prefkeys::kTimelapseSecondsBetweenCapture, 0.01f);
    }
    Script script;
    script.reds = {9};
    Written written;
    ScriptedDialogAnswerer answers;
    qtMainAppWindow window;
    window.timelapse = std::make_unique<TimelapseRecorder>([&](QWidget* target) {
        EXPECT_EQ(target, &window);
        TimelapseEnvironment environment = fakeEnvironment(script, written);
        environment.now = [] { return std::chrono::steady_clock::now(); };
        environment.sleep = sleepSeconds;
        return std::optional<TimelapseEnvironment>(environment);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    answers.replyIndex(0);
    answers.replyPath(home.temp().file("clip.mov"));
    answers.replyIndex(0);
    window.toggleTimelapseRecording();
    ASSERT_TRUE(window.timelapse->isRecording());
    ASSERT_TRUE(waitForFrames(written, 1));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(window.close());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("time-lapse recording stopped at exit"), std::string::npos) << out;
    EXPECT_TRUE(written.finished);
    EXPECT_FALSE(window.timelapse->isRecording());
    EXPECT_EQ(messageBoxes(answers), 2u) << "the two notes, no box at close";
}

} // namespace
