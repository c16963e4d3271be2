/*
 * Checks copying one cell of a layer together with its effect keyframes and pasting it at another
 * frame, layer or document. Each test builds a fresh Fixture, fills a clipboard with copyFrame and
 * writes it back with pasteFrame, which records its change on the document's undo stack. Results
 * are compared as text: dumpDocument for the whole document, to prove that nothing else changed or
 * that undo restores it, and cellText for one cell. Keyframes are pasted only when the target's
 * effects match the copied ones in count, type and order.
 */
#include "interface/panels/keyframeclipboard.h"

#include "core/document.h"
#include "core/frameimagedata.h"
#include "core/frameimagedatavector.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/testeffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A second effect type, so that layers can differ in the types of their effects.
class OtherEffect : public TestEffect {
public:
    // Has to differ from the type of TestEffect, or the mismatch tests would see matching effects.
    static constexpr int kType = 991;
    explicit OtherEffect(bool enabled) : TestEffect(enabled) {}
    const char* getName() const override { return "Other test effect"; }
    int getType() const override { return kType; }
    // Overridden together with getType so that an effect created from this one has the same type
    // again. The new effect takes over the enabled flag of frame 0.
    ImageEffect* createNew() const override { return new OtherEffect(isEnabledAtFrame(0)); }
};

// Sets the first parameter to 100 + frame at each given frame, well away from the 10 and 20 of the
// test effect, so a value pasted into the wrong effect is noticed. The caller passes the returned
// pointer on to insertEffect.
OtherEffect* makeOtherEffect(std::initializer_list<int> frames) {
    auto* effect = new OtherEffect(true);
    for (int frame : frames) {
        // Starts from the values at this frame, so parameters other than the first keep what they
        // had.
        std::vector<QMParameter> values = effect->getParametersAtFrame(frame);
        values[0].setInt(100 + frame);
        if (frame == 0)
            effect->keyframes[0].params[0].setInt(100);
        else
            effect->setKeyframe(frame, true, values);
    }
    return effect;
}

// Six frames, 8 x 8. A holds distinct image keys and transform keys at 1 and 3, a test effect
// keyed at 0 and 3 and another-type effect keyed at 0 only. B has the same effect types, C is
// current, V is a vector layer. The undo history starts empty.
struct Fixture {
    // Holds the layers that the four pointers below refer to; they are valid only as long as this
    // document.
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 8, 6);
    DocumentLayer* a = nullptr;
    DocumentLayer* b = nullptr;
    DocumentLayer* c = nullptr;
    DocumentLayer* v = nullptr;

    Fixture() {
        a = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "A");
        b = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 2), "B");
        c = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 3), "C");
        v = new DocumentLayer(std::make_shared<FrameImageDataVector>(), QMString("V"));
        doc->addLayerAtPath(v, QMString(""));
        for (int frame : {1, 3}) {
            LayerFrame& cell = a->frames[frame];
            cell.keyImage = cell.keyTransform = true;
            // The offset equals the frame number and the image is marked from it too, so a cell
            // taken from the wrong frame differs in its text.
            cell.transform.offsetX = float(frame);
            cell.image = std::make_shared<FrameImageDataBitmap>(
                testdoc::markedImage(8, 8, std::uint32_t(10 + frame), frame, 2, 2, 3));
        }
        a->insertEffect(makeTestEffect({0, 3}), -1);
        a->insertEffect(makeOtherEffect({0}), -1);
        b->insertEffect(makeTestEffect({0}), -1);
        b->insertEffect(makeOtherEffect({0}), -1);
        // C is current while the tests paste into B, which lets them see that a paste does not
        // change the current layer.
        doc->setCurrentLayer(c);
        // Comes last, so that steps recorded while building are dropped and the tests can count
        // from 0.
        doc->undoStack.clear();
    }
};

