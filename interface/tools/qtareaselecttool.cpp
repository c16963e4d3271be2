// The area-select tool: the rectangle and move drags, colour, filled-pixel and inverted
// selections, lifting, moving, clearing, filling and cutting the selected pixels, their undo
// steps, the context menu and the marching ants.
#include "interface/tools/qtareaselecttool.h"

#include "core/document.h"
#include "core/undocommands.h"
#include "core/undostack.h"
#include "interface/tools/qtpainttool.h"
#include "interface/widgets/qtcolorchooser.h"
#include "std_core/data/checked.h"
#include "std_core/platform/parallel.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kAntsInterval = 200; // ms
constexpr qreal kAntsDash = 4.0;
constexpr int kAntsAlpha = 220;
constexpr int kShadowGrey = 70;
// The add and subtract signs beside the cursor, in window pixels from it.
constexpr int kHintLeft = 6;
constexpr int kHintRight = 14;
constexpr int kHintMiddle = 10;
constexpr int kHintTop = 10;
constexpr int kHintBottom = 2;
// Pixel k is tested at k + 0.4999, a little short of its centre, so edges snapped to whole pixels
// stay about half a pixel from the test point. The margins in selectedPixelBox are worked out for
// this value.
constexpr float kPixelTestOffset = 0.4999f;

bool isFinite(Point2f p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Counts vertices and computes no area: three points on one line pass, while a selection made only
// of one- and two-point polygons does not.
bool hasPolygonWithArea(const SelectionArea& selection) {
    for (const SelectionPolygon& polygon : selection.polygons)
        if (polygon.size() >= 3) return true;
    return false;
}

std::vector<SelectionPolygon> snapPolygons(const std::vector<SelectionPolygon>& polygons,
                                           double s) {
    std::vector<SelectionPolygon> snapped;
    snapped.reserve(polygons.size());
    for (const SelectionPolygon& polygon : polygons) snapped.push_back(snapPolygon(polygon, s));
    return snapped;
}

// The working grid: the pixel size while the pixel preview shows, else the canvas size.
void workingSize(const Document& document, int& width, int& height) {
    width = document.pixelPreview ? document.pixelWidth : document.canvasWidth;
    height = document.pixelPreview ? document.pixelHeight : document.canvasHeight;
}

// A transparent working-size image with the current layer alone drawn where the composite
// shows it (the renderer's own scale from canvas units to the target).
bool drawCurrentLayerAlone(Document& document, IntImage& image) {
    // False comes back only when the image can't be created. A document without a current layer
    // gives a fully transparent image and true, so callers then simply find no pixels.
    int width = 0, height = 0;
    workingSize(document, width, height);
    if (!image.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return false;
    image.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    if (DocumentLayer* layer = document.getCurrentLayer()) {
        MatrixOld scale;
        // A 200-unit canvas previewed at 100 pixels gives 0.5. Without the preview both sizes are
        // the canvas size and the scale is 1.
        scale.makeScale(float(width) / float(document.canvasWidth),
                        float(height) / float(document.canvasHeight), 1.0f);
        layer->drawFrame(&image, -1, &scale);
    }
    return true;
}

// The selected pixels of each row of the box, one row at a time on the shared workers.
template <typename RowBody>
void forSelectedRows(const SelectionArea& selection, int x0, int y0, int x1, int y1,
                     RowBody&& body) {
    // Rows may run at the same time and in any order, so each has its own buffer and the body may
    // write only to data belonging to its row. Entry k of the buffer stands for column x0 + k.
    parallelFor(y1 - y0, [&](int i) {
        std::vector<std::uint8_t> selected;
        selectedPixelsInRow(selection, y0 + i, x0, x1 - x0, selected);
        body(y0 + i, selected);
    });
}

} // namespace

// Layer-to-window under a default view is layer-to-canvas, so its inverse takes canvas units to
// the pixels of the layer's image. A layer whose matrix has no inverse, such as one scaled to
// zero, gives false and leaves m as it was.
bool layerImageMatrix(const DocumentLayer& layer, MatrixOld& m) {
    MatrixOld inverse = qtCanvasTool::layerToWindowMatrix(layer, MatrixOld());
    if (!inverse.invert()) return false;
    m = inverse;
    return true;
}

// Works in place, and a false return leaves the points in canvas units. The matrix is obtained
// before the first point changes, so a polygon is never half mapped.
bool mapPointsToLayerImage(SelectionPolygon& polygon, const DocumentLayer* layer) {
    MatrixOld m;
    if (!layer || !layerImageMatrix(*layer, m)) return false;
    for (Point2f& p : polygon) p = m.transformPoint(p);
    return true;
}

// Pixels per canvas unit, taken from the widths and used for both axes: a 200-unit canvas
// previewed at 100 pixels gives 0.5, so one pixel covers 1 / 0.5 = 2 canvas units. Without the
// preview a pixel is one canvas unit.
double selectionPixelScale(const Document& document) {
    if (!document.pixelPreview || document.canvasWidth < 1) return 1.0;
    return double(document.pixelWidth) / double(document.canvasWidth);
}

// Takes and returns canvas units. With s = 0.5 the grid lines are 2 units apart: 5.3 becomes 2.65,
// rounds to 3 and comes back as 6.
float snapToPixelGrid(float v, double s) {
    const float scale = float(s);
    return std::round(v * scale) / scale;
}

// The vertex count is kept, so a polygon smaller than a grid cell can collapse to coinciding
// points and still have three or more vertices.
SelectionPolygon snapPolygon(const SelectionPolygon& polygon, double s) {
    SelectionPolygon snapped;
    snapped.reserve(polygon.size());
    for (const Point2f& p : polygon)
        snapped.push_back({snapToPixelGrid(p.x, s), snapToPixelGrid(p.y, s)});
    return snapped;
}

// The row and columns are pixels of whatever space the selection is in, so callers that test
// against a layer's image must pass the mapped selection. A negative count is treated as zero.
void selectedPixelsInRow(const SelectionArea& selection, int y, int x0, int count,
                         std::vector<std::uint8_t>& out) {
    std::vector<float> xs(std::size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k) xs[std::size_t(k)] = float(x0 + k) + kPixelTestOffset;
    selection.containsRow(float(y) + kPixelTestOffset, xs, out);
}

// Gives a half-open box, x0 <= x < x1 and y0 <= y < y1, clipped to the image. It only narrows the
// search: each pixel in it must still be tested. Without a finite vertex the outputs are left
// unwritten.
bool selectedPixelBox(const SelectionArea& selection, int width, int height, int& x0, int& y0,
                      int& x1, int& y1) {
    // Every vertex, also of polygons too short to count for getBounds: such a polygon still
    // holds its own vertices.
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    bool any = false;
    for (const SelectionPolygon& polygon : selection.polygons) {
        for (const Point2f& p : polygon) {
            // A NaN or infinite vertex must not become the first minimum and maximum or stretch
            // the box over the whole image.
            if (!isFinite(p)) continue;
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
                continue;
            }
            minX = std::min(minX, double(p.x));
            maxX = std::max(maxX, double(p.x));
            minY = std::min(minY, double(p.y));
            maxY = std::max(maxY, double(p.y));
        }
    }
    if (!any) return false;
    // A test point k + 0.4999 inside [min, max] has k within floor(min) - 1 .. floor(max).
    const auto low = [](double v, int limit) {
        // A minimum of 5.3 gives 4, one column more than needed, as 5 is the first whose test
        // point can lie inside. Clamping as a double keeps huge coordinates out of the int
        // conversion.
        return int(checked::clamp(std::floor(v) - 1.0, 0.0, double(limit)));
    };
    // An exclusive end: a maximum of 8.7 gives 9, so column 8 with its test point 8.4999 is still
    // covered.
    const auto high = [](double v, int limit) {
        return int(checked::clamp(std::floor(v) + 1.0, 0.0, double(limit)));
    };
    x0 = low(minX, width);
    x1 = high(maxX, width);
    y0 = low(minY, height);
    y1 = high(maxY, height);
    // A selection wholly beside the image has both ends clamped to the same border, for example 0
    // and 0, and is reported as empty here.
    return x0 < x1 && y0 < y1;
}

