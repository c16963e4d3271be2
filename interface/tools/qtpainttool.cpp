// Paint, mask paint, pencil, fill and erase: stamping, straight lines, tiling, the hover
// preview, the per-stroke undo step and the warnings about layers that cannot be painted.
#include "interface/tools/qtpainttool.h"

#include "core/document.h"
#include "interface/canvas/canvassettings.h"
#include "interface/tools/tooloutline.h"
#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"
#include "std_core/qt/dialogs.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPencilCursorSide = 21;
constexpr float kGrowFactor = 1.15f;
constexpr float kShrinkFactor = 0.8695652173913044f; // 1 / 1.15
// Per unit of wheel delta: a delta of 120 enlarges the brush by the factor 1.084.
constexpr float kWheelSizeFactor = 0.0007f;
// Only a starting size, since stampTarget gives the preview the size of the layer's image.
constexpr int kPreviewSide = 10;
// Far more tiles than a window can show of a canvas the view keeps at least 10 pixels long.
constexpr int kMaxTileIndex = 256;
constexpr const char* kFillCursorImage = ":/img/button_fill_icon.png";

// Compares bytes, so a matrix that is off by rounding, or holds -0.0 for 0.0, does not count as
// identity and just takes the path with an inverse.
bool isIdentity(const MatrixOld& m) {
    return std::memcmp(m.m, MatrixOld().m, sizeof m.m) == 0;
}

QPixmap crosshairPixmap(const QColor& color, float penWidth) {
    QPixmap pixmap(kPencilCursorSide, kPencilCursorSide);
    // The contents of a new QPixmap are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(QPen(color, penWidth));
    // The side is odd, so the lines cross on a true middle pixel: 10, with 10 pixels on either
    // side.
    const int mid = kPencilCursorSide / 2, end = kPencilCursorSide - 1;
    painter.drawLine(mid, 0, mid, end);
    painter.drawLine(0, mid, end, mid);
    return pixmap;
}

} // namespace

// Checked when a stroke begins, before each stamp and at the release. The order decides which
// warning appears when several reasons apply, and the null check has to precede the uses of layer.
PaintTargetRefusal paintTargetRefusal(Document* document) {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return PAINT_TARGET_NO_LAYER;
    if (layer == &document->master) return PAINT_TARGET_MASTER;
    if (!layer->getVisibilityAt(-1)) return PAINT_TARGET_HIDDEN;
    if (layer->reference) return PAINT_TARGET_REFERENCE;
    if (layer->getKind() != LAYER_KIND_BITMAP) return PAINT_TARGET_NOT_BITMAP;
    return PAINT_TARGET_OK;
}

const char* paintTargetWarning(PaintTargetRefusal refusal) {
    switch (refusal) {
    case PAINT_TARGET_NO_LAYER:
        return "There is no layer to paint in. Select or create a layer in the layers window.";
    case PAINT_TARGET_MASTER:
        return "The master layer cannot be painted in. Select or create another layer.";
    case PAINT_TARGET_HIDDEN:
        return "This layer is hidden, so it cannot be painted in. Make it visible or select "
               "another layer.";
    case PAINT_TARGET_REFERENCE:
        return "This is a reference layer, so it cannot be painted in. Clear its reference "
               "flag or select another layer.";
    case PAINT_TARGET_NOT_BITMAP:
        return "Only pixel layers can be painted in. Select or create a pixel layer.";
    case PAINT_TARGET_OK:
        break;
    }
    return "";
}

// Finds the shared pointer that owns the image behind the raw pointer, by comparing addresses over
// the frames. beginStroke needs the owner so that strokeTarget can tell when the image is gone.
std::shared_ptr<FrameImageData> keyImageCell(const DocumentLayer& layer) {
    const FrameImageData* data = layer.getKeyImageData(-1);
    if (!data) return nullptr;
    for (const LayerFrame& frame : layer.frames)
        if (frame.image.get() == data) return frame.image;
    return nullptr;
}

