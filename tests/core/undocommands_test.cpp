// Undo commands built directly: each exchange alternates the document between its two states
// exactly, and each owns what it holds, whether it dies in the undo list, the redo list or by
// falling off the history (run under the leak and address sanitizers).
#include "core/undocommands.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "std_core/graphics/intimage.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/documentinvariants.h"
#include "support/richdocument.h"
#include "support/testeffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using docfixture::makeRich;
using docfixture::Rich;

namespace {

// One row of the table that drives the exchange test. record gets a freshly built document, makes
// its change and hands back a command that is on no stack yet; the caller adds it and so passes on
// ownership.
struct CommandCase {
    const char* name;
    // Builds the command before the change, makes the change and returns the command.
    std::function<UndoCommand*(Rich&)> record;
};

// Takes A (with B and C below it) out of the tree and puts a new layer N in its place; with
// keepChildren B stays under A outside the tree, as when a layer is rasterised with them.
UndoCommand* replaceA(Rich& r, bool keepChildren) {
    Document& d = *r.doc;
    auto* command = new UndoCommandAddDeleteMultiLayers(&d);
    // The path has to be read while A is still in the tree, because the replacement goes in at
    // that same place after A has been removed.
    const QMString path = d.getLayerPath(r.a);
    d.master.removeDescendant(r.a);
    auto* replacement = new DocumentLayer(
        std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(8, 8, 77)), QMString("N"));
    if (!keepChildren) {
        for (DocumentLayer* child : r.a->children) replacement->insertChild(child, -1);
        // Empties A's list once N has taken the children. Otherwise B would be listed under both A
        // and N.
        r.a->children.release();
    }
    d.addLayerAtPath(replacement, path);
    return command;
}

