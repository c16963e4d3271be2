// The undo steps of document edits: exchange-style undo (redo is the same exchange), with the
// ownership of layers and effects that only the command holds while it sits in a list.
#include "core/undocommands.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Undoable document edits are kept as snapshots that trade places with the live state. Typically
// the constructor copies what the edit is about to replace, commit may trim or compare that copy
// against the edited document, and undo exchanges it with the document, so running undo again
// redoes the edit. Some commands keep a plain layer pointer and need that layer alive; others keep
// a path, look the layer up again and do nothing when it is gone. The tree commands record layers
// with their paths, take the tree apart and insert the layers again.
FrameImageDataBitmap* keyBitmap(DocumentLayer* layer, int frame) {
    if (!layer || layer->getKind() != LAYER_KIND_BITMAP) return nullptr;
    FrameImageData* data = layer->getKeyImageData(frame);
    if (!data || data->getKind() != LAYER_KIND_BITMAP) return nullptr;
    return static_cast<FrameImageDataBitmap*>(data);
}

// Both the layer's kind and the data's own kind are tested because the static_cast checks nothing
// itself. A null layer, another kind or a missing key gives null, which callers treat as nothing
// to capture or restore.
FrameImageDataVector* keyVector(DocumentLayer* layer, int frame) {
    if (!layer || layer->getKind() != LAYER_KIND_VECTOR) return nullptr;
    FrameImageData* data = layer->getKeyImageData(frame);
    if (!data || data->getKind() != LAYER_KIND_VECTOR) return nullptr;
    return static_cast<FrameImageDataVector*>(data);
}

// The full image of a bitmap, expanded first; null without pixels.
IntImage* expandedImage(FrameImageDataBitmap* bitmap) {
    if (!bitmap) return nullptr;
    bitmap->expand();
    IntImage* image = bitmap->fullImage.get();
    return image && !image->isEmpty() ? image : nullptr;
}

// Fills two parallel lists: paths[i] is where layers[i] sits at this moment. The rebuild loops
// index both with one counter, so neither list may be reordered or filtered alone.
void capturePaths(Document* document, QMArray<DocumentLayer*>& layers,
                  std::vector<QMString>& paths) {
    layers = document->collectLayers(false);
    paths.clear();
    paths.reserve(static_cast<size_t>(layers.count));
    for (DocumentLayer* layer : layers) paths.push_back(document->getLayerPath(layer));
}

// The bounding box of the pixels that differ between two images of one size and format, or
// false when none differ. Rows are scanned in parallel; each row first compares as bytes.
bool differingBounds(const IntImage& a, const IntImage& b, int& minX, int& maxX, int& minY,
                     int& maxY) {
    const int width = a.getWidth();
    const int height = a.getHeight();
    const int channels = a.getChannels();
    // Any depth other than 8 bits is taken as two bytes per sample. The row arithmetic below also
    // assumes rows that follow each other without padding.
    const size_t bytesPerSample = a.getBitDepth() == IntImage::INT_IMG_8 ? 1 : 2;
    const size_t pixelBytes = bytesPerSample * size_t(channels);
    const size_t rowBytes = pixelBytes * size_t(width);
    // -1 marks a row without differences. Each parallel pass writes only the entries of its own
    // row, so the vectors need no lock.
    std::vector<int> rowMin(static_cast<size_t>(height), -1);
    std::vector<int> rowMax(static_cast<size_t>(height), -1);
    const auto* pa = static_cast<const unsigned char*>(a.getData());
    const auto* pb = static_cast<const unsigned char*>(b.getData());
    parallelFor(height, [&](int y) {
        const unsigned char* ra = pa + size_t(y) * rowBytes;
        const unsigned char* rb = pb + size_t(y) * rowBytes;
        if (std::memcmp(ra, rb, rowBytes) == 0) return;
        // Equal samples at either depth are equal 16-bit samples, so bytes decide.
        int first = 0;
        // Neither this scan nor the one from the right checks the image edge. The row comparison
        // above has already found a difference, so both must stop at a differing pixel.
        while (std::memcmp(ra + size_t(first) * pixelBytes, rb + size_t(first) * pixelBytes,
                           pixelBytes) == 0)
            ++first;
        int last = width - 1;
        while (std::memcmp(ra + size_t(last) * pixelBytes, rb + size_t(last) * pixelBytes,
                           pixelBytes) == 0)
            --last;
        rowMin[static_cast<size_t>(y)] = first;
        rowMax[static_cast<size_t>(y)] = last;
    });
    // minX starts one past the last column so that the first differing row replaces it. If row 3
    // differs in columns 5 to 9 and row 7 in 2 to 4, the result is x 2 to 9 and y 3 to 7.
    minX = width;
    maxX = -1;
    minY = -1;
    maxY = -1;
    for (int y = 0; y < height; ++y) {
        if (rowMin[static_cast<size_t>(y)] < 0) continue;
        if (minY < 0) minY = y;
        maxY = y;
        minX = std::min(minX, rowMin[static_cast<size_t>(y)]);
        maxX = std::max(maxX, rowMax[static_cast<size_t>(y)]);
    }
    return minY >= 0;
}