Point2f constrainedLineEnd(Point2f start, Point2f p) {
    const float dx = p.x - start.x, dy = p.y - start.y;
    // Keeps the division below from a zero divisor; a point equal to start also ends here.
    if (dy == 0.0f) return {p.x, start.y};
    const float r = std::fabs(dx / dy);
    // More than 1.5 times as wide as high becomes horizontal, a ratio from 2/3 to 1.5 diagonal,
    // and anything steeper vertical.
    if (r > 1.5f) return {p.x, start.y};
    if (double(r) >= 0.6666666666666666) {
        // Both sides get the rounded mean of the two distances, which makes the angle exactly 45
        // degrees. From (0, 0) to (10, 8) k is int(9.5) = 9, so the line ends at (9, 9).
        const float k = float(checked::truncToInt((std::fabs(dx) + std::fabs(dy) + 1.0f) * 0.5f));
        return {start.x + (dx < 0.0f ? -k : k), start.y + (dy < 0.0f ? -k : k)};
    }
    return {start.x, p.y};
}

// Half the width of one document pixel in canvas units: a canvas of 1000 over 500 pixels gives 1,
// enlarged to 1.1, and equal widths give 0.5. The maximum avoids a division by zero.
float pencilRadius(int canvasWidth, int pixelWidth) {
    const float radius = float(canvasWidth) / float(std::max(pixelWidth, 1)) * 0.5f;
    return pixelWidth != canvasWidth ? radius * 1.1f : radius;
}

void tileRange(const float* values, int count, float extent, float size, int& first, int& last) {
    // The range 0 to 0 is also the answer for unusable input, so the caller still stamps once,
    // without an offset.
    first = last = 0;
    if (count < 1 || !(size > 0.0f)) return;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // A tile includes its upper border but not its lower one. With size 100 and extent 5, the
        // value 98 spans 93 to 103 and so touches tiles 0 and 1.
        const double lo = std::ceil((double(values[i]) - extent) / size) - 1.0;
        const double hi = std::ceil((double(values[i]) + extent) / size) - 1.0;
        if (!std::isfinite(lo) || !std::isfinite(hi)) continue;
        // Clamped while still a double, because converting an out-of-range value to int is
        // undefined.
        const int a = int(std::clamp(lo, double(-kMaxTileIndex), double(kMaxTileIndex)));
        const int b = int(std::clamp(hi, double(-kMaxTileIndex), double(kMaxTileIndex)));
        // The first usable value replaces the initial 0 instead of widening it, so a stroke
        // entirely within tile 3 does not also cover tiles 0 to 2.
        first = any ? std::min(first, a) : a;
        last = any ? std::max(last, b) : b;
        any = true;
    }
}

qtPaintTool::qtPaintTool(QWidget* parent, PaintToolMode toolMode, PaintBrushKind kind)
    : qtCanvasTool(parent), mode(toolMode) {
    settingsBrush.kind = kind;
    cursorLabel = new QLabel(this);
    cursorLabel->move(0, 0);
    cursorLabel->hide();
    setBrushSize(getBrushSize());
    setBrushSize(defaultBrushSize);
}

qtPaintTool::~qtPaintTool() = default;

void qtPaintTool::setBrushSize(float size) {
    // The negated comparison turns NaN into the minimum as well.
    if (!(size >= kMinimumBrushSize)) size = kMinimumBrushSize;
    size = std::min(size, kMaximumBrushSize);
    settingsBrush.radius = size;

    QPixmap pixmap;
    if (mode == PAINT_MODE_FILL) {
        pixmap = QPixmap(kFillCursorImage);
        if (pixmap.isNull()) {
            pixmap = crosshairPixmap(highlightColor, cursorPenWidth);
        } else {
            // Shown at half its pixel size.
            pixmap.setDevicePixelRatio(2.0);
        }
    } else if (mode == PAINT_MODE_PENCIL) {
        pixmap = crosshairPixmap(highlightColor, cursorPenWidth);
    } else {
        // Leaves room for the outer half of the pen and for soft edges. With a pen of 2 and size
        // 10 the margin is 4 and the side 28, and the circle runs from 4 to 24.
        const int margin = int(cursorPenWidth * 0.5f + 3.0f);
        const int side = int(2.0f * float(margin) + 2.0f * size);
        pixmap = QPixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setPen(QPen(highlightColor, cursorPenWidth));
        const int diameter = int(2.0f * size);
        painter.drawEllipse(margin, margin, diameter, diameter);
    }
    cursorLabel->setPixmap(pixmap);
    // The label is sized in logical pixels, while the pixmap counts its own; centreCursorLabel
    // relies on this size.
    const qreal ratio = pixmap.devicePixelRatio();
    cursorLabel->resize(int(pixmap.width() / ratio), int(pixmap.height() / ratio));
}

