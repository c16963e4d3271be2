// The canvas window: display rebuild, paint and the input that pans and zooms.
#include "interface/canvas/qtcanvaswindow.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "interface/canvas/canvaslayout.h"
#include "interface/canvas/canvassettings.h"
#include "interface/tools/qtcanvastool.h"
#include "interface/tools/qtshapestool.h"
#include "interface/tools/qttoolmanager.h"
#include "interface/tools/selectionmask.h"
#include "std_core/graphics/qmcolor.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace {

constexpr float kOnionSkinOpacity = 0.2f;
constexpr int kLabelMinimumX = 5;
constexpr int kLabelGap = 5;
constexpr int kOutlineAlpha = 127;

void clearImage(IntImage& image) {
    if (!image.isEmpty()) std::memset(image.getData(), 0, image.getByteCount());
}

// The render target of the working size, re-created only when the size changed.
bool ensureRgba8(IntImage& image, int width, int height) {
    // Format and depth must match as well as size. A reused image keeps its previous pixels, so
    // callers that add to it have to clear it first.
    if (image.getWidth() == width && image.getHeight() == height &&
        image.getPixelFormat() == IntImage::INT_IMG_RGBA &&
        image.getBitDepth() == IntImage::INT_IMG_8 && !image.isEmpty())
        return true;
    return image.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
}

// The frame's time in seconds, as the renders of every other frame take it.
float frameTime(const Document& document, int frame) {
    // The lower bound keeps a rate of 0 from dividing by zero. At 24 frames per second, frame 12
    // is at 0.5 s.
    return float(frame) / std::max(document.animation.framesPerSecond, 0.01f);
}

} // namespace

// Decides whether the cached reference image can stay. Visibility is left out because
// rebuildReferenceImage only collects visible layers. A new property that alters the drawing has
// to be compared here, or the old image stays on screen.
bool ReferenceLayerState::sameDrawing(const ReferenceLayerState& other) const {
    return layer == other.layer && opacity == other.opacity && transform == other.transform &&
           shape == other.shape;
}

ReferenceLayerState referenceLayerState(const DocumentLayer& layer) {
    ReferenceLayerState state;
    state.layer = layer.id;
    state.opacity = layer.opacity;
    state.visible = layer.getVisibilityAt(-1);
    state.transform = layer.getTransformAt(-1);
    if (layer.getKind() != LAYER_KIND_VECTOR) return state;
    // Requires a vector layer to hold at least one frame. The first frame's image decides whether
    // the layer counts as tweened.
    const FrameImageData* first = layer.frames[0].image.get();
    if (layer.tweening && first && first->canTween()) {
        // Between two keys the key image does not change but the tweened shape does, so the shape
        // is taken from the interpolated image for the cache to notice a frame change.
        const std::unique_ptr<FrameImageData> tweened = layer.makeTweenedImage(layer.currentFrame);
        if (auto* vector = dynamic_cast<const FrameImageDataVector*>(tweened.get()))
            state.shape = vector->shape;
    } else if (auto* vector =
                   dynamic_cast<const FrameImageDataVector*>(layer.getKeyImageData(-1))) {
        state.shape = vector->shape;
    }
    return state;
}

