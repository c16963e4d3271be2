// The main window as a library: its layout after real resizes and divider moves, the preferences
// over two window lifetimes, the unsaved-changes question behind close, keys, drops, the panel
// wiring counted by the canvas's rebuilds, and a first stroke from a shown window.
#include "interface/app/qtmainappwindow.h"

#include "core/document.h"
#include "datahome.h"
#include "interface/app/effectpresets.h"
#include "interface/app/mainwindowlayout.h"
#include "interface/app/preferences.h"
#include "interface/app/viewcommands.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtanimationpreviewwindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/panels/qtlayerswindow.h"
#include "interface/tools/qtcanvastool.h"
#include "interface/tools/qttoolmanager.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtslider.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtwidgetdivider.h"
#include "std_core/data/files.h"
#include "std_core/data/qmxmlnode.h"
#include "support/dialoganswerer.h"
#include "support/mouseevents.h"
#include "support/documentbuilder.h"

#include <QApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <utility>

namespace {

// Gives each test a data home of its own and a script for the modal dialogs. Windows are local to
// the test bodies, so they are destroyed, and write their preferences, before these members go.
// Tests that look at the file end the window's block first or reset its pointer.
class MainWindowTest : public ::testing::Test {
protected:
    DataHome home;
    // Replies are queued before the action that opens a dialog, because the action returns only
    // after its modal dialog has been answered. The requests are kept, so tests can count them.
    std::unique_ptr<ScriptedDialogAnswerer> answerer = std::make_unique<ScriptedDialogAnswerer>();

    // The what's-new box would otherwise come after the first show of every window.
    void SetUp() override {
        // A local store whose set does not ask for a write: the file is made by the destructor at
        // the end of SetUp, before the test creates a window.
        Preferences seed(preferencesPath().c_str());
        seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
    }

    // Made as the window makes it, so that a seeding store can write there.
    std::string preferencesPath() const {
        return appDataLocation().toStdString() + "/Preferences.xml";
    }
    // The stored text of an entry, or "(none)".
    std::string storedText(const char* key) const {
        // Parses the file anew on each call and never asks a window's store, so the answer is what
        // has been written so far. Of several entries with the same name the first one counts.
        QMXmlNode tree;
        if (!tree.readFile(preferencesPath())) return "(read failed)";
        for (const QMXmlNode& child : tree.children)
            if (child.name == key) return child.text;
        return "(none)";
    }
    // Waits until the window is exposed, because positions, sizes and visibility are only settled
    // then. EXPECT is used since a function with a result cannot use ASSERT.
    std::unique_ptr<qtMainAppWindow> shownWindow() {
        auto window = std::make_unique<qtMainAppWindow>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
};

// The counter runs for the window's whole life, so tests note it before an action and compare the
// difference.
int rebuilds(const qtMainAppWindow& w) {
    return w.canvasWindow->getRebuildCount();
}

// sendEvent delivers the key directly and returns after it has been handled. The event starts as
// accepted, so a false result means that the window ignored it and that it remains free for
// others.
bool sendKey(qtMainAppWindow& window, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.setAccepted(true);
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

// Red and alpha of a pixel of an 8-bit image, (0, 0) outside it.
std::pair<int, int> redAlpha(const IntImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight()) return {0, 0};
    std::uint8_t pixel[4];
    image.getPixel8(x, y, pixel);
    return {pixel[0], pixel[3]};
}

// Sends a press at the first point, a move to each point including the first, and a release at the
// last. The list must hold at least one point, as front and back are undefined on an empty vector.
void stroke(QWidget& widget, const std::vector<QPoint>& points) {
    sendLeftMouse(widget, QEvent::MouseButtonPress, points.front());
    for (const QPoint& p : points) sendLeftMouse(widget, QEvent::MouseMove, p);
    sendLeftMouse(widget, QEvent::MouseButtonRelease, points.back());
}

} // namespace

TEST_F(MainWindowTest, LayoutFollowsTheWindowTheTimelineSettingAndThePalette) {
    auto w = shownWindow();
    // Thirty swatches fill three rows and an empty palette still takes one, which gives the two
    // chooser heights the loop needs.
    QMArray<QMRGBColor> thirty;
    for (int i = 0; i < 30; ++i) thirty.append(QMRGBColor(float(i), 0, 0, 255));
    for (const int rows : {1, 3}) {
        // The palette's own layout at the large size: at 900 x 600 under the menu bar three rows
        // leave the tabs below their minimum, and the divider would shorten the layers.
        w->resize(1100, 750);
        w->colorChooser->setPalette(rows == 1 ? QMArray<QMRGBColor>() : thirty);
        // An ASSERT, because the expected chooser height below is calculated from this row count
        // and the comparisons would be meaningless without it.
        ASSERT_EQ(w->colorChooser->paletteRowCount(), rows);
        for (const QSize size : {QSize(1100, 750), QSize(900, 600)}) {
            for (const bool timeline : {true, false}) {
                w->preferences.set(prefkeys::kShowTimeline, timeline);
                w->resize(size);
                // Called directly because setting the preference alone moves nothing, and resize
                // does nothing when the window already has that size, as in the first pass at 1100
                // x 750.
                w->layoutPanels();
                MainWindowLayoutInput in;
                in.window = size;
                in.showTimeline = timeline;
                in.menuBarHeight = w->menuBar()->height();
                // Swatches of 15 with gaps of 3: 205 for one row, 241 for three.
                in.chooserHeight = 190 + rows * 15 + (rows - 1) * 3;
                // The layers divider keeps the tabs at their minimum by shortening the layers.
                in.layersHeight = std::min(170, size.height() - in.menuBarHeight - 60 -
                                                    in.chooserHeight - 6 - kMinPanelHeight);
                // Worked example at 900 x 600 with three rows, M being the menu bar's height: 600
                // - M - 60 - 241 - 6 - 100 = 193 - M, so the layers fall below 170 once M exceeds
                // 23. The widgets are compared with this calculated layout, which shows that the
                // window passes its real measures on and applies the result.
                const MainWindowLayout expected = mainWindowLayout(in);
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " "
                                                << timeline << " rows " << rows);
                EXPECT_EQ(w->size(), size);
                EXPECT_EQ(w->toolsWindow->geometry(), expected.tools);
                EXPECT_EQ(w->colorChooser->geometry(), expected.chooser);
                EXPECT_EQ(w->layersWindow->geometry(), expected.layers);
                EXPECT_EQ(w->panelTabs->geometry(), expected.tabs);
                EXPECT_EQ(w->canvasWindow->geometry(), expected.canvas);
                // isVisibleTo asks whether the panel would be visible if the window were, so it
                // tests the panel's own hidden state.
                EXPECT_EQ(w->timeline->isVisibleTo(w.get()), timeline);
                EXPECT_EQ(w->timelineDivider->isVisibleTo(w.get()), timeline);
                // A hidden timeline has no place in the layout, so its old geometry is not
                // compared.
                if (timeline) {
                    EXPECT_EQ(w->timeline->geometry(), expected.timeline);
                }
                const QRect canvas = w->canvasWindow->geometry();
                // QRect::right is left + width - 1, so a difference of 9 means a gap of 8 pixels
                // between the two buttons.
                EXPECT_EQ(w->newProjectButton->geometry().right() + 9,
                          w->openProjectButton->geometry().left());
                // Half of that gap is 4, which puts its centre on the middle of the canvas.
                EXPECT_EQ(w->newProjectButton->x() + w->newProjectButton->width() + 4,
                          (canvas.left() + canvas.right()) / 2);
            }
        }
    }
}

