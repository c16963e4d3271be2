// Handles, hit order and drags of the layer transform tool. Layers carry canvas-space transforms
// of their own, so every descendant is moved, scaled and turned explicitly about the point of its
// own space that lies on the current layer's pivot.
#include "interface/tools/qtlayertransformtool.h"

#include "core/document.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr float kScaleGuardPixels = 0.5f;
constexpr double kDegreesPerRadian = 57.295779513082195;
// Tied to the factor in snappedRotation, which is one divided by this step; change both together.
constexpr float kRotationStep = 15.0f;

Point2f toPoint(QPoint p) {
    return {float(p.x()), float(p.y())};
}

// Run on mapped points before they are written to a layer, because a NaN stored in a pivot or an
// offset would carry over into every later step of the drag.
bool isFinite(Point2f p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The canvas point of the layer's local point p.
Point2f canvasPointOf(const DocumentLayer& layer, Point3f p) {
    // With the default matrix as view, window coordinates are canvas coordinates, so the shared
    // window mapping serves here unchanged. The z of p is dropped.
    const QPointF q = qtCanvasTool::layerPointToWindow(MatrixOld(), layer, Point2f{p.x, p.y});
    return {float(q.x()), float(q.y())};
}

// The local point of a descendant that lies on canvas point p; NaN when it maps nowhere.
Point3f localPointOf(const DocumentLayer& layer, Point2f p) {
    const Point2f q = qtCanvasTool::windowToLayerPoint(MatrixOld(), layer, QPointF(p.x, p.y));
    return {q.x, q.y, 0.0f};
}

// Starts at the children, so the layer itself is not in the list and callers have to transform it
// separately.
QMArray<DocumentLayer*> descendantsOf(DocumentLayer& layer) {
    return flattenLayerList(layer.children);
}

} // namespace

// Builds two rectangles in the layer's local space, area and content, and maps their points
// through one matrix, so the handles turn and stretch with the layer.
TransformHandles transformHandles(const DocumentLayer& layer, bool isMaster,
                                  const MatrixOld& view) {
    TransformHandles h;
    const Point3f pivot = layer.getPivot();
    Point3f areaMin = layer.getKeyImageAreaMin(), areaMax = layer.getKeyImageAreaMax();
    // An empty area means that the key image gives no extent, as with a group; the bounds of the
    // children then stand in for it.
    if (areaMin == areaMax && !isMaster)
        qtCanvasTool::childrenBoundsInLayer(layer, areaMin, areaMax);
    Point3f contentMin = layer.getKeyImageContentMin(), contentMax = layer.getKeyImageContentMax();
    // Content without both a width and a height would put handles on top of each other, so the
    // area takes its place. The negated comparisons also catch NaN.
    if (!layer.keyImageHasContent() || !(contentMax.x - contentMin.x > 0.0f) ||
        !(contentMax.y - contentMin.y > 0.0f)) {
        contentMin = areaMin;
        contentMax = areaMax;
    }
    // One extent is enough: an area 100 wide and 0 high still shows its handles.
    h.visible = areaMax.x - areaMin.x > 0.0f || areaMax.y - areaMin.y > 0.0f;

    // The middles are taken in local space, before mapping, so the side handles stay on the
    // middles of the sides when the layer is turned.
    const float cx = (contentMin.x + contentMax.x) * 0.5f;
    const float cy = (contentMin.y + contentMax.y) * 0.5f;
    const MatrixOld m = qtCanvasTool::layerToWindowMatrix(layer, view);
    auto map = [&](float x, float y) { return m.transformPoint(Point2f{x, y}); };
    h.areaCorners[0] = map(areaMin.x, areaMin.y);
    h.areaCorners[1] = map(areaMax.x, areaMin.y);
    h.areaCorners[2] = map(areaMax.x, areaMax.y);
    h.areaCorners[3] = map(areaMin.x, areaMax.y);
    h.sideHandles[0] = map(contentMin.x, cy);
    h.sideHandles[1] = map(contentMax.x, cy);
    h.sideHandles[2] = map(cx, contentMin.y);
    h.sideHandles[3] = map(cx, contentMax.y);
    h.pivotHandle = map(pivot.x, pivot.y);
    h.rotationArmBase = map(cx, contentMin.y);
    h.contentCorners[0] = map(contentMin.x, contentMin.y);
    h.contentCorners[1] = map(contentMax.x, contentMin.y);
    // The content corners run row by row, unlike the area corners, which run around the rectangle;
    // paintEvent depends on this order.
    h.contentCorners[2] = map(contentMin.x, contentMax.y);
    h.contentCorners[3] = map(contentMax.x, contentMax.y);
    // Towards the layer's local top, but always the same length on the screen.
    const Point2f arm =
        normalized(map(cx, contentMin.y - float(kRotationArmLength)) - h.rotationArmBase);
    // For a layer turned 90 degrees clockwise with the arm's base at (200, 100), arm is (1, 0) and
    // the handle lands at (240, 100), whatever the zoom.
    h.rotationHandle = h.rotationArmBase + arm * float(kRotationArmLength);
    return h;
}

