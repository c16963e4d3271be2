/*
 * Builds the main window and keeps its panels, the document list and the stored preferences in
 * step. Panel signals arrive in the handlers here, which change the current document or a setting
 * and then refresh whatever shows it. File, edit, view, export and preset commands run in helpers,
 * which get structs of pointers and callbacks into this window. After the current document is
 * replaced, refreshForDocument passes it to the panels, the canvas and the tools. Construction
 * goes from preferences to panels, command objects, signal connections, stored values and menus;
 * destruction saves the values while the panels still exist and only then drops the documents.
 */
#include "interface/app/qtmainappwindow.h"

#include "core/document.h"
#include "core/documentlayer.h"
#include "interface/app/droppedfile.h"
#include "interface/app/editcommands.h"
#include "interface/app/export.h"
#include "interface/app/folders.h"
#include "interface/app/mainwindowlayout.h"
#include "interface/app/openfile.h"
#include "interface/app/palettecommands.h"
#include "interface/app/presetcommands.h"
#include "interface/app/timelapserecorder.h"
#include "interface/app/versionnotice.h"
#include "interface/app/viewcommands.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/panels/qtlayerswindow.h"
#include "interface/tools/qtareaselecttool.h"
#include "interface/tools/qtcanvastool.h"
#include "interface/tools/qttoolmanager.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtslider.h"
#include "core/undocommands.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtwidgetdivider.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/qt/dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QCloseEvent>
#include <QScreen>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Set on the window itself, so its children inherit these rules; a panel with a sheet of its own,
// such as the colour chooser, overrides them where the two differ.
QString windowStyleSheet() {
    return QStringLiteral(
               "QToolTip {color:#ffffff; margin:7px; border:none;}"
               "QScrollBar:vertical {width: 15px;margin: 4 4 4 4;}"
               "QScrollBar:horizontal {height: 15px;margin: 4 4 4 4;}"
               "QScrollBar::handle:vertical {border:3px transparent; border-image: "
               "url(:/img/scroller_handle.png) 6 6 6 6;background-color: transparent;margin: 0px;}"
               "QScrollBar::handle:horizontal {border:3px transparent; border-image: "
               "url(:/img/scroller_handle.png) 6 6 6 6;background-color: transparent;margin: 0px;}"
               "QScrollBar::add-line {border: none;background: none;}"
               "QScrollBar::sub-line {border: none;background: none;}"
               "QWidget {font-size:12px;}"
               "QMenu {padding-top:3px; padding-bottom:3px;}") +
           pushButtonStyleSheet() + comboBoxStyleSheet();
}

// panelStyle() supplies declarations without braces, so it is spliced into the open rule for the
// selected tab and the last literal closes that rule.
QString tabsStyleSheet() {
    return QStringLiteral("QTabWidget {border:none;}"
                          "QTabBar::tab {margin-bottom:-4; padding:8 14 8 14; border:none; "
                          "border-radius:3px; background-color: transparent;}"
                          "QTabBar::tab:selected {") +
           panelStyle() + QStringLiteral("}");
}

// The tools bar's tool buttons and the tool each selects.
struct ToolControl {
    qtToolsWindowControlID id;
    CanvasToolKind kind;
};
// The controls that change a setting, such as pixel size, colours and grid, are not listed:
// toolsControlChanged looks here first and takes an id it does not find to its switch.
constexpr ToolControl kToolControls[] = {
    {qtToolsWindow::TOOLS_CONTROL_POINTER, TOOL_POINTER},
    {qtToolsWindow::TOOLS_CONTROL_SHAPES, TOOL_SHAPES},
    {qtToolsWindow::TOOLS_CONTROL_ERASE, TOOL_ERASE},
    {qtToolsWindow::TOOLS_CONTROL_FILL, TOOL_FILL},
    {qtToolsWindow::TOOLS_CONTROL_PAINT, TOOL_PAINT},
    {qtToolsWindow::TOOLS_CONTROL_PENCIL, TOOL_PENCIL},
    {qtToolsWindow::TOOLS_CONTROL_MASK_PAINT, TOOL_MASK_PAINT},
    {qtToolsWindow::TOOLS_CONTROL_TRANSFORM, TOOL_TRANSFORM},
    {qtToolsWindow::TOOLS_CONTROL_CURVES, TOOL_CURVES},
    {qtToolsWindow::TOOLS_CONTROL_AREA_SELECT, TOOL_AREA_SELECT},
};

} // namespace

QString panelStyleSheet(bool darker) {
    return QStringLiteral("QWidget {") + (darker ? darkPanelStyle() : panelStyle()) +
           QStringLiteral(" border-radius: 4px;}QLineEdit{") + fieldStyle() + QStringLiteral("}");
}

