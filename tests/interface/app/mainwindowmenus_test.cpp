// The main window's menus in place: keys from the shown window, the items checked from the
// preferences and the document, the connected commands, and the user's shortcuts over two
// window lifetimes on one data folder.
#include "interface/app/qtmainappwindow.h"

#include "core/document.h"
#include "datahome.h"
#include "shownwindow.h"
#include "interface/app/preferences.h"
#include "interface/app/qtshortcutsdialog.h"
#include "interface/app/qtsizedialog.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/tools/qtcanvastool.h"
#include "interface/tools/qttoolmanager.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtimagebutton.h"
#include "support/dialoganswerer.h"
#include "support/signallog.h"
#include "support/tempfolder.h"
#include "interface/widgets/qtcolorchooser.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QFontInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// The windows are locals of the test bodies, so they are destroyed before the answerer and the
// data folder held here. SetUp stores the seed before a test can build its first window.
class MainWindowMenusTest : public ::testing::Test {
protected:
    DataHome home;
    ScriptedDialogAnswerer answerer;

    void SetUp() override { seedMainWindowPreferences(); }
    std::string preferencesPath() const { return mainWindowPreferencesPath(); }
    std::unique_ptr<qtMainAppWindow> shownWindow() { return showMainWindow(); }
    // Opens the file anew instead of asking a window, so it shows what a next start would read. An
    // entry is the command, the separator |-!- and the keys; a command whose shortcut was emptied
    // is stored as its bare name, such as "Zoom In".
    std::vector<std::string> storedOverrides() const {
        Preferences stored(preferencesPath().c_str());
        std::vector<std::string> out;
        for (const QMString& entry : stored.get(prefkeys::kShortcutOverrides))
            out.push_back(entry.toStdString());
        return out;
    }
};

// The lookup is by the exact menu text, including the ellipsis character. at() throws for an
// unknown text, so a renamed item ends the test at once instead of handing out a null action.
QAction* named(const qtMainAppWindow& w, const char* text) {
    return w.menus.actionsByName.at(text);
}

// Picks the row of a command in the shortcut editor, as a click would.
void selectCommand(qtShortcutsDialog& dialog, const char* row) {
    // A row carries its current shortcut in brackets, so the text to look for changes as the test
    // edits: "Fill Tool [F]" becomes "Fill Tool" once emptied.
    const QList<QListWidgetItem*> found =
        dialog.commandList->findItems(QString::fromUtf8(row), Qt::MatchExactly);
    // A failed ASSERT leaves this helper only; the caller goes on with whatever row was selected
    // before.
    ASSERT_EQ(found.size(), 1) << row;
    dialog.commandList->setCurrentItem(found.first());
}

