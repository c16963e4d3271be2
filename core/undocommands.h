// The undo steps of document edits. Each captures the state an edit is about to replace, and
// its undo exchanges that with the document's, so the same object then holds what redo needs.
#pragma once

#include "core/documentlayer.h"
#include "core/undocommand.h"
#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/graphics/vectorshape.h"

#include <memory>
#include <vector>

class Document;
class DocumentList;
class IntImage;

// Where the background colour now in force is shown outside the document model: the tools
// window keeps its own copy for its swatch. The main window binds it; tests use a fake.
class BackgroundColorSink {
public:
    virtual ~BackgroundColorSink() = default;
    // Store the colour and repaint. Nothing can fail.
    virtual void showBackgroundColor(const QMRGBColor& color) = 0;
};

// The frame tables of every layer (sharing their data), the per-frame flags and the current
// frame. The shared data keeps whatever only one side still uses alive, so nothing is copied.
class UndoCommandAnimationChange : public UndoCommand {
public:
    explicit UndoCommandAnimationChange(Document* document);
    bool undo() override;

private:
    struct LayerState {
        DocumentLayer* layer;
        QMArray<LayerFrame> frames;
        bool perFrameImages;
    };
    Document* document;
    std::vector<LayerState> layers;
    int currentFrame;
};

// The key image of a bitmap layer at its current frame before a stroke. Commit keeps only the
// rectangle the stroke changed; undo swaps that rectangle with the layer's pixels.
class UndoCommandDocumentLayerImage : public UndoCommand {
public:
    UndoCommandDocumentLayerImage(DocumentLayer* layer, Document* document);
    ~UndoCommandDocumentLayerImage() override;
    bool commit() override;
    bool undo() override;

    // For tests and the memory display: the stored pixels and where they lie.
    const IntImage* storedImage() const { return stored.get(); }
    int storedX() const { return originX; }
    int storedY() const { return originY; }

private:
    DocumentLayer* layer;
    Document* document;
    int frame;
    std::unique_ptr<IntImage> stored;
    int originX = 0;
    int originY = 0;
};

// The shape of a vector layer's key data at its current frame.
class UndoCommandDocumentLayerVector : public UndoCommand {
public:
    UndoCommandDocumentLayerVector(DocumentLayer* layer, Document* document);
    bool undo() override;

private:
    DocumentLayer* layer;
    Document* document;
    VectorShape shape;
    int frame = -1; // -1: nothing was captured
};

// A layer's effects, opacity and masking flags, found again by path.
class UndoCommandDocumentLayerEffects : public UndoCommand {
public:
    UndoCommandDocumentLayerEffects(DocumentLayer* layer, Document* document);
    ~UndoCommandDocumentLayerEffects() override;
    bool undo() override;

private:
    QMString path; // empty when the layer was outside the tree: the command does nothing
    Document* document;
    QMArray<ImageEffect*> effects; // owned
    float opacity = 1.0f;
    bool parentMasked = false;
    bool fxToChildren = true;
};

// Adding or deleting one layer: holds the layer while it is out of the tree.
class UndoCommandAddDeleteDocumentLayer : public UndoCommand {
public:
    explicit UndoCommandAddDeleteDocumentLayer(Document* document);
    ~UndoCommandAddDeleteDocumentLayer() override;
    bool undo() override;

    // Deletes a held layer, if any, and stores the path (of a layer just inserted).
    void setLayerPath(const QMString& path);
    // The detached layer of a deletion; owned from now on.
    void holdLayer(DocumentLayer* layer);

private:
    Document* document;
    QMString path;
    DocumentLayer* held = nullptr; // owned
};

// The whole tree below the root, for edits that replace layers (rasterising). Layers that only
// one side holds are owned by the command while they are out of the tree.
class UndoCommandAddDeleteMultiLayers : public UndoCommand {
public:
    explicit UndoCommandAddDeleteMultiLayers(Document* document);
    ~UndoCommandAddDeleteMultiLayers() override;
    bool commit() override;
    bool undo() override;

private:
    Document* document;
    QMArray<DocumentLayer*> layers;
    std::vector<QMString> paths;
    QMArray<DocumentLayer*> added;
    QMArray<DocumentLayer*> removed; // owned: the document does not hold them
};

// The tree's shape before a move; the set of layers never changes.
class UndoCommandReorderLayers : public UndoCommand {
public:
    explicit UndoCommandReorderLayers(Document* document);
    bool undo() override;

private:
    Document* document;
    QMArray<DocumentLayer*> layers;
    std::vector<QMString> paths;
};

// The transform of a layer at one frame with its pivot; grouped with an animation snapshot
// that restores the key flags.
class UndoCommandDocumentLayerTransform : public UndoCommand {
public:
    UndoCommandDocumentLayerTransform(DocumentLayer* layer, Document* document, int frame);
    bool undo() override;

private:
    DocumentLayer* layer;
    Document* document;
    int frame;
    LayerTransform transform;
    bool customPivot;
    Point2f pivot;
};

// The visible flag of the visibility key governing a layer's current frame.
class UndoCommandDocumentLayerVisibility : public UndoCommand {
public:
    UndoCommandDocumentLayerVisibility(DocumentLayer* layer, Document* document);
    bool undo() override;

private:
    QMString path;
    Document* document;
    bool visible = true;
};

// The pixel and canvas sizes.
class UndoCommandDocumentPixelizeLevel : public UndoCommand {
public:
    explicit UndoCommandDocumentPixelizeLevel(Document* document);
    bool undo() override;

private:
    Document* document;
    int pixelWidth, pixelHeight, canvasWidth, canvasHeight;
};

// The document list's background colour; the sink (may be null) shows the colour in force.
class UndoCommandBackgroundColor : public UndoCommand {
public:
    UndoCommandBackgroundColor(const QMRGBColor& color, DocumentList* list,
                               BackgroundColorSink* sink);
    bool undo() override;

private:
    QMRGBColor color;
    DocumentList* list;
    BackgroundColorSink* sink;
};

// Dissolves the tree below the root and inserts the given layers at their paths in list order
// (parents first). The current layer stays current when it is in the tree again, else the
// root becomes current; every other layer is compacted.
void rebuildLayerTree(Document* document, const QMArray<DocumentLayer*>& layers,
                      const std::vector<QMString>& paths);
