// The edit and layer commands on model documents: undo counters and refresh steps, the clipboard
// round trip through the process's own clipboard, foreign and hostile pastes, selections, pasted
// effects from a longer layer, flips, bakes and the pixel-size step.
#include "interface/app/editcommands.h"

#include "core/document.h"
#include "core/frameimagedata.h"
#include "interface/tools/selectionarea.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/documentbuilder.h"
#include "tests/support/documentdump.h"
#include "tests/support/imagebuilder.h"
#include "tests/support/richdocument.h"
#include "tests/support/testeffect.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Runs the edit commands on documents built in memory, with every outside effect replaced by a
// hook that the test can watch. A test adds a document, which becomes the current one, runs
// commands, and then looks at the document, its undo list and the refresh counts. Copy and paste
// also go through the process's real clipboard, so a test that depends on its content puts its own
// data there first. The selection is a plain pointer that the commands ask for through a hook when
// they need it.
struct EditFixture {
    DocumentList documents;
    // A key appears only once its hook has run. An empty map therefore means that nothing was
    // refreshed, and comparing the whole map also proves that no other hook ran.
    std::map<std::string, int> calls;
    // Not owned. A test points it at a local SelectionArea, which must stay alive for as long as
    // commands are run.
    const SelectionArea* selection = nullptr;
    // Declared last because hooks() runs while the fixture is being built and takes the address of
    // documents, which must exist by then. The hooks also capture this, so a fixture must stay
    // where it was created.
    EditCommands commands{hooks()};

    EditCommandHooks hooks() {
        EditCommandHooks h;
        h.documents = &documents;
        // Reads the member at call time, so a test may set the selection after the commands have
        // been built.
        h.currentSelection = [this] { return selection; };
        h.refreshDocumentPanels = [this] { ++calls["panels"]; };
        h.refreshToolsWindow = [this] { ++calls["tools"]; };
        h.refreshForDocument = [this] { ++calls["document"]; };
        h.adoptCurrentDocument = [this] { ++calls["adopt"]; };
        h.rebuildDisplay = [this] { ++calls["rebuild"]; };
        return h;
    }
    // Takes the document out of its unique_ptr and makes it current; the returned pointer is only
    // a view of it. Adding a second document therefore moves the following commands to that one,
    // which the effects test uses to copy in one document and paste in another.
    Document* add(std::unique_ptr<Document> document) {
        documents.documents.append(document.release());
        documents.currentIndex = documents.documents.count - 1;
        return documents.currentDocument();
    }
};

// A document whose pixel size equals its canvas, so renders keep every pixel.
std::unique_ptr<Document> plainDocument(int size, int frames = 1) {
    auto document = testdoc::makeDocument(size, size, frames);
    document->pixelWidth = size;
    document->pixelHeight = size;
    return document;
}

// The layer's canonical text, as a fresh document holding a copy of it dumps it.
std::string layerDump(const DocumentLayer& layer, int frames) {
    // A clone goes into the holder, so the layer itself stays in its own document. Position and
    // siblings drop out of the text that way, and two layers can be compared wherever they sit,
    // provided both dumps use the same frame count.
    auto holder = testdoc::makeDocument(8, 8, frames);
    holder->addLayerAtPath(layer.cloneTree().release(), "");
    return dumpDocument(*holder);
}

