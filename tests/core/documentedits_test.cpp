// Document edits with undo: every edit round-trips through undo and redo on a rich document,
// the stroke protocol stores only what a stroke changed, and the guards leave a document
// untouched when an edit cannot apply.
#include "core/document.h"

#include "core/frameimagedatavector.h"
#include "core/undocommands.h"
#include "std_core/graphics/intimage.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/documentinvariants.h"
#include "support/imagebuilder.h"
#include "support/richdocument.h"
#include "support/testeffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testdoc::addChildLayer;
using testdoc::markedImage;

namespace {

using docfixture::makeRich;
using docfixture::Rich;

// One edit for the round-trip test. It gets a freshly built Rich, must change its dump and must
// leave exactly one step in the undo list; the test asserts both before it calls undo.
struct EditCase {
    const char* name;
    std::function<void(Rich&)> edit;
};

// Writes three pixels straight into the current key image, without recording an undo step or
// touching the bounds, so the caller has to bracket it with the stroke calls. The current layer
// must hold a bitmap that is already expanded, because fullImage is used unchecked. Pixel (6, 6)
// stays unpainted, yet the box around (6, 7), (7, 7) and (7, 6) includes it.
void paintCorner(Document& d) {
    auto* bitmap = static_cast<FrameImageDataBitmap*>(d.getCurrentLayer()->getKeyImageData(-1));
    const std::uint8_t red[4] = {255, 0, 0, 255};
    bitmap->fullImage->setPixel(6, 7, red);
    bitmap->fullImage->setPixel(7, 7, red);
    bitmap->fullImage->setPixel(7, 6, red);
}

// The list is built on the first call and then shared. The lambdas capture nothing and reach their
// layers through the Rich argument, so one list serves each new document. A case that selects no
// layer works on the one makeRich leaves current.
const std::vector<EditCase>& editCases() {
    static const std::vector<EditCase> cases = {
        {"insertFrame", [](Rich& r) { r.doc->insertFrame(1); }},
        {"insertFrameCurrent", [](Rich& r) { r.doc->insertFrame(-1); }},
        {"deleteFrame", [](Rich& r) { r.doc->deleteFrame(1); }},
        {"deleteLastFrame", [](Rich& r) { r.doc->deleteFrame(-1); }},
        {"setFrameCountUp", [](Rich& r) { r.doc->setFrameCount(5, true); }},
        {"setFrameCountDown", [](Rich& r) { r.doc->setFrameCount(1, true); }},
        {"duplicateFrame", [](Rich& r) { r.doc->duplicateFrame(1); }},
        {"duplicateFrame0", [](Rich& r) { r.doc->duplicateFrame(0); }},
        {"moveFrame", [](Rich& r) { r.doc->moveFrame(2, 0); }},
        {"moveFrame0", [](Rich& r) { r.doc->moveFrame(0, 1); }},
        {"keyTransform", [](Rich& r) { r.doc->setLayerKey(r.c, KEY_TRANSFORM, true, true); }},
        {"keyTransformOff", [](Rich& r) { r.doc->setLayerKey(r.a, KEY_TRANSFORM, false, true); }},
        {"keyImage", [](Rich& r) { r.doc->setLayerKey(r.c, KEY_IMAGE, true, true); }},
        {"keyImageOff", [](Rich& r) { r.doc->setLayerKey(r.a, KEY_IMAGE, false, true); }},
        {"keyVisibility", [](Rich& r) { r.doc->setLayerKey(r.b, KEY_VISIBILITY, true, true); }},
        // The keyed layer is not the current one (B is).
        {"keyEffects", [](Rich& r) { r.doc->setLayerKey(r.a, KEY_EFFECTS, true, true); }},
        {"replaceFrameWithData",
         [](Rich& r) {
             // The cell brings its own image and transform keys, so the replacement has to swap in
             // both, and undo has to bring back what frame 1 of A held before.
             LayerFrame cell;
             cell.keyImage = cell.keyTransform = true;
             cell.transform.offsetY = 3.0f;
             cell.image = std::make_shared<FrameImageDataBitmap>(markedImage(8, 8, 99, 4, 4));
             r.doc->replaceLayerFrame(r.a, 1, cell);
         }},
        {"replaceFrameKeepData",
         [](Rich& r) {
             // Here only a visibility key is set and no image is assigned, so the replacement must
             // cope with a cell that carries no data.
             LayerFrame cell;
             cell.keyVisibility = true;
             cell.visible = false;
             r.doc->replaceLayerFrame(r.p, 1, cell);
         }},
        {"addLayer",
         [](Rich& r) {
             // The path lists child indices from the root down: "1 0" is the first place below the
             // second top-level layer. The new layer passes to the document with this call;
             // nothing here deletes it.
             r.doc->addLayer(
                 new DocumentLayer(std::make_shared<FrameImageDataBitmap>(markedImage(8, 8, 42)),
                                   QMString("new")),
                 QMString("1 0"));
         }},
        {"addBitmapLayer", [](Rich& r) { r.doc->addBitmapLayer(false); }},
        {"addBitmapLayerLowRes", [](Rich& r) { r.doc->addBitmapLayer(true); }},
        {"addVectorLayer", [](Rich& r) { r.doc->addVectorLayer(QMRGBColor(255, 128, 0, 255)); }},
        {"duplicateNested", [](Rich& r) { r.doc->duplicateCurrentLayer(); }},
        {"duplicateTopLevel",
         [](Rich& r) {
             // Selecting a layer adds no undo step of its own: the test still expects a single one
             // after the duplicate.
             r.doc->setCurrentLayer(r.a);
             r.doc->duplicateCurrentLayer();
         }},
        {"deleteNested", [](Rich& r) { r.doc->deleteCurrentLayer(); }},
        {"deleteTopLevel",
         [](Rich& r) {
             // A has B below it and C below B, so this delete takes a whole subtree out and one
             // undo has to bring it all back.
             r.doc->setCurrentLayer(r.a);
             r.doc->deleteCurrentLayer();
         }},
        {"moveGrandchildToTop", [](Rich& r) { r.doc->moveLayer(r.c, &r.doc->master, nullptr); }},
        {"moveAfterSibling", [](Rich& r) { r.doc->moveLayer(r.v, &r.doc->master, r.a); }},
        {"moveSubtreeIntoVector", [](Rich& r) { r.doc->moveLayer(r.a, r.v, r.v); }},
        {"resizeCanvas", [](Rich& r) { r.doc->resizeCanvas(12, 5); }},
        {"recordEffects",
         [](Rich& r) {
             r.doc->setCurrentLayer(r.a);
             // The record is taken before the changes because it has to capture the old state.
             // This one step must cover the effect list, the opacity and both flags changed below.
             r.doc->recordLayerEffectsUndo();
             r.a->clearEffects();
             r.a->opacity = 0.25f;
             r.a->parentMasked = true;
             r.a->fxToChildren = false;
         }},
        {"recordEffectsOfALayerNotCurrent",
         [](Rich& r) {
             // B is current in this case, so the layer to record is passed in. Without the
             // argument the step would be taken from the current layer and undo would miss the new
             // keyframe on A.
             r.doc->recordLayerEffectsUndo(r.a);
             r.a->effects[0]->setKeyframe(1, true, {});
         }},
        {"recordVisibility",
         [](Rich& r) {
             r.doc->recordLayerVisibilityUndo(r.p);
             // The flag is changed in the cell whose visibility key is in force at the current
             // frame, which may be an earlier cell than the current one.
             r.p->frames[r.p->visibilityKeyAt(-1)].visible = false;
         }},
        {"recordTransform",
         [](Rich& r) {
             // A single transform record has to restore the key position as well as customPivot
             // and pivot, which belong to the layer and not to a frame.
             r.doc->recordLayerTransformUndo();
             r.b->setKeyPosition(Point3f{5.0f, -1.0f, 0.0f});
             r.b->customPivot = false;
             r.b->pivot = Point2f{0.0f, 0.0f};
         }},
        {"recordVector",
         [](Rich& r) {
             // recordVectorLayerUndo takes no layer, so V has to be current before the call. The
             // cast below relies on V holding vector data.
             r.doc->setCurrentLayer(r.v);
             r.doc->recordVectorLayerUndo();
             auto* data = static_cast<FrameImageDataVector*>(r.v->getKeyImageData(-1));
             data->setShape(docfixture::triangle(1.5f));
         }},
        {"rasterizeWithChildren", [](Rich& r) { r.doc->rasterizeLayer(r.a, false, true); }},
        {"rasterizeMovingChildren", [](Rich& r) { r.doc->rasterizeLayer(r.a, false, false); }},
        {"rasterizeGrandchildWithEffects",
         [](Rich& r) { r.doc->rasterizeLayer(r.c, true, false); }},
        {"rasterizePerFrame", [](Rich& r) { r.doc->rasterizeLayer(r.p, true, true); }},
        {"bakePixelSize", [](Rich& r) { r.doc->bakePixelSize(false); }},
        {"stroke",
         [](Rich& r) {
             // The stroke calls in their required order: begin keeps the old pixels in a pending
             // command, the bounds are opened to the full image so that painting may reach any
             // pixel, the paint happens, the bounds are updated from the result, and the flush
             // moves the command to the undo list. Until that flush the undo list has no step for
             // the stroke.
             r.doc->beginImageStrokeUndo();
             r.doc->setCurrentImageBoundsToFull();
             paintCorner(*r.doc);
             r.doc->updateCurrentImageBounds();
             r.doc->flushPendingStroke();
         }},
    };
    return cases;
}

// Compares text dumps before the edit, after it, after undo and after redo. The invariants are
// checked at each stage as well, since two equal dumps say nothing about state that the dump
// leaves out.
TEST(DocumentEdits, EveryEditRoundTripsThroughUndoAndRedo) {
    registerTestEffect();
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        // Ends with the step in the redo list, then again with it in the undo list, and once
        // more pushed off the end of the history while the document lives.
        for (int ending = 0; ending < 3; ++ending) {
            // Built anew for each ending, because the edit and the history it leaves would
            // otherwise leak into the next round.
            Rich r = makeRich();
            Document& d = *r.doc;
            const std::string before = dumpDocument(d);
            c.edit(r);
            ASSERT_TRUE(documentInvariantsHold(d));
            const std::string after = dumpDocument(d);
            // Without this check an edit that did nothing would pass the whole round trip.
            ASSERT_NE(before, after) << "the edit changed nothing";
            // An edit made of several internal changes must still be one step. With two steps the
            // single undo below would stop halfway.
            ASSERT_EQ(d.undoStack.undoList.count, 1);
            d.undo();
            ASSERT_TRUE(documentInvariantsHold(d));
            EXPECT_EQ(dumpDocument(d), before);
            d.redo();
            ASSERT_TRUE(documentInvariantsHold(d));
            EXPECT_EQ(dumpDocument(d), after);
            if (ending == 0) {
                // Leaves the step undone when the document is destroyed, so whatever the step
                // holds, such as an added layer, has to be released from the redo list.
                d.undo();
                EXPECT_EQ(dumpDocument(d), before);
            } else if (ending == 2) {
                // The loop runs kMaxSteps + 1 times. With a limit of 3, the third insertion would
                // make four steps and push the tested edit out, and the fourth goes one beyond.
                // The document must stay valid once that step and what it owned are gone.
                for (int i = 0; i <= UndoStack::kMaxSteps; ++i) d.insertFrame(0);
                EXPECT_TRUE(documentInvariantsHold(d));
            }
        }
    }
}