qtMainAppWindow::qtMainAppWindow() : QMainWindow(nullptr) {
    setStyleSheet(windowStyleSheet());
    // A plain pointer that the destructor deletes. It must exist before buildPanels, which hands
    // it to the canvas.
    documents = new DocumentList;
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/img/icon512.png"))));
    setWindowTitle(QStringLiteral("Strenna"));
    setAcceptDrops(true);
    newWindowProgram = QCoreApplication::applicationFilePath();

    // The store cannot be copied on construction, so the member starts empty and is assigned the
    // loaded one. The temporary writes the file when it goes at the end of this statement.
    preferences = Preferences(preferencesFilePath(appDataLocation().toStdString()));
    preferences.set(prefkeys::kPreferencesVersion, 1, true);

    // The panels come before the command objects because the view host below takes their pointers
    // as they are at that moment.
    buildPanels();
    EditCommandHooks hooks;
    hooks.documents = documents;
    hooks.parent = this;
    // A selection counts only while the area-select tool is the current one; null tells the edit
    // commands that there is none. The pointer leads into the tool, so it shows the selection as
    // it is now, not a copy.
    hooks.currentSelection = [this]() -> const SelectionArea* {
        qtToolManager* tools = canvasWindow->getToolManager();
        if (tools->currentToolKind() != TOOL_AREA_SELECT) return nullptr;
        return &tools->getAreaSelectTool()->selection;
    };
    hooks.refreshDocumentPanels = [this] { refreshDocumentPanels(); };
    hooks.refreshToolsWindow = [this] { refreshToolsWindow(); };
    hooks.refreshForDocument = [this] { refreshForDocument(); };
    hooks.adoptCurrentDocument = [this] { canvasWindow->adoptCurrentDocument(); };
    hooks.rebuildDisplay = [this] { canvasWindow->rebuildDisplay(true, nullptr); };
    editCommands = std::make_unique<EditCommands>(std::move(hooks));
    ViewCommandHost view;
    view.window = this;
    view.documents = documents;
    view.preferences = &preferences;
    view.canvas = canvasWindow;
    view.colorChooser = colorChooser;
    view.toolsWindow = toolsWindow;
    view.colorDropper = colorDropper;
    view.layerEffectsWindow = layerEffectsWindow;
    // Passed by address, like the two after it, so that the view commands and the window work on
    // the same values. startColorDropper relies on this when it reads colorScheme to restore it
    // later.
    view.colorScheme = &colorScheme;
    view.workingScheme = &workingScheme;
    view.previewOnTop = &previewOnTop;
    view.defaultColorScheme = defaultColorScheme;
    view.versionText = versionText;
    view.refreshDocumentPanels = [this] { refreshDocumentPanels(); };
    view.layoutPanels = [this] { layoutPanels(); };
    viewCommands = std::make_unique<ViewCommands>(std::move(view));
    // Runs before connectPanels so that setting the stored colours triggers none of the handlers,
    // and because connectPanels ends by copying the tools window's paint colour into the chooser.
    applyColorPreferences();
    connectPanels();
    applyPreferences();

    // The shortcut overrides look actions up by name, so the menus have to be filled first.
    buildMenus();
    applyShortcutOverrides(preferences, menus.actionsByName);
    refreshToolsWindow();
    syncReferencePositionActions();
    canvasWindow->setFocus();
    timelapse = std::make_unique<TimelapseRecorder>();
    versionNotice = std::make_unique<VersionNotice>(this, preferences);
    connectPresetAndTimelapseMenus();
    installDefaultPresets(preferences, layerEffectPresetsFolder().toStdString());
}

// Siblings created later lie above earlier ones, so the background comes first. The dropper
// overlay and the popup catcher start hidden and are raised when they are needed.
void qtMainAppWindow::buildPanels() {
    backgroundWidget = new QWidget(this);
    canvasWindow = new qtCanvasWindow(this, documents);
    layersWindow = new qtLayersWindow(this);
    panelTabs = new QTabWidget(this);
    layerEffectsWindow = new qtLayerEffectsWindow(panelTabs);
    timeline = new qtAnimationTimeline(this);
    panelTabs->addTab(layerEffectsWindow, QStringLiteral("Layer"));
    // With a single tab the bar stays hidden and the effects panel gets its space.
    panelTabs->setTabBarAutoHide(true);
    toolsWindow = new qtToolsWindow(this);
    colorChooser = new qtColorChooser(this);
    setGlobalColorChooser(colorChooser);
    colorDropper = new qtColorDropper(this);
    // Moves over the overlay reach the window only when the overlay itself receives them.
    colorDropper->setMouseTracking(true);
    colorDropper->hide();
    // An invisible button that layoutPanels stretches over the whole window. While a colour popup
    // is open it lies just beneath the popup, so a click anywhere else lands on it and closes the
    // popup.
    popupCatcher = new QPushButton(this);
    popupCatcher->setStyleSheet(
        QStringLiteral("QPushButton {background-color:transparent; border-image:none;border:0px}"));
    popupCatcher->hide();
    newProjectButton =
        new qtImageButton(this, QStringLiteral(":/img/new_document_up.png"),
                          QStringLiteral(":/img/new_document_down.png"), IMAGE_BUTTON_PUSH);
    newProjectButton->setText(QStringLiteral("New Project"));
    openProjectButton =
        new qtImageButton(this, QStringLiteral(":/img/new_document_up.png"),
                          QStringLiteral(":/img/new_document_down.png"), IMAGE_BUTTON_PUSH);
    openProjectButton->setText(QStringLiteral("Open"));

    colorChooser->setStyleSheet(panelStyleSheet(false));
    backgroundWidget->setStyleSheet(QStringLiteral("QWidget {") + darkPanelStyle() +
                                    QStringLiteral("}"));
    panelTabs->setStyleSheet(tabsStyleSheet());

    layersDivider = new qtWidgetDivider(this);
    layersDivider->setTopBottomWidget(layersWindow, panelTabs, kMinPanelHeight, kMinPanelHeight);
    panelDivider = new qtWidgetDivider(this);
    panelDivider->setLeftRightWidgets({canvasWindow},
                                      {colorChooser, layersWindow, layersDivider, panelTabs},
                                      kMinCanvasWidth, kMinPanelColumnWidth);
    timelineDivider = new qtWidgetDivider(this);
    timelineDivider->setTopBottomWidget(canvasWindow, timeline, 0, kMinTimelineHeight);
}

