// Layers and frames: keys and normalisation, frame edits with effect keyframes, interpolated
// transforms and the fixed points of the transform tools, copies and the tree walks, and a
// random sequence of edits that must keep every invariant.
#include "core/documentlayer.h"

#include "core/frameimagedatavector.h"

#include "std_core/graphics/intimage.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/documentinvariants.h"
#include "support/imagebuilder.h"
#include "support/testeffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using testdoc::markedImage;

namespace {

// Builds a layer that is not in any document. A new layer has one cell, and inserting at index
// cells - 1 pads it up to that count: cells = 4 inserts at 3 and gives frames 0 to 3, with frame 0
// as the one key.
std::unique_ptr<DocumentLayer> bitmapLayer(int width, int height, std::uint32_t seed = 1,
                                           int cells = 1) {
    auto layer = std::make_unique<DocumentLayer>(
        std::make_shared<FrameImageDataBitmap>(markedImage(width, height, seed, 1, 1)),
        QMString("L"));
    if (cells > 1) layer->insertFrame(cells - 1);
    return layer;
}

LayerTransform rotated(float degrees) {
    LayerTransform t;
    t.rotation = degrees;
    return t;
}

// frame -> "amount" of every keyframe of the effect.
std::map<int, int> keyedAmounts(const ImageEffect& effect) {
    std::map<int, int> keys;
    for (const EffectKeyframe& k : effect.keyframes) keys[k.frame] = k.params[0].getInt();
    return keys;
}

// A filled square at (x, x) of side 3, stroked: vector layers tween between such squares.
VectorShape square(int x) {
    VectorShape shape;
    Curve c;
    for (Point2f p : {Point2f{0, 0}, Point2f{3, 0}, Point2f{3, 3}, Point2f{0, 3}}) {
        CurveNode n;
        // Both handles lie on the node itself, which makes the edges straight.
        n.pos = n.inhandle = n.outhandle = {p.x + float(x), p.y + float(x)};
        c.nodes.push_back(n);
    }
    c.isclosed = true;
    shape.curves.push_back(c);
    return shape;
}

// Compares x and y with a tolerance; z is left out.
void expectNear3(Point3f a, Point3f b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

} // namespace

TEST(DocumentLayer, NewLayerHasOneFullKeyCell) {
    // The temporary layer is destroyed at the end of this statement, so the next id being one
    // higher also shows that ids are not reused. No other layer may be created between the two
    // calls.
    const std::int64_t before = bitmapLayer(4, 4)->id;
    auto layer = bitmapLayer(4, 4);
    EXPECT_EQ(layer->id, before + 1);
    ASSERT_EQ(layer->frames.count, 1);
    const LayerFrame& cell = layer->frames[0];
    // Frame 0 has to be a key of these kinds because a lookup at a frame without a key falls back
    // to an earlier one and needs somewhere to end.
    EXPECT_TRUE(cell.keyTransform && cell.keyVisibility && cell.keyImage && cell.visible);
    EXPECT_EQ(cell.transform, LayerTransform());
    EXPECT_EQ(layer->getKind(), LAYER_KIND_BITMAP);
    EXPECT_TRUE(layerInvariantsHold(*layer, false));
}

// The expected values are exact numbers and not just equal angles, so -5 and 355 count as
// different results.
TEST(DocumentLayer, TransformsInterpolateTheShortWay) {
    struct Case {
        float first, last; // rotations at frames 0 and 4
        int frame;
        float expected;
    };
    // With keys at frames 0 and 4, each frame covers a quarter of the turn. From 350 to 10 the
    // short way is +20, giving 355, then 360 written as 0, then 5. From 10 to 350 it is -20, so
    // frame 3 gives 10 - 15 = -5. From 0 to 190 it is -170, half of which is -85. Exactly half a
    // turn goes upwards, so 180 to 0 passes 270.
    const Case cases[] = {
        {350, 10, 1, 355}, {350, 10, 2, 0},  {350, 10, 3, 5},  {10, 350, 1, 5},
        {10, 350, 3, -5},  {0, 180, 2, 90},  {180, 0, 2, 270}, {0, 190, 2, -85},
        {720, 90, 2, 45},  {-90, 0, 2, 315}, {0, 90, 4, 90},   {0, 90, 9, 90},
    };
    for (const Case& c : cases) {
        // Ten cells leave room for frame 9, well past the last key, where the value must hold at
        // 90.
        auto layer = bitmapLayer(8, 8, 1, 10);
        layer->setTransformKey(rotated(c.first), 0);
        layer->setTransformKey(rotated(c.last), 4);
        EXPECT_NEAR(layer->getTransformAt(c.frame).rotation, c.expected, 1e-4)
            << c.first << " -> " << c.last << " @" << c.frame;
    }

    // Offsets blend linearly; frames beyond the last key keep it.
    auto layer = bitmapLayer(8, 8, 1, 8);
    LayerTransform moved;
    moved.offsetX = 8;
    layer->setTransformKey(moved, 4);
    // One quarter of the way from 0 to 8 is 2.
    EXPECT_FLOAT_EQ(layer->getTransformAt(1).offsetX, 2.0f);
    EXPECT_FLOAT_EQ(layer->getTransformAt(4).offsetX, 8.0f);
    EXPECT_FLOAT_EQ(layer->getTransformAt(5).offsetX, 8.0f);
    EXPECT_FLOAT_EQ(layer->getTransformAt(7).offsetX, 8.0f);
    layer->currentFrame = 3;
    // An index of -1 stands for the layer's current frame, here 3, and 8 x 3 / 4 = 6.
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetX, 6.0f);
}

