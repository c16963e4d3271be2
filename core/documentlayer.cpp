// Layer cells and keys, normalisation, frame edits with their effect keyframes, interpolated
// transforms, drawing, copies and the iterative tree walks.
#include "core/documentlayer.h"

#include "std_core/graphics/intimage.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Atomic, so that layers created at the same moment on different threads get different ids.
std::atomic<std::int64_t> nextLayerId{47};

// (x, y, 0) through the matrix, all three coordinates.
Point3f mapPivot(const MatrixOld& m, Point3f p) {
    // Elements 12 to 14 hold the translation. A matrix that only moves by (5, 3) takes (1, 2) to
    // (6, 5).
    return {p.x * m.m[0] + p.y * m.m[4] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + m.m[14]};
}

// Appends step after what m already does.
void thenApply(MatrixOld& m, const MatrixOld& step) {
    // In step times m a point passes through m first and through step second. Swapping the two
    // would turn "scale, then move" into "move, then scale".
    MatrixOld composed = step;
    composed.multiply(m);
    m = composed;
}

// fmod keeps the sign of its input, hence the added turn: -30 becomes 330 and 750 becomes 30.
float wrapDegrees(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a;
}

bool hasKeyframeAt(const ImageEffect& effect, int frame) {
    // keyframeIndexOf wants a keyframe exactly at the frame and answers below 0 without one;
    // keyframeIndexAt, used below, answers with the one in force.
    return effect.keyframeIndexOf(frame) >= 0;
}

// The enabled flag of the keyframe in force at the frame.
bool enabledAt(const ImageEffect& effect, int frame) {
    return effect.keyframes[static_cast<size_t>(effect.keyframeIndexAt(frame))].enabled;
}

void setEnabledOfKeyframe(ImageEffect& effect, int frame, bool enabled) {
    // setKeyframe takes values but no flag for the keyframe it makes, so callers set the flag here
    // afterwards. Without a keyframe at the frame nothing happens.
    const int index = effect.keyframeIndexOf(frame);
    if (index >= 0) effect.keyframes[static_cast<size_t>(index)].enabled = enabled;
}

// Keyframe 0 takes the values and flag in place of a shift that would move it off frame 0.
void writeKeyframeZero(ImageEffect& effect, const std::vector<QMParameter>& values, bool enabled) {
    EffectKeyframe& zero = effect.keyframes[0];
    // Values are taken over position by position and only where the types agree; the remaining
    // parameters of keyframe 0 stay as they are.
    for (size_t j = 0; j < zero.params.size() && j < values.size(); ++j)
        if (values[j].myType == zero.params[j].myType) zero.params[j] = values[j];
    zero.enabled = enabled;
}

// A node on the path of an iterative depth-first walk, with the next child to visit.
struct WalkStep {
    DocumentLayer* layer;
    int next;
};

// Walks below root in pre-order until target is found; the steps then describe the path from
// root down to target's parent, each step's next - 1 being the child index taken.
bool walkTo(DocumentLayer* root, const DocumentLayer* target, std::vector<WalkStep>& steps) {
    steps.clear();
    if (!target) return false;
    steps.push_back({root, 0});
    while (!steps.empty()) {
        // This reference dies when push_back below makes the vector grow, so nothing may use it
        // after that.
        WalkStep& top = steps.back();
        if (top.next >= top.layer->children.count) {
            steps.pop_back();
            continue;
        }
        DocumentLayer* child = top.layer->children[top.next++];
        // Returning before the push keeps the target out of the steps. For the third child of
        // root's second child they hold root with next 2 and that second child with next 3, which
        // reads as the path 1, 2. Root itself is not compared, so a layer is not found below
        // itself.
        if (child == target) return true;
        if (child) steps.push_back({child, 0});
    }
    return false;
}

} // namespace

MatrixOld LayerTransform::toMatrix(Point3f pivot) const {
    MatrixOld m;
    // Without rotation and scaling the moves to the pivot and back cancel out, so the offset alone
    // is enough.
    if (rotation == 0.0f && scaleX == 1.0f && scaleY == 1.0f) {
        m.makeTranslation(offsetX, offsetY, 0.0f);
        return m;
    }
    MatrixOld step;
    // Moves the pivot to the origin, scales, rotates, moves back and then adds the offset. With
    // pivot x 10 and scale 2, a point at 12 goes to 2, 4 and 14 before the offset. Because the
    // offset comes last, changing it shifts the result by exactly that amount, which
    // getTransformAt and the setters with a fixed point rely on. offsetZ and scaleZ do not enter
    // the matrix.
    step.makeTranslation(-pivot.x, -pivot.y, 0.0f);
    thenApply(m, step);
    step.makeScale(scaleX, scaleY, 1.0f);
    thenApply(m, step);
    step.makeRotation(Point3f{0.0f, 0.0f, -1.0f}, rotation);
    thenApply(m, step);
    step.makeTranslation(pivot.x, pivot.y, 0.0f);
    thenApply(m, step);
    step.makeTranslation(offsetX, offsetY, 0.0f);
    thenApply(m, step);
    return m;
}

