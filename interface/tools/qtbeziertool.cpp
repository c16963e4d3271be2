// The curve tool's hover state machine, presses, drags with snapping, context menus and
// painting. Nothing that points into a shape is kept from one event to the next: each event
// reads the current layer's governing key shape from the document it is given, and every index
// is checked against that shape before use.
#include "interface/tools/qtbeziertool.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "std_core/qt/dialogs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Window pixels within which an element or a curve is under the cursor.
constexpr float kHitWindowDistance = 10.0f;

const char* const kNotVectorWarning =
    "The curve tool draws only on vector layers. Choose a vector layer, or create one with "
    "the Edit menu or the vector-layer button of the layers window.";
const char* const kReferenceWarning =
    "The curve tool cannot draw on a reference layer. Turn off the layer's reference setting, "
    "or choose another layer.";

// Rejects infinities as well as NaN. Positions derived from the mouse pass through here before
// they can become node coordinates.
bool isFinite(Point2f p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Point reflection: with the handle at (14, 12) and through at (10, 10) the result is (6, 8), so
// both handles lie on one line at equal distance from the node.
Point2f mirrored(Point2f handle, Point2f through) {
    return 2.0f * through - handle;
}

// The governing key shape of the current layer when it is a vector layer, else null.
FrameImageDataVector* currentVectorData(Document* document) {
    // A null document, a missing layer and a layer of another kind all end in null. The cast can
    // also give null on a vector layer, so callers test the data even when they already hold the
    // layer.
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer || layer->getKind() != LAYER_KIND_VECTOR) return nullptr;
    return dynamic_cast<FrameImageDataVector*>(layer->getKeyImageData(-1));
}

// The handles start collapsed onto the position. A new node therefore shows no handles until a
// drag pulls one out.
CurveNode nodeAt(Point2f p) {
    CurveNode node;
    node.pos = node.inhandle = node.outhandle = p;
    node.setContinuity(1);
    return node;
}

// The handles are absolute points, not offsets, so they must move with the position or the curve
// would bend around the node.
void moveNode(CurveNode& node, Point2f delta) {
    node.pos += delta;
    node.inhandle += delta;
    node.outhandle += delta;
}

// Signed, so that counts mix with indices where -1 means none; an unsigned comparison would turn
// -1 into a huge number.
std::int64_t nodeCount(const Curve& curve) {
    return std::int64_t(curve.nodes.size());
}

// Whether p lies within r of the box of the curve's positions and handles. A cubic lies inside
// the hull of its control points, so a curve failing this cannot come within r of p. The
// margin covers the rounding of the sampled points.
bool nearControlBox(const Curve& curve, Point2f p, float r) {
    // Without nodes there is no box, and front() would be undefined.
    if (curve.nodes.empty()) return false;
    Point2f lo = curve.nodes.front().pos, hi = lo;
    for (const CurveNode& node : curve.nodes)
        for (const Point2f q : {node.pos, node.inhandle, node.outhandle}) {
            lo.x = std::min(lo.x, q.x);
            lo.y = std::min(lo.y, q.y);
            hi.x = std::max(hi.x, q.x);
            hi.y = std::max(hi.y, q.y);
        }
    // r grows by a thousandth plus a share of the largest coordinate. With r = 10 and a largest
    // coordinate of 999 the margin is 10.01 + 0.1 = 10.11.
    const float margin = r * 1.001f + 1e-4f * (1.0f + std::max({std::fabs(lo.x), std::fabs(lo.y),
                                                                std::fabs(hi.x), std::fabs(hi.y)}));
    // NaN coordinates from a file fail every comparison and keep the curve in the search.
    return !(p.x < lo.x - margin || p.x > hi.x + margin || p.y < lo.y - margin ||
             p.y > hi.y + margin);
}

QPointF toQt(Point2f p) {
    return QPointF(p.x, p.y);
}

} // namespace

// The actions are kept as members because runMenuAction tells them apart by pointer. The three
// menus share one slot, so an action needs no connection of its own.
qtBezierTool::qtBezierTool(QWidget* parent) : qtCanvasTool(parent) {
    sharpAction = nodeMenu.addAction(tr("Sharp Handles"));
    smoothAction = nodeMenu.addAction(tr("Smooth Handles"));
    noHandlesAction = nodeMenu.addAction(tr("No Handles"));
    deleteNodeAction = nodeMenu.addAction(tr("Delete Node"));
    breakAction = nodeMenu.addAction(tr("Break Curve at Node"));
    selectAllAction = nodeMenu.addAction(tr("Select All Nodes of Curve"));
    copyAction = nodeMenu.addAction(tr("Copy Curve"));
    deleteCurveAction = nodeMenu.addAction(tr("Delete Curve"));
    removeHandleAction = handleMenu.addAction(tr("Remove Handle"));
    pasteAction = pasteMenu.addAction(tr("Paste Curve"));
    for (QMenu* menu : {&nodeMenu, &handleMenu, &pasteMenu}) {
        menu->setStyleSheet(menuStyleSheet());
        connect(menu, &QMenu::triggered, this, &qtBezierTool::menuTriggered);
    }
}