// Connects the panels with each other and with this window. Changes to the drawing end in
// rebuildDisplay, while changes that concern only the timeline just repaint that panel.
void qtMainAppWindow::connectPanels() {
    QObject::connect(popupCatcher, &QPushButton::clicked, this, [this] { closeColorPopup(); });
    QObject::connect(newProjectButton, &qtImageButton::buttonClicked, this,
                     [this] { newProject(); });
    QObject::connect(openProjectButton, &qtImageButton::buttonClicked, this,
                     [this] { openProject(); });
    QObject::connect(panelDivider, &qtWidgetDivider::didResizeThings, this,
                     [this] { layoutPanels(); });
    QObject::connect(canvasWindow, &qtCanvasWindow::changedCurrentLayer, this,
                     [this] { refreshDocumentPanels(); });
    QObject::connect(canvasWindow, &qtCanvasWindow::changedTransform, this,
                     [this] { timeline->update(); });
    QObject::connect(colorChooser, &qtColorChooser::requestDropperInput, this,
                     [this] { startColorDropper(); });
    // This can also fire while a document's own palette is being put into the chooser;
    // showingDocumentPalette then keeps that palette from being stored back as if the user had
    // edited it. The layout follows because the number of palette rows decides the chooser's
    // height.
    QObject::connect(colorChooser, &qtColorChooser::paletteChanged, this, [this] {
        if (!showingDocumentPalette) storeChooserPalette(documents, *colorChooser);
        layoutPanels();
        canvasWindow->rebuildDisplay(true, nullptr);
    });
    QObject::connect(toolsWindow, &qtToolsWindow::controlChanged, this,
                     [this](qtToolsWindowControlID id) { toolsControlChanged(id); });
    QObject::connect(toolsWindow, &qtToolsWindow::controlAboutToStartChanging, this,
                     [this](qtToolsWindowControlID id) { toolsControlAboutToChange(id); });
    QObject::connect(toolsWindow, &qtToolsWindow::requestColorPicker, this,
                     [this](QWidget* caller, QMRGBColor color) { showColorPopup(caller, color); });
    // Connected by name, so a misspelt signal or slot still compiles and only shows up as a
    // warning at run time.
    QObject::connect(colorChooser, SIGNAL(colorChanged()), toolsWindow, SLOT(paintColorChosen()));
    QObject::connect(toolsWindow, &qtToolsWindow::pixelScaleControlAboutToChange, this,
                     [this] { recordPixelSizeUndo(); });
    QObject::connect(layersWindow, &qtLayersWindow::changedDrawing, this, [this] {
        timeline->update();
        canvasWindow->rebuildDisplay(true, nullptr);
    });
    QObject::connect(layersWindow, &qtLayersWindow::currentLayerPreviewDrawRequest, this, [this] {
        Document* document = documents->currentDocument();
        canvasWindow->rebuildDisplay(true, document ? document->getCurrentLayer() : nullptr);
    });
    // The effects panel shows the current layer and must be reloaded for the new one. The tool
    // forgets its state too, since that may belong to the layer just left; this is skipped while
    // the tools have no document.
    QObject::connect(layersWindow, &qtLayersWindow::layerChanged, this, [this] {
        layerEffectsWindow->reloadFromLayer();
        if (canvasWindow->getToolManager()->getDocument() && canvasWindow->currentTool())
            canvasWindow->currentTool()->resetToolState();
    });
    QObject::connect(layerEffectsWindow, &qtLayerEffectsWindow::changedDrawing, this, [this] {
        timeline->update();
        canvasWindow->rebuildDisplay(true, nullptr);
    });
    QObject::connect(layerEffectsWindow, &qtLayerEffectsWindow::changedAnimation, this,
                     [this] { timeline->update(); });
    QObject::connect(layerEffectsWindow, &qtLayerEffectsWindow::requestColorPicker, this,
                     [this](QWidget* caller, QMRGBColor color) { showColorPopup(caller, color); });
    QObject::connect(timeline, &qtAnimationTimeline::playPauseClicked, this,
                     [this] { viewCommands->showPreviewWindow(); });
    QObject::connect(timeline, &qtAnimationTimeline::changedFrame, this, [this] {
        refreshDocumentPanels();
        timeline->update();
        canvasWindow->rebuildDisplay(true, nullptr);
    });
    // The chooser starts with the paint colour that applyColorPreferences has already given the
    // tools window.
    colorChooser->setColor(toolsWindow->paintColor(), false);
}

// Spreads two stored colours to everything that keeps its own: the paint colour to the tools bar,
// the canvas and new vector layers' setting, the background to the tools bar and the document
// list.
void qtMainAppWindow::applyColorPreferences() {
    const QMRGBColor paint = preferences.getColor(prefkeys::kPaintColor);
    toolsWindow->setPaintColor(paint);
    canvasWindow->setPaintColor(paint);
    layersWindow->setVectorLayerColor(paint);
    const QMRGBColor background = preferences.getColor(prefkeys::kBackgroundColor);
    toolsWindow->setBackgroundColor(background);
    documents->setBackgroundColor(background);
}

// Restores everything but the window's size, which waits for the first showEvent. Reading a key
// that is not stored yet creates it with the table's default.
void qtMainAppWindow::applyPreferences() {
    setMinimumSize(kMinimumWindowSize, kMinimumWindowSize);
    const QPoint position(preferences.get(prefkeys::kWindowX), preferences.get(prefkeys::kWindowY));
    const int panelWidth = preferences.get(prefkeys::kPanelWidth);
    // These sizes are only a starting point: layoutPanels reads the panels' current width and
    // heights as its input, so values set here carry over into the first layout.
    colorChooser->resize(panelWidth, colorChooser->height());
    layersWindow->resize(panelWidth, preferences.get(prefkeys::kLayersHeight));
    timeline->resize(timeline->width(), preferences.get(prefkeys::kTimelineHeight));
    // A position stored on another monitor setup would put the window out of reach.
    if (QGuiApplication::primaryScreen()->availableGeometry().contains(position)) move(position);

    // Button and canvas each keep their own grid state, so both are set to start in agreement.
    const bool grid = preferences.get(prefkeys::kDrawGrids);
    toolsWindow->setGridChecked(grid);
    canvasWindow->setGridVisible(grid);
    canvasWindow->setOnionSkinFramesBefore(preferences.get(prefkeys::kOnionBeforeFrames));
    canvasWindow->setOnionSkinFramesAfter(preferences.get(prefkeys::kOnionAfterFrames));
    canvasWindow->setOnionSkinTinted(preferences.get(prefkeys::kRecolorOnionSkin));
    gridLineSpacing = preferences.get(prefkeys::kGridLineSpacing);
    gridLineAlpha = preferences.get(prefkeys::kGridLineAlpha);
}

