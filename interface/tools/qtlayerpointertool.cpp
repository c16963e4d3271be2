// Click-to-select with a timed outline of the picked layer.
#include "interface/tools/qtlayerpointertool.h"

#include "core/document.h"
#include "interface/tools/tooloutline.h"

#include <QMouseEvent>
#include <QTimer>

// Selects the layer under a click and shows its outline until a single-shot timer hides it. A
// press stores its position, a move with a button held marks a drag, and the release picks a layer
// only if neither the flag nor the position shows movement. Painting uses the window points that
// prepareForPaint rebuilds, so that must run first.
qtLayerPointerTool::qtLayerPointerTool(QWidget* parent) : qtCanvasTool(parent) {
    outlineTimer = new QTimer(this);
    outlineTimer->setSingleShot(true);
    connect(outlineTimer, &QTimer::timeout, this, &qtLayerPointerTool::hideOutlineTimerFired);
}

qtLayerPointerTool::~qtLayerPointerTool() = default;

bool qtLayerPointerTool::canvasMousePressEvent(QMouseEvent* event, Document*, MatrixOld) {
    pressPos = event->localPos();
    dragged = false;
    return true;
}

bool qtLayerPointerTool::canvasMouseMoveEvent(QMouseEvent* event, Document*, MatrixOld) {
    // Stays set even if the pointer returns to where it was pressed, so a drag that ends at its
    // start selects nothing.
    if (event->buttons() != Qt::NoButton && event->localPos() != pressPos) dragged = true;
    return false;
}

bool qtLayerPointerTool::canvasMouseReleaseEvent(QMouseEvent* event, Document* document,
                                                 MatrixOld view) {
    if (!document) return false;
    const bool click = !dragged && event->localPos() == pressPos;
    dragged = false;
    if (!click) return true;
    DocumentLayer* previous = document->getCurrentLayer();
    DocumentLayer* found = layerUnderPoint(float(event->pos().x()), float(event->pos().y()),
                                           document, document->master.children, view, nullptr);
    // A click that hits no layer keeps the current one.
    if (!found) return true;
    outlineTimer->stop();
    document->setCurrentLayer(found);
    emit changedDrawing();
    // Picking the current layer again still redraws and restarts the outline, but reports no
    // change of layer.
    if (found != previous) emit changedCurrentLayer();
    outlineVisible = true;
    update();
    outlineTimer->start(kOutlineDuration);
    return true;
}

void qtLayerPointerTool::prepareForPaint(Document* document, MatrixOld view) {
    // The content rectangle; currentLayerOutline repeats the area there while the key image has
    // no content, which keeps the area rectangle.
    const QMArray<Point2f> outline = currentLayerOutline(document, view, true);
    layerOutline = QMArray<Point2f>();
    // With eight points the loop takes 4 to 7, the content corners; with none it leaves the
    // outline empty.
    for (int i = outline.count >= 8 ? 4 : 0; i < outline.count; ++i)
        layerOutline.append(outline[i]);
}

void qtLayerPointerTool::hideOutlineTimerFired() {
    outlineVisible = false;
    update();
}

void qtLayerPointerTool::paintEvent(QPaintEvent*) {
    if (outlineVisible) paintToolOutline(*this, layerOutline, highlightColor, penWidth);
}