qtBezierTool::~qtBezierTool() = default;

// Selection and hover are plain indices and would point at unrelated nodes once the document or
// layer differs. The state itself is not reset here; the next mouse move without buttons works it
// out again.
void qtBezierTool::clearToolState() {
    selectedNodes.clear();
    hoverElement = hoverCurve = -1;
    menuTarget.clear();
    menuShape = nullptr;
    menuDocument = nullptr;
}

void qtBezierTool::setDocument(Document*, MatrixOld) {
    clearToolState();
}

void qtBezierTool::resetToolState() {
    clearToolState();
}

void qtBezierTool::activateTool(Document*) {
    clearToolState();
}

void qtBezierTool::deactivateTool() {
    clearToolState();
}

void qtBezierTool::paintColorChanged(Document*, const QMRGBColor&) {}

bool qtBezierTool::isNodeSelected(std::int64_t node, std::int64_t curve) const {
    return std::find(selectedNodes.begin(), selectedNodes.end(), CurveNodeRef{node, curve}) !=
           selectedNodes.end();
}

// Passing -1 for either index just clears the selection.
void qtBezierTool::selectOnlyNode(std::int64_t node, std::int64_t curve) {
    selectedNodes.clear();
    if (node == -1 || curve == -1) return;
    selectedNodes.push_back({node, curve});
}

// Keeps the list free of duplicates. A node listed twice would be moved twice by a group drag, and
// would spoil the tests for exactly one selected node.
void qtBezierTool::addNodeToSelection(std::int64_t node, std::int64_t curve) {
    if (node == -1 || curve == -1 || isNodeSelected(node, curve)) return;
    selectedNodes.push_back({node, curve});
}

// Must run before anything indexes the shape with stored references, because undo or another edit
// may have shortened it. It checks ranges alone: an index that still fits is kept, even if it now
// names a different node.
void qtBezierTool::dropStaleIndices(const FrameImageDataVector& data) {
    const std::vector<Curve>& curves = data.shape.curves;
    const auto curveCount = std::int64_t(curves.size());
    std::erase_if(selectedNodes, [&](const CurveNodeRef& ref) {
        return ref.curve < 0 || ref.curve >= curveCount || ref.index < 0 ||
               ref.index >= nodeCount(curves[std::size_t(ref.curve)]);
    });
    // One number covers the three kinds of element of a curve with n nodes: 0 to n-1 are
    // positions, n to 2n-1 in-handles, 2n to 3n-1 out-handles. With 4 nodes, 0 to 11 are valid.
    // Element and curve are reset together, so one is never set without the other.
    if (hoverCurve < 0 || hoverCurve >= curveCount || hoverElement < 0 ||
        hoverElement >= 3 * nodeCount(curves[std::size_t(hoverCurve)]))
        hoverElement = hoverCurve = -1;
}

bool qtBezierTool::canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    FrameImageDataVector* data = currentVectorData(document);
    if (!layer || !data) return false;
    // The window position is kept beside the layer position because paintEvent draws the extend
    // preview to it in window coordinates.
    mouseWindowPos = event->localPos();
    mouseLayerPos = windowToLayerPoint(view, *layer, mouseWindowPos);
    // Turns the hit distance into layer units by mapping two points and taking their difference,
    // which cancels the translation. If the view doubles sizes and the layer does not scale, r is
    // 5.
    const float r = length(windowToLayerPoint(view, *layer, QPointF(kHitWindowDistance, 0.0)) -
                           windowToLayerPoint(view, *layer, QPointF(0.0, 0.0)));
    // hover and drag index the shape without further range checks, so this has to come first.
    dropStaleIndices(*data);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // With no usable position the event is still consumed, but hover and shape stay as they were.
    if (!isFinite(mouseLayerPos) || !std::isfinite(r)) {
        update();
        return true;
    }
    // The test is for exact button sets: no button hovers, left alone drags, and other
    // combinations merely repaint. On a reference layer hovering still works, but dragging does
    // not.
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons == Qt::NoButton) {
        hover(*data, r, shift);
    } else if (buttons == Qt::LeftButton && !layer->reference) {
        drag(*document, *layer, *data, shift);
    } else {
        update();
    }
    return true;
}

