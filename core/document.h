// One open project (its layer tree, animation settings, canvas and pixel sizes, undo history
// and palette) and the list of open documents the main window keeps.
#pragma once

#include "core/documentlayer.h"
#include "core/undocommand.h"
#include "core/undostack.h"
#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmcolor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class IntImage;

enum AnimationStyle {
    ANIMATION_FORWARD = 0,
    ANIMATION_PING_PONG = 1,
    ANIMATION_BACKWARD = 2,
};

struct DocumentAnimation {
    int frameCount = 1;
    int currentFrame = 0;
    float framesPerSecond = 4.0f;           // never below 0.01
    int animationStyle = ANIMATION_FORWARD; // files may store other values
    int pingPongDirection = 1;              // 1 or -1, for the preview window's playback
    int pingPongState = 0;
    int customStartFrame = -1; // -1: none
    int customEndFrame = -1;

    // Clamped into 0 .. frameCount - 1; each layer clamps to its own cells.
    void setCurrentFrame(int frame, const QMArray<DocumentLayer*>& layers);
    // frameCount becomes max(frameCount, index) + 1; every layer inserts a cell at index.
    void insertFrameInLayers(int index, const QMArray<DocumentLayer*>& layers);
    // frameCount becomes the largest cell count; shorter layers get default cells.
    void equalizeFrameCounts(const QMArray<DocumentLayer*>& layers);
    // The frames in playback order, all inside 0 .. frameCount - 1. An unknown style gives an
    // empty list, which callers handle.
    QMArray<int> playbackFrames() const;
};

// Path text to index list: 0 for the root, then the child indices as long as the tokens read
// completely as whole numbers.
QMArray<int> parseLayerPath(const QMString& text);

// The extensions offered when a palette is imported.
std::vector<std::string> paletteFileTypes();

class Document {
public:
    DocumentLayer* currentLayer = nullptr; // not owned
    std::unique_ptr<IntImage> cachedComposite;
    int cacheTag = -1;
    int lastRenderedFrame = -1;
    DocumentLayerMaster master;
    // (preview, layer): while a pair exists the preview is drawn in place of the layer. The
    // tools own the preview layers; the document never deletes them.
    std::vector<std::pair<DocumentLayer*, DocumentLayer*>> layerPreviews;
    DocumentAnimation animation;
    int canvasWidth = 1;
    int canvasHeight = 1;
    int pixelWidth = 1;
    int pixelHeight = 1;
    bool pixelPreview = true;
    UndoStack undoStack;
    std::unique_ptr<UndoCommand> pendingStrokeCommand; // the undo step of a stroke in progress
    std::vector<QMRGBColor> palette;
    int version = 7;
    int referencePosition = -1; // reference layers below (-1) or above (1) the artwork
    int colorProfileId = -1;
    // Set by loadProject when the layer list ended early (an unknown layer type or an image
    // that could not be read): the document is partial, so saving must not replace the file.
    bool loadIncomplete = false;
    // Edits that take no undo step (panel settings): unsaved until the next save, whatever
    // undo and redo do to the change counter.
    bool modifiedWithoutUndo = false;

    // Sizes below 1 become 1; the pixel size puts 32 on the longer side and is at least 1.
    Document(int width, int height);
    // One bitmap layer holding a copy of image (as 8-bit RGBA), current, at the top.
    Document(const IntImage& image, const QMString& name);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    DocumentLayer* findLayerByIndexPath(const QMArray<int>& path);
    DocumentLayer* findLayer(const QMString& path);
    // The root keyword for the master; empty for a layer outside the tree.
    QMString getLayerPath(const DocumentLayer* layer) const;
    QMArray<DocumentLayer*> collectLayers(bool includeRoot);
    // Null when the current layer has left the tree.
    DocumentLayer* getCurrentLayer();
    // A layer outside the tree selects the master. Every other layer is compacted.
    void setCurrentLayer(DocumentLayer* layer);
    // Takes ownership of layer and makes it current. A path whose parent does not exist puts
    // it at the top of the root.
    void insertLayerAt(DocumentLayer* layer, const QMString& path);
    // insertLayerAt, then the layer gets exactly frameCount cells.
    void addLayerAtPath(DocumentLayer* layer, const QMString& path);
    void setLayerPreview(DocumentLayer* preview, DocumentLayer* layer);
    void removeLayerPreview(DocumentLayer* preview);
    void clearCachedComposite();

    void setFramesPerSecond(float fps);
    void setCurrentFrame(int frame);
    int stepFrame(int delta);
    void equalizeFrameCounts();
    void setPixelizeScale(float scale);

    // Renders one frame of the whole document, or of only (the master counts as none) with
    // its descendants, for the canvas, the preview and the exports. Pixel mode (pixelPreview
    // or pixelSize) runs the effects and first re-creates a target larger than the pixel size
    // in both sides at the pixel size; a full-resolution render shows the layers without their
    // effects, transform-type effects excepted. Not re-entrant: the children's blend modes
    // change while they render.
    void renderImage(IntImage& target, bool pixelSize, RenderTime time, DocumentLayer* only);
    // The render engine: clears the target's alpha and composites the tree into it at the
    // target's size. With only set and includeDescendants off, only that layer draws its frame,
    // still through its ancestors' effects, opacity and blend modes.
    void renderLayers(IntImage& target, bool includeDescendants, bool applyEffects,
                      const RenderSettings& settings, DocumentLayer* only);
    // The document's sizes and palette with the given frame and time.
    RenderSettings makeRenderSettings(RenderTime time) const;
    // Frees the layer, child and mask images renders keep for the next render.
    void releaseRenderBuffers();