// Removes every given layer from the tree and empties its child list. Together with the
// same done to the stored layers, no stale child list survives into the rebuilt tree.
void dissolve(Document* document, const QMArray<DocumentLayer*>& layers) {
    for (DocumentLayer* layer : layers) {
        document->clearCachedComposite();
        document->master.removeDescendant(layer);
    }
    for (DocumentLayer* layer : layers) layer->children.release();
}

// The remembered layer is selected only if the rebuilt tree contains it, so the selection cannot
// point outside the tree. If the root itself was current, both branches select it.
void restoreCurrentLayer(Document* document, DocumentLayer* remembered) {
    document->clearCachedComposite();
    document->setCurrentLayer(document->master.isAncestorOf(remembered) ? remembered
                                                                        : &document->master);
}

} // namespace

// The tree's own layers and the given ones are both dissolved, because a given layer may be
// outside the tree and still list old children. The current layer is read before that, while the
// selection is still intact.
void rebuildLayerTree(Document* document, const QMArray<DocumentLayer*>& layers,
                      const std::vector<QMString>& paths) {
    DocumentLayer* remembered = document->getCurrentLayer();
    dissolve(document, document->collectLayers(false));
    dissolve(document, layers);
    for (int i = 0; i < layers.count; ++i)
        document->insertLayerAt(layers[i], paths[static_cast<size_t>(i)]);
    restoreCurrentLayer(document, remembered);
}

// Layers are kept by pointer, so each one must still exist when undo runs. The flag is stored
// beside the frames because setFrames needs both together.
UndoCommandAnimationChange::UndoCommandAnimationChange(Document* document)
    : document(document), currentFrame(document->animation.currentFrame) {
    for (DocumentLayer* layer : document->collectLayers(true))
        layers.push_back({layer, layer->frames, layer->perFrameImages});
}

// Each layer's present frames and flag are set aside before setFrames replaces them, then become
// the state for the next exchange. The current frame is switched last, since the remembered index
// belongs to the restored frame tables.
bool UndoCommandAnimationChange::undo() {
    for (LayerState& state : layers) {
        QMArray<LayerFrame> remembered = state.layer->frames;
        const bool rememberedFlag = state.layer->perFrameImages;
        state.layer->setFrames(state.frames, false, state.perFrameImages);
        state.frames = std::move(remembered);
        state.perFrameImages = rememberedFlag;
    }
    document->equalizeFrameCounts();
    const int before = document->animation.currentFrame;
    document->setCurrentFrame(currentFrame);
    currentFrame = before;
    return true;
}

// Copies the whole key image, since the area a stroke will touch is not known yet. Without a
// bitmap key or without pixels, stored stays null, and commit and undo then do nothing.
UndoCommandDocumentLayerImage::UndoCommandDocumentLayerImage(DocumentLayer* layer,
                                                             Document* document)
    : layer(layer), document(document), frame(layer ? layer->currentFrame : 0) {
    if (const IntImage* image = expandedImage(keyBitmap(layer, frame)))
        stored = std::make_unique<IntImage>(*image);
}