// Finds the element under the cursor, then derives from it and the selection what the next press
// will do. pressEdit acts on the state left here.
void qtBezierTool::hover(const FrameImageDataVector& data, float r, bool shift) {
    const std::vector<Curve>& curves = data.shape.curves;
    // A move without buttons ends a drag even if no release arrived, so the outlines are painted
    // again.
    dragging = false;
    hoverElement = hoverCurve = -1;

    float best = std::numeric_limits<float>::infinity();
    std::int64_t bestElement = -1, bestCurve = -1;
    // The strict comparison lets the first candidate win a tie. Since positions are offered before
    // the handles of the same curve, a collapsed handle never hides its node.
    auto consider = [&](Point2f p, std::int64_t element, std::int64_t curve) {
        const float d = length(p - mouseLayerPos);
        if (d < best) {
            best = d;
            bestElement = element;
            bestCurve = curve;
        }
    };
    // Runs from the last curve to the first, so where elements coincide the curve later in the
    // list, which is painted on top, gets the hover.
    for (std::int64_t c = std::int64_t(curves.size()) - 1; c >= 0; --c) {
        const Curve& curve = curves[std::size_t(c)];
        const std::int64_t n = nodeCount(curve);
        for (std::int64_t l = n - 1; l >= 0; --l) consider(curve.nodes[std::size_t(l)].pos, l, c);
        // Handles belong to the search just while something is selected, as paintEvent shows none
        // otherwise.
        if (selectedNodes.empty()) continue;
        // An in-handle counts if its own node or the one before it is selected, because both shape
        // the segment between them. The index wraps: with n = 4, the node before 0 is (0 + 3) % 4
        // = 3.
        for (std::int64_t l = n - 1; l >= 0; --l)
            if (isNodeSelected(l, c) || isNodeSelected((l + n - 1) % n, c))
                consider(curve.nodes[std::size_t(l)].inhandle, n + l, c);
        // The counterpart for out-handles looks at the following node. These two conditions have
        // to agree with those in paintEvent, or invisible handles could be grabbed.
        for (std::int64_t l = n - 1; l >= 0; --l)
            if (isNodeSelected(l, c) || isNodeSelected((l + 1) % n, c))
                consider(curve.nodes[std::size_t(l)].outhandle, 2 * n + l, c);
    }
    // A nearest element at or beyond r is not hovered, which leaves hoverElement at -1 and opens
    // the way for the search along the curves.
    if (bestElement >= 0 && best < r) {
        hoverElement = bestElement;
        hoverCurve = bestCurve;
    }

    // With several nodes selected the state stays at edit, so a press on empty space first clears
    // the selection instead of starting a curve.
    state = CURVE_STATE_EDIT;
    if (selectedNodes.empty()) state = hoverElement < 0 ? CURVE_STATE_NEW : CURVE_STATE_EDIT;
    // One selected end node lets the curve grow: over empty space a press extends it, over another
    // end node it joins. With Shift held the state stays at edit, so the press adds the hovered
    // node to the selection instead.
    if (selectedNodes.size() == 1) {
        const CurveNodeRef sel = selectedNodes.front();
        const Curve& selCurve = curves[std::size_t(sel.curve)];
        if (selCurve.isEndNode(std::size_t(sel.index))) {
            if (hoverElement < 0) {
                state = CURVE_STATE_EXTEND;
            } else if (!shift) {
                const Curve& hovered = curves[std::size_t(hoverCurve)];
                const bool hoveredEnd = hoverElement < nodeCount(hovered) &&
                                        hovered.isEndNode(std::size_t(hoverElement));
                if (hoveredEnd && !(CurveNodeRef{hoverElement, hoverCurve} == sel))
                    state = CURVE_STATE_JOIN;
            }
        }
    }

    // Runs after the choice above and may override it: on a curve, away from its nodes and visible
    // handles, a press inserts a node rather than extending or starting a curve.
    if (hoverElement < 0) {
        for (std::size_t c = 0; c < curves.size(); ++c) {
            // A cheap rejection before the costlier nearest-point search, which would otherwise
            // run over the whole shape on each mouse move.
            if (!nearControlBox(curves[c], mouseLayerPos, r)) continue;
            std::size_t segment = 0;
            float t = 0.0f;
            const float d = curves[c].nearestPoint(mouseLayerPos, &segment, &t);
            if (d >= 0.0f && d < r && d < best) {
                // Each curve within r overwrites the previous find, so of two such curves the
                // later one in the list receives the node.
                insertCurve = std::int64_t(c);
                insertSegment = segment;
                insertT = t;
                // Segment and parameter as one number: segment 2 at t = 0.25 gives 2.25.
                insertPosition = float(segment) + t;
                state = CURVE_STATE_INSERT;
            }
        }
    }
    update();
}

