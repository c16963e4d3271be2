// The canvas-tool base (declines everything) and the layer geometry the tools share.
#include "interface/tools/qtcanvastool.h"

#include "core/document.h"
#include "std_core/graphics/intimage.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Maps points between a layer's own space and the window, and decides which layer a window point
// falls on. Every mapping goes through layerToWindowMatrix, so outlines, hit tests and picking
// agree. hitTestLayer and layerUnderPoint both rest on hitOne, which takes the window point back
// into the layer, compares it with a rectangle and, for bitmaps, asks opaqueAt about the alpha
// there. The virtual handlers do nothing or return false until a tool overrides them.
bool isSet(const Point3f& a, const Point3f& b) {
    return a != b;
}

// The pixel of a bitmap's governing key image at local (x, y), read where it is stored: a
// compacted image is probed at its own offset, so that a probe never expands a layer.
bool opaqueAt(const DocumentLayer& layer, float x, float y) {
    // The cast gives null when the key image is not a bitmap. The finite test must come before the
    // conversions below, since converting NaN to int is undefined.
    const auto* bitmap = dynamic_cast<const FrameImageDataBitmap*>(layer.getKeyImageData(-1));
    if (!bitmap || !(std::isfinite(x) && std::isfinite(y))) return false;
    int px = int(x), py = int(y);
    const IntImage* image = bitmap->fullImage.get();
    if (bitmap->isCompacted()) {
        image = bitmap->compactedImage.get();
        // Stored pixels start at the origin: with originX 10, local x 12.7 truncates to 12 and
        // reads stored column 2. Left of the origin the index turns negative and is rejected
        // below.
        px -= bitmap->originX;
        py -= bitmap->originY;
    }
    if (!image || image->isEmpty() || px < 0 || py < 0 || px >= image->getWidth() ||
        py >= image->getHeight())
        return false;
    std::uint8_t rgba[4];
    image->getPixel8(px, py, rgba);
    return rgba[3] > 0;
}

// The test of one layer alone.
bool hitOne(float x, float y, const DocumentLayer& layer, const MatrixOld& view, bool* opaque) {
    const Point2f p = qtCanvasTool::windowToLayerPoint(view, layer, QPointF(x, y));
    Point3f min, max;
    if (layer.keyImageHasContent()) {
        min = layer.getKeyImageContentMin();
        max = layer.getKeyImageContentMax();
    } else {
        max = layer.getKeyImageAreaMax() - layer.getKeyImageAreaMin();
    }
    // With min.x 2 and max.x 9, x from 2 to 10 hits, so the full width of the last pixel counts.
    // NaN from a layer that cannot be inverted fails the comparisons and misses.
    const bool hit = p.x >= min.x && p.x <= max.x + 1.0f && p.y >= min.y && p.y <= max.y + 1.0f;
    // Written only on a bitmap hit; otherwise the caller's value stays, so a caller must
    // initialise it.
    if (hit && opaque && layer.getKind() == LAYER_KIND_BITMAP) *opaque = opaqueAt(layer, p.x, p.y);
    return hit;
}

} // namespace

Qt::CursorShape canvasCursorForKind(int kind, bool hasDocument) {
    if (!hasDocument) return Qt::ArrowCursor;
    switch (kind) {
    case TOOL_POINTER:
    case TOOL_TRANSFORM:
    case TOOL_SHAPES:
    case TOOL_CURVES:
    case TOOL_AREA_SELECT:
        return Qt::ArrowCursor;
    default:
        return Qt::BlankCursor;
    }
}

qtCanvasTool::qtCanvasTool(QWidget* parent) : QWidget(parent) {
    // Qt passes mouse events through this overlay to the widget beneath; a tool gets its input
    // from the canvasMouse calls instead.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setStyleSheet("background-color: rgba(0,0,0,0);");
}

qtCanvasTool::~qtCanvasTool() = default;

