// The main window's menu commands: the menu bar built from the menu table, the handlers this
// window connects to it, and the few commands that live with the menu items they check.
#include "interface/app/qtmainappwindow.h"

#include "core/document.h"
#include "interface/app/editcommands.h"
#include "interface/app/openfile.h"
#include "interface/app/palettecommands.h"
#include "interface/app/resizeproject.h"
#include "interface/app/shortcutoverrides.h"
#include "interface/app/viewcommands.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/panels/qtlayerswindow.h"
#include "interface/tools/qtcanvastool.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtimagebutton.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <utility>

// Reads the starting states, builds the menus from them, then connects the handlers and finally
// applies the colour settings. The steps after buildMainMenus look their actions up in menus, so
// none of them can move above it. The checks set while building run no command, since
// QAction::triggered is not emitted by setChecked.
void qtMainAppWindow::buildMenus() {
    previewOnTop = preferences.get(prefkeys::kPreviewWindowOnTop);
    MenuStartState state;
    state.showTimeline = preferences.get(prefkeys::kShowTimeline);
    state.previewOnTop = previewOnTop;
    state.onionSkinEnabled = canvasWindow->isOnionSkinEnabled();
    state.onionSkinTinted = canvasWindow->isOnionSkinTinted();
    state.onionFramesBefore = canvasWindow->getOnionSkinFramesBefore();
    state.onionFramesAfter = canvasWindow->getOnionSkinFramesAfter();
    menus = buildMainMenus(menuBar(), state);
    // Parentless, the two preset menus would take neither the window's font nor the look of the
    // menu they open from.
    menus.effectPresetsMenu->setStyleSheet(styleSheet() + menuBar()->styleSheet());
    // Styled before it is handed to the layer-effects window, which gets a plain pointer: the menu
    // still belongs to menus.
    menus.panelEffectPresetsMenu->setStyleSheet(styleSheet() + menuStyleSheet());
    layerEffectsWindow->insertPresetMenu(menus.panelEffectPresetsMenu.get());

    // The handlers keep the id and look the action up when the item fires. toolActionTriggered
    // then recognises it by comparing pointers with the named members of menus, so a tool added
    // here also needs a row in its table there.
    for (const MenuCommandID id :
         {CMD_SELECT_TOOL, CMD_AREA_SELECT_TOOL, CMD_TRANSFORM_TOOL, CMD_PENCIL_TOOL,
          CMD_BRUSH_TOOL, CMD_MASK_BRUSH_TOOL, CMD_FILL_TOOL, CMD_SHAPE_TOOL, CMD_ERASE_TOOL,
          CMD_CURVE_TOOL, CMD_COLOR_PICKER})
        connectMenuCommand(menus, id, this,
                           [this, id](bool) { toolActionTriggered(menus.action(id)); });
    // These items share one handler, which gets the action that fired and not its check state.
    for (const MenuCommandID id :
         {CMD_COLOR_NONE, CMD_COLOR_WORK_SRGB, CMD_COLOR_EXPORT_SRGB, CMD_COLOR_WORK_ADOBE_RGB,
          CMD_COLOR_EXPORT_ADOBE_RGB, CMD_CONVERT_GIFS_TO_SRGB})
        connectMenuCommand(menus, id, this,
                           [this, id](bool) { colorManagementActionTriggered(menus.action(id)); });
    connectMenuCommand(menus, CMD_TOGGLE_PIXEL_PREVIEW, this,
                       [this](bool) { togglePixelPreview(); });
    const std::pair<MenuCommandID, float> zooms[] = {
        {CMD_ZOOM_100, 1.0f}, {CMD_ZOOM_200, 2.0f}, {CMD_ZOOM_400, 4.0f}, {CMD_ZOOM_800, 8.0f}};
    // The capture zoom = zoom copies the value into the handler, so nothing refers to the local
    // array after this function returns.
    for (const auto& [id, zoom] : zooms)
        connectMenuCommand(menus, id, this,
                           [this, zoom = zoom](bool) { canvasWindow->setZoom(zoom); });
    connectViewCommands();
    connectMenuCommand(menus, CMD_DUPLICATE_LAYER, this,
                       [this](bool) { layersWindow->duplicateLayerButtonClicked(); });
    connectMenuCommand(menus, CMD_DELETE_LAYER, this,
                       [this](bool) { layersWindow->deleteLayerButtonClicked(); });
    connectMenuCommand(menus, CMD_RESIZE_PROJECT, this, [this](bool) { resizeProject(); });
    connectMenuCommand(menus, CMD_EDIT_KEYBOARD_SHORTCUTS, this,
                       [this](bool) { editKeyboardShortcuts(); });
    connectFileCommands();
    connectEditCommands();
    connectPaletteCommands();

    // The menu table leaves the colour items unchecked, so the stored preferences are applied
    // here. This has to follow connectViewCommands: setConvertGifsToSrgb goes through
    // viewCommands, whose host receives its menu actions there.
    setColorManagementScheme(preferences.get(prefkeys::kColorManagementScheme));
    setConvertGifsToSrgb(preferences.get(prefkeys::kConvertGifsToSrgbOnExport) != 0);
}

