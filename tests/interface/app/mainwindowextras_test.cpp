// The main window's presets, time-lapse and version notice as the window runs them: the presets
// installed by the first construction, the what's-new box after the first show only, and a
// recording stopped and finished by close.
#include "interface/app/qtmainappwindow.h"

#include "datahome.h"
#include "interface/app/effectpresets.h"
#include "core/document.h"
#include "core/imageeffect/imageeffect.h"
#include "interface/app/folders.h"
#include "interface/app/menucommands.h"
#include "interface/app/preferences.h"
#include "interface/app/timelapsefakes.h"
#include "interface/app/timelapserecorder.h"
#include "interface/app/versionnotice.h"
#include "std_core/data/files.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace timelapsefakes;

// Adds the bool of each comparison as 0 or 1, so file dialogs and other kinds leave the count
// alone. The result is a running total over the answerer's life: two windows sharing one answerer
// add up, they do not start again at zero.
std::size_t messageBoxes(const ScriptedDialogAnswerer& answers) {
    std::size_t n = 0;
    for (const DialogRequest& r : answers.requests()) n += r.kind == DIALOG_MESSAGE_BOX;
    return n;
}

// Keeps delivering events until a steady-clock deadline. A plain sleep would leave queued calls
// and timers undelivered, and the box these tests wait for would not open. The 20 caps a single
// processEvents call, so the deadline is looked at often.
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
        // The file is read while the window is still alive, so the version must already be on disk
        // after construction, not written on destruction.
        EXPECT_NE(readBytesFile(home.dataFolder() + "/Preferences.xml")
                      .find("<FXPresetsVersion type=\"int\">1</FXPresetsVersion>"),
                  std::string::npos);
        EXPECT_FALSE(window.versionNotice->started()) << "not before the first show";
    }
    // Checked after the inner scope, so a dialog raised while the window is destroyed would count
    // as well.
    EXPECT_TRUE(answers.requests().empty());
}

TEST(MainWindowExtras, TheWhatsNewBoxFollowsTheFirstShowOnly) {
    DataHome home;
    ScriptedDialogAnswerer answers;
    // Queued before show(), because the box opens while events are being processed and needs its
    // reply ready by then.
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
        // For a check that nothing more happens, the wait matters: it gives an unwanted second box
        // the same 200 ms in which the first one appeared.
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
    // One box from each window, since the answerer outlives both: 1 + 1 = 2. The reply of the
    // first window must not have marked the notice as seen.
    EXPECT_EQ(messageBoxes(answers), 2u);
}

TEST(MainWindowExtras, CloseStopsARunningRecordingAndFinishesItsVideo) {
    DataHome home;
    {
        // appDataLocation makes the folder the store writes into.
        Preferences seed(QMString((appDataLocation().toStdString() + "/Preferences.xml").c_str()));
        // Both values have to be stored before the window is built on the same folder. Without
        // this one the what's-new box would add to the message boxes counted at the end.
        seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
        seed.set(prefkeys::kTimelapseSecondsBetweenCapture, 0.01f);
    }
    Script script;
    script.reds = {9};
    Written written;
    ScriptedDialogAnswerer answers;
    qtMainAppWindow window;
    // The factory captures script and written by reference. They are declared before the window,
    // so they are destroyed after it and the recorder it owns.
    window.timelapse = std::make_unique<TimelapseRecorder>([&](QWidget* target) {
        EXPECT_EQ(target, &window);
        TimelapseEnvironment environment = fakeEnvironment(script, written);
        // The clock and the sleep of the fake environment are replaced by real ones, so the
        // recorder runs in real time at the short interval seeded above.
        environment.now = [] { return std::chrono::steady_clock::now(); };
        environment.sleep = sleepSeconds;
        return std::optional<TimelapseEnvironment>(environment);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starting a recording asks for a file and shows two notes, all before
    // toggleTimelapseRecording returns, so the three replies are queued first.
    answers.replyIndex(0);
    answers.replyPath(home.temp().file("clip.mov"));
    answers.replyIndex(0);
    window.toggleTimelapseRecording();
    ASSERT_TRUE(window.timelapse->isRecording());
    ASSERT_TRUE(waitForFrames(written, 1));

    // Between here and GetCapturedStdout there are no ASSERT lines: an early return would leave
    // the capture open, and gtest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(window.close());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("time-lapse recording stopped at exit"), std::string::npos) << out;
    // Read directly after close() without processing events, so close itself has to see the video
    // finished before it returns.
    EXPECT_TRUE(written.finished);
    EXPECT_FALSE(window.timelapse->isRecording());
    EXPECT_EQ(messageBoxes(answers), 2u) << "the two notes, no box at close";
}

// A window whose what's-new box was acknowledged, with a document and a current layer.
class MenuWindow {
public:
    MenuWindow() {
        {
            Preferences seed(
                QMString((appDataLocation().toStdString() + "/Preferences.xml").c_str()));
            seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
        }
        window = std::make_unique<qtMainAppWindow>();
        Document* document = window->documents->addDocument(8, 8);
        layer = testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 2), "Sprite");
        document->setCurrentLayer(layer);
        window->refreshForDocument();
    }
    // Emits aboutToShow before searching, because the preset menus are filled when they open. The
    // text must match exactly; the first match is returned, or null when there is none.
    QAction* entry(QMenu* menu, const std::string& text) {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == text) return action;
        return nullptr;
    }

    // Declared first, so the data folder exists before the constructor body stores the seed and is
    // removed only after the window is gone.
    DataHome home;
    std::unique_ptr<qtMainAppWindow> window;
    DocumentLayer* layer = nullptr;
};

