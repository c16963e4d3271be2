/*
 * Checks the menus on the main window's bar against tables written by hand: order, shortcuts,
 * check states, and the two maps from an entry's text to its action and to its default shortcut.
 * MenuWindow builds the menus on a real QMainWindow, and the describe functions flatten them into
 * lines that a single comparison covers. Later tests trigger commands, send key presses and lay
 * stored shortcut overrides over the defaults. The order matters there: the defaults are recorded
 * while the menus are built, and overrides are applied afterwards.
 */
#include "interface/app/menucommands.h"

#include "interface/app/preferences.h"
#include "interface/app/qtshortcutsdialog.h"
#include "support/dialoganswerer.h"
#include "support/signallog.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <set>
#include <string>
#include <vector>

namespace {

// Goes through UTF-8 bytes because the expected texts hold characters outside ASCII, such as the
// ellipsis in "Open…", and are compared byte for byte.
std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// One line per entry of a menu, depth first in the order shown: the path of menu titles and the
// text, the shortcut in portable text in brackets, and "( )" or "(x)" for a check item; "-" for a
// separator.
void describe(const QMenu* menu, const std::string& path, std::vector<std::string>& out) {
    // QWidget::actions() returns the entries in the order shown, so the position of a line in the
    // output is itself part of what gets compared.
    for (QAction* action : menu->actions()) {
        // Handled first, so that a separator gives just the path and a dash, for example "File/-",
        // and takes no part in the shortcut, check and submenu steps below.
        if (action->isSeparator()) {
            out.push_back(path + "-");
            continue;
        }
        std::string line = path + utf8(action->text());
        // The key stands unescaped between the brackets, so the shortcut "]" reads "[]]" and "["
        // reads "[[]". Portable text keeps the line the same whatever the platform or the language
        // of the user interface.
        if (!action->shortcut().isEmpty())
            line += " [" + utf8(action->shortcut().toString(QKeySequence::PortableText)) + "]";
        if (action->isCheckable()) line += action->isChecked() ? " (x)" : " ( )";
        out.push_back(line);
        // The submenu's own line is pushed before its entries and then serves as their prefix:
        // "Edit/Colour Management" is followed by "Edit/Colour Management/Work in sRGB ( )".
        if (action->menu()) describe(action->menu(), line + "/", out);
    }
}

// The titles on the bar give no line of their own, they are just the first part of each path. A
// top menu without entries would therefore leave no trace here, which is why the titles are also
// compared separately.
std::vector<std::string> describe(const QMenuBar& bar) {
    std::vector<std::string> out;
    for (QAction* action : bar.actions())
        if (action->menu()) describe(action->menu(), utf8(action->text()) + "/", out);
    return out;
}

// Written from the menu tables by hand, apart from the builder's table. The states here are those
// of a start with the timeline hidden, the preview not in front, the onion skin on and recoloured
// with 2 frames before and none after.
const std::vector<std::string> kExpectedMenuBar = {
    "File/New Window",
    "File/New Project… [Ctrl+N]",
    "File/Open… [Ctrl+O]",
    "File/Open Recent",
    "File/Import Image/SVG… [Ctrl+I]",
    "File/Import Sprite Sheet…",
    "File/-",
    "File/Save Project [Ctrl+S]",
    "File/Save Project As… [Ctrl+Shift+S]",
    "File/Export Project Template…",
    "File/Export… [Ctrl+E]",
    "File/Export Selected… [Ctrl+Shift+E]",
    "File/-",
    "File/Import Layer Effects…",
    "File/Export Layer Effects…",
    "File/Effect Presets",
    "File/-",
    "File/Start/Stop Time-lapse Recording",
    "File/Time-lapse Settings…",
    "Edit/Undo [Ctrl+Z]",
    "Edit/Redo [Ctrl+Shift+Z]",
    "Edit/-",
    "Edit/New Pixel Layer (high resolution)",
    "Edit/New Pixel Layer (low resolution)",
    "Edit/New Vector Layer",
    "Edit/-",
    "Edit/Copy [Ctrl+C]",
    "Edit/Paste [Ctrl+V]",
    "Edit/Paste Layer Effects (Replace) [Ctrl+Shift+V]",
    "Edit/Paste Layer Effects",
    "Edit/Paste Layer Transform [Alt+Shift+V]",
    "Edit/Duplicate Layer [Ctrl+D]",
    "Edit/Delete Layer [Ctrl+Del]",
    "Edit/-",
    "Edit/Flip Layer Horizontally",
    "Edit/Flip Layer Vertically",
    "Edit/-",
    "Edit/Resize Project…",
    "Edit/Bake Project Resolution",
    "Edit/Bake Project Resolution and Effects",
    "Edit/Bake Layer Resolution",
    "Edit/Bake Layer Resolution and Effects",
    "Edit/Bake Layer Transform",
    "Edit/-",
    "Edit/Colour Management",
    "Edit/Colour Management/No colour management ( )",
    "Edit/Colour Management/Work in sRGB ( )",
    "Edit/Colour Management/Convert to sRGB on export ( )",
    "Edit/Colour Management/Work in Adobe RGB ( )",
    "Edit/Colour Management/Convert to Adobe RGB on export ( )",
    "Edit/Colour Management/-",
    "Edit/Colour Management/Convert GIFs to sRGB on export ( )",
    "Edit/-",
    "Edit/Edit Keyboard Shortcuts…",
    "Tools/Select Tool [V]",
    "Tools/Area Select Tool",
    "Tools/Transform Tool [T]",
    "Tools/Pencil Tool [P]",
    "Tools/Brush Tool [B]",
    "Tools/Mask Brush Tool [Shift+B]",
    "Tools/Fill Tool [F]",
    "Tools/Shape Tool [M]",
    "Tools/Erase Tool [E]",
    "Tools/Curve Tool [A]",
    "Tools/Colour Picker [I]",
    "Tools/-",
    "Tools/Increase Brush Radius []]",
    "Tools/Decrease Brush Radius [[]",
    "Tools/-",
    "Tools/Add Current Colour to Palette [C]",
    "Tools/Remove Current Colour from Palette [Shift+C]",
    "Tools/Next Palette Colour [Down]",
    "Tools/Previous Palette Colour [Up]",
    "Tools/Make Palette Gradient",
    "Tools/Add All Document Colours to Palette",
    "Tools/Auto-Sort Palette",
    "Tools/Clear Palette",
    "Tools/-",
    "Tools/Export Palette…",
    "Tools/Import Palette…",
    "View/Show Animation Timeline [Shift+Space] ( )",
    "View/Show Preview Window [Space]",
    "View/Keep Preview Window in Front ( )",
    "View/-",
    "View/Toggle Pixel Preview [/]",
    "View/Zoom to 100% [1]",
    "View/Zoom to 200% [2]",
    "View/Zoom to 400% [3]",
    "View/Zoom to 800% [4]",
    "View/Zoom to Fit [9]",
    "View/Zoom In [Ctrl+=]",
    "View/Zoom Out [Ctrl+-]",
    "View/-",
    "View/Tile Horizontally ( )",
    "View/Tile Vertically ( )",
    "View/-",
    "View/Toggle Reference Images [.]",
    "View/Draw Reference Images Above ( )",
    "View/Draw Reference Images Below ( )",
    "View/-",
    "View/Grid Appearance…",
    "Animation/Next Frame [Right]",
    "Animation/Previous Frame [Left]",
    "Animation/-",
    "Animation/Show Onion Skin (x)",
    "Animation/Onion Skin Options",
    "Animation/Onion Skin Options/Recolour Onion Skin (x)",
    "Animation/Onion Skin Options/-",
    "Animation/Onion Skin Options/Draw 0 frames before ( )",
    "Animation/Onion Skin Options/Draw 1 frame before ( )",
    "Animation/Onion Skin Options/Draw 2 frames before (x)",
    "Animation/Onion Skin Options/-",
    "Animation/Onion Skin Options/Draw 0 frames after (x)",
    "Animation/Onion Skin Options/Draw 1 frame after ( )",
    "Animation/Onion Skin Options/Draw 2 frames after ( )",
    "Help/How-To Website",
    "Help/Sample Files",
    "Help/Send Feedback",
};

// Each value differs from the default checked further down (timeline and preview on, onion skin
// and recolouring off, one frame each way), so an item that ignored the state it was given would
// show the wrong mark.
MenuStartState unusualState() {
    MenuStartState state;
    state.showTimeline = false;
    state.previewOnTop = false;
    state.onionSkinEnabled = true;
    state.onionSkinTinted = true;
    state.onionFramesBefore = 2;
    state.onionFramesAfter = 0;
    return state;
}

// A window standing in for the main window: the menus on its bar, as the editor builds them.
struct MenuWindow {
    // The bar belongs to window, so window has to be declared before menus: members are
    // initialised in the order of declaration, not in the order of the initialiser list.
    explicit MenuWindow(const MenuStartState& state = MenuStartState())
        : menus(buildMainMenus(window.menuBar(), state)) {}
    // at() throws std::out_of_range for an unknown text, so a mistyped name ends the test there
    // instead of handing on a null action.
    QAction* named(const char* text) const { return menus.actionsByName.at(text); }

