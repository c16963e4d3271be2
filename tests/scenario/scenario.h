// The scripted first hour of a new user against the real main window: each step a public
// method, driven as a person would (keys, shortcuts, mouse on the real widgets, menu entries
// through the shortcut map's actions) and checked with gtest expectations, so that a caller can
// take screenshots, record a time-lapse or export between the steps.
#pragma once

#include "std_core/graphics/intimage.h"
#include "std_core/graphics/point.h"
#include "support/dialoganswerer.h"
#include "support/tempfolder.h"

#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Document;
class DocumentLayer;
class QAction;
class QWidget;
class qtMainAppWindow;

// Points the editor's data, configuration and cache folders at a temporary folder for its
// lifetime, restores them after, and drops this process's temporary root. The preferences say
// that this version's what's-new box was seen, so no box appears unasked.
class ScenarioHome {
public:
    ScenarioHome();
    ~ScenarioHome();
    ScenarioHome(const ScenarioHome&) = delete;
    ScenarioHome& operator=(const ScenarioHome&) = delete;

    const TempFolder& temp() const { return temp_; }
    std::string preferencesPath() const;

private:
    TempFolder temp_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class Scenario {
public:
    // The canvas side in pixels, the pixel ratio, and so the canvas side in document units.
    static constexpr int kPixels = 32;
    static constexpr int kRatio = 8;
    static constexpr int kCanvas = kPixels * kRatio;

    // The environment, the answerer, then the window built and shown as main builds it.
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // 1. New Project through its size dialog: dynamic, 32 x 32, ratio 8.
    void newProject();
    // 2. Brush, pencil, a Shift line and a fill on the first layer, each one undo step.
    void paintFirstLayer();
    // 3. A low-resolution pixel layer with a rectangle and a Shift circle; a vector layer with
    // a closed, filled three-node curve.
    void drawShapesAndCurve();
    // 4. An area selection on the shapes layer moved by a drag; Undo and Redo of the move.
    void moveSelection();
    // 5. In the layers window: rename, reorder by drag, nest, visibility, duplicate.
    void editLayers();
    // 6. Outline and Glow from the add-effect menu, the Glow keyed on at frame 2 only, a preset
    // from the Effect Presets menu. Adds the frames the key needs (three).
    void addEffects();
    // 7. A frame duplicated (four frames), 4 fps and ping-pong typed and chosen in the settings
    // panel, an image key per frame painted differently.
    void buildTimeline();
    // 8. Copy, Paste, Add All Document Colours, Undo of the paste and Redo.
    void copyPasteAndColours();
    // 9. Save As with a name typed without extension.
    void saveAs();
    // 10. Reopen through Open Recent; the dump and every frame's render as before.
    void reopen();
    // Steps 1 to 10 in order, stopping at the first fatal failure.
    void runAll();

    qtMainAppWindow& window() { return *window_; }
    ScriptedDialogAnswerer& answerer() { return answerer_; }
    const ScenarioHome& home() const { return home_; }
    Document* document() const;
    // The project file step 9 wrote ("…/My Project.snf").
    const std::string& savedPath() const { return savedPath_; }
    // The canonical dump of the document as saved (the save records the colour-management
    // choice in it) and each frame's render at the pixel size, taken just before saving.
    const std::string& dumpBeforeSave() const { return dumpBeforeSave_; }
    const std::vector<IntImage>& rendersBeforeSave() const { return rendersBeforeSave_; }
    // A pixel (document pixel coordinates of the 32 x 32 render) where the Glow keyed at frame 2
    // shows, and at frame 0 does not.
    static constexpr int kGlowPixelX = 7;
    static constexpr int kGlowPixelY = 1;

    // Each frame rendered at the pixel size, as the exports render them.
    std::vector<IntImage> renderFrames() const;
    // A document point (canvas units) in canvas-window coordinates, through the view's matrix.
    QPoint canvasPoint(Point2f documentPoint) const;
    // The centre of a document pixel of the 32 x 32 grid, in canvas-window coordinates.
    QPoint pixelPoint(float px, float py) const;

private:
    QAction* action(const char* text) const;
    // Triggers a menu entry through the shortcut map's actions; false when no such entry.
    bool trigger(const char* text);
    // The key as the user presses it on the canvas: shortcuts reach the menu actions.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void mouse(QWidget* widget, int type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Press, moves and release on the canvas with the left button.
    void drag(const std::vector<QPoint>& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(QPoint point);
    int rebuilds() const;
    int undoSteps() const;
    // A press on the layer's row in the layers window, making it current.
    void pickLayer(DocumentLayer* layer);
    // A left click on the timeline's number cell of the frame.
    void pickFrame(int frame);

    ScenarioHome home_;
    ScriptedDialogAnswerer answerer_;
    std::unique_ptr<qtMainAppWindow> window_;
    // New layers are all called "Layer": the steps know them by what they hold.
    DocumentLayer* paint_ = nullptr;
    DocumentLayer* shapes_ = nullptr;
    DocumentLayer* vector_ = nullptr;
    std::string savedPath_;
    std::string dumpBeforeSave_;
    std::vector<IntImage> rendersBeforeSave_;
};