// A refused edit must return false, leave the dump as it was and add no undo step. An empty step
// would show up to the user as an undo that does nothing.
TEST(DocumentEdits, GuardsLeaveTheDocumentUnchanged) {
    struct Guard {
        const char* name;
        // Edits without a result of their own return false here, so for them the dump and the step
        // count do the checking.
        std::function<bool(Rich&)> edit; // the edit's result
    };
    const Guard guards[] = {
        {"duplicateMaster",
         [](Rich& r) {
             r.doc->setCurrentLayer(&r.doc->master);
             return r.doc->duplicateCurrentLayer();
         }},
        {"deleteMaster",
         [](Rich& r) {
             r.doc->setCurrentLayer(&r.doc->master);
             return r.doc->deleteCurrentLayer();
         }},
        {"rasterizeMaster",
         [](Rich& r) { return r.doc->rasterizeLayer(&r.doc->master, true, true) != nullptr; }},
        {"rasterizeOutside",
         [](Rich& r) {
             // This layer lives on the stack and dies when the lambda returns, so a refused call
             // must neither keep the pointer nor take ownership of it.
             DocumentLayer outside(QMString("x"));
             return r.doc->rasterizeLayer(&outside, true, true) != nullptr;
         }},
        {"moveIntoItself", [](Rich& r) { return r.doc->moveLayer(r.a, r.a, nullptr); }},
        {"moveIntoGrandchild", [](Rich& r) { return r.doc->moveLayer(r.a, r.c, nullptr); }},
        {"moveMaster", [](Rich& r) { return r.doc->moveLayer(&r.doc->master, r.a, nullptr); }},
        {"moveDetached",
         [](Rich& r) {
             DocumentLayer outside(QMString("x"));
             return r.doc->moveLayer(&outside, &r.doc->master, nullptr);
         }},
        {"noCurrentDuplicate",
         [](Rich& r) {
             // The member is assigned directly to force a null selection. The invariant check at
             // the end of the loop therefore also runs on a document without a current layer.
             r.doc->currentLayer = nullptr;
             return r.doc->duplicateCurrentLayer();
         }},
        {"noCurrentDelete",
         [](Rich& r) {
             r.doc->currentLayer = nullptr;
             return r.doc->deleteCurrentLayer();
         }},
        {"noCurrentRecorders",
         [](Rich& r) {
             // Runs the recorders and the bounds calls of a stroke with nothing selected. None may
             // dereference the null layer, and beginImageStrokeUndo must not leave a pending
             // command, which the return value reports.
             r.doc->currentLayer = nullptr;
             r.doc->recordLayerEffectsUndo();
             r.doc->recordLayerTransformUndo();
             r.doc->recordVectorLayerUndo();
             r.doc->beginImageStrokeUndo();
             r.doc->setCurrentImageBoundsToFull();
             r.doc->updateCurrentImageBounds();
             DocumentLayer outside(QMString("x"));
             r.doc->recordLayerVisibilityUndo(&outside);
             return r.doc->pendingStrokeCommand != nullptr;
         }},
        {"keyOutsideTree",
         [](Rich& r) {
             DocumentLayer outside(QMString("x"));
             return r.doc->setLayerKey(&outside, KEY_TRANSFORM, true, true);
         }},
        {"effectsUndoOutsideTree",
         [](Rich& r) {
             DocumentLayer outside(QMString("x"));
             r.doc->recordLayerEffectsUndo(&outside);
             return false;
         }},
        {"replaceBadIndex", [](Rich& r) { return r.doc->replaceLayerFrame(r.a, 3, LayerFrame()); }},
        {"frameEditsOutOfRange",
         [](Rich& r) {
             // The document has three frames, so 3 is one past the end. duplicateFrame also
             // refuses -1, whereas insertFrame and deleteFrame accept it, which is why those two
             // are tried with -2.
             r.doc->duplicateFrame(3);
             r.doc->duplicateFrame(-1);
             r.doc->moveFrame(0, 3);
             r.doc->insertFrame(-2);
             r.doc->deleteFrame(-2);
             return false;
         }},
    };
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        Rich r = makeRich();
        const std::string before = dumpDocument(*r.doc);
        const bool result = g.edit(r);
        EXPECT_FALSE(result);
        EXPECT_EQ(dumpDocument(*r.doc), before);
        EXPECT_EQ(r.doc->undoStack.undoList.count, 0);
        if (std::string(g.name) == "deleteMaster") {
            // The guards above change the selection and still expect an equal dump, so the dump
            // cannot vouch for the current layer and it is compared separately here.
            EXPECT_EQ(r.doc->currentLayer, &r.doc->master);
        }
        EXPECT_TRUE(documentInvariantsHold(*r.doc));
    }
}