    QMainWindow window;
    MainMenus menus;
};

TEST(MainMenus, TheBarHoldsEveryItemInOrderWithItsShortcutAndCheckState) {
    MenuWindow host(unusualState());
    QStringList titles;
    for (QAction* action : host.window.menuBar()->actions()) titles << action->text();
    // Compares the top titles by themselves, because describe() uses them merely as prefixes.
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "Tools", "View", "Animation", "Help"}));
    EXPECT_EQ(describe(*host.window.menuBar()), kExpectedMenuBar);
    // Just the end of the style sheet is fixed. What comes before the selection rule may change
    // without breaking this test.
    EXPECT_TRUE(host.window.menuBar()->styleSheet().endsWith(
        "QMenuBar::item:selected { background-color: #888888;}"));
    // Qt reads "&" in a menu text as the mark of a keyboard mnemonic. The bar has just been
    // compared with this table, so a table without "&" means the shown texts carry no such mark.
    for (const std::string& line : kExpectedMenuBar) EXPECT_EQ(line.find('&'), std::string::npos);

    // The settings' own defaults: timeline shown, preview in front, one onion frame each way.
    MenuWindow plain;
    // Looks the item up by its text, so the same call also proves that the text is a key of the
    // command map.
    const auto checked = [&](const char* text) { return plain.named(text)->isChecked(); };
    EXPECT_TRUE(checked("Show Animation Timeline"));
    EXPECT_TRUE(checked("Keep Preview Window in Front"));
    EXPECT_FALSE(checked("Show Onion Skin"));
    EXPECT_FALSE(checked("Recolour Onion Skin"));
    // The index into the onion arrays is the number of frames, and the text follows it in the
    // singular: index 1 is "Draw 1 frame before", not "1 frames".
    EXPECT_EQ(plain.menus.onionBeforeActions[1]->text(), "Draw 1 frame before");
    // With the default of one frame, index 1 is checked and 0 and 2 are not, so the three entries
    // act as one choice in both directions.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plain.menus.onionBeforeActions[i]->isChecked(), i == 1);
        EXPECT_EQ(plain.menus.onionAfterActions[i]->isChecked(), i == 1);
    }
}

