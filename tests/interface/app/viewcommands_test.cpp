// The view, animation and colour-management commands over real panels: the five modes across
// every display colour manager, tiling, the onion-skin groups, reference images and their
// modified mark, the live grid form, frame stepping, the preview window's life and the help
// pages through the address seam.
#include "interface/app/viewcommands.h"

#include "core/document.h"
#include "datahome.h"
#include "interface/app/menucommands.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtanimationpreviewwindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/qttoolswindow.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcolordropper.h"
#include "std_core/graphics/colormanager.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/documentbuilder.h"
#include "tests/support/imagebuilder.h"
#include "support/typing.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using testimage::Rgba8;

// Runs the view commands against real panels. ViewFixture owns the canvas, the colour panels, the
// menu actions and the settings, hands their addresses to ViewCommands through a ViewCommandHost
// and counts the refresh and layout callbacks. A test calls a command or passes it an action, then
// reads back panels, preferences and check marks. Tiling mode, grid spacing and grid opacity are
// globals, so the fixture resets them when it is built and when it is destroyed. The closing case
// drives the same commands through the menus of qtMainAppWindow.
struct ViewFixture {
    QObject actionOwner;
    QWidget window;
    QWidget effectsWindow;
    DocumentList documents;
    Preferences preferences;
    // Takes the address of documents, which therefore has to be declared above it.
    qtCanvasWindow canvas{nullptr, &documents};
    qtColorChooser chooser{nullptr};
    qtToolsWindow toolsWindow{nullptr};
    qtColorDropper dropper{nullptr};
    int colorScheme = 1;
    int workingScheme = 0;
    bool previewOnTop = true;
    int refreshes = 0;
    int layouts = 0;
    // Declared last, so it is destroyed before the panels, settings and actions that its host
    // points to.
    std::unique_ptr<ViewCommands> commands;

