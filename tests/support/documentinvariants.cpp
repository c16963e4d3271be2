// The invariant checks of the layer model.
#include "support/documentinvariants.h"

#include "core/document.h"

#include <vector>

::testing::AssertionResult layerInvariantsHold(const DocumentLayer& l, bool isMaster) {
    const char* name = l.name.c_str();
    // This comes first because the following checks read frames[0].
    if (l.frames.count < 1) return ::testing::AssertionFailure() << name << ": no cell";
    const LayerFrame& first = l.frames[0];
    if (!first.keyTransform || !first.keyVisibility || !first.keyImage)
        return ::testing::AssertionFailure() << name << ": cell 0 is not a key of every kind";
    if (l.currentFrame < 0 || l.currentFrame >= l.frames.count)
        return ::testing::AssertionFailure()
               << name << ": current frame " << l.currentFrame << " of " << l.frames.count;
    // Gathered over all cells, so that data in a later cell can be told from a layer with no data
    // at all.
    bool anyData = false;
    for (int i = 0; i < l.frames.count; ++i) {
        const LayerFrame& c = l.frames[i];
        if (l.perFrameImages && !c.keyImage)
            return ::testing::AssertionFailure()
                   << name << ": per-frame cell " << i << " not an image key";
        anyData = anyData || c.image;
    }
    // Only the master may be without data in cell 0.
    if (!isMaster && !first.image)
        return ::testing::AssertionFailure() << name << ": no data in cell 0";
    // In effect a rule for the master, as any other layer without data in cell 0 has already
    // failed above.
    if (anyData && !first.image)
        return ::testing::AssertionFailure() << name << ": data in a later cell, not in cell 0";
    // A master without data still has its image key flag set in cell 0, so the rule that image
    // keys carry data applies only once cell 0 has some.
    if (first.image) {
        for (int i = 1; i < l.frames.count; ++i)
            if (l.frames[i].keyImage && !l.frames[i].image)
                return ::testing::AssertionFailure()
                       << name << ": image key " << i << " without data";
    }
    for (int e = 0; e < l.effects.count; ++e) {
        const std::vector<EffectKeyframe>& keys = l.effects[e]->keyframes;
        // The empty test must come first, since keys[0] does not exist in an empty list.
        if (keys.empty() || keys[0].frame != 0)
            return ::testing::AssertionFailure()
                   << name << ": effect " << e << " lost its keyframe 0";
        // Later keyframes must lie after frame 0 and never step back: frames 0, 4, 4 pass, while
        // 0, 0 and 0, 5, 3 fail.
        for (size_t k = 1; k < keys.size(); ++k)
            if (keys[k].frame <= 0 || keys[k].frame < keys[k - 1].frame)
                return ::testing::AssertionFailure()
                       << name << ": effect " << e << " keyframe " << k << " at frame "
                       << keys[k].frame << " out of order";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult documentInvariantsHold(const Document& d) {
    if (d.animation.frameCount < 1) return ::testing::AssertionFailure() << "no frames";
    // Frames count from 0, so with 3 frames the current one may be 0, 1 or 2.
    if (d.animation.currentFrame < 0 || d.animation.currentFrame >= d.animation.frameCount)
        return ::testing::AssertionFailure()
               << "document frame " << d.animation.currentFrame << " of " << d.animation.frameCount;
    // An explicit stack replaces recursion. The last child is taken first, so when two siblings
    // are broken the later one is reported.
    std::vector<const DocumentLayer*> pending{&d.master};
    while (!pending.empty()) {
        const DocumentLayer* layer = pending.back();
        pending.pop_back();
        ::testing::AssertionResult r = layerInvariantsHold(*layer, layer == &d.master);
        // The failure is passed on unchanged, so its message still names the layer and the rule.
        if (!r) return r;
        for (const DocumentLayer* child : layer->children) pending.push_back(child);
    }
    return ::testing::AssertionSuccess();
}