// Guards against a member that points at a neighbouring item: callers reach these actions through
// the members, where a mix-up would still compile and run.
TEST(MainMenus, MembersNameTheirItems) {
    MenuWindow host;
    const MainMenus& m = host.menus;
    struct Case {
        QAction* action;
        const char* text;
    };
    // The onion rows take index 0 and 2 through at(), so an array that is too short throws. The
    // middle entry is covered by the loop over the defaults in the test above.
    const Case cases[] = {{m.selectToolAction, "Select Tool"},
                          {m.areaSelectToolAction, "Area Select Tool"},
                          {m.transformToolAction, "Transform Tool"},
                          {m.pencilToolAction, "Pencil Tool"},
                          {m.brushToolAction, "Brush Tool"},
                          {m.maskBrushToolAction, "Mask Brush Tool"},
                          {m.fillToolAction, "Fill Tool"},
                          {m.shapeToolAction, "Shape Tool"},
                          {m.eraseToolAction, "Erase Tool"},
                          {m.curveToolAction, "Curve Tool"},
                          {m.colorPickerAction, "Colour Picker"},
                          {m.pixelPreviewAction, "Toggle Pixel Preview"},
                          {m.tileHorizontallyAction, "Tile Horizontally"},
                          {m.tileVerticallyAction, "Tile Vertically"},
                          {m.referenceImagesAction, "Toggle Reference Images"},
                          {m.referenceAboveAction, "Draw Reference Images Above"},
                          {m.referenceBelowAction, "Draw Reference Images Below"},
                          {m.onionSkinAction, "Show Onion Skin"},
                          {m.onionTintAction, "Recolour Onion Skin"},
                          {m.onionBeforeActions.at(0), "Draw 0 frames before"},
                          {m.onionBeforeActions.at(2), "Draw 2 frames before"},
                          {m.onionAfterActions.at(0), "Draw 0 frames after"},
                          {m.onionAfterActions.at(2), "Draw 2 frames after"},
                          {m.colorManagementActions.at(0), "No colour management"},
                          {m.colorManagementActions.at(1), "Work in sRGB"},
                          {m.colorManagementActions.at(2), "Convert to sRGB on export"},
                          {m.colorManagementActions.at(3), "Work in Adobe RGB"},
                          {m.colorManagementActions.at(4), "Convert to Adobe RGB on export"},
                          {m.convertGifsAction, "Convert GIFs to sRGB on export"},
                          {m.openRecentMenu->menuAction(), "Open Recent"},
                          {m.effectPresetsMenu->menuAction(), "Effect Presets"}};
    for (const Case& c : cases) {
        // Stops before the pointer is used, and the streamed text tells which row of the table
        // failed.
        ASSERT_NE(c.action, nullptr) << c.text;
        EXPECT_EQ(c.action->text(), c.text);
    }
    // The rows above prove that indices 0 to 4 exist. The size check adds that there is no sixth
    // entry.
    EXPECT_EQ(m.colorManagementActions.size(), 5u);

    // The two preset menus: parentless, titled alike, the second in no menu of the bar.
    ASSERT_NE(m.panelEffectPresetsMenu, nullptr);
    // Without a parent the menu is not in the object tree of the File menu, although it is shown
    // there. The walk for commands depends on this, as the command map test shows.
    EXPECT_EQ(m.effectPresetsMenu->parent(), nullptr);
    EXPECT_EQ(m.panelEffectPresetsMenu->parent(), nullptr);
    EXPECT_EQ(m.panelEffectPresetsMenu->title(), "Effect Presets");
    // Both preset menus have the same title, so a lookup by text could have ended up at either.
    // The map must hold the one on the bar.
    EXPECT_NE(m.actionsByName.at("Effect Presets"), m.panelEffectPresetsMenu->menuAction());
    EXPECT_TRUE(m.openRecentMenu->actions().isEmpty());
    // Unlike the preset menus, this one is a child of the first top menu, so a walk through the
    // children of File does reach its entries.
    EXPECT_EQ(m.openRecentMenu->parent(), m.topMenus.at(0));
}