qtCanvasWindow::qtCanvasWindow(QWidget* parent, DocumentList* documentList)
    : QWidget(parent), documents(documentList) {
    displayColorManager.setScheme(COLOR_SCHEME_SRGB);
    updateTimer = new QTimer(this);
    // Starting a running timer restarts its countdown, so a burst of wheel steps ends in a single
    // rebuild after the last one.
    updateTimer->setSingleShot(true);
    connect(updateTimer, &QTimer::timeout, this, &qtCanvasWindow::updateDisplayTimerFired);
    // Direct, whatever thread the tools run on: the hover preview needs the rebuild to have
    // happened before the tool's emit returns, since it withdraws the preview right after.
    toolManager = new qtToolManager(this);
    connect(toolManager, &qtToolManager::changedDrawingRect, this,
            &qtCanvasWindow::subwindowChangedDrawingRect, Qt::DirectConnection);
    connect(toolManager, &qtToolManager::changedDrawing, this,
            &qtCanvasWindow::subwindowChangedDrawing, Qt::DirectConnection);
    connect(toolManager, &qtToolManager::changedCurrentLayer, this,
            &qtCanvasWindow::changedCurrentLayer, Qt::DirectConnection);
    connect(toolManager, &qtToolManager::startingPaintStroke, this,
            &qtCanvasWindow::startingPaintStroke, Qt::DirectConnection);
    connect(toolManager, &qtToolManager::changedTransform, this, &qtCanvasWindow::changedTransform,
            Qt::DirectConnection);
    coordinatesLabel = new QLabel(QString(), this);
    setFocusPolicy(Qt::ClickFocus);
    // Delivers move events without a pressed button, which the coordinates label and hovering
    // tools depend on.
    setMouseTracking(true);
    view.fitNow();
}

qtCanvasWindow::~qtCanvasWindow() = default;

Document* qtCanvasWindow::currentDocument() const {
    return documents ? documents->currentDocument() : nullptr;
}

// The rectangle is ignored: a partial change still rebuilds the whole display image.
void qtCanvasWindow::subwindowChangedDrawingRect(QRectF) {
    rebuildDisplay(true, nullptr);
}
void qtCanvasWindow::subwindowChangedDrawing() {
    rebuildDisplay(true, nullptr);
}
void qtCanvasWindow::updateDisplayTimerFired() {
    rebuildDisplay(true, nullptr);
}

// The reference image and its cache go together, since the cache describes what that image shows.
void qtCanvasWindow::releaseImages() {
    composite.reset();
    displayImage.reset();
    referenceImage.reset();
    referenceCache.clear();
    onionScratch = IntImage();
}

// Converts in place, so it has to come after all compositing; blending further layers onto
// converted pixels would mix two colour spaces. Grab mode skips it and keeps the document's own
// colours.
void qtCanvasWindow::convertForDisplay(IntImage& image) const {
    if (displayColorManager.scheme != COLOR_SCHEME_NONE && !grabMode)
        ColorManager::convertToMonitor(image, displayColorManager);
}

qtCanvasTool* qtCanvasWindow::currentTool() const {
    return toolManager->getCurrentTool();
}

// Picks the document an input event is passed to the tool with; null means the tool is bypassed.
// The modifiers are compared as a whole, so Alt alone bypasses the tool while Alt with Shift does
// not. A non-null result also guarantees that currentTool() is set.
Document* qtCanvasWindow::toolDocument(Qt::KeyboardModifiers modifiers) const {
    if (modifiers == Qt::AltModifier || !currentTool()) return nullptr;
    return currentDocument();
}

// Holds nest, and each needs its own releaseRebuilds() before rebuilding resumes.
void qtCanvasWindow::holdRebuilds() {
    ++rebuildHolds;
}

void qtCanvasWindow::releaseRebuilds() {
    // The test also does the counting: a surplus release stops at the zero check, and an inner one
    // only decrements. With two holds and three requests in between, the first release returns
    // here and the second runs one rebuild.
    if (rebuildHolds == 0 || --rebuildHolds > 0 || !heldRebuild) return;
    heldRebuild = false;
    const bool update = heldUpdate;
    heldUpdate = false;
    rebuildDisplay(update, nullptr);
}