// The host gets its actions before any view command is connected or the help items are enabled.
// The handlers capture view by reference, which means the object that viewCommands points to and
// not the local name, so that object has to stay in place for as long as the handlers can fire.
void qtMainAppWindow::connectViewCommands() {
    ViewCommands& view = *viewCommands;
    view.getHost().actions = viewMenuActions(menus);
    view.enableHelpActions();
    // Commands that take no argument. Both tiling items call updateTiling, which is not told which
    // of them fired or whether it is now checked.
    const std::pair<MenuCommandID, void (ViewCommands::*)()> plain[] = {
        {CMD_ZOOM_TO_FIT, &ViewCommands::zoomToFit},
        {CMD_ZOOM_IN, &ViewCommands::zoomIn},
        {CMD_ZOOM_OUT, &ViewCommands::zoomOut},
        {CMD_TILE_HORIZONTALLY, &ViewCommands::updateTiling},
        {CMD_TILE_VERTICALLY, &ViewCommands::updateTiling},
        {CMD_GRID_APPEARANCE, &ViewCommands::showGridAppearanceDialog},
        {CMD_SHOW_PREVIEW_WINDOW, &ViewCommands::showPreviewWindow},
        {CMD_NEXT_FRAME, &ViewCommands::nextFrame},
        {CMD_PREVIOUS_FRAME, &ViewCommands::previousFrame},
        {CMD_HELP_HOW_TO, &ViewCommands::openHelpHowTo},
        {CMD_HELP_SAMPLES, &ViewCommands::openHelpSamples},
        {CMD_HELP_FEEDBACK, &ViewCommands::openHelpFeedback},
    };
    for (const auto& [id, command] : plain)
        connectMenuCommand(menus, id, this,
                           [&view, command = command](bool) { (view.*command)(); });
    // Commands that take the item's new state: Qt toggles a checkable action before it emits
    // triggered, so on is the state after the click, for example false when a checked Show Onion
    // Skin is clicked.
    const std::pair<MenuCommandID, void (ViewCommands::*)(bool)> checks[] = {
        {CMD_ONION_SKIN, &ViewCommands::setOnionSkinEnabled},
        {CMD_ONION_TINT, &ViewCommands::setOnionSkinTinted},
        {CMD_SHOW_TIMELINE, &ViewCommands::setTimelineShown},
        {CMD_PREVIEW_ON_TOP, &ViewCommands::setPreviewOnTop},
    };
    for (const auto& [id, command] : checks)
        connectMenuCommand(menus, id, this,
                           [&view, command = command](bool on) { (view.*command)(on); });
    // The before and after items share one handler, which has to tell the side and the frame count
    // from the action it is given.
    for (const MenuCommandID id : {CMD_ONION_BEFORE_0, CMD_ONION_BEFORE_1, CMD_ONION_BEFORE_2,
                                   CMD_ONION_AFTER_0, CMD_ONION_AFTER_1, CMD_ONION_AFTER_2})
        connectMenuCommand(menus, id, this, [this, id](bool) {
            viewCommands->onionSkinFramesActionTriggered(menus.action(id));
        });
    for (const MenuCommandID id :
         {CMD_TOGGLE_REFERENCE_IMAGES, CMD_REFERENCE_ABOVE, CMD_REFERENCE_BELOW})
        connectMenuCommand(menus, id, this, [this, id](bool) {
            viewCommands->referenceImagesActionTriggered(menus.action(id));
        });
}