// Every default shortcut, by command: what Reset restores.
TEST(MainMenus, DefaultShortcutsAreTheTablesOwn) {
    // Holds just the commands that have a shortcut. Changing a default means changing this map and
    // the menu bar table above together.
    const std::map<std::string, std::string> expected = {
        {"New Project…", "Ctrl+N"},
        {"Open…", "Ctrl+O"},
        {"Import Image/SVG…", "Ctrl+I"},
        {"Save Project", "Ctrl+S"},
        {"Save Project As…", "Ctrl+Shift+S"},
        {"Export…", "Ctrl+E"},
        {"Export Selected…", "Ctrl+Shift+E"},
        {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Shift+Z"},
        {"Copy", "Ctrl+C"},
        {"Paste", "Ctrl+V"},
        {"Paste Layer Effects (Replace)", "Ctrl+Shift+V"},
        {"Paste Layer Transform", "Alt+Shift+V"},
        {"Duplicate Layer", "Ctrl+D"},
        {"Delete Layer", "Ctrl+Del"},
        {"Select Tool", "V"},
        {"Transform Tool", "T"},
        {"Pencil Tool", "P"},
        {"Brush Tool", "B"},
        {"Mask Brush Tool", "Shift+B"},
        {"Fill Tool", "F"},
        {"Shape Tool", "M"},
        {"Erase Tool", "E"},
        {"Curve Tool", "A"},
        {"Colour Picker", "I"},
        {"Increase Brush Radius", "]"},
        {"Decrease Brush Radius", "["},
        {"Add Current Colour to Palette", "C"},
        {"Remove Current Colour from Palette", "Shift+C"},
        {"Next Palette Colour", "Down"},
        {"Previous Palette Colour", "Up"},
        {"Show Animation Timeline", "Shift+Space"},
        {"Show Preview Window", "Space"},
        {"Toggle Pixel Preview", "/"},
        {"Zoom to 100%", "1"},
        {"Zoom to 200%", "2"},
        {"Zoom to 400%", "3"},
        {"Zoom to 800%", "4"},
        {"Zoom to Fit", "9"},
        {"Zoom In", "Ctrl+="},
        {"Zoom Out", "Ctrl+-"},
        {"Toggle Reference Images", "."},
        {"Next Frame", "Right"},
        {"Previous Frame", "Left"},
    };
    MenuWindow host;
    std::map<std::string, std::string> defaults;
    // Commands without a shortcut are in defaultShortcuts too, with an empty sequence. They are
    // left out here so that the rest can be compared with the table as a whole.
    for (const auto& [name, sequence] : host.menus.defaultShortcuts)
        if (!sequence.isEmpty())
            defaults[name] = utf8(sequence.toString(QKeySequence::PortableText));
    EXPECT_EQ(defaults, expected);
    // at() would throw if the key were missing, so this checks both that the command is in the map
    // and that its sequence is empty.
    EXPECT_TRUE(host.menus.defaultShortcuts.at("Paste Layer Effects").isEmpty());
    // Asks for an empty list, which is stricter than an empty shortcut(): a list that held one
    // empty sequence would fail here.
    EXPECT_TRUE(host.named("Paste Layer Effects")->shortcuts().isEmpty());
    // The File and Edit items hold a list of exactly one sequence.
    EXPECT_EQ(host.named("Save Project As…")->shortcuts().size(), 1);
    // Qt's standard keys can stand for several sequences on one platform. A second sequence here
    // would be a binding that the table of defaults does not show.
    EXPECT_EQ(host.named("Delete Layer")->shortcuts().size(), 1);
}

TEST(MainMenus, TheCommandMapsHoldEveryTextedActionAndTheSubmenuEntries) {
    MenuWindow host;
    const MainMenus& m = host.menus;
    // Every entry with a text anywhere under the bar, found depth first.
    std::set<std::string> texted;
    // An explicit stack instead of recursion. The order of the visit has no effect on the result,
    // because the texts go into a set.
    std::vector<const QMenu*> pending(m.topMenus.begin(), m.topMenus.end());
    while (!pending.empty()) {
        const QMenu* menu = pending.back();
        pending.pop_back();
        for (QAction* action : menu->actions()) {
            if (!action->text().isEmpty()) texted.insert(utf8(action->text()));
            // The submenu's own entry has just been added by its text, and its contents are looked
            // at in a later round. That is how "Onion Skin Options" and the items in it both end
            // up in the set.
            if (action->menu()) pending.push_back(action->menu());
        }
    }
    size_t entries = 0;
    // A separator's line ends in "-", and other lines do not: "View/Zoom Out [Ctrl+-]" ends in "]"
    // and is counted. The bool adds 1 or 0.
    for (const std::string& line : kExpectedMenuBar) entries += line.back() != '-';
    // The maps are keyed by text, so two entries with the same text would leave one of them out of
    // reach. A set as large as the number of entries rules that out. The table's different check
    // states do not matter, since lines are counted and not compared.
    EXPECT_EQ(texted.size(), entries); // no two entries of the bar share a text
    std::set<std::string> named, defaulted;
    for (const auto& [name, action] : m.actionsByName) {
        named.insert(name);
        // The key is the action's text as it stands now. Changing an item's text after the menus
        // are built would part it from its key.
        EXPECT_EQ(utf8(action->text()), name);
    }
    for (const auto& entry : m.defaultShortcuts) defaulted.insert(entry.first);
    // Comparing whole sets works both ways: an entry missing from the map fails, and so does a key
    // that belongs to no entry on the bar.
    EXPECT_EQ(named, texted);
    EXPECT_EQ(defaulted, texted);
    for (const char* submenu :
         {"Open Recent", "Effect Presets", "Colour Management", "Onion Skin Options"})
        EXPECT_EQ(m.actionsByName.count(submenu), 1u) << submenu;
    // The ids run from 0 to CMD_COUNT - 1 without a gap, so a new id without an action fails here.
    // The lookup by text must give the very same action as the lookup by id.
    for (int id = 0; id < CMD_COUNT; ++id) {
        QAction* action = m.action(MenuCommandID(id));
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(m.actionsByName.at(utf8(action->text())), action);
    }

    // What the two filled-on-show menus gain later is no command, also for a walk made then:
    // the presets menu is no child of the File menu.
    host.menus.openRecentMenu->addAction(QStringLiteral("/tmp/recent.snf"));
    // The action is really in the menu now, but the map was filled when the menus were built and
    // does not follow later additions.
    host.menus.effectPresetsMenu->addAction(QStringLiteral("Flame"));
    EXPECT_EQ(m.actionsByName.count("/tmp/recent.snf"), 0u);
    CommandActions again;
    CommandShortcuts againDefaults;
    // Walks the same menus again into empty maps. "/tmp/recent.snf" is found because its menu is a
    // child of File, while "Flame" sits in the parentless presets menu, so the new map has exactly
    // one name more than the first.
    collectMenuCommands(m.topMenus, again, againDefaults);
    EXPECT_EQ(again.count("Flame"), 0u);
    EXPECT_EQ(again.size(), m.actionsByName.size() + 1); // the recent file, walked now
}

TEST(MainMenus, TheWalkIsBreadthFirstAndAnEqualTextKeepsTheLaterAction) {
    QMenuBar bar;
    QMenu* first = bar.addMenu(QStringLiteral("First"));
    QMenu* second = bar.addMenu(QStringLiteral("Second"));
    QMenu* nested = first->addMenu(QStringLiteral("Nested"));
    // The nested item is created before its namesake, so it can't win by age: the order of the
    // walk alone must decide.
    QAction* deep = nested->addAction(QStringLiteral("Twice"));
    deep->setShortcut(QKeySequence(Qt::Key_D));
    QAction* shallow = second->addAction(QStringLiteral("Twice"));
    shallow->setShortcut(QKeySequence(Qt::Key_S));
    QAction* plain = first->addAction(QStringLiteral("Once"));
    first->addSeparator();
    // Together with the separator above, this gives two entries with empty text. Neither may
    // become a command under the key "".
    first->addAction(QString()); // no text, no command

    CommandActions actions;
    CommandShortcuts defaults;
    collectMenuCommands({first, second}, actions, defaults);
    // First and Second are walked before Nested, so the nested item comes later and wins.
    EXPECT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions.at("Twice"), deep);
    // The shortcut has to come from the same action as the one kept, so D and not S. A mismatch
    // would make a reset give the action its namesake's key.
    EXPECT_EQ(defaults.at("Twice"), QKeySequence(Qt::Key_D));
    EXPECT_EQ(actions.at("Once"), plain);
    EXPECT_EQ(actions.at("Nested"), nested->menuAction());
    EXPECT_EQ(defaults.count(""), 0u);
}

