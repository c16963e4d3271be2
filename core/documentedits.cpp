// The undoable edits of a document: frame and key edits over every layer, adding, duplicating,
// deleting and moving layers, canvas resizing, the recorders called before a caller's own
// change, and the pending step of a paint stroke.
#include "core/document.h"

#include "core/frameimagedatavector.h"
#include "core/undocommands.h"
#include "std_core/graphics/intimage.h"

#include <algorithm>
#include <memory>

namespace {

// The layer gets exactly count cells.
void fitCellCount(DocumentLayer* layer, int count) {
    // A layer keeps at least one cell, since removeFrame refuses to take the last one. Raising
    // count to 1 is therefore also what lets the loop below end.
    count = std::max(1, count);
    // An index past the end makes insertFrame append cells until that index exists. With 3 cells
    // and count 5, insertFrame(4) leaves 5 cells.
    if (layer->frames.count < count) layer->insertFrame(count - 1);
    while (layer->frames.count > count) layer->removeFrame(-1);
}

// A one-step group, so that grouped callers and single edits record the same shape.
class UndoGroup {
public:
    explicit UndoGroup(UndoStack& stack) : stack(stack) { stack.beginGroup(); }
    // Ending the group in the destructor closes it on each way out of the edit, early returns
    // included.
    ~UndoGroup() { stack.endGroup(); }
    // A copy would end the same group a second time.
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    UndoStack& stack;
};

// Magnifies a pixel-size image over the canvas. drawFrame scales about the key image's centre, so
// the offset has to carry that centre to the middle of the canvas. For a canvas 640 wide and a
// pixel width of 32 the offset is (640 - 32) / 2 = 304 and the scale is 20; a centre at 16 lands
// at 16 + 304 = 320.
LayerTransform lowResolutionTransform(const Document& document) {
    LayerTransform t;
    t.offsetX = float(document.canvasWidth - document.pixelWidth) * 0.5f;
    t.offsetY = float(document.canvasHeight - document.pixelHeight) * 0.5f;
    t.scaleX = float(document.canvasWidth) / float(document.pixelWidth);
    t.scaleY = float(document.canvasHeight) / float(document.pixelHeight);
    return t;
}

bool isBitmapVisible(DocumentLayer* layer) {
    return layer && layer->getKind() == LAYER_KIND_BITMAP && layer->getVisibilityAt(-1);
}

// The kind is tested twice because getKind looks at cell 0, while the key in force at the current
// frame may sit in another cell. The cast relies on the second test.
FrameImageDataBitmap* currentKeyBitmap(DocumentLayer* layer) {
    if (!layer || layer->getKind() != LAYER_KIND_BITMAP) return nullptr;
    FrameImageData* data = layer->getKeyImageData(-1);
    if (!data || data->getKind() != LAYER_KIND_BITMAP) return nullptr;
    return static_cast<FrameImageDataBitmap*>(data);
}

} // namespace

// release() leaves the pointer null, so calling this again without a new stroke adds nothing. The
// edits here call it before they build their own command, which keeps the steps in the order of
// the edits.
void Document::flushPendingStroke() {
    if (pendingStrokeCommand) undoStack.add(pendingStrokeCommand.release());
}

void Document::undo() {
    // A stroke still in progress has its step outside the stack. It goes in first, so that the
    // stroke is the step undone here and not the edit before it.
    flushPendingStroke();
    undoStack.undo();
}

void Document::redo() {
    flushPendingStroke();
    undoStack.redo();
}

void Document::insertFrame(int index) {
    // Here -1 means the current frame, unlike in the layer's own insertFrame, where it appends.
    if (index == -1) index = animation.currentFrame;
    if (index < 0) return;
    // insertFrameInLayers sets the count to max(frameCount, index) + 1, so a far index would add
    // many frames at once. With 4 frames and index 9 the index becomes 4 and the count 5;
    // unclamped it would become 10.
    index = std::min(index, animation.frameCount);
    flushPendingStroke();
    auto* snapshot = new UndoCommandAnimationChange(this);
    animation.insertFrameInLayers(index, collectLayers(true));
    clearCachedComposite();
    undoStack.add(snapshot);
}

