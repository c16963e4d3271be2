// The main window's menu items for effect presets and time-lapse recording, connected to the
// commands of presetcommands.h and timelapserecorder.h.
#include "interface/app/qtmainappwindow.h"

#include "interface/app/presetcommands.h"
#include "interface/app/timelapserecorder.h"

#include <QMenu>

void qtMainAppWindow::connectPresetAndTimelapseMenus() {
    for (QMenu* menu : {menus.effectPresetsMenu.get(), menus.panelEffectPresetsMenu.get()})
        if (menu) connectEffectPresetsMenu(menu, [this] { return presetCommandHost(); });
    connectMenuCommand(menus, CMD_IMPORT_LAYER_EFFECTS, this,
                       [this](bool) { importLayerEffects(); });
    // triggered(bool) carries the check state, never asPreset: Export is always the plain one.
    connectMenuCommand(menus, CMD_EXPORT_LAYER_EFFECTS, this,
                       [this](bool) { exportLayerEffects(false); });
    connectMenuCommand(menus, CMD_TOGGLE_TIMELAPSE, this,
                       [this](bool) { toggleTimelapseRecording(); });
    connectMenuCommand(menus, CMD_TIMELAPSE_SETTINGS, this,
                       [this](bool) { editTimelapseSettings(); });
}
