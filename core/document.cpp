// Document construction and teardown, layer paths and the current layer, frame navigation and
// the playback order, and the document list.
#include "core/document.h"

#include "std_core/data/checked.h"
#include "std_core/data/numbertext.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

bool isRootKeyword(const QMString& text) {
    return text.equals(QMString(kLayerRootKeyword));
}

} // namespace

// Turns a text such as "2 1" into {0, 2, 1}, where the leading 0 stands for the root and each
// further number picks a child. Reading stops at the first token that is no whole number and keeps
// what came before it, so "2 x 5" gives {0, 2} and an empty text gives {0}.
QMArray<int> parseLayerPath(const QMString& text) {
    QMArray<int> path;
    path.append(0);
    if (isRootKeyword(text)) return path;
    QMString rest = text;
    while (rest.length() > 0) {
        const QMString token = rest.popFirstToken();
        // An empty token ends the loop as well, so a rest that yields no more tokens cannot keep
        // it running.
        if (token.length() == 0 || token.c_str()[0] == '\n') break;
        const std::optional<int> index = parseWholeInt(token.c_str());
        if (!index) break;
        path.append(*index);
    }
    return path;
}

std::vector<std::string> paletteFileTypes() {
    return {"snp", "png", "gif", "tif", "tiff"};
}

void DocumentAnimation::setCurrentFrame(int frame, const QMArray<DocumentLayer*>& layers) {
    // The upper bound is applied first, so that with a frameCount of 0 the resulting -1 is still
    // raised to 0.
    if (frame >= frameCount) frame = frameCount - 1;
    if (frame < 0) frame = 0;
    currentFrame = frame;
    for (DocumentLayer* layer : layers) layer->setCurrentFrame(frame);
}

void DocumentAnimation::insertFrameInLayers(int index, const QMArray<DocumentLayer*>& layers) {
    // An index past the end stretches the count to reach it: index 10 in an animation of 3 frames
    // gives 11, while index 1 gives 4.
    frameCount = std::max(frameCount, index) + 1;
    for (DocumentLayer* layer : layers) layer->insertFrame(index);
}

void DocumentAnimation::equalizeFrameCounts(const QMArray<DocumentLayer*>& layers) {
    if (layers.count == 0) return;
    int longest = 1;
    for (const DocumentLayer* layer : layers) longest = std::max(longest, layer->frames.count);
    frameCount = longest;
    // A shorter layer gets a single call, so insertFrame has to make up the entire difference.
    // With 3 and 5 frames, the first layer is asked for index 4.
    for (DocumentLayer* layer : layers)
        if (layer->frames.count < longest) layer->insertFrame(longest - 1);
}

QMArray<int> DocumentAnimation::playbackFrames() const {
    QMArray<int> list;
    if (frameCount < 1) return list;
    const int last = frameCount - 1;
    // A start outside the existing frames, including a negative one, means the first frame.
    const int start = customStartFrame >= 0 && customStartFrame <= last ? customStartFrame : 0;
    int end = last;
    // An end before the start reduces the range to the start frame: with 10 frames, start 5 and
    // end 2 play only frame 5. If the start lies past the last frame, start is already 0 and the
    // full range plays.
    if (customEndFrame < customStartFrame && customStartFrame > 0 && customEndFrame > 0)
        end = std::min(customStartFrame, last);
    else if (customEndFrame >= 0 && customEndFrame <= last)
        end = customEndFrame;
    // This can still happen when the custom end is 0 and the start is above it, since the case
    // above requires an end greater than 0. Nothing is played then.
    if (end < start) return list;
    switch (animationStyle) {
    case ANIMATION_FORWARD:
        for (int f = start; f <= end; ++f) list.append(f);
        break;
    case ANIMATION_BACKWARD:
        for (int f = end; f >= start; --f) list.append(f);
        break;
    case ANIMATION_PING_PONG:
        for (int f = start; f <= end; ++f) list.append(f);
        // The way back leaves out both turning points, so a repeated list does not show them twice
        // in a row. Frames 0 to 3 give 0, 1, 2, 3, 2, 1.
        for (int f = end - 1; f > start; --f) list.append(f);
        break;
    default:
        break;
    }
    return list;
}