// Turns a Tools menu action into a click on the matching tool button. The two dropper cases come
// first because they do not select a tool; an action that matches nothing is ignored.
void qtMainAppWindow::toolActionTriggered(QAction* action) {
    if (action == menus.colorPickerAction) {
        startColorDropper();
        return;
    }
    // While the dropper is showing, Select Tool only closes it and the current tool stays.
    // Pressing its shortcut twice with the brush active therefore first closes the dropper, then
    // selects the pointer.
    if (action == menus.selectToolAction && colorDropper->isVisible()) {
        hideColorDropper();
        return;
    }
    struct ToolItem {
        QAction* action;
        qtImageButton* button;
        CanvasToolKind kind;
    };
    // Built on each call from the current members of menus and toolsWindow. Each row must pair the
    // action with its own button and kind, since both are passed on together.
    const ToolItem items[] = {
        {menus.selectToolAction, toolsWindow->pointerButton, TOOL_POINTER},
        {menus.areaSelectToolAction, toolsWindow->areaSelectButton, TOOL_AREA_SELECT},
        {menus.transformToolAction, toolsWindow->transformButton, TOOL_TRANSFORM},
        {menus.pencilToolAction, toolsWindow->pencilButton, TOOL_PENCIL},
        {menus.brushToolAction, toolsWindow->paintButton, TOOL_PAINT},
        {menus.maskBrushToolAction, toolsWindow->maskPaintButton, TOOL_MASK_PAINT},
        {menus.fillToolAction, toolsWindow->fillButton, TOOL_FILL},
        {menus.shapeToolAction, toolsWindow->shapesButton, TOOL_SHAPES},
        {menus.eraseToolAction, toolsWindow->eraseButton, TOOL_ERASE},
        {menus.curveToolAction, toolsWindow->curvesButton, TOOL_CURVES},
    };
    for (const ToolItem& item : items) {
        if (item.action != action) continue;
        // Only the shape tool has a variant to pass on, taken from its button so that the menu
        // item picks the shape set there; the other tools pass -1.
        selectToolByButton(item.button, item.kind,
                           item.kind == TOOL_SHAPES ? toolsWindow->shapesButton->variant : -1);
        return;
    }
}

void qtMainAppWindow::syncReferencePositionActions() {
    viewCommands->syncReferencePositionActions();
}

void qtMainAppWindow::colorManagementActionTriggered(QAction* action) {
    viewCommands->colorManagementActionTriggered(action);
}

void qtMainAppWindow::setConvertGifsToSrgb(bool on) {
    viewCommands->setConvertGifsToSrgb(on);
}

// The leading :: selects the free function, as the member of the same name would otherwise hide
// it. When it returns false nothing is refreshed; when it returns true the window is refreshed for
// the document before the canvas display is rebuilt.
void qtMainAppWindow::resizeProject() {
    if (!::resizeProject(this, documents->currentDocument())) return;
    refreshForDocument();
    canvasWindow->rebuildDisplay(true, nullptr);
}

// Hands over the two maps that collectMenuCommands filled: the actions by their visible text, and
// the shortcuts they had when the menus were built.
void qtMainAppWindow::editKeyboardShortcuts() {
    ::editKeyboardShortcuts(this, preferences, menus.actionsByName, menus.defaultShortcuts);
}

// Gathers what the palette commands work on. It is made anew for each command, so the pointers in
// it are those of the moment the command runs.
PaletteCommandHost qtMainAppWindow::paletteCommandHost() {
    PaletteCommandHost host;
    host.parent = this;
    host.documents = documents;
    host.preferences = &preferences;
    host.colorChooser = colorChooser;
    // The pop-up and the current tool are given as functions, so a command that asks for them gets
    // the value at that moment, even if it changed after the host was made.
    host.colorPopup = [this] { return colorPopup; };
    host.colorDropper = colorDropper;
    host.currentTool = [this] { return canvasWindow->currentTool(); };
    return host;
}

// Most file commands get a host of their own for the length of one call; the recent-files menu
// uses one that is stored in the window.
void qtMainAppWindow::connectFileCommands() {
    connectMenuCommand(menus, CMD_NEW_WINDOW, this,
                       [this](bool) { openNewWindow(newWindowProgram); });
    connectMenuCommand(menus, CMD_NEW_PROJECT, this, [this](bool) { newProject(); });
    connectMenuCommand(menus, CMD_OPEN, this, [this](bool) { openProject(); });
    // Stored as a member because the handler below uses it each time the menu opens, long after
    // this function has returned. The menu is filled on aboutToShow, so its entries are made when
    // it is opened and not at start-up.
    recentFilesHost = fileCommandHost();
    QObject::connect(menus.openRecentMenu, &QMenu::aboutToShow, this,
                     [this] { buildRecentFilesMenu(recentFilesHost, menus.openRecentMenu); });
    using FileCommand = void (*)(FileCommandHost&);
    // Lambdas without captures convert to plain function pointers, which gives the entries one
    // type whatever the wrapped functions return.
    const std::pair<MenuCommandID, FileCommand> commands[] = {
        {CMD_IMPORT_IMAGE, [](FileCommandHost& host) { importImage(host); }},
        {CMD_IMPORT_SPRITE_SHEET, [](FileCommandHost& host) { importSpriteSheet(host); }},
        {CMD_SAVE_PROJECT_AS, [](FileCommandHost& host) { saveProjectAs(host); }},
        {CMD_EXPORT_PROJECT_TEMPLATE, [](FileCommandHost& host) { exportProjectTemplate(host); }},
    };
    for (const auto& [id, command] : commands)
        connectMenuCommand(menus, id, this, [this, command = command](bool) {
            // A local variable, because the command takes the host by a non-const reference and
            // could not bind to the temporary that fileCommandHost returns.
            FileCommandHost host = fileCommandHost();
            command(host);
        });
    connectMenuCommand(menus, CMD_SAVE_PROJECT, this, [this](bool) { saveProject(); });
    // The flag separates the two items: true exports the selected part only.
    connectMenuCommand(menus, CMD_EXPORT, this, [this](bool) { exportImages(false); });
    connectMenuCommand(menus, CMD_EXPORT_SELECTED, this, [this](bool) { exportImages(true); });
}

