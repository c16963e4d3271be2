// A recording started from the File menu and left running while the user paints and then closes
// the editor's window as a window manager closes it: the close stops and finishes the video
// before the window goes, and no recording thread outlives it.
#include "core/document.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qttoolswindow.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/tools/qttoolmanager.h"
#include "scenario/scenario.h"
#include "scenario/timelapsecheck.h"
#include "support/dialoganswerer.h"
#include "support/mouseevents.h"
#include "support/x11resources.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

// Every XDG home of the run in a temporary folder, the preferences seeded so that no what's-new
// box comes after the first show.
class TimelapseClose : public ::testing::Test {
protected:
    ScenarioHome home;
};

// The recording runs on its own thread; the GUI thread keeps the window painted meanwhile.
void runEventLoopFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A drag across the canvas between two document points, through the view's placement.
void strokeAcross(qtCanvasWindow& canvas, const Document& document, QPointF from, QPointF to) {
    const ViewRect shown = canvas.getView().canvasRectInWindow();
    auto at = [&](QPointF p) {
        return QPoint(int(shown.x + shown.width * p.x() / document.pixelWidth),
                      int(shown.y + shown.height * p.y() / document.pixelHeight));
    };
    sendLeftMouse(canvas, QEvent::MouseButtonPress, at(from));
    for (int i = 0; i <= 8; ++i)
        sendLeftMouse(canvas, QEvent::MouseMove, at(from + (to - from) * (i / 8.0)));
    sendLeftMouse(canvas, QEvent::MouseButtonRelease, at(to));
    QCoreApplication::processEvents();
}

TEST_F(TimelapseClose, TheWindowManagersCloseFinishesTheRecordingBeforeTheWindowGoes) {
    using timelapsecheck::captureThreadRunning;
    ASSERT_TRUE(timelapsecheck::captureThreadGone());
    ScriptedDialogAnswerer answers;
    std::string video;
    {
        auto window = std::make_unique<qtMainAppWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        answers.replyIndex(1); // the size dialog's stored size, confirmed
        window->menus.actionsByName.at("New Project\u2026")->trigger();
        Document* document = window->documents->currentDocument();
        ASSERT_NE(document, nullptr);

        video =
            timelapsecheck::startRecordingFromMenu(*window, answers, home.temp().file("session"));
        ASSERT_FALSE(video.empty());

        QTest::mouseClick(window->toolsWindow->paintButton, Qt::LeftButton);
        ASSERT_EQ(window->canvasWindow->getToolManager()->currentToolKind(), TOOL_PAINT);
        const float w = float(document->pixelWidth), h = float(document->pixelHeight);
        for (int i = 1; i <= 3; ++i) {
            strokeAcross(*window->canvasWindow, *document, QPointF(w * 0.1, h * i / 4.0),
                         QPointF(w * 0.9, h * i / 4.0));
            runEventLoopFor(300);
        }
        EXPECT_EQ(document->undoStack.changeCounter, 3);
        ASSERT_TRUE(captureThreadRunning());

        // Cancelled first: the window stays and so does the recording.
        const std::size_t asked = answers.requests().size();
        answers.replyIndex(0);
        ASSERT_TRUE(sendWindowManagerClose(std::uint32_t(window->winId())));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.requests().size() > asked; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(captureThreadRunning());
        runEventLoopFor(300);

        answers.replyIndex(1); // Don't Save
        EXPECT_TRUE(timelapsecheck::closeThroughWindowManager(*window));
        ASSERT_EQ(answers.requests().size(), asked + 2) << "a message box at close";
        EXPECT_NE(answers.requests().back().text.indexOf("save the changes"), -1);

        // Finished by the close itself, while the window object still exists.
        EXPECT_TRUE(timelapsecheck::captureThreadGone());
        EXPECT_TRUE(timelapsecheck::videoIsWhole(video, 3));
    }
    EXPECT_TRUE(timelapsecheck::captureThreadGone());
    EXPECT_TRUE(timelapsecheck::videoIsWhole(video, 3));
}

} // namespace