// The cells come back in row order without duplicates. The seed colour is passed apart from the
// image because selectByColor takes it from the composite but may search the current layer alone.
// Another pixel format, a seed position outside the image or a transparent seed gives no cells.
std::vector<PixelCell> colorRegionCells(const IntImage& image, int px, int py,
                                        const std::uint8_t seed[4], bool contiguous) {
    std::vector<PixelCell> cells;
    const int width = image.getWidth(), height = image.getHeight();
    if (image.isEmpty() || image.getPixelFormat() != IntImage::INT_IMG_RGBA ||
        image.getBitDepth() != IntImage::INT_IMG_8 || px < 0 || py < 0 || px >= width ||
        py >= height)
        return cells;
    if (seed[3] == 0) return cells;
    const std::uint8_t* const data = image.getData8();
    // Colours must be equal exactly, but alpha only has to be non-zero, so a half-transparent red
    // pixel matches an opaque one of the same red.
    const auto matchesAt = [&](int x, int y) {
        const std::uint8_t* p = data + image.sampleIndex(x, y);
        return p[3] != 0 && p[0] == seed[0] && p[1] == seed[1] && p[2] == seed[2];
    };
    // The region grows from the seed pixel, which belongs to it even where the searched image
    // shows another colour there than the seed's.
    const auto matches = [&](int x, int y) { return (x == px && y == py) || matchesAt(x, y); };

    // Tests the image alone: here the seed pixel gets no exemption and is left out if the searched
    // image shows another colour there.
    if (!contiguous) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (matchesAt(x, y)) cells.push_back({x, y});
        return cells;
    }

    // Runs along rows, each pixel marked once, so the region costs one visit per pixel rather
    // than a stack entry per neighbour; the marks then give the cells in row order.
    std::vector<std::uint8_t> marked(std::size_t(width) * std::size_t(height), 0);
    const auto isMarked = [&](int x, int y) {
        return marked[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
    };
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack{{px, py}};
    std::size_t count = 0;
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        // The same pixel can be stacked from the row above and the row below, or be covered by a
        // run filled since it was pushed, so it is tested again when popped.
        if (isMarked(s.x, s.y) || !matches(s.x, s.y)) continue;
        int left = s.x, right = s.x;
        while (left > 0 && !isMarked(left - 1, s.y) && matches(left - 1, s.y)) --left;
        while (right + 1 < width && !isMarked(right + 1, s.y) && matches(right + 1, s.y)) ++right;
        // The run is marked before its neighbours are looked at. With matching pixels 3 to 8
        // around a seed at 5, six bytes are set and six added to the count.
        std::memset(&marked[std::size_t(s.y) * std::size_t(width) + std::size_t(left)], 1,
                    std::size_t(right - left + 1));
        count += std::size_t(right - left + 1);
        // Both neighbouring rows are scanned under the whole run, which is what makes the region
        // four-connected: pixels touching only at a corner do not join.
        for (const int ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool open = !isMarked(x, ny) && matches(x, ny);
                // Only the first pixel of each open stretch is stacked. Below a run 2..9 with a
                // closed gap at 5 and 6, that is x = 2 and x = 7; when popped, each spreads along
                // its row, also past the ends of this run.
                if (open && !inRun) stack.push_back({x, ny});
                inRun = open;
            }
        }
    }
    // The count is exact, since a run stops at marked pixels and so no pixel is counted twice.
    cells.reserve(count);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &marked[std::size_t(y) * std::size_t(width)];
        for (int x = 0; x < width; ++x)
            if (row[x]) cells.push_back({x, y});
    }
    return cells;
}