// Changes the store in memory only; the file is written when the store itself is destroyed. The
// values are read straight from the widgets, so this has to run while they still exist.
void qtMainAppWindow::writeWindowPreferences() {
    // pos() includes the window frame, as does the move() that restores it, so the stored position
    // does not drift by the frame's thickness from run to run.
    preferences.set(prefkeys::kWindowX, pos().x());
    preferences.set(prefkeys::kWindowY, pos().y());
    preferences.set(prefkeys::kWindowWidth, width());
    preferences.set(prefkeys::kWindowHeight, height());
    preferences.set(prefkeys::kPanelWidth, colorChooser->width());
    preferences.set(prefkeys::kTimelineHeight, timeline->height());
    preferences.set(prefkeys::kLayersHeight, layersWindow->height());
    preferences.set(prefkeys::kDrawGrids, toolsWindow->gridButton->checked != 0);
    preferences.set(prefkeys::kRecolorOnionSkin, canvasWindow->isOnionSkinTinted());
    preferences.set(prefkeys::kOnionBeforeFrames, canvasWindow->getOnionSkinFramesBefore());
    preferences.set(prefkeys::kOnionAfterFrames, canvasWindow->getOnionSkinFramesAfter());
    preferences.set(prefkeys::kGridLineSpacing, gridLineSpacing);
    preferences.set(prefkeys::kGridLineAlpha, gridLineAlpha);
    preferences.setColor(prefkeys::kBackgroundColor, toolsWindow->backgroundColor);
    preferences.setColor(prefkeys::kPaintColor, currentPaintColor);
}

qtMainAppWindow::~qtMainAppWindow() {
    // Recording and version notice stop first, while the window is still whole. The edit commands,
    // which hold the document list, go before the list is emptied.
    shutDown();
    writeWindowPreferences();
    editCommands.reset();
    documents->clear();
    // The panels outlive this body: none may reach a document once they are gone.
    layersWindow->document = nullptr;
    layerEffectsWindow->document = nullptr;
    timeline->setDocument(nullptr);
    // Has to stand between clear() and the delete: the list must be empty, so that the canvas
    // finds no current document to adopt, yet still exist, because the canvas asks it.
    canvasWindow->adoptCurrentDocument();
    removeAppTempFolder();
    delete documents;
    documents = nullptr;
}

// Takes the panels' current sizes as wishes, has mainWindowLayout turn them into rectangles and
// applies those. Sizes the user dragged or the preferences restored thus survive a resize of the
// window. Runs on window resize, divider moves, palette changes and the first show.
void qtMainAppWindow::layoutPanels() {
    MainWindowLayoutInput in;
    in.window = size();
    // A hidden menu bar still has a height, which would leave an empty strip at the top.
    in.menuBarHeight = menuBar()->isVisible() ? menuBar()->height() : 0;
    in.chooserWidth = colorChooser->width();
    // The chooser's height is worked out from its palette rows instead of being taken from the
    // widget, so it grows and shrinks with the palette.
    in.chooserHeight = colorChooserHeight(colorChooser->paletteRowCount(), colorChooser->swatchSize,
                                          colorChooser->itemSpacing);
    in.layersHeight = layersWindow->height();
    in.layersDividerHeight = layersDivider->height();
    in.panelDividerWidth = panelDivider->width();
    in.timelineHeight = timeline->height();
    in.timelineDividerHeight = timelineDivider->height();
    in.showTimeline = preferences.get(prefkeys::kShowTimeline);
    const MainWindowLayout layout = mainWindowLayout(in);

    popupCatcher->setGeometry(layout.whole);
    backgroundWidget->setGeometry(layout.whole);
    toolsWindow->setGeometry(layout.tools);
    colorChooser->setGeometry(layout.chooser);
    layersWindow->setGeometry(layout.layers);
    layersDivider->setGeometry(layout.layersDivider);
    panelTabs->setGeometry(layout.tabs);
    panelDivider->setGeometry(layout.panelDivider);
    canvasWindow->setGeometry(layout.canvas);
    timeline->setVisible(in.showTimeline);
    timelineDivider->setVisible(in.showTimeline);
    // A hidden timeline keeps its last geometry. Its height therefore remains available for the
    // next layout that shows it, and for writeWindowPreferences.
    if (in.showTimeline) {
        timeline->setGeometry(layout.timeline);
        timelineDivider->setGeometry(layout.timelineDivider);
    }
    // A shift by nothing still lets each divider hold its neighbours to their minimum sizes at the
    // new window size. It comes after all rectangles are set, since the dividers work on the
    // widgets' real geometry.
    panelDivider->shiftBy(0, 0);
    layersDivider->shiftBy(0, 0);
    timelineDivider->shiftBy(0, 0);

    // Uses the canvas's geometry as the dividers left it, not layout.canvas, so the buttons match
    // the area actually visible.
    const EmptyCanvasButtonPositions buttons = emptyCanvasButtonPositions(
        canvasWindow->geometry(), newProjectButton->size(), openProjectButton->size());
    newProjectButton->move(buttons.newProject);
    openProjectButton->move(buttons.openProject);
    colorDropper->setGeometry(layout.dropper);
    // The overlay must cover all panels to receive the pointer anywhere in the window.
    colorDropper->raise();
}