// Blending offset, rotation and scale separately turns the image about its centre, so a pivot
// elsewhere needs a corrected offset. The test maps the pivot through the matrix at each frame
// between the keys and expects it on the line between its two end positions.
TEST(DocumentLayer, InterpolatedPivotMovesOnAStraightLine) {
    // The key image centre is (5, 5); the user's pivot is elsewhere, so blending the two
    // matrices alone would swing the pivot on an arc.
    struct Case {
        bool custom;
        float rotation, scale, offsetX;
    };
    const Case cases[] = {
        {true, 90, 1, 10}, {true, 200, 2, -3}, {false, 45, 0.5f, 4}, {true, 0, 3, 0}};
    for (const Case& c : cases) {
        auto layer = std::make_unique<DocumentLayer>(
            std::make_shared<FrameImageDataBitmap>(markedImage(10, 10, 3, 1, 2, 2, 2)),
            QMString("P"));
        // Pads the layer to five cells so that the key at frame 4 has a cell.
        layer->insertFrame(4);
        if (c.custom) {
            // The custom pivot is the same point that the content gives: a 2 x 2 mark at (1, 2)
            // has its middle at (2, 3). Both kinds of pivot are thus tested at a point away from
            // the centre.
            layer->customPivot = true;
            layer->pivot = {2.0f, 3.0f};
        }
        LayerTransform last;
        last.rotation = c.rotation;
        last.scaleX = last.scaleY = c.scale;
        last.offsetX = c.offsetX;
        layer->setTransformKey(last, 4);
        const Point3f p = layer->getPivot();
        if (!c.custom) expectNear3(p, {2.0f, 3.0f, 0.0f}, 0, "content middle pivot");
        // toMatrix takes the image centre, not the pivot, as the point to turn and scale about.
        // Passing the pivot here would hide the correction under test.
        const Point3f centre = layer->getKeyImageCentre();
        const Point3f start = layer->getTransformAt(0).toMatrix(centre).transformPoint(p);
        const Point3f end = layer->getTransformAt(4).toMatrix(centre).transformPoint(p);
        for (int f = 1; f < 4; ++f) {
            const float t = f / 4.0f;
            const Point3f at = layer->getTransformAt(f).toMatrix(centre).transformPoint(p);
            // The straight line between the mapped end points; at frame 1 it is three parts start
            // and one part end.
            expectNear3(at, start * (1 - t) + end * t, 1e-3f,
                        "rotation " + std::to_string(c.rotation) + " frame " + std::to_string(f));
        }
    }
}

// Sets a rotation or a scale about a random point and checks that this point is drawn at the same
// place afterwards. The seed is fixed, so a failing case number can be found again.
TEST(DocumentLayer, RotationAndScaleAboutAPointKeepItFixed) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        // Widths run from 6 to 10 and heights from 4 to 10, so the centre falls on whole and on
        // half pixels.
        auto layer = bitmapLayer(6 + i % 5, 4 + i % 7, i, 6);
        LayerTransform key;
        key.rotation = u(random) * 180;
        key.scaleX = 1 + u(random) * 0.5f;
        key.scaleY = 1 + u(random) * 0.5f;
        key.offsetX = u(random) * 10;
        layer->setTransformKey(key, 4);
        // Frames 0 to 5 with keys at 0 and 4: the tool may act on a key, between two keys or after
        // the last. Off a key it must start from the value in force there, or the point would
        // jump.
        layer->setCurrentFrame(int(random() % 6));
        const Point3f q{u(random) * 20, u(random) * 20, 0};
        const Point3f centre = layer->getKeyImageCentre();
        // Taken before the change, because the call below rewrites the transform at this frame.
        const Point3f before = layer->getTransformAt(-1).toMatrix(centre).transformPoint(q);
        if (i % 2)
            layer->setKeyRotationAbout(u(random) * 360, q);
        else
            layer->setKeyScaleAbout({1 + u(random), 1 + u(random), 1}, q);
        // The change has to land in a key at the current frame; otherwise it would alter an
        // earlier key and the frames that depend on it.
        EXPECT_TRUE(layer->frames[layer->currentFrame].keyTransform);
        const Point3f after = layer->getTransformAt(-1).toMatrix(centre).transformPoint(q);
        expectNear3(after, before, 2e-3f, "case " + std::to_string(i));
    }
}