// The handlers keep the plain pointer edit, so the object owned by editCommands must not be
// replaced or destroyed while this window's menu items can still fire.
void qtMainAppWindow::connectEditCommands() {
    EditCommands* edit = editCommands.get();
    const std::pair<MenuCommandID, void (EditCommands::*)()> commands[] = {
        {CMD_UNDO, &EditCommands::undo},
        {CMD_REDO, &EditCommands::redo},
        {CMD_NEW_PIXEL_LAYER_HIGH_RES, &EditCommands::newPixelLayerHighRes},
        {CMD_NEW_PIXEL_LAYER_LOW_RES, &EditCommands::newPixelLayerLowRes},
        {CMD_COPY, &EditCommands::copy},
        {CMD_PASTE, &EditCommands::paste},
        {CMD_PASTE_LAYER_TRANSFORM, &EditCommands::pasteLayerTransform},
        {CMD_FLIP_LAYER_HORIZONTALLY, &EditCommands::flipLayerHorizontally},
        {CMD_FLIP_LAYER_VERTICALLY, &EditCommands::flipLayerVertically},
        {CMD_BAKE_PROJECT_RESOLUTION, &EditCommands::bakeProjectResolution},
        {CMD_BAKE_PROJECT_RESOLUTION_WITH_EFFECTS, &EditCommands::bakeProjectResolutionWithEffects},
        {CMD_BAKE_LAYER_RESOLUTION, &EditCommands::bakeLayerResolution},
        {CMD_BAKE_LAYER_RESOLUTION_WITH_EFFECTS, &EditCommands::bakeLayerResolutionWithEffects},
        {CMD_BAKE_LAYER_TRANSFORM, &EditCommands::bakeLayerTransform},
    };
    for (const auto& [id, command] : commands)
        connectMenuCommand(menus, id, this,
                           [edit, command = command](bool) { (edit->*command)(); });
    // The colour is read when the item is chosen, so the new layer gets the paint colour of that
    // moment and not the one at start-up.
    connectMenuCommand(menus, CMD_NEW_VECTOR_LAYER, this,
                       [this, edit](bool) { edit->newVectorLayer(toolsWindow->paintColor()); });
    // Two items share one command: true is the Replace item, false the plain one below.
    connectMenuCommand(menus, CMD_PASTE_LAYER_EFFECTS_REPLACE, this,
                       [edit](bool) { edit->pasteLayerEffects(true); });
    connectMenuCommand(menus, CMD_PASTE_LAYER_EFFECTS, this,
                       [edit](bool) { edit->pasteLayerEffects(false); });
}

// The functions stand in the table directly, so each must take a PaletteCommandHost& and return
// nothing. As with the file commands, the host is a local made for each call, because the
// functions take it by non-const reference.
void qtMainAppWindow::connectPaletteCommands() {
    using PaletteCommand = void (*)(PaletteCommandHost&);
    const std::pair<MenuCommandID, PaletteCommand> commands[] = {
        {CMD_GROW_BRUSH, growBrush},
        {CMD_SHRINK_BRUSH, shrinkBrush},
        {CMD_ADD_COLOR_TO_PALETTE, addColorToPalette},
        {CMD_REMOVE_COLOR_FROM_PALETTE, removeColorFromPalette},
        {CMD_NEXT_PALETTE_COLOR, nextPaletteColor},
        {CMD_PREVIOUS_PALETTE_COLOR, previousPaletteColor},
        {CMD_MAKE_PALETTE_GRADIENT, makePaletteGradient},
        {CMD_ADD_DOCUMENT_COLORS, addDocumentColors},
        {CMD_AUTO_SORT_PALETTE, autoSortPalette},
        {CMD_CLEAR_PALETTE, clearPalette},
        {CMD_EXPORT_PALETTE, exportPalette},
        {CMD_IMPORT_PALETTE, importPalette},
    };
    for (const auto& [id, command] : commands)
        connectMenuCommand(menus, id, this, [this, command = command](bool) {
            PaletteCommandHost host = paletteCommandHost();
            command(host);
        });
}
