// The central canvas widget: the current document of the shared list composed into a display
// image (onion skin, reference layers, display colour transform) and painted scaled by its
// view, with tiling, outline, pixel grid and the coordinates label. Painting only scales the
// stored images; rebuildDisplay recomposes them. The tool manager lies over it; mouse, wheel,
// enter and leave events go to the current tool first, and what it declines pans or zooms.
#pragma once

#include "core/documentlayer.h"
#include "interface/canvas/canvasview.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/vectorshape.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class Document;
class DocumentList;
class QLabel;
class QTimer;
class qtCanvasTool;
class qtToolManager;
struct QMRGBColor;

// What one reference layer looked like when the reference image was drawn. Keyed by the layer's
// id, which no other layer of the process ever gets: a pointer could be reused by a layer of
// the next document. visible is kept but not compared.
struct ReferenceLayerState {
    std::int64_t layer = 0;
    float opacity = 1.0f;
    bool visible = true;
    LayerTransform transform;
    VectorShape shape;

    bool sameDrawing(const ReferenceLayerState& other) const;
};
ReferenceLayerState referenceLayerState(const DocumentLayer& layer);

class qtCanvasWindow : public QWidget {
    Q_OBJECT

public:
    qtCanvasWindow(QWidget* parent, DocumentList* documents);
    ~qtCanvasWindow() override;

    void rebuildDisplay(bool update, DocumentLayer* soloLayer);
    // While held, rebuildDisplay only notes that a rebuild is due; the last release runs that
    // one rebuild (with an update when any call asked for one). A command whose steps each
    // refresh the display, as opening a project does, so recomposes once. Holds nest.
    void holdRebuilds();
    void releaseRebuilds();
    // Makes the tool of a CanvasToolKind current (variant 1 is the shapes tool's circle) and
    // sets the canvas cursor; any other number only sets the cursor.
    void selectTool(int kind, int variant);
    void setPaintColor(const QMRGBColor& color);
    // The area-select tool's selection as a one-channel mask of the working size while that tool
    // is current; else a 0 x 0 mask.
    IntImage selectionMask() const;
    // Zoom preset n: one shown pixel covers n window pixels; rebuilds at once.
    void setZoom(float n);
    // The Zoom In and Zoom Out commands: about the widget's centre, clamped, rebuilt later.
    void zoomBy(float factor);
    // The Fit command: fits and rebuilds at once.
    void fitToView();
    void setOnionSkinEnabled(bool on);
    bool isOnionSkinEnabled() const { return onionSkinEnabled; }
    void setOnionSkinTinted(bool on);
    bool isOnionSkinTinted() const { return onionSkinTinted; }
    void setOnionSkinFramesBefore(int count);
    int getOnionSkinFramesBefore() const { return onionFramesBefore; }
    void setOnionSkinFramesAfter(int count);
    int getOnionSkinFramesAfter() const { return onionFramesAfter; }
    void setGridVisible(bool on);
    bool isGridVisible() const { return gridVisible; }
    // After the main window changed the current document or its canvas size.
    void adoptCurrentDocument();
    // Shown without colour transform and overlays while the dropper grabs the window's pixels.
    void setGrabMode(bool on);
    bool isGrabMode() const { return grabMode; }
    // The user's colour-management scheme for the display.
    void setDisplayColorScheme(int scheme);
    const ColorManager& getDisplayColorManager() const { return displayColorManager; }

    CanvasView& getView() { return view; }
    const CanvasView& getView() const { return view; }
    // Null while nothing is shown.
    const IntImage* getComposite() const { return composite.get(); }
    const QImage* getDisplayImage() const { return displayImage.get(); }
    const QImage* getReferenceImage() const { return referenceImage.get(); }
    const std::vector<ReferenceLayerState>& getReferenceCache() const { return referenceCache; }
    QTimer* getUpdateTimer() const { return updateTimer; }
    QLabel* getCoordinatesLabel() const { return coordinatesLabel; }
    qtToolManager* getToolManager() const { return toolManager; }
    qtCanvasTool* currentTool() const;
    // Rebuilds since construction, so that callers can tell a synchronous rebuild happened.
    int getRebuildCount() const { return rebuildCount; }

signals:
    void changedCurrentLayer();
    void startingPaintStroke();
    void changedTransform();

public slots:
    void subwindowChangedDrawingRect(QRectF subRect);
    void subwindowChangedDrawing();
    void updateDisplayTimerFired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Document* currentDocument() const;
    void composeFrames(Document& document, DocumentLayer* layerToRender);
    void rebuildReferenceImage(Document& document);
    void releaseImages();
    // working to monitor unless grab mode or a scheme without conversion
    void convertForDisplay(IntImage& image) const;
    QColor displayedBackground() const;
    void updateCoordinatesLabel(const QPoint& position);
    // The current document while the event goes to the tool: not with Alt alone.
    Document* toolDocument(Qt::KeyboardModifiers modifiers) const;

    int viewportBorder = 10;
    int referenceImageSize = 2048;
    float penWidth = 1.0f;
    int updateDelay = 500;
    DocumentList* documents = nullptr;
    std::unique_ptr<IntImage> composite;
    std::unique_ptr<QImage> displayImage;
    std::unique_ptr<QImage> referenceImage;
    CanvasView view;
    QPointF lastMousePos;
    qtToolManager* toolManager = nullptr;
    QTimer* updateTimer = nullptr;
    QLabel* coordinatesLabel = nullptr;
    bool onionSkinEnabled = false;
    bool onionSkinTinted = false;
    int onionFramesBefore = 1;
    int onionFramesAfter = 1;
    bool gridVisible = true;
    bool grabMode = false;
    ColorManager displayColorManager;
    std::vector<ReferenceLayerState> referenceCache;
    // The onion frames' render target, kept between rebuilds.
    IntImage onionScratch;
    int rebuildCount = 0;
    int rebuildHolds = 0;
    bool heldRebuild = false;
    bool heldUpdate = false;
};