TEST(MainWindowExtras, BothPresetMenusListTheFolderAndApplyToTheCurrentLayer) {
    ScriptedDialogAnswerer answers;
    MenuWindow w;
    for (QMenu* menu :
         {w.window->menus.effectPresetsMenu.get(), w.window->menus.panelEffectPresetsMenu.get()}) {
        ASSERT_NE(menu, nullptr);
        QAction* flame = w.entry(menu, "Flame");
        ASSERT_NE(flame, nullptr);
        EXPECT_EQ(menu->actions().size(), 13);
        flame->trigger();
    }
    // Counted after both menus have triggered Flame, so the 4 is the state after two applications
    // to the same layer.
    ASSERT_EQ(w.layer->effects.count, 4);
    EXPECT_EQ(w.layer->effects[2]->getType(), 13);
    // A preset saved meanwhile shows at the next opening of the other menu.
    ASSERT_TRUE(writeBytesFile(layerEffectPresetsFolder().toStdString() + "/Mine.snfx", "x"));
    EXPECT_NE(w.entry(w.window->menus.panelEffectPresetsMenu.get(), "Mine"), nullptr);
    EXPECT_TRUE(answers.requests().empty());
}

TEST(MainWindowExtras, MenuItemsReachTheLayerEffectsAndTimeLapseCommands) {
    ScriptedDialogAnswerer answers;
    MenuWindow w;
    const std::string exports = w.home.temp().path() + "/";
    w.window->preferences.set(prefkeys::kLastLayerEffectsSaveDirectory, QMString(exports.c_str()));

    // Export is the plain export, whatever the action's check argument: it starts in the
    // export folder, not at the preset folder's Effect.snfx.
    answers.replyPath("");
    w.window->menus.action(CMD_EXPORT_LAYER_EFFECTS)->trigger();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].kind, DIALOG_SAVE_FILE);
    // Compared as text, so the slash added to the end of exports above is part of the expectation.
    EXPECT_EQ(answers.requests()[0].folder.toStdString(), exports);

    answers.replyPath("");
    w.window->menus.action(CMD_IMPORT_LAYER_EFFECTS)->trigger();
    EXPECT_EQ(answers.requests().back().kind, DIALOG_OPEN_FILE);

    // Offscreen there is no X11 display to record.
    answers.replyIndex(0);
    w.window->menus.action(CMD_TOGGLE_TIMELAPSE)->trigger();
    EXPECT_NE(answers.requests().back().text.indexOf("X11"), -1);
    EXPECT_FALSE(w.window->timelapse->isRecording());

    answers.replyIndex(0);
    w.window->menus.action(CMD_TIMELAPSE_SETTINGS)->trigger();
    EXPECT_EQ(answers.requests().back().kind, DIALOG_OK_CANCEL);
    // Export, import, the X11 note and the settings dialog make four; a further box from one of
    // the commands would show here.
    EXPECT_EQ(answers.requests().size(), 4u);
}

} // namespace