TransformHandleHit hitTransformHandles(const TransformHandles& h, Point2f p, float radius) {
    TransformHandleHit hit;
    if (!h.visible) return hit;
    // A distance of exactly radius still counts as a hit.
    auto near = [&](Point2f q) { return length(q - p) <= radius; };
    if (near(h.rotationHandle)) {
        hit.rotating = true;
    } else {
        bool corner = false;
        for (const Point2f& q : h.contentCorners) corner = corner || near(q);
        if (corner) {
            hit.scalingX = hit.scalingY = true;
        } else {
            // On a small layer a handle of each pair can lie within the radius. Both flags are
            // then set and the drag scales both axes, as a corner does.
            hit.scalingY = near(h.sideHandles[2]) || near(h.sideHandles[3]);
            hit.scalingX = near(h.sideHandles[0]) || near(h.sideHandles[1]);
        }
    }
    if (!hit.scalingX && !hit.scalingY && !hit.rotating) hit.movingPivot = near(h.pivotHandle);
    return hit;
}

// Only distances count, not directions, so dragging across to the other side of the pivot never
// mirrors the layer. With the pivot at (0, 0), going from (100, 0) to (110, 0) gives 1.1.
std::optional<float> scaleStepFactor(Point2f pivot, Point2f last, Point2f d) {
    const float now = length(d - pivot), before = length(last - pivot);
    // Written as negated comparisons so that NaN distances are refused too.
    if (!(now >= kScaleGuardPixels) || !(before >= kScaleGuardPixels)) return std::nullopt;
    const float f = now / before;
    if (!std::isfinite(f) || !(f > 0.0f)) return std::nullopt;
    return f;
}

Point3f descendantScaleFactors(float f, bool scalingX, bool scalingY, float ancestorRotation,
                               float descendantRotation) {
    // When both axes grow alike the angle between the layers makes no difference.
    if (scalingX && scalingY) return {f, f, f};
    if (!scalingX && !scalingY) return {1.0f, 1.0f, 1.0f};
    // Folded into 0..90 degrees: rotations of any size, so a turn of 360 counts as none.
    float a = std::fmod(std::fabs(ancestorRotation - descendantRotation), 180.0f);
    // An infinite or NaN rotation leaves no usable angle and is treated as no turn.
    if (!std::isfinite(a)) a = 0.0f;
    // The axes of a rectangle coincide again after half a turn, so a difference of 350 degrees
    // becomes 170 and then 10.
    if (a > 90.0f) a = 180.0f - a;
    // The share of a quarter turn, from 0 at 0 degrees to about 1 at 90. With f = 1.5 on x, a
    // child at 0 degrees gets (1.5, 1), one at 90 gets (1, 1.5) and one at 45 gets 1.25 on both
    // axes.
    const float w = a * 0.011111111f;
    const float g = f - 1.0f;
    const float along = (1.0f - w) * g + 1.0f, across = w * g + 1.0f;
    return scalingX ? Point3f{along, across, 1.0f} : Point3f{across, along, 1.0f};
}

