// The layer tree of a document: layers with their effects, children and one cell per frame,
// the key rules and the normalisation that keeps the cells consistent after every edit, the
// frame edits, interpolated transforms and their matrices, drawing one frame, copies and the
// tree walks. Every walk is iterative, so a deep hostile tree cannot overflow the stack.
#pragma once

#include "core/frameimagedata.h"
#include "core/imageeffect/imageeffect.h"
#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/point.h"

#include <cstdint>
#include <memory>
#include <vector>

class IntImage;

// The text that names the root, both as the master's name and in layer paths.
inline constexpr const char* kLayerRootKeyword = "root";
// The name new bitmap and vector layers receive.
inline constexpr const char* kDefaultLayerName = "Layer";

enum KeyKind {
    KEY_TRANSFORM = 0,
    KEY_VISIBILITY = 1,
    KEY_IMAGE = 2,
    KEY_EFFECTS = 3, // a keyframe on every effect of the layer
};

// The transform of a key. offsetZ and scaleZ are carried and interpolated but never enter the
// matrix.
struct LayerTransform {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float offsetZ = 0.0f;
    float rotation = 0.0f; // degrees
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;

    bool operator==(const LayerTransform&) const = default;

    // A point moves by -pivot, is scaled, rotated about (0, 0, -1), moved by +pivot and then by
    // the offset (row vectors: the product applies its left factor first). Without rotation
    // and scale only the offset.
    MatrixOld toMatrix(Point3f pivot) const;
};

// One frame cell. Copies (and so copies of cell arrays) share the data; clone copies it.
struct LayerFrame {
    bool keyTransform = false;
    bool keyVisibility = false;
    bool keyImage = false;
    bool visible = true;
    LayerTransform transform;
    std::shared_ptr<FrameImageData> image;

    // Flags and transform, with the data cloned with its content.
    LayerFrame clone() const;
};

// The frame and time one render shows. Frame -1 draws each layer at its own current frame; the
// time (seconds) goes to the effects as the caller gives it.
struct RenderTime {
    int frame = -1;
    float time = 0.0f;
};

// What a render takes from its document, copied so that a render of one layer (baking) can
// use other sizes than the document's own.
struct RenderSettings {
    int canvasWidth = 1;
    int canvasHeight = 1;
    int pixelWidth = 1;
    int pixelHeight = 1;
    int frame = -1;
    float time = 0.0f;
    std::vector<QMRGBColor> palette;
};

class DocumentLayer : public EffectLayerView {
public:
    QMString name;
    QMArray<ImageEffect*> effects;    // owned; index 0 is applied first
    QMArray<DocumentLayer*> children; // owned; index 0 is drawn on top
    QMArray<LayerFrame> frames;       // one cell per frame, never empty
    int currentFrame = 0;
    bool perFrameImages = false;
    bool collapsed = false;
    bool parentMasked = false;
    bool fxToChildren = true;
    float opacity = 1.0f;
    bool reference = false;
    bool customPivot = false;
    Point2f pivot;
    std::int64_t id;
    bool tweening = true;
    int blendMode = 0;

    // Cell 0 receives frame0Data.
    DocumentLayer(std::shared_ptr<FrameImageData> frame0Data, const QMString& name);
    // Cell 0 stays without data (the master).
    explicit DocumentLayer(const QMString& name);
    // Deletes the effects and every descendant layer; the cells release their data.
    ~DocumentLayer() override;
    DocumentLayer(const DocumentLayer&) = delete;
    DocumentLayer& operator=(const DocumentLayer&) = delete;

    virtual bool hasChildren() const { return children.count > 0; }
    // Stores the flag and makes every cell an image key, also when turning it off.
    virtual void setPerFrameImages(bool on, bool copyPrevious);
    // Sets or clears a key at frame (-1 = current). Keys of cell 0 cannot be cleared. Clearing
    // an image key returns the data taken out of the cell; everything else returns null.
    virtual std::shared_ptr<FrameImageData> setKey(KeyKind kind, bool on, int frame,
                                                   bool copyPrevious);
    // 0 .. count - 1 inserts there, -1 appends, an index beyond the cells appends up to it.
    virtual void insertFrame(int index);
    // Index -1 is the last cell. A layer keeps at least one cell: nothing removed returns a
    // default cell.
    virtual LayerFrame removeFrame(int index);
    // Clamped; returns the cell count.
    virtual int setCurrentFrame(int frame);
    // The queries of the image key in force at currentFrame; (0, 0, 0) without data.
    Point3f getKeyImageAreaMin() const override;
    Point3f getKeyImageAreaMax() const override;
    virtual Point3f getKeyImageContentMin() const;
    virtual Point3f getKeyImageContentMax() const;
    virtual Point3f getKeyImageCentre() const;
    virtual void compactImages();
    virtual LayerKind getKind() const;
    // Draws one frame (-1 = current) into target through its transform and then view.
    virtual void drawFrame(IntImage* target, int frame, const MatrixOld* view) const;
    // Same name and a copy of cell 0's data; withFrames also the other cells and the flags.
    // Effects and children are not copied.
    virtual std::unique_ptr<DocumentLayer> clone(bool withFrames) const;
    // The cells become a copy of the given ones, sharing their data. The old data is
    // released rather than freed, so data the given cells or an undo step still use stays
    // alive; deleteOldImages therefore changes nothing and is kept for the callers' intent.
    virtual bool setFrames(const QMArray<LayerFrame>& newFrames, bool deleteOldImages,
                           bool perFrameImages);