qtAreaSelectTool::qtAreaSelectTool(QWidget* parent) : qtCanvasTool(parent) {
    setStyleSheet("background-color: rgba(0,0,0,0);");
    // A fill may join the previous undo step only while the outline is the same, so a reported
    // change of the selection makes fillSelection begin a new step.
    selection.onChanged = [this] { pendingFillCommand = nullptr; };
    antsPen = QPen(QColor(255, 255, 255, kAntsAlpha), int(penWidth));
    antsPen.setDashPattern({kAntsDash, kAntsDash});
    antsShadowPen = QPen(QColor(kShadowGrey, kShadowGrey, kShadowGrey, kAntsAlpha), int(penWidth));
    antsShadowPen.setDashPattern({kAntsDash, kAntsDash});
    pixelTestOffset = kPixelTestOffset;
    antsTimer.setInterval(kAntsInterval);
    connect(&antsTimer, &QTimer::timeout, this, &qtAreaSelectTool::advanceAnts);
    // Asks for the state at the moment of the call, not that of the last event, which the timer
    // and the menu actions need because they run without a mouse event of their own.
    inputQuery = [] {
        return InputState{QGuiApplication::queryKeyboardModifiers(),
                          QGuiApplication::mouseButtons()};
    };
}

// The callback is removed before the polygons are cleared, so that it can't run on a tool that is
// being destroyed. A pending command that never reached an undo stack is freed by dropCapture.
qtAreaSelectTool::~qtAreaSelectTool() {
    antsTimer.stop();
    dropCapture();
    selection.onChanged = nullptr;
    selection.setPolygons({});
}

// The modifiers must match exactly: Shift alone adds and Alt with Shift subtracts, while Ctrl with
// Shift, or Alt alone, replaces.
SelectionCombineMode qtAreaSelectTool::modeForModifiers(Qt::KeyboardModifiers modifiers) {
    if (modifiers == Qt::ShiftModifier) return SELECTION_ADD;
    if (modifiers == (Qt::AltModifier | Qt::ShiftModifier)) return SELECTION_SUBTRACT;
    return SELECTION_REPLACE;
}

// Maps a window position back to canvas units. It fails for a view without an inverse and for a
// result that is not finite; in the second case out has been written, so callers must go by the
// return value.
bool qtAreaSelectTool::documentPoint(QPointF position, const MatrixOld& view, Point2f& out) {
    MatrixOld inverse = view;
    if (!inverse.invert()) return false;
    out = inverse.transformPoint(Point2f{float(position.x()), float(position.y())});
    return isFinite(out);
}

// The callers address pixels as four bytes each, so a missing layer, a key image that is not a
// bitmap, an empty image or another format all give null. The bitmap is expanded before its full
// image is looked at.
FrameImageDataBitmap* qtAreaSelectTool::currentBitmap(Document* document) {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return nullptr;
    auto* bitmap = dynamic_cast<FrameImageDataBitmap*>(layer->getKeyImageData(-1));
    if (!bitmap) return nullptr;
    bitmap->expand();
    if (!bitmap->fullImage || bitmap->fullImage->isEmpty() ||
        bitmap->fullImage->getPixelFormat() != IntImage::INT_IMG_RGBA ||
        bitmap->fullImage->getBitDepth() != IntImage::INT_IMG_8)
        return nullptr;
    return bitmap;
}

// Fills a copy in the pixel units of the layer's image, leaving the tool's own selection in canvas
// units. On failure the copy is not touched.
bool qtAreaSelectTool::mappedSelection(Document* document, SelectionArea& mapped) const {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    MatrixOld m;
    if (!layer || !layerImageMatrix(*layer, m)) return false;
    mapped.polygons = selection.polygons;
    for (SelectionPolygon& polygon : mapped.polygons)
        for (Point2f& p : polygon) p = m.transformPoint(p);
    return true;
}

