// The main window's effect-preset commands: the two Effect Presets menus, which list the preset
// folder afresh each time they open, applying a preset to the current layer, saving the current
// layer's effects as a preset, showing the folder, and File > Import and Export Layer Effects.
#pragma once

#include <functional>
#include <string>

class DocumentList;
class Preferences;
class QMenu;
class QWidget;

// What the commands need of the main window; the pointers stay the window's. An empty callback
// is skipped.
struct PresetCommandHost {
    QWidget* parent = nullptr;
    DocumentList* documents = nullptr;
    Preferences* preferences = nullptr;
    // The preset folder; empty means layerEffectPresetsFolder().
    std::string presetsFolder;
    std::function<void()> refreshDocumentPanels;
    std::function<void()> rebuildDisplay;
};

// Installs the built-in presets as the window does at the end of its construction, keeping
// "FXPresetsVersion" (written at once). Returns the number copied.
int installDefaultPresets(Preferences& preferences, const std::string& presetsFolder);

// Refills menu: one entry per preset of the folder, a separator, Save Current Preset and Show
// Folder.
void buildEffectPresetsMenu(const PresetCommandHost& host, QMenu* menu);
// Makes menu list the folder through buildEffectPresetsMenu each time it is about to show; host
// is asked for on every opening.
void connectEffectPresetsMenu(QMenu* menu, std::function<PresetCommandHost()> host);

// Appends a preset file's effects to the current layer, one undo step, and refreshes; a file
// that cannot be read changes nothing and shows nothing.
void loadLayerEffectsFile(const PresetCommandHost& host, const std::string& path);
// File > Import Layer Effects: asks for a file and loads it.
void importLayerEffects(const PresetCommandHost& host);
// File > Export Layer Effects (false) and Save Current Preset (true, proposing "Effect.snfx" in
// the preset folder). A file that could not be written says so.
void exportLayerEffects(const PresetCommandHost& host, bool asPreset);