    void normalizeFrames(bool copyPrevious);
    // Deletes every descendant and empties the child list.
    void deleteChildren();

    // Runs every effect whose keyframe in force at the render frame is enabled on image, in
    // stack order, each seeing the results of the earlier ones. Nothing when enabled is false.
    void applyEffects(IntImage& image, const RenderSettings& settings, bool enabled) const;

    // Frame -1 is the current frame, other negative frames give 0, frames beyond the cells
    // the last cell.
    int clampFrame(int frame) const;
    // Indices of the keys in force at a frame (see clampFrame).
    int transformKeyAt(int frame) const;
    int visibilityKeyAt(int frame) const;
    int imageKeyAt(int frame) const;
    FrameImageData* getKeyImageData(int frame) const;
    LayerFrame& getKeyFrame(int frame);
    bool keyImageHasContent() const;
    bool getVisibilityAt(int frame) const;

    LayerTransform getTransformAt(int frame) const;
    void setTransformKey(const LayerTransform& transform, int frame);
    void setKeyPosition(Point3f position);
    // The current frame becomes a transform key with the rotation (or scale) set, and its
    // offset is corrected so that fixedPoint maps where it did before.
    void setKeyRotationAbout(float degrees, Point3f fixedPoint);
    void setKeyScaleAbout(Point3f scale, Point3f fixedPoint);
    // The point the tools keep fixed: the custom pivot, else the middle of the content of the
    // key image in force (half its area when it has no content). z is 0.
    Point3f getPivot() const override;
    void setOpacity(float value);

    // The data at frame tweened between its earlier and later image keys; null for data that
    // cannot tween and without data.
    std::unique_ptr<FrameImageData> makeTweenedImage(int frame) const;
    // Appends a cell; when it has no data after normalisation it becomes an image key holding
    // data, and the result is true. Otherwise (per-frame images give it a blank) the data is
    // not taken and the result is false.
    bool appendFrameWithImage(std::shared_ptr<FrameImageData> data);
    void moveFrame(int from, int to);
    void duplicateFrame(int index, int insertAt);

    // The deep copy a duplicated layer gets: frames, flags, effects and children.
    std::unique_ptr<DocumentLayer> cloneTree() const;

    void clearEffects();
    // Takes ownership; a negative index or one beyond the count appends.
    void insertEffect(ImageEffect* effect, int index);
    // Duplicates of every effect, owned by the caller.
    QMArray<ImageEffect*> cloneEffects() const;
    // Installs the given list (owned from now on) and returns the old one, now the caller's.
    QMArray<ImageEffect*> replaceEffects(const QMArray<ImageEffect*>& list);
    void appendEffectCopies(const DocumentLayer& other);

    // Takes ownership; an index outside 0 .. count appends.
    void insertChild(DocumentLayer* layer, int index);
    // Whether layer lies anywhere below this one.
    bool isAncestorOf(const DocumentLayer* layer) const;
    // The layer of this subtree (this one included) whose children hold layer, or null.
    DocumentLayer* findParentOf(const DocumentLayer* layer);
    // Takes every occurrence of layer out of this subtree without deleting it; returns it when
    // it was found, else null.
    DocumentLayer* removeDescendant(DocumentLayer* layer);
    // Child indices from this layer down to layer; empty when it is not below.
    QMArray<int> indexPathOf(const DocumentLayer* layer) const;
    // The layers from this one down to layer's parent; empty when it is not below.
    QMArray<DocumentLayer*> ancestorsOf(const DocumentLayer* layer);

    // The layer and its descendants in pre-order.
    static QMArray<DocumentLayer*> collectTree(DocumentLayer* layer);

protected:
    // The copy of one layer without its children, as cloneTree builds each node.
    std::unique_ptr<DocumentLayer> cloneNode() const;
};

// The root of a document's tree: named with the root keyword, no data, never drawn.
class DocumentLayerMaster : public DocumentLayer {
public:
    DocumentLayerMaster();

    // Always false: the renderer and the panels use the child count.
    bool hasChildren() const override { return false; }
    LayerKind getKind() const override { return LAYER_KIND_MASTER; }
    void drawFrame(IntImage* target, int frame, const MatrixOld* view) const override;
    // A new, empty master.
    std::unique_ptr<DocumentLayer> clone(bool withFrames) const override;
};

// Each listed layer followed by its descendants in pre-order.
QMArray<DocumentLayer*> flattenLayerList(const QMArray<DocumentLayer*>& list);
// The layers of flattenLayerList(list) whose reference flag is set.
QMArray<DocumentLayer*> collectReferenceLayers(const QMArray<DocumentLayer*>& list);