bool qtAreaSelectTool::hasArea() const {
    return hasPolygonWithArea(selection);
}

// The tool owns pendingMoveCommand until it is handed to an undo stack. Whoever hands it over must
// null the pointer, or the delete here would free a command the stack still holds.
void qtAreaSelectTool::dropCapture() {
    delete pendingMoveCommand;
    pendingMoveCommand = nullptr;
    liftedPixels = IntImage();
    baseImage = IntImage();
    capturedData.reset();
    captureDocument = nullptr;
    captureLayer = nullptr;
}

void qtAreaSelectTool::setDocument(Document*, MatrixOld) {
    // The selection outlives a change of document; what was lifted from the old one does not.
    dropCapture();
}

void qtAreaSelectTool::activateTool(Document*) {
    antsTimer.start();
}

void qtAreaSelectTool::deactivateTool() {
    dropCapture();
    dragState = DRAG_IDLE;
    selection.setPolygons({});
    antsTimer.stop();
}

// Keeps what paintEvent needs, as that gets neither a document nor a view. Mouse events use the
// view passed with them instead.
void qtAreaSelectTool::prepareForPaint(Document* document, MatrixOld newView) {
    if (!document) return;
    view = newView;
    pixelScale = selectionPixelScale(*document);
}

// The leading :: calls the free function of the same name; without it the member would hide that
// function. A cell is cellSize canvas units wide, so its indices are pixels of the working grid.
void qtAreaSelectTool::selectPixelCells(const std::vector<PixelCell>& cells,
                                        SelectionCombineMode mode, float cellSize) {
    ::selectPixelCells(selection, cells, mode, cellSize);
    update();
}