void qtPaintTool::takeCursorFrom(const qtPaintTool& other) {
    setBrushSize(other.getBrushSize());
    cursorPos = other.cursorPos;
    cursorLabel->move(other.cursorLabel->pos());
}

// Uses the label's present size, so it has to run after setBrushSize, which does not move the
// label itself.
void qtPaintTool::centreCursorLabel() {
    cursorLabel->move(int(cursorPos.x() - cursorLabel->width() / 2.0),
                      int(cursorPos.y() - cursorLabel->height() / 2.0));
}

// Asks for the global position because callers such as activateTool have no mouse event at hand.
bool qtPaintTool::mouseInside() const {
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void qtPaintTool::setDocument(Document* newDocument, MatrixOld) {
    document = newDocument;
    if (document) emit changedDrawing();
}

void qtPaintTool::activateTool(Document* newDocument) {
    if (!previewLayer) {
        IntImage blank(kPreviewSide, kPreviewSide, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        blank.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
        auto data = std::make_shared<FrameImageDataBitmap>(blank);
        // Points into the data handed to previewLayer, so deactivateTool clears the two together.
        previewImage = data.get();
        previewLayer = std::make_unique<DocumentLayer>(data, QMString("preview"));
    }
    document = newDocument;
    setBrushSize(getBrushSize());
    // The mouse may already be over the canvas, in which case no enter event would show the
    // cursor.
    cursorLabel->setVisible(mouseInside());
}

void qtPaintTool::deactivateTool() {
    // Has to come before previewLayer is destroyed, so that the document is not left with a
    // pointer to a deleted layer.
    if (document) document->removeLayerPreview(previewLayer.get());
    document = nullptr;
    previewLayer.reset();
    previewImage = nullptr;
    strokePoints = QMArray<Point2f>();
    strokeTarget.reset();
    emit changedDrawing();
}

bool qtPaintTool::canvasWheelEvent(QWheelEvent* event, Document*, MatrixOld) {
    if (!(event->modifiers() & Qt::ControlModifier)) return false;
    // Devices with fine scrolling report pixels; others leave that at 0 and report only an angle.
    const int delta =
        event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
    // A delta below about -1429 makes the factor negative, which setBrushSize turns into the
    // minimum size.
    setBrushSize(getBrushSize() * (1.0f + kWheelSizeFactor * float(delta)));
    centreCursorLabel();
    update();
    return true;
}

// The two factors are reciprocal, so growing and then shrinking restores the size unless a limit
// was reached.
void qtPaintTool::growBrush() {
    setBrushSize(getBrushSize() * kGrowFactor);
    centreCursorLabel();
    update();
}

void qtPaintTool::shrinkBrush() {
    setBrushSize(getBrushSize() * kShrinkFactor);
    centreCursorLabel();
    update();
}

bool qtPaintTool::cancelAction() {
    // False tells the caller that no straight line was pending.
    if (linePoints.count == 0) return false;
    linePoints = QMArray<Point2f>();
    update();
    return true;
}

void qtPaintTool::prepareForPaint(Document* doc, MatrixOld view) {
    layerOutline = currentLayerOutline(doc, view, true);
}

void qtPaintTool::canvasEnterEvent(QEvent* event, Document*) {
    cursorLabel->show();
    event->ignore();
}

void qtPaintTool::canvasLeaveEvent(QEvent* event, Document*) {
    cursorLabel->hide();
    event->ignore();
}

void qtPaintTool::prepareBrush(Document* doc, const MatrixOld& view) {
    settingsBrush.r = currentPaintColor.r;
    settingsBrush.g = currentPaintColor.g;
    settingsBrush.b = currentPaintColor.b;
    settingsBrush.a = currentPaintColor.a;
    // The modifiers act on this copy only, so releasing a key brings back the chosen brush at the
    // next move.
    effectiveBrush = settingsBrush;
    if (mode == PAINT_MODE_PENCIL) {
        effectiveBrush.radius = doc ? pencilRadius(doc->canvasWidth, doc->pixelWidth) : 0.5f;
    } else {
        MatrixOld inverse = view;
        inverse.invert();
        const float size = settingsBrush.radius;
        // The length of a horizontal vector of the brush size, taken through the inverse view
        // without its translation. At zoom 2 a size of 20 covers 10 canvas units, however the view
        // is turned.
        effectiveBrush.radius = length(Point2f{inverse.m[0] * size, inverse.m[1] * size});
    }
    if (settingsBrush.kind == BRUSH_PAINT && recolorModifier)
        effectiveBrush.kind = BRUSH_RECOLOR;
    else if (eraseModifier &&
             (settingsBrush.kind == BRUSH_PAINT || settingsBrush.kind == BRUSH_RECOLOR))
        effectiveBrush.kind = BRUSH_ERASE;
}

void qtPaintTool::beginStroke(Document* doc) {
    // Cleared first, so that on a refused layer no target remains and stampTarget declines each
    // stamp of the stroke.
    strokeTarget.reset();
    if (paintTargetRefusal(doc) == PAINT_TARGET_OK) {
        // Has to precede the first stamp, so that the undo step holds the pixels from before the
        // stroke.
        doc->beginImageStrokeUndo();
        doc->setCurrentImageBoundsToFull();
        // Read last, so it names the image that the layer holds once the calls above are done.
        strokeTarget = keyImageCell(*doc->getCurrentLayer());
    }
    emit startingPaintStroke();
}

bool qtPaintTool::canvasMousePressEvent(QMouseEvent* event, Document* doc, MatrixOld view) {
    const Qt::MouseButtons buttons = event->buttons();
    // Two points mean a pending straight line: its start, and an end that follows the mouse.
    const bool linePending = linePoints.count == 2;
    if (buttons == Qt::RightButton || (buttons == Qt::LeftButton && linePending)) {
        bool result = true;
        if (linePending) {
            // The press that ends a line is a stroke of its own with its own undo step; strokeMove
            // draws the whole segment.
            beginStroke(doc);
            result = strokeMove(event, doc, view);
        }
        Point2f anchor;
        if (linePending) {
            // Read after strokeMove, which has stored the final, perhaps constrained, end. A right
            // press goes on from there, which chains lines into a polyline; a left press ends the
            // chain.
            anchor = linePoints[1];
        } else {
            MatrixOld inverse = view;
            inverse.invert();
            anchor = inverse.transformPoint(
                Point2f{float(event->localPos().x()), float(event->localPos().y())});
        }
        linePoints = QMArray<Point2f>();
        if (buttons == Qt::RightButton) {
            // Added twice so that the line counts as pending at once; strokeMove then overwrites
            // the second point.
            linePoints.append(anchor);
            linePoints.append(anchor);
        }
        return result;
    }
    // Middle presses and chords: a pan or nothing, never a stroke.
    if (buttons != Qt::LeftButton) return false;
    linePoints = QMArray<Point2f>();
    // Hovering also stores its last point; without this the stroke would begin with a segment from
    // there.
    strokePoints = QMArray<Point2f>();
    beginStroke(doc);
    // Stamps right at the press, so a click without a move still leaves a dot.
    return strokeMove(event, doc, view);
}

bool qtPaintTool::canvasMouseMoveEvent(QMouseEvent* event, Document* doc, MatrixOld view) {
    return strokeMove(event, doc, view);
}

// Serves presses, drags and hovering alike; the held buttons decide whether the layer's image or
// only the preview is drawn on.
bool qtPaintTool::strokeMove(QMouseEvent* event, Document* doc, const MatrixOld& view) {
    if (!doc || !doc->getCurrentLayer()) return true;
    const Qt::MouseButtons buttons = event->buttons();
    const bool preview = buttons != Qt::LeftButton && buttons != Qt::RightButton;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Read anew at each event, so a modifier can change in mid-stroke. Control counts only when
    // held alone, and Alt with Shift erases even if Control is held too.
    recolorModifier = modifiers == Qt::ControlModifier;
    eraseModifier = (modifiers & Qt::AltModifier) && (modifiers & Qt::ShiftModifier);
    fillModifier = (modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier) &&
                   !(modifiers & Qt::AltModifier);
    prepareBrush(doc, view);
    cursorPos = event->localPos();
    MatrixOld inverseView = view;
    if (!inverseView.invert()) return true;
    Point2f p = inverseView.transformPoint(Point2f{float(cursorPos.x()), float(cursorPos.y())});

    if (linePoints.count == 2) {
        if (modifiers == Qt::ShiftModifier) p = constrainedLineEnd(linePoints[0], p);
        // Stored back, so that the pending line is drawn as last shown.
        linePoints[1] = p;
    }
    centreCursorLabel();

    QMArray<Point2f> segments;
    if (linePoints.count == 2) {
        segments = linePoints;
    } else {
        // Joins the new point to the previous one, so fast moves leave no gaps; the first point of
        // a stroke stands alone.
        if (strokePoints.count > 0) segments.append(strokePoints[strokePoints.count - 1]);
        segments.append(p);
    }

    const float width = float(doc->canvasWidth), height = float(doc->canvasHeight);
    const float extent = effectiveBrush.radius + 1.0f;
    int firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    std::vector<float> xs, ys;
    for (const Point2f& q : segments) {
        xs.push_back(q.x);
        ys.push_back(q.y);
    }
    // Mode 1 repeats across columns, 2 across rows and 3 across both; in other modes the ranges
    // stay 0 to 0 and the loops run once.
    if (canvasTilingMode == 1 || canvasTilingMode == 3)
        tileRange(xs.data(), int(xs.size()), extent, width, firstColumn, lastColumn);
    if (canvasTilingMode == 2 || canvasTilingMode == 3)
        tileRange(ys.data(), int(ys.size()), extent, height, firstRow, lastRow);
    const bool fills = fillModifier || mode == PAINT_MODE_FILL;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            QMArray<Point2f> shifted = segments;
            // Brings the part that lies in this tile back onto the canvas: with a width of 1000, x
            // = 1005 in column 1 is stamped at 5.
            const Point2f offset{-float(column) * width, -float(row) * height};
            for (Point2f& q : shifted) q += offset;
            if (fills)
                fillAtPoint(doc, effectiveBrush, shifted[shifted.count - 1], preview);
            else
                strokeSegments(doc, effectiveBrush, shifted, preview);
        }
    }

    strokePoints = QMArray<Point2f>();
    strokePoints.append(p);
    const int workWidth = doc->pixelPreview ? doc->pixelWidth : doc->canvasWidth;
    const int workHeight = doc->pixelPreview ? doc->pixelHeight : doc->canvasHeight;
    emit changedDrawingRect(QRectF(0, 0, workWidth - 1, workHeight - 1));
    update();
    // Has to follow the signal: slots connected directly run within the emit and still find the
    // hover preview in the document.
    doc->removeLayerPreview(previewLayer.get());
    return true;
}