// With no opaque pixel there is no content to centre on, so the pivot falls back to the middle of
// the image, (10 / 2, 6 / 2). Compacting must not lose the size that this needs, or the pivot
// would move when the image is packed.
TEST(DocumentLayer, PivotOfAnEmptyLayerDoesNotChangeWithCompaction) {
    IntImage clear(10, 6, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    clear.fill(QMDoubleColor(0, 0, 0, 0));
    DocumentLayer layer(std::make_shared<FrameImageDataBitmap>(clear), QMString("E"));
    EXPECT_EQ(layer.getPivot(), (Point3f{5, 3, 0}));
    layer.compactImages();
    EXPECT_EQ(layer.getPivot(), (Point3f{5, 3, 0}));
    // A custom pivot takes precedence over the computed one, even without content.
    layer.customPivot = true;
    layer.pivot = {1, 2};
    EXPECT_EQ(layer.getPivot(), (Point3f{1, 2, 0}));
}

TEST(DocumentLayer, MatrixAppliesScaleRotationAboutThePivotThenOffset) {
    // The scale is uneven so that the order shows. Rotating first would take (3, 1) to (1, 3),
    // scaling x would leave it there, and the offset would give (11, 3) instead of (11, 5).
    LayerTransform t;
    t.rotation = 90;
    t.scaleX = 2;
    t.offsetX = 10;
    // (3, 1) about (1, 1): scale gives (5, 1), a quarter turn about the pivot gives (1, 5),
    // the offset (11, 5).
    const Point3f p = t.toMatrix({1, 1, 0}).transformPoint(Point3f{3, 1, 0});
    EXPECT_NEAR(p.x, 11.0f, 1e-5);
    EXPECT_NEAR(p.y, 5.0f, 1e-5);
    LayerTransform plain;
    plain.offsetX = 2;
    plain.offsetY = -3;
    // Without rotation or scale the pivot must drop out, so even a far one leaves a plain shift
    // and the result can be compared exactly.
    const Point3f q = plain.toMatrix({100, 100, 0}).transformPoint(Point3f{1, 1, 0});
    EXPECT_EQ(q.x, 3.0f);
    EXPECT_EQ(q.y, -2.0f);
}

// Goes through the image and visibility keys: what a new key starts with, what clearing returns,
// and which cell a frame without a key reads from.
TEST(DocumentLayer, ImageKeysSetClearAndFill) {
    auto layer = bitmapLayer(4, 4, 1, 4);
    // Frame 0 has to stay a key, so clearing it is refused: nothing is handed out and the flag
    // remains set.
    EXPECT_EQ(layer->setKey(KEY_IMAGE, false, 0, true), nullptr);
    EXPECT_EQ(layer->setKey(KEY_TRANSFORM, false, 0, true), nullptr);
    EXPECT_TRUE(layer->frames[0].keyTransform);

    // A new image key copies the previous key's pixels, or is blank without copyPrevious.
    layer->setKey(KEY_IMAGE, true, 2, true);
    ASSERT_NE(layer->frames[2].image, nullptr);
    // The copy must be an object of its own; with a shared one, painting on frame 2 would change
    // frame 0 too.
    EXPECT_NE(layer->frames[2].image, layer->frames[0].image);
    EXPECT_TRUE(layer->frames[2].image->hasContent());
    layer->setKey(KEY_IMAGE, true, 3, false);
    EXPECT_FALSE(layer->frames[3].image->hasContent());
    // Frame 1 has no image key and shows the data of the nearest key before it.
    EXPECT_EQ(layer->getKeyImageData(1), layer->frames[0].image.get());
    EXPECT_EQ(layer->getKeyImageData(3), layer->frames[3].image.get());

    // Clearing hands the data out and leaves the cell empty.
    FrameImageData* held = layer->frames[2].image.get();
    // The returned pointer keeps the removed data alive, so a caller can hold it and put it back
    // later.
    std::shared_ptr<FrameImageData> taken = layer->setKey(KEY_IMAGE, false, 2, true);
    EXPECT_EQ(taken.get(), held);
    EXPECT_EQ(layer->frames[2].image, nullptr);
    // With its key gone, frame 2 falls back to the data of frame 0.
    EXPECT_EQ(layer->getKeyImageData(2), layer->frames[0].image.get());
    // Four cells make 0 to 3 valid. -1 is not in the list because it stands for the current frame.
    for (int bad : {-2, 4, 99}) EXPECT_EQ(layer->setKey(KEY_IMAGE, false, bad, true), nullptr);

    // Visibility keys take the value in force; per-frame images make every cell a key.
    layer->frames[0].visible = false;
    // The new key starts from the false set on frame 0, so adding a key does not change what is
    // shown.
    layer->setKey(KEY_VISIBILITY, true, 2, true);
    EXPECT_FALSE(layer->frames[2].visible);
    layer->frames[2].visible = true;
    EXPECT_FALSE(layer->getVisibilityAt(1));
    EXPECT_TRUE(layer->getVisibilityAt(3));
    layer->setPerFrameImages(true, false);
    // Switching per-frame images off again keeps the keys that switching them on created; the
    // cells do not lose their data.
    layer->setPerFrameImages(false, false);
    for (const LayerFrame& cell : layer->frames) EXPECT_TRUE(cell.keyImage && cell.image);
    EXPECT_TRUE(layerInvariantsHold(*layer, false));
}

TEST(DocumentLayer, InsertAndRemoveFrames) {
    auto layer = bitmapLayer(4, 4, 1, 2);
    // An index beyond the end pads the layer until that index exists: two cells and index 5 give
    // six. Negative values other than -1 are ignored.
    layer->insertFrame(5);
    EXPECT_EQ(layer->frames.count, 6);
    layer->insertFrame(-5);
    EXPECT_EQ(layer->frames.count, 6);
    layer->insertFrame(-1);
    EXPECT_EQ(layer->frames.count, 7);

    // The current frame follows the removal.
    layer->setCurrentFrame(6);
    // Removing the last cell while it is current leaves no cell 6, so the current frame steps back
    // to 5.
    layer->removeFrame(6);
    EXPECT_EQ(layer->currentFrame, 5);
    layer->removeFrame(1);
    // A cell before the current one went away, so the index drops by one and still names the same
    // cell.
    EXPECT_EQ(layer->currentFrame, 4);
    layer->setCurrentFrame(2);
    layer->removeFrame(2);
    EXPECT_EQ(layer->currentFrame, 2); // the next cell moved into place
    EXPECT_EQ(layer->frames.count, 4);

    // Removing cell 0 makes the old cell 1 a full key with blank data; the removed cell is
    // returned with its data.
    FrameImageData* zero = layer->frames[0].image.get();
    // The result holds the data of the removed cell, which an undo step would need. Cell 1 had no
    // image of its own, so the new first cell gets a blank one of the same 4 x 4 size.
    LayerFrame removed = layer->removeFrame(0);
    EXPECT_EQ(removed.image.get(), zero);
    ASSERT_NE(layer->frames[0].image, nullptr);
    EXPECT_FALSE(layer->frames[0].image->hasContent());
    EXPECT_EQ(layer->frames[0].image->getAreaMax().x, 4.0f);
    EXPECT_TRUE(layerInvariantsHold(*layer, false));

    while (layer->frames.count > 1) layer->removeFrame(-1);
    // The last remaining cell cannot be removed; the call returns a cell without an image and the
    // layer stays as it is.
    LayerFrame none = layer->removeFrame(0);
    EXPECT_EQ(none.image, nullptr);
    EXPECT_EQ(layer->frames.count, 1);
}

// Effect keyframes are tied to frame numbers, so moving or duplicating a cell has to renumber
// them. Moving 0 to 3 shows the hard case: the old frame 1 becomes frame 0, which must have a key,
// and takes the value in force there, halfway between 10 and 20, so 15. The keys 20 and 30 move
// down to 1 and 2, and the 10 lands on 3.
TEST(DocumentLayer, FrameMovesCarryEffectKeyframes) {
    struct Case {
        const char* name;
        bool duplicate;
        int from, to;
        // A duplicate writes over the target frame and shifts nothing: copying 2 onto 3 replaces
        // the 30 with 20. A source frame without a keyframe adds none at the target.
        std::map<int, int> expected; // frame -> amount
    };
    // Keyframes at 0, 2 and 3 hold 10, 20 and 30.
    const Case cases[] = {
        {"move 2 to 5", false, 2, 5, {{0, 10}, {2, 30}, {5, 20}}},
        {"move 2 to 0", false, 2, 0, {{0, 20}, {1, 10}, {3, 30}}},
        {"move 3 to 1", false, 3, 1, {{0, 10}, {1, 30}, {3, 20}}},
        {"move 0 to 3", false, 0, 3, {{0, 15}, {1, 20}, {2, 30}, {3, 10}}},
        {"move 0 to 5", false, 0, 5, {{0, 15}, {1, 20}, {2, 30}, {5, 10}}},
        {"move without key", false, 4, 1, {{0, 10}, {2, 20}, {3, 30}}},
        {"duplicate 0", true, 0, 1, {{0, 10}, {1, 10}, {2, 20}, {3, 30}}},
        {"duplicate 2", true, 2, 3, {{0, 10}, {2, 20}, {3, 20}}},
        {"duplicate without key", true, 4, 5, {{0, 10}, {2, 20}, {3, 30}}},
    };
    for (const Case& c : cases) {
        auto layer = bitmapLayer(4, 4, 1, 6);
        layer->insertEffect(makeTestEffect({0, 2, 3}), -1);
        if (c.duplicate)
            layer->duplicateFrame(c.from, c.to);
        else
            layer->moveFrame(c.from, c.to);
        EXPECT_EQ(keyedAmounts(*layer->effects[0]), c.expected) << c.name;
        EXPECT_TRUE(layerInvariantsHold(*layer, false)) << c.name;
    }

    // The moved keyframe keeps its enabled flag, also into frame 0.
    for (int to : {0, 4}) {
        auto layer = bitmapLayer(4, 4, 1, 6);
        // The layer takes the effect over, but the same object stays in use, so this pointer can
        // still be read after the move.
        TestEffect* effect = makeTestEffect({0, 2});
        effect->keyframes[1].enabled = false;
        layer->insertEffect(effect, 0);
        layer->moveFrame(2, to);
        EXPECT_FALSE(effect->isEnabledAtFrame(to)) << to;
        // The list must start with a keyframe at frame 0, whether the original one stayed there or
        // the moved one took its place.
        EXPECT_EQ(effect->keyframes[0].frame, 0);
    }

    // The cells move with them.
    auto layer = bitmapLayer(4, 4, 1, 4);
    layer->setKey(KEY_IMAGE, true, 2, false);
    FrameImageData* second = layer->frames[2].image.get();
    layer->moveFrame(2, 0);
    EXPECT_EQ(layer->frames[0].image.get(), second);
    // A source or target outside the layer leaves the cells as they are; -1 is no target here.
    layer->moveFrame(9, 0);
    layer->moveFrame(0, -1);
    EXPECT_EQ(layer->frames[0].image.get(), second);
}

TEST(DocumentLayer, SetFramesSharesDataWithoutFreeingWhatIsInUse) {
    auto layer = bitmapLayer(4, 4, 1, 3);
    layer->setKey(KEY_IMAGE, true, 1, true);
    // Copying the array copies the shared pointers, not the pixels. The snapshot therefore keeps
    // the data alive while the layer drops its cells below.
    const QMArray<LayerFrame> snapshot = layer->frames; // shares the data
    EXPECT_EQ(snapshot[1].image.get(), layer->frames[1].image.get());
    layer->removeFrame(1);
    layer->removeFrame(0);
    // Puts back cells that the layer has since removed. Their images exist only because the
    // snapshot still refers to them.
    layer->setFrames(snapshot, true, false);
    ASSERT_EQ(layer->frames.count, 3);
    EXPECT_EQ(layer->frames[1].image.get(), snapshot[1].image.get());
    EXPECT_TRUE(layer->frames[1].image->hasContent());
    // The argument is the layer's own array, so clearing the member before reading the argument
    // would lose the cells.
    layer->setFrames(layer->frames, true, false); // its own array
    EXPECT_EQ(layer->frames.count, 3);
    EXPECT_TRUE(layerInvariantsHold(*layer, false));

    // The named deep copy does not share.
    const LayerFrame copy = layer->frames[1].clone();
    EXPECT_NE(copy.image.get(), layer->frames[1].image.get());
    EXPECT_EQ(dumpFrameData(copy.image.get()), dumpFrameData(layer->frames[1].image.get()));
}

// The return value tells the caller whether the layer now uses the data. With per-frame images on,
// the layer adds a cell but does not take the data passed in.
TEST(DocumentLayer, AppendFrameWithImageTellsWhetherItTookTheData) {
    auto layer = bitmapLayer(4, 4);
    auto data = std::make_shared<FrameImageDataBitmap>(markedImage(4, 4, 9));
    EXPECT_TRUE(layer->appendFrameWithImage(data));
    EXPECT_EQ(layer->frames[1].image, data);
    EXPECT_TRUE(layer->frames[1].keyImage);
    layer->setPerFrameImages(true, false);
    auto other = std::make_shared<FrameImageDataBitmap>(markedImage(4, 4, 10));
    EXPECT_FALSE(layer->appendFrameWithImage(other));
    // The test's own pointer is the one reference left, so the layer kept none.
    EXPECT_EQ(other.use_count(), 1);
    EXPECT_EQ(layer->frames.count, 3);
}

// The pixel at (1, 1) moves by the key offset (3, 2) to (4, 3), and the view then shifts it by
// (-1, -2) to (3, 1).
TEST(DocumentLayer, DrawFrameThroughTransformAndView) {
    // A 2 x 2 layer with one red pixel at (1, 1), keyed at offset (3, 2) in frame 1.
    IntImage image = testimage::fromAscii({"..", ".r"});
    DocumentLayer layer(std::make_shared<FrameImageDataBitmap>(image), QMString("D"));
    layer.insertFrame(1);
    LayerTransform moved;
    moved.offsetX = 3;
    moved.offsetY = 2;
    layer.setTransformKey(moved, 1);
    IntImage target = testimage::fromAscii({"......", "......", "......", "......"});
    IntImage at0 = target, at1 = target, viewed = target;
    layer.drawFrame(&at0, 0, nullptr);
    layer.drawFrame(&at1, 1, nullptr);
    MatrixOld view;
    view.makeTranslation(-1, -2, 0);
    layer.drawFrame(&viewed, 1, &view);
    using Rows = std::vector<std::string>;
    EXPECT_EQ(testimage::toAscii(at0), (Rows{"......", ".r....", "......", "......"}));
    EXPECT_EQ(testimage::toAscii(at1), (Rows{"......", "......", "......", "....r."}));
    EXPECT_EQ(testimage::toAscii(viewed), (Rows{"......", "...r..", "......", "......"}));

    DocumentLayerMaster master;
    IntImage untouched = target;
    // The master has no image, so drawing it must leave the target as it was.
    master.drawFrame(&untouched, 0, nullptr);
    EXPECT_TRUE(testimage::samePixels(untouched, target));
}

TEST(DocumentLayer, MasterIsTheRoot) {
    DocumentLayerMaster master;
    EXPECT_STREQ(master.name.c_str(), "root");
    // release hands the layer to the master, which frees it along with its other children.
    master.insertChild(bitmapLayer(2, 2).release(), 0);
    // The master answers false here even though it has one child, so code that needs the real
    // number must read children.count.
    EXPECT_FALSE(master.hasChildren());
    EXPECT_EQ(master.children.count, 1);
    EXPECT_EQ(master.getKind(), LAYER_KIND_MASTER);
    EXPECT_EQ(master.frames[0].image, nullptr);
    auto copy = master.clone(true);
    // The copy must still be a master and not a plain layer, and the children are not part of it.
    EXPECT_EQ(copy->getKind(), LAYER_KIND_MASTER);
    EXPECT_EQ(copy->children.count, 0);
    EXPECT_TRUE(layerInvariantsHold(master, true));
}

TEST(DocumentLayer, TreeWalks) {
    // root
    //   a
    //     a0
    //       a00 (reference)
    //     a1
    //   b (reference)
    auto doc = testdoc::makeDocument(8, 8);
    // addBitmapLayer puts the new layer in front of the others, so b is added first to end up
    // below a.
    DocumentLayer* b = testdoc::addBitmapLayer(*doc, markedImage(8, 8, 1), "b");
    DocumentLayer* a = testdoc::addBitmapLayer(*doc, markedImage(8, 8, 2), "a");
    DocumentLayer* a0 = testdoc::addChildLayer(*doc, a, "a0", 3);
    DocumentLayer* a1 = testdoc::addChildLayer(*doc, a, "a1", 4);
    DocumentLayer* a00 = testdoc::addChildLayer(*doc, a0, "a00", 5);
    a00->reference = b->reference = true;
    DocumentLayer& root = doc->master;

    const QMArray<DocumentLayer*> all = DocumentLayer::collectTree(&root);
    // The walk visits a parent before its children and finishes one branch before the next. It
    // starts with the layer passed in, whereas flattenLayerList begins at the list it is given.
    EXPECT_EQ(all.toStdVector(), (std::vector<DocumentLayer*>{&root, a, a0, a00, a1, b}));
    EXPECT_EQ(flattenLayerList(root.children).toStdVector(),
              (std::vector<DocumentLayer*>{a, a0, a00, a1, b}));
    EXPECT_EQ(collectReferenceLayers(root.children).toStdVector(),
              (std::vector<DocumentLayer*>{a00, b}));
    // Child indices from the starting layer down, without an entry for that layer itself. A layer
    // outside the subtree gives an empty path.
    EXPECT_EQ(root.indexPathOf(a00).toStdVector(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(root.indexPathOf(a1).toStdVector(), (std::vector<int>{0, 1}));
    EXPECT_EQ(a->indexPathOf(a00).toStdVector(), (std::vector<int>{0, 0}));
    EXPECT_EQ(a->indexPathOf(b).count, 0);
    // Ordered from the root down to the direct parent; the layer itself is left out, so the root
    // has no ancestors.
    EXPECT_EQ(root.ancestorsOf(a00).toStdVector(), (std::vector<DocumentLayer*>{&root, a, a0}));
    EXPECT_EQ(root.ancestorsOf(&root).count, 0);
    EXPECT_TRUE(root.isAncestorOf(a00));
    EXPECT_TRUE(a->isAncestorOf(a00));
    EXPECT_FALSE(a00->isAncestorOf(a));
    // A layer is not its own ancestor, so code that guards against cycles has to test for the same
    // layer separately.
    EXPECT_FALSE(a->isAncestorOf(a));
    EXPECT_EQ(root.findParentOf(a00), a0);
    EXPECT_EQ(root.findParentOf(b), &root);
    EXPECT_EQ(a->findParentOf(b), nullptr);

    // The layer is detached but not freed, and it keeps its own child. The caller has to insert it
    // again or delete it.
    EXPECT_EQ(root.removeDescendant(a0), a0);
    EXPECT_EQ(root.removeDescendant(a0), nullptr);
    EXPECT_FALSE(root.isAncestorOf(a00));
    EXPECT_EQ(a->children.count, 1);
    a->insertChild(a0, 7); // beyond the children: appended
    EXPECT_EQ(a->children[1], a0);
    a->insertChild(a0, 0); // a second occurrence, as a careless caller might leave
    // Both occurrences have to go. One left behind would point at freed memory after the delete
    // below.
    EXPECT_EQ(root.removeDescendant(a0), a0);
    EXPECT_EQ(a->children.indexOf(a0), -1);
    // The layer is outside the tree by now, so the document no longer frees it. Its child goes
    // with it.
    delete a0;
}

// A walk that recursed once per level could exhaust the call stack at this depth. Collecting,
// searching, copying and destroying are all put through it.
TEST(DocumentLayer, DeepTreesDoNotOverflowTheStack) {
    auto root = std::make_unique<DocumentLayerMaster>();
    DocumentLayer* tip = root.get();
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) {
        auto* child = new DocumentLayer(nullptr, QMString("d"));
        tip->insertChild(child, 0);
        tip = child;
    }
    EXPECT_EQ(DocumentLayer::collectTree(root.get()).count, depth + 1);
    EXPECT_EQ(root->indexPathOf(tip).count, depth);
    EXPECT_TRUE(root->isAncestorOf(tip));
    // The root plus the 99999 layers between it and the tip.
    EXPECT_EQ(root->ancestorsOf(tip).count, depth);
    std::unique_ptr<DocumentLayer> copy = root->children[0]->cloneTree();
    EXPECT_EQ(DocumentLayer::collectTree(copy.get()).count, depth);
    // The explicit resets make destruction part of the test, first of the copy and then of the
    // original.
    copy.reset();
    root.reset();
}

TEST(DocumentLayer, CloneTreeIsIndependent) {
    auto doc = testdoc::makeDocument(8, 8, 3);
    DocumentLayer* a = testdoc::addBitmapLayer(*doc, markedImage(8, 8, 2), "a");
    testdoc::addChildLayer(*doc, a, "a0", 3);
    a->insertEffect(makeTestEffect({0, 2}), -1);
    a->setKey(KEY_IMAGE, true, 2, false);
    LayerTransform t;
    t.rotation = 30;
    a->setTransformKey(t, 1);
    a->frames[1].visible = false;
    a->setKey(KEY_VISIBILITY, true, 1, true);
    a->customPivot = true;
    a->pivot = {1.5f, 2.5f};
    a->opacity = 0.25f;
    a->blendMode = 3;
    a->parentMasked = true;
    a->setCurrentFrame(2);

    // A text dump serves twice: the copy has to match it now, and the source has to match it again
    // after the copy was edited.
    const std::string source = dumpDocument(*doc);
    std::unique_ptr<DocumentLayer> copy = a->cloneTree();
    // The copy goes into a second document of the same size and frame count, so that the two dumps
    // can be compared as a whole.
    auto twin = testdoc::makeDocument(8, 8, 3);
    twin->addLayerAtPath(copy.release(), QMString(""));
    EXPECT_EQ(dumpDocument(*twin), source);

    // Editing the copy leaves the source as it was.
    DocumentLayer* c = twin->master.children[0];
    // Each edit hits a different part that a shallow copy might share: effect parameters, child
    // layers, cells, and at the end the pixels themselves.
    c->effects[0]->keyframes[1].params[0].setInt(77);
    c->children[0]->name = QMString("renamed");
    c->setKey(KEY_IMAGE, false, 2, false);
    c->pivot = {0, 0};
    c->removeFrame(1);
    auto* bitmap = static_cast<FrameImageDataBitmap*>(c->frames[0].image.get());
    bitmap->expand();
    bitmap->fullImage->fill(QMDoubleColor(1, 1, 1, 1));
    EXPECT_EQ(dumpDocument(*doc), source);
}

// Applies 12 runs of 400 random edits and checks the invariants after each step. The seed is
// fixed, and one generator feeds the runs in turn, so a later run depends on the numbers drawn
// before it.
TEST(DocumentLayer, RandomEditsKeepTheInvariants) {
    registerTestEffect();
    std::mt19937 random(20240611);
    for (int run = 0; run < 12; ++run) {
        auto doc = testdoc::makeDocument(12, 10, 3);
        // The layers a step may pick. Pointers must leave this list before their layer is deleted,
        // or a later step would use freed memory.
        std::vector<DocumentLayer*> layers;
        for (int i = 0; i < 3; ++i) {
            DocumentLayer* l =
                testdoc::addBitmapLayer(*doc, markedImage(12, 10, run * 10 + i, i, i, 3, 2), "L");
            l->insertEffect(makeTestEffect({0, 1 + i}), -1);
            layers.push_back(l);
        }
        layers.push_back(testdoc::addChildLayer(*doc, layers[0], "child", 77));
        auto* vector = new DocumentLayer(std::make_shared<FrameImageDataVector>(square(run)),
                                         QMString("vector"));
        vector->insertEffect(makeTestEffect({0, 2}), -1);
        doc->addLayerAtPath(vector, QMString("1"));
        layers.push_back(vector);
        QMArray<LayerFrame> snapshot = layers[1]->frames;
        // Holds the data that clearing a key hands out, as an undo step would, so it outlives its
        // cell.
        std::vector<std::shared_ptr<FrameImageData>> taken;

        for (int step = 0; step < 400; ++step) {
            DocumentLayer* l = layers[random() % layers.size()];
            const int count = l->frames.count;
            // Ranges from -1 to count: with three cells, -1 to 3. The edits thus also meet the
            // current-frame marker and an index one past the end.
            const int frame = int(random() % unsigned(count + 2)) - 1;
            const bool on = random() % 3 != 0;
            const bool copy = random() % 2;
            const int op = int(random() % 15);
            switch (op) {
            case 0:
            case 1: {
                auto data = l->setKey(KeyKind(random() % 4), on, frame, copy);
                if (data) taken.push_back(data);
                break;
            }
            case 2:
                l->insertFrame(frame);
                break;
            case 3:
                l->removeFrame(frame);
                break;
            case 4:
                l->moveFrame(int(random() % unsigned(count)), int(random() % unsigned(count)));
                break;
            case 5:
                l->duplicateFrame(int(random() % unsigned(count)),
                                  int(random() % unsigned(count + 1)));
                break;
            case 6:
                // On in one case out of four, since switching it on turns the cells into image
                // keys and leaves fewer plain cells for the other edits.
                l->setPerFrameImages(random() % 4 == 0, copy);
                break;
            case 7:
                doc->setCurrentFrame(frame);
                break;
            case 8:
                doc->setCurrentLayer(l);
                break;
            case 9: {
                LayerTransform t;
                t.rotation = float(int(random() % 720) - 360);
                t.offsetX = float(int(random() % 20) - 10);
                l->setTransformKey(t, frame);
                break;
            }
            case 10:
                // The new data has to be of the layer's own kind, because code that reads a cell
                // casts it by that kind.
                if (l->getKind() == LAYER_KIND_VECTOR)
                    l->appendFrameWithImage(
                        std::make_shared<FrameImageDataVector>(square(int(random() % 9))));
                else
                    l->appendFrameWithImage(std::make_shared<FrameImageDataBitmap>(
                        markedImage(12, 10, step, int(random() % 12), 3)));
                break;
            case 11:
                // The snapshot may come from a different layer or from many steps earlier, so
                // layers can end up sharing image data.
                if (random() % 2)
                    snapshot = l->frames;
                else
                    l->setFrames(snapshot, true, l->perFrameImages);
                break;
            case 12: {
                // Duplicate a layer into the tree, or take one out (undo would hold it).
                if (random() % 2 && layers.size() < 8) {
                    DocumentLayer* copyLayer = l->cloneTree().release();
                    doc->addLayerAtPath(copyLayer, doc->getLayerPath(l));
                    // Just the top of the copied tree joins the list; layers below it are reached
                    // through the tree alone.
                    layers.push_back(copyLayer);
                } else if (layers.size() >= DocumentLayer::collectTree(l).count + 2u) {
                    // The condition above leaves at least two entries: five layers and a subtree
                    // of two make three. The list can therefore never become empty, which would
                    // make the modulo divide by zero.
                    for (DocumentLayer* gone : DocumentLayer::collectTree(l))
                        std::erase(layers, gone);
                    // Detach first, then delete: the tree must not keep a pointer to a freed
                    // layer.
                    doc->master.removeDescendant(l);
                    delete l;
                }
                break;
            }
            case 13: {
                DocumentLayer* parent = layers[random() % layers.size()];
                // Moving a layer into itself or below one of its own descendants would cut a loop
                // out of the tree. isAncestorOf is false for the layer itself, hence the separate
                // comparison.
                if (parent != l && !l->isAncestorOf(parent)) {
                    doc->master.removeDescendant(l);
                    parent->insertChild(l, int(random() % 3));
                }
                break;
            }
            case 14:
                l->setKeyRotationAbout(float(random() % 90), {3, 4, 0});
                break;
            }
            // The edits act on single layers and leave their cell counts different. The document
            // needs one common count, so it is restored before the invariants are checked.
            doc->equalizeFrameCounts();
            // Removing cells can shift a layer's own current frame, so the document's frame is
            // applied again.
            doc->setCurrentFrame(doc->animation.currentFrame);
            ASSERT_TRUE(documentInvariantsHold(*doc))
                << "run " << run << " step " << step << " op " << op;
            // The drawing has no expected picture. It makes the layers use their keys, images and
            // transforms after each edit, where stale data would show itself as a crash.
            IntImage target(12, 10, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
            target.fill(QMDoubleColor(0, 0, 0, 0));
            for (DocumentLayer* drawn : doc->collectLayers(false))
                drawn->drawFrame(&target, -1, nullptr);
        }
    }
}