// Decides what the drag will be from where it starts: inside the selection it moves, elsewhere it
// draws a rectangle. The move and release handlers then go by dragState and the polygons saved
// here.
bool qtAreaSelectTool::canvasMousePressEvent(QMouseEvent* event, Document* document,
                                             MatrixOld eventView) {
    const Qt::MouseButtons buttons = event->buttons();
    // The middle button pans the canvas; a pan must neither select nor lift anything.
    if (!document || buttons == Qt::MiddleButton) return false;
    Point2f p;
    if (!documentPoint(event->localPos(), eventView, p)) return false;
    if (buttons == Qt::RightButton) {
        openContextMenu(document, p, event->globalPos());
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Shift inside the selection drags a copy and does not add; no modifier cuts the pixels and
    // moves them. With other modifiers a press inside starts no drag.
    if (selection.contains(p)) {
        if (modifiers == Qt::ShiftModifier || modifiers == Qt::NoModifier) {
            // Saved before the capture, which snaps the selection to the grid, so that undo brings
            // back the outline as it was before the press.
            polygonsBeforeMove = selection.polygons;
            captureSelection(document, modifiers == Qt::NoModifier);
            dragState = DRAG_MOVE;
        }
    } else {
        dragState = DRAG_RECTANGLE;
        // Adding and subtracting start from the present polygons. An empty base makes the move
        // handler replace the selection with the rectangle.
        if (modeForModifiers(modifiers) != SELECTION_REPLACE)
            basePolygons = selection.polygons;
        else
            basePolygons.clear();
        const double s = selectionPixelScale(*document);
        rectStart = {snapToPixelGrid(p.x, s), snapToPixelGrid(p.y, s)};
    }
    lastMousePos = event->localPos();
    update();
    return true;
}

bool qtAreaSelectTool::canvasMouseMoveEvent(QMouseEvent* event, Document* document,
                                            MatrixOld eventView) {
    if (!document) return false;
    Point2f c, l;
    if (!documentPoint(event->localPos(), eventView, c) ||
        !documentPoint(lastMousePos, eventView, l))
        return false;
    // Both positions go through the same inverse view, so the step is in canvas units at any zoom:
    // 10 window pixels at double size are 5 units.
    const Point2f delta{c.x - l.x, c.y - l.y};
    lastMousePos = event->localPos();
    if (addHint || subtractHint) update();

    if (dragState == DRAG_MOVE) {
        moveSelection(delta, document);
        update();
        return true;
    }
    if (dragState != DRAG_RECTANGLE) return false;

    const double s = selectionPixelScale(*document);
    const Point2f e{snapToPixelGrid(c.x, s), snapToPixelGrid(c.y, s)};
    SelectionPolygon rectangle;
    // While the drag has no width or no height after snapping, the rectangle stays empty instead
    // of becoming a polygon without area.
    if (e.x - rectStart.x != 0.0f && e.y - rectStart.y != 0.0f)
        rectangle = {rectStart, {e.x, rectStart.y}, e, {rectStart.x, e.y}};
    if (!basePolygons.empty()) {
        // Rebuilt from the saved base on every event. Combining with the previous result would
        // keep areas from when the rectangle was larger. If the modifiers are let go during the
        // drag, the base alone is shown.
        selection.combine(basePolygons, SELECTION_REPLACE);
        const SelectionCombineMode mode = modeForModifiers(event->modifiers());
        if (mode != SELECTION_REPLACE) selection.combine({rectangle}, mode);
    } else {
        selection.setPolygons(rectangle);
    }
    update();
    return true;
}

bool qtAreaSelectTool::canvasMouseReleaseEvent(QMouseEvent* event, Document* document,
                                               MatrixOld eventView) {
    // Applies the final position before the undo step is made. A click without movement needs this
    // too: the press has already cut the pixels, and a move by zero composites them back in place.
    const bool result = canvasMouseMoveEvent(event, document, eventView);
    if (dragState == DRAG_MOVE && document) {
        // Undo and redo share this one heap copy. Each swap exchanges it with the live polygons,
        // so the same function serves both directions; the command's third function frees it.
        auto* before = new std::vector<SelectionPolygon>(polygonsBeforeMove);
        const auto swap = [this, before] {
            std::swap(selection.polygons, *before);
            if (selection.onChanged) selection.onChanged();
            update();
            return true;
        };
        UndoCommand* swapCommand = new UndoCommandLambda(swap, swap, [before] { delete before; });
        // The pixels' step goes only onto the stack of the document it was taken from, and only
        // while its layer is still in the tree: an undo during the drag may have taken the layer
        // out, and adding a step frees the redo list that may hold it.
        const bool ownsCapture = pendingMoveCommand && document == captureDocument &&
                                 document->master.isAncestorOf(captureLayer);
        if (ownsCapture) {
            QMArray<UndoCommand*> both;
            // Pixels and outline go into one combined command, so a single undo takes back both.
            both.append(pendingMoveCommand);
            both.append(swapCommand);
            pendingMoveCommand = nullptr;
            document->undoStack.add(new URcombinedCommands(both));
        } else {
            // The outline can still be undone here, but the pixels' command has no stack to go to
            // and is freed.
            delete pendingMoveCommand;
            pendingMoveCommand = nullptr;
            document->undoStack.add(swapCommand);
        }
    }
    // Reset even when there was no document or the position could not be mapped, so a finished
    // drag can't carry on with the next mouse movement.
    dragState = DRAG_IDLE;
    return result;
}

bool qtAreaSelectTool::canvasMouseDoubleClickEvent(QMouseEvent* event, Document* document,
                                                   MatrixOld eventView) {
    Point2f p;
    if (!document || !documentPoint(event->localPos(), eventView, p)) return true;
    selectByColor(document, checked::truncToInt(p.x), checked::truncToInt(p.y), false,
                  modeForModifiers(event->modifiers()), true);
    return true;
}

// The ants are hidden so the new colour shows without them; advanceAnts brings them back once no
// mouse button is held.
void qtAreaSelectTool::paintColorChanged(Document* document, const QMRGBColor& color) {
    fillSelection(document, color);
    antsVisible = false;
}

// A capture with cut that is never moved: the pixels stay out of the image and the command made by
// the capture becomes the undo step. Without a usable bitmap there is no command and nothing is
// added.
bool qtAreaSelectTool::deleteSelection(Document* document) {
    if (!document || !hasArea()) return true;
    captureSelection(document, true);
    if (pendingMoveCommand) {
        UndoCommand* command = pendingMoveCommand;
        pendingMoveCommand = nullptr;
        document->undoStack.add(command);
    }
    emit changedDrawing();
    update();
    return true;
}

void qtAreaSelectTool::selectByColor(Document* document, int x, int y, bool layerOnly,
                                     SelectionCombineMode mode, bool contiguous) {
    if (!document) return;
    const double s = selectionPixelScale(*document);
    int width = 0, height = 0;
    workingSize(*document, width, height);
    // The position arrives in canvas units and becomes a working pixel: at a scale of 0.5, x = 50
    // is pixel 25. Positions outside the working image are then turned away.
    const int px = checked::truncToInt(double(x) * s, -1);
    const int py = checked::truncToInt(double(y) * s, -1);
    if (px < 0 || py < 0 || px >= width || py >= height) return;

    IntImage image;
    if (!image.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return;
    document->renderImage(image, false, RenderTime{}, nullptr);
    // The pixel position was checked against the requested size, so it may be read only if the
    // rendered image still has that size.
    if (image.getWidth() != width || image.getHeight() != height) return;
    std::uint8_t seed[4];
    image.getPixel8(px, py, seed);
    if (seed[3] == 0) return;

    // With layerOnly the seed colour stays the composite's: the layer alone is only where it
    // is looked for.
    if (layerOnly && !drawCurrentLayerAlone(*document, image)) return;
    const std::vector<PixelCell> cells = colorRegionCells(image, px, py, seed, contiguous);
    if (qtColorChooser* chooser = globalColorChooser())
        chooser->setColor(QMRGBColor(seed[0], seed[1], seed[2], 255), false);
    // Cells are working pixels, and the size converts them back: at a scale of 0.5 each covers 2
    // canvas units.
    selectPixelCells(cells, mode, float(1.0 / s));
}

// A pixel counts as filled at any alpha above zero. The layer is drawn at the working size, so the
// cells follow what it shows on the canvas and not the pixels of its own image.
void qtAreaSelectTool::selectFilledLayerPixels(Document* document, SelectionCombineMode mode) {
    if (!document) return;
    IntImage image;
    if (!drawCurrentLayerAlone(*document, image)) return;
    std::vector<PixelCell> cells;
    const std::uint8_t* data = image.getData8();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data[image.sampleIndex(x, y) + 3] != 0) cells.push_back({x, y});
    selectPixelCells(cells, mode, float(1.0 / selectionPixelScale(*document)));
}

void qtAreaSelectTool::invertSelection(Document* document) {
    if (!document) return;
    const double s = selectionPixelScale(*document);
    const float c = float(1.0 / s);
    int width = 0, height = 0;
    workingSize(*document, width, height);
    // Snapped first, as the capture and the mask see it, so that each test point lies inside
    // one cell of the outline.
    SelectionArea snapped;
    snapped.polygons = snapPolygons(selection.polygons, s);
    std::vector<float> xs(std::size_t(std::max(width, 0)));
    for (int j = 0; j < width; ++j) xs[std::size_t(j)] = float(j) * c + kPixelTestOffset;
    // One entry per row is laid out beforehand, so the workers fill separate vectors without a
    // lock. The cells are gathered afterwards on one thread, which keeps them in row order.
    std::vector<std::vector<std::uint8_t>> rows(std::size_t(std::max(height, 0)));
    parallelFor(height, [&](int i) {
        snapped.containsRow(float(i) * c + kPixelTestOffset, xs, rows[std::size_t(i)]);
    });
    std::vector<PixelCell> cells;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            if (!rows[std::size_t(i)][std::size_t(j)]) cells.push_back({j, i});
    selectPixelCells(cells, SELECTION_REPLACE, c);
}

// Splits the layer's image in two: liftedPixels gets the selected pixels at their own positions,
// baseImage what lies beneath them. With cut the base has a hole there and the live image is made
// to match; without it both keep the pixels. An early return can leave no pending command, so
// callers must check for one.
void qtAreaSelectTool::captureSelection(Document* document, bool cut) {
    dropCapture();
    if (!document) return;
    selection.combine(snapPolygons(selection.polygons, selectionPixelScale(*document)),
                      SELECTION_REPLACE);
    const SelectionBounds bounds = selection.getBounds();
    // The outline's corner in canvas units before any movement; moveSelection measures its offset
    // from here.
    liftOrigin = {bounds.x, bounds.y};

    FrameImageDataBitmap* bitmap = currentBitmap(document);
    SelectionArea mapped;
    if (!bitmap || !mappedSelection(document, mapped)) return;
    DocumentLayer* layer = document->getCurrentLayer();
    IntImage& image = *bitmap->fullImage;
    baseImage = image;
    if (!liftedPixels.create(image.getWidth(), image.getHeight(), IntImage::INT_IMG_RGBA,
                             IntImage::INT_IMG_8) ||
        baseImage.isEmpty()) {
        dropCapture();
        return;
    }
    liftedPixels.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    captureDocument = document;
    captureLayer = layer;
    // Holds no ownership, so moveSelection can tell whether the image it was lifted from still
    // exists.
    capturedData = keyImageCell(*layer);

    const SelectionBounds mappedBounds = mapped.getBounds();
    if (mappedBounds.width == 0.0f || mappedBounds.height == 0.0f) return;
    // Built while the live image still has its old pixels; the cut is copied into it only at the
    // end.
    pendingMoveCommand = new UndoCommandDocumentLayerImage(layer, document);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!selectedPixelBox(mapped, image.getWidth(), image.getHeight(), x0, y0, x1, y1)) return;
    std::uint8_t* const base = baseImage.getData8();
    std::uint8_t* const lifted = liftedPixels.getData8();
    // Each row reads and writes only its own bytes in the two images, so the rows can run in
    // parallel.
    forSelectedRows(mapped, x0, y0, x1, y1, [&](int y, const std::vector<std::uint8_t>& selected) {
        for (int k = 0; k < x1 - x0; ++k) {
            if (!selected[std::size_t(k)]) continue;
            const std::size_t i = baseImage.sampleIndex(x0 + k, y);
            std::memcpy(lifted + i, base + i, 4);
            // Only alpha is cleared. The lifted copy was taken just before and keeps the original
            // alpha.
            if (cut) base[i + 3] = 0;
        }
    });
    if (cut) {
        std::memcpy(image.getData(), baseImage.getData(), image.getByteCount());
        bitmap->updateContentBounds();
    }
}

