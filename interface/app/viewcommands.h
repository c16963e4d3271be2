// The View, Animation and Help commands of the main window and its colour-management entries:
// zoom, tiling, the grid's look, onion skin, reference images, the timeline and the preview
// window, frame stepping, the colour-management modes and the help pages. ViewCommands works
// over what it is handed of the window; the window's members and the menu rows only call it.
// Apart from the reference-image marks, none of these commands touches the undo history or the
// document's modified state.
#pragma once

#include "std_core/data/qmstring.h"

#include <QMetaObject>
#include <QUrl>

#include <array>
#include <functional>
#include <string>

class DocumentList;
struct MainMenus;
class Preferences;
class QAction;
class QWidget;
class qtAnimationPreviewWindow;
class qtCanvasWindow;
class qtColorChooser;
class qtColorDropper;
class qtToolsWindow;

// The colour-management menu index 0..4 (none, work in sRGB, convert to sRGB on export, work in
// Adobe RGB, convert to Adobe RGB on export) as the ColorScheme id the displays work in.
int workingSchemeForMode(int mode);

// 0 none, 1 horizontal, 2 vertical, 3 both.
int tilingModeFor(bool horizontal, bool vertical);

// The help page address followed by "?build=" and the version text, parsed tolerantly. Invalid
// for an empty address.
QUrl helpPageUrl(const std::string& address, const QMString& versionText);

enum HelpPage { HELP_HOW_TO, HELP_SAMPLES, HELP_FEEDBACK };
// The address the build was configured with; empty leaves the menu entry disabled.
std::string helpPageAddress(HelpPage page);

// The menu entries the commands read and check. Any may be null (not built, or in tests).
struct ViewMenuActions {
    std::array<QAction*, 5> colorManagement{}; // in menu order, index = mode
    QAction* convertGifs = nullptr;
    QAction* tileHorizontally = nullptr;
    QAction* tileVertically = nullptr;
    QAction* onionSkin = nullptr;
    QAction* onionTint = nullptr;
    std::array<QAction*, 3> onionBefore{}; // 0, 1 and 2 frames
    std::array<QAction*, 3> onionAfter{};
    QAction* toggleReferenceImages = nullptr;
    QAction* referenceAbove = nullptr;
    QAction* referenceBelow = nullptr;
    QAction* showTimeline = nullptr;
    QAction* previewOnTop = nullptr;
    std::array<QAction*, 3> helpPages{}; // by HelpPage
};

// What the commands reach of the window. The pointers to the window's state are required; the
// panels may be null, empty functions are skipped.
struct ViewCommandHost {
    QWidget* window = nullptr; // parent of the grid form and the preview window; repainted
    DocumentList* documents = nullptr;
    Preferences* preferences = nullptr;
    qtCanvasWindow* canvas = nullptr;
    qtColorChooser* colorChooser = nullptr; // the docked one
    qtToolsWindow* toolsWindow = nullptr;
    qtColorDropper* colorDropper = nullptr;
    QWidget* layerEffectsWindow = nullptr;
    int* colorScheme = nullptr;   // the menu index 0..4
    int* workingScheme = nullptr; // its ColorScheme id
    bool* previewOnTop = nullptr;
    int defaultColorScheme = 1;
    QMString versionText = "2026.0 QM";
    // By HelpPage; the build's addresses unless a caller sets others.
    std::array<std::string, 3> helpAddresses{helpPageAddress(HELP_HOW_TO),
                                             helpPageAddress(HELP_SAMPLES),
                                             helpPageAddress(HELP_FEEDBACK)};
    ViewMenuActions actions;
    std::function<void()> refreshDocumentPanels;
    std::function<void()> layoutPanels;
};

// The entries of the built menu bar that the commands read and check.
ViewMenuActions viewMenuActions(const MainMenus& menus);

class ViewCommands {
public:
    explicit ViewCommands(ViewCommandHost host);
    ~ViewCommands();
    ViewCommands(const ViewCommands&) = delete;
    ViewCommands& operator=(const ViewCommands&) = delete;

    ViewCommandHost& getHost() { return host; }

    // A mode outside 0..4 is the default one. Every display colour manager, the open preview's
    // included, takes the mode's working scheme.
    void setColorManagementScheme(int mode);
    // The GIF entry, or one of the five mode entries; other actions do nothing.
    void colorManagementActionTriggered(QAction* sender);
    void setConvertGifsToSrgb(bool on);

    // Without a document these do nothing.
    void zoomTo(float n);
    void zoomToFit();
    void zoomIn();
    void zoomOut();

    // From the two tiling entries; the canvas repaints.
    void updateTiling();

    // Edits show on the canvas as they are typed; Cancel puts both values back.
    void showGridAppearanceDialog();

    void setOnionSkinEnabled(bool on);
    void setOnionSkinTinted(bool on);
    // One of the six frame-count entries: exclusive within its group of three.
    void onionSkinFramesActionTriggered(QAction* sender);

    // Toggle Reference Images, or Draw Reference Images Above or Below.
    void referenceImagesActionTriggered(QAction* sender);
    void toggleReferenceImages();
    // 1 above the artwork, -1 below.
    void setReferencePosition(int position);
    // The above and below entries from the current document, else from the preferences.
    void syncReferencePositionActions();

    void setTimelineShown(bool on);

    // Raises the open preview window and plays it, or opens one; either way the keep-in-front
    // flag is applied.
    void showPreviewWindow();
    void savePreviewWindowGeometry();
    void forgetPreviewWindow();
    void setPreviewOnTop(bool on);
    qtAnimationPreviewWindow* getPreviewWindow() const { return previewWindow; }

    void nextFrame();
    void previousFrame();

    // Enables each help entry whose address is set.
    void enableHelpActions();
    // False when the page has no address or nothing would open it.
    bool openHelpPage(HelpPage page);
    void openHelpHowTo();
    void openHelpSamples();
    void openHelpFeedback();

private:
    void stepFrame(int delta);
    void rebuildDisplay();

    ViewCommandHost host;
    qtAnimationPreviewWindow* previewWindow = nullptr;
    // Cut when these commands go first, so that the window cannot call back into them.
    std::array<QMetaObject::Connection, 2> previewConnections;
};