// Returns the live pixels of the current key image, not a copy, so writing through the reference
// paints the document. The expand has to come first because fullImage is dereferenced right after
// it. Callers that need a snapshot copy the result into an IntImage of their own.
IntImage& currentFull(Document& d) {
    auto* bitmap = static_cast<FrameImageDataBitmap*>(d.getCurrentLayer()->getKeyImageData(-1));
    bitmap->expand();
    return *bitmap->fullImage;
}

// Follows one stroke from begin to flush, then looks inside the stored command to see that it kept
// a small rectangle instead of the whole 8 x 8 image.
TEST(DocumentEdits, StrokeStoresOnlyTheChangedRectangle) {
    Rich r = makeRich();
    Document& d = *r.doc;
    d.setCurrentLayer(r.a);
    // A copy by value, taken before the stroke, to compare with after each undo.
    const IntImage original = currentFull(d);

    d.beginImageStrokeUndo();
    ASSERT_NE(d.pendingStrokeCommand, nullptr);
    d.setCurrentImageBoundsToFull();
    auto* bitmap = static_cast<FrameImageDataBitmap*>(r.a->getKeyImageData(-1));
    // The bounds are inclusive: an image 8 pixels wide ends at index 7.
    EXPECT_EQ(bitmap->maxX, 7);
    EXPECT_EQ(bitmap->maxY, 7);
    paintCorner(d);
    d.updateCurrentImageBounds();
    const IntImage painted = currentFull(d);
    // The pointer has to be taken before the flush, which empties pendingStrokeCommand. It stays
    // usable afterwards because the undo list then holds the command.
    auto* command = static_cast<UndoCommandDocumentLayerImage*>(d.pendingStrokeCommand.get());
    d.flushPendingStroke();
    ASSERT_EQ(d.pendingStrokeCommand, nullptr);
    ASSERT_EQ(d.undoStack.undoList.count, 1);
    // (6, 6) .. (7, 7): the bounding box of the three painted pixels.
    ASSERT_NE(command->storedImage(), nullptr);
    EXPECT_EQ(command->storedX(), 6);
    EXPECT_EQ(command->storedY(), 6);
    // The columns 6 to 7 give a width of 7 - 6 + 1 = 2, and the rows give the same height.
    EXPECT_EQ(command->storedImage()->getWidth(), 2);
    EXPECT_EQ(command->storedImage()->getHeight(), 2);

    d.undo();
    EXPECT_TRUE(testimage::samePixels(currentFull(d), original));
    d.redo();
    EXPECT_TRUE(testimage::samePixels(currentFull(d), painted));
    // The second undo shows that redo left the command able to restore the old pixels once more
    // from its small rectangle.
    d.undo();
    EXPECT_TRUE(testimage::samePixels(currentFull(d), original));
}

