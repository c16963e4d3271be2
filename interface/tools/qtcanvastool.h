// The interface every canvas tool implements: a transparent overlay over the canvas that draws
// its own outlines and handles and receives the canvas's input through fixed virtual calls, plus
// the layer geometry the tools share (layer-to-window mapping, outlines, hit tests and picking).
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/point.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

class Document;
class DocumentLayer;
class QEvent;
class QMouseEvent;
class QWheelEvent;
struct QMRGBColor;

// The numbers the canvas's selectTool and the tool manager's currentToolKind use.
enum CanvasToolKind {
    TOOL_POINTER = 0,
    TOOL_PAINT = 1,
    TOOL_MASK_PAINT = 2,
    TOOL_ERASE = 3,
    TOOL_TRANSFORM = 4,
    TOOL_PENCIL = 5,
    TOOL_FILL = 6,
    TOOL_SHAPES = 7,
    TOOL_CURVES = 8,
    TOOL_AREA_SELECT = 9,
};

// The canvas cursor for a kind: the arrow without a document and for the tools that use the
// system's cursor, blank for the tools that draw their own (and for kinds no tool has).
Qt::CursorShape canvasCursorForKind(int kind, bool hasDocument);

// Every mouse and wheel call gets the Qt event, the current document (never null when the
// canvas calls) and a copy of the view's canvas-to-window matrix. The base does nothing and
// declines everything, so a plain qtCanvasTool lets every drag pan.
class qtCanvasTool : public QWidget {
    Q_OBJECT

public:
    explicit qtCanvasTool(QWidget* parent);
    ~qtCanvasTool() override;

    virtual void setDocument(Document* document, MatrixOld view);
    virtual void resetToolState();
    // true: the canvas does not zoom.
    virtual bool canvasWheelEvent(QWheelEvent* event, Document* document, MatrixOld view);
    virtual bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view);
    virtual bool canvasMouseDoubleClickEvent(QMouseEvent* event, Document* document,
                                             MatrixOld view);
    virtual bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view);
    // true: the canvas does not pan.
    virtual bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view);
    // Before the canvas paints (document may be null): outlines and handles to window points.
    virtual void prepareForPaint(Document* document, MatrixOld view);
    virtual void paintColorChanged(Document* document, const QMRGBColor& color);
    virtual void canvasEnterEvent(QEvent* event, Document* document);
    virtual void canvasLeaveEvent(QEvent* event, Document* document);
    // Escape. false: nothing to cancel, the main window selects the pointer tool.
    virtual bool cancelAction();
    // Backspace and Delete; true accepts the key.
    virtual bool deleteSelection(Document* document);
    virtual void activateTool(Document* document);
    virtual void deactivateTool();
    virtual void growBrush();
    virtual void shrinkBrush();

    // Layer-local point to window point: the layer's transform at its current frame about its
    // key-image centre, then the view. The matrix the layer is drawn with, so outlines match.
    static MatrixOld layerToWindowMatrix(const DocumentLayer& layer, const MatrixOld& view);
    static QPointF layerPointToWindow(const MatrixOld& view, const DocumentLayer& layer,
                                      Point2f point);
    // NaN coordinates when the layer maps nowhere (a zero scale): such a point hits nothing.
    static Point2f windowToLayerPoint(const MatrixOld& view, const DocumentLayer& layer,
                                      QPointF point);
    // The key-image areas of every descendant, in the layer's own local space (x, y and z).
    // false when no descendant has an area.
    static bool childrenBoundsInLayer(const DocumentLayer& layer, Point3f& min, Point3f& max);
    // Window points: the current layer's key-image area corners (min x, min y), (max x, min y),
    // (max x, max y), (min x, max y), then with withContent the content rectangle's corners in
    // the same order (the area's again while the layer has no content). Empty without a
    // document or a current layer.
    static QMArray<Point2f> currentLayerOutline(Document* document, const MatrixOld& view,
                                                bool withContent);
    // Whether the window point (x, y) lies on the layer's content rectangle (its area when it has
    // no content), inclusive and one unit beyond the maximum. On a hit of a bitmap layer opaque
    // receives whether the pixel there has alpha. With recurse and no hit, the descendants in
    // tree order; the first hit counts.
    static bool hitTestLayer(float x, float y, Document* document, DocumentLayer* layer,
                             const MatrixOld& view, bool* opaque, bool recurse);
    // The layer under the window point: the current group while the point falls on one of its
    // descendants; else, searching layers (index 0 first) with each one's children before it and
    // hidden layers skipped with their subtrees, the first opaque hit, or failing that the first
    // plain one. opaque says which it was.
    static DocumentLayer* layerUnderPoint(float x, float y, Document* document,
                                          const QMArray<DocumentLayer*>& layers,
                                          const MatrixOld& view, bool* opaque);

protected:
    QColor highlightColor{79, 156, 204, 255};
    QColor whiteColor{255, 255, 255, 255};
    QColor redColor{255, 0, 0, 255};
    float penWidth = 1.0f;
    float handleRadius = 5.0f;
    float nodeRadius = 5.0f;
    float controlPointRadius = 3.5f;
    float hitRadius = 7.0f;
};