// Moves the outline by the exact step, but places the pixels by their whole offset from where they
// were lifted. Rounding therefore does not add up over many small steps.
void qtAreaSelectTool::moveSelection(Point2f delta, Document* document) {
    if (!document) return;
    for (SelectionPolygon& polygon : selection.polygons)
        for (Point2f& p : polygon) p = {p.x + delta.x, p.y + delta.y};
    if (selection.onChanged) selection.onChanged();
    if (!hasArea()) return;

    // Pixels follow only into the image they were lifted from, while it still governs the
    // current layer at the current frame: a frame step or an undo during the drag leaves other
    // images alone.
    FrameImageDataBitmap* bitmap = currentBitmap(document);
    const std::shared_ptr<FrameImageData> lifted = capturedData.lock();
    if (!bitmap || !lifted || lifted.get() != bitmap || document != captureDocument) return;
    IntImage& image = *bitmap->fullImage;
    // The copy below uses the byte count of the live image, so the base must have the same size or
    // it would read past its end.
    if (baseImage.getWidth() != image.getWidth() || baseImage.getHeight() != image.getHeight() ||
        liftedPixels.getWidth() != image.getWidth() ||
        liftedPixels.getHeight() != image.getHeight())
        return;
    DocumentLayer* layer = document->getCurrentLayer();
    const double s = selectionPixelScale(*document);
    const SelectionBounds bounds = selection.getBounds();
    // Both corners go through the layer's matrix, so their difference is the movement in image
    // pixels, with the layer's scale and rotation taken in.
    SelectionPolygon corners{liftOrigin,
                             {snapToPixelGrid(bounds.x, s), snapToPixelGrid(bounds.y, s)}};
    if (!mapPointsToLayerImage(corners, layer)) return;
    // With an unscaled, unrotated layer, an origin of 10 and an outline now at 13.4, the corner
    // snaps to 13 and dx is 3.
    const int dx = checked::truncToInt(double(corners[1].x) - double(corners[0].x));
    const int dy = checked::truncToInt(double(corners[1].y) - double(corners[0].y));
    // Starts from the untouched base each time, so pixels the selection passed over earlier in the
    // drag come back.
    std::memcpy(image.getData(), baseImage.getData(), image.getByteCount());
    image.composite(liftedPixels, dx, dy, 0);
    bitmap->updateContentBounds();
    emit changedDrawing();
}