TEST(MainMenus, ConnectedCommandsRunTheirHandlerAndOthersNothing) {
    MenuWindow host;
    std::vector<std::string> calls;
    QObject context;
    // A check item passes on its new state. It starts unchecked, so two triggers give "tile on"
    // and then "tile off".
    connectMenuCommand(host.menus, CMD_TILE_VERTICALLY, &context,
                       [&](bool checked) { calls.push_back(checked ? "tile on" : "tile off"); });
    // This item can't be checked, so triggered() reports false. Both outcomes are written
    // differently to make the value visible in the log.
    connectMenuCommand(host.menus, CMD_EXPORT_LAYER_EFFECTS, &context, [&](bool checked) {
        calls.push_back(checked ? "export true" : "export false");
    });
    host.menus.tileVerticallyAction->trigger();
    host.menus.tileVerticallyAction->trigger();
    host.menus.action(CMD_EXPORT_LAYER_EFFECTS)->trigger();
    host.menus.action(CMD_BAKE_LAYER_TRANSFORM)->trigger(); // stands, does nothing yet
    EXPECT_EQ(calls, (std::vector<std::string>{"tile on", "tile off", "export false"}));
    // Neither value stands for a command, and action() answers null instead of reading past its
    // table, so a caller with an id of unknown range has to test the result.
    EXPECT_EQ(host.menus.action(CMD_NONE), nullptr);
    EXPECT_EQ(host.menus.action(CMD_COUNT), nullptr);
}