void qtCanvasTool::setDocument(Document*, MatrixOld) {}
void qtCanvasTool::resetToolState() {}
bool qtCanvasTool::canvasWheelEvent(QWheelEvent*, Document*, MatrixOld) {
    return false;
}
bool qtCanvasTool::canvasMousePressEvent(QMouseEvent*, Document*, MatrixOld) {
    return false;
}
bool qtCanvasTool::canvasMouseDoubleClickEvent(QMouseEvent*, Document*, MatrixOld) {
    return false;
}
bool qtCanvasTool::canvasMouseReleaseEvent(QMouseEvent*, Document*, MatrixOld) {
    return false;
}
bool qtCanvasTool::canvasMouseMoveEvent(QMouseEvent*, Document*, MatrixOld) {
    return false;
}
void qtCanvasTool::prepareForPaint(Document*, MatrixOld) {}
void qtCanvasTool::paintColorChanged(Document*, const QMRGBColor&) {}
void qtCanvasTool::canvasEnterEvent(QEvent*, Document*) {}
void qtCanvasTool::canvasLeaveEvent(QEvent*, Document*) {}
bool qtCanvasTool::cancelAction() {
    return false;
}
bool qtCanvasTool::deleteSelection(Document*) {
    return false;
}
void qtCanvasTool::activateTool(Document*) {}
void qtCanvasTool::deactivateTool() {}
void qtCanvasTool::growBrush() {}
void qtCanvasTool::shrinkBrush() {}

MatrixOld qtCanvasTool::layerToWindowMatrix(const DocumentLayer& layer, const MatrixOld& view) {
    return product(layer.getTransformAt(-1).toMatrix(layer.getKeyImageCentre()), view);
}

QPointF qtCanvasTool::layerPointToWindow(const MatrixOld& view, const DocumentLayer& layer,
                                         Point2f point) {
    const Point2f p = layerToWindowMatrix(layer, view).transformPoint(point);
    return QPointF(p.x, p.y);
}

Point2f qtCanvasTool::windowToLayerPoint(const MatrixOld& view, const DocumentLayer& layer,
                                         QPointF point) {
    MatrixOld inverse = layerToWindowMatrix(layer, view);
    if (!inverse.invert()) {
        // NaN rather than a point such as (0, 0), which could lie inside a layer's rectangle and
        // count as a hit.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan};
    }
    return inverse.transformPoint(Point2f{float(point.x()), float(point.y())});
}

bool qtCanvasTool::childrenBoundsInLayer(const DocumentLayer& layer, Point3f& min, Point3f& max) {
    MatrixOld toLayer = layerToWindowMatrix(layer, MatrixOld());
    if (!toLayer.invert()) return false;
    bool any = false;
    const QMArray<DocumentLayer*> tree =
        DocumentLayer::collectTree(const_cast<DocumentLayer*>(&layer));
    for (int i = 1; i < tree.count; ++i) {
        const DocumentLayer& child = *tree[i];
        const Point3f a = child.getKeyImageAreaMin(), b = child.getKeyImageAreaMax();
        if (!isSet(a, b)) continue;
        // Child space to canvas, then canvas to the layer's space through the inverse; the window
        // view plays no part.
        const MatrixOld m = product(layerToWindowMatrix(child, MatrixOld()), toLayer);
        // All four corners are needed once a child is rotated: a unit square turned 45 degrees has
        // (0, 0) and (1, 1) both at x 0, while the other two land at about -0.71 and 0.71.
        for (const Point3f corner : {a, Point3f{b.x, a.y, a.z}, b, Point3f{a.x, b.y, a.z}}) {
            const Point3f p = m.transformPoint(corner);
            // The first corner seeds both bounds, so the caller's incoming values never count; if
            // no area is found they are left untouched.
            if (!any) {
                min = max = p;
                any = true;
                continue;
            }
            min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
            max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
        }
    }
    return any;
}