// QImage equality also compares the pixel format, and the PNG reader picks its own format, so
// equal pictures could otherwise compare as different.
QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(EditCommandsUndo, CounterSequencesAndRefreshSteps) {
    enum Step { SAVE, UNDO, REDO, EDIT };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool modified;
    };
    // A bare count of steps is not enough to decide the modified flag. In the second case it would
    // read 1 at the save, 0 after the undo and 1 again after the new edit, although the content is
    // no longer what was saved. A redo after a saved undo is expected to count as modified too,
    // while undoing the only edit of a fresh document leaves it unmodified.
    const Case cases[] = {
        {"save, undo, redo", {EDIT, SAVE, UNDO, REDO}, true},
        {"save, undo, new edit", {EDIT, SAVE, UNDO, EDIT}, true},
        {"edit, undo", {EDIT, UNDO}, false},
    };
    for (const Case& c : cases) {
        EditFixture f;
        Document* d = f.add(plainDocument(4));
        for (Step s : c.steps) {
            if (s == SAVE) d->markSaved();
            if (s == UNDO) f.commands.undo();
            if (s == REDO) f.commands.redo();
            // A new layer serves as the edit because it is a single step that the following UNDO
            // can take back.
            if (s == EDIT) f.commands.newPixelLayerHighRes();
        }
        EXPECT_EQ(d->hasUnsavedChanges(), c.modified) << c.name;
    }
}

TEST(EditCommandsUndo, EmptyListStillReselectsSetsTheFrameAndRefreshes) {
    EditFixture f;
    Document* d = f.add(plainDocument(4, 3));
    DocumentLayer* layer = testdoc::addBitmapLayer(*d, testdoc::markedImage(4, 4, 1), "A");
    d->animation.currentFrame = 2; // only the animation knows; the layer is still at 0
    // A leftover preview entry is planted here so that the check below can see undo clear the
    // list.
    d->layerPreviews.push_back({layer, layer});
    f.commands.undo();
    EXPECT_EQ(d->getCurrentLayer(), layer);
    // Undo hands the animation's frame on to the layer even though there is no step to take back.
    EXPECT_EQ(layer->currentFrame, 2);
    EXPECT_TRUE(d->layerPreviews.empty());
    // The map has no "document" entry, so undo goes through the four narrower refreshes and not
    // through refreshForDocument. Redo is held to the same set below.
    EXPECT_EQ(f.calls, (std::map<std::string, int>{
                           {"panels", 1}, {"tools", 1}, {"adopt", 1}, {"rebuild", 1}}));
    f.calls.clear();
    f.commands.redo();
    EXPECT_EQ(f.calls, (std::map<std::string, int>{
                           {"panels", 1}, {"tools", 1}, {"adopt", 1}, {"rebuild", 1}}));
}

// With an empty list there is no current document. Each command called here has to notice that
// before it touches a layer or reaches a hook.
TEST(EditCommandsUndo, NoDocumentDoesNothing) {
    EditFixture f;
    f.commands.undo();
    f.commands.redo();
    f.commands.copy();
    f.commands.paste();
    f.commands.newVectorLayer(QMRGBColor(1, 2, 3, 255));
    f.commands.bakeProjectResolution();
    f.commands.recordPixelSizeUndo();
    EXPECT_TRUE(f.calls.empty());
}

TEST(EditCommandsClipboard, CopyThenPasteInsertsIndependentCopiesOfTheLayer) {
    registerTestEffect();
    EditFixture f;
    docfixture::Rich rich = docfixture::makeRich();
    // Only the owning pointer moves. The document object stays at its address, so rich.a remains
    // valid afterwards.
    Document* d = f.add(std::move(rich.doc));
    d->setCurrentLayer(rich.a);
    // Taken before the copy, so it also shows that neither copying nor pasting changes what the
    // layer holds.
    const std::string copied = layerDump(*rich.a, d->animation.frameCount);
    f.commands.copy();
    ASSERT_NE(f.commands.getCopiedLayer(), nullptr);

    // The clipboard holds the render both as image data and as PNG bytes.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("PNG"));
    const QImage fromPng = QImage::fromData(data->data("PNG"), "PNG");
    // The PNG bytes must decode to the very pixels the commands keep for themselves, so other
    // programs receive the same picture whichever format they ask for.
    EXPECT_EQ(argb(fromPng), f.commands.getCopiedImage());
    EXPECT_EQ(f.commands.getCopiedImage().size(), QSize(d->pixelWidth, d->pixelHeight));
    EXPECT_EQ(QGuiApplication::clipboard()->image(), f.commands.getCopiedImage());

    const int before = d->master.children.count;
    f.commands.paste();
    DocumentLayer* first = d->getCurrentLayer();
    f.commands.paste();
    DocumentLayer* second = d->getCurrentLayer();
    EXPECT_EQ(d->master.children.count, before + 2);
    ASSERT_NE(first, second);
    EXPECT_EQ(layerDump(*first, d->animation.frameCount), copied);
    EXPECT_EQ(layerDump(*second, d->animation.frameCount), copied);
    // Equal dumps would also result from shared data. Different image and effect addresses prove
    // that each paste made its own copies, so editing one layer cannot change the other.
    EXPECT_NE(first->frames[0].image.get(), second->frames[0].image.get());
    EXPECT_NE(first->effects[0], second->effects[0]);
    // One refresh for each paste; the copy adds none.
    EXPECT_EQ(f.calls["panels"], 2);

    // Two undo steps take both pastes away.
    f.commands.undo();
    f.commands.undo();
    EXPECT_EQ(d->master.children.count, before);
}

