// Preset files are read and written through effectpresets.h; this file adds the menus, dialogs
// and preferences around them.
#include "interface/app/presetcommands.h"

#include "core/document.h"
#include "interface/app/effectpresets.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "std_core/data/files.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QUrl>

#include <cstdio>

namespace {

const char* const kImportCaption = "Import Layer Effects";
const char* const kExportCaption = "Export Layer Effects";

// The folder is worked out anew on each call, so the menu and the save command agree on it as long
// as both get the same host.
std::string presetsFolderOf(const PresetCommandHost& host) {
    return host.presetsFolder.empty() ? layerEffectPresetsFolder().toStdString()
                                      : host.presetsFolder;
}

Document* currentDocument(const PresetCommandHost& host) {
    return host.documents ? host.documents->currentDocument() : nullptr;
}

void notify(const std::function<void()>& callback) {
    if (callback) callback();
}

} // namespace

int installDefaultPresets(Preferences& preferences, const std::string& presetsFolder) {
    // The overload without a Preferences does the copying; it gets the stored version and a
    // callback that records a new one. The final true writes the file at once, so the recorded
    // version does not wait for the window to close.
    return installDefaultPresets(
        presetsFolder, preferences.get(prefkeys::kFXPresetsVersion),
        [&](int version) { preferences.set(prefkeys::kFXPresetsVersion, version, true); });
}

void buildEffectPresetsMenu(const PresetCommandHost& host, QMenu* menu) {
    // Clearing deletes the actions the menu owns and their connections with them, so a preset
    // listed again on the next opening is not loaded twice by one click.
    menu->clear();
    const std::string folder = presetsFolderOf(host);
    for (const EffectPresetEntry& entry : effectPresetEntries(folder)) {
        QAction* action = menu->addAction(entry.text);
        action->setShortcut(QKeySequence());
        const std::string path = entry.path;
        // The lambda outlives the loop and the caller's host, which may be a temporary, so it
        // holds copies of host and path.
        QObject::connect(action, &QAction::triggered, menu,
                         [host, path] { loadLayerEffectsFile(host, path); });
    }
    menu->addSeparator();
    QAction* save = menu->addAction(QObject::tr("Save Current Preset\u2026"));
    QObject::connect(save, &QAction::triggered, menu, [host] { exportLayerEffects(host, true); });
    QAction* show = menu->addAction(QObject::tr("Show Presets Folder"));
    QObject::connect(show, &QAction::triggered, menu, [folder] {
        const QUrl url = effectPresetsFolderUrl(folder);
        if (!url.isEmpty()) openUrlExternally(url);
        std::printf("triggered fx preset, prefs at %s\n", folder.c_str());
    });
}

void connectEffectPresetsMenu(QMenu* menu, std::function<PresetCommandHost()> host) {
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, host] { buildEffectPresetsMenu(host(), menu); });
}

void loadLayerEffectsFile(const PresetCommandHost& host, const std::string& path) {
    Document* document = currentDocument(host);
    if (!document) return;
    applyLayerEffectsFile(*document, path);
    // Both refreshes run whatever became of the file, the panels before the picture.
    notify(host.refreshDocumentPanels);
    notify(host.rebuildDisplay);
}

void importLayerEffects(const PresetCommandHost& host) {
    // Tested before the dialog, so that nobody picks a file that no document could take.
    if (!currentDocument(host)) return;
    const std::string start =
        host.preferences->get(prefkeys::kLastLayerEffectsLoadDirectory).toStdString();
    const std::string path =
        openFileDialogStd(host.parent, kImportCaption, start, {kEffectPresetExtension});
    if (path.empty()) return;
    // The folder is remembered before the file is read, so the next dialog starts there even when
    // this file turns out unreadable.
    host.preferences->set(prefkeys::kLastLayerEffectsLoadDirectory,
                          QMString(directoryPart(path).c_str()), true);
    loadLayerEffectsFile(host, path);
}

void exportLayerEffects(const PresetCommandHost& host, bool asPreset) {
    Document* document = currentDocument(host);
    if (!document || !document->getCurrentLayer()) return;
    // A preset starts from a complete proposed path in the preset folder, a plain export from the
    // folder of the last export.
    const std::string start =
        asPreset ? effectPresetSavePath(presetsFolderOf(host))
                 : host.preferences->get(prefkeys::kLastLayerEffectsSaveDirectory).toStdString();
    const std::string path =
        saveFileDialogWithExtension(host.parent, kExportCaption, start, kEffectPresetExtension);
    if (path.empty()) return;
    // Saving a preset leaves the remembered export folder alone; a plain export stores it even if
    // the write below fails.
    if (!asPreset)
        host.preferences->set(prefkeys::kLastLayerEffectsSaveDirectory,
                              QMString(directoryPart(path).c_str()), true);
    if (!writeLayerEffectsFile(*document, path))
        showMessageBoxStd(
            host.parent,
            "The layer effects could not be written to \"" + messageTextEscaped(path) + "\".", {});
}