LayerFrame LayerFrame::clone() const {
    // The plain copy still shares the image with this cell; the next line gives it data of its
    // own, so that painting on one does not show in the other.
    LayerFrame copy = *this;
    copy.image = image ? std::shared_ptr<FrameImageData>(image->clone(true)) : nullptr;
    return copy;
}

DocumentLayer::DocumentLayer(std::shared_ptr<FrameImageData> frame0Data, const QMString& name)
    : DocumentLayer(name) {
    frames[0].image = std::move(frame0Data);
}

DocumentLayer::DocumentLayer(const QMString& name) : name(name), id(nextLayerId++) {
    // A layer starts with one cell and is not meant to have none: clampFrame and the direct uses
    // of frames[0] depend on it.
    frames.append(LayerFrame());
    normalizeFrames(false);
}

DocumentLayer::~DocumentLayer() {
    // The layer owns its effects and its children.
    clearEffects();
    deleteChildren();
}

void DocumentLayer::deleteChildren() {
    // Descendants are deleted from a work list with their child lists emptied first, so the
    // depth of the tree never becomes the depth of the call stack.
    QMArray<DocumentLayer*> pending = std::move(children);
    // Leaves the list empty for certain after the move.
    children.release();
    while (pending.count > 0) {
        DocumentLayer* layer = pending[pending.count - 1];
        pending.removeAt(pending.count - 1);
        if (!layer) continue;
        // The children are queued before their parent is deleted, and the parent's list is
        // emptied, so its destructor finds nothing to descend into.
        for (DocumentLayer* child : layer->children) pending.append(child);
        layer->children.release();
        delete layer;
    }
}

// -1 stands for the current frame, other negative frames become 0 and frames past the end become
// the last cell. With 5 cells, -3 gives 0 and 9 gives 4. The result is a valid index as long as
// the layer has a cell.
int DocumentLayer::clampFrame(int frame) const {
    if (frame == -1) frame = currentFrame;
    if (frame < 0) return 0;
    if (frame >= frames.count) return frames.count - 1;
    return frame;
}

int DocumentLayer::transformKeyAt(int frame) const {
    // Searches back for the key in force: with keys at 0 and 4, frame 3 uses 0 and frame 6 uses 4.
    // normalizeFrames keeps cell 0 keyed, so the search ends there at the latest.
    for (int i = clampFrame(frame); i >= 0; --i)
        if (frames[i].keyTransform) return i;
    return 0;
}

int DocumentLayer::visibilityKeyAt(int frame) const {
    for (int i = clampFrame(frame); i >= 0; --i)
        if (frames[i].keyVisibility) return i;
    return 0;
}

int DocumentLayer::imageKeyAt(int frame) const {
    // A key counts only when it has data, so an image key still waiting to be filled falls through
    // to the one before it. In a per-frame layer the key flag does not matter.
    for (int i = clampFrame(frame); i >= 0; --i)
        if ((frames[i].keyImage || perFrameImages) && frames[i].image) return i;
    return 0;
}

FrameImageData* DocumentLayer::getKeyImageData(int frame) const {
    // Null when the search ends at cell 0 and that cell has no data. The pointer stays owned by
    // the cell.
    return frames[imageKeyAt(frame)].image.get();
}

// Gives the cell that holds the image, which may lie before the requested frame. A change to it
// shows on each frame that uses this key.
LayerFrame& DocumentLayer::getKeyFrame(int frame) {
    return frames[imageKeyAt(frame)];
}

bool DocumentLayer::keyImageHasContent() const {
    const FrameImageData* data = getKeyImageData(-1);
    return data && data->hasContent();
}

bool DocumentLayer::getVisibilityAt(int frame) const {
    return frames[visibilityKeyAt(frame)].visible;
}

