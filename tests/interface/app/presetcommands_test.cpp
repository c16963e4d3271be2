// The effect-preset commands through real menus and the scripted modal seam: the listing on
// each opening, applying, Save Current Preset, Show Folder, and Import and Export Layer Effects
// with their preferences, failures and temporary folders.
#include "interface/app/presetcommands.h"

#include "core/document.h"
#include "core/imageeffect/imageeffect.h"
#include "interface/app/datahome.h"
#include "interface/app/effectpresets.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "std_core/data/files.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A main window's worth of state for the commands: a document with a current bitmap layer, the
// preferences, the installed presets and counted refreshes.
class PresetFixture {
public:
    // Members are initialised in the order of their declaration, not in that of this list. home
    // must therefore be declared before preferences, whose path lies in home's temporary folder.
    PresetFixture() : preferences(QMString(home.temp().file("Preferences.xml").c_str())) {
        folder = layerEffectPresetsFolder().toStdString();
        installDefaultPresets(preferences, folder);
        Document* document = documents.addDocument(8, 8);
        layer = testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 2), "Sprite");
        // The commands work on the current layer, so the one bitmap layer is made current here.
        // The tests reach it through the layer pointer as well.
        document->setCurrentLayer(layer);
        // The host holds pointers into this fixture and callbacks that capture it, so the fixture
        // must not be copied or moved and has to outlive every use of a copied host.
        host.documents = &documents;
        host.preferences = &preferences;
        host.refreshDocumentPanels = [this] { ++refreshes; };
        host.rebuildDisplay = [this] { ++rebuilds; };
    }

    // Dereferences the current document without a check, so it must not be called after
    // documents.clear().
    Document& document() { return *documents.currentDocument(); }
    // The shown texts of menu after it opened, separators as "-".
    std::vector<std::string> open(QMenu& menu) {
        // The signal is emitted by hand because the listing is rebuilt in answer to it. No menu
        // has to appear on the screen.
        emit menu.aboutToShow();
        std::vector<std::string> texts;
        for (QAction* action : menu.actions())
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return texts;
    }
    // Compares the raw action text, in which an ampersand is doubled, as in "Salt && Pepper". The
    // tests trigger the result directly, so the menu has to be opened first and the text must
    // match exactly; otherwise the result is null.
    QAction* entry(QMenu& menu, const std::string& text) {
        for (QAction* action : menu.actions())
            if (action->text().toStdString() == text) return action;
        return nullptr;
    }
    int tempEntries() const {
        const std::string root = appTempFolder().toStdString();
        // Without a temporary folder there is nothing to count, and iterating over an empty path
        // would throw. Only the direct entries are counted, which is enough to see that a command
        // left none behind.
        return root.empty() ? 0 : int(std::distance(fs::directory_iterator(root), {}));
    }

    // First member, hence destroyed last: the preferences write their file when they go and still
    // need this folder.
    DataHome home;
    Preferences preferences;
    std::string folder;
    DocumentList documents;
    DocumentLayer* layer = nullptr;
    PresetCommandHost host;
    int refreshes = 0;
    int rebuilds = 0;
};

// The types in the layer's own order, so a comparison covers which effects are there, their
// sequence and any repeats.
std::vector<int> effectTypes(const DocumentLayer& layer) {
    std::vector<int> types;
    for (const ImageEffect* effect : layer.effects) types.push_back(effect->getType());
    return types;
}