// Moves what was hovered or put under the cursor by the press. It records no undo step itself; the
// press did so before the first change.
void qtBezierTool::drag(Document& document, DocumentLayer& layer, FrameImageDataVector& data,
                        bool shift) {
    dragging = true;
    // Nothing was grabbed, for instance after a press on empty space that cleared the selection.
    if (hoverElement < 0 || hoverCurve < 0) {
        update();
        return;
    }
    std::vector<Curve>& curves = data.shape.curves;
    Curve& curve = curves[std::size_t(hoverCurve)];
    const std::int64_t n = nodeCount(curve);
    Point2f target = mouseLayerPos;

    if (hoverElement < n) {
        if (shift) {
            // The centre of the pixelated cell under the cursor, in document space.
            const MatrixOld toDocument = layerToWindowMatrix(layer, MatrixOld());
            // An identity view makes the matrix map layer to document, and its inverse brings the
            // snapped point back into the layer.
            MatrixOld toLayer = toDocument;
            // Pixels per document unit. A zero canvas width gives infinity or NaN here, which the
            // next test refuses, leaving the target unsnapped. With 200 pixels over 800 units s is
            // 0.25, so x = 13 falls in cell 3 and snaps to 3.5 / 0.25 = 14.
            const float s = float(document.pixelWidth) / float(document.canvasWidth);
            if (toLayer.invert() && std::isfinite(s) && s > 0.0f) {
                const Point2f d = toDocument.transformPoint(target);
                const Point2f cell{(std::floor(d.x * s) + 0.5f) / s,
                                   (std::floor(d.y * s) + 0.5f) / s};
                const Point2f snapped = toLayer.transformPoint(cell);
                if (isFinite(snapped)) target = snapped;
            }
        }
        // The whole selection follows when the grabbed node is part of it. The shift is measured
        // at the grabbed node, so with Shift that node lands on a cell centre and the others keep
        // their distance to it.
        if (selectedNodes.size() > 1 && isNodeSelected(hoverElement, hoverCurve)) {
            const Point2f delta = target - curve.nodes[std::size_t(hoverElement)].pos;
            for (const CurveNodeRef& ref : selectedNodes)
                moveNode(curves[std::size_t(ref.curve)].nodes[std::size_t(ref.index)], delta);
        } else {
            // Moving by the difference to the target, rather than assigning the position, carries
            // the handles along.
            CurveNode& node = curve.nodes[std::size_t(hoverElement)];
            moveNode(node, target - node.pos);
        }
    } else {
        // Turns the element number back into a node: with n = 4, element 6 is the in-handle of
        // node 2 and element 9 the out-handle of node 1.
        const bool in = hoverElement < 2 * n;
        const std::int64_t l = in ? hoverElement - n : hoverElement - 2 * n;
        CurveNode& node = curve.nodes[std::size_t(l)];
        auto setHandle = [&](Point2f p) {
            if (in)
                node.setInHandle(p, true);
            else
                node.setOutHandle(p, true);
        };
        setHandle(mouseLayerPos);
        if (shift) {
            // The angle is taken afresh from the mouse, not from the handle as last snapped, so
            // earlier snapping does not add up over a long drag.
            Point2f v = mouseLayerPos - node.pos;
            snapAngle15(v);
            setHandle(node.pos + v);
        }
        // Reduces the selection to the handle's node, so a drag on a neighbour's visible handle
        // makes that neighbour the selected node.
        selectOnlyNode(l, hoverCurve);
        // Between the press that makes a point and the release, pulling one handle also sets the
        // opposite one to its mirror image. Later drags of the same handle skip this step.
        if (justCreated) {
            if (in)
                node.outhandle = mirrored(node.inhandle, node.pos);
            else
                node.inhandle = mirrored(node.outhandle, node.pos);
        }
    }
    // The nodes were written directly, so the bounds must be brought up to date before listeners
    // hear of the change.
    data.updateBounds();
    emit changedDrawing();
    update();
}

// Returns false where the tool leaves the press alone: without a layer, with the middle button, on
// an unsuitable layer or at an unusable position.
bool qtBezierTool::canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return false;
    const Qt::MouseButtons buttons = event->buttons();
    // The middle button pans the canvas; it must not start a curve on every pan.
    if (buttons == Qt::MiddleButton) return false;
    if (buttons == Qt::LeftButton) dragging = true;
    if (layer->getKind() != LAYER_KIND_VECTOR) {
        showMessageBox(this, QMString(kNotVectorWarning), QMArray<QMString>());
        return false;
    }
    if (layer->reference) {
        showMessageBox(this, QMString(kReferenceWarning), QMArray<QMString>());
        return false;
    }
    FrameImageDataVector* data = currentVectorData(document);
    const Point2f layerPos = windowToLayerPoint(view, *layer, event->localPos());
    // A layer that maps nowhere would put NaN nodes into the shape, and from there into files.
    if (!data || !isFinite(layerPos)) return false;
    // The hover may stem from a shape that has since been replaced; what no longer fits is dropped
    // before the press relies on it.
    dropStaleIndices(*data);

    // The right button takes no undo step here, because opening a menu changes nothing; the
    // actions that edit record their own.
    if (buttons == Qt::RightButton) {
        rightPress(event, *document, *data);
        return true;
    }
    mouseWindowPos = event->localPos();
    mouseLayerPos = layerPos;
    // Recorded before the edit, and also for a press that just selects, since the drag that may
    // follow changes the shape without recording. The data found above is used afterwards, so
    // recording must leave that shape in place.
    document->recordVectorLayerUndo();
    return pressEdit(*document, *data, event->modifiers() & Qt::ShiftModifier);
}