Document::Document(int width, int height) {
    canvasWidth = std::max(1, width);
    canvasHeight = std::max(1, height);
    // The longer side becomes 32 and the other follows in proportion, so 640x480 gives 32x24. For
    // 1000x10 the short side truncates to 0, which is why both are raised to at least 1 below.
    if (canvasWidth > canvasHeight) {
        pixelWidth = 32;
        pixelHeight = checked::truncToInt(32.0f / float(canvasWidth) * float(canvasHeight));
    } else {
        pixelWidth = checked::truncToInt(32.0f / float(canvasHeight) * float(canvasWidth));
        pixelHeight = 32;
    }
    pixelWidth = std::max(1, pixelWidth);
    pixelHeight = std::max(1, pixelHeight);
}

Document::Document(const IntImage& image, const QMString& name) {
    // Here the pixel size equals the canvas size, unlike in the constructor above. An empty image
    // gives a 1x1 canvas.
    canvasWidth = pixelWidth = std::max(1, image.getWidth());
    canvasHeight = pixelHeight = std::max(1, image.getHeight());
    // Layer images are 8-bit RGBA whatever the source was.
    IntImage rgba(std::max(1, image.getWidth()), std::max(1, image.getHeight()),
                  IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    // Sources without alpha keep this opaque alpha; an empty source gives a clear pixel.
    rgba.fill(QMDoubleColor(0.0, 0.0, 0.0, image.isEmpty() ? 0.0 : 1.0));
    if (!image.isEmpty()) rgba.copyFrom(image, false, false);
    // The empty path names no position, so the layer goes to the front of the root and becomes
    // current. The tree owns it from then on, and the destructor deletes it through the root.
    addLayerAtPath(new DocumentLayer(std::make_shared<FrameImageDataBitmap>(rgba), name),
                   QMString(""));
}

Document::~Document() {
    // The undo stack is emptied while the layers still exist, before the tree deletes them. The
    // preview pairs and currentLayer are plain pointers that own nothing, so they are just
    // dropped.
    undoStack.clear();
    master.deleteChildren();
    cachedComposite.reset();
    pendingStrokeCommand.reset();
    layerPreviews.clear();
    currentLayer = nullptr;
}

DocumentLayer* Document::findLayerByIndexPath(const QMArray<int>& path) {
    // The first entry has to be the root's 0, so {0} alone returns the root. An index that no
    // longer fits the tree gives null instead of a nearby layer.
    if (path.count < 1 || path[0] != 0) return nullptr;
    DocumentLayer* layer = &master;
    for (int i = 1; i < path.count; ++i) {
        const int index = path[i];
        if (index < 0 || index >= layer->children.count) return nullptr;
        layer = layer->children[index];
        if (!layer) return nullptr;
    }
    return layer;
}

DocumentLayer* Document::findLayer(const QMString& path) {
    if (isRootKeyword(path)) return &master;
    // Text that does not start with a number parses to {0} and so finds the root, not null.
    return findLayerByIndexPath(parseLayerPath(path));
}

QMString Document::getLayerPath(const DocumentLayer* layer) const {
    if (layer == &master) return QMString(kLayerRootKeyword);
    const QMArray<int> indices = master.indexPathOf(layer);
    std::string text;
    for (int i = 0; i < indices.count; ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(indices[i]);
    }
    return QMString(text.c_str());
}

QMArray<DocumentLayer*> Document::collectLayers(bool includeRoot) {
    if (includeRoot) return DocumentLayer::collectTree(&master);
    return flattenLayerList(master.children);
}

DocumentLayer* Document::getCurrentLayer() {
    if (currentLayer == &master) return &master;
    // The stored pointer is compared with the tree at each call, so a layer that has been taken
    // out is reported as none.
    if (currentLayer && master.isAncestorOf(currentLayer)) return currentLayer;
    return nullptr;
}

void Document::setCurrentLayer(DocumentLayer* layer) {
    clearCachedComposite();
    // A layer from outside this document falls back to the root, so the current layer is always
    // part of the tree after this call.
    if (layer != &master && !master.isAncestorOf(layer)) layer = &master;
    currentLayer = layer;
    // Each image once, however many frames share it, so that the compactions run side by side
    // without two of them on one image: a large document has hundreds to scan.
    std::vector<FrameImageData*> images;
    std::unordered_set<const FrameImageData*> seen;
    for (DocumentLayer* other : collectLayers(true)) {
        // The layer about to be worked on is passed over, so only images that other layers refer
        // to are compacted.
        if (other == layer) continue;
        for (const LayerFrame& cell : other->frames)
            if (cell.image && seen.insert(cell.image.get()).second)
                images.push_back(cell.image.get());
    }
    // The raw pointers stay valid because the frames hold their shared images throughout the call.
    // Each index has its own image, so the tasks need no lock among themselves.
    parallelFor(int(images.size()), [&](int i) { images[std::size_t(i)]->compact(); });
}

void Document::insertLayerAt(DocumentLayer* layer, const QMString& path) {
    if (!layer) return;
    clearCachedComposite();
    DocumentLayer* parent = nullptr;
    int index = 0;
    // The last number is the position within the parent and the ones before it lead to the parent:
    // "2 1" inserts at position 1 of the root's child 2.
    if (!isRootKeyword(path)) {
        QMArray<int> indices = parseLayerPath(path);
        if (indices.count > 1) {
            index = indices[indices.count - 1];
            indices.removeAt(indices.count - 1);
            parent = findLayerByIndexPath(indices);
        }
    }
    // The root keyword, a path without numbers and a parent that does not exist all end up at the
    // front of the root, so the layer is never left without an owner.
    if (parent)
        parent->insertChild(layer, index);
    else
        master.insertChild(layer, 0);
    currentLayer = layer;
}

void Document::addLayerAtPath(DocumentLayer* layer, const QMString& path) {
    if (!layer) return;
    insertLayerAt(layer, path);
    // The new layer has to match the document's frame count. A layer with 1 frame in a document of
    // 5 is extended through index 4, and one with too many loses frames until the counts agree.
    const int wanted = std::max(1, animation.frameCount);
    if (layer->frames.count < wanted) layer->insertFrame(wanted - 1);
    while (layer->frames.count > wanted) layer->removeFrame(-1);
}

void Document::setLayerPreview(DocumentLayer* preview, DocumentLayer* layer) {
    // The first pair that already holds this preview or this layer is overwritten in place. A new
    // pair is added only if neither is known.
    for (auto& pair : layerPreviews) {
        if (pair.first == preview || pair.second == layer) {
            pair = {preview, layer};
            return;
        }
    }
    layerPreviews.push_back({preview, layer});
}

void Document::removeLayerPreview(DocumentLayer* preview) {
    std::erase_if(layerPreviews, [preview](const auto& pair) { return pair.first == preview; });
}

void Document::clearCachedComposite() {
    cachedComposite.reset();
    cacheTag = -1;
}

void Document::setFramesPerSecond(float fps) {
    // Written so that NaN, for which the comparison is false, also ends up at 0.01, and a division
    // by the rate never meets zero.
    animation.framesPerSecond = fps >= 0.01f ? fps : 0.01f;
}

void Document::setCurrentFrame(int frame) {
    // The layers switch frames first, and then the cached composite is dropped, since it still
    // shows the previous frame.
    animation.setCurrentFrame(frame, collectLayers(true));
    clearCachedComposite();
}

int Document::stepFrame(int delta) {
    // The sum is formed in 64 bits, so a very large delta cannot overflow. At frame 8 of 10 a
    // delta of 5 gives 13, is clamped to 10, and setCurrentFrame lowers that to 9, the last index.
    // The return value is the frame actually reached.
    const long long target = static_cast<long long>(animation.currentFrame) + delta;
    setCurrentFrame(static_cast<int>(std::clamp<long long>(target, 0, animation.frameCount)));
    return animation.currentFrame;
}

void Document::equalizeFrameCounts() {
    animation.equalizeFrameCounts(collectLayers(true));
}

void Document::setPixelizeScale(float scale) {
    // A 640x480 canvas at a scale of 0.25 gives 160x120. Fractions are cut off, and a scale of
    // zero or below still leaves 1 pixel per side.
    pixelWidth = std::max(1, checked::truncToInt(double(float(canvasWidth) * scale)));
    pixelHeight = std::max(1, checked::truncToInt(double(float(canvasHeight) * scale)));
}

DocumentList::~DocumentList() {
    clear();
}

void DocumentList::clear() {
    // The list owns its documents, so each is deleted before the array that holds the pointers is
    // released.
    for (Document* document : documents) delete document;
    documents.release();
}

Document* DocumentList::addDocument(int width, int height) {
    Document* document = new Document(width, height);
    // The list takes ownership, and callers must not delete the returned pointer. The new document
    // is appended and becomes the current one.
    documents.append(document);
    currentIndex = documents.count - 1;
    return document;
}

void DocumentList::setBackgroundColor(const QMRGBColor& color) {
    backgroundColor = color;
}

Document* DocumentList::currentDocument() const {
    // The index may be negative or beyond the end, so callers have to expect null.
    if (currentIndex < 0 || currentIndex >= documents.count) return nullptr;
    return documents[currentIndex];
}