// Composes the frames, converts them for the monitor and then refreshes the reference image. With
// update false the images are renewed but no repaint is scheduled.
void qtCanvasWindow::rebuildDisplay(bool update, DocumentLayer* soloLayer) {
    // A held solo render would be replaced by the plain rebuild at the release anyway.
    if (rebuildHolds > 0) {
        heldRebuild = true;
        // One request that wanted a repaint is enough for the release to schedule it.
        heldUpdate = heldUpdate || update;
        return;
    }
    ++rebuildCount;
    // This rebuild does the work of a pending delayed one, so the timer need not fire as well.
    updateTimer->stop();
    Document* document = currentDocument();
    if (!document) {
        releaseImages();
        coordinatesLabel->clear();
        if (update) QWidget::update();
        return;
    }

    // The solo layer shows alone, visible and at normal blend, for this render only.
    LayerFrame* soloKey = nullptr;
    bool soloVisible = true;
    int soloBlend = 0;
    if (soloLayer) {
        // Points into the layer's own frames, and the document itself is altered until the restore
        // below. Nothing in between may return early or resize the frames, or the user's
        // visibility and blend mode would be lost.
        soloKey = &soloLayer->frames[soloLayer->visibilityKeyAt(soloLayer->currentFrame)];
        soloVisible = soloKey->visible;
        soloBlend = soloLayer->blendMode;
        soloKey->visible = true;
        soloLayer->blendMode = 0;
    }
    DocumentLayer* layerToRender = soloLayer ? soloLayer : &document->master;

    composeFrames(*document, layerToRender);
    // When composing or converting fails the display image is dropped, and paintEvent then stops
    // after the background.
    if (composite) {
        if (!displayImage) displayImage = std::make_unique<QImage>();
        convertForDisplay(*composite);
        if (!intImageToQImage(*displayImage, *composite)) displayImage.reset();
    } else {
        displayImage.reset();
    }
    rebuildReferenceImage(*document);

    // Puts back the values saved above, before control returns to code that could read or save the
    // document.
    if (soloLayer) {
        soloKey->visible = soloVisible;
        soloLayer->blendMode = soloBlend;
    }
    if (update) QWidget::update();
}

// Renders into composite at the working size: the pixel size in pixel preview, otherwise the
// canvas size. On a failed allocation composite is left null, which the caller checks.
void qtCanvasWindow::composeFrames(Document& document, DocumentLayer* layerToRender) {
    const int width = document.pixelPreview ? document.pixelWidth : document.canvasWidth;
    const int height = document.pixelPreview ? document.pixelHeight : document.canvasHeight;
    if (!composite) composite = std::make_unique<IntImage>();
    if (!ensureRgba8(*composite, width, height)) {
        composite.reset();
        return;
    }
    const int current = document.animation.currentFrame;
    // The current frame renders with its own index and time in both branches, so an effect
    // keyed at it shows that keyframe whether or not onion skin is on.
    if (!onionSkinEnabled || document.animation.frameCount <= 1 ||
        !ensureRgba8(onionScratch, width, height)) {
        document.renderImage(*composite, false, {current, frameTime(document, current)},
                             layerToRender);
        return;
    }
    const OnionSkinFrames onion = onionSkinFrames(document.animation.frameCount, current,
                                                  onionFramesBefore, onionFramesAfter);
    // The frames below are blended onto composite, so what the last rebuild left there would show
    // through.
    clearImage(*composite);
    // Renders one frame into the shared scratch image and blends it onto composite. A null tint
    // marks the current frame, which keeps its full opacity and colours.
    auto addFrame = [&](int frame, const QMDoubleColor* tint) {
        document.renderImage(onionScratch, false, {frame, frameTime(document, frame)},
                             layerToRender);
        if (tint) {
            onionScratch.multiplyAlpha(kOnionSkinOpacity);
            if (onionSkinTinted) onionScratch.fill(*tint, true);
        }
        composite->composite(onionScratch, 0, 0, 0);
    };
    const QMDoubleColor green(0, 1, 0, 1), red(1, 0, 0, 1);
    // The order is the stacking order. At frame 5 of 10 with two frames either way it is 3, 4, 6,
    // 7 and then 5, so the current frame lies on top.
    for (int frame : onion.before) addFrame(frame, &green);
    for (int frame : onion.after) addFrame(frame, &red);
    addFrame(current, nullptr);
}