// The full refresh, for when another document or none has become current. A null document is
// passed on deliberately so that the panels let go of the old one; refreshDocumentPanels, by
// contrast, does nothing without a document.
void qtMainAppWindow::refreshForDocument() {
    showDocumentInPanels(documents->currentDocument());
    // Fitted before the tools receive the view; also without a document, so that no tool keeps
    // a pointer to one the list deleted.
    canvasWindow->getView().fitToWindow = true;
    canvasWindow->adoptCurrentDocument();
    refreshToolsWindow();
    syncReferencePositionActions();
    if (documents->currentDocument()) {
        // These buttons belong to the empty canvas and give way as soon as there is a document.
        newProjectButton->hide();
        openProjectButton->hide();
    }
}

void qtMainAppWindow::refreshDocumentPanels() {
    if (Document* document = documents->currentDocument()) showDocumentInPanels(document);
}

// Each panel gets its pointer before it is asked to rebuild, so that it reads the new document and
// not the previous one. The pointer may be null.
void qtMainAppWindow::showDocumentInPanels(Document* document) {
    layersWindow->document = document;
    layersWindow->rebuildRows();
    layersWindow->widgetsMayNeedResize();
    layerEffectsWindow->document = document;
    layerEffectsWindow->reloadFromLayer();
    refreshTimeline(document);
}

void qtMainAppWindow::refreshTimeline(Document* document) {
    // The timeline is given a document only when it differs from the one it has; for the same
    // document it is enough to catch up with the current frame, and only if that has moved.
    if (timeline->getDocument() != document) timeline->setDocument(document);
    if (document && timeline->getSelectedFrame() != document->animation.currentFrame)
        timeline->syncCurrentFrame();
    timeline->update();
}

// Brings the preview buttons, the scale slider and the size fields in line with the document.
// Called after code has changed the pixel size, so the slider and the fields follow each other.
void qtMainAppWindow::refreshToolsWindow() {
    const Document* document = documents->currentDocument();
    if (!document) {
        // With no document the fields show zeros, and returning here keeps the division by the
        // canvas width below from being reached.
        toolsWindow->setPixelSize(0, 0, 0, 0);
        return;
    }
    qtImageButton* preview =
        document->pixelPreview ? toolsWindow->pixelPreviewButton : toolsWindow->hdPreviewButton;
    preview->checked = 1;
    preview->updateToggleGroup();
    preview->update();
    const int pw = document->pixelWidth;
    const float inverse = 1.0f / float(document->canvasWidth);
    // The slider runs on a power curve: toolsControlChanged raises its value to
    // kPixelScaleExponent, and here the root is taken. A pixel width of 1 makes the base 0;
    // anything lower would make it negative, for which pow can return NaN, so code that sets
    // pixelWidth must keep it at 1 or more.
    const float v =
        std::pow((float(pw) * inverse - inverse) * (1.0f - inverse), 1.0f / kPixelScaleExponent);
    qtSlider* slider = toolsWindow->pixelScaleSlider;
    slider->setValue(v);
    slider->updateText();
    slider->recenterRange();
    toolsWindow->setPixelSize(pw, document->pixelHeight, document->canvasWidth,
                              document->canvasHeight);
}

// Called after a control has changed. Tool buttons are settled by the table and return early, even
// without a document; the switch handles the rest, where each case decides for itself whether it
// needs one.
void qtMainAppWindow::toolsControlChanged(qtToolsWindowControlID id) {
    Document* document = documents->currentDocument();
    for (const ToolControl& control : kToolControls) {
        if (control.id != id) continue;
        // The shapes button stands for several shapes and passes the chosen one; -1 goes with all
        // other tools.
        const int variant = control.kind == TOOL_SHAPES ? toolsWindow->shapesButton->variant : -1;
        canvasWindow->selectTool(control.kind, variant);
        return;
    }
    switch (id) {
    case qtToolsWindow::TOOLS_CONTROL_PIXEL_SCALE: {
        if (!document) return;
        // Moving the slider also switches to the pixel preview, where the new size can be seen.
        document->pixelPreview = true;
        const float s = std::pow(toolsWindow->pixelScaleSlider->value, kPixelScaleExponent);
        // The product is cut to a whole number and held to at least 1. A 640 by 480 canvas with s
        // = 0.25 gives 160 by 120; with s = 0.001 both come to 0 and are raised to 1.
        document->pixelWidth = std::max(1, int(float(document->canvasWidth) * s));
        document->pixelHeight = std::max(1, int(float(document->canvasHeight) * s));
        refreshToolsWindow();
        canvasWindow->rebuildDisplay(true, nullptr);
        return;
    }
    case qtToolsWindow::TOOLS_CONTROL_PIXEL_PREVIEW:
    case qtToolsWindow::TOOLS_CONTROL_HD_PREVIEW:
        if (!document) return;
        // Two buttons share this one flag: the pixel button sets it and the HD button clears it.
        document->pixelPreview = id == qtToolsWindow::TOOLS_CONTROL_PIXEL_PREVIEW;
        canvasWindow->rebuildDisplay(true, nullptr);
        return;
    case qtToolsWindow::TOOLS_CONTROL_PAINT_COLOR:
        // The canvas hands the colour to the current tool; no rebuild.
        canvasWindow->setPaintColor(toolsWindow->paintColor());
        layersWindow->setVectorLayerColor(toolsWindow->paintColor());
        return;
    case qtToolsWindow::TOOLS_CONTROL_BACKGROUND_COLOR:
        documents->setBackgroundColor(toolsWindow->backgroundColor);
        update();
        canvasWindow->update();
        return;
    case qtToolsWindow::TOOLS_CONTROL_PIXEL_WIDTH:
    case qtToolsWindow::TOOLS_CONTROL_PIXEL_HEIGHT: {
        if (document) {
            // Floats, because the ratio below would be cut to 0 in whole numbers. On a 320 by 200
            // canvas a typed width of 160 gives 160 / 320 * 200 = 100 for the height; a typed 0
            // gives 1 by 1.
            const float cw = float(document->canvasWidth), ch = float(document->canvasHeight);
            // The fields' validators keep the text a number in their range; anything else
            // reads as 0 and is raised to 1.
            if (id == qtToolsWindow::TOOLS_CONTROL_PIXEL_WIDTH) {
                const int pw = toolsWindow->pixelWidthEdit->text().toInt();
                document->pixelWidth = std::max(1, pw);
                document->pixelHeight = std::max(1, int(float(pw) / cw * ch));
            } else {
                const int ph = toolsWindow->pixelHeightEdit->text().toInt();
                document->pixelHeight = std::max(1, ph);
                document->pixelWidth = std::max(1, int(float(ph) / ch * cw));
            }
        }
        // Writes the resulting numbers back, so a field whose text was raised to 1 shows what
        // really applies. Without a document it resets the fields to zero.
        refreshToolsWindow();
        canvasWindow->rebuildDisplay(true, nullptr);
        return;
    }
    case qtToolsWindow::TOOLS_CONTROL_GRID:
        // Only a repaint is asked for; the picture itself has not changed and needs no rebuild.
        canvasWindow->setGridVisible(toolsWindow->gridButton->checked != 0);
        canvasWindow->update();
        return;
    }
}