TEST(PresetCommands, MenuListsTheFolderOnEveryOpeningWithTheTwoFixedEntries) {
    PresetFixture f;
    QMenu menu;
    // The menu gets a function and not a host, so each use sees the fixture's state at that
    // moment.
    connectEffectPresetsMenu(&menu, [&f] { return f.host; });
    const std::vector<std::string> builtIn = {"Black and White",
                                              "Blue-Orange Palette",
                                              "Bricks Large",
                                              "Bricks Small",
                                              "Electric Glow",
                                              "Flame",
                                              "Lake Mirror",
                                              "Photo Converter 16",
                                              "Photo Converter 8",
                                              "Sunset Gradient",
                                              "-",
                                              "Save Current Preset\u2026",
                                              "Show Presets Folder"};
    // Ten presets, a separator and the two fixed entries make 13 texts.
    EXPECT_EQ(f.open(menu), builtIn);

    // Files added and removed behind the editor's back show at the next opening; capitals come
    // first, the extension is compared exactly and '&' shows as typed.
    for (const char* name :
         {"Zed.snfx", "apple.snfx", "Mine.SNFX", "Flame.snfx.bak", "NoDot", "Salt & Pepper.snfx"})
        ASSERT_TRUE(writeBytesFile(f.folder + "/" + name, "x"));
    // With Lake Mirror gone and three of the six new files accepted, 10 - 1 + 3 = 12 presets
    // remain. Mine.SNFX, Flame.snfx.bak and NoDot are left out because their names do not end in
    // exactly .snfx.
    ASSERT_TRUE(fs::remove(f.folder + "/Lake Mirror.snfx"));
    const std::vector<std::string> texts = f.open(menu);
    const std::vector<std::string> presets(texts.begin(), texts.begin() + 12);
    EXPECT_EQ(presets, (std::vector<std::string>{
                           "Black and White", "Blue-Orange Palette", "Bricks Large", "Bricks Small",
                           "Electric Glow", "Flame", "Photo Converter 16", "Photo Converter 8",
                           "Salt && Pepper", "Sunset Gradient", "Zed", "apple"}));
    // The 12 presets are followed by the separator and the two fixed entries. An opening that
    // added to the old listing, and did not replace it, would give more.
    EXPECT_EQ(texts.size(), 15u);
    // Preset names come from file names, so none of them may end up as a key shortcut.
    for (QAction* action : menu.actions()) EXPECT_TRUE(action->shortcut().isEmpty());
}

TEST(PresetCommands, AnEntryAppendsItsEffectsAsOneUndoStepAndRefreshes) {
    PresetFixture f;
    QMenu menu;
    connectEffectPresetsMenu(&menu, [&f] { return f.host; });
    f.open(menu);
    const std::string before = dumpDocument(f.document());
    f.entry(menu, "Flame")->trigger();
    EXPECT_EQ(effectTypes(*f.layer), (std::vector<int>{13, 19}));
    f.entry(menu, "Electric Glow")->trigger();
    // The second preset is appended after the first. Type 19 occurs in both and is kept twice, so
    // effects are not merged or replaced by type.
    EXPECT_EQ(effectTypes(*f.layer), (std::vector<int>{13, 19, 3, 19}));
    EXPECT_EQ(f.refreshes, 2);
    EXPECT_EQ(f.rebuilds, 2);
    // One undo takes back both effects of Electric Glow together, and the next both of Flame.
    // After that the whole document equals the dump made before the first preset.
    f.document().undo();
    EXPECT_EQ(effectTypes(*f.layer), (std::vector<int>{13, 19}));
    f.document().undo();
    EXPECT_EQ(dumpDocument(f.document()), before);
    EXPECT_EQ(f.tempEntries(), 0);

    // Without a document nothing happens, not even a refresh.
    f.documents.clear();
    // The action still exists from the last opening, but the host points to a list that is now
    // empty. The unchanged count of 2 shows that the command stops before its refresh.
    f.entry(menu, "Flame")->trigger();
    EXPECT_EQ(f.refreshes, 2);
}