QMArray<Point2f> qtCanvasTool::currentLayerOutline(Document* document, const MatrixOld& view,
                                                   bool withContent) {
    QMArray<Point2f> outline;
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return outline;
    const MatrixOld m = layerToWindowMatrix(*layer, view);
    auto appendCorners = [&](Point3f a, Point3f b) {
        for (const Point2f corner :
             {Point2f{a.x, a.y}, Point2f{b.x, a.y}, Point2f{b.x, b.y}, Point2f{a.x, b.y}})
            outline.append(m.transformPoint(corner));
    };
    appendCorners(layer->getKeyImageAreaMin(), layer->getKeyImageAreaMax());
    // Four points are added in either case, so a caller asking for content gets eight points or
    // none and can rely on the last four.
    if (withContent) {
        if (layer->keyImageHasContent())
            appendCorners(layer->getKeyImageContentMin(), layer->getKeyImageContentMax());
        else
            appendCorners(layer->getKeyImageAreaMin(), layer->getKeyImageAreaMax());
    }
    return outline;
}

bool qtCanvasTool::hitTestLayer(float x, float y, Document*, DocumentLayer* layer,
                                const MatrixOld& view, bool* opaque, bool recurse) {
    if (!layer) return false;
    if (hitOne(x, y, *layer, view, opaque)) return true;
    if (!recurse) return false;
    // Tree order is the order a recursive walk of the children would test them in.
    const QMArray<DocumentLayer*> tree = DocumentLayer::collectTree(layer);
    for (int i = 1; i < tree.count; ++i)
        if (hitOne(x, y, *tree[i], view, opaque)) return true;
    return false;
}

DocumentLayer* qtCanvasTool::layerUnderPoint(float x, float y, Document* document,
                                             const QMArray<DocumentLayer*>& layers,
                                             const MatrixOld& view, bool* opaque) {
    if (opaque) *opaque = false;
    if (!document) return nullptr;
    DocumentLayer* current = document->getCurrentLayer();
    // A group without an area of its own stays the pick while the point is on a descendant, so a
    // click inside it does not move the selection to a child. opaque stays false here, as null is
    // passed on.
    if (current && current != &document->master &&
        !isSet(current->getKeyImageAreaMin(), current->getKeyImageAreaMax()) &&
        current->children.count > 0 && hitTestLayer(x, y, document, current, view, nullptr, true))
        return current;

    // Children before their layer, visible subtrees only; iterative, since trees come from files.
    struct Level {
        const QMArray<DocumentLayer*>* list;
        int index;
        DocumentLayer* owner;
    };
    std::vector<Level> stack{{&layers, 0, nullptr}};
    DocumentLayer* remembered = nullptr;
    // True only for an opaque hit, which ends the search. A plain hit is kept if it is the first,
    // so a vector layer in front gives way to an opaque bitmap pixel further on.
    auto test = [&](DocumentLayer* layer) {
        bool isOpaque = false;
        if (!hitOne(x, y, *layer, view, &isOpaque)) return false;
        if (isOpaque) {
            if (opaque) *opaque = true;
            remembered = layer;
            return true;
        }
        if (!remembered) remembered = layer;
        return false;
    };
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.index >= level.list->count) {
            DocumentLayer* owner = level.owner;
            stack.pop_back();
            if (owner && test(owner)) return owner;
            // The parent's index moves on only after the child's subtree and the child itself are
            // tested. For a list of A with child B, then C, the order is B, A, C.
            if (!stack.empty()) ++stack.back().index;
            continue;
        }
        DocumentLayer* layer = (*level.list)[level.index];
        if (!layer || !layer->getVisibilityAt(-1)) {
            ++level.index;
            continue;
        }
        // A layer without children is pushed too: its empty list is popped on the next round,
        // which tests the layer. The push may move the stack's storage, so level must not be used
        // after it.
        stack.push_back({&layer->children, 0, layer});
    }
    return remembered;
}