// Puts the key flags, the visibility, the horizontal offset and the image data into one string, so
// a failed comparison prints both cells. Other transform values are not covered.
std::string cellText(const LayerFrame& cell) {
    return std::to_string(cell.keyImage) + std::to_string(cell.keyTransform) +
           std::to_string(cell.keyVisibility) + std::to_string(cell.visible) + " x " +
           std::to_string(cell.transform.offsetX) + ' ' + dumpFrameData(cell.image.get());
}

// Counts instead of searching, so that a duplicate keyframe at one frame shows up as 2.
int keyframesAt(const ImageEffect& effect, int frame) {
    int n = 0;
    for (const EffectKeyframe& k : effect.keyframes) n += k.frame == frame;
    return n;
}

// The value alone does not prove that a keyframe exists at the frame, so the tests check
// keyframesAt as well.
int amountAt(const ImageEffect& effect, int frame) {
    return effect.getParameter("amount", frame).getInt();
}

// At frame 3 layer A has a keyframe in its test effect but none in the other effect. Only the
// first may therefore gain a keyframe at frame 5 of layer B.
TEST(KeyframeClipboard, PastesTheCellAndTheKeyedEffectsAsOneUndoStep) {
    Fixture f;
    const std::string before = dumpDocument(*f.doc);
    KeyframeClipboard clipboard;
    clipboard.copyFrame(f.a, 3);
    EXPECT_EQ(clipboard.frameIndex, 3);
    EXPECT_TRUE(clipboard.canPasteInto(f.b));

    EXPECT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, 5));
    EXPECT_EQ(cellText(f.b->frames[5]), cellText(f.a->frames[3]));
    // An independent copy of the image, not the source's data.
    EXPECT_NE(f.b->frames[5].image.get(), f.a->frames[3].image.get());
    EXPECT_EQ(keyframesAt(*f.b->effects[0], 5), 1);
    EXPECT_EQ(amountAt(*f.b->effects[0], 5), 20);
    EXPECT_EQ(keyframesAt(*f.b->effects[1], 5), 0);
    // Still just the keyframe at 0: the second effect gained none at another frame either.
    EXPECT_EQ(f.b->effects[1]->keyframes.size(), 1u);
    EXPECT_EQ(f.doc->undoStack.undoList.count, 1);
    EXPECT_EQ(f.doc->getCurrentLayer(), f.c);

    // One undo has to take back the cell and the keyframe together.
    f.doc->undo();
    EXPECT_EQ(dumpDocument(*f.doc), before);
    f.doc->redo();
    EXPECT_EQ(keyframesAt(*f.b->effects[0], 5), 1);
    EXPECT_EQ(cellText(f.b->frames[5]), cellText(f.a->frames[3]));
}

TEST(KeyframeClipboard, RepeatedPastesLeaveOneKeyframePerEffect) {
    Fixture f;
    KeyframeClipboard clipboard;
    clipboard.copyFrame(f.a, 3);
    ASSERT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, 5));
    const std::string once = dumpDocument(*f.doc);
    ASSERT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, 5));
    EXPECT_EQ(dumpDocument(*f.doc), once);
    EXPECT_EQ(keyframesAt(*f.b->effects[0], 5), 1);

    // A keyframe already at the frame is replaced by the pasted values, keeping its own
    // enabled flag.
    f.b->effects[0]->setKeyframe(4, true, {});
    // Index 1 is the new keyframe, since the list is ordered by frame: 0, 4, 5. The ASSERT below
    // confirms it before the flag matters.
    f.b->effects[0]->keyframes[1].enabled = false;
    ASSERT_EQ(f.b->effects[0]->keyframes[1].frame, 4);
    ASSERT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, 4));
    EXPECT_EQ(keyframesAt(*f.b->effects[0], 4), 1);
    EXPECT_EQ(amountAt(*f.b->effects[0], 4), 20);
    EXPECT_FALSE(f.b->effects[0]->isEnabledAtFrame(4));
}

