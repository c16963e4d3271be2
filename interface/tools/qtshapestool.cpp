// Rubber-banded rectangles and circles: every move restores the key image taken at the press and
// draws the shape again from the anchor, so only the last shape of a drag remains.
#include "interface/tools/qtshapestool.h"

#include "core/document.h"
#include "interface/canvas/canvassettings.h"
#include "interface/tools/tooloutline.h"
#include "std_core/data/checked.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/qt/dialogs.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr float kCircleHardness = 1.0f;

// Clamps rather than casts, because a 64-bit value outside int range would otherwise wrap to an
// unrelated coordinate.
int saturated(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

// Worked in 64 bits so that the sum of the sides and the shift of the origin cannot overflow
// before saturation. From a = (10, 10) to e = (4, 13) the sides are 6 and 3, and since e lies left
// of the anchor x becomes 10 - 6 = 4 while y stays 10.
PixelRect shapeRectangle(Point2f a, Point2f e, bool square) {
    std::int64_t w = checked::truncToInt(std::fabs(a.x - e.x) + 0.5f);
    std::int64_t h = checked::truncToInt(std::fabs(a.y - e.y) + 0.5f);
    // Integer division drops the half: sides 6 and 3 give a square of 4.
    if (square) w = h = (w + h) / 2;
    std::int64_t x = checked::truncToInt(a.x + 0.5f);
    std::int64_t y = checked::truncToInt(a.y + 0.5f);
    if (e.x < a.x) x -= w;
    if (e.y < a.y) y -= h;
    return {saturated(x), saturated(y), saturated(w), saturated(h)};
}

const char* shapesTargetWarning(PaintTargetRefusal refusal) {
    switch (refusal) {
    case PAINT_TARGET_NO_LAYER:
        return "There is no layer to draw the shape in. Select or create a layer in the layers "
               "window.";
    case PAINT_TARGET_MASTER:
        return "Shapes cannot be drawn in the master layer. Select or create another layer.";
    case PAINT_TARGET_HIDDEN:
        return "This layer is hidden, so no shape can be drawn in it. Make it visible or select "
               "another layer.";
    case PAINT_TARGET_REFERENCE:
        return "This is a reference layer, so no shape can be drawn in it. Clear its reference "
               "flag or select another layer.";
    case PAINT_TARGET_NOT_BITMAP:
        return "Shapes can only be drawn in pixel layers. Select or create a pixel layer.";
    // Leaves the switch for the empty string below. With no default case, compilers that check
    // enum switches can report a refusal added without a text.
    case PAINT_TARGET_OK:
        break;
    }
    return "";
}

qtShapesTool::qtShapesTool(QWidget* parent) : qtCanvasTool(parent) {}

qtShapesTool::~qtShapesTool() = default;

// On a refused layer the press point is still recorded but no snapshot, undo step or target is set
// up, so the drag draws nothing and the release shows the warning.
bool qtShapesTool::canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) {
    // Other buttons neither draw nor open a step that would push a real one off the history.
    if (event->buttons() != Qt::LeftButton) return false;
    pressPoints = QMArray<QPointF>();
    pressPoints.append(event->localPos());
    // Dropped before the layer is checked, so that a refused press cannot go on drawing into the
    // image of an earlier drag.
    dragTarget.reset();
    layerSnapshot = IntImage();
    if (paintTargetRefusal(document) == PAINT_TARGET_OK) {
        DocumentLayer* layer = document->getCurrentLayer();
        auto* key = dynamic_cast<FrameImageDataBitmap*>(layer->getKeyImageData(-1));
        if (key) {
            key->expand();
            // Copied before anything is drawn: every later move starts again from these pixels.
            if (key->fullImage) layerSnapshot = *key->fullImage;
            document->beginImageStrokeUndo();
            document->setCurrentImageBoundsToFull();
            dragTarget = keyImageCell(*layer);
        }
    }
    // Runs the move code at once, with anchor and end on the same point, so the first rectangle
    // has sides of 0 and the first circle a radius of 0.
    return canvasMouseMoveEvent(event, document, view);
}