// Picks the image to draw on: the layer's own for a stroke, a copy for hovering, or null when
// nothing may be drawn. For a transformed layer, inverse takes canvas points back to its image.
FrameImageDataBitmap* qtPaintTool::stampTarget(Document* doc, bool preview, MatrixOld& inverse,
                                               bool& identity) {
    if (paintTargetRefusal(doc) != PAINT_TARGET_OK) return nullptr;
    DocumentLayer* layer = doc->getCurrentLayer();
    auto* key = dynamic_cast<FrameImageDataBitmap*>(layer->getKeyImageData(-1));
    if (!key) return nullptr;
    // A stroke writes only the image its undo step covers.
    if (!preview && strokeTarget.lock().get() != key) return nullptr;
    key->expand();
    if (!key->fullImage || key->fullImage->isEmpty()) return nullptr;

    const MatrixOld matrix = layer->getTransformAt(-1).toMatrix(layer->getKeyImageCentre());
    identity = isIdentity(matrix);
    inverse = matrix;
    // A transform that cannot be inverted, such as a scale of zero, offers no way back to the
    // image, so nothing is drawn.
    if (!identity && !inverse.invert()) return nullptr;

    if (!preview) {
        doc->removeLayerPreview(previewLayer.get());
        return key;
    }
    if (!previewLayer) return nullptr;
    doc->setLayerPreview(previewLayer.get(), layer);
    previewImage->expand();
    if (!previewImage->fullImage) return nullptr;
    // Copied afresh for each stamp, which wipes the mark of the previous hover position.
    IntImage& copy = *previewImage->fullImage;
    const IntImage& source = *key->fullImage;
    if (copy.getWidth() == source.getWidth() && copy.getHeight() == source.getHeight())
        std::memcpy(copy.getData(), source.getData(), source.getByteCount());
    else
        copy = source;
    // The same transform as the layer's, so that the copy lies exactly over the original.
    previewLayer->setTransformKey(layer->getTransformAt(-1), 0);
    return previewImage;
}