// Rounds to the nearest step: 37 degrees gives 30 and 38 gives 45.
float snappedRotation(float degrees) {
    return std::round(degrees * 0.06666667f) * kRotationStep;
}

qtLayerTransformTool::qtLayerTransformTool(QWidget* parent)
    : qtCanvasTool(parent), pen(highlightColor, int(penWidth)),
      brush(whiteColor, Qt::SolidPattern) {
    pen.setCosmetic(true);
}

qtLayerTransformTool::~qtLayerTransformTool() = default;

void qtLayerTransformTool::computeHandles(Document* document, const MatrixOld& view) {
    // Reset first, so that without a document or a current layer the handles are invisible and can
    // be neither drawn nor hit.
    handles = TransformHandles();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (layer) handles = transformHandles(*layer, layer == &document->master, view);
}

void qtLayerTransformTool::prepareForPaint(Document* document, MatrixOld view) {
    computeHandles(document, view);
}

bool qtLayerTransformTool::canvasMousePressEvent(QMouseEvent* event, Document* document,
                                                 MatrixOld view) {
    lastPos = pressPos = event->pos();
    if (!document) return false;
    moving = rotating = scalingX = scalingY = movingPivot = false;
    const Point2f p = toPoint(pressPos);
    DocumentLayer* layer = document->getCurrentLayer();
    if (layer) {
        // The state at the press is the base for rotateTo, which works from the total angle, and
        // for the axis lock in moveBy.
        pressTransform = layer->getTransformAt(-1);
        // The handles of the state being pressed, whether or not a paint came in between.
        computeHandles(document, view);
        const TransformHandleHit hit = hitTransformHandles(handles, p, hitRadius);
        rotating = hit.rotating;
        scalingX = hit.scalingX;
        scalingY = hit.scalingY;
        movingPivot = hit.movingPivot;
        if (!scalingX && !scalingY) {
            if (rotating) {
                undoPending = true;
                return true;
            }
            // The current layer keeps a press that hits it even if another layer lies above, so
            // that a covered layer can be dragged; the release handler deals with plain clicks.
            if (!movingPivot && hitTestLayer(p.x, p.y, document, layer, view, nullptr, false))
                moving = true;
        }
    }
    // Neither a handle nor the current layer was hit, so the press picks the layer under it, which
    // the same drag can then move.
    if (!moving && !rotating && !scalingX && !scalingY && !movingPivot) {
        DocumentLayer* picked =
            layerUnderPoint(p.x, p.y, document, document->master.children, view, nullptr);
        if (!picked) return false;
        document->setCurrentLayer(picked);
        emit changedDrawing();
        if (picked != layer) emit changedCurrentLayer();
        moving = true;
        // A Shift move keeps the offset of the layer it moves.
        pressTransform = picked->getTransformAt(-1);
    }
    undoPending = true;
    return true;
}

bool qtLayerTransformTool::canvasMouseMoveEvent(QMouseEvent* event, Document* document,
                                                MatrixOld view) {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return false;
    // Recorded before the first change of the drag, so the step holds the state from before it;
    // with the flag cleared, later moves join the same step.
    if (undoPending) {
        document->recordLayerTransformUndo();
        undoPending = false;
    }
    const Point2f d = toPoint(event->pos());
    bool keepLastPos = false;
    if (movingPivot) {
        const Point2f local = windowToLayerPoint(view, *layer, QPointF(d.x, d.y));
        // A view or layer transform that cannot be inverted leaves the pivot where it was.
        if (isFinite(local)) {
            layer->pivot = local;
            layer->customPivot = true;
            emit changedDrawing();
        }
    }
    // After a skipped step lastPos stays at the last accepted position, so no scaling is lost.
    // With the pivot at 0, moving from 10 to 0 and on to 5 skips the 0 and then gives 5 / 10 =
    // 0.5.
    if ((scalingX || scalingY) && !scaleBy(*layer, d)) keepLastPos = true;
    if (rotating) rotateTo(*layer, d, event->modifiers());
    const bool moved = moving && moveBy(*layer, d, view, event->buttons(), event->modifiers());
    if (!keepLastPos) lastPos = event->pos();
    return movingPivot || scalingX || scalingY || rotating || moved;
}

