// Tool ownership, the current tool and the signal funnel.
#include "interface/tools/qttoolmanager.h"

#include "interface/tools/qtareaselecttool.h"
#include "interface/tools/qtbeziertool.h"
#include "interface/tools/qtlayerpointertool.h"
#include "interface/tools/qtlayertransformtool.h"
#include "interface/tools/qtpainttool.h"
#include "interface/tools/qtshapestool.h"

namespace {

// Tool signals reach the canvas before the emitting call returns: the hover preview is drawn
// by that rebuild and withdrawn right after it.
constexpr Qt::ConnectionType kDirect = Qt::DirectConnection;

} // namespace

qtToolManager::qtToolManager(QWidget* parent) : QWidget(parent) {
    // Qt then passes mouse events by this widget and its children, so the tools get their mouse
    // input through their canvas methods instead of Qt's own handlers.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    paintTool = new qtPaintTool(this, PAINT_MODE_BRUSH, BRUSH_PAINT);
    pencilTool = new qtPaintTool(this, PAINT_MODE_PENCIL, BRUSH_PAINT);
    fillTool = new qtPaintTool(this, PAINT_MODE_FILL, BRUSH_PAINT);
    maskPaintTool = new qtPaintTool(this, PAINT_MODE_MASK, BRUSH_RECOLOR);
    eraseTool = new qtPaintTool(this, PAINT_MODE_ERASE, BRUSH_ERASE);
    shapesTool = new qtShapesTool(this);
    areaSelectTool = new qtAreaSelectTool(this);
    curvesTool = new qtBezierTool(this);
    transformTool = new qtLayerTransformTool(this);
    pointerTool = new qtLayerPointerTool(this);
    // Needs all ten tools to exist, since allTools() copies the member pointers and hide() is
    // called through them.
    for (qtCanvasTool* tool : allTools())
        if (tool != pointerTool) tool->hide();
    // Assigned directly instead of through setCurrentTool, so no tool is activated during
    // construction, while the document is still null.
    currentTool = pointerTool;

    // Only the paint tool's stroke start is passed on; strokes of the other four brush tools do
    // not raise this signal.
    connect(paintTool, &qtPaintTool::startingPaintStroke, this, &qtToolManager::startingPaintStroke,
            kDirect);
    for (qtPaintTool* tool : {paintTool, pencilTool, fillTool, maskPaintTool, eraseTool}) {
        connect(tool, &qtPaintTool::changedDrawing, this, &qtToolManager::changedDrawing, kDirect);
        connect(tool, &qtPaintTool::changedDrawingRect, this, &qtToolManager::changedDrawingRect,
                kDirect);
    }
    connect(areaSelectTool, &qtAreaSelectTool::changedDrawing, this, &qtToolManager::changedDrawing,
            kDirect);
    // The area-select and curves tools report layer changes under another name; both end in the
    // same changedCurrentLayer signal as the transform and pointer tools.
    connect(areaSelectTool, &qtAreaSelectTool::changedLayers, this,
            &qtToolManager::changedCurrentLayer, kDirect);
    connect(curvesTool, &qtBezierTool::changedDrawing, this, &qtToolManager::changedDrawing,
            kDirect);
    connect(curvesTool, &qtBezierTool::changedLayers, this, &qtToolManager::changedCurrentLayer,
            kDirect);
    connect(shapesTool, &qtShapesTool::changedDrawing, this, &qtToolManager::changedDrawing,
            kDirect);
    connect(transformTool, &qtLayerTransformTool::changedDrawing, this,
            &qtToolManager::changedDrawing, kDirect);
    connect(transformTool, &qtLayerTransformTool::changedCurrentLayer, this,
            &qtToolManager::changedCurrentLayer, kDirect);
    connect(transformTool, &qtLayerTransformTool::changedTransform, this,
            &qtToolManager::changedTransform, kDirect);
    connect(pointerTool, &qtLayerPointerTool::changedDrawing, this, &qtToolManager::changedDrawing,
            kDirect);
    connect(pointerTool, &qtLayerPointerTool::changedCurrentLayer, this,
            &qtToolManager::changedCurrentLayer, kDirect);
    // Style sheets cascade to child widgets, so the transparent background applies to the tools
    // too.
    setStyleSheet("background-color: rgba(0,0,0,0);");
}

qtToolManager::~qtToolManager() = default;

QList<qtCanvasTool*> qtToolManager::allTools() const {
    return {paintTool,  pencilTool,     fillTool,   maskPaintTool, eraseTool,
            shapesTool, areaSelectTool, curvesTool, transformTool, pointerTool};
}

// The one mapping from kinds to tools. currentToolKind searches it backwards, so a new kind needs
// a case here to be recognised there.
qtCanvasTool* qtToolManager::toolOfKind(int kind) const {
    switch (kind) {
    case TOOL_POINTER:
        return pointerTool;
    case TOOL_PAINT:
        return paintTool;
    case TOOL_MASK_PAINT:
        return maskPaintTool;
    case TOOL_ERASE:
        return eraseTool;
    case TOOL_TRANSFORM:
        return transformTool;
    case TOOL_PENCIL:
        return pencilTool;
    case TOOL_FILL:
        return fillTool;
    case TOOL_SHAPES:
        return shapesTool;
    case TOOL_CURVES:
        return curvesTool;
    case TOOL_AREA_SELECT:
        return areaSelectTool;
    default:
        return nullptr;
    }
}

const SelectionArea* qtToolManager::currentSelection() const {
    // The pointer leads into the tool itself and is not a copy, so it follows later changes of the
    // selection.
    return currentTool && currentTool == areaSelectTool ? &areaSelectTool->selection : nullptr;
}

CanvasToolKind qtToolManager::currentToolKind() const {
    // Relies on the pointer being the lowest kind and area select the highest; a kind outside
    // these bounds would be reported as the pointer. Numbers without a tool give null and never
    // match.
    for (int kind = TOOL_POINTER; kind <= TOOL_AREA_SELECT; ++kind)
        if (currentTool && toolOfKind(kind) == currentTool) return CanvasToolKind(kind);
    return TOOL_POINTER;
}

// The old tool is hidden and deactivated before the new one is activated, so that it drops its
// drag state first. A null tool is allowed and leaves none current.
void qtToolManager::setCurrentTool(qtCanvasTool* tool) {
    if (currentTool && currentTool != tool) {
        currentTool->hide();
        currentTool->deactivateTool();
    }
    currentTool = tool;
    if (tool) {
        tool->move(0, 0);
        // Hidden tools miss resizes, because resizeEvent adjusts only the current one. A tool
        // hidden while the window grew from 800 to 1000 pixels wide gets its new size here, before
        // it is shown.
        tool->resize(size());
        // Hands over the document held at this moment. setDocument alone does not activate the
        // tool again, so a new document has to be set before this call.
        tool->activateTool(document);
        tool->show();
    }
    update();
}

// The current tool is the source, so call this before setCurrentTool to carry the settings along;
// after the switch the new tool's own settings would overwrite those of the old one.
void qtToolManager::shareBrushSettings() {
    qtPaintTool* const sharing[] = {paintTool, maskPaintTool, eraseTool};
    qtPaintTool* source = nullptr;
    for (qtPaintTool* tool : sharing)
        if (tool == currentTool) source = tool;
    // Reached with any other tool current, or none; the three brushes then keep their settings.
    if (!source) return;
    for (qtPaintTool* tool : sharing)
        if (tool != source) tool->takeCursorFrom(*source);
}

void qtToolManager::resizeEvent(QResizeEvent*) {
    if (!currentTool) return;
    currentTool->move(0, 0);
    currentTool->resize(size());
}