// Collects the visible reference layers, compares their states with the cached ones and redraws
// only on a difference. Each failure clears image and cache together, so the next rebuild tries
// again.
void qtCanvasWindow::rebuildReferenceImage(Document& document) {
    std::vector<DocumentLayer*> layers;
    for (DocumentLayer* layer : flattenLayerList(document.master.children))
        if (layer->reference && layer->getVisibilityAt(-1)) layers.push_back(layer);
    if (layers.empty()) {
        referenceImage.reset();
        referenceCache.clear();
        return;
    }

    // Drawn from the last layer to the first, and cached in that order.
    std::vector<ReferenceLayerState> states;
    states.reserve(layers.size());
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        states.push_back(referenceLayerState(**it));
    // The sizes are compared first because std::equal reads as many cached entries as there are
    // new states.
    if (referenceImage && states.size() == referenceCache.size() &&
        std::equal(states.begin(), states.end(), referenceCache.begin(),
                   [](const ReferenceLayerState& a, const ReferenceLayerState& b) {
                       return a.sameDrawing(b);
                   }))
        return;

    // The leading :: selects the free function; the plain name passed to it is this window's
    // setting for the longer side.
    int width = 0, height = 0;
    ::referenceImageSize(document.canvasWidth, document.canvasHeight, referenceImageSize, width,
                         height);
    IntImage scratch;
    if (!ensureRgba8(scratch, width, height)) {
        referenceImage.reset();
        referenceCache.clear();
        return;
    }
    clearImage(scratch);
    // From here on states is moved from; a failed conversion at the end clears the cache again.
    referenceCache = std::move(states);
    MatrixOld toImage;
    // Maps canvas units to reference pixels: a canvas 2000 wide drawn 500 wide gives 0.25. The
    // maximum avoids dividing by a zero width.
    const float s = float(width) / float(std::max(document.canvasWidth, 1));
    toImage.makeScale(s, s, 1.0f);
    IntImage faded;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        DocumentLayer* layer = *it;
        // An opaque layer is drawn straight onto the result. Others are drawn alone first and
        // faded as a whole, so overlapping parts within a layer do not show through each other.
        if (layer->opacity >= 1.0f) {
            layer->drawFrame(&scratch, -1, &toImage);
            continue;
        }
        if (!ensureRgba8(faded, width, height)) continue;
        // The buffer is shared by all translucent layers, so the previous one has to be wiped.
        clearImage(faded);
        layer->drawFrame(&faded, -1, &toImage);
        faded.multiplyAlpha(layer->opacity);
        scratch.composite(faded, 0, 0, 0);
    }
    convertForDisplay(scratch);
    if (!referenceImage) referenceImage = std::make_unique<QImage>();
    if (!intImageToQImage(*referenceImage, scratch)) {
        referenceImage.reset();
        referenceCache.clear();
    }
}

// Truncates the channels to bytes and sends them through the same colour manager as the images, so
// background and canvas agree on the monitor. In grab mode both stay unconverted.
QColor qtCanvasWindow::displayedBackground() const {
    const QMRGBColor c = documents ? documents->backgroundColor : QMRGBColor{0, 0, 0, 255};
    std::uint8_t rgb[3] = {std::uint8_t(int(c.r)), std::uint8_t(int(c.g)), std::uint8_t(int(c.b))};
    if (!grabMode) displayColorManager.colorToMonitor8(rgb);
    return QColor(rgb[0], rgb[1], rgb[2], 255);
}