// The two ends of the rectangle search: with no changed pixel there is no box to cut out, and with
// changes on all edges the box is the image itself. Both must keep the full 8 x 8 copy and still
// undo and redo correctly.
TEST(DocumentEdits, StrokeKeepsTheWholeCopyWhenNothingOrEverythingChanged) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "unchanged" : "all four edges");
        Rich r = makeRich();
        Document& d = *r.doc;
        d.setCurrentLayer(r.a);
        const IntImage original = currentFull(d);
        d.beginImageStrokeUndo();
        d.setCurrentImageBoundsToFull();
        if (variant == 1) {
            const std::uint8_t blue[4] = {0, 0, 255, 255};
            // Two opposite corners are enough: the box from (0, 0) to (7, 7) touches all four
            // edges.
            currentFull(d).setPixel(0, 0, blue);
            currentFull(d).setPixel(7, 7, blue);
        }
        d.updateCurrentImageBounds();
        const IntImage painted = currentFull(d);
        auto* command = static_cast<UndoCommandDocumentLayerImage*>(d.pendingStrokeCommand.get());
        d.flushPendingStroke();
        // A stroke that changed nothing still becomes a step once it is flushed.
        ASSERT_EQ(d.undoStack.undoList.count, 1);
        EXPECT_EQ(command->storedX(), 0);
        EXPECT_EQ(command->storedImage()->getWidth(), 8);
        EXPECT_EQ(command->storedImage()->getHeight(), 8);
        d.undo();
        EXPECT_TRUE(testimage::samePixels(currentFull(d), original));
        d.redo();
        EXPECT_TRUE(testimage::samePixels(currentFull(d), painted));
    }
}