// Returns the added layer, or null when there is no layer, no usable bitmap or no clone. With cut,
// the source loses the pixels and keeps the hole; without it the source is unchanged.
DocumentLayer* qtAreaSelectTool::selectionToNewLayer(Document* document, bool cut) {
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return nullptr;
    captureSelection(document, cut);
    if (!currentBitmap(document) || liftedPixels.isEmpty()) {
        dropCapture();
        return nullptr;
    }
    std::unique_ptr<DocumentLayer> made = layer->clone(false);
    if (!made) {
        dropCapture();
        return nullptr;
    }
    made->appendEffectCopies(*layer);
    made->collapsed = layer->collapsed;
    made->parentMasked = layer->parentMasked;
    made->fxToChildren = layer->fxToChildren;
    made->reference = layer->reference;
    made->opacity = layer->opacity;
    made->customPivot = layer->customPivot;
    made->pivot = layer->pivot;
    made->blendMode = layer->blendMode;
    made->tweening = layer->tweening;
    made->perFrameImages = layer->perFrameImages;
    made->currentFrame = layer->currentFrame;
    // Read from the source before the document's layers change, and given to the new layer at the
    // end.
    const LayerTransform transform = layer->getTransformAt(-1);

    DocumentLayer* added = made.release();
    // Grouped so that adding the layer and cutting the source are undone together; otherwise one
    // undo could leave the pixels in both layers or in neither.
    document->undoStack.beginGroup();
    document->addLayer(added, document->getLayerPath(layer));
    if (cut && pendingMoveCommand) {
        UndoCommand* command = pendingMoveCommand;
        pendingMoveCommand = nullptr;
        document->undoStack.add(command);
    }
    document->undoStack.endGroup();
    // A copy's command could never be pushed correctly later.
    delete pendingMoveCommand;
    pendingMoveCommand = nullptr;

    if (auto* data = dynamic_cast<FrameImageDataBitmap*>(added->frames[0].image.get())) {
        data->expand();
        // The lifted image has the full size of the source image, so under the same transform the
        // pixels appear exactly where they were.
        data->fullImage = std::make_unique<IntImage>(liftedPixels);
        data->updateContentBounds();
    }
    added->setTransformKey(transform, 0);
    emit changedLayers();
    return added;
}

// Writes the colour fully opaque, whatever its own alpha. Successive colours on an unchanged
// outline share one undo step, so trying out colours does not flood the stack.
void qtAreaSelectTool::fillSelection(Document* document, const QMRGBColor& color) {
    if (!document || !hasArea()) return;
    FrameImageDataBitmap* bitmap = currentBitmap(document);
    SelectionArea mapped;
    if (!bitmap || !mappedSelection(document, mapped)) return;
    DocumentLayer* layer = document->getCurrentLayer();
    UndoStack& stack = document->undoStack;
    // The step takes further fills only while it is still the stack's newest, unsaved state.
    if (!pendingFillCommand || stack.serial() != fillSerial) {
        auto* command = new UndoCommandDocumentLayerImage(layer, document);
        stack.add(command);
        pendingFillCommand = command;
        // Read after the command is added, so that it stands for the state with this command on
        // top. Anything that changes the serial later ends the sharing.
        fillSerial = stack.serial();
    }
    IntImage& image = *bitmap->fullImage;
    const SelectionBounds b = mapped.getBounds();
    const int x0 = std::max(0, checked::truncToInt(b.x));
    const int y0 = std::max(0, checked::truncToInt(b.y));
    // The end is exclusive: bounds from 2.3 with a width of 5 give 8.3, so columns 2 to 7 are
    // tested. Pixels in the box but outside the outline are sorted out row by row.
    const int x1 = std::min(image.getWidth(), checked::truncToInt(double(b.x) + b.width + 1.0));
    const int y1 = std::min(image.getHeight(), checked::truncToInt(double(b.y) + b.height + 1.0));
    const auto channel = [](float v) {
        return std::uint8_t(std::clamp(checked::truncToInt(v), 0, 255));
    };
    const std::uint8_t rgba[4] = {channel(color.r), channel(color.g), channel(color.b), 255};
    if (x0 < x1 && y0 < y1) {
        std::uint8_t* const data = image.getData8();
        forSelectedRows(mapped, x0, y0, x1, y1,
                        [&](int y, const std::vector<std::uint8_t>& selected) {
                            for (int k = 0; k < x1 - x0; ++k)
                                if (selected[std::size_t(k)])
                                    std::memcpy(data + image.sampleIndex(x0 + k, y), rgba, 4);
                        });
    }
    bitmap->updateContentBounds();
    emit changedDrawing();
    update();
}