TEST(EditCommandsClipboard, CopyShowsTheEffectKeyframeOfTheCurrentFrame) {
    EditFixture f;
    Document* d = f.add(plainDocument(2, 2));
    DocumentLayer* layer =
        testdoc::addBitmapLayer(*d, testimage::solid(2, 2, {100, 0, 0, 255}), "A");
    layer->insertEffect(makeTestEffect({0, 1}), -1); // amount 10 at frame 0, 20 at frame 1
    d->setCurrentFrame(1);
    d->setCurrentLayer(layer);
    f.commands.copy();
    // The test effect adds its amount to red: 100 + 20 = 120 at frame 1 and 100 + 10 = 110 at
    // frame 0. The copied image must therefore be rendered at the document's current frame, and a
    // second copy must replace the first image.
    EXPECT_EQ(qRed(f.commands.getCopiedImage().pixel(0, 0)), 120);
    d->setCurrentFrame(0);
    f.commands.copy();
    EXPECT_EQ(qRed(f.commands.getCopiedImage().pixel(0, 0)), 110);
}

TEST(EditCommandsClipboard, ForeignImagesScaleToTheCanvas) {
    struct Case {
        int width, height;
        float scale;
    };
    // The canvas is 320 wide for 32 pixels, so one pixelated pixel covers 320 / 32 = 10 canvas
    // units, and an image that fits the canvas gets that scale. If either side is larger, the
    // image is shrunk to fit instead: 320 / 640 = 0.5. An image of exactly 320 x 320 still counts
    // as fitting and gets 10.
    const Case cases[] = {{16, 16, 10.0f}, {640, 320, 0.5f}, {320, 320, 10.0f}, {32, 640, 0.5f}};
    for (const Case& c : cases) {
        EditFixture f;
        auto document = testdoc::makeDocument(320, 320);
        document->pixelWidth = 32;
        document->pixelHeight = 32;
        Document* d = f.add(std::move(document));
        QImage image(c.width, c.height, QImage::Format_ARGB32);
        image.fill(qRgba(10, 20, 30, 255));
        QGuiApplication::clipboard()->setImage(image);
        f.commands.paste();
        DocumentLayer* layer = d->getCurrentLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->name.c_str(), kClipboardLayerName);
        const LayerTransform t = layer->getTransformAt(-1);
        EXPECT_FLOAT_EQ(t.scaleX, c.scale) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(t.scaleY, c.scale) << c.width << "x" << c.height;
        // The image keeps its own width and only the transform scales it, so no pixels are lost by
        // pasting.
        EXPECT_EQ(layer->getKeyImageAreaMax().x, float(c.width));
    }
}

