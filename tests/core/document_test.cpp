// Documents: construction sizes, layer paths (round trip and hostile texts), the current layer
// and its compaction, insertion, frames and playback order, previews and the document list.
#include "core/document.h"

#include "std_core/graphics/intimage.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/documentinvariants.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using testdoc::addBitmapLayer;
using testdoc::markedImage;

TEST(Document, ConstructionSizes) {
    struct Case {
        int width, height;
        int canvasWidth, canvasHeight, pixelWidth, pixelHeight;
    };
    // A canvas side below 1 becomes 1. The longer side then gets 32 pixels and the other keeps the
    // proportion, rounded down but at least 1: 64x16 gives 16 * 32 / 64 = 8, -5x3 becomes 1x3 and
    // gives 1 * 32 / 3 = 10, and 2000x10 would give 0, so it gets 1.
    const Case cases[] = {
        {64, 16, 64, 16, 32, 8},     {16, 64, 16, 64, 8, 32},     {100, 100, 100, 100, 32, 32},
        {2000, 10, 2000, 10, 32, 1}, {10, 2000, 10, 2000, 1, 32}, {0, 0, 1, 1, 32, 32},
        {-5, 3, 1, 3, 10, 32},       {1, 1, 1, 1, 32, 32},
    };
    for (const Case& c : cases) {
        Document d(c.width, c.height);
        EXPECT_EQ(d.canvasWidth, c.canvasWidth) << c.width << "x" << c.height;
        EXPECT_EQ(d.canvasHeight, c.canvasHeight) << c.width << "x" << c.height;
        EXPECT_EQ(d.pixelWidth, c.pixelWidth) << c.width << "x" << c.height;
        EXPECT_EQ(d.pixelHeight, c.pixelHeight) << c.width << "x" << c.height;
        EXPECT_EQ(d.master.children.count, 0);
        EXPECT_EQ(d.version, 7);
        EXPECT_TRUE(documentInvariantsHold(d));
    }

    // From an image: its size twice, one layer holding it as 8-bit RGBA, current.
    IntImage rgb(1, 1, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8);
    const std::uint8_t grey[4] = {9, 9, 9, 255};
    rgb.setPixel(0, 0, grey);
    Document d(rgb, QMString("pic"));
    // The 32-pixel rule for sized documents does not apply here: a 1x1 image keeps a pixel size of
    // 1, where Document(1, 1) gets 32.
    EXPECT_EQ(d.canvasWidth, 1);
    EXPECT_EQ(d.pixelHeight, 1);
    ASSERT_EQ(d.master.children.count, 1);
    DocumentLayer* layer = d.master.children[0];
    EXPECT_EQ(d.getCurrentLayer(), layer);
    EXPECT_STREQ(layer->name.c_str(), "pic");
    auto* data = static_cast<FrameImageDataBitmap*>(layer->frames[0].image.get());
    EXPECT_EQ(data->fullImage->getPixelFormat(), IntImage::INT_IMG_RGBA);
    EXPECT_EQ(testimage::pixel8(*data->fullImage, 0, 0), (testimage::Rgba8{9, 9, 9, 255}));
    EXPECT_TRUE(documentInvariantsHold(d));
}