void qtAreaSelectTool::openContextMenu(Document* document, Point2f p,
                                       const QPoint& globalPosition) {
    QMenu* menu = new QMenu(this);
    menu->setStyleSheet(menuStyleSheet());
    // Decided once as the menu opens; the entries that need selected pixels are greyed out without
    // an area.
    const bool area = hasArea();
    const int x = checked::truncToInt(p.x), y = checked::truncToInt(p.y);
    const auto add = [&](const QString& text, bool enabled, std::function<void()> act) {
        QAction* action = menu->addAction(text);
        action->setShortcut(QKeySequence());
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [act = std::move(act)] { act(); });
    };
    // Read when an entry is chosen, so Shift, or Alt with Shift, may be pressed while the menu is
    // already open.
    const auto heldMode = [this] { return modeForModifiers(inputQuery().modifiers); };
    add(tr("Cut Selection to New Layer"), area, [=] { selectionToNewLayer(document, true); });
    add(tr("Copy Selection to New Layer"), area, [=] { selectionToNewLayer(document, false); });
    add(tr("Clear Selected Pixels"), area, [=] { deleteSelection(document); });
    add(tr("Select Colour in Document"), true,
        [=] { selectByColor(document, x, y, false, heldMode(), false); });
    add(tr("Select Colour in Layer"), true,
        [=] { selectByColor(document, x, y, true, heldMode(), false); });
    add(tr("Select Filled Pixels of Layer"), true,
        [=] { selectFilledLayerPixels(document, heldMode()); });
    add(tr("Invert Selection"), true, [=] { invertSelection(document); });
    execPopupMenu(menu, globalPosition);
    // The actions belong to the menu and go with it, along with their connections and the document
    // pointer these hold.
    delete menu;
}

// The modifiers are polled on the timer, so the add and subtract signs follow the keys even while
// the mouse is still.
void qtAreaSelectTool::advanceAnts() {
    const InputState input = inputQuery();
    addHint = input.modifiers == Qt::ShiftModifier;
    subtractHint = input.modifiers == (Qt::AltModifier | Qt::ShiftModifier);
    if (!antsVisible && input.buttons == Qt::NoButton) antsVisible = true;
    antsPen.setDashOffset(antsPen.dashOffset() + 1.0);
    // Dashes and gaps are both 4 long, so an offset of one dash puts the grey dashes into the gaps
    // of the white ones, and the outline shows on light and dark pixels alike.
    antsShadowPen.setDashOffset(antsPen.dashOffset() + kAntsDash);
    update();
}

void qtAreaSelectTool::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    if (addHint || subtractHint) {
        const int a = int(lastMousePos.x()), b = int(lastMousePos.y());
        // The wide white stroke goes first and the thin black one over it, which gives the sign a
        // light border on any background. With the cursor at (100, 100) the bar runs from 106 to
        // 114 at height 94, and the plus adds an upright at 110.
        for (const QPen& pen : {QPen(Qt::white, 3), QPen(QColor(0, 0, 0, 255), 1)}) {
            painter.setPen(pen);
            painter.drawLine(a + kHintLeft, b - kHintLeft, a + kHintRight, b - kHintLeft);
            if (addHint)
                painter.drawLine(a + kHintMiddle, b - kHintTop, a + kHintMiddle, b - kHintBottom);
        }
    }
    // Comes after the signs, which must show even with no selection yet or with the ants hidden.
    if (!hasArea() || !antsVisible) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Shows the outline on the pixel grid, where the pixels land, while the selection itself keeps
    // its unrounded position during a move.
    displayedPolygons = snapPolygons(selection.polygons, pixelScale);
    for (const SelectionPolygon& polygon : displayedPolygons) {
        QPolygonF shown;
        shown.reserve(int(polygon.size()));
        for (const Point2f& p : polygon) {
            const Point2f w = view.transformPoint(p);
            shown << QPointF(w.x, w.y);
        }
        for (const QPen* pen : {&antsShadowPen, &antsPen}) {
            painter.setPen(*pen);
            painter.drawPolygon(shown, Qt::OddEvenFill);
        }
    }
}