TEST(EditCommandsClipboard, AnOversizedImagePastesNothingAndSaysSo) {
    EditFixture f;
    Document* d = f.add(plainDocument(8));
    // A single row is enough to exceed the limit and needs only 65537 × 4 bytes, about 256 KB.
    QImage image(65537, 1, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 255));
    QGuiApplication::clipboard()->setImage(image);
    const std::string before = dumpDocument(*d, DumpOptions{true, true});
    // Must be in place before the paste, because the message appears inside that call and is
    // answered there with index 0.
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(0);
    f.commands.paste();
    // Stops the test here if no dialog was recorded, since the next line reads the first entry.
    ASSERT_EQ(answerer.requests().size(), 1u);
    EXPECT_TRUE(answerer.requests()[0].text.contains("too large"));
    EXPECT_EQ(dumpDocument(*d, DumpOptions{true, true}), before);
    EXPECT_TRUE(f.calls.empty());
}

TEST(EditCommandsClipboard, AMalformedClipboardPastesTheLayerCopyOrNothing) {
    EditFixture f;
    Document* d = f.add(plainDocument(4));
    // The clipboard takes ownership of this object in setMimeData, so the test does not delete it.
    // The data claims to be a PNG but cannot be decoded, and no layer has been copied in this
    // fixture, so paste has nothing to fall back on.
    auto* data = new QMimeData;
    data->setData("image/png", QByteArray("\x89PNG\r\n\x1a\n garbage"));
    QGuiApplication::clipboard()->setMimeData(data);
    const int before = d->master.children.count;
    f.commands.paste(); // nothing copied yet
    EXPECT_EQ(d->master.children.count, before);
}