    ViewFixture() {
        canvasTilingMode = 0;
        gridLineSpacing = 1;
        gridLineAlpha = 0.5f;
        canvas.resize(60, 60);
        canvas.show();
        ViewCommandHost host;
        host.window = &window;
        host.documents = &documents;
        host.preferences = &preferences;
        host.canvas = &canvas;
        host.colorChooser = &chooser;
        host.toolsWindow = &toolsWindow;
        host.colorDropper = &dropper;
        host.layerEffectsWindow = &effectsWindow;
        host.colorScheme = &colorScheme;
        host.workingScheme = &workingScheme;
        host.previewOnTop = &previewOnTop;
        ViewMenuActions& a = host.actions;
        // The loop variable is a reference to the pointer, so the assignment fills the slot in the
        // host's array; a plain copy would leave the slot unset.
        for (QAction*& action : a.colorManagement) action = checkable();
        for (QAction*& action : a.onionBefore) action = checkable();
        for (QAction*& action : a.onionAfter) action = checkable();
        for (QAction*& action : a.helpPages) action = new QAction(&actionOwner);
        a.convertGifs = checkable();
        a.tileHorizontally = checkable();
        a.tileVertically = checkable();
        a.toggleReferenceImages = new QAction(&actionOwner);
        a.referenceAbove = checkable();
        a.referenceBelow = checkable();
        a.showTimeline = checkable();
        a.previewOnTop = checkable();
        host.refreshDocumentPanels = [this] { ++refreshes; };
        host.layoutPanels = [this] { ++layouts; };
        // The local host is moved from here; later code reaches it through getHost().
        commands = std::make_unique<ViewCommands>(std::move(host));
    }
    ~ViewFixture() {
        // Runs while commands and the preferences still exist, because closing a preview stores
        // its geometry through them.
        closePreview();
        canvasTilingMode = 0;
        gridLineSpacing = 1;
        gridLineAlpha = 0.5f;
    }
    QAction* checkable() {
        auto* action = new QAction(&actionOwner);
        action->setCheckable(true);
        return action;
    }
    const ViewMenuActions& actions() { return commands->getHost().actions; }
    static std::vector<bool> checks(const std::array<QAction*, 3>& group) {
        return {group[0]->isChecked(), group[1]->isChecked(), group[2]->isChecked()};
    }
    Document& addDocument(int frames = 1) {
        Document* document = documents.addDocument(4, 4);
        document->pixelWidth = document->pixelHeight = 4;
        if (frames > 1) document->setFrameCount(frames, false);
        // The document was added straight to the list, so the canvas has to be told to take it up.
        canvas.adoptCurrentDocument();
        return *document;
    }
    void closePreview() {
        // One test destroys the commands early, so this must cope with a null pointer when the
        // destructor calls it.
        if (qtAnimationPreviewWindow* preview = commands ? commands->getPreviewWindow() : nullptr)
            preview->close();
        // A window with WA_DeleteOnClose is deleted through a deferred event. No event loop runs
        // here to deliver it, so it is sent by hand, and the preview is really gone when this
        // returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(ViewCommandFunctions, WorkingSchemeAndTilingTables) {
    // Only modes 1 and 3 lead to a working scheme other than 0: mode 1 gives 3 and mode 3 gives 4.
    const int working[] = {0, 3, 0, 4, 0};
    for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(workingSchemeForMode(mode), working[mode]);

    struct Case {
        bool horizontal, vertical;
        int mode;
    };
    // Horizontal counts 1 and vertical counts 2, so both together give 3.
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(tilingModeFor(c.horizontal, c.vertical), c.mode) << c.horizontal << c.vertical;
}

TEST(ViewCommandFunctions, HelpAddressCarriesTheBuild) {
    // The space in the build text must be percent-encoded in the query, giving 2026.0%20QM.
    EXPECT_EQ(helpPageUrl("https://example.org/how-to", "2026.0 QM").toEncoded(),
              QByteArray("https://example.org/how-to?build=2026.0%20QM"));
    EXPECT_FALSE(helpPageUrl("", "2026.0 QM").isValid());
}

TEST(ViewCommands, ColorManagementSchemeReachesEveryDisplay) {
    ViewFixture f;
    f.addDocument();
    // The preview has to be open before the loop, since its colour manager is one of the five
    // compared there.
    f.commands->showPreviewWindow();
    ASSERT_NE(f.commands->getPreviewWindow(), nullptr);

    struct Case {
        int asked, mode, working;
    };
    // Values outside 0 to 4 fall back to mode 1: both -1 and 5 end as mode 1 with working scheme
    // 3. Neighbouring rows end in different modes, so each call has a real change to carry to the
    // panels.
    const Case cases[] = {{-1, 1, 3}, {0, 0, 0}, {3, 3, 4}, {1, 1, 3},
                          {2, 2, 0},  {4, 4, 0}, {5, 1, 3}};
    for (const Case& c : cases) {
        const int rebuilds = f.canvas.getRebuildCount();
        f.commands->setColorManagementScheme(c.asked);
        EXPECT_EQ(f.colorScheme, c.mode) << c.asked;
        EXPECT_EQ(f.workingScheme, c.working) << c.asked;
        // The default of -7 matches no row, so a setting that was never written fails the check.
        EXPECT_EQ(f.preferences.getInt("ColorManagementScheme", -7), c.mode) << c.asked;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f.actions().colorManagement[i]->isChecked(), i == c.mode) << c.asked;
        const ColorManager* managers[] = {
            &f.canvas.getDisplayColorManager(), &f.chooser.displayColorManager,
            &f.toolsWindow.colorManager, &f.dropper.displayColorManager,
            &f.commands->getPreviewWindow()->getColorManager()};
        for (const ColorManager* manager : managers) EXPECT_EQ(manager->scheme, c.working);
        EXPECT_GT(f.canvas.getRebuildCount(), rebuilds) << c.asked;
    }

    // A preview opened now starts with the scheme in force.
    f.closePreview();
    ASSERT_EQ(f.commands->getPreviewWindow(), nullptr);
    // Set while no preview exists: the command must manage without one, and the window opened next
    // has to pick the scheme up by itself.
    f.commands->setColorManagementScheme(3);
    f.commands->showPreviewWindow();
    EXPECT_EQ(f.commands->getPreviewWindow()->getColorManager().scheme, COLOR_SCHEME_ADOBE_RGB);
}

