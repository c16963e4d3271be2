// The one class behind the paint brush, mask paint, pencil, fill and erase tools: stamps the
// brush along the mouse path into the current bitmap layer's key image, straight lines with the
// right button, fills, a live preview of the stamp under the hovering mouse through a preview
// layer, and one undo step per stroke, committed line or fill.
#pragma once

#include "interface/tools/paintbrush.h"
#include "interface/tools/qtcanvastool.h"

#include <QRectF>

#include <functional>
#include <memory>

class FrameImageData;
class FrameImageDataBitmap;
class IntImage;
class QLabel;

enum PaintToolMode {
    PAINT_MODE_BRUSH = 0,
    PAINT_MODE_MASK = 1,
    PAINT_MODE_PENCIL = 2,
    PAINT_MODE_FILL = 3,
    PAINT_MODE_ERASE = 4,
};

// Why a layer cannot be painted, in the order the warnings are checked; PAINT_TARGET_OK when
// it can.
enum PaintTargetRefusal {
    PAINT_TARGET_OK = 0,
    PAINT_TARGET_NO_LAYER,
    PAINT_TARGET_MASTER,
    PAINT_TARGET_HIDDEN,
    PAINT_TARGET_REFERENCE,
    PAINT_TARGET_NOT_BITMAP,
};
PaintTargetRefusal paintTargetRefusal(Document* document);
// The warning shown at release for a refusal; empty for PAINT_TARGET_OK.
const char* paintTargetWarning(PaintTargetRefusal refusal);

// The shared cell data behind the layer's governing key image, so that a drag can hold on to the
// image it started on; null without data.
std::shared_ptr<FrameImageData> keyImageCell(const DocumentLayer& layer);

// Where a Shift-constrained straight line from start ends for the mouse at p: horizontal,
// exactly diagonal or vertical.
Point2f constrainedLineEnd(Point2f start, Point2f p);
// The dab radius of the pencil in canvas units: half a pixelized pixel, 10 % more when the
// pixel size differs from the canvas size.
float pencilRadius(int canvasWidth, int pixelWidth);
// The tile columns (or rows) that segments near the edges of a tiled canvas of size reach, for
// coordinates values and a stamp reaching extent beyond them. Bounded, since the view may show
// the canvas far smaller than the window.
void tileRange(const float* values, int count, float extent, float size, int& first, int& last);

class qtPaintTool : public qtCanvasTool {
    Q_OBJECT

public:
    static constexpr float kMinimumBrushSize = 1.0f;
    static constexpr float kMaximumBrushSize = 300.0f;

    qtPaintTool(QWidget* parent, PaintToolMode mode, PaintBrushKind kind);
    ~qtPaintTool() override;

    void setDocument(Document* document, MatrixOld view) override;
    bool canvasWheelEvent(QWheelEvent* event, Document* document, MatrixOld view) override;
    bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    void prepareForPaint(Document* document, MatrixOld view) override;
    void canvasEnterEvent(QEvent* event, Document* document) override;
    void canvasLeaveEvent(QEvent* event, Document* document) override;
    bool cancelAction() override;
    void activateTool(Document* document) override;
    void deactivateTool() override;
    void growBrush() override;
    void shrinkBrush() override;

    // Clamped to 1..300 window pixels of radius; redraws the cursor for the mode.
    void setBrushSize(float size);
    float getBrushSize() const { return settingsBrush.radius; }
    PaintToolMode getMode() const { return mode; }
    int getBrushKind() const { return settingsBrush.kind; }
    // The brush of the last event: radius in canvas units, kind after the modifiers.
    const PaintBrushBasic& getEffectiveBrush() const { return effectiveBrush; }
    QPointF getCursorPos() const { return cursorPos; }
    QLabel* getCursorLabel() const { return cursorLabel; }
    // What the tool manager hands from one brush-like tool to the next.
    void takeCursorFrom(const qtPaintTool& other);
    bool hasPendingLine() const { return linePoints.count > 0; }
    const QMArray<Point2f>& getLinePoints() const { return linePoints; }
    Document* getDocument() const { return document; }
    const DocumentLayer* getPreviewLayer() const { return previewLayer.get(); }

signals:
    void startingPaintStroke();
    void changedDrawing();
    void changedDrawingRect(QRectF subRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void prepareBrush(Document* document, const MatrixOld& view);
    // The move algorithm, also run by a press to lay its first dab or draw the committed line.
    bool strokeMove(QMouseEvent* event, Document* document, const MatrixOld& view);
    // Opens the undo step and binds the stroke to the current key image; nothing (and no undo
    // step) when the layer cannot be painted.
    void beginStroke(Document* document);
    // The image a stamp goes into, with the layer's inverse matrix (identity: none): the key
    // image itself, or for a preview its copy in the preview layer. Null when nothing may be
    // written.
    FrameImageDataBitmap* stampTarget(Document* document, bool preview, MatrixOld& inverse,
                                      bool& identity);
    // draw gets the target image and the inverse layer matrix (null: identity); the target's
    // content bounds are rescanned after it.
    void stampWith(Document* document, bool preview,
                   const std::function<void(IntImage&, const MatrixOld*)>& draw);
    void fillAtPoint(Document* document, const PaintBrush& brush, Point2f point, bool preview);
    void strokeSegments(Document* document, const PaintBrush& brush, const QMArray<Point2f>& points,
                        bool preview);
    void centreCursorLabel();
    bool mouseInside() const;

    QLabel* cursorLabel = nullptr;
    QPointF cursorPos;
    QMArray<Point2f> strokePoints;
    QMArray<Point2f> linePoints;
    PaintBrushBasic settingsBrush;
    PaintBrushBasic effectiveBrush;
    bool recolorModifier = false;
    bool eraseModifier = false;
    bool fillModifier = false;
    QMArray<Point2f> layerOutline;
    PaintToolMode mode = PAINT_MODE_BRUSH;
    Document* document = nullptr;
    FrameImageDataBitmap* previewImage = nullptr; // owned by previewLayer
    std::unique_ptr<DocumentLayer> previewLayer;
    float defaultBrushSize = 30.0f;
    float cursorPenWidth = 2.0f;
    // The key image the open stroke writes to. Weak, so that data freed and reallocated at the
    // same address is never taken for it.
    std::weak_ptr<FrameImageData> strokeTarget;
};