void qtPaintTool::stampWith(Document* doc, bool preview,
                            const std::function<void(IntImage&, const MatrixOld*)>& draw) {
    MatrixOld inverse;
    bool identity = true;
    FrameImageDataBitmap* target = stampTarget(doc, preview, inverse, identity);
    if (!target) return;
    // A null matrix tells the brush that canvas and image coordinates agree.
    draw(*target->fullImage, identity ? nullptr : &inverse);
    target->updateContentBounds();
}

void qtPaintTool::fillAtPoint(Document* doc, const PaintBrush& brush, Point2f point, bool preview) {
    stampWith(doc, preview, [&](IntImage& image, const MatrixOld* inverse) {
        brush.fillAt(image, point, inverse);
    });
}

void qtPaintTool::strokeSegments(Document* doc, const PaintBrush& brush,
                                 const QMArray<Point2f>& points, bool preview) {
    stampWith(doc, preview, [&](IntImage& image, const MatrixOld* inverse) {
        brush.strokePath(image, points, inverse);
    });
}

bool qtPaintTool::canvasMouseReleaseEvent(QMouseEvent*, Document* doc, MatrixOld) {
    const PaintTargetRefusal refusal = paintTargetRefusal(doc);
    if (refusal != PAINT_TARGET_OK)
        showMessageBox(this, QMString(paintTargetWarning(refusal)), QMArray<QMString>());
    if (mouseInside()) cursorLabel->show();
    if (doc) {
        // Undoes the full bounds that beginStroke set for the duration of the stroke.
        doc->updateCurrentImageBounds();
        doc->flushPendingStroke();
    }
    strokePoints = QMArray<Point2f>();
    // Without a target, no later move can write to the layer until beginStroke sets a new one.
    strokeTarget.reset();
    return true;
}

void qtPaintTool::paintEvent(QPaintEvent*) {
    paintToolOutline(*this, layerOutline, highlightColor, penWidth);
}

// Drops the pixmap while the tool is hidden; showEvent draws it again through setBrushSize.
void qtPaintTool::hideEvent(QHideEvent*) {
    cursorLabel->setPixmap(QPixmap());
}

void qtPaintTool::showEvent(QShowEvent*) {
    setBrushSize(getBrushSize());
}
