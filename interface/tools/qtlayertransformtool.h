// The layer transform tool: handles on the current layer that move, scale and rotate it at the
// current frame with all its descendants, and move its pivot; each drag is one undo step. The
// handle geometry, the hit order and the scale arithmetic are plain functions beside it.
#pragma once

#include "core/documentlayer.h"
#include "interface/tools/qtcanvastool.h"

#include <QBrush>
#include <QPen>
#include <QPoint>

#include <optional>

// The handle points of a layer in window coordinates.
struct TransformHandles {
    // Top-left, top-right, bottom-right, bottom-left of the key-image area (a group's children).
    Point2f areaCorners[4];
    // Middles of the content rectangle's left, right, top and bottom sides.
    Point2f sideHandles[4];
    Point2f pivotHandle;
    Point2f rotationArmBase;
    Point2f rotationHandle;
    // Top-left, top-right, bottom-left, bottom-right of the content rectangle.
    Point2f contentCorners[4];
    // The layer has an extent; nothing is drawn or hit otherwise.
    bool visible = false;
};

// The window pixels between the rotation arm's base and its handle at every zoom.
constexpr int kRotationArmLength = 40;

// The handles of layer through view. isMaster: the root, which never takes its children's
// bounds as its area.
TransformHandles transformHandles(const DocumentLayer& layer, bool isMaster, const MatrixOld& view);

// Which drag a press at p starts by the handles alone, in the order rotation, corners, sides,
// pivot. Corners set both scale flags and hide the sides; the pivot counts only without a scale
// flag or rotation.
struct TransformHandleHit {
    bool rotating = false;
    bool scalingX = false;
    bool scalingY = false;
    bool movingPivot = false;
};
TransformHandleHit hitTransformHandles(const TransformHandles& handles, Point2f p, float radius);

// The factor of one scale step: the distance of the mouse d from the pivot over that of the
// previous position. None when either lies within half a window pixel of the pivot or the
// quotient is not finite, so that a scale never becomes zero, infinite or NaN.
std::optional<float> scaleStepFactor(Point2f pivot, Point2f last, Point2f d);

// What a descendant's scale is multiplied by when its ancestor's scale is multiplied by f on the
// dragged axes. With one axis the factor goes to the descendant's axis that lies along it by
// their rotation difference (a child turned 90 degrees stretches along its own y axis).
Point3f descendantScaleFactors(float f, bool scalingX, bool scalingY, float ancestorRotation,
                               float descendantRotation);

// A rotation on the absolute 15-degree steps that Shift gives.
float snappedRotation(float degrees);

class qtLayerTransformTool : public qtCanvasTool {
    Q_OBJECT

public:
    explicit qtLayerTransformTool(QWidget* parent);
    ~qtLayerTransformTool() override;

    bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    void prepareForPaint(Document* document, MatrixOld view) override;

    const TransformHandles& getHandles() const { return handles; }
    bool isMoving() const { return moving; }
    bool isRotating() const { return rotating; }
    bool isScalingX() const { return scalingX; }
    bool isScalingY() const { return scalingY; }
    bool isMovingPivot() const { return movingPivot; }
    bool isUndoPending() const { return undoPending; }

signals:
    void changedDrawing();
    void changedTransform();
    void changedCurrentLayer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void computeHandles(Document* document, const MatrixOld& view);
    // d in window coordinates; true when the layer moved.
    bool moveBy(DocumentLayer& layer, Point2f d, const MatrixOld& view, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers);
    // false when the step was skipped by the guard.
    bool scaleBy(DocumentLayer& layer, Point2f d);
    void rotateTo(DocumentLayer& layer, Point2f d, Qt::KeyboardModifiers modifiers);

    TransformHandles handles;
    QPoint lastPos;
    QPoint pressPos;
    LayerTransform pressTransform;
    bool moving = false;
    bool rotating = false;
    bool scalingX = false;
    bool scalingY = false;
    bool movingPivot = false;
    bool undoPending = false;
    QPen pen;
    QBrush brush;
};