TEST(EditCommandsClipboard, SelectionMasksAndCropsWithPixelPreviewOnly) {
    // Canvas 8 x 8 at pixel size 4 x 4; a red layer; the square 2..6 covers pixels 1..2.
    for (bool preview : {true, false}) {
        EditFixture f;
        auto document = testdoc::makeDocument(8, 8);
        document->pixelWidth = 4;
        document->pixelHeight = 4;
        document->pixelPreview = preview;
        Document* d = f.add(std::move(document));
        DocumentLayer* layer =
            testdoc::addBitmapLayer(*d, testimage::solid(8, 8, {255, 0, 0, 255}), "A");
        d->setCurrentLayer(layer);
        SelectionArea area;
        // Selection points are in canvas units, two to a pixel here because a canvas of 8 is shown
        // with 4 pixels. The square from 2 to 6 therefore becomes pixels 1 and 2 in each
        // direction, a 2 x 2 image.
        area.setPolygons({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
        f.selection = &area;
        f.commands.copy();
        // Copying with a selection yields only an image, with or without the preview. A whole
        // layer would bring back the parts outside the selection when pasted.
        EXPECT_EQ(f.commands.getCopiedLayer(), nullptr) << preview;
        const QImage& copied = f.commands.getCopiedImage();
        if (preview) {
            ASSERT_EQ(copied.size(), QSize(2, 2));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) EXPECT_EQ(copied.pixel(x, y), qRgba(255, 0, 0, 255));
            // Pasted back, it lands at the selection's corner, one pixel per pixelated pixel.
            f.commands.paste();
            const DocumentLayer* pasted = d->getCurrentLayer();
            const LayerTransform t = pasted->getTransformAt(-1);
            // 8 / 4 = 2 canvas units per pixel, so the pasted 2 x 2 image covers 4 x 4 units, just
            // like the selection it came from.
            EXPECT_FLOAT_EQ(t.scaleX, 2.0f);
            // The image's corner (0, 0) goes where the row-vector matrix puts the origin.
            const MatrixOld m = t.toMatrix(pasted->getKeyImageCentre());
            EXPECT_FLOAT_EQ(m.m[12], 2.0f);
            EXPECT_FLOAT_EQ(m.m[13], 2.0f);
        } else {
            ASSERT_EQ(copied.size(), QSize(4, 4));
            EXPECT_EQ(copied.pixel(0, 0), qRgba(255, 0, 0, 255));
        }
    }
}

TEST(EditCommandsClipboard, MaskedCopyLeavesOutsidePixelsTransparent) {
    EditFixture f;
    Document* d = f.add(plainDocument(4));
    DocumentLayer* layer =
        testdoc::addBitmapLayer(*d, testimage::solid(4, 4, {0, 255, 0, 255}), "A");
    d->setCurrentLayer(layer);
    SelectionArea area;
    area.setPolygons({{0, 0}, {4, 0}, {0, 4}}); // the triangle holds centres with x + y < 4
    f.selection = &area;
    f.commands.copy();
    const QImage& copied = f.commands.getCopiedImage();
    // The triangle touches all four edges of the canvas, so cropping removes nothing and the alpha
    // values below come from the mask alone. Pixel centres decide: (1, 1) has its centre at 1.5 +
    // 1.5 = 3 and is inside, while (2, 2) has 2.5 + 2.5 = 5 and is outside.
    ASSERT_EQ(copied.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(copied.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(copied.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(copied.pixel(2, 2)), 0); // centre (2.5, 2.5)
    EXPECT_EQ(qAlpha(copied.pixel(1, 1)), 255);
}

TEST(EditCommandsLayers, PasteEffectsFromALongerLayerClampsAndKeepsFramesWhole) {
    registerTestEffect();
    for (bool replace : {false, true}) {
        EditFixture f;
        // The source: 10 frames, per-frame images, current frame 9, one effect, half opacity.
        Document* source = f.add(plainDocument(4, 10));
        std::vector<IntImage> images;
        // Every frame gets a different image, so the source layer really has per-frame content for
        // its ten frames.
        for (int i = 0; i < 10; ++i) images.push_back(testdoc::markedImage(4, 4, i + 1));
        DocumentLayer* from = testdoc::addPerFrameLayer(*source, images, "Long");
        from->insertEffect(makeTestEffect({0}), -1);
        // These three fields are set away from their defaults, so the paste and the later undo
        // both leave a visible trace.
        from->opacity = 0.5f;
        from->parentMasked = true;
        from->fxToChildren = false;
        source->setCurrentFrame(9);
        source->setCurrentLayer(from);
        f.commands.copy();

        // The target becomes the current document and has only three frames. The copied layer must
        // stay usable after this switch.
        Document* target = f.add(plainDocument(4, 3));
        DocumentLayer* to = testdoc::addBitmapLayer(*target, testdoc::markedImage(4, 4, 20), "T");
        to->insertEffect(makeTestEffect({0}), -1);
        target->setCurrentLayer(to);
        // Saved before the paste, so the unsaved state checked below can only come from pasting.
        target->markSaved();
        const std::string before = dumpDocument(*target);

        f.commands.pasteLayerEffects(replace);
        // Replacing drops the target's own effect and leaves the pasted one; otherwise the pasted
        // effect joins it, 1 + 1 = 2.
        EXPECT_EQ(to->effects.count, replace ? 1 : 2);
        // The source stood at frame 9, but the target's frames run from 0 to 2, so the current
        // frame is clamped to 2. Keeping 9 would index past the end of the frames.
        EXPECT_EQ(to->currentFrame, 2);
        EXPECT_TRUE(to->perFrameImages);
        // The target started with one image for the whole animation. Once it is per-frame, each
        // frame must be a key image with an image of its own, or drawing a later frame would find
        // none.
        for (int i = 0; i < to->frames.count; ++i) {
            EXPECT_TRUE(to->frames[i].keyImage) << i;
            EXPECT_NE(to->frames[i].image, nullptr) << i;
        }
        EXPECT_FLOAT_EQ(to->opacity, 0.5f);
        EXPECT_TRUE(target->hasUnsavedChanges());
        EXPECT_EQ(f.calls["panels"], 1);

        // Undo restores what the effects snapshot holds.
        f.commands.undo();
        // Fetched again because an undo may put another layer object in place, which would leave
        // the old pointer dangling.
        DocumentLayer* back = target->getCurrentLayer();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->effects.count, 1);
        EXPECT_FLOAT_EQ(back->opacity, 1.0f);
        EXPECT_FALSE(back->parentMasked);
        EXPECT_TRUE(back->fxToChildren);
        EXPECT_NE(dumpDocument(*target), before); // the per-frame flag stays, as designed
    }
}

TEST(EditCommandsLayers, PasteTransformCopiesTheSevenValuesNotThePivot) {
    EditFixture f;
    Document* d = f.add(plainDocument(4));
    DocumentLayer* from = testdoc::addBitmapLayer(*d, testdoc::markedImage(4, 4, 1), "From");
    from->setTransformKey(LayerTransform{1, 2, 3, 45, 2, 3, 1}, 0);
    d->setCurrentLayer(from);
    // Copied before the second layer exists, so the values can only come from "From".
    f.commands.copy();
    DocumentLayer* to = testdoc::addBitmapLayer(*d, testdoc::markedImage(4, 4, 2), "To");
    // A custom pivot belongs to the target's own image, so pasting a transform must leave this
    // flag set.
    to->customPivot = true;
    to->pivot = Point2f{1, 1};
    d->setCurrentLayer(to);
    const int steps = d->undoStack.undoList.count;
    f.commands.pasteLayerTransform();
    EXPECT_EQ(to->getTransformAt(-1), (LayerTransform{1, 2, 3, 45, 2, 3, 1}));
    EXPECT_TRUE(to->customPivot);
    EXPECT_EQ(d->undoStack.undoList.count, steps + 1);
    f.commands.undo();
    // The target had no transform key of its own, so undo must bring back the default transform.
    EXPECT_EQ(d->getCurrentLayer()->getTransformAt(-1), LayerTransform{});
}

TEST(EditCommandsLayers, TwoFlipsRestoreTheTransformAsTwoSteps) {
    EditFixture f;
    Document* d = f.add(plainDocument(4));
    DocumentLayer* layer = testdoc::addBitmapLayer(*d, testdoc::markedImage(4, 4, 1), "A");
    layer->setTransformKey(LayerTransform{1, 0, 0, 0, 2, 3, 1}, 0);
    d->setCurrentLayer(layer);
    const int steps = d->undoStack.undoList.count;
    // A flip negates the scale on one axis: 2 becomes -2, and a second flip gives 2 again. The
    // position and the other axis stay as they were.
    f.commands.flipLayerHorizontally();
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).scaleX, -2.0f);
    f.commands.flipLayerHorizontally();
    EXPECT_EQ(layer->getTransformAt(-1), (LayerTransform{1, 0, 0, 0, 2, 3, 1}));
    f.commands.flipLayerVertically();
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).scaleY, -3.0f);
    EXPECT_EQ(d->undoStack.undoList.count, steps + 3);
    // The first undo takes back the vertical flip and the second one the later horizontal flip.
    // What remains is the state after the first flip, with scaleX at -2; had the two horizontal
    // flips been merged into one step, it would be 2.
    f.commands.undo();
    f.commands.undo();
    EXPECT_FLOAT_EQ(d->getCurrentLayer()->getTransformAt(-1).scaleX, -2.0f);
}

