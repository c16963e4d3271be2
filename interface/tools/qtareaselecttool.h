// The area-select tool: rectangles that replace, extend or reduce the selection, colour and
// filled-pixel selections, invert, and the lifted pixels of the current bitmap layer that a drag
// moves or copies, clears, cuts or copies into a new layer, or fills with the paint colour; the
// selection shows as marching ants on the pixel grid.
#pragma once

#include "interface/tools/qtcanvastool.h"
#include "interface/tools/selectionarea.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmcolor.h"

#include <QPen>
#include <QPointF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FrameImageData;
class FrameImageDataBitmap;
class UndoCommand;

// The matrix from document coordinates into the pixels of the layer's current key image: the
// inverse of its transform at the current frame about its key-image centre. false (m untouched)
// when that transform cannot be inverted.
bool layerImageMatrix(const DocumentLayer& layer, MatrixOld& m);
// Maps the polygon in place through layerImageMatrix; false, leaving it unchanged, when the
// layer's transform cannot be inverted.
bool mapPointsToLayerImage(SelectionPolygon& polygon, const DocumentLayer* layer);

// Pixels per document unit of the grid the selection snaps to: pixel width ÷ canvas width while
// the document shows the pixel preview, else 1.
double selectionPixelScale(const Document& document);
// round(v · s) / s in float, half away from zero.
float snapToPixelGrid(float v, double s);
SelectionPolygon snapPolygon(const SelectionPolygon& polygon, double s);

// Columns x0 .. x0 + count - 1 of image row y: 1 where selection holds (x + 0.4999, y + 0.4999),
// the pixel's test point, else 0; exactly what SelectionArea::contains answers there.
void selectedPixelsInRow(const SelectionArea& selection, int y, int x0, int count,
                         std::vector<std::uint8_t>& out);
// The image rectangle outside which no pixel's test point can be selected (every vertex of
// every polygon bounds it), clipped to width × height; false when it is empty.
bool selectedPixelBox(const SelectionArea& selection, int width, int height, int& x0, int& y0,
                      int& x1, int& y1);

// The cells (column, row) of 8-bit RGBA image pixels that match the seed colour (alpha not 0 and
// equal red, green and blue; alpha is not compared), row by row: with contiguous the
// 4-connected region grown from pixel (px, py), which always belongs to it, else every match.
// Empty when (px, py) lies outside or the seed is transparent.
std::vector<PixelCell> colorRegionCells(const IntImage& image, int px, int py,
                                        const std::uint8_t seed[4], bool contiguous);

class qtAreaSelectTool : public qtCanvasTool {
    Q_OBJECT

public:
    // What the ants timer and the menu's selection entries read: the keyboard modifiers and the
    // mouse buttons held now.
    struct InputState {
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
    };
    using InputQuery = std::function<InputState()>;

    enum DragState { DRAG_RECTANGLE = 0, DRAG_MOVE = 1, DRAG_IDLE = 2 };

    explicit qtAreaSelectTool(QWidget* parent);
    ~qtAreaSelectTool() override;

    void setDocument(Document* document, MatrixOld view) override;
    bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseDoubleClickEvent(QMouseEvent* event, Document* document,
                                     MatrixOld view) override;
    bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    void prepareForPaint(Document* document, MatrixOld view) override;
    void paintColorChanged(Document* document, const QMRGBColor& color) override;
    bool deleteSelection(Document* document) override;
    void activateTool(Document* document) override;
    void deactivateTool() override;

    void selectByColor(Document* document, int x, int y, bool layerOnly, SelectionCombineMode mode,
                       bool contiguous);
    void selectFilledLayerPixels(Document* document, SelectionCombineMode mode);
    void invertSelection(Document* document);
    void captureSelection(Document* document, bool cut);
    void moveSelection(Point2f delta, Document* document);
    // The new layer (current, one undo step with the cut), or null.
    DocumentLayer* selectionToNewLayer(Document* document, bool cut);
    void fillSelection(Document* document, const QMRGBColor& color);
    void selectPixelCells(const std::vector<PixelCell>& cells, SelectionCombineMode mode,
                          float cellSize);

    // The menu of a right-button press at the document point, for the document.
    void openContextMenu(Document* document, Point2f documentPoint, const QPoint& globalPosition);
    // Exactly Shift adds, exactly Alt+Shift subtracts, anything else replaces.
    static SelectionCombineMode modeForModifiers(Qt::KeyboardModifiers modifiers);

    void setInputQuery(InputQuery query) { inputQuery = std::move(query); }
    int getDragState() const { return dragState; }
    bool areAntsVisible() const { return antsVisible; }
    bool showsAddHint() const { return addHint; }
    bool showsSubtractHint() const { return subtractHint; }
    bool hasPendingMoveCommand() const { return pendingMoveCommand != nullptr; }
    const IntImage& getLiftedPixels() const { return liftedPixels; }
    const std::vector<SelectionPolygon>& getDisplayedPolygons() const { return displayedPolygons; }
    const QTimer& getAntsTimer() const { return antsTimer; }
    qreal antsDashOffset() const { return antsPen.dashOffset(); }

    SelectionArea selection;

signals:
    void changedDrawing();
    void changedLayers();

public slots:
    // Every 200 ms while current: the add and subtract hints, the ants back after a fill once no
    // button is down, and the dashes one step on.
    void advanceAnts();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The event's position in document coordinates; false when the view maps nowhere.
    static bool documentPoint(QPointF position, const MatrixOld& view, Point2f& out);
    // The current layer's governing key data at the current frame when it is bitmap data,
    // expanded, with a usable image; else null.
    static FrameImageDataBitmap* currentBitmap(Document* document);
    // The selection mapped into the current layer's image; false when it cannot be.
    bool mappedSelection(Document* document, SelectionArea& mapped) const;
    // Forgets the pending move command and the lifted pixels.
    void dropCapture();
    bool hasArea() const;

    std::vector<SelectionPolygon> displayedPolygons;
    Point2f rectStart;
    std::vector<SelectionPolygon> basePolygons;
    QPen antsPen;
    QPen antsShadowPen;
    QTimer antsTimer;
    bool antsVisible = true;
    bool addHint = false;
    bool subtractHint = false;
    Point2f liftOrigin;
    MatrixOld view;
    QPointF lastMousePos;
    double pixelScale = 1.0;
    float pixelTestOffset = 0.4999f;
    int dragState = DRAG_IDLE;
    IntImage liftedPixels;
    IntImage baseImage;
    UndoCommand* pendingMoveCommand = nullptr; // owned
    std::vector<SelectionPolygon> polygonsBeforeMove;
    // Only a mark that the current selection's fills have a step; never dereferenced.
    const UndoCommand* pendingFillCommand = nullptr;

    // Where the capture came from, so that its command reaches no other document or layer. The
    // pointers are compared, never followed, until the layer is found in the document's tree.
    Document* captureDocument = nullptr;
    DocumentLayer* captureLayer = nullptr;
    std::weak_ptr<FrameImageData> capturedData;
    // The stack state right after the last fill step was added: the step may take further
    // fills only while its stack still shows it.
    std::uint64_t fillSerial = 0;
    InputQuery inputQuery;
};