TEST_F(MainWindowTest, ASmallWindowShortensTheLayersForTheTabs) {
    auto w = shownWindow();
    // 520 - M - 60 - 205 - 170 - 6 leaves the tabs 79 - M pixels, M the menu bar's height: the
    // divider takes 21 + M from the layers.
    w->resize(700, 520);
    const int menuBar = w->menuBar()->height();
    EXPECT_GT(menuBar, 0);
    EXPECT_EQ(w->panelTabs->height(), kMinPanelHeight);
    // The usual 170 less the 21 + M that the tabs were short of.
    EXPECT_EQ(w->layersWindow->height(), 149 - menuBar);
    // The last row of a window 520 high is 519, so the tabs still reach the lower edge and the
    // missing height was taken from the layers alone.
    EXPECT_EQ(w->panelTabs->geometry().bottom(), 519);
}

TEST_F(MainWindowTest, DividersKeepTheirMinimums) {
    auto w = shownWindow();
    // 5000 pixels is far more than the window offers in either direction, so each divider stops at
    // its limit and the tests can compare with the minimums directly.
    w->panelDivider->shiftBy(-5000, 0);
    EXPECT_EQ(w->canvasWindow->width(), kMinCanvasWidth);
    w->panelDivider->shiftBy(5000, 0);
    // The chooser and the tabs stand in one column, so the divider narrows both of them.
    EXPECT_EQ(w->colorChooser->width(), kMinPanelColumnWidth);
    EXPECT_EQ(w->panelTabs->width(), kMinPanelColumnWidth);
    w->layersDivider->shiftBy(0, -5000);
    EXPECT_EQ(w->layersWindow->height(), kMinPanelHeight);
    w->layersDivider->shiftBy(0, 5000);
    EXPECT_EQ(w->panelTabs->height(), kMinPanelHeight);
    w->timelineDivider->shiftBy(0, 5000);
    EXPECT_EQ(w->timeline->height(), kMinTimelineHeight);
    // The next layout keeps the narrowed column and the heights the dividers left.
    w->layoutPanels();
    EXPECT_EQ(w->colorChooser->width(), kMinPanelColumnWidth);
    EXPECT_EQ(w->timeline->height(), kMinTimelineHeight);
}

TEST_F(MainWindowTest, FirstStartWritesTheVersionThenTheDefaultsAtExit) {
    {
        auto w = shownWindow();
        // Read while the window is still open, so the version was written at once. WindowWidth is
        // not in the file yet, as it comes with the write at the end.
        EXPECT_EQ(storedText("PreferencesVersion"), "1");
        EXPECT_EQ(storedText("WindowWidth"), "(none)");
    }
    struct Entry {
        const char* key;
        const char* text;
    };
    // The colours appear with six decimals because the window stored them as colours on its way
    // out. An entry created just by reading the default would keep that default's text, 255 208 0.
    const Entry entries[] = {
        {"WindowX", "100"},
        {"WindowWidth", "1100"},
        {"PanelWidth", "270"},
        {"LayersHeight", "170"},
        {"TimelineHeight", "130"},
        {"DrawGrids", "1"},
        {"OnionBeforeFrames", "1"},
        {"GridLineAlpha", "0.500000"},
        {"PaintColor", "255.000000 208.000000 0.000000"},
        {"BackgroundColor", "70.000000 70.000000 70.000000"},
        {"ColorManagementScheme", "1"},
    };
    for (const Entry& e : entries) EXPECT_EQ(storedText(e.key), e.text) << e.key;
    // The onion skin always starts off: its switch is not kept.
    EXPECT_EQ(storedText("OnionSkinEnabled"), "(none)");
}