// The table is built once, on the first call. Its lambdas capture nothing and work on the Rich
// they are given, so the rows can be run repeatedly on different documents.
const std::vector<CommandCase>& commandCases() {
    static const std::vector<CommandCase> cases = {
        {"animation",
         [](Rich& r) {
             auto* command = new UndoCommandAnimationChange(r.doc.get());
             for (DocumentLayer* layer : r.doc->collectLayers(true)) layer->removeFrame(0);
             r.p->setPerFrameImages(false, false);
             r.doc->equalizeFrameCounts();
             r.doc->animation.frameCount = 2;
             // Frame 0 is valid whichever frame was current before, so shortening the animation
             // cannot leave the current index past the end.
             r.doc->setCurrentFrame(0);
             return command;
         }},
        {"image",
         [](Rich& r) {
             auto* command = new UndoCommandDocumentLayerImage(r.c, r.doc.get());
             auto* data = static_cast<FrameImageDataBitmap*>(r.c->getKeyImageData(-1));
             data->expand();
             const std::uint8_t green[4] = {0, 255, 0, 255};
             data->fullImage->setPixel(2, 5, green);
             // setPixel writes straight to the image, past the layer data that keeps the bounds,
             // so the bounds are recomputed by hand.
             data->updateContentBounds();
             return command;
         }},
        {"vector",
         [](Rich& r) {
             auto* command = new UndoCommandDocumentLayerVector(r.v, r.doc.get());
             static_cast<FrameImageDataVector*>(r.v->getKeyImageData(-1))
                 ->setShape(docfixture::triangle(2.0f));
             return command;
         }},
        {"effects",
         [](Rich& r) {
             auto* command = new UndoCommandDocumentLayerEffects(r.a, r.doc.get());
             r.a->insertEffect(makeTestEffect({0, 1}), 0);
             // The insertion at 0 moved the layer's earlier effect to index 1. Undo must therefore
             // restore the list, a flag inside an effect that was already there, and the two plain
             // layer fields below.
             r.a->effects[1]->keyframes[0].enabled = false;
             r.a->opacity = 0.75f;
             r.a->fxToChildren = false;
             return command;
         }},
        {"deleteLayer",
         [](Rich& r) {
             auto* command = new UndoCommandAddDeleteDocumentLayer(r.doc.get());
             command->setLayerPath(r.doc->getLayerPath(r.b));
             // The removed layer goes to the command, which holds it while it is out of the tree.
             // Its path was stored first, since a detached layer has no place to look up.
             command->holdLayer(r.doc->master.removeDescendant(r.b));
             return command;
         }},
        {"addLayer",
         [](Rich& r) {
             auto* layer = new DocumentLayer(
                 std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(8, 8, 9)),
                 QMString("added"));
             r.doc->addLayerAtPath(layer, QMString("2 1"));
             // This command is built after the change and is given no layer to hold: the new layer
             // sits in the tree until undo takes it out.
             auto* command = new UndoCommandAddDeleteDocumentLayer(r.doc.get());
             command->setLayerPath(r.doc->getLayerPath(layer));
             return command;
         }},
        {"multiKeepChildren", [](Rich& r) { return replaceA(r, true); }},
        {"multiMoveChildren", [](Rich& r) { return replaceA(r, false); }},
        {"reorder",
         [](Rich& r) {
             auto* command = new UndoCommandReorderLayers(r.doc.get());
             r.doc->master.removeDescendant(r.b);
             // B is detached before it is inserted under V, so it is never in two child lists, and
             // C travels with it. Moving P as well makes undo restore two moves at once.
             r.v->insertChild(r.b, 0);
             r.doc->master.removeDescendant(r.p);
             r.doc->master.insertChild(r.p, -1);
             return command;
         }},
        {"transform",
         [](Rich& r) {
             auto* command = new UndoCommandDocumentLayerTransform(r.a, r.doc.get(), 1);
             LayerTransform t = r.a->getTransformAt(1);
             t.scaleX = 3.0f;
             t.offsetY = -4.0f;
             r.a->setTransformKey(t, 1);
             // The pivot fields belong to the layer and not to the key at frame 1, so the command
             // has to bring back both kinds of state.
             r.a->customPivot = true;
             r.a->pivot = Point2f{1.0f, 1.0f};
             return command;
         }},
        {"visibility",
         [](Rich& r) {
             r.doc->setCurrentFrame(2);
             // The command is given no frame number, so frame 2 is made current first, and frame 2
             // is the one changed below.
             auto* command = new UndoCommandDocumentLayerVisibility(r.p, r.doc.get());
             r.p->frames[2].visible = true;
             return command;
         }},
        {"pixelizeLevel",
         [](Rich& r) {
             auto* command = new UndoCommandDocumentPixelizeLevel(r.doc.get());
             r.doc->pixelWidth = 2;
             r.doc->canvasHeight = 16;
             return command;
         }},
    };
    return cases;
}

TEST(UndoCommands, EachExchangeAlternatesTheDocumentExactly) {
    registerTestEffect();
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        // The ending decides where the command dies: 0 leaves it in the redo list, 1 in the undo
        // list, and 2 pushes it off the history. Each run needs its own document because the
        // previous one was changed.
        for (int ending = 0; ending < 3; ++ending) {
            Rich r = makeRich();
            Document& d = *r.doc;
            // The visibility case selects frame 2 itself. Selecting it before the first dump keeps
            // that selection from counting as part of the change to be undone.
            if (std::string(c.name) == "visibility") d.setCurrentFrame(2);
            const std::string before = dumpDocument(d);
            UndoCommand* command = c.record(r);
            const std::string after = dumpDocument(d);
            // A case that changed nothing would pass all the comparisons below without testing
            // anything.
            ASSERT_NE(before, after);
            ASSERT_TRUE(d.undoStack.add(command));
            EXPECT_EQ(dumpDocument(d), after) << "commit changed the document";
            // The second round catches a command that gives away or spoils its held state during
            // the first exchange.
            for (int round = 0; round < 2; ++round) {
                d.undo();
                ASSERT_TRUE(documentInvariantsHold(d));
                EXPECT_EQ(dumpDocument(d), before);
                d.redo();
                ASSERT_TRUE(documentInvariantsHold(d));
                EXPECT_EQ(dumpDocument(d), after);
            }
            if (ending == 0) {
                d.undo(); // dies in the redo list
            } else if (ending == 2) {
                // The bound is inclusive, so a limit of 20 gives 21 insertions. The command under
                // test is the oldest step and drops out while the document is still alive.
                for (int i = 0; i <= UndoStack::kMaxSteps; ++i) d.insertFrame(0);
                EXPECT_TRUE(documentInvariantsHold(d));
            }
        }
    }
}