TEST_F(MainWindowMenusTest, KeysOfTheShownWindowSelectToolsAndRunTheViewCommands) {
    auto w = shownWindow();
    Document* document = w->documents->addDocument(8, 8);
    w->refreshForDocument();
    const qtToolManager& tools = *w->canvasWindow->getToolManager();
    SignalLog log;
    log.watchSignal(named(*w, "Save Project As…"), "saveAs", "triggered(bool)");
    log.watchSignal(named(*w, "Export Selected…"), "exportSelected", "triggered(bool)");

    QTest::keyClick(w.get(), Qt::Key_B);
    EXPECT_EQ(tools.currentToolKind(), TOOL_PAINT);
    EXPECT_TRUE(w->toolsWindow->paintButton->checked);
    QTest::keyClick(w.get(), Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(tools.currentToolKind(), TOOL_MASK_PAINT);
    EXPECT_TRUE(w->toolsWindow->maskPaintButton->checked);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(tools.currentToolKind(), TOOL_POINTER);
    EXPECT_TRUE(w->toolsWindow->pointerButton->checked);
    // Without its shortcut the key handler still reaches the Mask Brush item.
    SignalLog maskLog;
    maskLog.watchSignal(w->menus.maskBrushToolAction, "mask", "triggered(bool)");
    w->menus.maskBrushToolAction->setShortcut(QKeySequence());
    QTest::keyClick(w.get(), Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(tools.currentToolKind(), TOOL_MASK_PAINT);
    // The whole list is compared, so one key press that triggered the item twice would fail. The
    // false is the checked argument of the signal.
    EXPECT_EQ(maskLog.take(), (std::vector<std::string>{"mask.triggered(false)"}));

    // The starting value is read, not assumed. Two presses bring it back, so the zoom part below
    // starts from the document's own preview state.
    const bool preview = document->pixelPreview;
    QTest::keyClick(w.get(), Qt::Key_Slash);
    EXPECT_EQ(document->pixelPreview, !preview);
    QTest::keyClick(w.get(), Qt::Key_Slash);
    EXPECT_EQ(document->pixelPreview, preview);

    // One shown pixel per screen pixel at 100 %, two at 200 %.
    const int shownWidth = document->pixelPreview ? document->pixelWidth : document->canvasWidth;
    QTest::keyClick(w.get(), Qt::Key_1);
    const float at100 = w->canvasWindow->getView().scale();
    // The scale is screen pixels per canvas unit, and the canvas is 8 units wide. If 16 pixels
    // were shown across it, 100 % would mean a scale of 2, since 2 * 8 = 16.
    EXPECT_NEAR(at100 * 8.0f, float(shownWidth), 1e-3f);
    QTest::keyClick(w.get(), Qt::Key_2);
    EXPECT_NEAR(w->canvasWindow->getView().scale(), 2.0f * at100, 1e-4f);

    answerer.replyPath(""); // Save As cancelled
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"saveAs.triggered(false)",
                                                    "exportSelected.triggered(false)"}));
    // Save As asked for a name; Export Selected without a current layer asks nothing.
    EXPECT_EQ(answerer.requests().size(), 1u);
}

TEST_F(MainWindowMenusTest, ToolItemsCheckTheirButtonsAndThePickerStartsTheDropper) {
    auto w = shownWindow();
    const qtToolManager& tools = *w->canvasWindow->getToolManager();
    struct Case {
        QAction* action;
        qtImageButton* button;
        CanvasToolKind kind;
    };
    const Case cases[] = {
        {w->menus.areaSelectToolAction, w->toolsWindow->areaSelectButton, TOOL_AREA_SELECT},
        {w->menus.transformToolAction, w->toolsWindow->transformButton, TOOL_TRANSFORM},
        {w->menus.pencilToolAction, w->toolsWindow->pencilButton, TOOL_PENCIL},
        {w->menus.fillToolAction, w->toolsWindow->fillButton, TOOL_FILL},
        {w->menus.shapeToolAction, w->toolsWindow->shapesButton, TOOL_SHAPES},
        {w->menus.eraseToolAction, w->toolsWindow->eraseButton, TOOL_ERASE},
        {w->menus.curveToolAction, w->toolsWindow->curvesButton, TOOL_CURVES},
        {w->menus.selectToolAction, w->toolsWindow->pointerButton, TOOL_POINTER},
    };
    // No two neighbouring cases share a tool kind, so an item that did nothing would leave the
    // previous kind in place and fail.
    for (const Case& c : cases) {
        c.action->trigger();
        EXPECT_EQ(tools.currentToolKind(), c.kind) << c.action->text().toStdString();
        EXPECT_TRUE(c.button->checked) << c.action->text().toStdString();
    }
    // The brush is picked first so that the last check can tell the outcomes apart: had Select
    // also changed the tool, the kind would be TOOL_POINTER and not TOOL_PAINT.
    w->menus.brushToolAction->trigger();
    w->menus.colorPickerAction->trigger();
    EXPECT_TRUE(w->colorDropper->isVisible());
    // Select while the dropper is up only ends the dropper.
    w->menus.selectToolAction->trigger();
    EXPECT_FALSE(w->colorDropper->isVisible());
    EXPECT_EQ(tools.currentToolKind(), TOOL_PAINT);
}