// Paints from back to front: background, image or tiles with the reference image, outline, grid.
// It uses the images of the last rebuild and the present view, so pan and zoom show without
// composing again.
void qtCanvasWindow::paintEvent(QPaintEvent*) {
    if (!grabMode && currentTool()) currentTool()->prepareForPaint(currentDocument(), view.matrix);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), displayedBackground());

    const QMRGBColor background = documents ? documents->backgroundColor : QMRGBColor{0, 0, 0, 255};
    // Taken from the unconverted background; the label, the outline and the grid all use it.
    const QMRGBColor c = contrastColor(background);
    const QColor contrast(int(c.r), int(c.g), int(c.b));
    QPalette palette = coordinatesLabel->palette();
    palette.setColor(QPalette::WindowText, contrast);
    coordinatesLabel->setPalette(palette);

    if (!displayImage || displayImage->isNull()) return;
    Document* document = currentDocument();
    const ViewRect t =
        displayTargetRect(view.canvasRectInWindow(), displayImage->width(), displayImage->height());
    const QRectF target(t.x, t.y, t.width, t.height);
    // Sits just below the canvas's lower left corner but stays inside the widget. With the canvas
    // ending at 590 in a widget 600 high and a label 15 high, min(595, 580) puts it at 580.
    coordinatesLabel->move(std::max(kLabelMinimumX, int(t.x + 1)),
                           std::min(int(t.y + t.height + kLabelGap),
                                    height() - coordinatesLabel->height() - kLabelGap));

    QColor penColor = contrast;
    penColor.setAlpha(kOutlineAlpha);
    painter.setPen(QPen(penColor, int(penWidth)));
    painter.setBrush(Qt::NoBrush);

    TileCells cells;
    // Without smoothing, enlarged pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (tileCells(t, width(), height(), canvasTilingMode, cells)) {
        // Row 0, column 0 is the canvas itself; left = 1 and right = 2 make four columns.
        for (int row = -cells.up; row <= cells.down; ++row)
            for (int column = -cells.left; column <= cells.right; ++column)
                painter.drawImage(QRectF(t.x + float(column) * t.width, t.y + float(row) * t.height,
                                         t.width, t.height),
                                  *displayImage);
    } else if (canvasTilingMode == 0 && document && target.intersects(QRectF(rect()))) {
        // A negative position draws the reference first, so the image covers it; zero or above
        // draws it over the image.
        const bool below = document->referencePosition < 0;
        auto drawReference = [&] {
            if (!referenceImage) return;
            // Smoothing is for the scaled reference only and is switched off again, because the
            // display image may be drawn next.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, *referenceImage);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        };
        if (below) drawReference();
        painter.drawImage(target, *displayImage);
        if (!below) drawReference();
    }

    // One pixel outside the target, so the outline surrounds the canvas instead of covering its
    // edge pixels.
    if (!grabMode) painter.drawRect(QRectF(t.x - 1, t.y - 1, t.width + 1, t.height + 1));

    if (gridVisible && document && !grabMode) {
        QColor gridColor = contrast;
        // The shared alpha runs from 0 to 1; the default 0.5 becomes 127.
        gridColor.setAlpha(int(gridLineAlpha * 255.0f));
        painter.setPen(QPen(gridColor, int(penWidth)));
        // Writes the corrected spacing back to the process-wide setting, not just to a local copy.
        if (gridLineSpacing < 1) gridLineSpacing = 1;
        const GridLines grid =
            gridLines(t, document->pixelWidth, document->pixelHeight, gridLineSpacing);
        for (int x : grid.xs) painter.drawLine(x, grid.bottom, x, grid.top);
        for (int y : grid.ys) painter.drawLine(grid.left, y, grid.right, y);
        painter.drawLine(grid.centreX, grid.bottom, grid.centreX, grid.top);
        painter.drawLine(grid.left, grid.centreY, grid.right, grid.centreY);
    }
}

void qtCanvasWindow::updateCoordinatesLabel(const QPoint& position) {
    const Document* document = currentDocument();
    coordinatesLabel->setText(document
                                  ? coordinatesText(view.matrix, position.x(), position.y(),
                                                    document->canvasWidth, document->canvasHeight,
                                                    document->pixelWidth, document->pixelHeight)
                                  : QString());
    // No layout manages the label, so it has to be resized to the new text; paintEvent places it
    // by its height.
    coordinatesLabel->adjustSize();
}

void qtCanvasWindow::mousePressEvent(QMouseEvent* event) {
    if (Document* document = toolDocument(event->modifiers()))
        currentTool()->canvasMousePressEvent(event, document, view.matrix);
    // Recorded whether or not the tool took the press, since a pan measures its first step from
    // here.
    lastMousePos = event->localPos();
}

void qtCanvasWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (Document* document = toolDocument(event->modifiers()))
        currentTool()->canvasMouseReleaseEvent(event, document, view.matrix);
    lastMousePos = event->localPos();
}

void qtCanvasWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Does not go through toolDocument, so a double click reaches the tool even with Alt held.
    Document* document = currentDocument();
    if (document && currentTool())
        currentTool()->canvasMouseDoubleClickEvent(event, document, view.matrix);
    lastMousePos = event->localPos();
}

void qtCanvasWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->localPos();
    // The move that follows a press arrives at the press position: nothing to do.
    if (position == lastMousePos) return;
    updateCoordinatesLabel(event->pos());
    // Right and middle drags pan whatever the tool; the tool still saw their press.
    const Qt::MouseButtons buttons = event->buttons();
    // Only a lone right or middle button skips the tool. Any other drag is offered to it first and
    // pans the view if the tool declines, is missing or is bypassed with Alt.
    if (buttons != Qt::RightButton && buttons != Qt::MiddleButton) {
        if (Document* document = toolDocument(event->modifiers()))
            if (currentTool()->canvasMouseMoveEvent(event, document, view.matrix)) {
                // Else a drag that comes back to where it was pressed would lose that move.
                lastMousePos = position;
                return;
            }
    }
    // Plain hovering ends here, after the label and the tool have had the move.
    if (buttons == Qt::NoButton) return;
    event->accept();
    view.pan(float(position.x() - lastMousePos.x()), float(position.y() - lastMousePos.y()), true);
    lastMousePos = position;
    // The composed image does not depend on the view's position, so a pan needs a repaint but no
    // rebuild.
    update();
}

void qtCanvasWindow::wheelEvent(QWheelEvent* event) {
    if (Document* document = toolDocument(event->modifiers()))
        if (currentTool()->canvasWheelEvent(event, document, view.matrix)) return;
    event->accept();
    // Prefers the pixel delta of devices that report one and falls back to the angle delta, where
    // a notch is 120.
    const int delta =
        event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
    const QPointF position = event->position();
    view.zoomAbout(wheelZoomFactor(float(delta)), float(position.x()), float(position.y()), true);
    // The repaint below stretches the existing image at once; the costlier rebuild waits until the
    // wheel has rested for updateDelay.
    updateTimer->start(updateDelay);
    update();
}

void qtCanvasWindow::enterEvent(QEvent* event) {
    Document* document = currentDocument();
    if (document && currentTool()) currentTool()->canvasEnterEvent(event, document);
}

void qtCanvasWindow::leaveEvent(QEvent* event) {
    Document* document = currentDocument();
    if (document && currentTool()) currentTool()->canvasLeaveEvent(event, document);
}

void qtCanvasWindow::resizeEvent(QResizeEvent*) {
    // The tool manager covers the whole window from (0, 0), so its coordinates match the canvas
    // window's, and it has to stay above its siblings.
    toolManager->raise();
    toolManager->move(0, 0);
    toolManager->resize(size());
    view.resizeViewport(width(), height(), viewportBorder);
}

void qtCanvasWindow::selectTool(int kind, int variant) {
    // The variant is set before the switch, so the shapes tool already has it when it becomes
    // current.
    if (kind == TOOL_SHAPES) toolManager->getShapesTool()->setVariant(variant);
    if (kind == TOOL_PAINT || kind == TOOL_MASK_PAINT || kind == TOOL_ERASE)
        toolManager->shareBrushSettings();
    // A kind without a tool leaves the current tool in place, though the cursor is still set for
    // that kind.
    if (qtCanvasTool* tool = toolManager->toolOfKind(kind)) toolManager->setCurrentTool(tool);
    setCursor(canvasCursorForKind(kind, currentDocument() != nullptr));
}

// A mask exists only while the area selection tool is current and has a selection. Otherwise the
// result is a 0 x 0 mono image, which callers must be ready for.
IntImage qtCanvasWindow::selectionMask() const {
    const Document* document = currentDocument();
    const SelectionArea* selection = toolManager->currentSelection();
    if (document && selection && toolManager->currentToolKind() == TOOL_AREA_SELECT)
        return ::selectionMask(*selection, *document);
    IntImage empty;
    empty.create(0, 0, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8);
    return empty;
}

