/*
 * One constant table lists the rows of the menu bar in display order, and buildMainMenus walks it
 * once, keeping a stack of the menus that are open. Each action gets its default shortcut and
 * starting check and is stored under its command id. The actions are then copied to named members
 * and indexed by their visible text for the shortcut editor. Handlers are attached last, by id,
 * through connectMenuCommand, so the menus have to be built before anything is connected.
 */
#include "interface/app/menucommands.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>

#include <deque>

namespace {

// The helpers fill a MenuRow in field order: kind, text, command, shortcut form, shortcut text,
// key code, check. A top menu carries no command, so it is not stored by id.
constexpr MenuRow menu(const char* title) {
    return {MENU_ROW_MENU, title, CMD_NONE, MENU_SHORTCUT_NONE, nullptr, 0, MENU_CHECK_NONE};
}
// Has no text and no command; collectMenuCommands relies on the empty text to pass over
// separators.
constexpr MenuRow separator() {
    return {MENU_ROW_SEPARATOR, "", CMD_NONE, MENU_SHORTCUT_NONE, nullptr, 0, MENU_CHECK_NONE};
}
// Opens a level: the rows that follow go into this submenu until its submenuEnd, so the two must
// be paired even when the submenu starts empty, as Open Recent does.
constexpr MenuRow submenu(const char* title, MenuCommandID id) {
    return {MENU_ROW_SUBMENU, title, id, MENU_SHORTCUT_NONE, nullptr, 0, MENU_CHECK_NONE};
}
// Closes the innermost open submenu; later rows go to the menu around it.
constexpr MenuRow submenuEnd() {
    return {MENU_ROW_SUBMENU_END, "", CMD_NONE, MENU_SHORTCUT_NONE, nullptr, 0, MENU_CHECK_NONE};
}
// One row makes two menus with the same title: one shown at this place, and a second for use
// outside the menu bar.
constexpr MenuRow detachedMenu(const char* title, MenuCommandID id) {
    return {MENU_ROW_DETACHED_MENU, title, id, MENU_SHORTCUT_NONE, nullptr, 0, MENU_CHECK_NONE};
}
// Any check other than MENU_CHECK_NONE makes the item checkable, so MENU_CHECK_OFF means checkable
// but unchecked at the start, not the same as leaving it out.
constexpr MenuRow item(const char* text, MenuCommandID id, MenuCheck check = MENU_CHECK_NONE) {
    return {MENU_ROW_ITEM, text, id, MENU_SHORTCUT_NONE, nullptr, 0, check};
}
// File and Edit items: a list of one sequence.
constexpr MenuRow listItem(const char* text, MenuCommandID id, const char* shortcut) {
    return {MENU_ROW_ITEM, text, id, MENU_SHORTCUT_LIST, shortcut, 0, MENU_CHECK_NONE};
}
// One shortcut, written as text such as "shift+b".
constexpr MenuRow keyItem(const char* text, MenuCommandID id, const char* shortcut,
                          MenuCheck check = MENU_CHECK_NONE) {
    return {MENU_ROW_ITEM, text, id, MENU_SHORTCUT_ONE, shortcut, 0, check};
}
// The key is a Qt key code, used for the arrow keys and the space bar, and key stays 0 in the
// other forms.
constexpr MenuRow codeItem(const char* text, MenuCommandID id, int key) {
    return {MENU_ROW_ITEM, text, id, MENU_SHORTCUT_KEY, nullptr, key, MENU_CHECK_NONE};
}

// The order of the rows is the order on screen, and the first must be a top menu, since the others
// are added to a menu that is already open. A command id may stand on one row only, as a second
// would take over its slot in actions. The text matters too: it is the key under which
// collectMenuCommands stores the action and its default shortcut, so two rows with equal text
// would share one entry, and a changed text is a changed key.
constexpr MenuRow kMenuRows[] = {
    menu("File"),
    item("New Window", CMD_NEW_WINDOW),
    listItem("New Project\u2026", CMD_NEW_PROJECT, "Ctrl+n"),
    listItem("Open\u2026", CMD_OPEN, "Ctrl+o"),
    submenu("Open Recent", CMD_OPEN_RECENT_MENU),
    submenuEnd(),
    listItem("Import Image/SVG\u2026", CMD_IMPORT_IMAGE, "Ctrl+i"),
    item("Import Sprite Sheet\u2026", CMD_IMPORT_SPRITE_SHEET),
    separator(),
    listItem("Save Project", CMD_SAVE_PROJECT, "Ctrl+s"),
    listItem("Save Project As\u2026", CMD_SAVE_PROJECT_AS, "Ctrl+Shift+s"),
    item("Export Project Template\u2026", CMD_EXPORT_PROJECT_TEMPLATE),
    listItem("Export\u2026", CMD_EXPORT, "Ctrl+e"),
    listItem("Export Selected\u2026", CMD_EXPORT_SELECTED, "Ctrl+Shift+e"),
    separator(),
    item("Import Layer Effects\u2026", CMD_IMPORT_LAYER_EFFECTS),
    item("Export Layer Effects\u2026", CMD_EXPORT_LAYER_EFFECTS),
    detachedMenu("Effect Presets", CMD_EFFECT_PRESETS_MENU),
    separator(),
    item("Start/Stop Time-lapse Recording", CMD_TOGGLE_TIMELAPSE),
    item("Time-lapse Settings\u2026", CMD_TIMELAPSE_SETTINGS),

    menu("Edit"),
    listItem("Undo", CMD_UNDO, "Ctrl+z"),
    listItem("Redo", CMD_REDO, "Shift+Ctrl+z"),
    separator(),
    item("New Pixel Layer (high resolution)", CMD_NEW_PIXEL_LAYER_HIGH_RES),
    item("New Pixel Layer (low resolution)", CMD_NEW_PIXEL_LAYER_LOW_RES),
    item("New Vector Layer", CMD_NEW_VECTOR_LAYER),
    separator(),
    listItem("Copy", CMD_COPY, "Ctrl+c"),
    listItem("Paste", CMD_PASTE, "Ctrl+v"),
    listItem("Paste Layer Effects (Replace)", CMD_PASTE_LAYER_EFFECTS_REPLACE, "Shift+Ctrl+v"),
    {MENU_ROW_ITEM, "Paste Layer Effects", CMD_PASTE_LAYER_EFFECTS, MENU_SHORTCUT_EMPTY_LIST,
     nullptr, 0, MENU_CHECK_NONE},
    listItem("Paste Layer Transform", CMD_PASTE_LAYER_TRANSFORM, "Alt+Shift+v"),
    listItem("Duplicate Layer", CMD_DUPLICATE_LAYER, "Ctrl+d"),
    listItem("Delete Layer", CMD_DELETE_LAYER, "Ctrl+Delete"),
    separator(),
    item("Flip Layer Horizontally", CMD_FLIP_LAYER_HORIZONTALLY),
    item("Flip Layer Vertically", CMD_FLIP_LAYER_VERTICALLY),
    separator(),
    item("Resize Project\u2026", CMD_RESIZE_PROJECT),
    item("Bake Project Resolution", CMD_BAKE_PROJECT_RESOLUTION),
    item("Bake Project Resolution and Effects", CMD_BAKE_PROJECT_RESOLUTION_WITH_EFFECTS),
    item("Bake Layer Resolution", CMD_BAKE_LAYER_RESOLUTION),
    item("Bake Layer Resolution and Effects", CMD_BAKE_LAYER_RESOLUTION_WITH_EFFECTS),
    item("Bake Layer Transform", CMD_BAKE_LAYER_TRANSFORM),
    separator(),
    submenu("Colour Management", CMD_COLOR_MANAGEMENT_MENU),
    // Checked by the window's colour-management scheme and GIF setting once built.
    item("No colour management", CMD_COLOR_NONE, MENU_CHECK_OFF),
    item("Work in sRGB", CMD_COLOR_WORK_SRGB, MENU_CHECK_OFF),
    item("Convert to sRGB on export", CMD_COLOR_EXPORT_SRGB, MENU_CHECK_OFF),
    item("Work in Adobe RGB", CMD_COLOR_WORK_ADOBE_RGB, MENU_CHECK_OFF),
    item("Convert to Adobe RGB on export", CMD_COLOR_EXPORT_ADOBE_RGB, MENU_CHECK_OFF),
    separator(),
    item("Convert GIFs to sRGB on export", CMD_CONVERT_GIFS_TO_SRGB, MENU_CHECK_OFF),
    submenuEnd(),
    separator(),
    item("Edit Keyboard Shortcuts\u2026", CMD_EDIT_KEYBOARD_SHORTCUTS),

    menu("Tools"),
    keyItem("Select Tool", CMD_SELECT_TOOL, "v"),
    item("Area Select Tool", CMD_AREA_SELECT_TOOL),
    keyItem("Transform Tool", CMD_TRANSFORM_TOOL, "t"),
    keyItem("Pencil Tool", CMD_PENCIL_TOOL, "p"),
    keyItem("Brush Tool", CMD_BRUSH_TOOL, "b"),
    keyItem("Mask Brush Tool", CMD_MASK_BRUSH_TOOL, "shift+b"),
    keyItem("Fill Tool", CMD_FILL_TOOL, "f"),
    keyItem("Shape Tool", CMD_SHAPE_TOOL, "m"),
    keyItem("Erase Tool", CMD_ERASE_TOOL, "e"),
    keyItem("Curve Tool", CMD_CURVE_TOOL, "a"),
    keyItem("Colour Picker", CMD_COLOR_PICKER, "i"),
    separator(),
    keyItem("Increase Brush Radius", CMD_GROW_BRUSH, "]"),
    keyItem("Decrease Brush Radius", CMD_SHRINK_BRUSH, "["),
    separator(),
    keyItem("Add Current Colour to Palette", CMD_ADD_COLOR_TO_PALETTE, "c"),
    keyItem("Remove Current Colour from Palette", CMD_REMOVE_COLOR_FROM_PALETTE, "Shift+c"),
    codeItem("Next Palette Colour", CMD_NEXT_PALETTE_COLOR, Qt::Key_Down),
    codeItem("Previous Palette Colour", CMD_PREVIOUS_PALETTE_COLOR, Qt::Key_Up),
    item("Make Palette Gradient", CMD_MAKE_PALETTE_GRADIENT),
    item("Add All Document Colours to Palette", CMD_ADD_DOCUMENT_COLORS),
    item("Auto-Sort Palette", CMD_AUTO_SORT_PALETTE),
    item("Clear Palette", CMD_CLEAR_PALETTE),
    separator(),
    item("Export Palette\u2026", CMD_EXPORT_PALETTE),
    item("Import Palette\u2026", CMD_IMPORT_PALETTE),

    menu("View"),
    keyItem("Show Animation Timeline", CMD_SHOW_TIMELINE, "Shift+Space", MENU_CHECK_SHOW_TIMELINE),
    codeItem("Show Preview Window", CMD_SHOW_PREVIEW_WINDOW, Qt::Key_Space),
    item("Keep Preview Window in Front", CMD_PREVIEW_ON_TOP, MENU_CHECK_PREVIEW_ON_TOP),
    separator(),
    keyItem("Toggle Pixel Preview", CMD_TOGGLE_PIXEL_PREVIEW, "/"),
    keyItem("Zoom to 100%", CMD_ZOOM_100, "1"),
    keyItem("Zoom to 200%", CMD_ZOOM_200, "2"),
    keyItem("Zoom to 400%", CMD_ZOOM_400, "3"),
    keyItem("Zoom to 800%", CMD_ZOOM_800, "4"),
    keyItem("Zoom to Fit", CMD_ZOOM_TO_FIT, "9"),
    keyItem("Zoom In", CMD_ZOOM_IN, "Ctrl+="),
    keyItem("Zoom Out", CMD_ZOOM_OUT, "Ctrl+-"),
    separator(),
    item("Tile Horizontally", CMD_TILE_HORIZONTALLY, MENU_CHECK_OFF),
    item("Tile Vertically", CMD_TILE_VERTICALLY, MENU_CHECK_OFF),
    separator(),
    keyItem("Toggle Reference Images", CMD_TOGGLE_REFERENCE_IMAGES, "."),
    // Checked from the document's reference position by the window.
    item("Draw Reference Images Above", CMD_REFERENCE_ABOVE, MENU_CHECK_OFF),
    item("Draw Reference Images Below", CMD_REFERENCE_BELOW, MENU_CHECK_OFF),
    separator(),
    item("Grid Appearance\u2026", CMD_GRID_APPEARANCE),

    menu("Animation"),
    codeItem("Next Frame", CMD_NEXT_FRAME, Qt::Key_Right),
    codeItem("Previous Frame", CMD_PREVIOUS_FRAME, Qt::Key_Left),
    separator(),
    item("Show Onion Skin", CMD_ONION_SKIN, MENU_CHECK_ONION_SKIN),
    submenu("Onion Skin Options", CMD_ONION_OPTIONS_MENU),
    item("Recolour Onion Skin", CMD_ONION_TINT, MENU_CHECK_ONION_TINT),
    separator(),
    item("Draw 0 frames before", CMD_ONION_BEFORE_0, MENU_CHECK_ONION_BEFORE),
    item("Draw 1 frame before", CMD_ONION_BEFORE_1, MENU_CHECK_ONION_BEFORE),
    item("Draw 2 frames before", CMD_ONION_BEFORE_2, MENU_CHECK_ONION_BEFORE),
    separator(),
    item("Draw 0 frames after", CMD_ONION_AFTER_0, MENU_CHECK_ONION_AFTER),
    item("Draw 1 frame after", CMD_ONION_AFTER_1, MENU_CHECK_ONION_AFTER),
    item("Draw 2 frames after", CMD_ONION_AFTER_2, MENU_CHECK_ONION_AFTER),
    submenuEnd(),

    menu("Help"),
    item("How-To Website", CMD_HELP_HOW_TO),
    item("Sample Files", CMD_HELP_SAMPLES),
    item("Send Feedback", CMD_HELP_FEEDBACK),
};

// Titles are read as UTF-8 because some contain the ellipsis U+2026, which Latin-1 cannot hold;
// the shortcut texts are plain ASCII.
QString rowText(const MenuRow& row) {
    return QString::fromUtf8(row.text);
}

// Applies the shortcut in the form the row asks for. PortableText makes names such as Ctrl and
// Delete parse the same whatever language the program runs in.
void setDefaultShortcut(QAction* action, const MenuRow& row) {
    switch (row.shortcutForm) {
    case MENU_SHORTCUT_NONE:
        break;
    case MENU_SHORTCUT_ONE:
        action->setShortcut(
            QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
        break;
    case MENU_SHORTCUT_LIST:
        // A list of one. QAction::shortcut() returns the first entry of the list, so
        // collectMenuCommands reads this form just as it reads a single shortcut.
        action->setShortcuts(QList<QKeySequence>{
            QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText)});
        break;
    case MENU_SHORTCUT_KEY:
        action->setShortcut(QKeySequence(row.key));
        break;
    // Sets an explicitly empty list, so the recorded default is an empty sequence.
    case MENU_SHORTCUT_EMPTY_LIST:
        action->setShortcuts(QList<QKeySequence>());
        break;
    }
}

// Copies pointers from the slots filled by the table walk, so it has to run after it. The named
// members own nothing; they are second names for the same actions, and toolActionTriggered depends
// on that when it compares pointers.
void nameMembers(MainMenus& menus) {
    const auto a = [&](MenuCommandID id) { return menus.actions[id]; };
    menus.selectToolAction = a(CMD_SELECT_TOOL);
    menus.areaSelectToolAction = a(CMD_AREA_SELECT_TOOL);
    menus.transformToolAction = a(CMD_TRANSFORM_TOOL);
    menus.pencilToolAction = a(CMD_PENCIL_TOOL);
    menus.brushToolAction = a(CMD_BRUSH_TOOL);
    menus.maskBrushToolAction = a(CMD_MASK_BRUSH_TOOL);
    menus.fillToolAction = a(CMD_FILL_TOOL);
    menus.shapeToolAction = a(CMD_SHAPE_TOOL);
    menus.eraseToolAction = a(CMD_ERASE_TOOL);
    menus.curveToolAction = a(CMD_CURVE_TOOL);
    menus.colorPickerAction = a(CMD_COLOR_PICKER);
    menus.pixelPreviewAction = a(CMD_TOGGLE_PIXEL_PREVIEW);
    menus.tileHorizontallyAction = a(CMD_TILE_HORIZONTALLY);
    menus.tileVerticallyAction = a(CMD_TILE_VERTICALLY);
    menus.referenceImagesAction = a(CMD_TOGGLE_REFERENCE_IMAGES);
    menus.referenceAboveAction = a(CMD_REFERENCE_ABOVE);
    menus.referenceBelowAction = a(CMD_REFERENCE_BELOW);
    menus.onionSkinAction = a(CMD_ONION_SKIN);
    menus.onionTintAction = a(CMD_ONION_TINT);
    // The position in the list equals the number of frames, so entry 2 is "Draw 2 frames before";
    // the list for the frames after follows the same rule.
    menus.onionBeforeActions = {a(CMD_ONION_BEFORE_0), a(CMD_ONION_BEFORE_1),
                                a(CMD_ONION_BEFORE_2)};
    menus.onionAfterActions = {a(CMD_ONION_AFTER_0), a(CMD_ONION_AFTER_1), a(CMD_ONION_AFTER_2)};
    menus.colorManagementActions = {a(CMD_COLOR_NONE), a(CMD_COLOR_WORK_SRGB),
                                    a(CMD_COLOR_EXPORT_SRGB), a(CMD_COLOR_WORK_ADOBE_RGB),
                                    a(CMD_COLOR_EXPORT_ADOBE_RGB)};
    menus.convertGifsAction = a(CMD_CONVERT_GIFS_TO_SRGB);
}

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const MenuRow> menuRows() {
    return kMenuRows;
}

// Gives the check an item starts with, from the row and the given state alone, so it can be asked
// without building any menu.
bool menuRowChecked(const MenuRow& row, const MenuStartState& state) {
    switch (row.check) {
    case MENU_CHECK_NONE:
    case MENU_CHECK_OFF:
        return false;
    case MENU_CHECK_ON:
        return true;
    case MENU_CHECK_SHOW_TIMELINE:
        return state.showTimeline;
    case MENU_CHECK_PREVIEW_ON_TOP:
        return state.previewOnTop;
    case MENU_CHECK_ONION_SKIN:
        return state.onionSkinEnabled;
    case MENU_CHECK_ONION_TINT:
        return state.onionSkinTinted;
    case MENU_CHECK_ONION_BEFORE:
        // The frame count is the distance from the first id of the group, so the ids must be
        // consecutive and in rising order. With onionFramesBefore at 2, CMD_ONION_BEFORE_2 gives 2
        // and is checked while the other two are not; a count outside 0 to 2 checks none.
        return row.command - CMD_ONION_BEFORE_0 == state.onionFramesBefore;
    case MENU_CHECK_ONION_AFTER:
        return row.command - CMD_ONION_AFTER_0 == state.onionFramesAfter;
    }
    // Reached only by a value that none of the cases names.
    return false;
}

QString menuBarStyleSheet() {
    return QStringLiteral("QMenuBar {background-color: #444444;}"
                          "QMenuBar::item {padding: 5px 6px; background-color: #444444;}"
                          "QMenuBar::item:selected { background-color: #888888;}");
}

// Defined here, where QMenu is a complete type, because destroying the unique_ptr<QMenu> members
// needs its full definition.
MainMenus::MainMenus() = default;
MainMenus::~MainMenus() = default;
// Moving leaves the menus and actions where they are on the heap, so the plain pointers to them
// stay valid in the new object. The unique_ptr members rule out copying.
MainMenus::MainMenus(MainMenus&&) noexcept = default;
MainMenus& MainMenus::operator=(MainMenus&&) noexcept = default;

// Fills the given bar and returns the handles to it. Menus made by addMenu from a text belong to
// their parent in Qt, so the result owns just the two detached menus and must be kept alive while
// those are in use.
MainMenus buildMainMenus(QMenuBar* menuBar, const MenuStartState& state) {
    MainMenus menus;
    // Appended, so rules already set on the bar remain. buildMenus reads the combined sheet
    // afterwards to style the detached preset menu.
    menuBar->setStyleSheet(menuBar->styleSheet() + menuBarStyleSheet());
    // The menu being filled: a top menu, or the innermost open submenu.
    std::vector<QMenu*> open;
    // For Onion Skin Options the stack goes from {Animation} to {Animation, Onion Skin Options};
    // its items are added to the last entry, and the end row brings back {Animation}.
    for (const MenuRow& row : kMenuRows) {
        switch (row.kind) {
        case MENU_ROW_MENU:
            // Replaces the whole stack, so a new top menu always starts at the outermost level.
            open = {menuBar->addMenu(rowText(row))};
            menus.topMenus.push_back(open.front());
            break;
        case MENU_ROW_SEPARATOR:
            open.back()->addSeparator();
            break;
        case MENU_ROW_SUBMENU: {
            QMenu* child = open.back()->addMenu(rowText(row));
            // A submenu is stored as the action that opens it, which lets it share the slots of
            // ordinary items; menu() on that action leads back to the submenu.
            menus.actions[row.command] = child->menuAction();
            open.push_back(child);
            break;
        }
        case MENU_ROW_SUBMENU_END:
            open.pop_back();
            break;
        case MENU_ROW_DETACHED_MENU: {
            // Parentless, so that the command walk stores the entry but never what the menu
            // shows; the second one goes to the layer-effects window.
            menus.effectPresetsMenu = std::make_unique<QMenu>(rowText(row));
            menus.panelEffectPresetsMenu = std::make_unique<QMenu>(rowText(row));
            // Adding an existing menu does not pass on its ownership, so the unique_ptr stays the
            // owner. The panel's copy is not added here, and the action stored below is that of
            // the menu in the bar.
            open.back()->addMenu(menus.effectPresetsMenu.get());
            menus.actions[row.command] = menus.effectPresetsMenu->menuAction();
            break;
        }
        case MENU_ROW_ITEM: {
            QAction* action = open.back()->addAction(rowText(row));
            setDefaultShortcut(action, row);
            if (row.check != MENU_CHECK_NONE) {
                // Made checkable before the check is set, as an action that is not checkable
                // cannot show one.
                action->setCheckable(true);
                action->setChecked(menuRowChecked(row, state));
            }
            menus.actions[row.command] = action;
            break;
        }
        }
    }
    // These rows must be in the table as submenus, because each slot is used at once to get from
    // the action to its menu.
    menus.openRecentMenu = menus.actions[CMD_OPEN_RECENT_MENU]->menu();
    menus.colorManagementMenu = menus.actions[CMD_COLOR_MANAGEMENT_MENU]->menu();
    menus.onionOptionsMenu = menus.actions[CMD_ONION_OPTIONS_MENU]->menu();
    nameMembers(menus);
    // Runs after the walk has set the shortcuts and before the caller can change any, so what it
    // records are the defaults.
    collectMenuCommands(menus.topMenus, menus.actionsByName, menus.defaultShortcuts);
    return menus;
}

// Walks the menus level by level, starting with the top menus, and stores each action that has a
// text. A submenu's own title is stored as well, since its opening action is among its parent's
// actions. When two actions have the same text, the one met later replaces the earlier in both
// maps.
void collectMenuCommands(const std::vector<QMenu*>& topMenus, CommandActions& actionsByName,
                         CommandShortcuts& defaultShortcuts) {
    std::deque<QMenu*> queue(topMenus.begin(), topMenus.end());
    while (!queue.empty()) {
        QMenu* menu = queue.front();
        queue.pop_front();
        for (QAction* action : menu->actions()) {
            if (action->text().isEmpty()) continue;
            const std::string name = action->text().toUtf8().toStdString();
            actionsByName[name] = action;
            // Only the first shortcut is kept when an action has several; an action without one
            // gets an empty sequence.
            defaultShortcuts[name] = action->shortcut();
        }
        // Direct children only: a full search would also return deeper submenus, which would then
        // be visited again through their own parents. A parentless menu is not found here, so what
        // it contains is not stored.
        for (QMenu* child : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            queue.push_back(child);
    }
}

// Does nothing when the command has no action or the handler is empty. The connection ends when
// context is destroyed, so a handler that captures context is not called after that. The handler
// gets the check state after the click, and false for an item that cannot be checked.
void connectMenuCommand(const MainMenus& menus, MenuCommandID id, QObject* context,
                        std::function<void(bool checked)> handler) {
    QAction* action = menus.action(id);
    if (!action || !handler) return;
    QObject::connect(action, &QAction::triggered, context, std::move(handler));
}