TEST(MainMenus, ShortcutsReachTheirActionsFromTheShownWindow) {
    MenuWindow host;
    SignalLog log;
    // "Save Project" and "Export…" are watched although no key press is meant for them. If
    // Ctrl+Shift+S set off the action of Ctrl+S, an extra line would appear in the log.
    for (const char* name :
         {"Brush Tool", "Mask Brush Tool", "Save Project As…", "Export Selected…", "Save Project",
          "Export…", "Toggle Pixel Preview", "Zoom to 100%"})
        log.watchSignal(host.named(name), name, "triggered(bool)");
    host.window.show();
    // Qt gives a window's shortcuts to their actions while that window is active, so it is shown
    // and made active before the first key press.
    QApplication::setActiveWindow(&host.window);
    QTest::keyClick(&host.window, Qt::Key_B);
    QTest::keyClick(&host.window, Qt::Key_B, Qt::ShiftModifier);
    QTest::keyClick(&host.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&host.window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&host.window, Qt::Key_Slash);
    QTest::keyClick(&host.window, Qt::Key_1);
    // The list is compared in order, one line per key press. The value is false throughout because
    // none of these items is a check item.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{
                  "Brush Tool.triggered(false)", "Mask Brush Tool.triggered(false)",
                  "Save Project As….triggered(false)", "Export Selected….triggered(false)",
                  "Toggle Pixel Preview.triggered(false)", "Zoom to 100%.triggered(false)"}));
}