// Restores the rules the other methods count on after the cells have changed: at least one cell,
// cell 0 fully keyed, currentFrame in range, and data in the image keys as soon as any cell has
// some. copyPrevious chooses whether filled keys take over the earlier content or just its kind of
// data.
void DocumentLayer::normalizeFrames(bool copyPrevious) {
    if (frames.count == 0) frames.append(LayerFrame());
    LayerFrame& first = frames[0];
    first.keyTransform = first.keyVisibility = first.keyImage = true;
    if (currentFrame >= frames.count) currentFrame = frames.count - 1;
    if (currentFrame < 0) currentFrame = 0;
    if (perFrameImages)
        for (LayerFrame& cell : frames) cell.keyImage = true;
    // getKind reads cell 0 alone, so that cell must have data if any cell does. It gets an empty
    // counterpart of the first data found.
    if (!frames[0].image) {
        for (int i = 1; i < frames.count; ++i) {
            if (frames[i].image) {
                frames[0].image = frames[i].image->clone(false);
                break;
            }
        }
    }
    const bool tween = tweening && copyPrevious && frames[0].image && frames[0].image->canTween();
    for (int i = 0; i < frames.count; ++i) {
        if (!frames[i].keyImage || frames[i].image) continue;
        int earlier = -1;
        // Cells are filled from left to right, so a key filled a moment ago can be the source for
        // the next one.
        for (int j = i - 1; j >= 0; --j) {
            if (frames[j].keyImage && frames[j].image) {
                earlier = j;
                break;
            }
        }
        // Reached when the whole layer has no data, as cell 0 would otherwise have been found.
        if (earlier < 0) continue;
        std::shared_ptr<FrameImageData> filled;
        // Cell i has no data yet, so it is blended from its neighbours. An empty key at 1 between
        // data at 0 and 4 gets the blend at 0.25.
        if (tween) filled = makeTweenedImage(i);
        // Data that cannot tween with its neighbour falls back to a copy, so that no image key
        // after the first key with data is left empty.
        if (!filled) filled = frames[earlier].image->clone(copyPrevious);
        frames[i].image = std::move(filled);
    }
}

void DocumentLayer::setPerFrameImages(bool on, bool copyPrevious) {
    perFrameImages = on;
    // All cells become image keys when the mode is switched off as well. Cells without data are
    // then filled; with copyPrevious they go on showing what they showed before.
    for (LayerFrame& cell : frames) cell.keyImage = true;
    normalizeFrames(copyPrevious);
}

std::shared_ptr<FrameImageData> DocumentLayer::setKey(KeyKind kind, bool on, int frame,
                                                      bool copyPrevious) {
    if (frame == -1) frame = currentFrame;
    // Frame 0 can be keyed but not cleared, because every lookup ends there. Unlike clampFrame, an
    // index out of range is refused.
    if (frame < 0 || frame >= frames.count || (frame == 0 && !on)) return nullptr;
    LayerFrame& cell = frames[frame];
    switch (kind) {
    case KEY_TRANSFORM:
        // The value in force is read while the cell is not yet a key. After setting the flag
        // getTransformAt would return the cell's own old value, and the artwork would jump.
        if (on) cell.transform = getTransformAt(frame);
        cell.keyTransform = on;
        break;
    case KEY_VISIBILITY:
        // Same order as for the transform: the visibility in force first, then the flag.
        if (on) cell.visible = getVisibilityAt(frame);
        cell.keyVisibility = on;
        break;
    case KEY_IMAGE:
        // In a per-frame layer each cell stays an image key, so neither setting nor clearing
        // applies.
        if (perFrameImages) break;
        cell.keyImage = on;
        if (!on) {
            // The data goes to the caller, who decides how long it lives. Left in the cell it
            // would come back unchanged when the key is set again.
            std::shared_ptr<FrameImageData> taken = std::move(cell.image);
            cell.image = nullptr;
            normalizeFrames(copyPrevious);
            return taken;
        }
        break;
    case KEY_EFFECTS:
        for (ImageEffect* effect : effects) {
            // A second keyframe at a frame that has one would only shadow it.
            if (on && hasKeyframeAt(*effect, frame)) continue;
            effect->setKeyframe(frame, on, {});
        }
        break;
    }
    // A new image key without data is filled here, with the earlier content or blank as
    // copyPrevious says.
    normalizeFrames(copyPrevious);
    return nullptr;
}

void DocumentLayer::insertFrame(int index) {
    // An index inside the list pushes the later cells back, -1 appends one cell, and an index at
    // or past the end appends until it exists: 3 cells and index 5 give 6 cells. Other negative
    // values insert nothing.
    if (index >= 0 && index < frames.count) {
        frames.insertAt(index, LayerFrame());
    } else if (index == -1) {
        frames.append(LayerFrame());
    } else if (index >= frames.count) {
        while (frames.count <= index) frames.append(LayerFrame());
    }
    // false means that new cells of a per-frame layer start blank and not as copies of the cell
    // before.
    normalizeFrames(false);
}