// Hands the menu its target through members that live only while the menu is open. An element
// under the cursor gets the node or handle menu, empty space the paste menu, and empty space with
// nodes selected no menu at all.
void qtBezierTool::rightPress(QMouseEvent* event, Document& document, FrameImageDataVector& data) {
    menuShape = &data;
    menuDocument = &document;
    menuTarget.clear();
    QMenu* menu = nullptr;
    if (hoverElement >= 0 && hoverCurve >= 0) {
        // The index stored here is an element number, so for a handle it is n or more;
        // runMenuAction decodes it.
        menuTarget.push_back({hoverElement, hoverCurve});
        const std::int64_t n = nodeCount(data.shape.curves[std::size_t(hoverCurve)]);
        menu = hoverElement < n ? &nodeMenu : &handleMenu;
    } else if (selectedNodes.empty()) {
        menu = &pasteMenu;
    }
    if (menu) execPopupMenu(menu, event->globalPos());
    // The action, if any, ran inside the menu; nothing may outlive it.
    menuTarget.clear();
    menuShape = nullptr;
    menuDocument = nullptr;
}

// Shared ending of join, insert and extend. justCreated makes a drag before the release pull out
// symmetrical handles at the point just made.
void qtBezierTool::finishPointEdit(FrameImageDataVector& data) {
    state = CURVE_STATE_EDIT;
    justCreated = true;
    data.updateBounds();
    emit changedDrawing();
    update();
}

// Carries out the state chosen by the last hover. A join or extend that turns out impossible
// leaves the switch and is treated as a plain selection.
bool qtBezierTool::pressEdit(Document&, FrameImageDataVector& data, bool shift) {
    std::vector<Curve>& curves = data.shape.curves;
    const auto curveCount = std::int64_t(curves.size());
    const bool single = selectedNodes.size() == 1;
    // A copy, because selectOnlyNode clears the list while the old selection is still needed
    // below.
    const CurveNodeRef sel = single ? selectedNodes.front() : CurveNodeRef{};

    switch (state) {
    case CURVE_STATE_NEW: {
        // Sent when a shape without curves is about to receive its first one; pasting does the
        // same.
        if (curves.empty()) emit changedLayers();
        Curve curve;
        curve.nodes.push_back(nodeAt(mouseLayerPos));
        curves.push_back(curve);
        data.updateBounds();
        const auto index = std::int64_t(curves.size()) - 1;
        selectOnlyNode(0, index);
        // With a single node, element 2 is its out-handle (2 · 1 + 0), so dragging on without
        // releasing shapes the new node instead of moving it.
        hoverElement = 2;
        hoverCurve = index;
        state = CURVE_STATE_EDIT;
        justCreated = true;
        return true;
    }
    case CURVE_STATE_JOIN: {
        if (!single || hoverElement < 0) break;
        Curve& selected = curves[std::size_t(sel.curve)];
        const Curve& hovered = curves[std::size_t(hoverCurve)];
        // The hover may have been computed on a shape that undo has since replaced.
        if (!selected.isEndNode(std::size_t(sel.index)) || hoverElement >= nodeCount(hovered) ||
            !hovered.isEndNode(std::size_t(hoverElement)) ||
            CurveNodeRef{hoverElement, hoverCurve} == sel)
            break;
        // Both ends belong to one curve, so joining closes it and adds no node. The closing
        // segment runs from the last node's out-handle to the first node's in-handle.
        if (hoverCurve == sel.curve) {
            const std::int64_t n = nodeCount(selected);
            selected.isclosed = true;
            CurveNode& first = selected.nodes.front();
            CurveNode& last = selected.nodes.back();
            // The hovered end becomes the selected one, and the drag takes its handle on the far
            // side from the closing segment: 2n - 1 is the last node's in-handle. Mirroring then
            // bends the closing segment, while the first node's in-handle continues the line of
            // its out-handle.
            if (sel.index == 0) {
                selectOnlyNode(n - 1, sel.curve);
                last.setContinuity(1);
                hoverElement = 2 * n - 1;
                first.inhandle = mirrored(first.outhandle, first.pos);
                first.setContinuity(1);
            } else {
                selectOnlyNode(0, sel.curve);
                first.setContinuity(1);
                // The other direction: 2n is the out-handle of node 0, now selected, whose
                // mirrored in-handle shapes the closing segment.
                hoverElement = 2 * n;
                last.outhandle = mirrored(last.inhandle, last.pos);
                last.setContinuity(1);
            }
            hoverCurve = sel.curve;
        } else {
            std::int64_t target = sel.curve;
            // Puts the selected end last, so that the other curve can simply be appended. A single
            // node is already both first and last.
            if (sel.index == 0 && selected.nodes.size() >= 2) selected.reverse();
            // A copy, since the hovered curve is removed below; it is turned if needed so that the
            // hovered node comes first and meets the selected one.
            Curve tail = hovered;
            if (hoverElement != 0) tail.reverse();
            // The length before appending is also the index that the hovered node will have in the
            // joined curve.
            const std::int64_t k = nodeCount(selected);
            selected.nodes.insert(selected.nodes.end(), tail.nodes.begin(), tail.nodes.end());
            const std::int64_t removed = hoverCurve;
            data.removeCurve(&curves[std::size_t(removed)]);
            // Removing a curve moves those after it down by one: with curve 1 removed, target 3
            // becomes 2. The references taken above must not be used from here on.
            if (removed < target) --target;
            Curve& joined = curves[std::size_t(target)];
            joined.nodes[std::size_t(k)].setContinuity(1);
            selectOnlyNode(k, target);
            // The out-handle of the hovered node, counted with the new length: 3 nodes joined with
            // 2 give k = 3 and element 2 · 5 + 3 = 13.
            hoverElement = 2 * nodeCount(joined) + k;
            hoverCurve = target;
        }
        finishPointEdit(data);
        return true;
    }
    case CURVE_STATE_INSERT: {
        // The insert position is not covered by dropStaleIndices, so curve and segment are checked
        // here. A stale one ends the press without a change.
        if (insertCurve < 0 || insertCurve >= curveCount) return true;
        Curve& curve = curves[std::size_t(insertCurve)];
        const std::size_t n = curve.nodes.size();
        if (insertSegment >= n) return true;
        const Point2f p = curve.pointAt(insertSegment, insertT);
        // The new node goes behind the start of its segment. On a closed curve of 4 nodes, segment
        // 3 leads back to the first node, so the index is 4 and the node is appended.
        const std::size_t index = std::min(insertSegment + 1, n);
        curve.nodes.insert(curve.nodes.begin() + std::ptrdiff_t(index), nodeAt(p));
        selectOnlyNode(std::int64_t(index), insertCurve);
        // Taken after the insertion, so the count already includes the new node and the number
        // names its out-handle.
        hoverElement = 2 * nodeCount(curve) + std::int64_t(index);
        hoverCurve = insertCurve;
        finishPointEdit(data);
        return true;
    }
    case CURVE_STATE_EXTEND: {
        if (!single) break;
        Curve& curve = curves[std::size_t(sel.curve)];
        if (!curve.isEndNode(std::size_t(sel.index))) break;
        // Growth happens at the back; when the first node is selected the curve is turned round,
        // which changes the indices of its nodes.
        if (sel.index == 0 && curve.nodes.size() >= 2) curve.reverse();
        curve.nodes.push_back(nodeAt(mouseLayerPos));
        const std::int64_t n = nodeCount(curve);
        selectOnlyNode(n - 1, sel.curve);
        // The out-handle of the last node, 2n + (n - 1): with 3 nodes that is 8.
        hoverElement = 3 * n - 1;
        hoverCurve = sel.curve;
        finishPointEdit(data);
        return true;
    }
    case CURVE_STATE_EDIT:
    case CURVE_STATE_EDIT_AFTER_JOIN:
        break;
    }

    // Select: the fallback of every state whose edit is not possible.
    const bool onNode =
        hoverElement >= 0 && hoverElement < nodeCount(curves[std::size_t(hoverCurve)]);
    // Pressing a node that is already selected keeps the whole selection, so that a group can be
    // dragged by any of its members.
    if (onNode && isNodeSelected(hoverElement, hoverCurve)) return true;
    state = state == CURVE_STATE_JOIN ? CURVE_STATE_EDIT_AFTER_JOIN : CURVE_STATE_EDIT;
    if (onNode) {
        if (shift)
            addNodeToSelection(hoverElement, hoverCurve);
        else
            selectOnlyNode(hoverElement, hoverCurve);
    } else if (hoverElement < 0) {
        // Deselects and prepares for a new curve, so a second press at the same spot starts one
        // even if the mouse has not moved. A press on a handle reaches neither branch and keeps
        // the selection.
        selectedNodes.clear();
        state = CURVE_STATE_NEW;
    }
    update();
    return true;
}