UndoCommandDocumentLayerImage::~UndoCommandDocumentLayerImage() = default;

// Trims the copy to the changed rectangle. Each early return leaves the full copy at origin 0, 0,
// which undo handles the same way, so trimming only saves memory.
bool UndoCommandDocumentLayerImage::commit() {
    if (!stored) return true;
    const IntImage* now = expandedImage(keyBitmap(layer, frame));
    if (!now) return true;
    // differingBounds walks both buffers with one set of dimensions, so images of different size
    // or format must not reach it.
    if (now->getWidth() != stored->getWidth() || now->getHeight() != stored->getHeight() ||
        now->getChannels() != stored->getChannels() || now->getBitDepth() != stored->getBitDepth())
        return true;
    int minX, maxX, minY, maxY;
    if (!differingBounds(*stored, *now, minX, maxX, minY, maxY)) return true;
    if (minX == 0 && minY == 0 && maxX == stored->getWidth() - 1 && maxY == stored->getHeight() - 1)
        return true;
    // Both bounds are inclusive, hence the + 1: x 2 to 9 and y 3 to 7 give an 8 by 5 image whose
    // origin is 2, 3.
    auto cropped = std::make_unique<IntImage>(maxX - minX + 1, maxY - minY + 1,
                                              stored->getPixelFormat(), stored->getBitDepth());
    stored->copyRegionTo(*cropped, minX, minY);
    stored = std::move(cropped);
    originX = minX;
    originY = minY;
    return true;
}

bool UndoCommandDocumentLayerImage::undo() {
    if (!stored) return true;
    FrameImageDataBitmap* bitmap = keyBitmap(layer, frame);
    IntImage* image = expandedImage(bitmap);
    if (!image) return true;
    layer->setCurrentFrame(frame);
    auto swapped = std::make_unique<IntImage>(stored->getWidth(), stored->getHeight(),
                                              stored->getPixelFormat(), stored->getBitDepth());
    // The present pixels must be copied out before the paste overwrites them; they are what the
    // next exchange puts back.
    image->copyRegionTo(*swapped, originX, originY);
    image->paste(*stored, originX, originY);
    stored = std::move(swapped);
    bitmap->updateContentBounds();
    document->setCurrentLayer(layer);
    document->setCurrentFrame(frame);
    return true;
}

// frame is set only when a vector key was found. Otherwise it stays at -1, and undo uses that to
// recognise an empty capture.
UndoCommandDocumentLayerVector::UndoCommandDocumentLayerVector(DocumentLayer* layer,
                                                               Document* document)
    : layer(layer), document(document) {
    if (const FrameImageDataVector* data = keyVector(layer, -1)) {
        shape = data->shape;
        frame = layer->currentFrame;
    }
}

// The key is looked up again at the captured frame, so undo works on that key even if another
// frame is current by now. If it is no longer vector data, nothing is exchanged.
bool UndoCommandDocumentLayerVector::undo() {
    if (frame < 0) return true;
    FrameImageDataVector* data = keyVector(layer, frame);
    if (!data) return true;
    std::swap(shape, data->shape);
    // The bounds are derived from the shape; stale ones would misplace the pivot and outline.
    data->updateBounds();
    document->clearCachedComposite();
    return true;
}

// The effects are cloned, so later changes to the layer's own effects do not reach the snapshot. A
// layer without a path is not read at all.
UndoCommandDocumentLayerEffects::UndoCommandDocumentLayerEffects(DocumentLayer* layer,
                                                                 Document* document)
    : path(document->getLayerPath(layer)), document(document) {
    if (path.length() == 0) return;
    effects = layer->cloneEffects();
    opacity = layer->opacity;
    parentMasked = layer->parentMasked;
    fxToChildren = layer->fxToChildren;
}

UndoCommandDocumentLayerEffects::~UndoCommandDocumentLayerEffects() {
    for (ImageEffect* effect : effects) delete effect;
}