LayerFrame DocumentLayer::removeFrame(int index) {
    if (index == -1) index = frames.count - 1;
    // A refused removal gives back a default cell, and the layer keeps its last cell.
    if (frames.count < 2 || index < 0 || index >= frames.count) return LayerFrame();
    std::shared_ptr<FrameImageData> blank;
    // Made before the removal, in case the cell that moves up to 0 has no image. The layer would
    // otherwise lose its kind when no other cell has data.
    if (index == 0 && frames[0].image) blank = frames[0].image->clone(false);
    // The current frame follows its cell: at 3, removing cell 1 makes it 2. Removing the current
    // cell itself selects the one that moves into its place, or the previous one at the end of the
    // list.
    if (currentFrame > index)
        --currentFrame;
    else if (currentFrame == index && index == frames.count - 1)
        currentFrame = index - 1;
    LayerFrame removed = frames[index];
    frames.removeAt(index);
    if (!frames[0].image) frames[0].image = std::move(blank);
    normalizeFrames(false);
    return removed;
}

int DocumentLayer::setCurrentFrame(int frame) {
    // -1 is not a special value here: it becomes frame 0.
    if (frame < 0) frame = 0;
    if (frame >= frames.count) frame = frames.count - 1;
    currentFrame = frame;
    return frames.count;
}

// This and the following area, content and centre queries look at the image key in force at the
// current frame, and answer with a default point when it has no data.
Point3f DocumentLayer::getKeyImageAreaMin() const {
    const FrameImageData* data = getKeyImageData(-1);
    return data ? data->getAreaMin() : Point3f{};
}

Point3f DocumentLayer::getKeyImageAreaMax() const {
    const FrameImageData* data = getKeyImageData(-1);
    return data ? data->getAreaMax() : Point3f{};
}

Point3f DocumentLayer::getKeyImageContentMin() const {
    const FrameImageData* data = getKeyImageData(-1);
    return data ? data->getContentMin() : Point3f{};
}

Point3f DocumentLayer::getKeyImageContentMax() const {
    const FrameImageData* data = getKeyImageData(-1);
    return data ? data->getContentMax() : Point3f{};
}

Point3f DocumentLayer::getKeyImageCentre() const {
    const FrameImageData* data = getKeyImageData(-1);
    return data ? data->getCentre() : Point3f{};
}

void DocumentLayer::compactImages() {
    for (LayerFrame& cell : frames)
        if (cell.image) cell.image->compact();
}

LayerKind DocumentLayer::getKind() const {
    return frames[0].image ? frames[0].image->getKind() : LAYER_KIND_NONE;
}

void DocumentLayer::drawFrame(IntImage* target, int frame, const MatrixOld* view) const {
    std::unique_ptr<FrameImageData> tweened;
    const FrameImageData* data = nullptr;
    // Layers that can tween draw a temporary image, which has to live until draw returns; the
    // others draw the key's own data. A layer without data gets null either way and draws nothing.
    if (tweening && (!frames[0].image || frames[0].image->canTween())) {
        tweened = makeTweenedImage(frame);
        data = tweened.get();
    } else {
        data = getKeyImageData(frame);
    }
    if (!data) return;
    MatrixOld matrix = getTransformAt(frame).toMatrix(getKeyImageCentre());
    if (view) {
        MatrixOld viewed = *view;
        // The view is multiplied from the left, so it acts on the artwork after the layer's own
        // transform.
        viewed.multiply(matrix);
        matrix = viewed;
    }
    data->draw(target, &matrix);
}

std::unique_ptr<DocumentLayer> DocumentLayer::clone(bool withFrames) const {
    std::shared_ptr<FrameImageData> first =
        frames[0].image ? std::shared_ptr<FrameImageData>(frames[0].image->clone(true)) : nullptr;
    auto copy = std::make_unique<DocumentLayer>(std::move(first), name);
    // Without frames the copy has just the name and the first image.
    if (!withFrames) return copy;
    copy->parentMasked = parentMasked;
    copy->opacity = opacity;
    copy->fxToChildren = fxToChildren;
    copy->collapsed = collapsed;
    copy->reference = reference;
    copy->tweening = tweening;
    copy->blendMode = blendMode;
    copy->perFrameImages = perFrameImages;
    copy->customPivot = customPivot;
    copy->pivot = pivot;
    // Cell 0 exists since construction and has its image already, so copying starts at 1. The
    // keys, transform and visibility of cell 0 are not copied here; cloneNode adds them, along
    // with the effects.
    for (int i = 1; i < frames.count; ++i) copy->frames.append(frames[i].clone());
    copy->currentFrame = currentFrame;
    copy->normalizeFrames(false);
    return copy;
}

bool DocumentLayer::setFrames(const QMArray<LayerFrame>& newFrames, bool deleteOldImages,
                              bool perFrameImagesFlag) {
    (void)deleteOldImages;
    // Copy first: newFrames may be this layer's own array.
    QMArray<LayerFrame> copy(newFrames);
    frames = std::move(copy);
    // Set before normalising, which makes every cell an image key when the flag is on.
    perFrameImages = perFrameImagesFlag;
    normalizeFrames(false);
    return true;
}