TEST(EditCommandsLayers, EachBakeIsOneStepAndTheTransformBakeKeepsThePixelSize) {
    registerTestEffect();
    // The order matters: the refresh check below treats PROJECT and everything after it as a bake
    // of the whole project.
    enum Bake { LAYER, LAYER_FX, TRANSFORM, PROJECT, PROJECT_FX };
    for (Bake bake : {LAYER, LAYER_FX, TRANSFORM, PROJECT, PROJECT_FX}) {
        EditFixture f;
        docfixture::Rich rich = docfixture::makeRich();
        Document* d = f.add(std::move(rich.doc));
        d->setCurrentLayer(rich.a);
        const std::string before = dumpDocument(*d);
        const int steps = d->undoStack.undoList.count;
        switch (bake) {
        case LAYER:
            f.commands.bakeLayerResolution();
            break;
        case LAYER_FX:
            f.commands.bakeLayerResolutionWithEffects();
            break;
        case TRANSFORM:
            f.commands.bakeLayerTransform();
            break;
        case PROJECT:
            f.commands.bakeProjectResolution();
            break;
        case PROJECT_FX:
            f.commands.bakeProjectResolutionWithEffects();
            break;
        }
        EXPECT_NE(dumpDocument(*d), before) << bake;
        EXPECT_EQ(d->undoStack.undoList.count, steps + 1) << bake;
        // The transform bake has to render at the canvas size of 8, although the document's pixel
        // size is 4. Both are checked, because a pixel size raised for the render and not put back
        // would change the whole document.
        if (bake == TRANSFORM) {
            EXPECT_EQ(d->pixelWidth, 4);
            EXPECT_EQ(d->pixelHeight, 4);
            // At canvas resolution: the new layer's image has the canvas size.
            EXPECT_EQ(d->getCurrentLayer()->getKeyImageAreaMax().x, 8.0f);
        }
        // Layer bakes change one layer and refresh the tools, while project bakes affect every
        // layer and refresh for the whole document.
        EXPECT_EQ(f.calls[bake >= PROJECT ? "document" : "tools"], 1) << bake;
        // Goes straight to the document, past the commands and their hooks. The dump must then
        // match completely, which shows that the single step holds everything the bake changed.
        d->undo();
        EXPECT_EQ(dumpDocument(*d), before) << bake;
    }
}

