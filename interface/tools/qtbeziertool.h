// The curve tool: draws and edits the bezier curves of the current vector layer in layer-local
// coordinates (new curves, extending, closing, joining, inserting, selecting and dragging nodes
// and handles with snapping), with context menus on nodes, handles and empty space. Every press
// and every menu edit is one undo step, a snapshot of the layer's shape.
#pragma once

#include "interface/tools/qtcanvastool.h"
#include "std_core/graphics/curve.h"

#include <QMenu>
#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameImageDataVector;
class QAction;

// What a press does next; recomputed by every move without a button.
enum CurveToolState {
    CURVE_STATE_EXTEND = 0,
    CURVE_STATE_EDIT = 1,
    CURVE_STATE_EDIT_AFTER_JOIN = 2,
    CURVE_STATE_JOIN = 3,
    CURVE_STATE_INSERT = 4,
    CURVE_STATE_NEW = 5,
};

// A node or an element of a curve. Elements of a curve of n nodes: node l is l, its in-handle
// n + l, its out-handle 2n + l. Only indices are kept: undo and redo replace the shape's curve
// list under the tool at any time.
struct CurveNodeRef {
    std::int64_t index = -1;
    std::int64_t curve = -1;
    bool operator==(const CurveNodeRef&) const = default;
};

class qtBezierTool : public qtCanvasTool {
    Q_OBJECT

public:
    explicit qtBezierTool(QWidget* parent);
    ~qtBezierTool() override;

    void setDocument(Document* document, MatrixOld view) override;
    void resetToolState() override;
    bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    // true whenever the current layer is a vector layer.
    bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    void prepareForPaint(Document* document, MatrixOld view) override;
    void paintColorChanged(Document* document, const QMRGBColor& color) override;
    // false with an empty selection; otherwise clears it.
    bool cancelAction() override;
    void activateTool(Document* document) override;
    void deactivateTool() override;

    bool isNodeSelected(std::int64_t node, std::int64_t curve) const;
    // Only clears the selection when either index is -1.
    void selectOnlyNode(std::int64_t node, std::int64_t curve);
    void addNodeToSelection(std::int64_t node, std::int64_t curve);

    CurveToolState getState() const { return state; }
    std::int64_t getHoverElement() const { return hoverElement; }
    std::int64_t getHoverCurve() const { return hoverCurve; }
    const std::vector<CurveNodeRef>& getSelectedNodes() const { return selectedNodes; }
    std::int64_t getInsertCurve() const { return insertCurve; }
    float getInsertPosition() const { return insertPosition; }
    bool isDragging() const { return dragging; }
    bool isJustCreated() const { return justCreated; }
    const std::vector<Curve>& getDisplayCurves() const { return displayCurves; }

signals:
    void changedDrawing();
    // The first curve was added to a shape that had none.
    void changedLayers();

public slots:
    void menuTriggered(QAction* mAct);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clearToolState();
    // Drops selected nodes and a hover that the shape no longer has.
    void dropStaleIndices(const FrameImageDataVector& data);
    void hover(const FrameImageDataVector& data, float r, bool shift);
    void drag(Document& document, DocumentLayer& layer, FrameImageDataVector& data, bool shift);
    bool pressEdit(Document& document, FrameImageDataVector& data, bool shift);
    void rightPress(QMouseEvent* event, Document& document, FrameImageDataVector& data);
    // The edit a menu entry stands for, on the shape the menu was opened on; false when that
    // shape is no longer current or the target is gone.
    bool runMenuAction(QAction* action);
    void finishPointEdit(FrameImageDataVector& data);

    std::vector<Curve> displayCurves;
    CurveToolState state = CURVE_STATE_NEW;
    bool justCreated = false;
    std::int64_t hoverElement = -1;
    std::int64_t hoverCurve = -1;
    std::vector<CurveNodeRef> selectedNodes;
    std::vector<CurveNodeRef> menuTarget; // at most one entry
    FrameImageDataVector* menuShape = nullptr;
    Document* menuDocument = nullptr;
    float insertPosition = 0.0f;
    std::int64_t insertCurve = -1;
    // The segment and t behind insertPosition, kept apart: s + t rounded to a float may reach
    // the next integer, a segment the curve does not have.
    std::size_t insertSegment = 0;
    float insertT = 0.0f;
    bool dragging = false;
    QPointF mouseWindowPos;
    Point2f mouseLayerPos;
    QMenu nodeMenu;
    Curve curveClipboard;
    QMenu handleMenu;
    QMenu pasteMenu;

    QAction* sharpAction = nullptr;
    QAction* smoothAction = nullptr;
    QAction* noHandlesAction = nullptr;
    QAction* deleteNodeAction = nullptr;
    QAction* breakAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* deleteCurveAction = nullptr;
    QAction* removeHandleAction = nullptr;
    QAction* pasteAction = nullptr;
};
