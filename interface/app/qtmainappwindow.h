// qtMainAppWindow: the editor's one window. It owns the open documents and the preferences, builds
// every panel, places them by hand on each resize and is the only place where panels are
// connected: a panel signal reaches a handler here, which refreshes the others and rebuilds the
// canvas display.
#pragma once

#include "interface/app/filecommands.h"
#include "interface/app/menucommands.h"
#include "interface/app/preferences.h"
#include "interface/panels/qttoolswindow.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmcolor.h"

#include <QImage>
#include <QMainWindow>
#include <QPoint>

#include <memory>

class Document;
class DocumentLayer;
class DocumentList;
class EditCommands;
class ViewCommands;
class QPushButton;
class QTabWidget;
class TimelapseRecorder;
class VersionNotice;
struct PresetCommandHost;
class qtAnimationTimeline;
class qtCanvasWindow;
class qtColorChooser;
class qtColorDropper;
class qtImageButton;
class qtLayerEffectsWindow;
class qtLayersWindow;
class qtWidgetDivider;
struct PaletteCommandHost;

// No meta-object: its slots are plain members reached through function-pointer connections.
class qtMainAppWindow : public QMainWindow {
public:
    qtMainAppWindow();
    ~qtMainAppWindow() override;

    // Points every panel at the current document and refreshes them; after a document was
    // opened, created, closed or resized.
    void refreshForDocument();
    // The layers window, the layer-effects window and the timeline; nothing without a document.
    void refreshDocumentPanels();
    // The preview buttons, the pixel-scale slider and the pixel sizes of the current document.
    void refreshToolsWindow();
    void layoutPanels();

    // 0 Cancel, 1 Don't Save, 2 saved or nothing to save.
    int askToSaveChanges();
    // The file commands, over what they need of this window.
    FileCommandHost fileCommandHost();
    void newProject();
    void openProject();
    // True when the document was saved.
    bool saveProject();
    void openFile(const QMString& path, bool addToCurrent);
    // Export (false) and Export Selected (true) of the current document.
    void exportImages(bool selectedOnly);
    void openDroppedFile(const QMString& path);
    // The palette commands and brush keys, over what they need of this window.
    PaletteCommandHost paletteCommandHost();

    // Appends the effects of a preset file to the current layer as one undo step; nothing
    // without a document.
    void loadLayerEffectsFile(const QMString& path);
    // The effect-preset commands, over what they need of this window.
    PresetCommandHost presetCommandHost();
    void importLayerEffects();
    void exportLayerEffects(bool asPreset);
    void editTimelapseSettings();
    void toggleTimelapseRecording();
    // 0..4, anything else the default scheme; switches every display colour transform.
    void setColorManagementScheme(int mode);
    // The View, Animation and Help commands, which the menu rows and the timeline call.
    ViewCommands& getViewCommands() { return *viewCommands; }
    void togglePixelPreview();
    void startColorDropper();
    void hideColorDropper();
    // The pop-up chooser for a colour swatch of caller, started at startColor.
    void showColorPopup(QWidget* caller, QMRGBColor startColor);
    // Remembers where the pop-up stood and hands its palette back to the docked chooser.
    void closeColorPopup();
    void toolsControlChanged(qtToolsWindowControlID id);
    void toolsControlAboutToChange(qtToolsWindowControlID id);
    // The undo step of the pixel size, before the slider or a field changes it.
    void recordPixelSizeUndo();

    // The Tools menu's tool items, told apart by the triggering action.
    void toolActionTriggered(QAction* action);
    // The View menu's reference-position items from the current document, without one from the
    // preferences.
    void syncReferencePositionActions();
    // The five scheme items and the GIF item, told apart by the triggering action.
    void colorManagementActionTriggered(QAction* action);
    void setConvertGifsToSrgb(bool on);
    void resizeProject();
    void editKeyboardShortcuts();

    // Where the workers of the time-lapse recording and the version check are stopped and
    // joined, after the event loop and before the window goes.
    void shutDown();

    Preferences preferences;
    DocumentList* documents = nullptr; // owned
    std::unique_ptr<TimelapseRecorder> timelapse;
    // The version query and the new-version menu; started at the first show.
    std::unique_ptr<VersionNotice> versionNotice;

    QWidget* backgroundWidget = nullptr;
    qtCanvasWindow* canvasWindow = nullptr;
    qtLayersWindow* layersWindow = nullptr;
    QTabWidget* panelTabs = nullptr;
    qtLayerEffectsWindow* layerEffectsWindow = nullptr;
    qtAnimationTimeline* timeline = nullptr;
    qtToolsWindow* toolsWindow = nullptr;
    qtColorChooser* colorChooser = nullptr;
    qtColorChooser* colorPopup = nullptr;
    QPoint colorPopupPosition{-1, -1};
    qtColorDropper* colorDropper = nullptr;
    QPushButton* popupCatcher = nullptr;
    qtImageButton* newProjectButton = nullptr;
    qtImageButton* openProjectButton = nullptr;
    qtWidgetDivider* panelDivider = nullptr;
    qtWidgetDivider* timelineDivider = nullptr;
    qtWidgetDivider* layersDivider = nullptr;

    // What New Window starts: this program, unless a test puts a stand-in there.
    QString newWindowProgram;
    QMString currentPath;
    QMString projectName = "Image.snf";
    QMString exportName = "Image.png";
    float exportRatio = 1.0f;
    int exportLoopCount = 1;
    const int defaultColorScheme = 1;
    int colorScheme = 1;
    int workingScheme = 0;
    bool previewOnTop = true;
    QMString recentFilesKey = "RecentLoadedFiles";
    const int buildNumber = 43;
    const QMString versionText = "2026.0 QM";
    const int newFeaturesVersion = 43;

    // The menu bar's menus and actions, with the command maps actionsByName and
    // defaultShortcuts.
    MainMenus menus;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPanels();
    void connectPanels();
    void applyColorPreferences();
    // The layers window, the layer-effects window and the timeline, null included.
    void showDocumentInPanels(Document* document);
    void refreshTimeline(Document* document);
    // Geometry and view settings.
    void applyPreferences();
    void writeWindowPreferences();
    // Checks a tool button of the tools bar as a click would, and selects its tool.
    void selectToolByButton(qtImageButton* button, int kind, int variant = -1);
    // The menus, their handlers and the command maps.
    void buildMenus();
    // The View, Animation and Help items to the view commands, which learn the items they check.
    void connectViewCommands();
    // Both Effect Presets menus, Import and Export Layer Effects and the two time-lapse items.
    void connectPresetAndTimelapseMenus();
    void connectFileCommands();
    void connectEditCommands();
    void connectPaletteCommands();

    bool closeRequested = false;
    // While a document's palette is shown in the chooser, nothing is written back.
    bool showingDocumentPalette = false;
    bool shownOnce = false;
    // The edit commands, which also hold the copied layer and image.
    std::unique_ptr<EditCommands> editCommands;
    // The Open Recent entries hold on to it by reference, so it lives as long as the window.
    FileCommandHost recentFilesHost;
    // Holds the open preview window.
    std::unique_ptr<ViewCommands> viewCommands;
};

// The style sheet of the docked and pop-up colour choosers: the panel background (the darker one
// for the pop-up), rounded corners, and the line edits' field look.
QString panelStyleSheet(bool darker);