// The user's shortcuts go on top of the defaults: the maps keep what the table gave.
TEST(MainMenus, OverridesApplyAfterTheDefaultsAreTaken) {
    Preferences preferences;
    QMArray<QMString> entries;
    // An entry with the separator sets a shortcut, here Ctrl+K for the brush. The next entry is a
    // bare name, which takes the command's shortcut away.
    entries.append(QMString("Brush Tool|-!-|Ctrl+K"));
    entries.append(QMString("Zoom In"));
    preferences.set(prefkeys::kShortcutOverrides, entries);
    MenuWindow host;
    // Changes the actions alone. Had the overrides been applied before the defaults were recorded,
    // Ctrl+K would have become the brush's default and a reset could not bring B back.
    applyShortcutOverrides(preferences, host.menus.actionsByName);
    EXPECT_EQ(host.menus.brushToolAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_TRUE(host.named("Zoom In")->shortcut().isEmpty());
    EXPECT_EQ(host.menus.defaultShortcuts.at("Brush Tool"), QKeySequence(Qt::Key_B));
    EXPECT_EQ(host.menus.defaultShortcuts.at("Zoom In"), QKeySequence(QStringLiteral("Ctrl+=")));
}

// Two starts on one preferences file: a change made in the shortcut editor is back at the next.
TEST(MainMenus, ShortcutsChangedInTheEditorComeBackAtTheNextStart) {
    TempFolder folder;
    const QMString path = preferencesFilePath(folder.path());
    {
        // The inner block is the first start. Its Preferences object and window are gone before
        // the second start opens the same path, so what the second one knows has to come from the
        // file.
        Preferences preferences(path);
        MenuWindow host;
        applyShortcutOverrides(preferences, host.menus.actionsByName);
        ScriptedDialogAnswerer answerer;
        // The replies are used in the order they are queued. This one drives the editor, and the
        // index queued after it answers the question that comes up while this function is still
        // running.
        answerer.replyBy([](const DialogRequest& request) {
            auto* dialog = dynamic_cast<qtShortcutsDialog*>(request.content);
            if (!dialog) return DialogReply{0, {}};
            dialog->show();
            // Rows are found by their whole label, shortcut included, so each call also checks
            // which key the row shows at that moment.
            const auto select = [&](const char* row) {
                const QList<QListWidgetItem*> found =
                    dialog->commandList->findItems(QString::fromUtf8(row), Qt::MatchExactly);
                EXPECT_EQ(found.size(), 1) << row;
                if (!found.isEmpty()) dialog->commandList->setCurrentItem(found.first());
            };
            // Ctrl+S belongs to Save Project: Assign takes it from there.
            select("Export… [Ctrl+E]");
            dialog->sequenceEdit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+S")));
            dialog->assignEnteredSequence();
            select("Fill Tool [F]");
            // Takes the key from Fill Tool, so that the stored list also gets a command that was
            // cleared on purpose and not through a conflict.
            QTest::mouseClick(dialog->setEmptyButton, Qt::LeftButton);
            // Closing with 0 does not throw the changes away: they are expected in the preferences
            // further down.
            return DialogReply{0, {}};
        });
        answerer.replyIndex(0); // Assign
        editKeyboardShortcuts(&host.window, preferences, host.menus.actionsByName,
                              host.menus.defaultShortcuts);
        // One request for the editor and one for the conflict over Ctrl+S. Clearing Fill Tool asks
        // nothing.
        EXPECT_EQ(answerer.requests().size(), 2u);
    }
    Preferences preferences(path);
    QStringList stored;
    for (const QMString& entry : preferences.get(prefkeys::kShortcutOverrides))
        stored << QString::fromUtf8(entry.c_str());
    // Three changed commands give three entries, and untouched ones are not stored. Save Project
    // is there as a bare name because it lost Ctrl+S to Export, otherwise both would claim the key
    // at the next start.
    EXPECT_EQ(stored, (QStringList{"Export…|-!-|Ctrl+S", "Fill Tool", "Save Project"}));
    MenuWindow next;
    // The new window starts with the defaults of the table, so without this call Ctrl+S would be
    // back at Save Project.
    applyShortcutOverrides(preferences, next.menus.actionsByName);
    EXPECT_EQ(next.named("Export…")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_TRUE(next.named("Save Project")->shortcut().isEmpty());
    EXPECT_TRUE(next.menus.fillToolAction->shortcut().isEmpty());
    EXPECT_EQ(next.menus.defaultShortcuts.at("Save Project"),
              QKeySequence(QStringLiteral("Ctrl+S")));
    // A command without a stored entry keeps its default.
    EXPECT_EQ(next.named("Brush Tool")->shortcut(), QKeySequence(Qt::Key_B));
}

} // namespace