LayerTransform DocumentLayer::getTransformAt(int frame) const {
    const int f = clampFrame(frame);
    const int earlier = transformKeyAt(f);
    // Stays 0 when no key lies at or after f; the test below then holds the last key's values.
    int later = 0;
    for (int i = f; i < frames.count; ++i) {
        if (frames[i].keyTransform) {
            later = i;
            break;
        }
    }
    const LayerTransform& e = frames[earlier].transform;
    if (earlier == f || earlier >= later) return e;
    const LayerTransform& l = frames[later].transform;
    // With keys at 2 and 6, frame 3 gives t = 0.25. Offsets of 10 and 30 blend to 0.75 * 10 + 0.25
    // * 30 = 15.
    const float t = float(f - earlier) / float(later - earlier);
    const float u = 1.0f - t;
    LayerTransform r;
    r.offsetX = u * e.offsetX + t * l.offsetX;
    r.offsetY = u * e.offsetY + t * l.offsetY;
    r.offsetZ = u * e.offsetZ + t * l.offsetZ;
    r.scaleX = u * e.scaleX + t * l.scaleX;
    r.scaleY = u * e.scaleY + t * l.scaleY;
    r.scaleZ = u * e.scaleZ + t * l.scaleZ;
    const float a = wrapDegrees(e.rotation);
    float b = wrapDegrees(l.rotation);
    // Turns the shorter way round. From 350 to 10, b becomes 370 and the halfway angle is 360,
    // which fmod makes 0. From 10 to 350, b becomes -10 and halfway is again 0 instead of 180.
    if (b < a) b += 360.0f;
    if (b - a > 180.0f) b -= 360.0f;
    r.rotation = std::fmod(u * a + t * b, 360.0f);

    // The blend of two matrices moves the user's pivot on a curve; the offset is corrected so
    // that it moves on the straight line between its two keyed positions.
    const Point3f p = getPivot();
    const Point3f centre = getKeyImageCentre();
    const Point3f pe = mapPivot(e.toMatrix(centre), p);
    const Point3f pl = mapPivot(l.toMatrix(centre), p);
    const Point3f pb = mapPivot(r.toMatrix(centre), p);
    // u * pe + t * pl is the pivot's place on the straight line and pb is where the blended matrix
    // puts it. If the line says 10 and the matrix gives 13, the offset drops by 3.
    r.offsetX += u * pe.x + t * pl.x - pb.x;
    r.offsetY += u * pe.y + t * pl.y - pb.y;
    r.offsetZ += u * pe.z + t * pl.z - pb.z;
    return r;
}

void DocumentLayer::setTransformKey(const LayerTransform& transform, int frame) {
    if (frame == -1) frame = currentFrame;
    if (frame < 0 || frame >= frames.count) return;
    // Keys the frame first, since setKey writes the values in force into the cell; the given
    // transform then replaces them. In the other order a frame that was not yet a key would lose
    // it.
    setKey(KEY_TRANSFORM, true, frame, true);
    frames[frame].transform = transform;
}

void DocumentLayer::setKeyPosition(Point3f position) {
    // setKey fills in the rotation and scale in force, so a new key changes the position alone.
    setKey(KEY_TRANSFORM, true, -1, true);
    LayerTransform& t = frames[currentFrame].transform;
    t.offsetX = position.x;
    t.offsetY = position.y;
    t.offsetZ = position.z;
}

void DocumentLayer::setKeyRotationAbout(float degrees, Point3f fixedPoint) {
    const Point3f centre = getKeyImageCentre();
    // Where the fixed point appears now, taken before the key changes.
    const Point3f before = getTransformAt(-1).toMatrix(centre).transformPoint(fixedPoint);
    setKey(KEY_TRANSFORM, true, -1, true);
    LayerTransform& t = frames[currentFrame].transform;
    // The angle replaces the old one and is not added to it.
    t.rotation = degrees;
    const Point3f after = t.toMatrix(centre).transformPoint(fixedPoint);
    // Takes back the movement the new angle caused. If the fixed point was at 50 and is now at 58,
    // the offset loses 8 and the point is at 50 again.
    t.offsetX -= after.x - before.x;
    t.offsetY -= after.y - before.y;
    t.offsetZ -= after.z - before.z;
}

void DocumentLayer::setKeyScaleAbout(Point3f scale, Point3f fixedPoint) {
    const Point3f centre = getKeyImageCentre();
    // Same method as for the rotation: measure the fixed point, set the new scale, then move the
    // offset back by the difference.
    const Point3f before = getTransformAt(-1).toMatrix(centre).transformPoint(fixedPoint);
    setKey(KEY_TRANSFORM, true, -1, true);
    LayerTransform& t = frames[currentFrame].transform;
    t.scaleX = scale.x;
    t.scaleY = scale.y;
    t.scaleZ = scale.z;
    const Point3f after = t.toMatrix(centre).transformPoint(fixedPoint);
    t.offsetX -= after.x - before.x;
    t.offsetY -= after.y - before.y;
    t.offsetZ -= after.z - before.z;
}

