// The main window's menu bar as data: one table of every menu item in menu order with its default
// shortcut and check state, the builder that turns it into the six menus, and the command maps by
// interface text over which the shortcut editor works. The window connects a command's handler by
// its id; an item whose handler is not connected stands in its menu and does nothing.
#pragma once

#include "interface/app/shortcutoverrides.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

// One id per menu item and per submenu entry, in menu order.
enum MenuCommandID {
    CMD_NEW_WINDOW,
    CMD_NEW_PROJECT,
    CMD_OPEN,
    CMD_OPEN_RECENT_MENU,
    CMD_IMPORT_IMAGE,
    CMD_IMPORT_SPRITE_SHEET,
    CMD_SAVE_PROJECT,
    CMD_SAVE_PROJECT_AS,
    CMD_EXPORT_PROJECT_TEMPLATE,
    CMD_EXPORT,
    CMD_EXPORT_SELECTED,
    CMD_IMPORT_LAYER_EFFECTS,
    CMD_EXPORT_LAYER_EFFECTS,
    CMD_EFFECT_PRESETS_MENU,
    CMD_TOGGLE_TIMELAPSE,
    CMD_TIMELAPSE_SETTINGS,

    CMD_UNDO,
    CMD_REDO,
    CMD_NEW_PIXEL_LAYER_HIGH_RES,
    CMD_NEW_PIXEL_LAYER_LOW_RES,
    CMD_NEW_VECTOR_LAYER,
    CMD_COPY,
    CMD_PASTE,
    CMD_PASTE_LAYER_EFFECTS_REPLACE,
    CMD_PASTE_LAYER_EFFECTS,
    CMD_PASTE_LAYER_TRANSFORM,
    CMD_DUPLICATE_LAYER,
    CMD_DELETE_LAYER,
    CMD_FLIP_LAYER_HORIZONTALLY,
    CMD_FLIP_LAYER_VERTICALLY,
    CMD_RESIZE_PROJECT,
    CMD_BAKE_PROJECT_RESOLUTION,
    CMD_BAKE_PROJECT_RESOLUTION_WITH_EFFECTS,
    CMD_BAKE_LAYER_RESOLUTION,
    CMD_BAKE_LAYER_RESOLUTION_WITH_EFFECTS,
    CMD_BAKE_LAYER_TRANSFORM,
    CMD_COLOR_MANAGEMENT_MENU,
    CMD_COLOR_NONE,
    CMD_COLOR_WORK_SRGB,
    CMD_COLOR_EXPORT_SRGB,
    CMD_COLOR_WORK_ADOBE_RGB,
    CMD_COLOR_EXPORT_ADOBE_RGB,
    CMD_CONVERT_GIFS_TO_SRGB,
    CMD_EDIT_KEYBOARD_SHORTCUTS,

    CMD_SELECT_TOOL,
    CMD_AREA_SELECT_TOOL,
    CMD_TRANSFORM_TOOL,
    CMD_PENCIL_TOOL,
    CMD_BRUSH_TOOL,
    CMD_MASK_BRUSH_TOOL,
    CMD_FILL_TOOL,
    CMD_SHAPE_TOOL,
    CMD_ERASE_TOOL,
    CMD_CURVE_TOOL,
    CMD_COLOR_PICKER,
    CMD_GROW_BRUSH,
    CMD_SHRINK_BRUSH,
    CMD_ADD_COLOR_TO_PALETTE,
    CMD_REMOVE_COLOR_FROM_PALETTE,
    CMD_NEXT_PALETTE_COLOR,
    CMD_PREVIOUS_PALETTE_COLOR,
    CMD_MAKE_PALETTE_GRADIENT,
    CMD_ADD_DOCUMENT_COLORS,
    CMD_AUTO_SORT_PALETTE,
    CMD_CLEAR_PALETTE,
    CMD_EXPORT_PALETTE,
    CMD_IMPORT_PALETTE,

    CMD_SHOW_TIMELINE,
    CMD_SHOW_PREVIEW_WINDOW,
    CMD_PREVIEW_ON_TOP,
    CMD_TOGGLE_PIXEL_PREVIEW,
    CMD_ZOOM_100,
    CMD_ZOOM_200,
    CMD_ZOOM_400,
    CMD_ZOOM_800,
    CMD_ZOOM_TO_FIT,
    CMD_ZOOM_IN,
    CMD_ZOOM_OUT,
    CMD_TILE_HORIZONTALLY,
    CMD_TILE_VERTICALLY,
    CMD_TOGGLE_REFERENCE_IMAGES,
    CMD_REFERENCE_ABOVE,
    CMD_REFERENCE_BELOW,
    CMD_GRID_APPEARANCE,

    CMD_NEXT_FRAME,
    CMD_PREVIOUS_FRAME,
    CMD_ONION_SKIN,
    CMD_ONION_OPTIONS_MENU,
    CMD_ONION_TINT,
    CMD_ONION_BEFORE_0,
    CMD_ONION_BEFORE_1,
    CMD_ONION_BEFORE_2,
    CMD_ONION_AFTER_0,
    CMD_ONION_AFTER_1,
    CMD_ONION_AFTER_2,

    CMD_HELP_HOW_TO,
    CMD_HELP_SAMPLES,
    CMD_HELP_FEEDBACK,

    CMD_COUNT,
    CMD_NONE = -1
};

