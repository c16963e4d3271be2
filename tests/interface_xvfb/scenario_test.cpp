// The whole scenario on a real X server: the same steps with the xcb platform's windows, focus
// and event delivery, recorded as a time-lapse from the first step to the window's close, which
// must finish the video before the window goes.
#include "scenario/exportcheck.h"
#include "scenario/scenario.h"
#include "scenario/timelapsecheck.h"

#include "core/document.h"
#include "interface/app/qtmainappwindow.h"
#include "support/screenshots.h"

#include <QAction>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(ScenarioXvfb, FirstHourOfANewUser) {
    Scenario scenario;
    const std::string video = timelapsecheck::startRecordingFromMenu(
        scenario.window(), scenario.answerer(), scenario.home().temp().file("session"));
    ASSERT_FALSE(video.empty());
    ASSERT_TRUE(timelapsecheck::captureThreadRunning());

    scenario.runAll();
    ASSERT_FALSE(HasFatalFailure());
    const std::string exports = scenario.home().temp().file("exports");
    ASSERT_TRUE(std::filesystem::create_directory(exports));
    scenario::runExportStep(scenario.window(), scenario.answerer(), exports,
                            {Scenario::kGlowPixelX, Scenario::kGlowPixelY, {0, 0, 0, 0}, {}});
    ASSERT_FALSE(HasFatalFailure());

    // The scenario's document for review, with the timeline shown and hidden.
    qtMainAppWindow& window = scenario.window();
    EXPECT_TRUE(takeScreenshot(&window, "scenario_document",
                               "the scenario's document after its exports, timeline shown"));
    QAction* timeline = window.menus.actionsByName.at("Show Animation Timeline");
    timeline->trigger();
    EXPECT_TRUE(takeScreenshot(&window, "scenario_document_no_timeline",
                               "the scenario's document with the timeline hidden"));
    timeline->trigger();

    // Reopened and exported, the document has nothing to save: the close asks nothing.
    ASSERT_TRUE(scenario.document());
    EXPECT_FALSE(scenario.document()->hasUnsavedChanges());
    EXPECT_TRUE(timelapsecheck::captureThreadRunning());
    EXPECT_TRUE(timelapsecheck::closeThroughWindowManager(window));
    EXPECT_TRUE(timelapsecheck::captureThreadGone());
    EXPECT_TRUE(timelapsecheck::videoIsWhole(video, 3));
}