void Document::deleteFrame(int index) {
    // -1 is let through and reaches each layer as its last cell. An index past the end removes no
    // cell and leaves the count as it is.
    if (index < -1) return;
    flushPendingStroke();
    auto* snapshot = new UndoCommandAnimationChange(this);
    const QMArray<DocumentLayer*> layers = collectLayers(true);
    for (DocumentLayer* layer : layers) layer->removeFrame(index);
    if (index < animation.frameCount) animation.frameCount = std::max(1, animation.frameCount - 1);
    // The removed frame may have been the last one, so the current frame is brought back into
    // range and passed on to the layers.
    animation.setCurrentFrame(std::min(animation.currentFrame, animation.frameCount - 1), layers);
    clearCachedComposite();
    undoStack.add(snapshot);
}

void Document::setFrameCount(int count, bool undoable) {
    count = std::max(1, count);
    flushPendingStroke();
    // Added after the change, like every animation snapshot.
    std::unique_ptr<UndoCommandAnimationChange> snapshot;
    if (undoable) snapshot = std::make_unique<UndoCommandAnimationChange>(this);
    animation.frameCount = count;
    const QMArray<DocumentLayer*> layers = collectLayers(true);
    for (DocumentLayer* layer : layers) fitCellCount(layer, count);
    // The same frame is set again because a smaller count may have put it past the end.
    animation.setCurrentFrame(animation.currentFrame, layers);
    clearCachedComposite();
    if (snapshot) undoStack.add(snapshot.release());
}

void Document::duplicateFrame(int index) {
    if (index < 0 || index >= animation.frameCount) return;
    flushPendingStroke();
    UndoGroup group(undoStack);
    // Effect keyframes change along with the cells, so each layer gets an effects step beside the
    // animation snapshot. All of them are built before the first layer is touched, and the group
    // makes them one undo.
    const QMArray<DocumentLayer*> layers = collectLayers(true);
    for (DocumentLayer* layer : layers)
        undoStack.add(new UndoCommandDocumentLayerEffects(layer, this));
    auto* snapshot = new UndoCommandAnimationChange(this);
    for (DocumentLayer* layer : layers) layer->duplicateFrame(index, index + 1);
    // Takes the new frame count from the longest layer, now one cell longer, and fills up shorter
    // ones.
    equalizeFrameCounts();
    clearCachedComposite();
    undoStack.add(snapshot);
}

void Document::moveFrame(int from, int to) {
    if (from < 0 || from >= animation.frameCount || to < 0 || to >= animation.frameCount) return;
    flushPendingStroke();
    UndoGroup group(undoStack);
    const QMArray<DocumentLayer*> layers = collectLayers(true);
    for (DocumentLayer* layer : layers)
        undoStack.add(new UndoCommandDocumentLayerEffects(layer, this));
    auto* snapshot = new UndoCommandAnimationChange(this);
    for (DocumentLayer* layer : layers) layer->moveFrame(from, to);
    clearCachedComposite();
    undoStack.add(snapshot);
}

bool Document::setLayerKey(DocumentLayer* layer, KeyKind kind, bool on, bool copyPrevious) {
    // getLayerPath is empty for a layer outside the tree, so a detached layer gets neither a
    // change nor an undo step.
    if (!layer || getLayerPath(layer).length() == 0) return false;
    flushPendingStroke();
    // The given layer is recorded: it need not be the current one.
    UndoCommand* command =
        kind == KEY_EFFECTS
            ? static_cast<UndoCommand*>(new UndoCommandDocumentLayerEffects(layer, this))
            : new UndoCommandAnimationChange(this);
    layer->setKey(kind, on, -1, copyPrevious);
    clearCachedComposite();
    undoStack.add(command);
    return true;
}

bool Document::replaceLayerFrame(DocumentLayer* layer, int index, const LayerFrame& frame) {
    if (!layer || getLayerPath(layer).length() == 0) return false;
    if (index < 0 || index >= layer->frames.count) return false;
    flushPendingStroke();
    auto* snapshot = new UndoCommandAnimationChange(this);
    // The edit is made on a copy of the cell list and goes in through setFrames, so the layer's
    // cells are normalised after the replacement.
    QMArray<LayerFrame> cells = layer->frames;
    LayerFrame& cell = cells[index];
    // Taken out first, because the assignment below overwrites the cell's image, possibly with
    // null. A frame without an image changes keys and values but keeps the artwork.
    std::shared_ptr<FrameImageData> keptData = cell.image;
    cell = frame;
    // Cloned so that the layer does not share pixel or shape data with the caller's frame.
    cell.image = frame.image ? std::shared_ptr<FrameImageData>(frame.image->clone(true))
                             : std::move(keptData);
    layer->setFrames(cells, true, layer->perFrameImages);
    clearCachedComposite();
    undoStack.add(snapshot);
    return true;
}