// Covers a caller that never flushes. Edits of the tree and undo itself have to flush the pending
// stroke first, or the steps would land in the undo list in the wrong order.
TEST(DocumentEdits, PendingStrokeIsFlushedBeforeTreeEditsAndUndo) {
    Rich r = makeRich();
    Document& d = *r.doc;
    d.setCurrentLayer(r.a);
    const std::string before = dumpDocument(d);
    d.beginImageStrokeUndo();
    d.setCurrentImageBoundsToFull();
    paintCorner(d);
    d.updateCurrentImageBounds();
    // The tool forgot to hand the step over; the delete must not overtake it.
    d.deleteCurrentLayer();
    EXPECT_EQ(d.pendingStrokeCommand, nullptr);
    // The stroke comes first and the delete second. The first undo then puts the layer back, and
    // the second can restore the pixels of a layer that is in the tree again.
    ASSERT_EQ(d.undoStack.undoList.count, 2);
    d.undo();
    d.undo();
    EXPECT_EQ(dumpDocument(d), before);

    // A stroke left pending and then undone: undo flushes it first.
    d.setCurrentLayer(r.a);
    // No bounds calls this time: the flush inside undo has to work on a stroke that was only begun
    // and painted.
    d.beginImageStrokeUndo();
    paintCorner(d);
    d.undo();
    EXPECT_EQ(dumpDocument(d), before);
}

TEST(DocumentEdits, StrokeOnCompactedImageExpandsBeforeWideningBounds) {
    Rich r = makeRich();
    Document& d = *r.doc;
    d.setCurrentLayer(r.a);
    auto* bitmap = static_cast<FrameImageDataBitmap*>(r.a->getKeyImageData(-1));
    // Compacting first means the image must be expanded again before its bounds are opened; full
    // bounds over a smaller stored image would point outside its pixels.
    bitmap->compact();
    ASSERT_TRUE(bitmap->isCompacted());
    d.setCurrentImageBoundsToFull();
    EXPECT_FALSE(bitmap->isCompacted());
    EXPECT_EQ(bitmap->fullImage->getWidth(), 8);
    EXPECT_EQ(bitmap->maxX, 7);
    EXPECT_TRUE(documentInvariantsHold(d));
}