bool qtLayerTransformTool::scaleBy(DocumentLayer& layer, Point2f d) {
    // Measured in window pixels; both distances carry the same zoom, which cancels out in the
    // quotient.
    const std::optional<float> f = scaleStepFactor(handles.pivotHandle, toPoint(lastPos), d);
    if (!f) return false;
    const Point3f pivot = layer.getPivot();
    const LayerTransform t = layer.getTransformAt(-1);
    // The factor of each step multiplies the scale already reached: 2.0 with a step of 1.1 becomes
    // 2.2.
    layer.setKeyScaleAbout(
        {scalingX ? t.scaleX * *f : t.scaleX, scalingY ? t.scaleY * *f : t.scaleY, t.scaleZ},
        pivot);
    const Point2f fixed = canvasPointOf(layer, pivot);
    const float rotation = layer.getTransformAt(-1).rotation;
    for (DocumentLayer* descendant : descendantsOf(layer)) {
        // Has to be found before this descendant's own scale changes, as it depends on its present
        // transform.
        const Point3f local = localPointOf(*descendant, fixed);
        // A descendant whose transform cannot be inverted is left as it is, and the others still
        // follow.
        if (!std::isfinite(local.x) || !std::isfinite(local.y)) continue;
        const LayerTransform s = descendant->getTransformAt(-1);
        const Point3f k = descendantScaleFactors(*f, scalingX, scalingY, rotation, s.rotation);
        descendant->setKeyScaleAbout({s.scaleX * k.x, s.scaleY * k.y, s.scaleZ * k.z}, local);
    }
    emit changedDrawing();
    return true;
}

// Works from the angle since the press, not since the last move, so rounding errors do not add up
// over a long drag.
void qtLayerTransformTool::rotateTo(DocumentLayer& layer, Point2f d,
                                    Qt::KeyboardModifiers modifiers) {
    const Point2f from = toPoint(pressPos) - handles.pivotHandle;
    const Point2f to = d - handles.pivotHandle;
    // A point on the pivot itself has no direction to measure.
    if (!(length(from) > 0.0f) || !(length(to) > 0.0f)) return;
    const Point2f u0 = normalized(from), u1 = normalized(to);
    if (u0 == u1) return;
    const float pressRotation = pressTransform.rotation;
    float delta =
        float((std::atan2(double(u1.y), double(u1.x)) - std::atan2(double(u0.y), double(u0.x))) *
              kDegreesPerRadian);
    float target = pressRotation + delta;
    if (modifiers == Qt::ShiftModifier) {
        // Snaps the resulting rotation, not the turn: pressed at 10 degrees and turned by 30, the
        // target 40 becomes 45 and delta becomes 35.
        target = snappedRotation(target);
        delta = target - pressRotation;
    }
    // What is still missing since the last move. The descendants have no saved press state, so
    // they take this part: with the layer at 25, pressed at 10 and a delta of 35, it is 20.
    const float increment = delta - (layer.getTransformAt(-1).rotation - pressRotation);
    if (std::isnan(increment)) return;
    const Point3f pivot = layer.getPivot();
    layer.setKeyRotationAbout(target, pivot);
    const Point2f fixed = canvasPointOf(layer, pivot);
    for (DocumentLayer* descendant : descendantsOf(layer)) {
        const Point3f local = localPointOf(*descendant, fixed);
        if (!std::isfinite(local.x) || !std::isfinite(local.y)) continue;
        descendant->setKeyRotationAbout(descendant->getTransformAt(-1).rotation + increment, local);
    }
    emit changedDrawing();
}

