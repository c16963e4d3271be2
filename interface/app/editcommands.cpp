// The Edit menu's layer and history commands over the current document.
#include "interface/app/editcommands.h"

#include "core/document.h"
#include "core/frameimagedata.h"
#include "core/undocommands.h"
#include "interface/tools/selectionarea.h"
#include "interface/tools/selectionmask.h"
#include "std_core/data/checked.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"
#include "std_core/qt/dialogs.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

constexpr int kOpacityMaskBlend = 11;

// A mask of 0 by 0 stands for "no selection"; hasMask tells it from a real one.
IntImage emptyMask() {
    IntImage mask;
    mask.create(0, 0, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8);
    return mask;
}

bool hasMask(const IntImage& mask) {
    return mask.getWidth() > 0 && mask.getHeight() > 0;
}

// The image goes out twice, as Qt image data and as encoded bytes under the format name "PNG", for
// programs that look for that name. The clipboard takes ownership of the QMimeData, so it is not
// deleted here.
void putOnClipboard(const QImage& image) {
    auto* data = new QMimeData;
    data->setImageData(QVariant(image));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    data->setData(QStringLiteral("PNG"), bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

// The time is in seconds: frame 6 at 12 frames per second gives 0.5.
RenderTime currentFrameTime(const Document& document) {
    const int frame = document.animation.currentFrame;
    return RenderTime{frame, float(frame) / document.animation.framesPerSecond};
}

// An image larger than the canvas is shrunk to fit: 400 x 100 on a 200 x 100 canvas gives 0.5. One
// that fits is scaled so that its pixels match the document's: a canvas 640 wide with 320 document
// pixels gives 2. The lower bound of 1 keeps a zero size out of the divisions.
float pasteScaleFor(int imageWidth, int imageHeight, const Document& document) {
    const float s = std::min(float(document.canvasWidth) / float(std::max(1, imageWidth)),
                             float(document.canvasHeight) / float(std::max(1, imageHeight)));
    if (s >= 1.0f) return float(document.canvasWidth) / float(std::max(1, document.pixelWidth));
    return s;
}

// Renders the one layer at the document's pixel size, cuts it with the mask and crops it to the
// selection's bounds. A mask that is empty or differs in size from the render is not applied, and
// the whole render is returned.
IntImage renderLayerForCopy(Document& document, DocumentLayer* layer, const IntImage& mask,
                            const SelectionArea* selection) {
    IntImage image;
    image.create(document.pixelWidth, document.pixelHeight, IntImage::INT_IMG_RGBA,
                 IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    const int frame = document.animation.currentFrame;
    document.renderImage(
        image, true, RenderTime{frame, float(frame) / document.animation.framesPerSecond}, layer);
    if (!hasMask(mask) || mask.getWidth() != image.getWidth() ||
        mask.getHeight() != image.getHeight())
        return image;

    image.composite(mask, 0, 0, kOpacityMaskBlend);
    const SelectionBounds bounds = selection ? selection->getBounds() : SelectionBounds{};
    // The bounds are in canvas units and the image in document pixels: with a canvas 640 wide and
    // 320 pixels, a selection 100 wide becomes 50.
    const float s = float(document.pixelWidth) / float(document.canvasWidth);
    const float w = bounds.width * s;
    const float h = bounds.height * s;
    // Bounds without area, or covering the whole image, leave nothing to crop.
    if (w == 0.0f || h == 0.0f || (w >= float(image.getWidth()) && h >= float(image.getHeight())))
        return image;
    // The bounds come from the user's polygons, which may reach far past the canvas: the crop
    // never grows beyond the image, whose pixels outside the selection are transparent anyway.
    const int cropWidth = std::min(checked::truncToInt(w), image.getWidth());
    const int cropHeight = std::min(checked::truncToInt(h), image.getHeight());
    // A selection under one pixel wide or high truncates to 0; the masked image is then returned
    // at full size.
    if (cropWidth <= 0 || cropHeight <= 0) return image;
    IntImage crop;
    if (!crop.create(cropWidth, cropHeight, image.getPixelFormat(), image.getBitDepth()))
        return image;
    crop.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    image.copyRegionTo(crop, checked::truncToInt(bounds.x * s), checked::truncToInt(bounds.y * s));
    return crop;
}

EditCommands::EditCommands(EditCommandHooks commandHooks) : hooks(std::move(commandHooks)) {}

EditCommands::~EditCommands() = default;

Document* EditCommands::currentDocument() const {
    return hooks.documents ? hooks.documents->currentDocument() : nullptr;
}

const SelectionArea* EditCommands::selection() const {
    return hooks.currentSelection ? hooks.currentSelection() : nullptr;
}

// Hooks are optional, and calling an empty std::function would throw.
void EditCommands::run(const std::function<void()>& step) const {
    if (step) step();
}

// Shared by undo and redo. The result of the step is not looked at, so the refresh runs even when
// there was nothing to step to.
void EditCommands::stepHistory(bool back) {
    Document* document = currentDocument();
    if (!document) return;
    document->layerPreviews.clear();
    document->layerPreviews.shrink_to_fit();
    if (back) {
        document->undo();
        document->setCurrentLayer(document->getCurrentLayer());
    } else {
        document->redo();
    }
    // The frame is set again after the step, because the layers may now differ from those it was
    // last applied to. The hooks come after it and see the document in its final state.
    document->setCurrentFrame(document->animation.currentFrame);
    run(hooks.refreshDocumentPanels);
    run(hooks.refreshToolsWindow);
    run(hooks.adoptCurrentDocument);
    run(hooks.rebuildDisplay);
}

void EditCommands::undo() {
    stepHistory(true);
}

void EditCommands::redo() {
    stepHistory(false);
}

// When no layer was added there is nothing new to show, so the panels and display are left alone.
void EditCommands::afterNewLayer(bool added) const {
    if (!added) return;
    run(hooks.refreshDocumentPanels);
    run(hooks.rebuildDisplay);
}

void EditCommands::newVectorLayer(const QMRGBColor& color) {
    if (Document* document = currentDocument()) afterNewLayer(document->addVectorLayer(color));
}

void EditCommands::newPixelLayerHighRes() {
    if (Document* document = currentDocument()) afterNewLayer(document->addBitmapLayer(false));
}

void EditCommands::newPixelLayerLowRes() {
    if (Document* document = currentDocument()) afterNewLayer(document->addBitmapLayer(true));
}

// Keeps two forms of the copy: a clone of the layer tree for pasting inside the editor, and a
// rendered image for the clipboard. paste chooses between them.
void EditCommands::copy() {
    Document* document = currentDocument();
    if (!document) return;
    // The earlier clone goes first, so a copy that stops early cannot leave an old layer behind to
    // be pasted.
    copiedLayer.reset();
    DocumentLayer* layer = document->getCurrentLayer();
    if (!layer) return;
    // The master stands for the whole document: its render is copied, but a copy of the root
    // could only paste as a second root inside the tree.
    if (layer != &document->master) copiedLayer = layer->cloneTree();

    const SelectionArea* area = selection();
    const IntImage mask = area ? selectionMask(*area, *document) : emptyMask();
    const IntImage image = renderLayerForCopy(*document, layer, mask, area);
    // The clone holds the whole layer, not just the selected part. Without it paste builds a layer
    // from the masked image instead, and the commands that paste a transform or effects have no
    // source and do nothing.
    if (hasMask(mask)) copiedLayer.reset();

    QImage converted;
    if (!intImageToQImage(converted, image)) return;
    // Kept so that paste can tell this image from one that another program has put on the
    // clipboard since.
    copiedImage = converted;
    putOnClipboard(copiedImage);
}

// Builds a bitmap layer from an image, scaled by pasteScaleFor and moved to the selection if there
// is one. Returns null, after telling the user, when the image is too large or cannot be
// converted.
std::unique_ptr<DocumentLayer> EditCommands::layerFromForeignImage(Document& document,
                                                                   const QImage& image) {
    IntImage pixels;
    // The product is taken in long long because 70000 x 70000 is 4.9 billion, beyond a 32-bit int.
    // The conversion below is tried only when both limits hold.
    const bool fits = checked::layerImageBytes(image.width(), image.height()).has_value() &&
                      (long long)image.width() * image.height() <= kMaxPastePixels;
    if (!fits || !qImageToIntImage(pixels, image)) {
        showMessageBox(hooks.parent,
                       QMString("The image on the clipboard is too large to paste as a layer."),
                       QMArray<QMString>());
        return nullptr;
    }
    auto layer = std::make_unique<DocumentLayer>(std::make_shared<FrameImageDataBitmap>(pixels),
                                                 QMString(kClipboardLayerName));
    const float s = pasteScaleFor(image.width(), image.height(), document);
    layer->setKeyScaleAbout(Point3f{s, s, 0.0f}, Point3f{0.0f, 0.0f, 0.0f});
    if (const SelectionArea* area = selection()) {
        const SelectionBounds bounds = area->getBounds();
        if (bounds.width != 0.0f && bounds.height != 0.0f) {
            // Read after the scale key is set, so the selection's corner is added to whatever
            // offset the scaling left.
            const LayerTransform t = layer->getTransformAt(layer->currentFrame);
            layer->setKeyPosition(Point3f{t.offsetX + bounds.x, t.offsetY + bounds.y, t.offsetZ});
        }
    }
    return layer;
}

void EditCommands::paste() {
    Document* document = currentDocument();
    if (!document) return;
    const QImage image = QGuiApplication::clipboard()->image(QClipboard::Clipboard);
    std::unique_ptr<DocumentLayer> layer;
    // An image unlike the last copy came from elsewhere and wins over the clone. The same image
    // without a clone comes from a copy of a selection or of the master, and is also pasted as
    // pixels. Otherwise the clone is used, even when the clipboard holds no image at all.
    if (!image.isNull() && (image != copiedImage || !copiedLayer)) {
        layer = layerFromForeignImage(*document, image);
    } else if (copiedLayer) {
        // Cloned again so that the same copy can be pasted repeatedly and each pasted layer is
        // independent.
        layer = copiedLayer->cloneTree();
    }
    if (!layer) return;
    // release gives up ownership here, as the document's tree holds the layer from now on.
    document->addLayer(layer.release(), document->getLayerPath(document->getCurrentLayer()));
    run(hooks.refreshDocumentPanels);
    run(hooks.rebuildDisplay);
}

void EditCommands::pasteLayerTransform() {
    Document* document = currentDocument();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer || !copiedLayer) return;
    // Recorded before the change, so that the step holds the transform to go back to.
    document->recordLayerTransformUndo();
    const LayerTransform t = copiedLayer->getTransformAt(-1);
    // The check guards the direct index into frames; outside the range no transform is written.
    if (layer->currentFrame >= 0 && layer->currentFrame < layer->frames.count) {
        layer->setKey(KEY_TRANSFORM, true, layer->currentFrame, true);
        layer->frames[layer->currentFrame].transform = t;
    }
    // The cached composite predates the change, so it must go before the display is rebuilt.
    document->clearCachedComposite();
    run(hooks.rebuildDisplay);
}

void EditCommands::pasteLayerEffects(bool replace) {
    Document* document = currentDocument();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer || !copiedLayer) return;
    // The undo step must be taken before clearEffects, or the removed effects would be missing
    // from it.
    document->recordLayerEffectsUndo();
    // Without replace, the copies are added to the effects already there. The layer settings below
    // are overwritten in both cases.
    if (replace) layer->clearEffects();
    layer->appendEffectCopies(*copiedLayer);
    const DocumentLayer& source = *copiedLayer;
    layer->parentMasked = source.parentMasked;
    layer->opacity = source.opacity;
    layer->fxToChildren = source.fxToChildren;
    layer->collapsed = source.collapsed;
    layer->reference = source.reference;
    layer->tweening = source.tweening;
    layer->blendMode = source.blendMode;
    // Through the layer's own operation, so that every cell holds the key image the flag
    // promises; a layer already in that state keeps its keys as they are.
    if (layer->perFrameImages != source.perFrameImages)
        layer->setPerFrameImages(source.perFrameImages, true);
    // The copied layer may have more frames than this one: the index is clamped to its cells.
    layer->setCurrentFrame(source.currentFrame);
    layer->customPivot = source.customPivot;
    layer->pivot = source.pivot;
    // The settings beyond the effects snapshot change without an undo step.
    document->markModified();
    document->clearCachedComposite();
    run(hooks.refreshDocumentPanels);
    run(hooks.rebuildDisplay);
}

// Mirrors the layer by negating one scale factor of the current frame: 1.5 becomes -1.5, and a
// second flip restores it.
void EditCommands::flipLayer(bool horizontal) {
    Document* document = currentDocument();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return;
    document->recordLayerTransformUndo();
    if (layer->currentFrame >= 0 && layer->currentFrame < layer->frames.count) {
        layer->setKey(KEY_TRANSFORM, true, -1, true);
        // The reference is taken after setKey, so that no change setKey makes to the frames can
        // leave it dangling.
        LayerTransform& t = layer->frames[layer->currentFrame].transform;
        if (horizontal)
            t.scaleX = -t.scaleX;
        else
            t.scaleY = -t.scaleY;
    }
    document->clearCachedComposite();
    run(hooks.refreshDocumentPanels);
    run(hooks.rebuildDisplay);
}

void EditCommands::flipLayerHorizontally() {
    flipLayer(true);
}

void EditCommands::flipLayerVertically() {
    flipLayer(false);
}

void EditCommands::bakeProjectResolution() {
    Document* document = currentDocument();
    if (!document) return;
    // The flag is the only difference from the command with effects: false here, true there.
    document->bakePixelSize(false);
    run(hooks.refreshForDocument);
    run(hooks.rebuildDisplay);
}

void EditCommands::bakeProjectResolutionWithEffects() {
    Document* document = currentDocument();
    if (!document) return;
    document->bakePixelSize(true);
    run(hooks.refreshForDocument);
    run(hooks.rebuildDisplay);
}

void EditCommands::bakeLayer(bool withEffects, bool withChildren) {
    Document* document = currentDocument();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    // A null result from rasterizeLayer means that no layer was baked, so no window is refreshed.
    if (!layer || !document->rasterizeLayer(layer, withEffects, withChildren)) return;
    run(hooks.refreshDocumentPanels);
    run(hooks.refreshToolsWindow);
    run(hooks.rebuildDisplay);
}

void EditCommands::bakeLayerResolution() {
    bakeLayer(false, true);
}

void EditCommands::bakeLayerResolutionWithEffects() {
    bakeLayer(true, true);
}

// Rasterises at canvas size by lending the document that size for the one call: with a 640 x 360
// canvas and 320 x 180 pixels, the layer is baked at 640 x 360.
void EditCommands::bakeLayerTransform() {
    Document* document = currentDocument();
    DocumentLayer* layer = document ? document->getCurrentLayer() : nullptr;
    if (!layer) return;
    const int pixelWidth = document->pixelWidth;
    const int pixelHeight = document->pixelHeight;
    document->pixelWidth = document->canvasWidth;
    document->pixelHeight = document->canvasHeight;
    DocumentLayer* baked = document->rasterizeLayer(layer, false, false);
    // The real pixel size must be back before the early return and before the hooks, which would
    // otherwise work with the borrowed size.
    document->pixelWidth = pixelWidth;
    document->pixelHeight = pixelHeight;
    document->clearCachedComposite();
    if (!baked) return;
    run(hooks.refreshDocumentPanels);
    run(hooks.refreshToolsWindow);
    run(hooks.rebuildDisplay);
}

void EditCommands::recordPixelSizeUndo() {
    Document* document = currentDocument();
    if (!document) return;
    // A stroke still open belongs before the size change in the history.
    document->flushPendingStroke();
    // The stack owns the command even when add returns false, so it must not be deleted here.
    document->undoStack.add(new UndoCommandDocumentPixelizeLevel(document));
}
