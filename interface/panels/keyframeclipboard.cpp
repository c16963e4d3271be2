// Copy and paste of one timeline cell with its effect keyframes.
#include "interface/panels/keyframeclipboard.h"

#include "core/document.h"

#include <algorithm>

namespace {

// setKeyframe appends beside an existing keyframe at the frame, and its sort keeps the new one
// last among them: that one is in force, the older ones would only be saved as hidden duplicates.
void keepLastKeyframeAt(ImageEffect& effect, int frame) {
    std::vector<EffectKeyframe>& keys = effect.keyframes;
    const auto lower = std::lower_bound(keys.begin(), keys.end(), frame,
                                        [](const EffectKeyframe& k, int f) { return k.frame < f; });
    const auto upper = std::upper_bound(lower, keys.end(), frame,
                                        [](int f, const EffectKeyframe& k) { return f < k.frame; });
    if (upper - lower > 1) keys.erase(lower, upper - 1);
}

} // namespace

void KeyframeClipboard::clear() {
    effectCopies.clear();
    frameCopy.reset();
    frameIndex = -1;
}

void KeyframeClipboard::copyFrame(const DocumentLayer* layer, int frame) {
    clear();
    frameIndex = frame;
    if (!layer) return;
    if (frame >= 0 && frame < layer->frames.count)
        frameCopy = std::make_unique<LayerFrame>(layer->frames[frame].clone());
    for (const ImageEffect* effect : layer->effects) effectCopies.emplace_back(effect->duplicate());
}

bool KeyframeClipboard::canPasteInto(const DocumentLayer* layer) const {
    if (!frameCopy || !layer) return false;
    return !frameCopy->image || frameCopy->image->getKind() == layer->getKind();
}

bool KeyframeClipboard::effectsMatch(const DocumentLayer* layer) const {
    if (effectCopies.empty() || std::size_t(layer->effects.count) != effectCopies.size())
        return false;
    for (int i = 0; i < layer->effects.count; ++i)
        if (layer->effects[i]->getType() != effectCopies[std::size_t(i)]->getType()) return false;
    return true;
}

bool KeyframeClipboard::pasteFrame(Document* document, DocumentLayer* layer, int frame) {
    if (!document) return false;
    const bool pasteCell = frameCopy && layer && frame >= 0;
    if (pasteCell && !canPasteInto(layer)) return false;

    // A stroke still pending belongs before the paste, not inside its step.
    document->flushPendingStroke();
    document->undoStack.beginGroup();
    if (pasteCell) document->replaceLayerFrame(layer, frame, *frameCopy);
    // Frame 0 takes no effect keyframes, and a layer outside the tree could not be restored
    // by undo.
    const bool inTree = layer && document->getLayerPath(layer).length() > 0;
    if (inTree && frame > 0 && effectsMatch(layer)) {
        bool recorded = false;
        for (std::size_t i = 0; i < effectCopies.size(); ++i) {
            const ImageEffect& copy = *effectCopies[i];
            if (frameIndex != 0 && copy.keyframeIndexOf(frameIndex) < 0) continue;
            if (!recorded) {
                document->recordLayerEffectsUndo(layer);
                recorded = true;
            }
            ImageEffect& target = *layer->effects[int(i)];
            target.setKeyframe(frame, true, copy.getParametersAtFrame(frameIndex));
            keepLastKeyframeAt(target, frame);
        }
        if (recorded) document->clearCachedComposite();
    }
    document->undoStack.endGroup();
    return true;
}