TEST(KeyframeClipboard, FrameZeroCopiesEveryEffectButAPasteAtZeroKeysNone) {
    Fixture f;
    KeyframeClipboard clipboard;
    // Both effects of A have a keyframe at 0, so both are copied, unlike at frame 3.
    clipboard.copyFrame(f.a, 0);
    ASSERT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, 0));
    EXPECT_EQ(cellText(f.b->frames[0]), cellText(f.a->frames[0]));
    // The keyframe that each effect already has at 0 stays the only one.
    EXPECT_EQ(f.b->effects[0]->keyframes.size(), 1u);
    EXPECT_EQ(f.b->effects[1]->keyframes.size(), 1u);
    EXPECT_EQ(f.doc->undoStack.undoList.count, 1);

    // The same copy pasted at a later frame does key both effects, with their values from frame 0:
    // 10 and 100. The first paste has not used up the clipboard.
    ASSERT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, 4));
    EXPECT_EQ(keyframesAt(*f.b->effects[0], 4), 1);
    EXPECT_EQ(amountAt(*f.b->effects[0], 4), 10);
    EXPECT_EQ(keyframesAt(*f.b->effects[1], 4), 1);
    EXPECT_EQ(amountAt(*f.b->effects[1], 4), 100);
}

// Effects of another count, type or order take no keyframes; the cell is still pasted.
TEST(KeyframeClipboard, MismatchedEffectsPasteOnlyTheCell) {
    struct Case {
        const char* name;
        // Fills layer C, which has no effects in the fixture, with the list that must not match
        // A's test effect followed by the other one.
        std::function<void(DocumentLayer*)> effects;
    };
    const Case cases[] = {
        {"fewer", [](DocumentLayer* l) { l->insertEffect(makeTestEffect({0}), -1); }},
        {"more",
         [](DocumentLayer* l) {
             l->insertEffect(makeTestEffect({0}), -1);
             l->insertEffect(makeOtherEffect({0}), -1);
             l->insertEffect(makeOtherEffect({0}), -1);
         }},
        {"otherType",
         [](DocumentLayer* l) {
             l->insertEffect(makeOtherEffect({0}), -1);
             l->insertEffect(makeOtherEffect({0}), -1);
         }},
        {"otherOrder",
         [](DocumentLayer* l) {
             l->insertEffect(makeOtherEffect({0}), -1);
             l->insertEffect(makeTestEffect({0}), -1);
         }},
        {"none", [](DocumentLayer*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.effects(f.c);
        const std::string cEffectsBefore = dumpDocument(*f.doc);
        KeyframeClipboard clipboard;
        clipboard.copyFrame(f.a, 3);
        ASSERT_TRUE(clipboard.pasteFrame(f.doc.get(), f.c, 5));
        EXPECT_EQ(cellText(f.c->frames[5]), cellText(f.a->frames[3]));
        // Each effect still has only the keyframe it was made with. In the case without effects
        // the loop has nothing to check, and the cell comparison carries the test.
        for (const ImageEffect* effect : f.c->effects) EXPECT_EQ(effect->keyframes.size(), 1u);
        EXPECT_EQ(f.doc->undoStack.undoList.count, 1);
        f.doc->undo();
        EXPECT_EQ(dumpDocument(*f.doc), cEffectsBefore);
    }
}

TEST(KeyframeClipboard, CellKindsAndEmptyCopies) {
    Fixture f;
    KeyframeClipboard clipboard;
    const std::string before = dumpDocument(*f.doc);

    // A bitmap cell does not go into a vector layer: false, and no undo step.
    clipboard.copyFrame(f.a, 3);
    EXPECT_FALSE(clipboard.canPasteInto(f.v));
    EXPECT_FALSE(clipboard.pasteFrame(f.doc.get(), f.v, 2));
    EXPECT_EQ(dumpDocument(*f.doc), before);
    EXPECT_EQ(f.doc->undoStack.undoList.count, 0);

    // A cell without data pastes into any layer and leaves the layer's data in place.
    ASSERT_EQ(f.a->frames[2].image, nullptr);
    // Frame 2 lies between the keys at 1 and 3 and has no image of its own, so the copied cell
    // carries no data whose kind could clash with the vector layer.
    clipboard.copyFrame(f.a, 2);
    ASSERT_NE(clipboard.frameCopy, nullptr);
    EXPECT_TRUE(clipboard.canPasteInto(f.v));
    const std::string vectorData = dumpFrameData(f.v->frames[0].image.get());
    EXPECT_TRUE(clipboard.pasteFrame(f.doc.get(), f.v, 0));
    EXPECT_EQ(dumpFrameData(f.v->frames[0].image.get()), vectorData);
    EXPECT_EQ(f.doc->undoStack.undoList.count, 1);

    // A frame beyond the source's cells holds the effects but no cell.
    clipboard.copyFrame(f.a, 6);
    EXPECT_EQ(clipboard.frameCopy, nullptr);
    EXPECT_EQ(clipboard.effectCopies.size(), 2u);
    EXPECT_EQ(clipboard.frameIndex, 6);
    // There is no cell to paste, so the answer is false, though pasteFrame below still returns
    // true for the same clipboard.
    EXPECT_FALSE(clipboard.canPasteInto(f.b));

    // Nothing to paste still gives one (empty) undo step.
    const std::string beforeEmpty = dumpDocument(*f.doc);
    EXPECT_TRUE(clipboard.pasteFrame(f.doc.get(), f.v, 3));
    EXPECT_EQ(dumpDocument(*f.doc), beforeEmpty);
    // The earlier paste at frame 0 of the vector layer was the first step, this empty one is the
    // second.
    EXPECT_EQ(f.doc->undoStack.undoList.count, 2);

    clipboard.clear();
    EXPECT_EQ(clipboard.frameIndex, -1);
    EXPECT_TRUE(clipboard.effectCopies.empty());
    EXPECT_FALSE(clipboard.canPasteInto(f.b));
}

TEST(KeyframeClipboard, NegativeFramesAndLayersOutsideTheTreeChangeNoEffect) {
    Fixture f;
    KeyframeClipboard clipboard;
    clipboard.copyFrame(f.a, 3);
    const std::string before = dumpDocument(*f.doc);
    // The return value is true although nothing is written, so it does not tell whether the
    // document changed.
    EXPECT_TRUE(clipboard.pasteFrame(f.doc.get(), f.b, -1));
    EXPECT_EQ(dumpDocument(*f.doc), before);
    for (const ImageEffect* effect : f.b->effects) EXPECT_EQ(effect->keyframes[0].frame, 0);

    DocumentLayer outside(std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(8, 8, 5)),
                          QMString("outside"));
    // Gives the layer a cell at frame 5, so a missing cell can't be the reason that nothing is
    // pasted.
    outside.insertFrame(5);
    // The same effect types in the same order as in A, which rules out the mismatch check as the
    // reason too.
    outside.insertEffect(makeTestEffect({0}), -1);
    outside.insertEffect(makeOtherEffect({0}), -1);
    EXPECT_TRUE(clipboard.pasteFrame(f.doc.get(), &outside, 5));
    EXPECT_EQ(outside.effects[0]->keyframes.size(), 1u);
    EXPECT_FALSE(outside.frames[5].keyImage);
    // Without a document the result is false, unlike for a layer outside the tree.
    EXPECT_FALSE(clipboard.pasteFrame(nullptr, f.b, 5));
}

// The copies belong to the clipboard: it pastes into another document after the source is gone.
TEST(KeyframeClipboard, OutlivesItsSourceDocument) {
    KeyframeClipboard clipboard;
    std::string sourceCell;
    {
        Fixture source;
        clipboard.copyFrame(source.a, 3);
        // Taken as text while the source still exists; the block's end destroys its document and
        // layers.
        sourceCell = cellText(source.a->frames[3]);
    }
    Fixture target;
    // A copy that still pointed into the source's layers would read freed memory here.
    ASSERT_TRUE(clipboard.pasteFrame(target.doc.get(), target.b, 2));
    EXPECT_EQ(cellText(target.b->frames[2]), sourceCell);
    EXPECT_EQ(keyframesAt(*target.b->effects[0], 2), 1);
    EXPECT_EQ(amountAt(*target.b->effects[0], 2), 20);
}

} // namespace