    // Three images per nesting level (layer, children, mask), reused from render to render.
    std::vector<std::unique_ptr<IntImage>> renderBuffers;

    // Undoable edits. Frame edits act on every layer, master included. Each records its own
    // undo step (or one group); a tree-changing edit first hands a pending stroke step to the
    // stack, so that steps stay in the order of the edits they record.
    void insertFrame(int index);
    void deleteFrame(int index);
    // A count below 1 counts as 1. Without undoable the removed cells' data is released.
    void setFrameCount(int count, bool undoable);
    void duplicateFrame(int index);
    void moveFrame(int from, int to);
    // Sets or clears a key at the layer's current frame. False for a layer outside the tree.
    // Data taken out of a cleared image key stays alive as long as the undo step uses it.
    bool setLayerKey(DocumentLayer* layer, KeyKind kind, bool on, bool copyPrevious);
    bool replaceLayerFrame(DocumentLayer* layer, int index, const LayerFrame& frame);

    // Takes ownership of layer; false for null.
    bool addLayer(DocumentLayer* layer, const QMString& path);
    // A transparent layer just above the current one: pixel-size and magnified over the
    // canvas with lowRes, else canvas-size.
    bool addBitmapLayer(bool lowRes);
    bool addVectorLayer(const QMRGBColor& colour);
    // False without a current layer or for the master, with nothing changed.
    bool duplicateCurrentLayer();
    bool deleteCurrentLayer();
    // False, with nothing changed and no undo step, unless both are in the tree and newParent
    // is neither layer nor below it. after null or newParent itself puts layer at the top.
    bool moveLayer(DocumentLayer* layer, DocumentLayer* newParent, DocumentLayer* after);
    // Moves every transform key so the artwork stays centred; the pixel size stays.
    void resizeCanvas(int width, int height);
    // Replaces layer by a bitmap layer holding its renders at the pixel size, one per frame,
    // magnified over the canvas; becomes current. Null (nothing changed) for the master or a
    // layer outside the tree. Without withChildren the children move to the new layer.
    DocumentLayer* rasterizeLayer(DocumentLayer* layer, bool withEffects, bool withChildren);
    // Rasterises every layer at the pixel size, which becomes the canvas size.
    void bakePixelSize(bool withEffects);

    // Undo steps recorded before the caller changes a layer itself.
    void recordLayerEffectsUndo();
    // The effects snapshot of the given layer, which need not be current; nothing for a layer
    // outside the tree.
    void recordLayerEffectsUndo(DocumentLayer* layer);
    void recordLayerVisibilityUndo(DocumentLayer* layer);
    void recordLayerTransformUndo();
    void recordVectorLayerUndo();

    // The stroke protocol: begin on press, widen the bounds, paint, update the bounds on
    // release and hand pendingStrokeCommand to the stack (flushPendingStroke does that).
    void beginImageStrokeUndo();
    void setCurrentImageBoundsToFull();
    void updateCurrentImageBounds();
    void flushPendingStroke();
    // The stack's undo and redo after flushing a pending stroke step.
    void undo();
    void redo();

    // The state the unsaved-changes question reads: an undo step away from the saved state, or
    // an edit without undo since the save.
    void markModified() { modifiedWithoutUndo = true; }
    bool hasUnsavedChanges() const { return undoStack.changeCounter != 0 || modifiedWithoutUndo; }
    void markSaved() {
        undoStack.markSaved();
        modifiedWithoutUndo = false;
    }

    // Layer-effect presets (snfx). folder ends with '/' and is made empty and removed by the
    // caller. Saving stores the current layer's effects at frame 0; false without a current
    // layer or when the archive was not written whole.
    bool saveLayerEffectsPreset(const std::string& folder, const std::string& path);
    // Appends the stored effects to the current layer as one undo step; true when at least one
    // effect was appended. Without a current layer nothing is read.
    bool loadLayerEffectsPreset(const std::string& folder, const std::string& path);

    // Project files (projectfile.cpp). The folder ends with '/' and is the caller's empty
    // temporary folder. Saving is true only when every file and the archive were written; the
    // file at path is replaced only then. asTemplate stores every image fully transparent.
    bool saveProject(const std::string& folder, const std::string& path, bool asTemplate);
    // 0: no document could be read (then only the cached composite changed), or the file held
    // more frames x layers than can be kept (the caller discards the document); 1: loaded;
    // 2: loaded, written by a newer format version. See loadIncomplete.
    // An archive that could only partly be unpacked gives a load marked incomplete. Files
    // already in a folder that is not empty are never read: the archive then goes to a new
    // folder inside it.
    int loadProject(const std::string& folder, const std::string& path);
    // The same with the layer images compressed or decoded one after another on the calling
    // thread (parallel false); the files and documents are identical either way.
    bool saveProject(const std::string& folder, const std::string& path, bool asTemplate,
                     bool parallel);
    int loadProject(const std::string& folder, const std::string& path, bool parallel);
};

class DocumentList {
public:
    QMArray<Document*> documents; // owned
    int currentIndex = -1;        // may be stale after clear: read through currentDocument
    QMRGBColor backgroundColor{0.0f, 0.0f, 0.0f, 255.0f};

    DocumentList() = default;
    ~DocumentList();
    DocumentList(const DocumentList&) = delete;
    DocumentList& operator=(const DocumentList&) = delete;

    void clear();
    // Appends a new document and makes it current.
    Document* addDocument(int width, int height);
    void setBackgroundColor(const QMRGBColor& color);
    // The document at currentIndex, or null when the index lies outside the list.
    Document* currentDocument() const;
};
