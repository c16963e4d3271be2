// Layer-effect presets as the main window uses them: installing the built-in presets into the
// user's preset folder, the entries of the Effect Presets menus, and the reading and writing of
// preset files through a temporary folder of their own.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

class Document;

// The folder of the compiled-in presets, and the preset extension (compared exactly).
inline constexpr char kDefaultPresetsResource[] = ":/defaults/Presets/LayerFX/";
inline constexpr char kEffectPresetExtension[] = "snfx";
// The version of the built-in set; the stored version below it installs them.
inline constexpr int kDefaultPresetsVersion = 1;

// Registers the compiled-in presets; a static library's resource is otherwise dropped by the
// linker. Safe to call more than once.
void initEffectPresetResources();

// When storedVersion is below kDefaultPresetsVersion or the folder is missing: creates the folder,
// copies in every built-in preset that has no regular file of its name there yet (a user's own
// file of that name is never replaced), gives each copy the mode 0644, and then hands
// kDefaultPresetsVersion to storeVersion, also when a copy failed. Otherwise does nothing.
// Returns the number of presets copied.
int installDefaultPresets(const std::string& folder, int storedVersion,
                          const std::function<void(int)>& storeVersion);

struct EffectPresetEntry {
    QString text;     // the menu text, '&' doubled so that it shows as typed
    std::string path; // the preset file to load
};

// The menu text of a preset file name: backslashes read as '/', the last path element cut before
// its last '.', and '&' doubled ("Flame.snfx" shows as Flame).
QString effectPresetMenuText(const std::string& fileName);
// The folder's regular files whose extension is exactly kEffectPresetExtension, in byte order of
// their names (capitals before lower case), listed afresh on every call; none for an empty folder.
std::vector<EffectPresetEntry> effectPresetEntries(const std::string& folder);
// Where Save Current Preset proposes to write: "Effect.snfx" in the folder.
std::string effectPresetSavePath(const std::string& folder);
// The folder as a local-file address, for the system's file browser; empty for an empty folder.
QUrl effectPresetsFolderUrl(const std::string& folder);

// Appends the effects of a preset file to the document's current layer (one undo step), unpacking
// it in a fresh temporary folder that is removed whatever the result. False, with the layer
// unchanged, when the file cannot be read.
bool applyLayerEffectsFile(Document& document, const std::string& path);
// Writes the current layer's effects as a preset file through a fresh temporary folder, removed
// afterwards; an existing file is replaced only when the new one is whole. False on failure.
bool writeLayerEffectsFile(Document& document, const std::string& path);