// The counterpart of toolsControlChanged, called before the change. Only the background colour is
// recorded here; pixel size has its own signal, which leads to recordPixelSizeUndo. Without a
// document there is no undo stack to record on.
void qtMainAppWindow::toolsControlAboutToChange(qtToolsWindowControlID id) {
    if (id != qtToolsWindow::TOOLS_CONTROL_BACKGROUND_COLOR) return;
    Document* document = documents->currentDocument();
    if (!document) return;
    // The command is created while the list still holds its earlier colour. If the list took the
    // tools window's colour first, the command would be given that one instead.
    auto* command =
        new UndoCommandBackgroundColor(documents->backgroundColor, documents, toolsWindow);
    documents->setBackgroundColor(toolsWindow->backgroundColor);
    document->undoStack.add(command);
}

void qtMainAppWindow::recordPixelSizeUndo() {
    editCommands->recordPixelSizeUndo();
}

// Opens a second chooser for a widget that wants a colour, replacing one that is still open. It
// starts with the main chooser's palette and size at the place where the last popup was closed, or
// beside its caller if it would not fit there.
void qtMainAppWindow::showColorPopup(QWidget* caller, QMRGBColor startColor) {
    delete colorPopup;
    // The catcher is raised first and the popup above it further down. In the reverse order the
    // catcher would cover the popup and take its clicks.
    popupCatcher->raise();
    popupCatcher->show();
    colorPopup = new qtColorChooser(this);
    colorPopup->movable = true;
    colorPopup->setPalette(colorChooser->palette);
    colorPopup->setGeometry(QRect(colorPopupPosition, colorChooser->size()));
    const QRect popup = colorPopup->geometry();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. A popup at 700 that
    // is 200 wide has right() 899 and ends at 900, which already counts as outside in a window 900
    // wide.
    if (popup.left() < 0 || popup.top() < 0 || popup.right() + 1 >= width() ||
        popup.bottom() + 1 >= height()) {
        const int x = panelDivider->x() - popup.width() - 10;
        const QPoint callerTop = caller ? caller->mapTo(this, QPoint(0, 0)) : QPoint();
        const int callerHeight = caller ? caller->height() : 0;
        // Centres the popup on its caller: with the caller at 300 and 20 high, and a popup 220
        // high, y is 300 - (220 - 20) / 2 = 200. Next it is kept 10 pixels below the tools bar,
        // then 10 above the window's bottom. The bottom limit comes last and wins when there is no
        // room for both.
        int y = callerTop.y() - (popup.height() - callerHeight) / 2;
        y = std::max(y, toolsWindow->geometry().bottom() + 1 + 10);
        y = std::min(y, height() - popup.height() - 10);
        colorPopup->move(x, y);
    }
    colorPopup->raise();
    colorPopup->show();
    // Callers differ in what they offer; a missing slot simply gets no connection.
    const auto connectIfSlot = [this, caller](const char* signal, const char* slot) {
        // SLOT() puts a one-digit code in front of the signature, which connect expects but
        // indexOfSlot does not; slot + 1 skips it.
        if (caller && caller->metaObject()->indexOfSlot(slot + 1) >= 0)
            QObject::connect(colorPopup, signal, caller, slot);
    };
    connectIfSlot(SIGNAL(editingStarted()), SLOT(colorAboutToStartChanging()));
    connectIfSlot(SIGNAL(colorChanged()), SLOT(colorChosen()));
    connectIfSlot(SIGNAL(disconnecting()), SLOT(colorChooserDisconnecting()));
    QObject::connect(colorPopup, &qtColorChooser::requestDropperInput, this,
                     [this] { startColorDropper(); });
    colorPopup->setColor(startColor, false);
    colorPopup->setStyleSheet(panelStyleSheet(true));
}

// Position and palette are taken from the popup before it is deleted: the next popup opens in the
// same place, and palette edits made in it reach the main chooser. Without a popup only the
// catcher is hidden.
void qtMainAppWindow::closeColorPopup() {
    if (colorPopup) {
        colorPopupPosition = colorPopup->pos();
        colorChooser->setPalette(colorPopup->palette);
        delete colorPopup;
        colorPopup = nullptr;
    }
    popupCatcher->hide();
}