Point3f DocumentLayer::getPivot() const {
    // A pivot set by the user wins; otherwise it is the middle of the content, so content from 10
    // to 30 gives 20.
    if (customPivot) return {pivot.x, pivot.y, 0.0f};
    const Point3f low = getKeyImageContentMin();
    const Point3f high = getKeyImageContentMax();
    // A compacted empty bitmap answers different minimum and maximum although it has no
    // content; it must give the same pivot as the expanded one.
    if (low == high || !keyImageHasContent()) {
        const Point3f area = getKeyImageAreaMax() - getKeyImageAreaMin();
        return {area.x * 0.5f, area.y * 0.5f, area.z * 0.5f};
    }
    return {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
}

void DocumentLayer::setOpacity(float value) {
    if (value > 1.0f)
        opacity = 1.0f;
    else if (value >= 0.0f)
        opacity = value;
    else
        opacity = 0.0f; // below 0 and NaN
}

std::unique_ptr<FrameImageData> DocumentLayer::makeTweenedImage(int frame) const {
    const int f = clampFrame(frame);
    const int earlier = imageKeyAt(f);
    const FrameImageData* from = frames[earlier].image.get();
    if (!from) return nullptr;
    // A copy even when nothing is blended, because the caller owns the result and the key must
    // keep its data.
    if (earlier == f) return from->clone(true);
    int later = 0;
    for (int i = f; i < frames.count; ++i) {
        if ((frames[i].keyImage || perFrameImages) && frames[i].image) {
            later = i;
            break;
        }
    }
    const FrameImageData* to = frames[later].image.get();
    if (!to) return from->tween(*from, 0.0f);
    // Without a later key, later is still 0 and t becomes 0, which asks for the earlier image
    // unblended.
    const float t = earlier < later ? float(f - earlier) / float(later - earlier) : 0.0f;
    return from->tween(*to, t);
}

bool DocumentLayer::appendFrameWithImage(std::shared_ptr<FrameImageData> data) {
    insertFrame(-1);
    LayerFrame& last = frames[frames.count - 1];
    // insertFrame has normalised already, so in a per-frame layer the new cell may have been
    // filled. The cell then stays as it is, data is not used and the answer is false.
    if (last.image) return false;
    last.keyImage = true;
    last.image = std::move(data);
    normalizeFrames(false);
    return true;
}

void DocumentLayer::moveFrame(int from, int to) {
    if (from < 0 || from >= frames.count || to < 0 || to >= frames.count || from == to) return;
    const LayerFrame moved = frames[from];
    frames.removeAt(from);
    // to is the final position, counted after the removal: moving cell 0 of A, B, C, D to 2 gives
    // B, C, A, D.
    frames.insertAt(to, moved);

    for (ImageEffect* effect : effects) {
        if (from > 0) {
            const int at = effect->keyframeIndexOf(from);
            if (at < 0) continue;
            // Values and flag are read while the keyframe still exists.
            const std::vector<QMParameter> captured = effect->getParametersAtFrame(from);
            const bool enabled = effect->keyframes[static_cast<size_t>(at)].enabled;
            effect->setKeyframe(from, false, {});
            // Closes the gap left by the cell; the branches below open a new one at the target.
            // With keyframes at 0, 1 and 3, moving 3 to 1 removes 3, shifts 1 to 2 and writes the
            // moved values at 1.
            effect->shiftKeyframes(from + 1, -1);
            if (to == 0) {
                // Keyframe 0 never moves: the moved values go into it, and the values it held
                // go with the old frame 0 to frame 1.
                const std::vector<QMParameter> zeroValues = effect->getParametersAtFrame(0);
                const bool zeroEnabled = effect->keyframes[0].enabled;
                effect->shiftKeyframes(1, 1);
                writeKeyframeZero(*effect, captured, enabled);
                effect->setKeyframe(1, true, zeroValues);
                setEnabledOfKeyframe(*effect, 1, zeroEnabled);
            } else {
                effect->shiftKeyframes(to, 1);
                effect->setKeyframe(to, true, captured);
                setEnabledOfKeyframe(*effect, to, enabled);
            }
        } else {
            // Moving cell 0: its values are keyed at the target; frame 0 takes the values that
            // were in force at the old frame 1, which is the new cell 0.
            const std::vector<QMParameter> captured = effect->getParametersAtFrame(0);
            const bool enabled = effect->keyframes[0].enabled;
            // Read before keyframe 1 is removed, since its values may be the ones needed.
            const std::vector<QMParameter> nextValues = effect->getParametersAtFrame(1);
            const bool nextEnabled = enabledAt(*effect, 1);
            // Keyframe 1 would have to shift to 0, where keyframe 0 already is, so it is removed
            // and its values are written there instead. With keyframes at 0, 1 and 3, moving cell
            // 0 to 2 puts the values of 1 at 0 and those of 0 at 2, and 3 returns to 3 after
            // shifting down and up.
            effect->setKeyframe(1, false, {});
            effect->shiftKeyframes(2, -1);
            writeKeyframeZero(*effect, nextValues, nextEnabled);
            effect->shiftKeyframes(to, 1);
            effect->setKeyframe(to, true, captured);
            setEnabledOfKeyframe(*effect, to, enabled);
        }
    }
    normalizeFrames(false);
}

void DocumentLayer::duplicateFrame(int index, int insertAt) {
    if (index < 0 || index >= frames.count) return;
    if (insertAt < 0) insertAt = 0;
    if (insertAt > frames.count) insertAt = frames.count;
    // The clone gets its own image data, so the two frames can be painted separately.
    frames.insertAt(insertAt, frames[index].clone());
    for (ImageEffect* effect : effects) {
        // An effect without a keyframe at the source frame has nothing to duplicate. Frame 0
        // passes without the test.
        if (index != 0 && !hasKeyframeAt(*effect, index)) continue;
        // Read before the keyframe at insertAt is replaced.
        const std::vector<QMParameter> values = effect->getParametersAtFrame(index);
        // Replace rather than stack a second keyframe on a frame that already has one.
        effect->setKeyframe(insertAt, false, {});
        effect->setKeyframe(insertAt, true, values);
    }
    normalizeFrames(false);
}

std::unique_ptr<DocumentLayer> DocumentLayer::cloneNode() const {
    std::unique_ptr<DocumentLayer> copy = clone(true);
    copy->appendEffectCopies(*this);
    copy->parentMasked = parentMasked;
    copy->opacity = opacity;
    copy->fxToChildren = fxToChildren;
    copy->collapsed = collapsed;
    copy->reference = reference;
    copy->tweening = tweening;
    copy->blendMode = blendMode;
    copy->perFrameImages = perFrameImages;
    copy->customPivot = customPivot;
    copy->pivot = pivot;
    // Brings over what clone leaves out for cell 0, its transform and visibility, and restores the
    // key flags as they were. The loop stops at the shorter of the two cell lists.
    for (int i = 0; i < frames.count && i < copy->frames.count; ++i) {
        LayerFrame& cell = copy->frames[i];
        cell.keyTransform = frames[i].keyTransform;
        cell.keyVisibility = frames[i].keyVisibility;
        cell.keyImage = frames[i].keyImage;
        cell.visible = frames[i].visible;
        cell.transform = frames[i].transform;
    }
    copy->setCurrentFrame(currentFrame);
    return copy;
}

std::unique_ptr<DocumentLayer> DocumentLayer::cloneTree() const {
    std::unique_ptr<DocumentLayer> root = cloneNode();
    // Pairs of a source node and its finished copy whose children are still to be copied. Like
    // deleteChildren this needs no recursion, so deep trees do not use up the call stack.
    std::vector<std::pair<const DocumentLayer*, DocumentLayer*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        const auto [source, copy] = pending.back();
        pending.pop_back();
        for (const DocumentLayer* child : source->children) {
            if (!child) continue;
            DocumentLayer* childCopy = child->cloneNode().release();
            // Children are appended in source order; the order in which the pairs are taken from
            // the list does not affect the result.
            copy->children.append(childCopy);
            pending.push_back({child, childCopy});
        }
    }
    return root;
}