enum MenuRowKind {
    MENU_ROW_MENU,      // a menu of the menu bar; the rows below it fill it
    MENU_ROW_ITEM,      // an action
    MENU_ROW_SEPARATOR, // addSeparator
    MENU_ROW_SUBMENU,   // a child menu; its items follow up to the matching end row
    MENU_ROW_SUBMENU_END,
    MENU_ROW_DETACHED_MENU // a parentless menu whose entry is added; filled elsewhere
};

// How a row's default shortcut is set: Tools, View and Animation set one sequence, File and Edit
// a list of one; some keys are given as Qt key codes rather than text.
enum MenuShortcutForm {
    MENU_SHORTCUT_NONE,
    MENU_SHORTCUT_ONE,        // setShortcut(portable text)
    MENU_SHORTCUT_LIST,       // setShortcuts({portable text})
    MENU_SHORTCUT_KEY,        // setShortcut(key code)
    MENU_SHORTCUT_EMPTY_LIST, // setShortcuts({})
};

// The initial check state; the last six come from the window's settings (MenuStartState).
enum MenuCheck {
    MENU_CHECK_NONE, // not checkable
    MENU_CHECK_OFF,
    MENU_CHECK_ON,
    MENU_CHECK_SHOW_TIMELINE,
    MENU_CHECK_PREVIEW_ON_TOP,
    MENU_CHECK_ONION_SKIN,
    MENU_CHECK_ONION_TINT,
    MENU_CHECK_ONION_BEFORE, // checked when the row's frame count is the one set
    MENU_CHECK_ONION_AFTER,
};

struct MenuRow {
    MenuRowKind kind;
    // UTF-8. Frozen: stored shortcut overrides are keyed by it, and it carries no '&' since the
    // key would include the mnemonic.
    const char* text;
    MenuCommandID command;
    MenuShortcutForm shortcutForm;
    const char* shortcut; // portable text, for the two text forms
    int key;              // Qt::Key, for MENU_SHORTCUT_KEY
    MenuCheck check;
};

// Every row of the menu bar in menu order.
std::span<const MenuRow> menuRows();

// The check states that depend on the window's settings when the menus are built.
struct MenuStartState {
    bool showTimeline = true;
    bool previewOnTop = true;
    bool onionSkinEnabled = false;
    bool onionSkinTinted = false;
    int onionFramesBefore = 1;
    int onionFramesAfter = 1;
};

// Whether a checkable row starts checked.
bool menuRowChecked(const MenuRow& row, const MenuStartState& state);

// The menu bar's look, appended to its style sheet by the builder.
QString menuBarStyleSheet();

// The menus as built, and the actions other handlers read or check. The menus and actions are
// owned by the menu bar, except the two parentless Effect Presets menus, owned here.
struct MainMenus {
    MainMenus();
    ~MainMenus();
    MainMenus(MainMenus&&) noexcept;
    MainMenus& operator=(MainMenus&&) noexcept;

    QAction* action(MenuCommandID id) const {
        return id >= 0 && id < CMD_COUNT ? actions[id] : nullptr;
    }

    std::array<QAction*, CMD_COUNT> actions{};
    std::vector<QMenu*> topMenus; // File, Edit, Tools, View, Animation, Help

    QMenu* openRecentMenu = nullptr;
    QMenu* colorManagementMenu = nullptr;
    QMenu* onionOptionsMenu = nullptr;
    // The one in the File menu, and the one the layer-effects window puts into its add-effect
    // menu; both are filled when shown.
    std::unique_ptr<QMenu> effectPresetsMenu;
    std::unique_ptr<QMenu> panelEffectPresetsMenu;

    QAction* selectToolAction = nullptr;
    QAction* areaSelectToolAction = nullptr;
    QAction* transformToolAction = nullptr;
    QAction* pencilToolAction = nullptr;
    QAction* brushToolAction = nullptr;
    QAction* maskBrushToolAction = nullptr;
    QAction* fillToolAction = nullptr;
    QAction* shapeToolAction = nullptr;
    QAction* eraseToolAction = nullptr;
    QAction* curveToolAction = nullptr;
    QAction* colorPickerAction = nullptr;
    QAction* pixelPreviewAction = nullptr;
    QAction* tileHorizontallyAction = nullptr;
    QAction* tileVerticallyAction = nullptr;
    QAction* referenceImagesAction = nullptr;
    QAction* referenceAboveAction = nullptr;
    QAction* referenceBelowAction = nullptr;
    QAction* onionSkinAction = nullptr;
    QAction* onionTintAction = nullptr;
    std::vector<QAction*> onionBeforeActions; // 0, 1 and 2 frames
    std::vector<QAction*> onionAfterActions;
    std::vector<QAction*> colorManagementActions; // menu indices 0 to 4
    QAction* convertGifsAction = nullptr;

    // Every action with a text by its text, and the shortcut the table gave it: what the
    // shortcut editor restores. Taken before the user's overrides are applied.
    CommandActions actionsByName;
    CommandShortcuts defaultShortcuts;
};

// Builds the six menus on the bar from menuRows() and fills the command maps.
MainMenus buildMainMenus(QMenuBar* menuBar, const MenuStartState& state);

// The menus breadth first from the top menus in order: each menu's actions with a text (its items
// and its submenus' entries), then its direct child menus. An equal text later replaces the
// earlier action; menus that are not children (and what they hold) are not walked.
void collectMenuCommands(const std::vector<QMenu*>& topMenus, CommandActions& actionsByName,
                         CommandShortcuts& defaultShortcuts);

// Runs handler(checked) whenever the command's action is triggered, while context lives.
void connectMenuCommand(const MainMenus& menus, MenuCommandID id, QObject* context,
                        std::function<void(bool checked)> handler);