// Ownership crosses over in replaceEffects: the layer takes the stored effects and the command
// receives the ones it had, which the destructor deletes if they are still here.
bool UndoCommandDocumentLayerEffects::undo() {
    if (path.length() == 0) return true;
    DocumentLayer* layer = document->findLayer(path);
    if (!layer) return true;
    effects = layer->replaceEffects(effects);
    // The clamped value is worked out before opacity is overwritten with the layer's present one.
    // A stored 1.4 would be applied as 1.0.
    const float applied = std::clamp(opacity, 0.0f, 1.0f);
    opacity = layer->opacity;
    layer->opacity = applied;
    std::swap(parentMasked, layer->parentMasked);
    std::swap(fxToChildren, layer->fxToChildren);
    document->setCurrentLayer(layer);
    return true;
}

UndoCommandAddDeleteDocumentLayer::UndoCommandAddDeleteDocumentLayer(Document* document)
    : document(document) {}

UndoCommandAddDeleteDocumentLayer::~UndoCommandAddDeleteDocumentLayer() {
    delete held;
}

// Drops a held layer, so for a deletion the path has to be set before holdLayer; the other order
// would delete the layer just handed over.
void UndoCommandAddDeleteDocumentLayer::setLayerPath(const QMString& newPath) {
    delete held;
    held = nullptr;
    path = newPath;
}

// Handing over the layer already held must change nothing, or it would be deleted while still in
// use.
void UndoCommandAddDeleteDocumentLayer::holdLayer(DocumentLayer* layer) {
    if (layer == held) return;
    delete held;
    held = layer;
}

// What is held decides the direction: a held layer goes back in at its path, otherwise the layer
// at the path is taken out and held. Alternate calls therefore undo and redo both an addition and
// a deletion.
bool UndoCommandAddDeleteDocumentLayer::undo() {
    if (held) {
        DocumentLayer* layer = held;
        held = nullptr;
        document->addLayerAtPath(layer, path);
        document->setCurrentLayer(layer);
        return true;
    }
    DocumentLayer* layer = path.length() > 0 ? document->findLayer(path) : nullptr;
    if (!layer || layer == &document->master) return true;
    // The parent and the wasCurrent test both depend on the layer still being in the tree, so they
    // come before removeDescendant. The test also covers a current layer nested inside the removed
    // one.
    DocumentLayer* parent = document->master.findParentOf(layer);
    const bool wasCurrent =
        document->getCurrentLayer() == layer || layer->isAncestorOf(document->getCurrentLayer());
    document->clearCachedComposite();
    held = document->master.removeDescendant(layer);
    // A current layer that leaves the tree would leave a dangling selection behind.
    if (wasCurrent) document->setCurrentLayer(parent);
    return true;
}

UndoCommandAddDeleteMultiLayers::UndoCommandAddDeleteMultiLayers(Document* document)
    : document(document) {
    capturePaths(document, layers, paths);
}

UndoCommandAddDeleteMultiLayers::~UndoCommandAddDeleteMultiLayers() {
    // Every descendant of a removed layer is itself in the list, so emptying the child lists
    // first deletes each layer exactly once.
    for (DocumentLayer* layer : removed) layer->children.release();
    for (DocumentLayer* layer : removed) delete layer;
}

// Compares the recorded layers with the tree after the edit. With A and B before and A and C
// after, added holds C and removed holds B, which this command now owns.
bool UndoCommandAddDeleteMultiLayers::commit() {
    const QMArray<DocumentLayer*> now = document->collectLayers(false);
    added.release();
    removed.release();
    for (DocumentLayer* layer : now)
        if (layers.indexOf(layer) < 0) added.append(layer);
    for (DocumentLayer* layer : layers)
        if (now.indexOf(layer) < 0) removed.append(layer);
    return true;
}

// The present tree is captured before it is dissolved, since the paths can only be read while it
// stands.
bool UndoCommandAddDeleteMultiLayers::undo() {
    DocumentLayer* remembered = document->getCurrentLayer();
    QMArray<DocumentLayer*> nowLayers;
    std::vector<QMString> nowPaths;
    capturePaths(document, nowLayers, nowPaths);
    dissolve(document, nowLayers);
    dissolve(document, layers);
    for (int i = 0; i < layers.count; ++i)
        document->addLayerAtPath(layers[i], paths[static_cast<size_t>(i)]);
    layers = std::move(nowLayers);
    paths = std::move(nowPaths);
    // The layers just taken out are now the command's to delete, and those put back belong to the
    // document. In the example from commit, removed now holds C instead of B.
    std::swap(added, removed);
    restoreCurrentLayer(document, remembered);
    return true;
}