TEST(UndoCommands, MultiLayerUndoRestoresTheGrandchildOnce) {
    Rich r = makeRich();
    Document& d = *r.doc;
    d.undoStack.add(replaceA(r, true));
    d.undo();
    ASSERT_EQ(r.a->children.count, 1);
    ASSERT_EQ(r.b->children.count, 1);
    EXPECT_EQ(r.b->children[0], r.c);
    EXPECT_EQ(r.c->children.count, 0);
    // Counts by pointer, adding 1 for each match. A command that put back A's subtree and then C
    // separately would give 2.
    int seen = 0;
    for (DocumentLayer* layer : d.collectLayers(false)) seen += layer == r.c;
    EXPECT_EQ(seen, 1);
    d.redo();
    d.undo();
    d.redo();
    // Confirms that A is outside the tree, so the command is its owner when the history is flushed
    // below.
    EXPECT_EQ(d.master.findParentOf(r.a), nullptr);
    // The command falls off the history while it owns A, B and C.
    for (int i = 0; i <= UndoStack::kMaxSteps; ++i) d.insertFrame(0);
    EXPECT_TRUE(documentInvariantsHold(d));
}

TEST(UndoCommands, ImageCommandKeepsTheWholeCopyAfterASizeChange) {
    Rich r = makeRich();
    Document& d = *r.doc;
    auto* command = new UndoCommandDocumentLayerImage(r.c, &d);
    auto* data = static_cast<FrameImageDataBitmap*>(r.c->getKeyImageData(-1));
    data->expand();
    // Assigning the new 4x4 image destroys the old one, so the command can only report width 8
    // below from a copy of its own.
    data->fullImage = std::make_unique<IntImage>(4, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    data->fullImage->fill(QMDoubleColor(0, 0, 0, 0));
    data->updateContentBounds();
    d.undoStack.add(command);
    ASSERT_NE(command->storedImage(), nullptr);
    EXPECT_EQ(command->storedImage()->getWidth(), 8);
    EXPECT_EQ(command->storedX(), 0);
}

TEST(UndoCommands, EffectsAndVisibilityCommandsOutsideTheTreeDoNothing) {
    Rich r = makeRich();
    Document& d = *r.doc;
    DocumentLayer outside(QMString("x"));
    outside.insertEffect(makeTestEffect({0}), -1);
    const std::string before = dumpDocument(d);
    d.undoStack.add(new UndoCommandDocumentLayerEffects(&outside, &d));
    d.undoStack.add(new UndoCommandDocumentLayerVisibility(&outside, &d));
    d.undo();
    d.undo();
    EXPECT_EQ(dumpDocument(d), before);
    // Guards against a command that cannot find its layer and applies the held effect to the root
    // instead.
    EXPECT_EQ(d.master.effects.count, 0);
}

TEST(UndoCommands, VisibilityExchangesRatherThanInverts) {
    Rich r = makeRich();
    Document& d = *r.doc;
    // Recorded as visible, set visible again: undo must leave it visible.
    ASSERT_TRUE(r.a->getVisibilityAt(-1));
    d.undoStack.add(new UndoCommandDocumentLayerVisibility(r.a, &d));
    // Nothing changed since recording, so both states are visible. A command that merely flipped
    // the flag would hide the layer here.
    d.undo();
    EXPECT_TRUE(r.a->getVisibilityAt(-1));
    d.redo();
    EXPECT_TRUE(r.a->getVisibilityAt(-1));
}

TEST(UndoCommands, VectorUndoRecomputesBounds) {
    Rich r = makeRich();
    Document& d = *r.doc;
    auto* data = static_cast<FrameImageDataVector*>(r.v->getKeyImageData(-1));
    const Point3f oldMax = data->boundsMax;
    // Added before the shape changes, unlike the table cases. Undo still works because the old
    // shape is held from the start and exchanged later.
    d.undoStack.add(new UndoCommandDocumentLayerVector(r.v, &d));
    data->setShape(docfixture::triangle(1.0f));
    ASSERT_NE(data->boundsMax.x, oldMax.x);
    d.undo();
    // Reads through the pointer taken at the start, so the test also relies on undo changing this
    // object's contents and not replacing the object.
    EXPECT_FLOAT_EQ(data->boundsMax.x, oldMax.x);
}

// Keeps the colours in the order they arrive, so the test can check both the values and the number
// of calls.
class FakeSink : public BackgroundColorSink {
public:
    std::vector<QMRGBColor> shown;
    void showBackgroundColor(const QMRGBColor& color) override { shown.push_back(color); }
};

bool sameColor(const QMRGBColor& a, const QMRGBColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(UndoCommands, BackgroundColorReachesTheListAndTheSink) {
    DocumentList list;
    Document* d = list.addDocument(4, 4);
    FakeSink sink;
    const QMRGBColor oldColor(10, 20, 30, 255);
    // Differs from the old colour in all four channels, alpha included, so losing any one of them
    // would show.
    const QMRGBColor newColor(200, 100, 50, 128);
    list.setBackgroundColor(oldColor);
    // Recorded before the list takes the new colour.
    auto* command = new UndoCommandBackgroundColor(list.backgroundColor, &list, &sink);
    list.setBackgroundColor(newColor);
    d->undoStack.add(command);
    // Adding the command must not notify the sink; undo and redo then add one call each.
    EXPECT_TRUE(sink.shown.empty());
    d->undo();
    EXPECT_TRUE(sameColor(list.backgroundColor, oldColor));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(sameColor(sink.shown[0], oldColor));
    d->redo();
    EXPECT_TRUE(sameColor(list.backgroundColor, newColor));
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_TRUE(sameColor(sink.shown[1], newColor));

    // Without a sink only the list changes.
    UndoCommandBackgroundColor unbound(oldColor, &list, nullptr);
    // Called directly, without a stack or a commit. The list holds the new colour at this point,
    // so the exchange brings the old one back.
    unbound.undo();
    EXPECT_TRUE(sameColor(list.backgroundColor, oldColor));
}

TEST(UndoCommands, RebuildKeepsTheCurrentLayerOrFallsBackToTheRoot) {
    Rich r = makeRich();
    Document& d = *r.doc;
    QMArray<DocumentLayer*> layers = d.collectLayers(false);
    std::vector<QMString> paths;
    // paths[i] belongs to layers[i]. Both are taken before the move and together describe the tree
    // to rebuild.
    for (DocumentLayer* layer : layers) paths.push_back(d.getLayerPath(layer));
    const std::string before = dumpDocument(d);
    d.master.removeDescendant(r.c);
    // Moving C from under B to the front of the root also shifts the root's other children, so
    // more than one path is out of date.
    d.master.insertChild(r.c, 0);
    rebuildLayerTree(&d, layers, paths);
    EXPECT_EQ(dumpDocument(d), before);
    EXPECT_EQ(d.getCurrentLayer(), r.b);

    d.setCurrentLayer(r.c);
    // Clears the field directly, so the rebuild finds no current layer to keep and has to choose
    // the root.
    d.currentLayer = nullptr;
    rebuildLayerTree(&d, layers, paths);
    EXPECT_EQ(d.getCurrentLayer(), &d.master);
}

} // namespace