TEST(Document, ParseLayerPathTexts) {
    struct Case {
        const char* text;
        std::vector<int> path;
    };
    // The result starts with 0 for the root, and each integer read adds one index. Reading stops
    // at the first word that is not a whole int, so "3 x 1" keeps {0, 3}, while "1.5" and the
    // overflowing "99999999999" leave {0}. Signs are accepted, so a negative index reaches the
    // lookup and has to be refused there.
    const Case cases[] = {
        {"3 1", {0, 3, 1}},   {"3 x 1", {0, 3}},   {"", {0}},
        {"root", {0}},        {"0 5", {0, 0, 5}},  {"-1", {0, -1}},
        {"99999999999", {0}}, {"3\t1", {0, 3, 1}}, {"3\n1", {0, 3, 1}},
        {"  2", {0, 2}},      {"3  1", {0, 3, 1}}, {"\"3\"", {0}},
        {"1.5", {0}},         {"root 1", {0}},     {"1 root", {0, 1}},
        {"2 ", {0, 2}},       {"1e2", {0}},        {"+4", {0, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLayerPath(QMString(c.text)).toStdVector(), c.path) << '"' << c.text << '"';
}

TEST(Document, LayerPathsRoundTripAndHostileTextsFindNothing) {
    auto doc = testdoc::makeDocument(8, 8);
    // A generated tree of depth 4 with 1 to 3 children per layer.
    std::mt19937 random(3);
    std::vector<DocumentLayer*> level{&doc->master};
    std::uint32_t seed = 0;
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<DocumentLayer*> next;
        // Each round gives every layer of the previous level its children, so level holds only the
        // deepest layers so far and the finished tree has four levels below the master.
        for (DocumentLayer* parent : level)
            for (unsigned n = 1 + random() % 3; n > 0; --n)
                next.push_back(testdoc::addChildLayer(*doc, parent, "t", ++seed));
        level = next;
    }
    const QMArray<DocumentLayer*> all = doc->collectLayers(true);
    // With one child per layer the tree would have only four layers below the master; this makes
    // sure the fixed seed gave one wide enough to test sibling indices.
    ASSERT_GT(all.count, 20);
    for (DocumentLayer* layer : all) {
        const QMString path = doc->getLayerPath(layer);
        EXPECT_EQ(doc->findLayer(path), layer) << path.c_str();
        EXPECT_EQ(doc->findLayerByIndexPath(parseLayerPath(path)), layer) << path.c_str();
    }
    EXPECT_STREQ(doc->getLayerPath(&doc->master).c_str(), "root");

    // A layer that is not in the tree has an empty path, which differs from the master's "root".
    DocumentLayer detached(nullptr, QMString("x"));
    EXPECT_STREQ(doc->getLayerPath(&detached).c_str(), "");
    EXPECT_EQ(doc->getLayerPath(nullptr).length(), 0);
    // These texts all parse, so the lookup itself must refuse them: an index past the children, a
    // negative one, or seven steps down in a tree of four levels.
    for (const char* text : {"0 9", "9", "-1", "0 0 0 0 0 0 0", "2147483647", "0 -2147483648"})
        EXPECT_EQ(doc->findLayer(QMString(text)), nullptr) << text;
    // Unreadable tails stop the path; what was read still names a layer.
    EXPECT_EQ(doc->findLayer(QMString("0 junk 5")), doc->master.children[0]);
    // An index path must begin with the root's 0. An empty path or one starting with 1 finds
    // nothing, even though the text "1" is valid, because parsing puts the 0 in front.
    EXPECT_EQ(doc->findLayerByIndexPath(QMArray<int>()), nullptr);
    QMArray<int> notRoot;
    notRoot.append(1);
    EXPECT_EQ(doc->findLayerByIndexPath(notRoot), nullptr);
}

TEST(Document, CurrentLayerAndCompaction) {
    auto doc = testdoc::makeDocument(16, 16);
    DocumentLayer* b = addBitmapLayer(*doc, markedImage(16, 16, 1, 3, 4, 2, 2), "b");
    DocumentLayer* a = addBitmapLayer(*doc, markedImage(16, 16, 2, 9, 1, 3, 5), "a");
    EXPECT_EQ(doc->getCurrentLayer(), a);
    IntImage before(16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    before.fill(QMDoubleColor(0, 0, 0, 0));
    // Copied while still blank, so that the drawing after compaction starts from the same
    // transparent pixels as the one before it.
    IntImage after = before;
    b->drawFrame(&before, -1, nullptr);

    doc->setCurrentLayer(a);
    auto* bData = static_cast<FrameImageDataBitmap*>(b->frames[0].image.get());
    auto* aData = static_cast<FrameImageDataBitmap*>(a->frames[0].image.get());
    // Making a current compacts the other layer's image and leaves a's own expanded for editing.
    EXPECT_TRUE(bData->isCompacted());
    EXPECT_FALSE(aData->isCompacted());
    b->drawFrame(&after, -1, nullptr);
    EXPECT_TRUE(testimage::samePixels(before, after));
    // The pivot stays in canvas coordinates although the image was cropped. From the numbers b's
    // image was made with, it is the middle of the mark: 3 + 2 / 2 = 4 and 4 + 2 / 2 = 5.
    EXPECT_EQ(b->getPivot(), (Point3f{4, 5, 0}));

    // A layer outside the tree selects the master; a layer that left the tree is no longer
    // current.
    DocumentLayer outside(nullptr, QMString("o"));
    doc->setCurrentLayer(&outside);
    EXPECT_EQ(doc->getCurrentLayer(), &doc->master);
    // With the master current, a is one of the other layers, so its image is now compacted as
    // well.
    EXPECT_TRUE(aData->isCompacted());
    doc->setCurrentLayer(b);
    // Removal only detaches b and clears the current layer; b stays alive and belongs to the test,
    // which has to delete it.
    doc->master.removeDescendant(b);
    EXPECT_EQ(doc->getCurrentLayer(), nullptr);
    delete b;
}

// The other layers' images are compacted side by side: an image shared by several cells, and
// by the current layer too, is compacted once and draws as before.
TEST(Document, CurrentLayerCompactsSharedImagesOnce) {
    auto doc = testdoc::makeDocument(16, 16, 3);
    auto shared = std::make_shared<FrameImageDataBitmap>(markedImage(16, 16, 7, 2, 3, 4, 5));
    std::vector<DocumentLayer*> layers;
    for (int l = 0; l < 24; ++l) {
        DocumentLayer* layer =
            addBitmapLayer(*doc, markedImage(16, 16, std::uint32_t(l), l % 9, l % 7, 3, 2), "l");
        // Frame 0 keeps the layer's own image, while frames 1 and 2 of all 24 layers point to the
        // same one, so 48 cells lead to a single object.
        for (int frame : {1, 2}) {
            layer->setKey(KEY_IMAGE, true, frame, false);
            layer->frames[frame].image = shared;
        }
        layers.push_back(layer);
    }
    auto render = [&](DocumentLayer* layer, int frame) {
        IntImage image(16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        image.fill(QMDoubleColor(0, 0, 0, 0));
        layer->drawFrame(&image, frame, nullptr);
        return image;
    };
    // Rendered before the layer change, layer by layer and frame by frame. The check below walks
    // the 72 images in the same order with k, so both loops must stay alike.
    std::vector<IntImage> before;
    for (DocumentLayer* layer : layers)
        for (int frame = 0; frame < 3; ++frame) before.push_back(render(layer, frame));

    doc->setCurrentLayer(layers.back());
    // The current layer uses this image too, but that does not keep it expanded: the other layers'
    // use is enough to compact it. Its origin is the x of 2 it was made with.
    EXPECT_TRUE(shared->isCompacted());
    EXPECT_EQ(shared->originX, 2);
    std::size_t k = 0;
    for (DocumentLayer* layer : layers) {
        const bool current = layer == layers.back();
        const auto* own = static_cast<FrameImageDataBitmap*>(layer->frames[0].image.get());
        // Only an image held by the current layer alone stays expanded.
        EXPECT_EQ(own->isCompacted(), !current);
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_TRUE(testimage::samePixels(render(layer, frame), before[k++]));
    }
}

TEST(Document, InsertLayersByPath) {
    auto doc = testdoc::makeDocument(8, 8, 3);
    DocumentLayer* a = addBitmapLayer(*doc, markedImage(8, 8, 1), "a");
    DocumentLayer* b = addBitmapLayer(*doc, markedImage(8, 8, 2), "b", "0");
    // b went to the current layer's path: above a, which moved down.
    EXPECT_EQ(doc->master.children[0], b);
    EXPECT_EQ(doc->master.children[1], a);
    // The last number of a path is the position among the parent's children and those before it
    // name the parent: "1 0" means first child of a, which b pushed to index 1.
    DocumentLayer* c = addBitmapLayer(*doc, markedImage(8, 8, 3), "c", "1 0");
    EXPECT_EQ(a->children[0], c);
    DocumentLayer* d = addBitmapLayer(*doc, markedImage(8, 8, 4), "d", "1 9"); // appended
    EXPECT_EQ(a->children[1], d);
    // A path without a usable parent falls back to the top of the master instead of failing. Since
    // e, f and g each go in at index 0, the last one added comes first: g, f, e, then b and a.
    DocumentLayer* e = addBitmapLayer(*doc, markedImage(8, 8, 5), "e", "7 0"); // no parent
    DocumentLayer* f = addBitmapLayer(*doc, markedImage(8, 8, 6), "f", "root");
    DocumentLayer* g = addBitmapLayer(*doc, markedImage(8, 8, 7), "g", "x");
    EXPECT_EQ(doc->master.children[0], g);
    EXPECT_EQ(doc->master.children[1], f);
    EXPECT_EQ(doc->master.children[2], e);
    EXPECT_EQ(doc->getCurrentLayer(), g);
    // Layers made from a single image are filled up to the document's three frames wherever they
    // were inserted.
    for (DocumentLayer* layer : doc->collectLayers(false)) EXPECT_EQ(layer->frames.count, 3);

    // addLayerAtPath trims a longer layer to the frame count.
    auto* longer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(markedImage(8, 8, 8)),
                                     QMString("long"));
    // Inserting at index 6 fills the gap before it, so the layer reaches seven frames and has to
    // be cut to three. The document takes the layer over, so the test does not delete it.
    longer->insertFrame(6);
    doc->addLayerAtPath(longer, QMString(""));
    EXPECT_EQ(longer->frames.count, 3);
    EXPECT_TRUE(documentInvariantsHold(*doc));
}

TEST(Document, PlaybackFrames) {
    struct Case {
        int frameCount, style, start, end;
        std::vector<int> frames;
    };
    // Ping-pong repeats neither end, so that a loop does not show a frame twice in a row: five
    // frames give 2 * 5 - 2 = 8 entries. A start of -1 or past the last frame counts as 0, but the
    // end is compared with the start as given: for 10..3 the end rises to 10 and is cut to 4,
    // which gives 0 to 4 and not 0 to 3. An unknown style plays nothing.
    const Case cases[] = {
        {5, ANIMATION_PING_PONG, -1, -1, {0, 1, 2, 3, 4, 3, 2, 1}},
        {5, ANIMATION_BACKWARD, 1, 3, {3, 2, 1}},
        {5, ANIMATION_FORWARD, 3, 1, {3}},
        {5, ANIMATION_FORWARD, -1, -1, {0, 1, 2, 3, 4}},
        {4, ANIMATION_PING_PONG, 0, 3, {0, 1, 2, 3, 2, 1}},
        {1, ANIMATION_PING_PONG, -1, -1, {0}},
        {2, ANIMATION_PING_PONG, -1, -1, {0, 1}},
        // A custom end before the start ends at the start, never beyond the last frame.
        {5, ANIMATION_FORWARD, 10, 3, {0, 1, 2, 3, 4}},
        {5, ANIMATION_BACKWARD, 7, 2, {4, 3, 2, 1, 0}},
        {5, ANIMATION_FORWARD, 9, 9, {0, 1, 2, 3, 4}},
        // End 0 with a later start: empty.
        {5, ANIMATION_FORWARD, 3, 0, {}},
        {5, ANIMATION_PING_PONG, 3, 0, {}},
        {5, ANIMATION_FORWARD, 0, 0, {0}},
        {5, 7, -1, -1, {}},
        {5, -1, -1, -1, {}},
    };
    for (const Case& c : cases) {
        DocumentAnimation a;
        a.frameCount = c.frameCount;
        a.animationStyle = c.style;
        a.customStartFrame = c.start;
        a.customEndFrame = c.end;
        EXPECT_EQ(a.playbackFrames().toStdVector(), c.frames)
            << c.frameCount << " style " << c.style << " " << c.start << ".." << c.end;
    }
}

TEST(Document, FramesAndSpeed) {
    auto doc = testdoc::makeDocument(8, 8, 4);
    DocumentLayer* a = addBitmapLayer(*doc, markedImage(8, 8, 1), "a");
    // Speeds below 0.01 are raised to it, so the rate is never zero or negative. NaN needs its own
    // care, as it compares false with every number and would pass a plain less-than test.
    for (float fps : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.005f}) {
        doc->setFramesPerSecond(fps);
        EXPECT_EQ(doc->animation.framesPerSecond, 0.01f) << fps;
    }
    doc->setFramesPerSecond(12.5f);
    EXPECT_EQ(doc->animation.framesPerSecond, 12.5f);

    // The frame is limited to the last one, 3, and passed on to the layers and the master, which
    // hold their own copy of it.
    doc->setCurrentFrame(9);
    EXPECT_EQ(doc->animation.currentFrame, 3);
    EXPECT_EQ(a->currentFrame, 3);
    EXPECT_EQ(doc->master.currentFrame, 3);
    // Steps count from the current frame and stop at the ends without wrapping: 3 - 2 = 1, then 1
    // - 5 gives 0. The extreme int steps must stop there too.
    EXPECT_EQ(doc->stepFrame(-2), 1);
    EXPECT_EQ(doc->stepFrame(-5), 0);
    EXPECT_EQ(doc->stepFrame(std::numeric_limits<int>::max()), 3);
    EXPECT_EQ(doc->stepFrame(std::numeric_limits<int>::min()), 0);

    // Inserting at index 6 into four frames extends them to seven, indices 0 to 6.
    doc->animation.insertFrameInLayers(6, doc->collectLayers(true));
    EXPECT_EQ(doc->animation.frameCount, 7);
    EXPECT_EQ(a->frames.count, 7);
    // This lengthens a alone, to ten frames, and leaves the document uneven; equalizing then
    // brings the others up to the longest layer and does not cut a.
    a->insertFrame(9);
    doc->equalizeFrameCounts();
    EXPECT_EQ(doc->animation.frameCount, 10);
    EXPECT_EQ(doc->master.frames.count, 10);
    EXPECT_TRUE(documentInvariantsHold(*doc));

    struct Scale {
        float scale;
        int width, height;
    };
    // Each result is the 100x50 canvas times the scale, limited to 1 up to the largest int. The
    // limit has to come before the conversion, because turning a float outside int's range, or
    // NaN, into an int is undefined.
    const Scale scales[] = {{0.5f, 50, 25},
                            {0.0f, 1, 1},
                            {2.0f, 200, 100},
                            {std::numeric_limits<float>::quiet_NaN(), 1, 1},
                            {1e30f, 2147483647, 2147483647}};
    Document sized(100, 50);
    // The cases share one document, which shows that scales do not build on each other: 2.0 gives
    // 200x100 although the case before left 1x1.
    for (const Scale& s : scales) {
        sized.setPixelizeScale(s.scale);
        EXPECT_EQ(sized.pixelWidth, s.width) << s.scale;
        EXPECT_EQ(sized.pixelHeight, s.height) << s.scale;
    }
    EXPECT_EQ(paletteFileTypes(), (std::vector<std::string>{"snp", "png", "gif", "tif", "tiff"}));
}

TEST(Document, PreviewsAreNotOwned) {
    // Both previews are declared outside the block so that they outlive the document. If it
    // deleted the one it still lists at its end, reading the name afterwards and the unique_ptr's
    // own delete would touch freed memory.
    auto preview = std::make_unique<DocumentLayer>(nullptr, QMString("preview"));
    auto other = std::make_unique<DocumentLayer>(nullptr, QMString("other"));
    {
        auto doc = testdoc::makeDocument(8, 8);
        DocumentLayer* a = addBitmapLayer(*doc, markedImage(8, 8, 1), "a");
        DocumentLayer* b = addBitmapLayer(*doc, markedImage(8, 8, 2), "b");
        // A preview and a layer each occur in at most one pair. The list goes from (preview, a) to
        // (preview, b) to (other, b), and only the next call, which shares neither side, makes it
        // two.
        doc->setLayerPreview(preview.get(), a);
        doc->setLayerPreview(preview.get(), b); // same preview: replaced
        ASSERT_EQ(doc->layerPreviews.size(), 1u);
        EXPECT_EQ(doc->layerPreviews[0].second, b);
        doc->setLayerPreview(other.get(), b); // same layer: replaced
        ASSERT_EQ(doc->layerPreviews.size(), 1u);
        doc->setLayerPreview(preview.get(), a);
        EXPECT_EQ(doc->layerPreviews.size(), 2u);
        doc->removeLayerPreview(preview.get());
        ASSERT_EQ(doc->layerPreviews.size(), 1u);
        EXPECT_EQ(doc->layerPreviews[0].first, other.get());
        doc->cachedComposite = std::make_unique<IntImage>(4, 4, 0, 0);
        doc->cacheTag = 3;
        // Clearing drops the image and resets the tag to -1 together, so that an old tag cannot
        // vouch for a composite that is gone.
        doc->clearCachedComposite();
        EXPECT_EQ(doc->cachedComposite, nullptr);
        EXPECT_EQ(doc->cacheTag, -1);
        doc->cachedComposite = std::make_unique<IntImage>(4, 4, 0, 0);
        // The document ends with a preview pair, a cache, a pending command and undo steps.
        doc->pendingStrokeCommand = std::make_unique<UndoCommandLambda>(nullptr, nullptr, nullptr);
        doc->undoStack.add(new UndoCommandLambda(nullptr, nullptr, nullptr));
    }
    EXPECT_STREQ(other->name.c_str(), "other");
}

TEST(DocumentList, CurrentDocumentFollowsTheIndex) {
    DocumentList list;
    EXPECT_EQ(list.currentDocument(), nullptr);
    EXPECT_EQ(list.backgroundColor, QMRGBColor(0, 0, 0, 255));
    Document* first = list.addDocument(10, 10);
    EXPECT_EQ(list.currentDocument(), first);
    Document* second = list.addDocument(20, 5);
    EXPECT_EQ(list.currentIndex, 1);
    EXPECT_EQ(list.currentDocument(), second);
    // The pixel size follows the constructor's rule: 5 * 32 / 20 = 8.
    EXPECT_EQ(second->pixelHeight, 8);
    // currentIndex is a plain field that can be set out of range; the lookup then gives null
    // rather than the nearest document.
    list.currentIndex = 5;
    EXPECT_EQ(list.currentDocument(), nullptr);
    list.currentIndex = 0;
    EXPECT_EQ(list.currentDocument(), first);
    list.clear();
    // Index 0 is also the value for an empty list, so callers must test the document for null and
    // not the index.
    EXPECT_EQ(list.currentIndex, 0);
    EXPECT_EQ(list.currentDocument(), nullptr);
    list.setBackgroundColor(QMRGBColor(1, 2, 3, 4));
    EXPECT_EQ(list.backgroundColor, QMRGBColor(1, 2, 3, 4));
}

TEST(Document, DumpIgnoresCompactionAndSeesEdits) {
    auto doc = testdoc::makeDocument(12, 12, 2);
    DocumentLayer* a = addBitmapLayer(*doc, markedImage(12, 12, 1, 2, 3, 4, 2), "a");
    addBitmapLayer(*doc, markedImage(12, 12, 2, 5, 5), "b");
    const std::string expanded = dumpDocument(*doc);
    // Selecting the master compacts both layers' images. The dump must not change, or comparing
    // documents would report a mere change of selection as an edit.
    doc->setCurrentLayer(&doc->master);
    EXPECT_EQ(dumpDocument(*doc), expanded);
    // b was added later and took index 0, so a is found at index 1.
    EXPECT_NE(expanded.find("layer [1] \"a\""), std::string::npos) << expanded;
    a->opacity = 0.5f;
    EXPECT_NE(dumpDocument(*doc), expanded);
    // The opacity is put back so that the last difference can come only from the pixel.
    a->opacity = 1.0f;
    auto* data = static_cast<FrameImageDataBitmap*>(a->frames[0].image.get());
    // The image was compacted above, so it is expanded before a pixel is set by canvas
    // coordinates; (11, 11) lies outside the marked area.
    data->expand();
    const std::uint8_t dot[4] = {1, 1, 1, 1};
    data->fullImage->setPixel(11, 11, dot);
    EXPECT_NE(dumpDocument(*doc), expanded);
}

TEST(Document, ModifiedFlagBesideTheUndoCounter) {
    auto doc = testdoc::makeDocument(4, 4);
    DumpOptions withEditState;
    withEditState.includeEditState = true;
    EXPECT_FALSE(doc->hasUnsavedChanges());

    doc->markModified();
    EXPECT_TRUE(doc->hasUnsavedChanges());
    // An edit without undo sets only the flag and leaves the counter at 0, so neither of them
    // alone tells whether the document is saved.
    EXPECT_NE(dumpDocument(*doc, withEditState).find("counter 0 modified"), std::string::npos);
    doc->markSaved();
    EXPECT_FALSE(doc->hasUnsavedChanges());

    // An undo step and its undo bring the counter back to 0, but not an edit without undo.
    doc->markModified();
    doc->addBitmapLayer(false);
    doc->undo();
    EXPECT_EQ(doc->undoStack.changeCounter, 0);
    EXPECT_TRUE(doc->hasUnsavedChanges());
    doc->redo();
    // Saving here, with the added layer redone, makes that state the saved one. The undo that
    // follows leaves it again, and since the flag is false by then, it is the counter that reports
    // the change.
    doc->markSaved();
    EXPECT_FALSE(doc->hasUnsavedChanges());
    EXPECT_EQ(dumpDocument(*doc, withEditState).find("modified"), std::string::npos);
    doc->undo();
    EXPECT_TRUE(doc->hasUnsavedChanges());
    EXPECT_FALSE(doc->modifiedWithoutUndo);
}