// Checks where new, duplicated and restored layers end up in the child lists and which layer is
// current afterwards, as well as the transform that fits a low-resolution bitmap to the canvas.
TEST(DocumentEdits, LayerPlacementAndLowResolutionTransform) {
    Rich r = makeRich();
    Document& d = *r.doc;
    d.pixelWidth = 3; // 8 / 3 must not truncate
    d.setCurrentLayer(r.p);
    ASSERT_TRUE(d.addBitmapLayer(true));
    DocumentLayer* added = d.getCurrentLayer();
    // Just above P, which moves one index down.
    EXPECT_EQ(d.master.children.indexOf(added), 1);
    // The top level starts as V, P, A, so the new layer takes index 1 and P goes from 1 to 2.
    EXPECT_EQ(d.master.children.indexOf(r.p), 2);
    EXPECT_EQ(added->frames.count, 3);
    // The transform centres the small image and enlarges it to the canvas. With 8 x 8 and a pixel
    // size of 3 x 4 the offsets are (8 - 3) / 2 = 2.5 and (8 - 4) / 2 = 2, and the scales 8 / 3
    // and 8 / 4. Integer division would give a scaleX of 2 and leave part of the width uncovered.
    const LayerTransform& t = added->frames[0].transform;
    EXPECT_FLOAT_EQ(t.offsetX, 2.5f);
    EXPECT_FLOAT_EQ(t.offsetY, 2.0f);
    EXPECT_FLOAT_EQ(t.scaleX, 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(t.scaleY, 2.0f);
    EXPECT_EQ(added->getKeyImageAreaMax().x, 3.0f);

    // The duplicate lies just below the original, and the original stays current.
    d.setCurrentLayer(r.b);
    ASSERT_TRUE(d.duplicateCurrentLayer());
    EXPECT_EQ(d.getCurrentLayer(), r.b);
    ASSERT_EQ(r.a->children.count, 2);
    EXPECT_EQ(r.a->children[0], r.b);
    // The copy brings B's own child along, so duplicating works on the subtree.
    ASSERT_EQ(r.a->children[1]->children.count, 1);

    // Deleting the only top-level layer leaves the master current; undo restores the layer.
    auto single = testdoc::makeDocument(4, 4);
    DocumentLayer* only = testdoc::addBitmapLayer(*single, markedImage(4, 4, 2), "only");
    single->setCurrentLayer(only);
    ASSERT_TRUE(single->deleteCurrentLayer());
    EXPECT_EQ(single->getCurrentLayer(), &single->master);
    single->undo();
    ASSERT_EQ(single->master.children.count, 1);
    // Pointer identity matters because other undo steps and callers may still refer to the layer
    // by address.
    EXPECT_EQ(single->master.children[0], only); // the very same object
}

// A document keeps at least one frame, and its layers must agree with it on the count. The later
// parts check the offsets of a canvas resize and the index used by moveLayer.
TEST(DocumentEdits, FrameEditsKeepCountsConsistent) {
    auto d = testdoc::makeDocument(4, 4);
    testdoc::addBitmapLayer(*d, markedImage(4, 4, 2), "only");
    d->deleteFrame(0);
    EXPECT_EQ(d->animation.frameCount, 1);
    for (DocumentLayer* layer : d->collectLayers(true)) EXPECT_EQ(layer->frames.count, 1);

    // 32 x 32 to 40 x 30 moves every transform key by (4, -1).
    auto big = testdoc::makeDocument(32, 32, 2);
    DocumentLayer* layer = testdoc::addBitmapLayer(*big, markedImage(32, 32, 2), "l");
    layer->setKey(KEY_TRANSFORM, true, 1, true);
    // A value of its own on the second key shows that the resize adds to an offset instead of
    // overwriting it: 1 + 4 = 5.
    layer->frames[1].transform.offsetX = 1.0f;
    // The picture stays centred, so offsets change by half the growth: (40 - 32) / 2 = 4 and (30 -
    // 32) / 2 = -1. The pixel size is left alone.
    big->resizeCanvas(40, 30);
    EXPECT_FLOAT_EQ(layer->frames[0].transform.offsetX, 4.0f);
    EXPECT_FLOAT_EQ(layer->frames[0].transform.offsetY, -1.0f);
    EXPECT_FLOAT_EQ(layer->frames[1].transform.offsetX, 5.0f);
    EXPECT_EQ(big->pixelWidth, 32);

    // moveLayer's "after" is found after the moved layer has left its parent.
    Rich r = makeRich();
    // V stands before A, so taking V out shifts A from index 2 to 1. An index looked up before the
    // removal would be one too high.
    ASSERT_TRUE(r.doc->moveLayer(r.v, &r.doc->master, r.a)); // V P A -> P A V
    ASSERT_EQ(r.doc->master.children.count, 3);
    EXPECT_EQ(r.doc->master.children[2], r.v);
}

} // namespace

