// The Edit menu's commands that change layers or the undo history: undo and redo, new layers,
// copy and paste through the system clipboard, pasting a layer's transform or effects, flips,
// the bake commands and the undo step of the pixel-scale control. The main window owns one
// EditCommands and hands it the refresh steps; the commands edit the current document only
// through its undoable operations.
#pragma once

#include "core/documentlayer.h"
#include "std_core/graphics/qmcolor.h"

#include <QImage>

#include <functional>
#include <memory>

class Document;
class DocumentLayer;
class DocumentList;
class IntImage;
class QWidget;
class SelectionArea;

// What the commands reach outside the document. Empty functions are skipped.
struct EditCommandHooks {
    DocumentList* documents = nullptr;
    QWidget* parent = nullptr; // the messages' parent
    // The area-select tool's selection while that tool is current, else null.
    std::function<const SelectionArea*()> currentSelection;
    std::function<void()> refreshDocumentPanels;
    std::function<void()> refreshToolsWindow;
    // Both refreshes and a refit, after the canvas size changed.
    std::function<void()> refreshForDocument;
    std::function<void()> adoptCurrentDocument;
    std::function<void()> rebuildDisplay;
};

// The name a layer pasted from another program's image gets.
inline constexpr const char* kClipboardLayerName = "Clipboard Image";

// The current frame with its own index and its time (index / fps), as the canvas shows it.
RenderTime currentFrameTime(const Document& document);

// Paste's scale for a foreign image of imageWidth x imageHeight: shrunk to fit a canvas it
// exceeds, else one image pixel per pixelated pixel (canvas width / pixel width).
float pasteScaleFor(int imageWidth, int imageHeight, const Document& document);

// The image Copy puts on the clipboard: the current layer alone at the current frame (its own
// index and time, so keyframed effects show as on the canvas), at the pixel size with its
// effects, masked and cropped by the selection when the mask matches the image. mask is
// selectionMask's result (0 x 0 without a selection).
IntImage renderLayerForCopy(Document& document, DocumentLayer* layer, const IntImage& mask,
                            const SelectionArea* selection);

class EditCommands {
public:
    explicit EditCommands(EditCommandHooks hooks);
    ~EditCommands();
    EditCommands(const EditCommands&) = delete;
    EditCommands& operator=(const EditCommands&) = delete;

    void undo();
    void redo();
    void newVectorLayer(const QMRGBColor& color);
    void newPixelLayerHighRes();
    void newPixelLayerLowRes();
    void copy();
    void paste();
    void pasteLayerTransform();
    void pasteLayerEffects(bool replace);
    void flipLayerHorizontally();
    void flipLayerVertically();
    void bakeProjectResolution();
    void bakeProjectResolutionWithEffects();
    void bakeLayerResolution();
    void bakeLayerResolutionWithEffects();
    void bakeLayerTransform();
    // Before the pixel-scale control changes the pixel size: one step holding all four sizes.
    void recordPixelSizeUndo();

    const DocumentLayer* getCopiedLayer() const { return copiedLayer.get(); }
    const QImage& getCopiedImage() const { return copiedImage; }

    // A clipboard image of more pixels than a layer may hold is refused with a message.
    static constexpr long long kMaxPastePixels = 1LL << 28;

private:
    Document* currentDocument() const;
    const SelectionArea* selection() const;
    // Undo (back) or redo with the preview pairs emptied first and the refresh steps after.
    void stepHistory(bool back);
    void afterNewLayer(bool added) const;
    void flipLayer(bool horizontal);
    void bakeLayer(bool withEffects, bool withChildren);
    void run(const std::function<void()>& step) const;
    // The new layer for a foreign clipboard image, or null (a message shown) when the image is
    // too large to hold.
    std::unique_ptr<DocumentLayer> layerFromForeignImage(Document& document, const QImage& image);

    EditCommandHooks hooks;
    std::unique_ptr<DocumentLayer> copiedLayer;
    QImage copiedImage{10, 10, QImage::Format_ARGB32};
};
