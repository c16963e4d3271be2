// The overlay between the canvas and its tools: owns one instance of every tool, keeps exactly
// one current and visible, hands brush settings among the brush-like tools and funnels the
// tools' signals into its own, which the canvas turns into synchronous display rebuilds.
#pragma once

#include "interface/tools/qtcanvastool.h"

#include <QRectF>
#include <QWidget>

class Document;
class SelectionArea;
class qtAreaSelectTool;
class qtBezierTool;
class qtLayerPointerTool;
class qtLayerTransformTool;
class qtPaintTool;
class qtShapesTool;

class qtToolManager : public QWidget {
    Q_OBJECT

public:
    explicit qtToolManager(QWidget* parent);
    ~qtToolManager() override;

    // The kind of the current tool by its slot; TOOL_POINTER for anything unknown.
    CanvasToolKind currentToolKind() const;
    // Null for a number that is no kind.
    qtCanvasTool* toolOfKind(int kind) const;
    // Selecting the current tool again activates it again without deactivating it.
    void setCurrentTool(qtCanvasTool* tool);
    // From the current paint, mask-paint or erase tool to the other two: brush size, cursor
    // position and cursor label position. The pencil and fill tools never share.
    void shareBrushSettings();

    qtCanvasTool* getCurrentTool() const { return currentTool; }
    Document* getDocument() const { return document; }
    // The document handed to tools on activation; null when there is none.
    void setDocument(Document* current) { document = current; }
    // Every tool in slot order: paint, pencil, fill, mask paint, erase, shapes, area select,
    // curves, transform, pointer.
    QList<qtCanvasTool*> allTools() const;

    qtPaintTool* getPaintTool() const { return paintTool; }
    qtPaintTool* getPencilTool() const { return pencilTool; }
    qtPaintTool* getFillTool() const { return fillTool; }
    qtPaintTool* getMaskPaintTool() const { return maskPaintTool; }
    qtPaintTool* getEraseTool() const { return eraseTool; }
    qtShapesTool* getShapesTool() const { return shapesTool; }
    qtAreaSelectTool* getAreaSelectTool() const { return areaSelectTool; }
    qtBezierTool* getCurvesTool() const { return curvesTool; }
    qtLayerTransformTool* getTransformTool() const { return transformTool; }
    qtLayerPointerTool* getPointerTool() const { return pointerTool; }
    // The area-select tool's selection while that tool is current; null otherwise.
    const SelectionArea* currentSelection() const;

signals:
    void changedDrawing();
    void changedCurrentLayer();
    void changedDrawingRect(QRectF subRect);
    void startingPaintStroke();
    void changedTransform();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    qtCanvasTool* currentTool = nullptr;
    qtPaintTool* paintTool = nullptr;
    // Plain tools that decline everything hold the slots of the tools not built yet.
    qtAreaSelectTool* areaSelectTool = nullptr;
    qtPaintTool* pencilTool = nullptr;
    qtPaintTool* fillTool = nullptr;
    qtPaintTool* maskPaintTool = nullptr;
    qtPaintTool* eraseTool = nullptr;
    qtShapesTool* shapesTool = nullptr;
    qtBezierTool* curvesTool = nullptr;
    qtLayerTransformTool* transformTool = nullptr;
    qtLayerPointerTool* pointerTool = nullptr;
    Document* document = nullptr;
};
