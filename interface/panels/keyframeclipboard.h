// KeyframeClipboard: one cell of the frame grid (one layer at one frame) with copies of that
// layer's effects, held between the timeline's copy-keyframe and paste-keyframe commands.
#pragma once

#include "core/documentlayer.h"
#include "core/imageeffect/imageeffect.h"

#include <memory>
#include <vector>

class Document;

class KeyframeClipboard {
public:
    std::unique_ptr<LayerFrame> frameCopy;                  // null when no cell was copied
    std::vector<std::unique_ptr<ImageEffect>> effectCopies; // the source layer's, in stack order
    int frameIndex = -1;                                    // -1 when empty

    KeyframeClipboard() = default;
    KeyframeClipboard(const KeyframeClipboard&) = delete;
    KeyframeClipboard& operator=(const KeyframeClipboard&) = delete;

    void clear();
    // Replaces the whole content. A frame outside the layer's cells copies only the effects.
    // Everything held is an independent copy, so it outlives the source document.
    void copyFrame(const DocumentLayer* layer, int frame);
    // Puts the cell at the frame and, when the layer's effects match the copies in number, type
    // and order, the copies' values at the copied frame as effect keyframes at that frame; all
    // of it one undo step. False, with nothing changed, only when the copied cell holds image
    // data of another kind than the layer's.
    bool pasteFrame(Document* document, DocumentLayer* layer, int frame);
    // Whether a cell is held and its data (if any) is of the layer's kind.
    bool canPasteInto(const DocumentLayer* layer) const;

private:
    bool effectsMatch(const DocumentLayer* layer) const;
};