TEST(PresetCommands, SaveCurrentPresetProposesEffectSnfxAndTheNewFileIsListedNextTime) {
    PresetFixture f;
    ScriptedDialogAnswerer answers;
    QMenu menu;
    connectEffectPresetsMenu(&menu, [&f] { return f.host; });
    applyLayerEffectsFile(f.document(), f.folder + "/Lake Mirror.snfx");
    const std::string saveDirectory = "/somewhere/else/";
    // A folder that no command would choose, so that any change made by Save Current Preset is
    // noticed below.
    f.preferences.set(prefkeys::kLastLayerEffectsSaveDirectory, QMString(saveDirectory.c_str()));

    f.open(menu);
    // Answers with the path the dialog proposes, as a user would who accepts it unchanged. The
    // proposal can thus be checked and the file still ends up in the presets folder.
    answers.replyBy([&](const DialogRequest& request) {
        return DialogReply{0, request.folder.toStdString()};
    });
    f.entry(menu, "Save Current Preset\u2026")->trigger();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].kind, DIALOG_SAVE_FILE);
    EXPECT_EQ(answers.requests()[0].folder.toStdString(), f.folder + "/Effect.snfx");
    // Saving a preset leaves the export folder alone.
    EXPECT_EQ(f.preferences.get(prefkeys::kLastLayerEffectsSaveDirectory).toStdString(),
              saveDirectory);

    const std::vector<std::string> texts = f.open(menu);
    // Index 4 follows from the sorting: Effect comes after Bricks Small and before Electric Glow,
    // since f sorts before l.
    EXPECT_EQ(texts[4], "Effect");
    DocumentList other;
    Document* copy = other.addDocument(8, 8);
    DocumentLayer* target = testdoc::addBitmapLayer(*copy, testdoc::markedImage(8, 8, 2), "B");
    copy->setCurrentLayer(target);
    ASSERT_TRUE(applyLayerEffectsFile(*copy, f.folder + "/Effect.snfx"));
    // Lake Mirror put one effect of type 5 on the layer. Loading the saved file onto a layer
    // without effects gives that same effect, so the file holds the layer's effects and nothing
    // more.
    EXPECT_EQ(effectTypes(*target), (std::vector<int>{5}));
}

TEST(PresetCommands, ShowFolderHandsTheSeamTheFoldersLocalFileAddress) {
    PresetFixture f;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0);
    QMenu menu;
    connectEffectPresetsMenu(&menu, [&f] { return f.host; });
    f.open(menu);
    f.entry(menu, "Show Presets Folder")->trigger();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].kind, DIALOG_OPEN_URL);
    const QUrl url(answers.requests()[0].text);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile().toStdString(), f.folder + "/");
    EXPECT_EQ(answers.requests()[0].text.toStdString().rfind("file:///", 0), 0u);
    EXPECT_EQ(answers.requests()[0].text.toStdString().rfind("file:////", 0), std::string::npos);
}

TEST(PresetCommands, ExportThenImportOntoAnotherLayerAppendsEqualEffectsAsOneStep) {
    PresetFixture f;
    ScriptedDialogAnswerer answers;
    applyLayerEffectsFile(f.document(), f.folder + "/Flame.snfx");
    applyLayerEffectsFile(f.document(), f.folder + "/Sunset Gradient.snfx");
    // Given without an extension on purpose, to see that .snfx is added. The folder "out" has to
    // exist beforehand, as an export does not create folders; the test of the failing export
    // relies on that.
    const std::string exported = f.home.temp().file("out/My Effects");
    ASSERT_TRUE(fs::create_directories(f.home.temp().file("out")));
    answers.replyPath(exported);
    exportLayerEffects(f.host, false);
    // The dialog added the extension; the folder is remembered for the next export.
    EXPECT_TRUE(isRegularFile(exported + ".snfx"));
    EXPECT_EQ(f.preferences.get(prefkeys::kLastLayerEffectsSaveDirectory).toStdString(),
              f.home.temp().file("out") + "/");

    // The same layer without effects in a second document, given the file by Import.
    DocumentList second;
    Document* document = second.addDocument(8, 8);
    // Same size, image and layer name as in the fixture, because the complete dumps of both
    // documents are compared below and only the effects may have differed.
    DocumentLayer* target =
        testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 2), "Sprite");
    document->setCurrentLayer(target);
    // The copy shares the preferences and the callbacks with the fixture and differs only in its
    // documents. The import folder is therefore found in f.preferences afterwards.
    PresetCommandHost host = f.host;
    host.documents = &second;
    const std::string before = dumpDocument(*document);
    answers.replyPath(exported + ".snfx");
    importLayerEffects(host);
    EXPECT_EQ(answers.requests().back().kind, DIALOG_OPEN_FILE);
    // Flame brings 13 and 19 and Sunset Gradient 16, in the order in which they were applied
    // before the export.
    EXPECT_EQ(effectTypes(*target), (std::vector<int>{13, 19, 16}));
    const DumpOptions sixDecimals{false, false};
    EXPECT_EQ(dumpDocument(*document, sixDecimals), dumpDocument(f.document(), sixDecimals));
    EXPECT_EQ(f.preferences.get(prefkeys::kLastLayerEffectsLoadDirectory).toStdString(),
              f.home.temp().file("out") + "/");
    // A single undo restores the dump from before the import, so the three effects were added as
    // one step.
    document->undo();
    EXPECT_EQ(dumpDocument(*document), before);
    EXPECT_EQ(f.tempEntries(), 0);

    // The next import starts in the remembered folder.
    answers.replyPath("");
    importLayerEffects(host);
    EXPECT_EQ(answers.requests().back().folder.toStdString(), f.home.temp().file("out") + "/");
}