bool qtShapesTool::canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) {
    currentPos = event->localPos();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Recolouring needs Ctrl alone, while erasing accepts further keys beside Alt and Shift. Both
    // are read again at every move, so a key pressed in mid-drag takes effect with the next move.
    recolorModifier = modifiers == Qt::ControlModifier;
    eraseModifier = (modifiers & Qt::AltModifier) && (modifiers & Qt::ShiftModifier);
    // The press points are empty after cancelAction, so moves with the button still held draw
    // nothing more.
    if (event->buttons() == Qt::LeftButton && pressPoints.count > 0) {
        drawShape(document, view, modifiers == Qt::ShiftModifier);
        emit changedDrawing();
        update();
    }
    return true;
}

void qtShapesTool::drawShape(Document* document, const MatrixOld& view, bool square) {
    if (paintTargetRefusal(document) != PAINT_TARGET_OK) return;
    DocumentLayer* layer = document->getCurrentLayer();
    auto* key = dynamic_cast<FrameImageDataBitmap*>(layer->getKeyImageData(-1));
    // Only the image the snapshot and the undo step belong to, never one that became current
    // in mid-drag.
    if (!key || dragTarget.lock().get() != key) return;
    key->expand();
    if (!key->fullImage || key->fullImage->isEmpty()) return;
    IntImage& image = *key->fullImage;
    // The copy below takes its length from the image, so a snapshot of another size, or an empty
    // one, would be read past its end.
    if (layerSnapshot.getWidth() != image.getWidth() ||
        layerSnapshot.getHeight() != image.getHeight() ||
        layerSnapshot.getByteCount() != image.getByteCount())
        return;
    // Restored before the points are checked: if one is not finite, the layer shows its pixels
    // from before the drag and no shape.
    std::memcpy(image.getData(), layerSnapshot.getData(), image.getByteCount());

    // The anchor is kept in window coordinates and mapped with the view of this move, just like
    // the end point.
    const Point2f a = windowToLayerPoint(view, *layer, pressPoints[0]);
    const Point2f e = windowToLayerPoint(view, *layer, currentPos);
    if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(e.x) && std::isfinite(e.y)) {
        const QMDoubleColor color(currentPaintColor.r / 255.0, currentPaintColor.g / 255.0,
                                  currentPaintColor.b / 255.0, currentPaintColor.a / 255.0);
        const int mode = recolorModifier ? 2 : eraseModifier ? 1 : 0;
        if (variant == SHAPES_CIRCLE) {
            // The anchor is the centre and the mouse lies on the rim: from (10, 10) to (13, 14)
            // the radius is 5. The square flag has no effect here.
            const float r = length(e - a);
            image.drawSoftEllipse(checked::truncToInt(a.x), checked::truncToInt(a.y), color, r, r,
                                  kCircleHardness, mode);
        } else {
            const PixelRect rect = shapeRectangle(a, e, square);
            image.fillRect(rect.x, rect.y, rect.width, rect.height, color, mode);
        }
    }
    key->updateContentBounds();
}

// Ends the drag. The document's bounds update and stroke flush run even after a refusal; the
// snapshot stays until the next press or deactivateTool.
bool qtShapesTool::canvasMouseReleaseEvent(QMouseEvent*, Document* document, MatrixOld) {
    const PaintTargetRefusal refusal = paintTargetRefusal(document);
    if (refusal != PAINT_TARGET_OK)
        showMessageBox(this, QMString(shapesTargetWarning(refusal)), QMArray<QMString>());
    if (document) {
        document->updateCurrentImageBounds();
        document->flushPendingStroke();
    }
    pressPoints = QMArray<QPointF>();
    dragTarget.reset();
    update();
    return true;
}

// Stores the outline that paintEvent draws, so it has to run before the repaint for the outline to
// match the view.
void qtShapesTool::prepareForPaint(Document* document, MatrixOld view) {
    layerOutline = currentLayerOutline(document, view, false);
}

// Returns false when no drag is open, which tells the caller that there was nothing to cancel.
bool qtShapesTool::cancelAction() {
    if (pressPoints.count == 0) return false;
    pressPoints = QMArray<QPointF>();
    update();
    return true;
}

void qtShapesTool::deactivateTool() {
    layerSnapshot = IntImage();
    pressPoints = QMArray<QPointF>();
    dragTarget.reset();
}

void qtShapesTool::paintEvent(QPaintEvent*) {
    paintToolOutline(*this, layerOutline, highlightColor, penWidth);
}