void DocumentLayer::clearEffects() {
    for (ImageEffect* effect : effects) delete effect;
    // Drops the pointers just deleted, so the layer can go on being used.
    effects.release();
}

// The layer owns the effect from here on and deletes it in clearEffects. An index outside the list
// appends.
void DocumentLayer::insertEffect(ImageEffect* effect, int index) {
    if (!effect) return;
    if (index < 0 || index > effects.count)
        effects.append(effect);
    else
        effects.insertAt(index, effect);
}

// The duplicates belong to the caller until they are given to a layer.
QMArray<ImageEffect*> DocumentLayer::cloneEffects() const {
    QMArray<ImageEffect*> copies;
    for (const ImageEffect* effect : effects) copies.append(effect->duplicate());
    return copies;
}

// Ownership changes both ways: the layer now owns the effects in list, and the caller must keep or
// delete the returned ones.
QMArray<ImageEffect*> DocumentLayer::replaceEffects(const QMArray<ImageEffect*>& list) {
    QMArray<ImageEffect*> old = std::move(effects);
    effects = list;
    return old;
}

void DocumentLayer::appendEffectCopies(const DocumentLayer& other) {
    for (const ImageEffect* effect : other.effects) effects.append(effect->duplicate());
}

// An index outside the list, such as -1, appends. The layer is not unlinked from a former parent,
// so it has to be removed there first, or two parents would own it. Cycles are not checked either;
// moveLayer does that before calling.
void DocumentLayer::insertChild(DocumentLayer* layer, int index) {
    if (!layer) return;
    if (index < 0 || index > children.count)
        children.append(layer);
    else
        children.insertAt(index, layer);
}