bool Document::addLayer(DocumentLayer* layer, const QMString& path) {
    if (!layer) return false;
    flushPendingStroke();
    UndoGroup group(undoStack);
    addLayerAtPath(layer, path);
    auto* command = new UndoCommandAddDeleteDocumentLayer(this);
    // The path is read back after the insertion: a path with an unknown parent puts the layer at
    // the top of the root, and the step must name where it really went.
    command->setLayerPath(getLayerPath(layer));
    undoStack.add(command);
    return true;
}

bool Document::addBitmapLayer(bool lowRes) {
    const int width = lowRes ? pixelWidth : canvasWidth;
    const int height = lowRes ? pixelHeight : canvasHeight;
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    auto* layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(image),
                                    QMString(kDefaultLayerName));
    if (lowRes) layer->frames[0].transform = lowResolutionTransform(*this);
    return addLayer(layer, getLayerPath(getCurrentLayer()));
}

bool Document::addVectorLayer(const QMRGBColor& colour) {
    auto data = std::make_shared<FrameImageDataVector>();
    // Brings the 0 to 255 components to the 0 to 1 range; 51 becomes 0.2.
    const QMDoubleColor c(colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
    data->shape.isfilled = false;
    data->shape.hasstroke = true;
    data->shape.strokecolor = c;
    data->shape.fillcolor = c;
    auto* layer = new DocumentLayer(std::move(data), QMString(kDefaultLayerName));
    return addLayer(layer, getLayerPath(getCurrentLayer()));
}

bool Document::duplicateCurrentLayer() {
    DocumentLayer* current = getCurrentLayer();
    // A copy of the root would be a second root inside the tree.
    if (!current || current == &master) return false;
    flushPendingStroke();
    clearCachedComposite();
    // The new tree belongs to nobody until insertChild links it below.
    DocumentLayer* copy = current->cloneTree().release();
    if (DocumentLayer* parent = master.findParentOf(current))
        parent->insertChild(copy, parent->children.indexOf(current) + 1);
    else
        master.insertChild(copy, 0);
    fitCellCount(copy, animation.frameCount);
    UndoGroup group(undoStack);
    auto* command = new UndoCommandAddDeleteDocumentLayer(this);
    command->setLayerPath(getLayerPath(copy));
    undoStack.add(command);
    return true;
}

bool Document::deleteCurrentLayer() {
    DocumentLayer* current = getCurrentLayer();
    if (!current || current == &master) return false;
    DocumentLayer* parent = master.findParentOf(current);
    if (!parent) return false;
    flushPendingStroke();
    // Must be read before the removal, after which the layer has no path.
    const QMString path = getLayerPath(current);
    // Moves the selection off the layer before it is unlinked, so that the current layer stays
    // inside the tree.
    setCurrentLayer(parent);
    clearCachedComposite();
    DocumentLayer* removed = master.removeDescendant(current);
    if (!removed) return false;
    auto* command = new UndoCommandAddDeleteDocumentLayer(this);
    command->setLayerPath(path);
    // removeDescendant unlinks without deleting, so the step receives the layer with its whole
    // subtree for a later undo.
    command->holdLayer(removed);
    undoStack.add(command);
    return true;
}

bool Document::moveLayer(DocumentLayer* layer, DocumentLayer* newParent, DocumentLayer* after) {
    if (!layer || !newParent || layer == &master || !master.isAncestorOf(layer)) return false;
    if (newParent != &master && !master.isAncestorOf(newParent)) return false;
    // Into itself or its own subtree would cut the subtree off the tree in a cycle.
    if (newParent == layer || layer->isAncestorOf(newParent)) return false;
    flushPendingStroke();
    auto* command = new UndoCommandReorderLayers(this);
    clearCachedComposite();
    master.removeDescendant(layer);
    // The index is looked up after the removal, which may have shifted the siblings. Moving A
    // after B in A, B, C leaves B, C; B is now at 0, A goes to 1 and the result is B, A, C. The
    // index from before the removal would give B, C, A. An after that is not a child of newParent
    // gives 0, the top.
    int index = 0;
    if (after && after != newParent) {
        const int at = newParent->children.indexOf(after);
        index = at < 0 ? 0 : at + 1;
    }
    newParent->insertChild(layer, index);
    undoStack.add(command);
    return true;
}

void Document::resizeCanvas(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    flushPendingStroke();
    UndoGroup group(undoStack);
    undoStack.add(new UndoCommandDocumentPixelizeLevel(this));
    auto* snapshot = new UndoCommandAnimationChange(this);
    // Half the growth on each side, computed before the old size is overwritten. Going from 100 to
    // 140 wide moves each key by 20; shrinking gives negative shifts.
    const float dx = float(width - canvasWidth) * 0.5f;
    const float dy = float(height - canvasHeight) * 0.5f;
    canvasWidth = width;
    canvasHeight = height;
    for (DocumentLayer* layer : collectLayers(false)) {
        for (LayerFrame& cell : layer->frames) {
            // Cells without a transform key take their transform from the keys around them, so
            // shifting the keys moves them too.
            if (!cell.keyTransform) continue;
            cell.transform.offsetX += dx;
            cell.transform.offsetY += dy;
        }
    }
    clearCachedComposite();
    undoStack.add(snapshot);
}

void Document::recordLayerEffectsUndo() {
    recordLayerEffectsUndo(getCurrentLayer());
}

void Document::recordLayerEffectsUndo(DocumentLayer* layer) {
    if (!layer || getLayerPath(layer).length() == 0) return;
    flushPendingStroke();
    undoStack.add(new UndoCommandDocumentLayerEffects(layer, this));
}

void Document::recordLayerVisibilityUndo(DocumentLayer* layer) {
    if (!layer || getLayerPath(layer).length() == 0) return;
    flushPendingStroke();
    UndoGroup group(undoStack);
    undoStack.add(new UndoCommandDocumentLayerVisibility(layer, this));
}

void Document::recordLayerTransformUndo() {
    DocumentLayer* current = getCurrentLayer();
    if (!current) return;
    flushPendingStroke();
    UndoGroup group(undoStack);
    undoStack.add(new UndoCommandAnimationChange(this));
    // The step is tied to the layer's own current frame.
    undoStack.add(new UndoCommandDocumentLayerTransform(current, this, current->currentFrame));
}

void Document::recordVectorLayerUndo() {
    DocumentLayer* current = getCurrentLayer();
    if (!current || current->getKind() != LAYER_KIND_VECTOR) return;
    flushPendingStroke();
    undoStack.add(new UndoCommandDocumentLayerVector(current, this));
}

void Document::beginImageStrokeUndo() {
    // Assigning a new command below would destroy one that is still pending, and with it the undo
    // of that stroke.
    flushPendingStroke();
    DocumentLayer* current = getCurrentLayer();
    if (!current || current->getKind() != LAYER_KIND_BITMAP) return;
    pendingStrokeCommand = std::make_unique<UndoCommandDocumentLayerImage>(current, this);
}

void Document::setCurrentImageBoundsToFull() {
    DocumentLayer* current = getCurrentLayer();
    if (!isBitmapVisible(current)) return;
    FrameImageDataBitmap* bitmap = currentKeyBitmap(current);
    if (!bitmap) return;
    // Bounds of the full size on a compacted image would point past its pixels.
    bitmap->expand();
    if (!bitmap->fullImage) return;
    // The bounds are inclusive: an image 64 wide gets 0 to 63.
    bitmap->minX = 0;
    bitmap->maxX = bitmap->fullImage->getWidth() - 1;
    bitmap->minY = 0;
    bitmap->maxY = bitmap->fullImage->getHeight() - 1;
}

void Document::updateCurrentImageBounds() {
    DocumentLayer* current = getCurrentLayer();
    if (!isBitmapVisible(current)) return;
    if (FrameImageDataBitmap* bitmap = currentKeyBitmap(current)) bitmap->updateContentBounds();
}

DocumentLayer* Document::rasterizeLayer(DocumentLayer* layer, bool withEffects, bool withChildren) {
    // The root cannot leave its own tree.
    if (!layer || layer == &master || !master.isAncestorOf(layer)) return nullptr;
    flushPendingStroke();
    const float oldOpacity = layer->opacity;
    // Without effects the opacity must not be rendered into the pixels, because the new layer
    // carries it as a live setting and it would count twice. The source layer gets its value back
    // after the last render.
    if (!withEffects) layer->opacity = 1.0f;
    IntImage target(pixelWidth, pixelHeight, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    auto renderFrame = [&](int frame) {
        target.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
        // The floor keeps the division away from zero. Frame 12 at 4 frames per second is rendered
        // at 3.0 seconds.
        const float fps = animation.framesPerSecond >= 0.01f ? animation.framesPerSecond : 0.01f;
        renderLayers(target, withChildren, withEffects,
                     makeRenderSettings(RenderTime{frame, float(frame) / fps}), layer);
        return std::make_shared<FrameImageDataBitmap>(target);
    };

    std::shared_ptr<FrameImageDataBitmap> first = renderFrame(0);
    UndoGroup group(undoStack);
    auto* snapshot = new UndoCommandAddDeleteMultiLayers(this);
    auto* made = new DocumentLayer(first, layer->name);
    if (!withEffects) {
        // Effects that were not rendered into the pixels go on as live copies.
        made->replaceEffects(layer->cloneEffects());
        made->opacity = oldOpacity;
    }
    made->parentMasked = layer->parentMasked;
    made->fxToChildren = layer->fxToChildren;
    for (int i = 1; i < layer->frames.count; ++i) {
        std::shared_ptr<FrameImageDataBitmap> render = renderFrame(i);
        made->insertFrame(-1);
        LayerFrame& cell = made->frames[made->frames.count - 1];
        cell.keyImage = true;
        cell.image = std::move(render);
    }
    for (int i = 0; i < made->frames.count; ++i) {
        LayerFrame& cell = made->frames[i];
        // Each render already contains the layer's motion for that frame, so one transform key at
        // frame 0 serves them all; more keys would move the artwork twice.
        cell.keyTransform = i == 0;
        cell.keyVisibility = i == 0 || layer->frames[i].keyVisibility;
        cell.visible = layer->getVisibilityAt(i);
    }
    if (made->frames.count > 1) made->setPerFrameImages(true, true);
    if (!withEffects) layer->opacity = std::clamp(oldOpacity, 0.0f, 1.0f);

    // Kept from before the removal, so that the new layer takes the old one's place.
    const QMString path = getLayerPath(layer);
    clearCachedComposite();
    master.removeDescendant(layer);
    made->frames[0].transform = lowResolutionTransform(*this);
    made->setCurrentFrame(animation.currentFrame);
    // Rendered into the new layer, the children stay with the old one and the undo step;
    // otherwise they carry on below the new layer.
    if (!withChildren) {
        for (DocumentLayer* child : layer->children) made->insertChild(child, -1);
        // Empties the list without deleting the children. Otherwise both layers would own them and
        // both would delete them.
        layer->children.release();
    }
    addLayerAtPath(made, path);
    undoStack.add(snapshot);
    setCurrentLayer(made);
    return made;
}

void Document::bakePixelSize(bool withEffects) {
    flushPendingStroke();
    UndoGroup group(undoStack);
    undoStack.add(new UndoCommandDocumentPixelizeLevel(this));
    // The list is built before the loop and so is unaffected by the replacements in it. The layers
    // come parents first, and withChildren is false, so children move to the new parent and are
    // still in the tree when their turn comes.
    for (DocumentLayer* layer : flattenLayerList(master.children)) {
        DocumentLayer* made = rasterizeLayer(layer, withEffects, false);
        // The magnification over the old canvas is dropped, because one image pixel becomes one
        // canvas pixel.
        if (made) made->frames[0].transform = LayerTransform();
    }
    // Changed after the loop, since layers waiting for their render are still laid out for the old
    // canvas.
    canvasWidth = pixelWidth;
    canvasHeight = pixelHeight;
    clearCachedComposite();
}