TEST_F(MainWindowTest, SeededPreferencesAreAppliedAndAMovedWindowReopensThere) {
    {
        // The block ends before the window is made, because the seeding store writes its file in
        // its destructor and the window reads it while it is constructed.
        Preferences seed(preferencesPath().c_str());
        seed.set(prefkeys::kWindowX, 30);
        seed.set(prefkeys::kWindowY, 40);
        seed.set(prefkeys::kWindowWidth, 640);
        seed.set(prefkeys::kWindowHeight, 200); // below the minimum
        seed.set(prefkeys::kPanelWidth, 250);
        seed.set(prefkeys::kDrawGrids, false);
        seed.set(prefkeys::kOnionBeforeFrames, 2);
        seed.set(prefkeys::kOnionAfterFrames, 0);
        seed.set(prefkeys::kPaintColor, "1 2 3");
        seed.set(prefkeys::kBackgroundColor, "10 20 30");
        seed.set(prefkeys::kPreviewWindowOnTop, false);
    }
    {
        auto w = shownWindow();
        EXPECT_EQ(w->pos(), QPoint(30, 40));
        // The stored height of 200 is raised to 500, while the width of 640 is large enough to be
        // kept.
        EXPECT_EQ(w->size(), QSize(640, 500));
        EXPECT_EQ(w->colorChooser->width(), 250);
        EXPECT_FALSE(w->canvasWindow->isGridVisible());
        EXPECT_EQ(w->canvasWindow->getOnionSkinFramesBefore(), 2);
        EXPECT_EQ(w->canvasWindow->getOnionSkinFramesAfter(), 0);
        EXPECT_FALSE(w->canvasWindow->isOnionSkinEnabled());
        // The paint colour lives in three places, the global variable, the tools bar and the
        // docked chooser, and the start has to set all of them to the stored value.
        EXPECT_EQ(currentPaintColor, QMRGBColor(1, 2, 3, 255));
        EXPECT_EQ(w->toolsWindow->paintColor(), QMRGBColor(1, 2, 3, 255));
        EXPECT_EQ(w->colorChooser->color, QMRGBColor(1, 2, 3, 255));
        EXPECT_EQ(w->toolsWindow->backgroundColor, QMRGBColor(10, 20, 30, 255));
        EXPECT_FALSE(w->toolsWindow->gridButton->checked);
        EXPECT_EQ(w->documents->backgroundColor, QMRGBColor(10, 20, 30, 255));
        EXPECT_FALSE(w->previewOnTop);
        // The move is not stored until the window is destroyed at the end of this block. The
        // second window then finds 60, 70 in the file.
        w->move(60, 70);
    }
    EXPECT_EQ(storedText("WindowX"), "60");
    auto again = shownWindow();
    EXPECT_EQ(again->pos(), QPoint(60, 70));
}

TEST_F(MainWindowTest, APositionOutsideTheDesktopIsIgnored) {
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    {
        Preferences seed(preferencesPath().c_str());
        // 500 pixels beyond the right edge, as after a second screen has been taken away.
        seed.set(prefkeys::kWindowX, desktop.right() + 500);
        seed.set(prefkeys::kWindowY, 10);
    }
    // The window is not shown: the position is already decided in the constructor, which is what
    // the test looks at.
    qtMainAppWindow w;
    EXPECT_LE(w.pos().x(), desktop.right());
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedChangesEachTime) {
    auto w = shownWindow();
    w->documents->addDocument(8, 8);
    w->refreshForDocument();
    // Nothing changed: no question.
    EXPECT_EQ(w->askToSaveChanges(), 2);
    w->documents->currentDocument()->markModified();

    answerer->replyIndex(0); // Cancel
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    // Saving is two dialogs for a document without a path. Cancelling the second must count as
    // cancelling the close, or the changes would be lost.
    answerer->replyIndex(2); // Save, then Cancel in the Save As dialog: the work stays
    answerer->replyPath("");
    EXPECT_FALSE(w->close());
    answerer->replyIndex(-1); // closed without a click
    EXPECT_FALSE(w->close());
    // One request for Cancel, two for Save with its file dialog, and one for the box closed
    // without a click.
    EXPECT_EQ(answerer->requests().size(), 4u);
    answerer->replyIndex(1); // Don't Save
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(answerer->requests().size(), 5u);
}

TEST_F(MainWindowTest, EmptyCanvasButtonsRunNewProjectAndOpen) {
    auto w = shownWindow();
    answerer->replyIndex(0); // the size dialog, cancelled
    QTest::mouseClick(w->newProjectButton, Qt::LeftButton);
    answerer->replyPath(""); // the open dialog, cancelled
    QTest::mouseClick(w->openProjectButton, Qt::LeftButton);
    EXPECT_EQ(answerer->requests().size(), 2u);
    // Both dialogs were cancelled, so there is still no document and the buttons on the empty
    // canvas have to stay.
    EXPECT_EQ(w->documents->currentDocument(), nullptr);
    EXPECT_TRUE(w->newProjectButton->isVisible());
}