TEST_F(MainWindowMenusTest, CheckItemsFollowThePreferencesAndTheDocument) {
    {
        // Stored before the window is built, because the check marks below are expected straight
        // after it is shown, with no command run in between.
        Preferences seed(preferencesPath().c_str());
        seed.set(prefkeys::kColorManagementScheme, 4);
        seed.set(prefkeys::kConvertGifsToSrgbOnExport, 0);
        seed.set(prefkeys::kOnionBeforeFrames, 2);
        seed.set(prefkeys::kOnionAfterFrames, 0);
        seed.set(prefkeys::kShowTimeline, false);
        seed.set(prefkeys::kDrawReferenceImagesPosition, 1);
    }
    auto w = shownWindow();
    // Collects all checked positions, so comparing with a one-element list also proves that the
    // other items of the group are unchecked.
    const auto checkedIndices = [](const std::vector<QAction*>& actions) {
        std::vector<int> out;
        for (size_t i = 0; i < actions.size(); ++i)
            if (actions[i]->isChecked()) out.push_back(int(i));
        return out;
    };
    // The position in the vector equals the stored scheme value, so the order of these actions
    // must not change on its own.
    EXPECT_EQ(checkedIndices(w->menus.colorManagementActions), std::vector<int>{4});
    EXPECT_FALSE(w->menus.convertGifsAction->isChecked());
    EXPECT_EQ(checkedIndices(w->menus.onionBeforeActions), std::vector<int>{2});
    EXPECT_EQ(checkedIndices(w->menus.onionAfterActions), std::vector<int>{0});
    // The onion switch is separate from the frame counts: 2 frames before are stored and checked,
    // yet the switch itself is off.
    EXPECT_FALSE(w->menus.onionSkinAction->isChecked());
    EXPECT_FALSE(named(*w, "Show Animation Timeline")->isChecked());
    EXPECT_TRUE(named(*w, "Keep Preview Window in Front")->isChecked());
    EXPECT_TRUE(w->menus.referenceAboveAction->isChecked());
    EXPECT_FALSE(w->menus.referenceBelowAction->isChecked());

    // A scheme item checks itself alone, also when clicked while already checked.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass goes from 4 to 3, the second triggers 3 while it is checked. A plain
        // checkable action would toggle itself off then, so the handler has to set the mark again.
        w->menus.colorManagementActions[3]->trigger();
        EXPECT_EQ(checkedIndices(w->menus.colorManagementActions), std::vector<int>{3});
        EXPECT_EQ(w->colorScheme, 3);
        // The choice is recorded in colorScheme at once, while workingScheme keeps the value the
        // window started with.
        EXPECT_EQ(w->workingScheme, 4);
    }
    w->menus.convertGifsAction->trigger();
    EXPECT_TRUE(w->menus.convertGifsAction->isChecked());
    EXPECT_EQ(w->preferences.get(prefkeys::kConvertGifsToSrgbOnExport), 1);
    EXPECT_EQ(w->preferences.get(prefkeys::kColorManagementScheme), 3);

    Document* document = w->documents->addDocument(8, 8);
    // Written straight into the field, which tells no one, so the menu follows only after
    // refreshForDocument. The document's -1 then wins over the 1 seeded in the preferences.
    document->referencePosition = -1;
    w->refreshForDocument();
    EXPECT_FALSE(w->menus.referenceAboveAction->isChecked());
    EXPECT_TRUE(w->menus.referenceBelowAction->isChecked());
}