// Returns 0 when the caller must stop, 1 when the changes may be dropped and 2 when nothing is
// left to save. The dialog's answer is the index of the pressed button, and any answer other than
// 1 or 2 counts as Cancel. Callers need only compare with 0.
int qtMainAppWindow::askToSaveChanges() {
    const Document* document = documents->currentDocument();
    if (!document || !document->hasUnsavedChanges()) return 2;
    const int answer = showMessageBoxStd(this, "Do you want to save the changes to this project?",
                                         {"Cancel", "Don't Save", "Save"});
    if (answer == 1) return 1;
    // A Save that failed or was cancelled must not let the caller throw the work away.
    if (answer == 2) return saveProject() ? 2 : 0;
    return 0;
}

// Put together afresh for each command. Paths, names and the colour scheme go by address, so what
// a command changes there, such as the path after a save, is changed in the window itself.
FileCommandHost qtMainAppWindow::fileCommandHost() {
    FileCommandHost host;
    host.parent = this;
    host.documents = documents;
    host.preferences = &preferences;
    host.currentPath = &currentPath;
    host.projectName = &projectName;
    host.exportName = &exportName;
    host.colorScheme = &colorScheme;
    host.maxImageSize = kMaxImageSize;
    host.askToSaveChanges = [this] { return askToSaveChanges(); };
    host.refreshForDocument = [this] { refreshForDocument(); };
    host.rebuildDisplay = [this] { canvasWindow->rebuildDisplay(true, nullptr); };
    // The calls have to come in pairs: a hold that is not followed by a call with false leaves the
    // canvas waiting to rebuild.
    host.holdDisplay = [this](bool held) {
        if (held)
            canvasWindow->holdRebuilds();
        else
            canvasWindow->releaseRebuilds();
    };
    host.setColorManagementScheme = [this](int index) { setColorManagementScheme(index); };
    host.chooserPalette = [this] { return colorChooser->palette; };
    host.showPalette = [this](const QMArray<QMRGBColor>& palette) {
        // The flag is up exactly while the chooser takes the palette, because paletteChanged can
        // be emitted inside that call and its handler must see that the change is not the user's.
        // The chooser's result is kept so that the flag can come down before returning.
        showingDocumentPalette = true;
        const int dropped = colorChooser->setPalette(palette);
        showingDocumentPalette = false;
        layoutPanels();
        return dropped;
    };
    return host;
}

// The leading :: in this and the following wrappers reaches the free function of the same name,
// which the member would otherwise hide.
void qtMainAppWindow::newProject() {
    FileCommandHost host = fileCommandHost();
    ::newProject(host);
}

void qtMainAppWindow::openProject() {
    FileCommandHost host = fileCommandHost();
    ::openProject(host);
}

bool qtMainAppWindow::saveProject() {
    FileCommandHost host = fileCommandHost();
    return ::saveProject(host);
}

void qtMainAppWindow::exportImages(bool selectedOnly) {
    // Filled by position, so the order must match the fields of ExportHost. The colour scheme is
    // passed as a value here, the export settings by address so that they can be kept for the next
    // export.
    ExportHost host{this,         documents,        &preferences, &exportName,
                    &exportRatio, &exportLoopCount, colorScheme};
    ::exportImages(host, selectedOnly);
}

void qtMainAppWindow::openFile(const QMString& path, bool addToCurrent) {
    FileCommandHost host = fileCommandHost();
    ::openFile(host, path, addToCurrent);
}

void qtMainAppWindow::openDroppedFile(const QMString& path) {
    FileCommandHost host = fileCommandHost();
    ::openDroppedFile(host, path);
}

void qtMainAppWindow::loadLayerEffectsFile(const QMString& path) {
    ::loadLayerEffectsFile(presetCommandHost(), path.toStdString());
}

// presetsFolder stays empty, which makes the commands use the default folder, the same one the
// constructor installs the built-in presets into.
PresetCommandHost qtMainAppWindow::presetCommandHost() {
    PresetCommandHost host;
    host.parent = this;
    host.documents = documents;
    host.preferences = &preferences;
    host.refreshDocumentPanels = [this] { refreshDocumentPanels(); };
    host.rebuildDisplay = [this] { canvasWindow->rebuildDisplay(true, nullptr); };
    return host;
}

void qtMainAppWindow::importLayerEffects() {
    ::importLayerEffects(presetCommandHost());
}

void qtMainAppWindow::exportLayerEffects(bool asPreset) {
    ::exportLayerEffects(presetCommandHost(), asPreset);
}

void qtMainAppWindow::editTimelapseSettings() {
    ::editTimelapseSettings(this, preferences);
}

void qtMainAppWindow::toggleTimelapseRecording() {
    timelapse->toggleTimelapseRecording(this, preferences);
}

// closeEvent has usually stopped the recording already when the destructor comes here, so
// stopAtExit has to tolerate a second call.
void qtMainAppWindow::shutDown() {
    if (timelapse) timelapse->stopAtExit();
    if (versionNotice) versionNotice->stop();
}

void qtMainAppWindow::setColorManagementScheme(int mode) {
    viewCommands->setColorManagementScheme(mode);
}

// Does from a command what the two preview buttons do. No button was pressed, so the matching one
// is checked by hand; without a document that is the HD button.
void qtMainAppWindow::togglePixelPreview() {
    Document* document = documents->currentDocument();
    if (document) document->pixelPreview = !document->pixelPreview;
    qtImageButton* button = document && document->pixelPreview ? toolsWindow->pixelPreviewButton
                                                               : toolsWindow->hdPreviewButton;
    button->checked = 1;
    button->updateToggleGroup();
    button->update();
    canvasWindow->rebuildDisplay(true, nullptr);
}