TEST(ViewCommands, ColourManagementEntriesAndTheGifSwitch) {
    ViewFixture f;
    // The position of the entry in the array is the mode, so entry 3 selects mode 3 and working
    // scheme 4.
    f.commands->colorManagementActionTriggered(f.actions().colorManagement[3]);
    EXPECT_EQ(f.colorScheme, 3);
    EXPECT_EQ(f.workingScheme, 4);

    QAction* gif = f.actions().convertGifs;
    // Qt flips a checkable action before it reports the trigger. Calling the command directly
    // skips that, so the state is set by hand first and the command reads it.
    gif->setChecked(false);
    f.commands->colorManagementActionTriggered(gif);
    EXPECT_EQ(f.preferences.getInt("ConvertGifsToSrgbOnExport", -7), 0);
    EXPECT_EQ(f.colorScheme, 3);
    // The direct setter works the other way round: it is given the value and brings the menu entry
    // into line with it.
    f.commands->setConvertGifsToSrgb(true);
    EXPECT_EQ(f.preferences.getInt("ConvertGifsToSrgbOnExport", -7), 1);
    EXPECT_TRUE(gif->isChecked());

    // An action that belongs to no entry, and a null one, must leave the scheme as it is.
    QAction stranger;
    f.commands->colorManagementActionTriggered(&stranger);
    f.commands->colorManagementActionTriggered(nullptr);
    EXPECT_EQ(f.colorScheme, 3);
}

TEST(ViewCommands, TilingFollowsBothEntries) {
    ViewFixture f;
    QAction* horizontal = f.actions().tileHorizontally;
    QAction* vertical = f.actions().tileVertically;
    // Changing a check mark has no effect by itself; updateTiling reads both entries together.
    // Vertical alone gives 2, adding horizontal gives 3, and removing horizontal returns to 2
    // rather than to 0.
    vertical->setChecked(true);
    f.commands->updateTiling();
    EXPECT_EQ(canvasTilingMode, 2);
    horizontal->setChecked(true);
    f.commands->updateTiling();
    EXPECT_EQ(canvasTilingMode, 3);
    horizontal->setChecked(false);
    f.commands->updateTiling();
    EXPECT_EQ(canvasTilingMode, 2);
    vertical->setChecked(false);
    f.commands->updateTiling();
    EXPECT_EQ(canvasTilingMode, 0);
}