namespace {

using testimage::fromAscii;
using testimage::toAscii;

// Reads the image stored in this very cell, unlike currentFull, which asks for the key in force.
// The frame must therefore be an image key with bitmap data, or the pointer is null.
const IntImage& cellImage(DocumentLayer* layer, int frame) {
    auto* bitmap = static_cast<FrameImageDataBitmap*>(layer->frames[frame].image.get());
    bitmap->expand();
    return *bitmap->fullImage;
}

// L (red at (1, 1), green from its image key at 2, hidden at 1 only, opacity 0.5, one effect,
// effects before its children) with
// a child K (blue at (0, 3)). The pixel size is the canvas size, so renders are 1:1.
struct Small {
    std::unique_ptr<Document> doc = testdoc::makeDocument(4, 4, 3);
    DocumentLayer* l = nullptr;
    DocumentLayer* k = nullptr;

    Small() {
        doc->pixelWidth = doc->pixelHeight = 4;
        l = new DocumentLayer(
            std::make_shared<FrameImageDataBitmap>(fromAscii({"....", ".r..", "....", "...."})),
            QMString("L"));
        // The layer is added before its keys are set because a new layer has one cell, and the
        // keys at frames 1 and 2 need the document's three.
        doc->addLayerAtPath(l, QMString(""));
        l->setKey(KEY_IMAGE, true, 2, false);
        l->frames[2].image =
            std::make_shared<FrameImageDataBitmap>(fromAscii({"....", "....", "..g.", "...."}));
        // A visibility key holds until the next one, so hiding frame 1 alone takes a second key at
        // frame 2 that turns the layer on again.
        l->setKey(KEY_VISIBILITY, true, 1, true);
        l->frames[1].visible = false;
        l->setKey(KEY_VISIBILITY, true, 2, true);
        l->frames[2].visible = true;
        l->opacity = 0.5f;
        l->fxToChildren = false;
        l->insertEffect(makeTestEffect({0, 2}), -1);
        k = new DocumentLayer(
            std::make_shared<FrameImageDataBitmap>(fromAscii({"....", "....", "....", "b..."})),
            QMString("K"));
        l->insertChild(k, 0);
        fitFrames(k);
        doc->setCurrentLayer(l);
    }
    // Adds one cell per round until the layer has as many as the document. It is needed for K,
    // which is inserted straight into its parent and not through the document.
    void fitFrames(DocumentLayer* layer) {
        while (layer->frames.count < doc->animation.frameCount) layer->insertFrame(-1);
    }
};

TEST(DocumentEdits, RasterizeRendersEveryFrameIntoANewLayer) {
    registerTestEffect();
    Small s;
    // The second argument bakes in the effects and the third the children. With both off, the
    // effects and the opacity stay live on the new layer and the child is moved over instead of
    // drawn.
    DocumentLayer* made = s.doc->rasterizeLayer(s.l, false, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(s.doc->getCurrentLayer(), made);
    EXPECT_STREQ(made->name.c_str(), "L");
    ASSERT_EQ(made->frames.count, 3);
    EXPECT_TRUE(made->perFrameImages);
    // Rendered at opacity 1 and without the effect; the opacity and a copy of the effect stay
    // on the new layer.
    EXPECT_EQ(toAscii(cellImage(made, 0)),
              (std::vector<std::string>{"....", ".r..", "....", "...."}));
    EXPECT_EQ(toAscii(cellImage(made, 1)),
              (std::vector<std::string>{"....", "....", "....", "...."}));
    EXPECT_EQ(toAscii(cellImage(made, 2)),
              (std::vector<std::string>{"....", "....", "..g.", "...."}));
    EXPECT_FLOAT_EQ(made->opacity, 0.5f);
    // The old layer has left the tree, but it can still be read because the undo step keeps it
    // alive. Its opacity must be back at 0.5 after rendering at 1.
    EXPECT_FLOAT_EQ(s.l->opacity, 0.5f);
    EXPECT_EQ(made->effects.count, 1);
    EXPECT_FALSE(made->fxToChildren);
    EXPECT_TRUE(made->frames[1].keyVisibility);
    EXPECT_FALSE(made->frames[1].visible);
    EXPECT_TRUE(made->frames[2].keyVisibility);
    EXPECT_TRUE(made->frames[2].visible);
    // The pixels were rendered in canvas space at the canvas size, so the new layer needs just the
    // plain key at frame 0. A copied transform would be applied twice.
    EXPECT_FALSE(made->frames[1].keyTransform);
    EXPECT_EQ(made->frames[0].transform, LayerTransform());
    // The child moved below the new layer, and the old layer left the tree.
    ASSERT_EQ(made->children.count, 1);
    EXPECT_EQ(made->children[0], s.k);
    EXPECT_EQ(s.doc->master.findParentOf(s.l), nullptr);
    EXPECT_TRUE(documentInvariantsHold(*s.doc));
}

TEST(DocumentEdits, RasterizeWithChildrenAndEffectsBakesThemIn) {
    registerTestEffect();
    Small s;
    // The test effect would alter the pixels, so it is removed and the opacity is left as the
    // thing to be baked in.
    s.l->clearEffects();
    DocumentLayer* made = s.doc->rasterizeLayer(s.l, true, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->children.count, 0);
    EXPECT_EQ(made->effects.count, 0);
    // The opacity has gone into the pixels, so the layer must return to 1 or it would fade them a
    // second time.
    EXPECT_FLOAT_EQ(made->opacity, 1.0f);
    // Opacity 0.5 baked in: both the layer's pixel and its child's.
    EXPECT_NEAR(testimage::pixel8(cellImage(made, 0), 1, 1)[3], 127.5, 0.5);
    EXPECT_NEAR(testimage::pixel8(cellImage(made, 0), 0, 3)[3], 127.5, 0.5);
    // Opacity scales the alpha channel alone; the blue value keeps its full 255.
    EXPECT_EQ(testimage::pixel8(cellImage(made, 0), 0, 3)[2], 255);
}

TEST(DocumentEdits, RasterizeNestedLayerBakesItsAncestorsOpacity) {
    // The child renders through its parent's opacity, which the parent keeps as well: the
    // baked child shows half alpha on its own and a quarter under its parent.
    registerTestEffect();
    Small s;
    DocumentLayer* made = s.doc->rasterizeLayer(s.k, false, false);
    ASSERT_NE(made, nullptr);
    // The result takes K's place under L, where L's opacity of 0.5 applies to it once more: 0.5 x
    // 0.5 = 0.25.
    EXPECT_EQ(s.doc->master.findParentOf(made), s.l);
    EXPECT_NEAR(testimage::pixel8(cellImage(made, 0), 0, 3)[3], 127.5, 0.5);
}

TEST(DocumentEdits, RasterizeMagnifiesThePixelSizeOverTheCanvasAndBakeUndoes) {
    registerTestEffect();
    Small s;
    s.doc->pixelWidth = 2;
    s.doc->pixelHeight = 1;
    DocumentLayer* made = s.doc->rasterizeLayer(s.l, false, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(cellImage(made, 0).getWidth(), 2);
    EXPECT_EQ(cellImage(made, 0).getHeight(), 1);
    // A 2 x 1 render has to cover the 4 x 4 canvas: the offsets are (4 - 2) / 2 = 1 and (4 - 1) /
    // 2 = 1.5, the scales 4 / 2 = 2 and 4 / 1 = 4.
    const LayerTransform& t = made->frames[0].transform;
    EXPECT_FLOAT_EQ(t.offsetX, 1.0f);
    EXPECT_FLOAT_EQ(t.offsetY, 1.5f);
    EXPECT_FLOAT_EQ(t.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(t.scaleY, 4.0f);

    Small b;
    b.doc->pixelWidth = b.doc->pixelHeight = 2;
    // Baking shrinks the canvas itself to the pixel size, so the new images match it 1:1 and need
    // no transform. The tree keeps its shape, and the whole change is one undo step although it
    // touches the canvas and both layers.
    b.doc->bakePixelSize(false);
    EXPECT_EQ(b.doc->canvasWidth, 2);
    EXPECT_EQ(b.doc->canvasHeight, 2);
    ASSERT_EQ(b.doc->master.children.count, 1);
    DocumentLayer* top = b.doc->master.children[0];
    EXPECT_EQ(top->frames[0].transform, LayerTransform());
    ASSERT_EQ(top->children.count, 1);
    EXPECT_EQ(top->children[0]->frames[0].transform, LayerTransform());
    EXPECT_EQ(cellImage(top->children[0], 0).getWidth(), 2);
    EXPECT_EQ(b.doc->undoStack.undoList.count, 1);
}

} // namespace