bool qtLayerTransformTool::moveBy(DocumentLayer& layer, Point2f d, const MatrixOld& view,
                                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    if (buttons != Qt::LeftButton) return false;
    MatrixOld inverse = view;
    if (!inverse.invert()) return false;
    // Both points are mapped before subtracting, which cancels the view's translation. At zoom 2,
    // ten window pixels are five canvas units.
    const Point2f step = inverse.transformPoint(d) - inverse.transformPoint(toPoint(lastPos));
    if (!isFinite(step)) return false;
    const QMArray<DocumentLayer*> descendants = descendantsOf(layer);
    auto shift = [](DocumentLayer& target, Point2f by) {
        const LayerTransform t = target.getTransformAt(-1);
        target.setKeyPosition({t.offsetX + by.x, t.offsetY + by.y, t.offsetZ});
    };
    shift(layer, step);
    // The transforms are all in canvas space, so the same step suits each descendant, however it
    // is turned or scaled.
    for (DocumentLayer* descendant : descendants) shift(*descendant, step);
    if (modifiers == Qt::ShiftModifier) {
        // One axis only, the one of the larger displacement since the press; the descendants
        // take the same correction, so they keep their place on the layer.
        const LayerTransform o = layer.getTransformAt(-1);
        // A displacement of (12, 5) gives the correction (0, -5). On a tie the vertical part is
        // kept.
        const Point2f dx{o.offsetX - pressTransform.offsetX, o.offsetY - pressTransform.offsetY};
        const Point2f correction =
            std::fabs(dx.x) > std::fabs(dx.y) ? Point2f{0.0f, -dx.y} : Point2f{-dx.x, 0.0f};
        shift(layer, correction);
        for (DocumentLayer* descendant : descendants) shift(*descendant, correction);
    }
    emit changedDrawing();
    return true;
}

bool qtLayerTransformTool::canvasMouseReleaseEvent(QMouseEvent* event, Document* document,
                                                   MatrixOld view) {
    if (document && moving && event->pos() == pressPos) {
        DocumentLayer* current = document->getCurrentLayer();
        DocumentLayer* picked = layerUnderPoint(float(pressPos.x()), float(pressPos.y()), document,
                                                document->master.children, view, nullptr);
        if (picked && picked != current) {
            document->setCurrentLayer(picked);
            emit changedDrawing();
            emit changedCurrentLayer();
        }
    }
    // A pivot drag is left out, since it writes the pivot and no transform key.
    if (moving || rotating || scalingX || scalingY) emit changedTransform();
    moving = rotating = scalingX = scalingY = movingPivot = false;
    return false;
}

void qtLayerTransformTool::paintEvent(QPaintEvent*) {
    if (!handles.visible) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    auto q = [](Point2f p) { return QPointF(p.x, p.y); };
    const QPointF area[4] = {q(handles.areaCorners[0]), q(handles.areaCorners[1]),
                             q(handles.areaCorners[2]), q(handles.areaCorners[3])};
    painter.drawPolygon(area, 4);
    // The last two corners are swapped to run around the rectangle; in stored order the outline
    // would cross itself.
    const QPointF content[4] = {q(handles.contentCorners[0]), q(handles.contentCorners[1]),
                                q(handles.contentCorners[3]), q(handles.contentCorners[2])};
    painter.drawPolygon(content, 4);
    painter.drawLine(q(handles.rotationArmBase), q(handles.rotationHandle));
    // Set after the outlines, so that they stay unfilled while the discs are filled and cover the
    // line ends. The pivot comes last and stays visible on top.
    painter.setBrush(brush);
    const qreal r = handleRadius;
    for (const Point2f& p : handles.sideHandles) painter.drawEllipse(q(p), r, r);
    for (const Point2f& p : handles.contentCorners) painter.drawEllipse(q(p), r, r);
    painter.drawEllipse(q(handles.rotationHandle), r, r);
    painter.drawEllipse(q(handles.pivotHandle), r, r);
}