TEST(PresetCommands, AnUnreadableImportShowsNothingAndChangesNothing) {
    PresetFixture f;
    ScriptedDialogAnswerer answers;
    const std::string junk = f.home.temp().file("junk.snfx");
    ASSERT_TRUE(writeBytesFile(junk, "FILE\x05\x00\x00\x00garbage"));
    const std::string before = dumpDocument(f.document());
    // Two kinds of failure, a file that exists but holds no effects and a path without a file.
    // Both must leave the document and the temporary folder as they were.
    for (const std::string& path : {junk, f.home.temp().file("missing.snfx")}) {
        answers.replyPath(path);
        importLayerEffects(f.host);
        EXPECT_EQ(dumpDocument(f.document()), before) << path;
        EXPECT_EQ(f.tempEntries(), 0) << path;
    }
    // Only the two file dialogs were shown.
    EXPECT_EQ(answers.requests().size(), 2u);
}

TEST(PresetCommands, AFailedExportSaysSoAndNothingRunsWithoutADocument) {
    PresetFixture f;
    ScriptedDialogAnswerer answers;
    applyLayerEffectsFile(f.document(), f.folder + "/Flame.snfx");
    const std::string unwritable = f.home.temp().file("no/such/folder/x.snfx");
    answers.replyPath(unwritable);
    // One reply for each dialog expected: the path answers the file dialog and the index closes
    // the message box that reports the failure.
    answers.replyIndex(0);
    exportLayerEffects(f.host, false);
    ASSERT_EQ(answers.requests().size(), 2u);
    EXPECT_EQ(answers.requests()[1].kind, DIALOG_MESSAGE_BOX);
    EXPECT_NE(answers.requests()[1].text.indexOf("could not be written"), -1);
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_EQ(f.tempEntries(), 0);

    // A cancelled dialog writes nothing and says nothing.
    answers.replyPath("");
    exportLayerEffects(f.host, true);
    // Two requests from the failed export and one from the cancelled dialog. A message box after
    // the cancel would make it four.
    EXPECT_EQ(answers.requests().size(), 3u);

    // Without a document neither command asks anything.
    f.documents.clear();
    exportLayerEffects(f.host, true);
    importLayerEffects(f.host);
    EXPECT_EQ(answers.requests().size(), 3u);
}

TEST(PresetCommands, InstallationKeepsTheVersionInThePreferencesFile) {
    // A bare data home and not the fixture, because the fixture's constructor already installs the
    // presets and the first count would then not be 10.
    DataHome home;
    const std::string file = home.temp().file("Preferences.xml");
    const std::string folder = layerEffectPresetsFolder().toStdString();
    {
        Preferences preferences{QMString(file.c_str())};
        EXPECT_EQ(installDefaultPresets(preferences, folder), 10);
        // Written at once, before the store goes.
        EXPECT_NE(readBytesFile(file).find("<FXPresetsVersion type=\"int\">1</FXPresetsVersion>"),
                  std::string::npos);
    }
    Preferences again{QMString(file.c_str())};
    // The second store reads the version that the first one wrote, so nothing is installed again.
    EXPECT_EQ(installDefaultPresets(again, folder), 0);
}

} // namespace