UndoCommandReorderLayers::UndoCommandReorderLayers(Document* document) : document(document) {
    capturePaths(document, layers, paths);
}

// Takes its capture before the rebuild for the same reason, but needs no ownership lists because
// the same layers return to the tree.
bool UndoCommandReorderLayers::undo() {
    QMArray<DocumentLayer*> nowLayers;
    std::vector<QMString> nowPaths;
    capturePaths(document, nowLayers, nowPaths);
    rebuildLayerTree(document, layers, paths);
    layers = std::move(nowLayers);
    paths = std::move(nowPaths);
    return true;
}

UndoCommandDocumentLayerTransform::UndoCommandDocumentLayerTransform(DocumentLayer* layer,
                                                                     Document* document, int frame)
    : layer(layer), document(document), frame(frame), transform(layer->getTransformAt(frame)),
      customPivot(layer->customPivot), pivot(layer->pivot) {}

// Selecting the frame comes first because the calls with -1 below act on the current frame. All
// three present values are read before any is written, so that the exchange stays complete.
bool UndoCommandDocumentLayerTransform::undo() {
    document->setCurrentLayer(layer);
    document->setCurrentFrame(frame);
    const LayerTransform readTransform = layer->getTransformAt(-1);
    const bool readCustom = layer->customPivot;
    const Point2f readPivot = layer->pivot;
    layer->setTransformKey(transform, -1);
    // The pivot field is restored whether or not it is in use, so that a pivot set after the
    // record does not survive its undo.
    layer->customPivot = customPivot;
    layer->pivot = pivot;
    transform = readTransform;
    customPivot = readCustom;
    pivot = readPivot;
    document->clearCachedComposite();
    return true;
}

UndoCommandDocumentLayerVisibility::UndoCommandDocumentLayerVisibility(DocumentLayer* layer,
                                                                       Document* document)
    : path(document->getLayerPath(layer)), document(document) {
    if (path.length() > 0) visible = layer->getVisibilityAt(-1);
}

bool UndoCommandDocumentLayerVisibility::undo() {
    if (path.length() == 0) return true;
    DocumentLayer* layer = document->findLayer(path);
    if (!layer) return true;
    // This must be a reference: the swap has to write into the layer's own frame table, not into a
    // copy.
    LayerFrame& key = layer->frames[layer->visibilityKeyAt(-1)];
    // Exchanged rather than inverted: right whether or not the caller toggled.
    std::swap(visible, key.visible);
    document->setCurrentLayer(layer);
    return true;
}

UndoCommandDocumentPixelizeLevel::UndoCommandDocumentPixelizeLevel(Document* document)
    : document(document), pixelWidth(document->pixelWidth), pixelHeight(document->pixelHeight),
      canvasWidth(document->canvasWidth), canvasHeight(document->canvasHeight) {}

// Only the four numbers are exchanged. The cached composite was built for the previous sizes and
// is dropped.
bool UndoCommandDocumentPixelizeLevel::undo() {
    std::swap(pixelWidth, document->pixelWidth);
    std::swap(pixelHeight, document->pixelHeight);
    std::swap(canvasWidth, document->canvasWidth);
    std::swap(canvasHeight, document->canvasHeight);
    document->clearCachedComposite();
    return true;
}

// The caller passes the colour to return to; the list's present colour is not read here.
UndoCommandBackgroundColor::UndoCommandBackgroundColor(const QMRGBColor& color, DocumentList* list,
                                                       BackgroundColorSink* sink)
    : color(color), list(list), sink(sink) {}

bool UndoCommandBackgroundColor::undo() {
    std::swap(color, list->backgroundColor);
    // Called after the swap, so the sink gets the colour now in force on undo and redo alike.
    if (sink) sink->showBackgroundColor(list->backgroundColor);
    return true;
}