TEST_F(MainWindowMenusTest, LayerItemsResizeProjectAndThePresetMenus) {
    auto w = shownWindow();
    Document* document = w->documents->addDocument(64, 64);
    // 64 canvas units over 32 pixels give the ratio 2 that the resize dialog is expected to show.
    document->pixelWidth = 32;
    document->pixelHeight = 32;
    ASSERT_TRUE(document->addBitmapLayer(false));
    w->refreshForDocument();

    // Taken as the base instead of a fixed number, so the test does not depend on how many layers
    // a new document brings along.
    const int layers = document->master.children.count;
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(document->master.children.count, layers + 1);
    QTest::keyClick(w.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(document->master.children.count, layers);

    // Queued before the trigger, as the callback runs while the command waits for its dialog. It
    // checks with EXPECT because ASSERT needs a void function, and a wrong dialog is answered with
    // 0 instead of being used through a null pointer.
    answerer.replyBy([](const DialogRequest& request) {
        auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return DialogReply{0, {}};
        EXPECT_EQ(dialog->widthEdit->text(), "32");
        EXPECT_EQ(dialog->ratioEdit->text(), "2");
        // Without the selection the typed 4 would be added to the 2 already in the field instead
        // of replacing it.
        dialog->ratioEdit->selectAll();
        QTest::keyClicks(dialog->ratioEdit, "4");
        return DialogReply{1, {}};
    });
    named(*w, "Resize Project…")->trigger();
    // The pixel size stays and the canvas follows the ratio: 32 * 4 = 128.
    EXPECT_EQ(document->canvasWidth, 128);
    EXPECT_EQ(document->canvasHeight, 128);
    EXPECT_EQ(document->pixelWidth, 32);

    // The layer-effects window's add-effect menu opens with the second presets menu.
    const QList<QAction*> addEntries = w->layerEffectsWindow->addEffectMenu->actions();
    // Stops the test here, because first() on an empty list is not allowed.
    ASSERT_FALSE(addEntries.isEmpty());
    EXPECT_EQ(addEntries.first(), w->menus.panelEffectPresetsMenu->menuAction());
    // Parentless, the presets menus still show the font of the menus they open from.
    const auto shownPixels = [](QMenu* menu) {
        // These menus may not have been shown yet, so their style is applied first. QFontInfo
        // gives the size really used; QFont::pixelSize() would be -1 for a font set in points.
        menu->ensurePolished();
        return QFontInfo(menu->font()).pixelSize();
    };
    EXPECT_EQ(shownPixels(w->menus.panelEffectPresetsMenu.get()),
              shownPixels(w->layerEffectsWindow->addEffectMenu));
    EXPECT_EQ(shownPixels(w->menus.effectPresetsMenu.get()), shownPixels(w->menus.topMenus[0]));
}

TEST_F(MainWindowMenusTest, SaveAsAddsTheExtensionAndOpenRecentReopensTheFile) {
    TempFolder folder;
    auto w = shownWindow();
    Document* document = w->documents->addDocument(8, 8);
    ASSERT_TRUE(document->addBitmapLayer(false));
    w->refreshForDocument();
    const std::string typed = folder.file("art");
    const std::string saved = typed + ".snf";

    // The path is typed without an extension, so the checks against saved prove that .snf was
    // added both to the current path and to the recent list.
    answerer.replyPath(typed);
    named(*w, "Save Project As…")->trigger();
    EXPECT_EQ(w->currentPath.toStdString(), saved);
    EXPECT_FALSE(document->hasUnsavedChanges());
    const QMArray<QMString> recent = w->preferences.get(prefkeys::kRecentLoadedFiles);
    // Guards the access to recent[0], which is where the newest file is expected.
    ASSERT_GE(recent.count, 1);
    EXPECT_EQ(recent[0].toStdString(), saved);

    // Filled each time it opens: the saved file, a separator and the clear entry.
    QMenu* menu = w->menus.openRecentMenu;
    // Two openings in a row: a menu that was filled without being cleared first would hold more
    // than the three entries expected below.
    emit menu->aboutToShow();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    // Read before the file is reopened. Opening replaces the document, so from the next line on
    // the old pointer is compared but no longer followed.
    const int layers = document->master.children.count;
    menu->actions()[0]->trigger();
    // Still one document: the opened file took the place of the old one and was not added beside
    // it.
    ASSERT_EQ(w->documents->documents.count, 1);
    Document* reopened = w->documents->currentDocument();
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, document);
    EXPECT_EQ(reopened->master.children.count, layers);
    EXPECT_EQ(w->currentPath.toStdString(), saved);

    // Save writes to the same path without a dialog.
    named(*w, "New Pixel Layer (high resolution)")->trigger();
    ASSERT_TRUE(reopened->hasUnsavedChanges());
    named(*w, "Save Project")->trigger();
    EXPECT_FALSE(reopened->hasUnsavedChanges());
    // The one request is the path for Save As. Reopening asked nothing, the document having no
    // unsaved changes at that point, and Save already knew its path.
    EXPECT_EQ(answerer.requests().size(), 1u);
}