TEST(ViewCommands, OnionSkinGroupsAreExclusiveAndSetTheCanvas) {
    ViewFixture f;
    f.addDocument(3);
    const auto& before = f.actions().onionBefore;
    const auto& after = f.actions().onionAfter;
    // Both groups are given a known start of one frame, so that a change in the wrong group shows
    // up.
    before[1]->setChecked(true);
    after[1]->setChecked(true);

    // The index is the number of frames: before[2] sets two frames before the current one, while
    // the after group keeps its entry and its count of 1.
    f.commands->onionSkinFramesActionTriggered(before[2]);
    EXPECT_EQ(ViewFixture::checks(before), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ViewFixture::checks(after), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(f.canvas.getOnionSkinFramesBefore(), 2);
    EXPECT_EQ(f.canvas.getOnionSkinFramesAfter(), 1);

    // Triggering a checked entry unchecks it in Qt first; it stays the one checked.
    after[0]->setChecked(false);
    const int rebuilds = f.canvas.getRebuildCount();
    // The command has to check the entry again itself and clear the others; otherwise the group
    // would be left with no entry for the count of 0.
    f.commands->onionSkinFramesActionTriggered(after[0]);
    EXPECT_EQ(ViewFixture::checks(after), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(ViewFixture::checks(before), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(f.canvas.getOnionSkinFramesAfter(), 0);
    EXPECT_GT(f.canvas.getRebuildCount(), rebuilds);

    f.commands->setOnionSkinEnabled(true);
    f.commands->setOnionSkinTinted(true);
    EXPECT_TRUE(f.canvas.isOnionSkinEnabled());
    EXPECT_TRUE(f.canvas.isOnionSkinTinted());
    // An action from neither group is passed in, and the check marks must not move.
    f.commands->onionSkinFramesActionTriggered(f.actions().tileVertically);
    EXPECT_EQ(ViewFixture::checks(after), (std::vector<bool>{true, false, false}));
}

TEST(ViewCommands, ToggleReferenceImagesShowsAllWhenTheFirstIsHiddenAndMarksModified) {
    ViewFixture f;
    Document& document = f.addDocument(3);
    const IntImage image = testimage::solid(4, 4, Rgba8{255, 0, 0, 255});
    testdoc::addBitmapLayer(document, image, "Art");
    DocumentLayer* second = testdoc::addReferenceLayer(document, image, "Second");
    // Added last but collected first, as the assertion on collectReferenceLayers confirms. This
    // layer's visibility decides whether the toggle shows or hides.
    DocumentLayer* first = testdoc::addReferenceLayer(document, image, "First");
    // At frame 2 the visibility in force for the first layer comes from its key on frame 1, so the
    // toggle must write there and leave frame 0 alone.
    document.setCurrentFrame(2);
    // The first reference layer is hidden from frame 1 on; frame 0 still shows it.
    first->frames[1].keyVisibility = true;
    first->frames[1].visible = false;
    document.markSaved();
    ASSERT_FALSE(document.hasUnsavedChanges());
    ASSERT_EQ(collectReferenceLayers(document.master.children)[0], first);

    const int undoSteps = document.undoStack.undoList.count;
    f.commands->referenceImagesActionTriggered(f.actions().toggleReferenceImages);
    EXPECT_TRUE(first->frames[1].visible);
    EXPECT_TRUE(first->frames[0].visible);
    EXPECT_TRUE(second->frames[0].visible);
    EXPECT_TRUE(document.hasUnsavedChanges());
    // Showing or hiding reference images marks the document as modified but adds no undo step.
    EXPECT_EQ(document.undoStack.undoList.count, undoSteps);

    // The first layer is now visible, so this call hides both, each at the key in force: frame 1
    // for the first layer and frame 0 for the second, which has no later key.
    f.commands->toggleReferenceImages();
    EXPECT_FALSE(first->frames[1].visible);
    EXPECT_TRUE(first->frames[0].visible);
    EXPECT_FALSE(second->frames[0].visible);
}

TEST(ViewCommands, ToggleWithoutReferenceLayersOnlyRebuilds) {
    ViewFixture f;
    Document& document = f.addDocument();
    testdoc::addBitmapLayer(document, testimage::solid(4, 4, Rgba8{0, 0, 255, 255}), "Art");
    document.markSaved();
    const int rebuilds = f.canvas.getRebuildCount();
    f.commands->toggleReferenceImages();
    EXPECT_FALSE(document.hasUnsavedChanges());
    // Exactly one rebuild, even though there was nothing to toggle.
    EXPECT_EQ(f.canvas.getRebuildCount(), rebuilds + 1);
}

TEST(ViewCommands, ReferencePositionMarksOnlyAChange) {
    ViewFixture f;
    // Without a document the entries follow the preference.
    f.commands->referenceImagesActionTriggered(f.actions().referenceAbove);
    EXPECT_EQ(f.preferences.getInt("DrawReferenceImagesPosition", 0), 1);
    EXPECT_TRUE(f.actions().referenceAbove->isChecked());
    EXPECT_FALSE(f.actions().referenceBelow->isChecked());

    Document& document = f.addDocument();
    // Written directly to the document, so the entries still show the earlier choice until
    // syncReferencePositionActions is called.
    document.referencePosition = -1;
    document.markSaved();
    f.commands->syncReferencePositionActions();
    EXPECT_TRUE(f.actions().referenceBelow->isChecked());
    // The document is already at -1, so it stays unmodified; the preference, which held 1 from the
    // first step, is still updated.
    f.commands->referenceImagesActionTriggered(f.actions().referenceBelow);
    EXPECT_FALSE(document.hasUnsavedChanges());
    EXPECT_EQ(f.preferences.getInt("DrawReferenceImagesPosition", 0), -1);

    f.commands->referenceImagesActionTriggered(f.actions().referenceAbove);
    EXPECT_EQ(document.referencePosition, 1);
    EXPECT_TRUE(document.hasUnsavedChanges());
    EXPECT_TRUE(f.actions().referenceAbove->isChecked());
    EXPECT_FALSE(f.actions().referenceBelow->isChecked());
}

TEST(ViewCommands, GridFormEditsLiveCancelRestoresOkKeeps) {
    ViewFixture f;
    gridLineSpacing = 3;
    gridLineAlpha = 0.5f;
    // Reply 0 stands for Cancel and must restore both values; reply 1 stands for OK and must keep
    // the edits.
    for (const int answer : {0, 1}) {
        ScriptedDialogAnswerer answerer;
        // The callback runs while the form is open, which is what lets it see the globals change
        // with the typing, before an answer is given.
        answerer.replyBy([&](const DialogRequest& request) {
            EXPECT_EQ(request.kind, DIALOG_OK_CANCEL);
            const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
            EXPECT_EQ(edits.size(), 2);
            // EXPECT_EQ does not stop the callback, and an ASSERT cannot be used in a function
            // that returns a value, so this return keeps the indexing below within the list.
            if (edits.size() != 2) return DialogReply{0, {}};
            EXPECT_EQ(edits[0]->text(), QStringLiteral("3"));
            // Opacity is edited in percent while the global holds a fraction: 0.5 shows as 50, and
            // typing 20 gives 0.2.
            EXPECT_EQ(edits[1]->text(), QStringLiteral("50"));
            typeInto(edits[0], QStringLiteral("8"));
            EXPECT_EQ(gridLineSpacing, 8);
            EXPECT_FLOAT_EQ(gridLineAlpha, 0.5f);
            typeInto(edits[1], QStringLiteral("20"));
            EXPECT_FLOAT_EQ(gridLineAlpha, 0.2f);
            // Below the minimum and beyond the maximum: refused, the values stay.
            typeInto(edits[0], QStringLiteral("0"));
            typeInto(edits[1], QStringLiteral("101"));
            EXPECT_EQ(gridLineSpacing, 8);
            EXPECT_FLOAT_EQ(gridLineAlpha, 0.2f);
            return DialogReply{answer, {}};
        });
        f.commands->showGridAppearanceDialog();
        if (answer == 0) {
            EXPECT_EQ(gridLineSpacing, 3);
            EXPECT_FLOAT_EQ(gridLineAlpha, 0.5f);
        } else {
            EXPECT_EQ(gridLineSpacing, 8);
            EXPECT_FLOAT_EQ(gridLineAlpha, 0.2f);
        }
        // The next round starts from what the form left.
        gridLineSpacing = 3;
        gridLineAlpha = 0.5f;
    }
}

TEST(ViewCommands, GridFormShowsAStoredOpacityWithinItsRange) {
    ViewFixture f;
    struct Case {
        float alpha;
        const char* shown;
    };
    // The percentage is cut, not rounded: 0.257 gives 25.7 and shows 25. The other rows need
    // limiting to 0 to 100 before any conversion to int, since converting NaN or infinity is
    // undefined in C++ and NaN fails ordinary comparisons.
    const Case cases[] = {{0.257f, "25"},
                          {std::numeric_limits<float>::quiet_NaN(), "0"},
                          {std::numeric_limits<float>::infinity(), "100"},
                          {-3.0f, "0"}};
    for (const Case& c : cases) {
        gridLineAlpha = c.alpha;
        ScriptedDialogAnswerer answerer;
        answerer.replyBy([&](const DialogRequest& request) {
            const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
            EXPECT_EQ(edits.size(), 2);
            if (edits.size() == 2) EXPECT_EQ(edits[1]->text().toStdString(), c.shown);
            return DialogReply{1, {}};
        });
        f.commands->showGridAppearanceDialog();
    }
}

TEST(ViewCommands, FrameSteppingClampsAtBothEnds) {
    ViewFixture f;
    // Without a document, stepping must return before it asks for a panel refresh.
    f.commands->nextFrame();
    EXPECT_EQ(f.refreshes, 0);

    Document& document = f.addDocument(3);
    struct Step {
        bool next;
        int frame;
    };
    // Starting at frame 0 of three: stepping back stays at 0, two steps forward reach 2, a third
    // stays at 2, and one back gives 1.
    const Step steps[] = {{false, 0}, {true, 1}, {true, 2}, {true, 2}, {false, 1}};
    int refreshes = 0;
    for (const Step& step : steps) {
        const int rebuilds = f.canvas.getRebuildCount();
        step.next ? f.commands->nextFrame() : f.commands->previousFrame();
        EXPECT_EQ(document.animation.currentFrame, step.frame);
        // A step that is clamped still refreshes the panels once and rebuilds the canvas, so the
        // local counter rises on each round.
        EXPECT_EQ(f.refreshes, ++refreshes);
        EXPECT_GT(f.canvas.getRebuildCount(), rebuilds);
    }
    // Moving between frames is navigation and leaves nothing to undo.
    EXPECT_EQ(document.undoStack.undoList.count, 0);
}

TEST(ViewCommands, ZoomWithoutADocumentDoesNothing) {
    ViewFixture f;
    const float scale = f.canvas.getView().scale();
    const int rebuilds = f.canvas.getRebuildCount();
    f.commands->zoomIn();
    f.commands->zoomOut();
    f.commands->zoomToFit();
    f.commands->zoomTo(4);
    EXPECT_EQ(f.canvas.getView().scale(), scale);
    EXPECT_EQ(f.canvas.getRebuildCount(), rebuilds);
    // An idle timer shows that no redraw was scheduled by the four calls either.
    EXPECT_FALSE(f.canvas.getUpdateTimer()->isActive());

    f.addDocument();
    // Taking up the document fitted it to the canvas, so this scale is the base for the checks
    // below: zooming in multiplies it by 1.5 and leaves fit mode, and zooming to fit returns to
    // it.
    const float fitted = f.canvas.getView().scale();
    f.commands->zoomIn();
    EXPECT_FLOAT_EQ(f.canvas.getView().scale(), fitted * 1.5f);
    EXPECT_FALSE(f.canvas.getView().fitToWindow);
    EXPECT_TRUE(f.canvas.getUpdateTimer()->isActive());
    f.commands->zoomToFit();
    EXPECT_FLOAT_EQ(f.canvas.getView().scale(), fitted);
    EXPECT_TRUE(f.canvas.getView().fitToWindow);
}

TEST(ViewCommands, TimelineEntryWritesTheSettingAndLaysOut) {
    ViewFixture f;
    f.commands->setTimelineShown(false);
    // The default passed is the opposite of the expected value, so a missing setting cannot pass
    // for a written one.
    EXPECT_FALSE(f.preferences.getBool("ShowTimeline", true));
    EXPECT_EQ(f.layouts, 1);
    f.commands->setTimelineShown(true);
    EXPECT_TRUE(f.preferences.getBool("ShowTimeline", false));
    EXPECT_EQ(f.layouts, 2);
}

TEST(ViewCommands, PreviewWindowOpensOnceIsPlacedAndRemembersItsGeometry) {
    ViewFixture f;
    f.addDocument(4);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    f.preferences.setInt("PreviewWindowWidth", 120);
    f.preferences.setInt("PreviewWindowHeight", 90);
    // The stored position lies off the screen to the right and above it, as can happen after a
    // change of monitor.
    f.preferences.setInt("PreviewWindowX", screen.width() + 500);
    f.preferences.setInt("PreviewWindowY", -40);

    f.commands->showPreviewWindow();
    qtAnimationPreviewWindow* preview = f.commands->getPreviewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(preview->size(), QSize(120, 90));
    // The position is pulled back so that 50 pixels stay on screen. With a screen 800 wide, the
    // stored 1300 becomes 750, and -40 becomes 0.
    EXPECT_EQ(preview->pos(), QPoint(screen.width() - 50, 0));
    EXPECT_EQ(preview->parentWidget(), &f.window);

    // A second request raises the same window and plays it again.
    preview->playing = false;
    f.commands->showPreviewWindow();
    EXPECT_EQ(f.commands->getPreviewWindow(), preview);
    EXPECT_TRUE(preview->playing);
    EXPECT_TRUE(preview->getTimer()->isActive());

    f.commands->setPreviewOnTop(false);
    EXPECT_FALSE(f.previewOnTop);
    EXPECT_FALSE(f.preferences.getBool("PreviewWindowOnTop", true));
    EXPECT_EQ(f.commands->getPreviewWindow(), preview);
    // Qt hides a widget when its window flags change, so staying visible is checked as well as
    // being the same window.
    EXPECT_TRUE(preview->isVisible());

    // Moved and resized before closing, because the geometry at closing time is what the next
    // preview has to start from.
    preview->resize(150, 100);
    preview->move(30, 40);
    f.closePreview();
    EXPECT_EQ(f.commands->getPreviewWindow(), nullptr);
    EXPECT_EQ(f.preferences.getInt("PreviewWindowWidth", 0), 150);
    EXPECT_EQ(f.preferences.getInt("PreviewWindowHeight", 0), 100);
    EXPECT_EQ(f.preferences.getInt("PreviewWindowX", 0), 30);
    EXPECT_EQ(f.preferences.getInt("PreviewWindowY", 0), 40);
}

TEST(ViewCommands, PreviewWithoutStoredPositionIsCentred) {
    ViewFixture f;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    f.commands->showPreviewWindow();
    qtAnimationPreviewWindow* preview = f.commands->getPreviewWindow();
    ASSERT_NE(preview, nullptr);
    // The default size is 400 by 300, cut down to a smaller screen. On a screen of 800 by 600 the
    // centred position is (200, 150).
    const QSize size(std::min(400, screen.width()), std::min(300, screen.height()));
    EXPECT_EQ(preview->size(), size);
    const QPoint centre((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
    EXPECT_EQ(preview->pos(), centre);
    // The window is still open here, so the position was already stored on opening and not only on
    // closing.
    EXPECT_EQ(f.preferences.getInt("PreviewWindowX", -1), centre.x());
}

TEST(ViewCommands, PreviewOutlivingTheCommandsDoesNotCallBack) {
    auto f = std::make_unique<ViewFixture>();
    auto parent = std::make_unique<QWidget>();
    // The host's window is replaced before the preview opens, so the preview gets a parent that is
    // independent of the fixture's own window.
    f->commands->getHost().window = parent.get();
    f->commands->showPreviewWindow();
    // A QPointer turns null when its object is deleted, which makes the deletion visible without
    // touching the freed window.
    QPointer<qtAnimationPreviewWindow> preview = f->commands->getPreviewWindow();
    // The commands go first while the preview stays open, so closing it afterwards must not reach
    // into the destroyed object.
    f->commands.reset();
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
}

TEST(ViewCommands, HelpEntriesOpenTheirPagesThroughTheSeam) {
    ViewFixture f;
    // The addresses follow the order of the help pages: how-to, samples, feedback. Only samples
    // has one, so only its entry may be enabled.
    f.commands->getHost().helpAddresses = {"", "https://example.org/samples", ""};
    const auto& entries = f.actions().helpPages;
    f.commands->enableHelpActions();
    EXPECT_FALSE(entries[HELP_HOW_TO]->isEnabled());
    EXPECT_TRUE(entries[HELP_SAMPLES]->isEnabled());
    EXPECT_FALSE(entries[HELP_FEEDBACK]->isEnabled());

    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(0);
    // This refusal is used by the last call in the test; the how-to and feedback calls in between
    // must not consume it.
    answerer.replyIndex(-1);
    f.commands->openHelpSamples();
    ASSERT_EQ(answerer.requests().size(), 1u);
    EXPECT_EQ(answerer.requests()[0].kind, DIALOG_OPEN_URL);
    EXPECT_EQ(answerer.requests()[0].text.toStdString(),
              "https://example.org/samples?build=2026.0%20QM");
    // Nothing is asked for a page without an address; a browser that refuses is a failure.
    f.commands->openHelpHowTo();
    f.commands->openHelpFeedback();
    EXPECT_EQ(answerer.requests().size(), 1u);
    EXPECT_FALSE(f.commands->openHelpPage(HELP_SAMPLES));
    EXPECT_EQ(answerer.requests().size(), 2u);
}

// The View, Animation, Edit and Help items of the real window's menus reach the commands.
TEST(ViewCommandsInTheWindow, MenuItemsRunTheCommands) {
    DataHome home;
    {
        // Acknowledged, so that the what's-new box does not follow the first show.
        Preferences seed((appDataLocation().toStdString() + "/Preferences.xml").c_str());
        seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
    }
    // Created before the window, so it is in place for the window's whole life and the final check
    // covers all boxes asked for.
    ScriptedDialogAnswerer answerer;
    qtMainAppWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Document* document = w.documents->addDocument(8, 8);
    document->setFrameCount(3, false);
    // The document was added and given its frames behind the window's back, so the panels have to
    // be refreshed by hand.
    w.refreshForDocument();
    document->markSaved();
    MainMenus& m = w.menus;

    m.action(CMD_SHOW_PREVIEW_WINDOW)->trigger();
    qtAnimationPreviewWindow* preview = w.getViewCommands().getPreviewWindow();
    ASSERT_NE(preview, nullptr);
    m.colorManagementActions[3]->trigger();
    EXPECT_EQ(w.colorScheme, 3);
    EXPECT_EQ(preview->getColorManager().scheme, COLOR_SCHEME_ADOBE_RGB);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.colorManagementActions[i]->isChecked(), i == 3);
    m.convertGifsAction->trigger();
    // The switch's starting state is not assumed: the trigger flips it, and the preference is
    // compared with whatever state results.
    EXPECT_EQ(w.preferences.get(prefkeys::kConvertGifsToSrgbOnExport),
              m.convertGifsAction->isChecked() ? 1 : 0);

    m.action(CMD_PREVIEW_ON_TOP)->trigger();
    EXPECT_FALSE(w.previewOnTop);
    EXPECT_EQ(w.getViewCommands().getPreviewWindow(), preview);

    // Here trigger() flips the check mark itself, unlike the direct calls in the fixture tests.
    // The four triggers go through 2, 3 and 2 and end at 0.
    m.tileVerticallyAction->trigger();
    EXPECT_EQ(canvasTilingMode, 2);
    m.tileHorizontallyAction->trigger();
    EXPECT_EQ(canvasTilingMode, 3);
    m.tileHorizontallyAction->trigger();
    EXPECT_EQ(canvasTilingMode, 2);
    m.tileVerticallyAction->trigger();
    EXPECT_EQ(canvasTilingMode, 0);

    m.onionBeforeActions[2]->trigger();
    EXPECT_EQ(w.canvasWindow->getOnionSkinFramesBefore(), 2);
    EXPECT_FALSE(m.onionBeforeActions[1]->isChecked());
    m.onionSkinAction->trigger();
    EXPECT_EQ(w.canvasWindow->isOnionSkinEnabled(), m.onionSkinAction->isChecked());

    m.action(CMD_NEXT_FRAME)->trigger();
    m.action(CMD_NEXT_FRAME)->trigger();
    // The third step meets the end of the three frames, so the current frame stays at 2.
    m.action(CMD_NEXT_FRAME)->trigger();
    EXPECT_EQ(document->animation.currentFrame, 2);
    EXPECT_EQ(w.timeline->getDocument(), document);
    m.action(CMD_PREVIOUS_FRAME)->trigger();
    EXPECT_EQ(document->animation.currentFrame, 1);
    // Everything up to this point only changed the view, so the document still counts as saved;
    // the check on the reference position below relies on that.
    EXPECT_FALSE(document->hasUnsavedChanges());

    // The opposite entry is chosen from the position found, so the trigger is a real change
    // whichever side the document starts on.
    const int oldPosition = document->referencePosition;
    (oldPosition < 0 ? m.referenceAboveAction : m.referenceBelowAction)->trigger();
    EXPECT_EQ(document->referencePosition, oldPosition < 0 ? 1 : -1);
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_NE(m.referenceAboveAction->isChecked(), m.referenceBelowAction->isChecked());

    ASSERT_TRUE(w.timeline->isVisible());
    m.action(CMD_SHOW_TIMELINE)->trigger();
    EXPECT_FALSE(w.timeline->isVisible());
    EXPECT_FALSE(w.preferences.get(prefkeys::kShowTimeline));
    m.action(CMD_SHOW_TIMELINE)->trigger();
    EXPECT_TRUE(w.timeline->isVisible());

    // The help commands are numbered in the same order as HelpPage, so the distance from
    // CMD_HELP_HOW_TO gives the page; inserting a command between them would break this mapping.
    for (const MenuCommandID id : {CMD_HELP_HOW_TO, CMD_HELP_SAMPLES, CMD_HELP_FEEDBACK})
        EXPECT_EQ(m.action(id)->isEnabled(),
                  !helpPageAddress(HelpPage(id - CMD_HELP_HOW_TO)).empty());
    EXPECT_TRUE(answerer.requests().empty());

    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The fixture is not used in this test, so the global tiling mode is reset here for the tests
    // that follow.
    canvasTilingMode = 0;
}

} // namespace
