// The shapes tool: a filled rectangle or circle in the current paint colour, rubber-banded from
// the press point into the current bitmap layer's key image, one undo step per drag.
#pragma once

#include "interface/tools/qtcanvastool.h"
#include "interface/tools/qtpainttool.h"
#include "std_core/graphics/intimage.h"

#include <QPointF>

#include <memory>

class FrameImageData;

enum ShapesVariant {
    SHAPES_RECTANGLE = 0,
    SHAPES_CIRCLE = 1,
};

// The pixels of a rectangle drawn from anchor a to end e in layer pixels: sides rounded, a
// square of the mean side with square, extending left and up from the anchor pixel when e lies
// there. Saturated into int range.
PixelRect shapeRectangle(Point2f a, Point2f e, bool square);

// The warning for a layer shapes cannot be drawn in; empty when they can.
const char* shapesTargetWarning(PaintTargetRefusal refusal);

class qtShapesTool : public qtCanvasTool {
    Q_OBJECT

public:
    explicit qtShapesTool(QWidget* parent);
    ~qtShapesTool() override;

    bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    void prepareForPaint(Document* document, MatrixOld view) override;
    bool cancelAction() override;
    void deactivateTool() override;

    // 1 is the circle, anything else the rectangle.
    void setVariant(int value) {
        variant = value == SHAPES_CIRCLE ? SHAPES_CIRCLE : SHAPES_RECTANGLE;
    }
    int getVariant() const { return variant; }
    bool isDragging() const { return pressPoints.count > 0; }
    const IntImage& getLayerSnapshot() const { return layerSnapshot; }

signals:
    void changedDrawing();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawShape(Document* document, const MatrixOld& view, bool square);

    QPointF currentPos;
    QMArray<QPointF> pressPoints;
    bool recolorModifier = false;
    bool eraseModifier = false;
    QMArray<Point2f> layerOutline;
    int variant = SHAPES_RECTANGLE;
    IntImage layerSnapshot;
    // The key image the drag draws into and its snapshot belongs to. Weak, so that data freed
    // and reallocated at the same address is never taken for it.
    std::weak_ptr<FrameImageData> dragTarget;
};