TEST_F(MainWindowMenusTest, EditItemsChangeLayersThroughTheUndoHistory) {
    auto w = shownWindow();
    Document* document = w->documents->addDocument(8, 8);
    ASSERT_TRUE(document->addBitmapLayer(false));
    w->refreshForDocument();
    const int layers = document->master.children.count;

    named(*w, "New Pixel Layer (low resolution)")->trigger();
    EXPECT_EQ(document->master.children.count, layers + 1);
    named(*w, "Undo")->trigger();
    EXPECT_EQ(document->master.children.count, layers);
    named(*w, "Redo")->trigger();
    EXPECT_EQ(document->master.children.count, layers + 1);
    // The shortcut must take the same way as the Undo item and remove the layer that Redo has just
    // brought back.
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->master.children.count, layers);

    named(*w, "New Vector Layer")->trigger();
    EXPECT_EQ(document->master.children.count, layers + 1);
    // Back to the base count, so the paste below can again be measured as layers + 1.
    named(*w, "Undo")->trigger();

    named(*w, "Copy")->trigger();
    named(*w, "Paste")->trigger();
    EXPECT_EQ(document->master.children.count, layers + 1);
    named(*w, "Undo")->trigger();
    EXPECT_EQ(document->master.children.count, layers);

    // The flips mirror the current layer's transform; Undo takes it back.
    DocumentLayer* layer = document->getCurrentLayer();
    ASSERT_NE(layer, nullptr);
    // A copy, not a reference: the flips change the layer's transform in place, and the starting
    // values are needed for comparison after each of them.
    const LayerTransform before = layer->frames[layer->currentFrame].transform;
    for (const char* flip : {"Flip Layer Horizontally", "Flip Layer Vertically"}) {
        named(*w, flip)->trigger();
        const LayerTransform& t = layer->frames[layer->currentFrame].transform;
        // Compared through std::string, since == on two const char pointers would compare
        // addresses and not the text.
        const bool horizontal = flip == std::string("Flip Layer Horizontally");
        // A flip changes the sign of one scale and leaves the other: from scales 1 and 1, the
        // horizontal flip gives -1 and 1, the vertical one 1 and -1.
        EXPECT_EQ(t.scaleX, horizontal ? -before.scaleX : before.scaleX) << flip;
        EXPECT_EQ(t.scaleY, horizontal ? before.scaleY : -before.scaleY) << flip;
        // Undone inside the loop so that the second flip also starts from the values in before.
        // The transform is then looked up again through the layer instead of through t.
        named(*w, "Undo")->trigger();
        EXPECT_EQ(layer->frames[layer->currentFrame].transform.scaleX, before.scaleX) << flip;
        EXPECT_EQ(layer->frames[layer->currentFrame].transform.scaleY, before.scaleY) << flip;
    }

    // The key handler reaches Paste Layer Transform also when its shortcut was emptied.
    SignalLog log;
    QAction* pasteTransform = named(*w, "Paste Layer Transform");
    log.watchSignal(pasteTransform, "transform", "triggered(bool)");
    pasteTransform->setShortcut(QKeySequence());
    QTest::keyClick(w.get(), Qt::Key_V, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"transform.triggered(false)"}));
}

TEST_F(MainWindowMenusTest, PaletteItemsChangeTheChooserAndTheDocument) {
    auto w = shownWindow();
    Document* document = w->documents->addDocument(8, 8);
    w->refreshForDocument();
    // Starts from an empty palette so that the counts below are exact.
    w->colorChooser->setPalette(QMArray<QMRGBColor>());
    const QMRGBColor colour(10, 20, 30, 255);
    w->colorChooser->setColor(colour, true);
    // Setting the palette and the colour from code must leave the document unmodified; otherwise
    // the later check for unsaved changes would prove nothing about the menu item.
    ASSERT_FALSE(document->hasUnsavedChanges());

    named(*w, "Add Current Colour to Palette")->trigger();
    ASSERT_EQ(w->colorChooser->palette.count, 1);
    EXPECT_EQ(w->colorChooser->palette[0], colour);
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_EQ(document->palette.size(), 1u);
    // The current colour has not changed since it was added, so it names the entry to remove. The
    // document's own palette has to shrink along with the chooser's.
    named(*w, "Remove Current Colour from Palette")->trigger();
    EXPECT_EQ(w->colorChooser->palette.count, 0);
    EXPECT_TRUE(document->palette.empty());
}