// Dragging lasts until the last button is up, but releasing one button is enough to end the
// symmetrical handles of a new point.
bool qtBezierTool::canvasMouseReleaseEvent(QMouseEvent* event, Document*, MatrixOld) {
    if (event->buttons() == Qt::NoButton) dragging = false;
    justCreated = false;
    update();
    return true;
}

// False when there is nothing to deselect, so the caller can tell that the key had no effect here.
bool qtBezierTool::cancelAction() {
    std::printf("curve tool: Escape with %zu selected node(s)\n", selectedNodes.size());
    std::fflush(stdout);
    if (selectedNodes.empty()) return false;
    selectedNodes.clear();
    hoverElement = hoverCurve = -1;
    update();
    return true;
}

// Refused actions stay silent. Copying and selecting count as done, so they too send the signal.
void qtBezierTool::menuTriggered(QAction* mAct) {
    if (!runMenuAction(mAct)) return;
    emit changedDrawing();
    update();
}

bool qtBezierTool::runMenuAction(QAction* action) {
    // The menu may have stayed open while the current layer or its key shape changed. The stored
    // shape is compared with the one found now before it is followed.
    if (!menuDocument || !menuShape || currentVectorData(menuDocument) != menuShape) return false;
    FrameImageDataVector& data = *menuShape;
    std::vector<Curve>& curves = data.shape.curves;

    if (action == pasteAction) {
        menuDocument->recordVectorLayerUndo();
        if (curveClipboard.nodes.empty()) return true;
        if (curves.empty()) emit changedLayers();
        curves.push_back(curveClipboard);
        data.updateBounds();
        // The pasted curve replaces the selection with all its nodes, so it can be dragged away at
        // once; it arrives at the coordinates it was copied from.
        selectedNodes.clear();
        hoverElement = hoverCurve = -1;
        const auto pasted = std::int64_t(curves.size()) - 1;
        for (std::int64_t l = 0; l < nodeCount(curveClipboard); ++l) addNodeToSelection(l, pasted);
        return true;
    }

    if (menuTarget.empty()) return false;
    const CurveNodeRef target = menuTarget.front();
    // The target dates from before the menu opened, so it is checked against the shape as it is
    // now.
    if (target.curve < 0 || target.curve >= std::int64_t(curves.size()) || target.index < 0)
        return false;
    const std::int64_t n = nodeCount(curves[std::size_t(target.curve)]);
    if (action == removeHandleAction) {
        // Accepts handle elements alone: with n = 4 that is 4 to 11, and 10 means the out-handle
        // of node 2.
        if (target.index < n || target.index >= 3 * n) return false;
        menuDocument->recordVectorLayerUndo();
        const bool in = target.index < 2 * n;
        CurveNode& node =
            curves[std::size_t(target.curve)].nodes[std::size_t(target.index - (in ? n : 2 * n))];
        (in ? node.inhandle : node.outhandle) = node.pos;
        // Written directly, so the opposite handle stays where it is.
        node.continuity = 0;
        data.updateBounds();
        return true;
    }
    // From here on the target must be a position, not a handle.
    if (target.index >= n) return false;
    const auto node = std::size_t(target.index);
    const auto curveIndex = std::size_t(target.curve);

    // Selecting and copying leave the shape alone, so both return before the undo step is
    // recorded. The nodes are added to whatever is already selected.
    if (action == selectAllAction) {
        for (std::int64_t l = 0; l < n; ++l) addNodeToSelection(l, target.curve);
        return true;
    }
    if (action == copyAction) {
        // Copies the nodes themselves, so later edits or the removal of the curve do not affect
        // the clipboard.
        curveClipboard.nodes = curves[curveIndex].nodes;
        curveClipboard.isclosed = curves[curveIndex].isclosed;
        return true;
    }

    menuDocument->recordVectorLayerUndo();
    if (action == sharpAction || action == smoothAction) {
        curves[curveIndex].smoothNode(node, action == smoothAction ? 1 : 0);
    } else if (action == noHandlesAction) {
        CurveNode& edited = curves[curveIndex].nodes[node];
        edited.inhandle = edited.outhandle = edited.pos;
    } else if (action == deleteNodeAction) {
        curves[curveIndex].removeNode(node % std::size_t(n));
        // Removing the last node takes the empty curve with it, so no curve without nodes stays in
        // the shape.
        if (curves[curveIndex].nodes.empty()) data.removeCurve(&curves[curveIndex]);
        // Indices after the removed node or curve have shifted, so selection and hover are dropped
        // rather than corrected.
        selectedNodes.clear();
        hoverElement = hoverCurve = -1;
    } else if (action == breakAction) {
        // The tail is appended only after the edit: a push may move every curve.
        Curve tail = curves[curveIndex].breakAtNode(node);
        if (!tail.nodes.empty()) curves.push_back(std::move(tail));
        selectedNodes.clear();
        hoverElement = hoverCurve = -1;
    } else if (action == deleteCurveAction) {
        data.removeCurve(&curves[curveIndex]);
        selectedNodes.clear();
        hoverElement = hoverCurve = -1;
    } else {
        return false;
    }
    data.updateBounds();
    return true;
}