// Takes a picture of the whole window and lets the user pick a pixel from it. The overlay is shown
// only after the grab, so it is not in the picture, and grab mode and colour scheme are put back
// as soon as the picture is taken.
void qtMainAppWindow::startColorDropper() {
    canvasWindow->setGrabMode(true);
    // The grabbed pixels must be the document's own colours, not the monitor's rendering.
    const int savedScheme = colorScheme;
    setColorManagementScheme(0);
    colorDropper->grabWidget(this);
    canvasWindow->setGrabMode(false);
    setColorManagementScheme(savedScheme);
    colorDropper->showMagnifierAt(mapFromGlobal(QCursor::pos()));
    // Without tracking, moves would arrive only while a button is held and the magnifier would
    // stand still. The focus is taken so that Escape reaches keyPressEvent and can end the
    // picking.
    setMouseTracking(true);
    setFocus();
    colorDropper->show();
    colorDropper->raise();
}

void qtMainAppWindow::hideColorDropper() {
    // The picture covers the whole window, so its memory is given back at once rather than kept
    // until the next grab.
    colorDropper->grabbedImage = QImage();
    colorDropper->hide();
    setMouseTracking(false);
}

void qtMainAppWindow::mousePressEvent(QMouseEvent* event) {
    if (!colorDropper->isVisible()) return;
    // The picture was taken of this window, so the click's position in the window is looked up in
    // it directly. An open popup gets the colour before the main chooser does; if no pixel is
    // found, the picking ends without a change.
    if (const std::optional<QMRGBColor> picked =
            grabbedPixelColor(colorDropper->grabbedImage, event->pos()))
        (colorPopup ? colorPopup : colorChooser)->setColor(*picked, true);
    hideColorDropper();
}

void qtMainAppWindow::mouseMoveEvent(QMouseEvent* event) {
    if (colorDropper->isVisible()) colorDropper->showMagnifierAt(event->pos());
}

// For selecting a tool from elsewhere than its button: the button is brought into line first, then
// the canvas switches.
void qtMainAppWindow::selectToolByButton(qtImageButton* button, int kind, int variant) {
    button->checked = 1;
    button->updateToggleGroup();
    button->update();
    canvasWindow->selectTool(kind, variant);
}

// Handles the keys that depend on the window's state and ignores all others, so that they travel
// on. Modifiers are compared as a whole: Ctrl+Shift+B is not taken for Shift+B.
void qtMainAppWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    qtCanvasTool* tool = canvasWindow->currentTool();
    if (key == Qt::Key_AsciiTilde && modifiers == Qt::ShiftModifier) {
        // Past the palette limit and whatever the palette holds, unlike the add button.
        colorChooser->palette.append(colorChooser->color);
        colorChooser->selectedSwatches = QMArray<int>();
        // Appending straight to the palette tells nobody, so the signal is sent by hand; its
        // handler stores the palette and makes room for a new row.
        emit colorChooser->paletteChanged();
        colorChooser->update();
        return;
    }
    if (key == Qt::Key_B && modifiers == Qt::ShiftModifier) {
        menus.maskBrushToolAction->trigger();
        return;
    }
    if (key == Qt::Key_V && modifiers == (Qt::ShiftModifier | Qt::AltModifier)) {
        menus.action(CMD_PASTE_LAYER_TRANSFORM)->trigger();
        return;
    }
    // Escape works in stages: it closes the dropper, else lets the tool cancel what it is doing,
    // else returns to the select tool. cancelAction is called for the pointer tool as well, since
    // the test for that tool comes after it.
    if (key == Qt::Key_Escape) {
        if (colorDropper->isVisible()) {
            hideColorDropper();
            return;
        }
        // Nothing to cancel with the pointer: the key may belong to a shortcut.
        if (!tool || tool->cancelAction() ||
            canvasWindow->getToolManager()->currentToolKind() == TOOL_POINTER) {
            event->ignore();
            return;
        }
        menus.selectToolAction->trigger();
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (tool) tool->deleteSelection(canvasWindow->getToolManager()->getDocument());
        // Accepted even when there is no tool, so the key does not travel on and trigger something
        // else.
        event->accept();
        return;
    }
    event->ignore();
}

void qtMainAppWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The size a window has before its first show is no size the user chose: a layout at it
    // would let the dividers squeeze the stored panel sizes.
    if (shownOnce) layoutPanels();
}

void qtMainAppWindow::closeEvent(QCloseEvent* event) {
    // closeRequested marks a close that the program itself asked for. A further close event that
    // finds it set, for instance while the save question is still open, is refused once and clears
    // it, so the question is not asked twice.
    if (closeRequested) {
        closeRequested = false;
        event->ignore();
        return;
    }
    // A spontaneous event comes from the window system, such as a click on the title bar's close
    // button, and does not set the mark.
    if (!event->spontaneous()) closeRequested = true;
    if (askToSaveChanges() != 0) {
        // A recording left running would lose its index and outlive the window.
        timelapse->stopAtExit();
        event->accept();
    } else {
        event->ignore();
        // The close was refused, so the mark goes; otherwise the next attempt would be turned away
        // without a question.
        closeRequested = false;
    }
}

void qtMainAppWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is welcome at this point; whether it leads to a file is decided in dropEvent, which
    // does nothing if droppedFilePath returns an empty path.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void qtMainAppWindow::dropEvent(QDropEvent* event) {
    const QString path = droppedFilePath(event->mimeData()->urls());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Converted through UTF-8 bytes, the encoding in which QMString holds paths.
    openDroppedFile(QMString(path.toUtf8().constData()));
}

void qtMainAppWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // X11 repeats show events after un-minimising; the stored size belongs to the first only.
    if (shownOnce) return;
    // Set before the resize, because resizeEvent lays out the panels only once this is true.
    shownOnce = true;
    // A stored size below the minimum, from an edited file for example, is raised to it.
    resize(std::max(preferences.get(prefkeys::kWindowWidth), kMinimumWindowSize),
           std::max(preferences.get(prefkeys::kWindowHeight), kMinimumWindowSize));
    // The size may not have changed, and then no resize event lays the panels out.
    layoutPanels();
    // Reached only on the first show, when the window that the notice belongs to is on screen.
    versionNotice->startOnce();
}