// Two windows on one data folder: the editor's changes are stored when it closes and applied at
// the next start, on top of the defaults.
TEST_F(MainWindowMenusTest, ShortcutsChangedInTheEditorHoldOverARestart) {
    {
        // An override for a command that does not exist; the window has to start in spite of it.
        Preferences seed(preferencesPath().c_str());
        QMArray<QMString> entries;
        entries.append(QMString("No Such Command|-!-|Ctrl+G"));
        seed.set(prefkeys::kShortcutOverrides, entries);
    }
    {
        auto w = shownWindow();
        // The editor is worked from inside its own reply, while the menu command is still waiting
        // for it. Returning 0 closes it, and the changes are stored after that.
        answerer.replyBy([](const DialogRequest& request) {
            auto* dialog = dynamic_cast<qtShortcutsDialog*>(request.content);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return DialogReply{0, {}};
            // The reply stands in for running the dialog, so it is shown here for the mouse clicks
            // sent to its buttons.
            dialog->show();
            selectCommand(*dialog, "Brush Tool [B]");
            dialog->sequenceEdit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+K")));
            // Assigning opens a box of its own inside the editor's reply. It takes the next reply
            // in the queue, the index queued after this callback.
            dialog->assignEnteredSequence();
            selectCommand(*dialog, "Zoom In [Ctrl+=]");
            QTest::mouseClick(dialog->setEmptyButton, Qt::LeftButton);
            // Changed and changed back: equal to its default, so not stored.
            selectCommand(*dialog, "Fill Tool [F]");
            QTest::mouseClick(dialog->setEmptyButton, Qt::LeftButton);
            // The row has lost its bracket with the shortcut, so it is found under the bare name
            // now.
            selectCommand(*dialog, "Fill Tool");
            QTest::mouseClick(dialog->resetButton, Qt::LeftButton);
            return DialogReply{0, {}};
        });
        answerer.replyIndex(0); // Assign
        named(*w, "Edit Keyboard Shortcuts…")->trigger();
        // The editor and the box it opened for assigning. Emptying and resetting asked nothing.
        EXPECT_EQ(answerer.requests().size(), 2u);
        // The new shortcut works on the running window too, without waiting for a restart.
        EXPECT_EQ(w->menus.brushToolAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    }
    // The unknown name was skipped at the start and dropped by the save.
    EXPECT_EQ(storedOverrides(), (std::vector<std::string>{"Brush Tool|-!-|Ctrl+K", "Zoom In"}));

    // The first window is gone with its scope, so this one knows the changes from the preferences
    // file alone.
    auto w = shownWindow();
    EXPECT_EQ(w->menus.brushToolAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    // An emptied shortcut stays empty after the restart and does not fall back to Ctrl+=.
    EXPECT_TRUE(named(*w, "Zoom In")->shortcut().isEmpty());
    EXPECT_EQ(w->menus.fillToolAction->shortcut(), QKeySequence(Qt::Key_F));
    // Overrides change the actions, not this map: Brush Tool answers to Ctrl+K while its default
    // is still B, so a later edit can be compared with the true default.
    EXPECT_EQ(w->menus.defaultShortcuts.at("Brush Tool"), QKeySequence(Qt::Key_B));
    EXPECT_EQ(w->menus.defaultShortcuts.at("Zoom In"), QKeySequence(QStringLiteral("Ctrl+=")));
    const qtToolManager& tools = *w->canvasWindow->getToolManager();
    // Presses the stored keys for real, so the override has to reach the tool and not just be
    // shown on the action.
    QTest::keyClick(w.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(tools.currentToolKind(), TOOL_PAINT);
}

} // namespace