TEST(EditCommandsLayers, BakesOfTheMasterChangeNothing) {
    EditFixture f;
    Document* d = f.add(plainDocument(4));
    testdoc::addBitmapLayer(*d, testdoc::markedImage(4, 4, 1), "A");
    d->setCurrentLayer(&d->master);
    // Makes the pixel size differ from the canvas, so a bake that did run would have something to
    // change and would show up in the dump.
    d->pixelWidth = 2;
    const std::string before = dumpDocument(*d, DumpOptions{true, true});
    f.commands.bakeLayerTransform();
    f.commands.bakeLayerResolution();
    EXPECT_EQ(dumpDocument(*d, DumpOptions{true, true}), before);
    EXPECT_TRUE(f.calls.empty());
}

TEST(EditCommandsLayers, PixelSizeStepHoldsAllFourSizes) {
    EditFixture f;
    Document* d = f.add(testdoc::makeDocument(16, 8));
    d->markSaved();
    // The starting sizes are read from the document, so the test does not depend on what
    // makeDocument chooses.
    const int pw = d->pixelWidth, ph = d->pixelHeight;
    // Records the sizes as they are now, so it has to come before the change. 16 × 0.25 then gives
    // the width of 4 expected below.
    f.commands.recordPixelSizeUndo();
    d->setPixelizeScale(0.25f);
    EXPECT_EQ(d->pixelWidth, 4);
    EXPECT_TRUE(d->hasUnsavedChanges());
    f.commands.undo();
    EXPECT_EQ(d->pixelWidth, pw);
    EXPECT_EQ(d->pixelHeight, ph);
    EXPECT_EQ(d->canvasWidth, 16);
    EXPECT_FALSE(d->hasUnsavedChanges());
    // Redo brings back 4, so undo must have kept the sizes it replaced.
    f.commands.redo();
    EXPECT_EQ(d->pixelWidth, 4);
}

TEST(EditCommandsLayers, NewLayersRefreshOnlyOnSuccess) {
    EditFixture f;
    Document* d = f.add(plainDocument(4));
    f.commands.newVectorLayer(QMRGBColor(255, 0, 0, 255));
    EXPECT_EQ(d->getCurrentLayer()->getKind(), LAYER_KIND_VECTOR);
    f.commands.newPixelLayerLowRes();
    f.commands.newPixelLayerHighRes();
    EXPECT_EQ(d->master.children.count, 3);
    // Each of the three new layers refreshes the panels and rebuilds the display once. The map
    // holds no other entry, so the tools and document hooks stay silent.
    EXPECT_EQ(f.calls, (std::map<std::string, int>{{"panels", 3}, {"rebuild", 3}}));
}