TEST_F(MainWindowTest, KeysReachTheTools) {
    auto w = shownWindow();
    w->documents->addDocument(8, 8);
    w->refreshForDocument();
    qtToolManager& tools = *w->canvasWindow->getToolManager();

    w->canvasWindow->selectTool(TOOL_POINTER, -1);
    EXPECT_FALSE(sendKey(*w, Qt::Key_Escape, Qt::NoModifier)) << "may be a shortcut's";
    w->canvasWindow->selectTool(TOOL_PAINT, -1);
    // Escape is used up while another tool is active and changes to the pointer. With the pointer
    // already active, as just before, there is nothing to leave and the key is passed on.
    EXPECT_TRUE(sendKey(*w, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(tools.currentToolKind(), TOOL_POINTER);
    EXPECT_TRUE(w->toolsWindow->pointerButton->checked);

    EXPECT_TRUE(sendKey(*w, Qt::Key_B, Qt::ShiftModifier));
    EXPECT_EQ(tools.currentToolKind(), TOOL_MASK_PAINT);
    EXPECT_TRUE(w->toolsWindow->maskPaintButton->checked);
    EXPECT_FALSE(w->toolsWindow->pointerButton->checked);
    // The same key with Control added must not select the tool, since that combination could
    // belong to a menu shortcut.
    EXPECT_FALSE(sendKey(*w, Qt::Key_B, Qt::ShiftModifier | Qt::ControlModifier));
    // Backspace and Delete count as handled although nothing is selected here, while a key without
    // a meaning, such as Q, is ignored.
    EXPECT_TRUE(sendKey(*w, Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_TRUE(sendKey(*w, Qt::Key_Delete, Qt::NoModifier));
    EXPECT_FALSE(sendKey(*w, Qt::Key_Q, Qt::NoModifier));
}

TEST_F(MainWindowTest, DropsAcceptTheFirstLocalFileOnly) {
    auto w = shownWindow();
    const QString folder = QString::fromStdString(home.temp().path());
    struct Case {
        QList<QUrl> urls;
        bool accepted;
    };
    // The third case decides the rule: a web address comes first and a local file second, and the
    // drop is refused. Only the first address is looked at; the list is not searched for a local
    // file.
    const Case cases[] = {
        {{QUrl::fromLocalFile(folder + "/a b/ü.txt"), QUrl::fromLocalFile(folder + "/second.txt")},
         true},
        {{QUrl("https://example.org/a.png")}, false},
        {{QUrl("https://example.org/a.png"), QUrl::fromLocalFile(folder + "/a.txt")}, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(w.get(), &enter);
        // Entering is accepted in all three cases, even for a web address. The decision is made
        // when the drop comes.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted drop can only be the handler's own doing.
        drop.setAccepted(false);
        QApplication::sendEvent(w.get(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << c.urls.first().toString().toStdString();
    }
}

TEST_F(MainWindowTest, ADroppedImageOpensAsTheCurrentDocument) {
    auto w = shownWindow();
    const QString path = QString::fromStdString(home.temp().file("dropped picture.png"));
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    ASSERT_TRUE(image.save(path, "PNG"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The enter event is sent before the drop because that is the order in which Qt delivers them
    // for a real drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    const Document* document = w->documents->currentDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->canvasWidth, 5);
    EXPECT_EQ(document->canvasHeight, 3);
    // The layers, the timeline and the size field must all follow the new document. A panel that
    // was missed would go on showing the state without one.
    EXPECT_EQ(w->layersWindow->document, document);
    EXPECT_EQ(w->timeline->getDocument(), document);
    EXPECT_FALSE(w->newProjectButton->isVisible());
    EXPECT_EQ(w->toolsWindow->pixelWidthEdit->text(), "5");
}

TEST_F(MainWindowTest, PresetEffectsJoinTheCurrentLayerAsOneStep) {
    auto w = shownWindow();
    w->loadLayerEffectsFile("/nowhere.snfx"); // no document: nothing
    Document* d = w->documents->addDocument(8, 8);
    DocumentLayer* layer = testdoc::addBitmapLayer(*d, testdoc::markedImage(8, 8, 1), "a");
    // Drops any step recorded while the layer was added, so that the counter below covers the
    // preset alone.
    d->undoStack.clear();
    w->refreshForDocument();
    const std::string folder = home.temp().file("presets");
    // This form takes the installed version, here 0, and a callback for the new one, which is
    // ignored. The presets go to a folder of the test's own and the window's preferences are not
    // involved.
    installDefaultPresets(folder, 0, [](int) {});
    const std::vector<EffectPresetEntry> presets = effectPresetEntries(folder);
    ASSERT_FALSE(presets.empty());
    const int before = rebuilds(*w);
    w->loadLayerEffectsFile(presets[0].path.c_str());
    ASSERT_EQ(d->getCurrentLayer(), layer);
    EXPECT_GT(layer->effects.count, 0);
    // All effects of the preset count as one change and cause one rebuild, however many the preset
    // holds.
    EXPECT_EQ(d->undoStack.changeCounter, 1);
    EXPECT_EQ(rebuilds(*w) - before, 1);
    // With a document open, a file that does not exist must not record an empty step either.
    w->loadLayerEffectsFile("/nowhere.snfx");
    EXPECT_EQ(d->undoStack.changeCounter, 1);
}

TEST_F(MainWindowTest, PanelSignalsRebuildTheDisplayOnce) {
    auto w = shownWindow();
    w->documents->addDocument(8, 8);
    w->refreshForDocument();
    int before = rebuilds(*w);
    // The signals are emitted directly, so the test covers the window's connections and not what
    // makes a panel send them. Each difference must be exactly 1: 0 means a lost connection and 2
    // a doubled one.
    emit w->layersWindow->changedDrawing();
    EXPECT_EQ(rebuilds(*w) - before, 1);
    before = rebuilds(*w);
    emit w->layersWindow->currentLayerPreviewDrawRequest();
    EXPECT_EQ(rebuilds(*w) - before, 1);
    before = rebuilds(*w);
    emit w->layerEffectsWindow->changedDrawing();
    EXPECT_EQ(rebuilds(*w) - before, 1);
    before = rebuilds(*w);
    emit w->timeline->changedFrame();
    EXPECT_EQ(rebuilds(*w) - before, 1);
    before = rebuilds(*w);
    emit w->layersWindow->layerChanged();
    // A change of the layer alone leaves the picture as it is, so no rebuild is expected.
    EXPECT_EQ(rebuilds(*w) - before, 0);
    // Synchronous rebuilds leave no delayed one behind.
    EXPECT_FALSE(w->canvasWindow->getUpdateTimer()->isActive());
}

// Opening refreshes the panels, applies the file's colour scheme and shows its palette, each of
// which rebuilds the display on its own; the open as a whole composes once, for a project and
// for an image alike.
TEST_F(MainWindowTest, OpeningAFileRebuildsTheDisplayOnce) {
    auto w = shownWindow();
    Document* d = w->documents->addDocument(8, 8);
    testdoc::addBitmapLayer(*d, testdoc::markedImage(8, 8, 1), "a");
    w->refreshForDocument();
    // The saved project needs a palette of its own, because showing the palette on opening is one
    // of the steps that could cause an extra rebuild.
    w->colorChooser->setPalette(QMArray<QMRGBColor>::fromStdVector({QMRGBColor(9, 8, 7, 255)}));
    const std::string project = home.temp().file("once.snf");
    w->currentPath = project.c_str();
    // currentPath is set, so the project is saved there without a file dialog.
    ASSERT_TRUE(w->saveProject());
    const QString image = QString::fromStdString(home.temp().file("once.png"));
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    ASSERT_TRUE(picture.save(image, "PNG"));

    int before = rebuilds(*w);
    w->openFile(project.c_str(), false);
    const Document* opened = w->documents->currentDocument();
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, d);
    // These two checks make sure that the file really carries a colour profile and a palette.
    // Without them the single rebuild below would prove nothing about those steps.
    ASSERT_GE(opened->colorProfileId, 0);
    ASSERT_FALSE(opened->palette.empty());
    EXPECT_EQ(rebuilds(*w) - before, 1);
    ASSERT_NE(w->canvasWindow->getComposite(), nullptr);
    // One rebuild is not enough if it came too early, so the composite must already have the size
    // of the opened document.
    EXPECT_EQ(w->canvasWindow->getComposite()->getWidth(), opened->pixelWidth);

    before = rebuilds(*w);
    w->openFile(image.toUtf8().constData(), false);
    EXPECT_EQ(rebuilds(*w) - before, 1);
    EXPECT_EQ(w->canvasWindow->getComposite()->getWidth(), 5);
}

TEST_F(MainWindowTest, TogglePixelPreviewFlipsTheDocumentAndRebuilds) {
    auto w = shownWindow();
    int before = rebuilds(*w);
    // Without a document there is nothing to flip, yet the display is still rebuilt once and
    // nothing fails.
    w->togglePixelPreview();
    EXPECT_EQ(rebuilds(*w) - before, 1);
    Document* d = w->documents->addDocument(8, 8);
    const bool was = d->pixelPreview;
    w->togglePixelPreview();
    EXPECT_EQ(d->pixelPreview, !was);
}

TEST_F(MainWindowTest, ColorManagementSchemeOutsideTheMenuIsTheDefault) {
    qtMainAppWindow w;
    struct Case {
        int mode, scheme, working;
    };
    // Each row is the requested mode, the scheme kept and the scheme worked in. Modes 2 and 4 are
    // kept as chosen but work in 0, and 5 and -1 lie outside 0 to 4 and become 1, which works in
    // 3.
    const Case cases[] = {{0, 0, 0}, {1, 1, 3}, {2, 2, 0}, {3, 3, 4},
                          {4, 4, 0}, {5, 1, 3}, {-1, 1, 3}};
    for (const Case& c : cases) {
        w.setColorManagementScheme(c.mode);
        EXPECT_EQ(w.colorScheme, c.scheme) << c.mode;
        EXPECT_EQ(w.workingScheme, c.working) << c.mode;
        // The preference gets the corrected scheme and not the requested number, while the canvas
        // gets the working one. For 5 that is 1 in the preferences and 3 on the canvas.
        EXPECT_EQ(w.preferences.get(prefkeys::kColorManagementScheme), c.scheme) << c.mode;
        EXPECT_EQ(w.canvasWindow->getDisplayColorManager().scheme, c.working) << c.mode;
    }
}

// The timeline's play button opens the one preview window, which the colour scheme then reaches
// too, and the window forgets it once it is closed.
TEST_F(MainWindowTest, PlayButtonOpensThePreviewThatTheSchemeReaches) {
    auto w = shownWindow();
    w->setColorManagementScheme(3);
    w->documents->addDocument(8, 8);
    w->refreshForDocument();
    QTest::mouseClick(w->timeline->playButton, Qt::LeftButton);
    qtAnimationPreviewWindow* preview = w->getViewCommands().getPreviewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->parentWidget(), w.get());
    // The scheme was chosen before the preview existed, so the window has to hand it over on
    // opening. The later change to 1 tests the other way, reaching a preview that is already open.
    EXPECT_EQ(preview->getColorManager().scheme, COLOR_SCHEME_ADOBE_RGB);
    QTest::mouseClick(w->timeline->playButton, Qt::LeftButton);
    // A second click brings back the same window, so the pointer must not change.
    EXPECT_EQ(w->getViewCommands().getPreviewWindow(), preview);
    w->setColorManagementScheme(1);
    EXPECT_EQ(preview->getColorManager().scheme, COLOR_SCHEME_SRGB);
    preview->close();
    // Closing only schedules the deletion, and no event loop is running here to carry it out. The
    // pending deletion is therefore delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->getViewCommands().getPreviewWindow(), nullptr);
}

TEST_F(MainWindowTest, PanelStyleSheets) {
    EXPECT_EQ(panelStyleSheet(false).toStdString(),
              "QWidget {background-color:#303030; border-radius: 4px;}"
              "QLineEdit{background-color:#3c3c3c;border-radius:3px}");
    EXPECT_EQ(panelStyleSheet(true).toStdString(),
              "QWidget {background-color:#282828; border-radius: 4px;}"
              "QLineEdit{background-color:#3c3c3c;border-radius:3px}");
}

// From a shown window to a stroke and its undo, as a user would: a new 32 x 32 project, the
// brush, a drag across the canvas, then closing with the unsaved-changes question.
TEST_F(MainWindowTest, EndToEndStrokeUndoAndClose) {
    auto w = shownWindow();
    // A global variable, set here so that the stroke does not depend on what an earlier test left
    // in it.
    canvasTilingMode = 0;
    w->setColorManagementScheme(0);
    EXPECT_TRUE(w->newProjectButton->isVisible());

    IntImage blank(32, 32, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    blank.fill(QMDoubleColor(0, 0, 0, 0));
    Document* document = new Document(blank, "Layer");
    // The document is put into the list directly and not through addDocument, so the current index
    // has to be set by hand. The test does not delete the document afterwards.
    w->documents->documents.append(document);
    w->documents->currentIndex = w->documents->documents.count - 1;
    document->pixelWidth = document->pixelHeight = 32;
    w->refreshForDocument();
    w->canvasWindow->rebuildDisplay(true, nullptr);
    EXPECT_FALSE(w->newProjectButton->isVisible());

    QTest::mouseClick(w->toolsWindow->paintButton, Qt::LeftButton);
    ASSERT_EQ(w->canvasWindow->getToolManager()->currentToolKind(), TOOL_PAINT);
    const ViewRect shown = w->canvasWindow->getView().canvasRectInWindow();
    // Window pixels per document pixel. The function below adds the view's offset, so 16.5 means
    // the middle of document pixel 16 and rounding down cannot move the point into a neighbour
    // unless the view is very small.
    const float unit = shown.width / 32.0f;
    auto at = [&](float x, float y) {
        return QPoint(int(shown.x + unit * x), int(shown.y + unit * y));
    };
    std::vector<QPoint> across;
    // Steps of 2 from 4.5 to 26.5 give 12 points. These values are exact in binary, so the last
    // point is not lost to rounding.
    for (float x = 4.5f; x <= 26.5f; x += 2.0f) across.push_back(at(x, 16.5f));
    stroke(*w->canvasWindow, across);

    DocumentLayer* layer = document->getCurrentLayer();
    ASSERT_NE(layer, nullptr);
    // The stored paint colour is 255 208 0.
    EXPECT_EQ(redAlpha(testdoc::layerKeyImage(*layer), 16, 16), std::make_pair(255, 255));
    // Pixel 16, 2 lies 14 rows above the stroke and must stay transparent, which shows that the
    // brush did not fill the layer.
    EXPECT_EQ(redAlpha(testdoc::layerKeyImage(*layer), 16, 2).second, 0);
    ASSERT_NE(w->canvasWindow->getComposite(), nullptr);
    EXPECT_EQ(redAlpha(*w->canvasWindow->getComposite(), 16, 16), std::make_pair(255, 255));
    // Twelve moves between one press and one release are a single step.
    EXPECT_EQ(document->undoStack.changeCounter, 1);

    document->undo();
    // undo is called on the document and not through a command, so the panels and the composite
    // have to be brought up to date here before the composite is checked.
    w->refreshForDocument();
    w->canvasWindow->rebuildDisplay(true, nullptr);
    EXPECT_EQ(redAlpha(testdoc::layerKeyImage(*layer), 16, 16).second, 0);
    EXPECT_EQ(redAlpha(*w->canvasWindow->getComposite(), 16, 16).second, 0);
    EXPECT_EQ(document->undoStack.changeCounter, 0);

    // The undo brought the change counter back to 0. A second stroke gives the document an unsaved
    // change again, so that closing has something to ask about.
    stroke(*w->canvasWindow, {at(16.5f, 4.5f), at(16.5f, 20.5f)});
    EXPECT_EQ(document->undoStack.changeCounter, 1);

    answerer->replyIndex(0);
    EXPECT_FALSE(w->close());
    answerer->replyIndex(1);
    EXPECT_TRUE(w->close());
    // close only hides the window. Its preferences are expected in the file after it has been
    // destroyed, so the pointer is reset before the file is read.
    w.reset();
    EXPECT_EQ(storedText("WindowWidth"), "1100");
}

TEST_F(MainWindowTest, ToolsBarControlsSelectTools) {
    auto w = shownWindow();
    w->documents->addDocument(8, 8);
    w->refreshForDocument();
    using T = qtToolsWindow;
    struct Case {
        qtToolsWindowControlID id;
        CanvasToolKind kind;
    };
    const Case cases[] = {
        {T::TOOLS_CONTROL_PAINT, TOOL_PAINT},
        {T::TOOLS_CONTROL_POINTER, TOOL_POINTER},
        {T::TOOLS_CONTROL_ERASE, TOOL_ERASE},
        {T::TOOLS_CONTROL_FILL, TOOL_FILL},
        {T::TOOLS_CONTROL_PENCIL, TOOL_PENCIL},
        {T::TOOLS_CONTROL_MASK_PAINT, TOOL_MASK_PAINT},
        {T::TOOLS_CONTROL_TRANSFORM, TOOL_TRANSFORM},
        {T::TOOLS_CONTROL_CURVES, TOOL_CURVES},
        {T::TOOLS_CONTROL_SHAPES, TOOL_SHAPES},
        {T::TOOLS_CONTROL_AREA_SELECT, TOOL_AREA_SELECT},
    };
    for (const Case& c : cases) {
        // The signal takes the place of a click, so the test covers the path from control to tool.
        // The pointer is not the first case, so its row cannot pass just because it was active
        // from the start.
        emit w->toolsWindow->controlChanged(c.id);
        EXPECT_EQ(w->canvasWindow->getToolManager()->currentToolKind(), c.kind) << c.id;
    }
}

TEST_F(MainWindowTest, PixelSizeControlsTruncate) {
    auto w = shownWindow();
    Document* d = w->documents->addDocument(30, 20);
    w->refreshForDocument();
    using T = qtToolsWindow;

    // Width 7 of 30: height trunc(7 / 30 * 20) = trunc(4.67) = 4.
    w->toolsWindow->pixelWidthEdit->setText("7");
    // Setting a field's text does not count as an edit by the user, so the signal that would
    // follow one is sent by hand.
    emit w->toolsWindow->controlChanged(T::TOOLS_CONTROL_PIXEL_WIDTH);
    EXPECT_EQ(d->pixelWidth, 7);
    EXPECT_EQ(d->pixelHeight, 4);
    EXPECT_EQ(w->toolsWindow->pixelHeightEdit->text(), "4");
    // Height 1 of 20: width trunc(1 / 20 * 30) = 1.
    w->toolsWindow->pixelHeightEdit->setText("1");
    emit w->toolsWindow->controlChanged(T::TOOLS_CONTROL_PIXEL_HEIGHT);
    EXPECT_EQ(d->pixelWidth, 1);
    EXPECT_EQ(d->pixelHeight, 1);
    // Nothing typed reads as 0 and is raised to 1.
    w->toolsWindow->pixelWidthEdit->setText("");
    emit w->toolsWindow->controlChanged(T::TOOLS_CONTROL_PIXEL_WIDTH);
    EXPECT_EQ(d->pixelWidth, 1);

    // The slider at 0.5: s = 0.5^2.5 = 0.17678; trunc(30 s) = 5, trunc(20 s) = 3.
    d->pixelPreview = false;
    // The value is written straight into the slider and the signal sent separately, so the handler
    // has to read the slider itself.
    w->toolsWindow->pixelScaleSlider->value = 0.5f;
    emit w->toolsWindow->controlChanged(T::TOOLS_CONTROL_PIXEL_SCALE);
    // Pixel preview was switched off above. Moving the slider turns it on, because the new size
    // would not be visible otherwise.
    EXPECT_TRUE(d->pixelPreview);
    EXPECT_EQ(d->pixelWidth, 5);
    EXPECT_EQ(d->pixelHeight, 3);
    // Its refresh sets the slider from the size: ((5 - 1) / 30 * (29 / 30))^0.4.
    EXPECT_FLOAT_EQ(w->toolsWindow->pixelScaleSlider->value,
                    std::pow((5.0f / 30.0f - 1.0f / 30.0f) * (1.0f - 1.0f / 30.0f), 0.4f));
    EXPECT_TRUE(w->toolsWindow->pixelPreviewButton->checked);

    // The undo step taken before the slider moves gives the old size back.
    w->recordPixelSizeUndo();
    d->pixelWidth = 9;
    d->undo();
    EXPECT_EQ(d->pixelWidth, 5);
}

TEST_F(MainWindowTest, BackgroundColourChangeIsUndoneInTheListAndTheToolsBar) {
    auto w = shownWindow();
    Document* d = w->documents->addDocument(8, 8);
    w->refreshForDocument();
    EXPECT_EQ(w->documents->backgroundColor, QMRGBColor(70, 70, 70, 255));
    w->toolsWindow->backgroundColor = QMRGBColor(200, 100, 50, 255);
    // The tools bar already shows the new colour when this signal comes, so the old one for the
    // undo step must come from the document list, which still holds 70, 70, 70. The order of the
    // two signals therefore matters.
    emit w->toolsWindow->controlAboutToStartChanging(qtToolsWindow::TOOLS_CONTROL_BACKGROUND_COLOR);
    emit w->toolsWindow->controlChanged(qtToolsWindow::TOOLS_CONTROL_BACKGROUND_COLOR);
    EXPECT_EQ(w->documents->backgroundColor, QMRGBColor(200, 100, 50, 255));
    EXPECT_EQ(d->undoStack.changeCounter, 1);
    d->undo();
    EXPECT_EQ(w->documents->backgroundColor, QMRGBColor(70, 70, 70, 255));
    // Undo has to reach the tools bar as well as the list, or the bar would go on showing 200,
    // 100, 50.
    EXPECT_EQ(w->toolsWindow->backgroundColor, QMRGBColor(70, 70, 70, 255));
}

TEST_F(MainWindowTest, PaletteGridAndPaintColourRebuildOnlyWhenTheDrawingChanges) {
    auto w = shownWindow();
    Document* d = w->documents->addDocument(8, 8);
    w->refreshForDocument();
    // Starts from a saved state, so that hasUnsavedChanges below can only be caused by the
    // palette.
    d->markSaved();

    int before = rebuilds(*w);
    w->colorChooser->addColorToPalette(QMRGBColor(1, 2, 3, 255));
    // The palette is copied into the document, which counts as a change to be saved and rebuilds
    // the display once.
    EXPECT_EQ(rebuilds(*w) - before, 1);
    ASSERT_EQ(d->palette.size(), 1u);
    EXPECT_TRUE(d->hasUnsavedChanges());
    // The same palette again marks nothing.
    d->markSaved();
    emit w->colorChooser->paletteChanged();
    EXPECT_FALSE(d->hasUnsavedChanges());

    before = rebuilds(*w);
    w->colorChooser->setColor(QMRGBColor(9, 8, 7, 255), true);
    EXPECT_EQ(w->toolsWindow->paintColor(), QMRGBColor(9, 8, 7, 255));
    EXPECT_EQ(currentPaintColor, QMRGBColor(9, 8, 7, 255));
    QTest::mouseClick(w->toolsWindow->gridButton, Qt::LeftButton);
    EXPECT_EQ(w->canvasWindow->isGridVisible(), w->toolsWindow->gridButton->checked != 0);
    // Covers both actions above: neither a new paint colour nor the grid switch alters the
    // drawing, so the composite is not built again.
    EXPECT_EQ(rebuilds(*w) - before, 0);
}

TEST_F(MainWindowTest, ShiftTildeAppendsTheCurrentColour) {
    auto w = shownWindow();
    w->colorChooser->setColor(QMRGBColor(5, 6, 7, 255), false);
    w->colorChooser->addColorToPalette(QMRGBColor(5, 6, 7, 255));
    const int count = w->colorChooser->palette.count;
    // Also when an equal swatch exists.
    EXPECT_TRUE(sendKey(*w, Qt::Key_AsciiTilde, Qt::ShiftModifier));
    ASSERT_EQ(w->colorChooser->palette.count, count + 1);
    // The old count is the index of the new last swatch, so the colour was appended and not put
    // beside its equal.
    EXPECT_EQ(w->colorChooser->palette[count], QMRGBColor(5, 6, 7, 255));
    EXPECT_EQ(w->colorChooser->selectedSwatches.count, 0);
}

TEST_F(MainWindowTest, PopupStandsBesideItsCallerAndKeepsItsPlace) {
    auto w = shownWindow();
    emit w->toolsWindow->requestColorPicker(w->toolsWindow, QMRGBColor(10, 20, 30, 255));
    ASSERT_NE(w->colorPopup, nullptr);
    EXPECT_TRUE(w->popupCatcher->isVisible());
    const QRect popup = w->colorPopup->geometry();
    EXPECT_EQ(popup.size(), w->colorChooser->size());
    // right is the popup's last column, so adding 1 gives the first column after it. That leaves
    // 10 pixels to the panel divider.
    EXPECT_EQ(popup.right() + 1, w->panelDivider->x() - 10);
    // Its ideal top lies above the tools bar, so it stands 10 below it.
    EXPECT_EQ(popup.top(), w->toolsWindow->geometry().bottom() + 11);
    EXPECT_EQ(w->colorPopup->color, QMRGBColor(10, 20, 30, 255));

    // A colour chosen in the pop-up reaches the caller's slot.
    w->colorPopup->setColor(QMRGBColor(40, 50, 60, 255), true);
    EXPECT_EQ(w->toolsWindow->backgroundColor, QMRGBColor(40, 50, 60, 255));

    // Moves the popup and changes its palette before it is closed. Clicking outside it must keep
    // both, the place for the next popup and the palette for the docked chooser.
    w->colorPopup->move(100, 150);
    w->colorPopup->palette.append(QMRGBColor(1, 1, 1, 255));
    QTest::mouseClick(w->popupCatcher, Qt::LeftButton);
    EXPECT_EQ(w->colorPopup, nullptr);
    EXPECT_FALSE(w->popupCatcher->isVisible());
    EXPECT_EQ(w->colorPopupPosition, QPoint(100, 150));
    EXPECT_EQ(w->colorChooser->palette.count, 1);

    // A caller without the slots gets none of the connections, and no warning.
    w->showColorPopup(w->canvasWindow, QMRGBColor(0, 0, 0, 255));
    // The position comes from the closed popup, although a different widget asks for this one.
    EXPECT_EQ(w->colorPopup->pos(), QPoint(100, 150));
    w->closeColorPopup();
}

TEST_F(MainWindowTest, DropperPicksIntoThePopupWhenOneIsOpen) {
    auto w = shownWindow();
    w->setColorManagementScheme(3);
    w->showColorPopup(w->toolsWindow, QMRGBColor(0, 0, 0, 255));
    // Remembered so that the end of the test can show that the pick went to the popup and left the
    // docked chooser alone.
    const QMRGBColor docked = w->colorChooser->color;
    w->startColorDropper();
    EXPECT_TRUE(w->colorDropper->isVisible());
    EXPECT_EQ(w->colorScheme, 3);
    EXPECT_FALSE(w->canvasWindow->isGrabMode());
    // An ASSERT, because a pixel is read from this image next and a null image has none.
    ASSERT_FALSE(w->colorDropper->grabbedImage.isNull());

    // The dark background behind the panels, drawn as stored: #282828.
    const QPoint spot(w->panelDivider->x() + 2, w->height() - 3);
    // Read before the click, since the pick hides the dropper and releases the image.
    const QRgb pixel = w->colorDropper->grabbedImage.pixel(spot);
    QTest::mouseClick(w->colorDropper, Qt::LeftButton, Qt::NoModifier, spot);
    EXPECT_FALSE(w->colorDropper->isVisible());
    EXPECT_TRUE(w->colorDropper->grabbedImage.isNull());
    EXPECT_EQ(w->colorPopup->color, QMRGBColor(qRed(pixel), qGreen(pixel), qBlue(pixel), 255));
    EXPECT_EQ(w->colorChooser->color, docked);
    w->closeColorPopup();

    w->startColorDropper();
    // The popup is closed by now. Escape has to end the dropper although no colour was picked.
    sendKey(*w, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(w->colorDropper->isVisible());
}