bool DocumentLayer::isAncestorOf(const DocumentLayer* layer) const {
    std::vector<WalkStep> steps;
    // The cast is needed because the walk stores plain pointers; it changes no layer. The answer
    // is false for null and for the layer itself.
    return walkTo(const_cast<DocumentLayer*>(this), layer, steps);
}

DocumentLayer* DocumentLayer::findParentOf(const DocumentLayer* layer) {
    if (!layer) return nullptr;
    std::vector<WalkStep> steps;
    if (!walkTo(this, layer, steps)) return nullptr;
    // The last step is the parent, because walkTo stops before adding the target.
    return steps.back().layer;
}

DocumentLayer* DocumentLayer::removeDescendant(DocumentLayer* layer) {
    if (!layer) return nullptr;
    bool removed = false;
    std::vector<DocumentLayer*> pending{this};
    while (!pending.empty()) {
        DocumentLayer* node = pending.back();
        pending.pop_back();
        // Runs backwards because removeAt shifts the later children down.
        for (int i = node->children.count - 1; i >= 0; --i) {
            if (node->children[i] == layer) {
                node->children.removeAt(i);
                removed = true;
            }
        }
        for (DocumentLayer* child : node->children)
            if (child) pending.push_back(child);
    }
    // The layer is unlinked but not deleted, and its own children stay with it; the caller takes
    // over the ownership. Null means it was not below this layer.
    return removed ? layer : nullptr;
}

QMArray<int> DocumentLayer::indexPathOf(const DocumentLayer* layer) const {
    QMArray<int> path;
    std::vector<WalkStep> steps;
    if (!walkTo(const_cast<DocumentLayer*>(this), layer, steps)) return path;
    // next already points past the child taken, hence the - 1. An empty path means the layer is
    // this one or is not below it.
    for (const WalkStep& step : steps) path.append(step.next - 1);
    return path;
}

QMArray<DocumentLayer*> DocumentLayer::ancestorsOf(const DocumentLayer* layer) {
    QMArray<DocumentLayer*> chain;
    std::vector<WalkStep> steps;
    if (!walkTo(this, layer, steps)) return chain;
    // Runs from this layer down to the direct parent, without the layer itself.
    for (const WalkStep& step : steps) chain.append(step.layer);
    return chain;
}

QMArray<DocumentLayer*> DocumentLayer::collectTree(DocumentLayer* layer) {
    QMArray<DocumentLayer*> list;
    if (!layer) return list;
    std::vector<DocumentLayer*> pending{layer};
    while (!pending.empty()) {
        DocumentLayer* node = pending.back();
        pending.pop_back();
        list.append(node);
        // Pushed in reverse so that the first child is taken first. A with children B and D, and C
        // below B, gives A, B, C, D.
        for (int i = node->children.count - 1; i >= 0; --i)
            if (node->children[i]) pending.push_back(node->children[i]);
    }
    return list;
}

// Each subtree is listed parent first, in the order of the list. The result holds plain pointers
// and does not follow later changes to the tree.
QMArray<DocumentLayer*> flattenLayerList(const QMArray<DocumentLayer*>& list) {
    QMArray<DocumentLayer*> flat;
    for (DocumentLayer* layer : list) flat.appendAll(DocumentLayer::collectTree(layer));
    return flat;
}

QMArray<DocumentLayer*> collectReferenceLayers(const QMArray<DocumentLayer*>& list) {
    QMArray<DocumentLayer*> references;
    for (DocumentLayer* layer : flattenLayerList(list))
        if (layer->reference) references.append(layer);
    return references;
}

DocumentLayerMaster::DocumentLayerMaster() : DocumentLayer(QMString(kLayerRootKeyword)) {}

// The root has no artwork of its own, so drawing it leaves the target untouched.
void DocumentLayerMaster::drawFrame(IntImage* target, int frame, const MatrixOld* view) const {
    (void)target;
    (void)frame;
    (void)view;
}

std::unique_ptr<DocumentLayer> DocumentLayerMaster::clone(bool withFrames) const {
    (void)withFrames;
    // A fresh root without children or effects; the cells of this one are not copied.
    return std::make_unique<DocumentLayerMaster>();
}