void qtCanvasWindow::setPaintColor(const QMRGBColor& color) {
    // Stored in the shared setting first, so a tool that reads it while being notified sees the
    // new colour.
    currentPaintColor = color;
    if (currentTool()) currentTool()->paintColorChanged(toolManager->getDocument(), color);
}

void qtCanvasWindow::setZoom(float n) {
    const Document* document = currentDocument();
    if (!document) return;
    // Presets count shown pixels, so in pixel preview n applies to the enlarged pixels and not to
    // canvas units.
    const int shownWidth = document->pixelPreview ? document->pixelWidth : document->canvasWidth;
    view.zoomPreset(n, shownWidth, float(width()) / 2.0f, float(height()) / 2.0f);
    rebuildDisplay(true, nullptr);
}

void qtCanvasWindow::zoomBy(float factor) {
    if (!currentDocument()) return;
    view.zoomAbout(factor, float(width()) / 2.0f, float(height()) / 2.0f, true);
    // Unlike setZoom, which rebuilds at once, repeated steps here share one delayed rebuild.
    updateTimer->start(updateDelay);
    update();
}

void qtCanvasWindow::fitToView() {
    if (!currentDocument()) return;
    view.fitNow();
    rebuildDisplay(true, nullptr);
}

// Onion skin is part of the composed image, so its setters must rebuild; a repaint alone would
// show the old frames.
void qtCanvasWindow::setOnionSkinEnabled(bool on) {
    onionSkinEnabled = on;
    rebuildDisplay(true, nullptr);
}

void qtCanvasWindow::setOnionSkinTinted(bool on) {
    onionSkinTinted = on;
    rebuildDisplay(true, nullptr);
}

void qtCanvasWindow::setOnionSkinFramesBefore(int count) {
    // Limited here because onionSkinFrames takes its counts as given: 5 becomes 2 and -1 becomes
    // 0.
    onionFramesBefore = std::clamp(count, 0, 2);
    rebuildDisplay(true, nullptr);
}

void qtCanvasWindow::setOnionSkinFramesAfter(int count) {
    onionFramesAfter = std::clamp(count, 0, 2);
    rebuildDisplay(true, nullptr);
}

void qtCanvasWindow::setGridVisible(bool on) {
    gridVisible = on;
    // The grid is painted over the image in paintEvent, so a repaint is enough.
    update();
}

void qtCanvasWindow::adoptCurrentDocument() {
    // The ids already keep two documents' layers apart; emptying the cache also keeps the old
    // document's reference image off the screen until the next rebuild.
    referenceCache.clear();
    referenceImage.reset();
    Document* document = currentDocument();
    // Comes before the tools are told, so that they receive the matrix already fitted to the new
    // canvas. The display image is not rebuilt here.
    if (document) view.adoptCanvas(document->canvasWidth, document->canvasHeight);
    toolManager->setDocument(document);
    // Without a document no tool may keep a pointer to one the list has deleted.
    if (document) {
        if (currentTool()) currentTool()->setDocument(document, view.matrix);
    } else {
        // The current tool may be missing from allTools(), so it is added to be cleared as well.
        QList<qtCanvasTool*> tools = toolManager->allTools();
        if (currentTool() && !tools.contains(currentTool())) tools.append(currentTool());
        for (qtCanvasTool* tool : tools) tool->setDocument(nullptr, view.matrix);
    }
    setCursor(canvasCursorForKind(toolManager->currentToolKind(), document != nullptr));
}

void qtCanvasWindow::setGrabMode(bool on) {
    // Set before the rebuild, which reads it to decide on colour conversion. The false argument
    // means this rebuild schedules no repaint itself.
    grabMode = on;
    toolManager->setVisible(!on);
    rebuildDisplay(false, nullptr);
}

void qtCanvasWindow::setDisplayColorScheme(int scheme) {
    // Only switches the scheme: the display image keeps its old conversion until the next rebuild,
    // while the background follows at the next paint.
    displayColorManager.setScheme(scheme);
}