void qtBezierTool::prepareForPaint(Document* document, MatrixOld view) {
    // Cleared also without a layer, so that a closed document's curves are not drawn on.
    displayCurves.clear();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return;
    const FrameImageDataVector* data = currentVectorData(document);
    if (!data) return;
    const MatrixOld m = layerToWindowMatrix(*layer, view);
    // A deep copy, mapped to the window below. paintEvent draws from it and needs no access to the
    // document, whose own coordinates stay untouched.
    displayCurves = data->shape.curves;
    for (Curve& curve : displayCurves)
        for (CurveNode& node : curve.nodes) {
            node.pos = m.transformPoint(node.pos);
            node.inhandle = m.transformPoint(node.inhandle);
            node.outhandle = m.transformPoint(node.outhandle);
            node.setContinuity(node.continuity);
        }
}

// Draws the window copy, while selection and hover are indices into the document's shape; the two
// match as long as prepareForPaint ran after the last change.
void qtBezierTool::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen highlightPen(highlightColor, int(penWidth));
    const QPen redPen(redColor, 1);

    for (std::size_t k = 0; k < displayCurves.size(); ++k) {
        const Curve& curve = displayCurves[k];
        const std::size_t n = curve.nodes.size();
        if (n == 0) continue;
        const auto c = std::int64_t(k);
        // During a drag the outlines are left out, and just the nodes and visible handles follow
        // the mouse.
        if (!dragging) {
            QPainterPath path;
            auto segmentTo = [&](const CurveNode& from, const CurveNode& to) {
                path.cubicTo(toQt(from.outhandle), toQt(to.inhandle), toQt(to.pos));
            };
            // A closed curve starts at its last node and draws the closing segment first; the loop
            // below then adds the same segments as for an open one.
            if (curve.isClosed()) {
                path.moveTo(toQt(curve.nodes.back().pos));
                segmentTo(curve.nodes.back(), curve.nodes.front());
            } else {
                path.moveTo(toQt(curve.nodes.front().pos));
            }
            for (std::size_t l = 1; l < n; ++l) segmentTo(curve.nodes[l - 1], curve.nodes[l]);
            painter.setPen(highlightPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
        for (std::size_t l = 0; l < n; ++l) {
            const CurveNode& node = curve.nodes[l];
            const auto li = std::int64_t(l), ni = std::int64_t(n);
            const bool selected = isNodeSelected(li, c);
            // The element number passed in uses the same scheme as hover, which is how the handle
            // under the cursor turns red.
            auto drawHandle = [&](Point2f handle, std::int64_t element) {
                painter.setPen(highlightPen);
                painter.drawLine(toQt(node.pos), toQt(handle));
                painter.setPen(hoverCurve == c && hoverElement == element ? redPen : highlightPen);
                painter.setBrush(whiteColor);
                painter.drawEllipse(toQt(handle), controlPointRadius, controlPointRadius);
            };
            if ((selected || isNodeSelected((li + ni - 1) % ni, c)) && !node.isInHandleCollapsed())
                drawHandle(node.inhandle, ni + li);
            if ((selected || isNodeSelected((li + 1) % ni, c)) && !node.isOutHandleCollapsed())
                drawHandle(node.outhandle, 2 * ni + li);
            painter.setPen(hoverCurve == c && hoverElement == li ? redPen : highlightPen);
            painter.setBrush(selected ? redColor : whiteColor);
            // A circle marks a continuous node with at least one handle pulled out. A node without
            // visible handles is drawn as a square, whatever its continuity.
            if (node.continuity == 1 &&
                (!node.isInHandleCollapsed() || !node.isOutHandleCollapsed())) {
                painter.drawEllipse(toQt(node.pos), nodeRadius, nodeRadius);
            } else {
                const int side = int(2.0f * nodeRadius);
                painter.drawRect(int(node.pos.x - nodeRadius), int(node.pos.y - nodeRadius), side,
                                 side);
            }
        }
    }

    // The copy may be empty or shorter than the shape the hover saw, so the curve index is checked
    // again. Segment and parameter were found in layer coordinates and are applied to the mapped
    // curve.
    if (state == CURVE_STATE_INSERT && insertCurve >= 0 &&
        insertCurve < std::int64_t(displayCurves.size())) {
        const Point2f p = displayCurves[std::size_t(insertCurve)].pointAt(insertSegment, insertT);
        painter.drawEllipse(toQt(p), nodeRadius, nodeRadius);
    }

    // The previews below show what a press would do from one selected node, so they need exactly
    // one, and its indices must fit the copy.
    if (selectedNodes.size() != 1) return;
    const CurveNodeRef sel = selectedNodes.front();
    if (sel.curve < 0 || sel.curve >= std::int64_t(displayCurves.size())) return;
    const Curve& curve = displayCurves[std::size_t(sel.curve)];
    if (sel.index < 0 || sel.index >= nodeCount(curve)) return;
    painter.setPen(highlightPen);
    painter.setBrush(Qt::NoBrush);
    const QPointF cursor = mouseWindowPos;
    if (state == CURVE_STATE_EXTEND) {
        // At the first node the curve continues through the in-handle, matching the reversal that
        // pressEdit makes there. A single node uses its out-handle.
        const bool fromFirst = sel.index == 0 && curve.nodes.size() >= 2;
        const CurveNode& from = fromFirst ? curve.nodes.front() : curve.nodes.back();
        QPainterPath path(toQt(from.pos));
        // The cursor serves as both second control point and end point, because the node to be
        // added starts with collapsed handles.
        path.cubicTo(toQt(fromFirst ? from.inhandle : from.outhandle), cursor, cursor);
        painter.drawPath(path);
    } else if (state == CURVE_STATE_JOIN && hoverCurve >= 0 &&
               hoverCurve < std::int64_t(displayCurves.size()) &&
               hoverElement < nodeCount(displayCurves[std::size_t(hoverCurve)]) &&
               hoverElement >= 0) {
        const CurveNode& from = curve.nodes[std::size_t(sel.index)];
        const CurveNode& to =
            displayCurves[std::size_t(hoverCurve)].nodes[std::size_t(hoverElement)];
        QPainterPath path(toQt(from.pos));
        if (sel.index != 0)
            path.cubicTo(toQt(from.outhandle), toQt(to.inhandle), toQt(to.pos));
        else
            path.cubicTo(toQt(from.inhandle), toQt(to.outhandle), toQt(to.pos));
        painter.drawPath(path);
    }
}
