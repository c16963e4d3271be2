// Rendering on tiny documents with hand-computed results: child order, hidden and reference
// subtrees, the parent mask, effects before and after the children, blend modes and opacity,
// pixel mode against full resolution, transform effects, frame -1 with previews, the only layer.
#include "core/document.h"

#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/intimage.h"
#include "support/documentbuilder.h"
#include "support/imagebuilder.h"
#include "support/testeffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testimage::pixel8;
using testimage::Rgba8;
using Map = std::vector<std::string>;

namespace {

// The default map characters plus yellow, magenta and two dark reds the test effect can
// brighten without saturating.
const std::vector<testimage::PaletteEntry>& colours() {
    static const std::vector<testimage::PaletteEntry> palette = [] {
        std::vector<testimage::PaletteEntry> p = testimage::defaultPalette();
        p.push_back({'y', {255, 255, 0, 255}});
        p.push_back({'m', {255, 0, 255, 255}});
        p.push_back({'R', {100, 0, 0, 255}});
        p.push_back({'S', {50, 0, 0, 255}});
        return p;
    }();
    return palette;
}

IntImage image(std::initializer_list<const char*> rows) {
    return testimage::fromAscii(rows, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, colours());
}

std::unique_ptr<Document> makeDocument(int width, int height, int frames = 1) {
    auto document = testdoc::makeDocument(width, height, frames);
    document->pixelPreview = false; // each test picks the mode through pixelSize
    return document;
}

// A bitmap layer at the top of the root.
DocumentLayer* addTop(Document& d, std::initializer_list<const char*> rows, const char* name) {
    return testdoc::addBitmapLayer(d, image(rows), name);
}

// A layer without data (a group) at the top of the root.
DocumentLayer* addGroup(Document& d, const char* name) {
    auto* group = new DocumentLayer(QMString(name));
    d.addLayerAtPath(group, QMString(""));
    return group;
}

DocumentLayer* withFrames(Document& d, DocumentLayer* layer) {
    if (layer->frames.count < d.animation.frameCount)
        layer->insertFrame(d.animation.frameCount - 1);
    return layer;
}

// A bitmap child appended below parent (so lying under the earlier children).
DocumentLayer* addChild(Document& d, DocumentLayer* parent, std::initializer_list<const char*> rows,
                        const char* name) {
    auto* layer =
        new DocumentLayer(std::make_shared<FrameImageDataBitmap>(image(rows)), QMString(name));
    parent->insertChild(withFrames(d, layer), -1);
    return layer;
}

IntImage renderTo(Document& d, RenderTime time = {0, 0.0f}, DocumentLayer* only = nullptr,
                  bool pixelSize = false) {
    IntImage target(d.canvasWidth, d.canvasHeight, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    d.renderImage(target, pixelSize, time, only);
    return target;
}

Map render(Document& d, RenderTime time = {0, 0.0f}, DocumentLayer* only = nullptr,
           bool pixelSize = false) {
    return testimage::toAscii(renderTo(d, time, only, pixelSize), colours());
}

// Asks to draw each frame twice, once in place and once a pixel to the right, and records the
// contexts it was given.
class ShiftEffect : public ImageEffect {
public:
    ShiftEffect() : ImageEffect(true) {}
    const char* getName() const override { return "Shift"; }
    int getType() const override { return 991; }
    QMArray<MatrixOld> getTransforms(const EffectRenderContext& ctx) override {
        transformContext = ctx;
        QMArray<MatrixOld> list;
        list.append(MatrixOld());
        MatrixOld shift;
        shift.makeTranslation(1.0f, 0.0f, 0.0f);
        list.append(shift);
        return list;
    }
    void apply(IntImage& image, const EffectRenderContext& ctx) override {
        (void)image;
        applyContext = ctx;
        ++applyCount;
    }
    ImageEffect* createNew() const override { return new ShiftEffect(); }

    EffectRenderContext transformContext;
    EffectRenderContext applyContext;
    int applyCount = 0;
};

} // namespace

TEST(DocumentRender, ChildOrderHiddenAndReferenceSubtrees) {
    auto d = makeDocument(4, 1);
    addTop(*d, {"rrr."}, "below");
    addTop(*d, {".gg."}, "above"); // index 0: on top
    DocumentLayer* group = addGroup(*d, "group");
    addChild(*d, group, {"...b"}, "first");
    addChild(*d, group, {"..yy"}, "second"); // under "first"
    EXPECT_EQ(render(*d), (Map{"rgyb"}));

    group->frames[0].visible = false;
    EXPECT_EQ(render(*d), (Map{"rgg."}));
    group->frames[0].visible = true;
    group->reference = true;
    EXPECT_EQ(render(*d), (Map{"rgg."}));
    group->reference = false;
    group->children[1]->reference = true;
    EXPECT_EQ(render(*d), (Map{"rggb"}));

    // A hidden cell later in the animation hides the layer only from that frame on.
    auto a = makeDocument(2, 1, 3);
    DocumentLayer* layer = addTop(*a, {"rr"}, "animated");
    layer->setKey(KEY_VISIBILITY, true, 1, false);
    layer->frames[1].visible = false;
    EXPECT_EQ(render(*a, {0, 0.0f}), (Map{"rr"}));
    EXPECT_EQ(render(*a, {2, 0.0f}), (Map{".."}));
}

TEST(DocumentRender, ParentMask) {
    auto d = makeDocument(4, 4);
    DocumentLayer* parent = addTop(*d, {"rr..", "rr..", "....", "...."}, "parent");
    DocumentLayer* masked = addChild(*d, parent, {"gggg", "gggg", "gggg", "gggg"}, "masked");
    masked->parentMasked = true;
    addChild(*d, parent, {"....", "....", "....", "bbbb"}, "free");
    EXPECT_EQ(render(*d), (Map{"gg..", "gg..", "....", "bbbb"}));

    // Rendered alone the child is not masked (its parent does not draw).
    EXPECT_EQ(render(*d, {0, 0.0f}, masked), (Map{"gggg", "gggg", "gggg", "gggg"}));

    // Under a parent without opaque pixels the masked child disappears.
    auto e = makeDocument(2, 1);
    DocumentLayer* empty = addTop(*e, {".."}, "empty");
    addChild(*e, empty, {"gg"}, "masked")->parentMasked = true;
    EXPECT_EQ(render(*e), (Map{".."}));
}

TEST(DocumentRender, EffectsBeforeOrAfterChildrenOnlyInPixelMode) {
    registerTestEffect();
    for (bool toChildren : {false, true}) {
        auto d = makeDocument(2, 1);
        DocumentLayer* parent = addTop(*d, {"R."}, "parent");
        addChild(*d, parent, {".S"}, "child");
        parent->fxToChildren = toChildren;
        parent->insertEffect(makeTestEffect({0}), -1); // red + 10

        const IntImage pixel = renderTo(*d, {0, 0.0f}, nullptr, true);
        EXPECT_EQ(pixel8(pixel, 0, 0), (Rgba8{110, 0, 0, 255})) << toChildren;
        EXPECT_EQ(pixel8(pixel, 1, 0), (Rgba8{std::uint8_t(toChildren ? 60 : 50), 0, 0, 255}))
            << toChildren;

        const IntImage full = renderTo(*d);
        EXPECT_EQ(pixel8(full, 0, 0), (Rgba8{100, 0, 0, 255})) << toChildren;
        EXPECT_EQ(pixel8(full, 1, 0), (Rgba8{50, 0, 0, 255})) << toChildren;

        // pixelPreview switches pixel mode on without the caller asking.
        d->pixelPreview = true;
        EXPECT_EQ(pixel8(renderTo(*d), 0, 0), (Rgba8{110, 0, 0, 255})) << toChildren;
    }

    // A disabled keyframe in force neither changes the image nor counts.
    auto d = makeDocument(1, 1);
    DocumentLayer* layer = addTop(*d, {"R"}, "layer");
    TestEffect* effect = makeTestEffect({0});
    effect->setEnabledAtFrame(false, 0);
    layer->insertEffect(effect, -1);
    EXPECT_EQ(pixel8(renderTo(*d, {0, 0.0f}, nullptr, true), 0, 0), (Rgba8{100, 0, 0, 255}));
}

TEST(DocumentRender, BlendModesAndOpacity) {
    // A multiply child blends onto the parent's own pixels and the higher-index sibling; the
    // lower-index sibling is composited over it afterwards.
    auto d = makeDocument(4, 1);
    DocumentLayer* parent = addTop(*d, {"w..."}, "parent");
    addChild(*d, parent, {"..g."}, "low");
    DocumentLayer* multiply = addChild(*d, parent, {"mmm."}, "multiply");
    addChild(*d, parent, {".y.."}, "high");
    multiply->blendMode = BLEND_MULTIPLY;
    // white × magenta, yellow × magenta, magenta onto nothing then green over it.
    EXPECT_EQ(render(*d), (Map{"mrg."}));
    EXPECT_EQ(multiply->blendMode, BLEND_MULTIPLY);

    // Opacity multiplies the alpha (trunc(255 × 0.5) = 127), then the layer composites.
    auto o = makeDocument(2, 1);
    addTop(*o, {"b."}, "below");
    DocumentLayer* faded = addTop(*o, {"rr"}, "faded");
    faded->opacity = 0.5f;
    const IntImage out = renderTo(*o);
    // Normal over opaque blue: 255 × 127/255 = 127 red, blue 255 × 128/255 = 128.
    EXPECT_EQ(pixel8(out, 0, 0), (Rgba8{127, 0, 128, 255}));
    EXPECT_EQ(pixel8(out, 1, 0), (Rgba8{255, 0, 0, 127}));

    // A top-level erase layer takes the alpha out of what lies below it.
    faded->opacity = 1.0f;
    faded->blendMode = BLEND_ERASE;
    EXPECT_EQ(render(*o), (Map{".."}));
}

TEST(DocumentRender, PixelModeAgainstFullResolution) {
    auto d = makeDocument(8, 8);
    d->pixelWidth = 4;
    d->pixelHeight = 4;
    const Map source = {"........", "........", "...r....", "...rb...",
                        "....b...", ".....g..", "........", "......gg"};
    testdoc::addBitmapLayer(
        *d,
        image({source[0].c_str(), source[1].c_str(), source[2].c_str(), source[3].c_str(),
               source[4].c_str(), source[5].c_str(), source[6].c_str(), source[7].c_str()}),
        "layer");

    // Full resolution: the layer as it is.
    EXPECT_EQ(render(*d), source);

    // Pixel mode: the 8 x 8 target becomes 4 x 4 and pixel (i, j) samples the centre of the
    // 2 x 2 block it covers, which is source pixel (2i + 1, 2j + 1).
    IntImage target(8, 8, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    d->renderImage(target, true, {0, 0.0f}, nullptr);
    ASSERT_EQ(target.getWidth(), 4);
    ASSERT_EQ(target.getHeight(), 4);
    EXPECT_EQ(testimage::toAscii(target, colours()), (Map{"....", ".r..", "..g.", "...g"}));

    // The buffers kept from the smaller render do not leak into the next full one.
    EXPECT_EQ(render(*d), source);

    // A target larger than the pixel size in one side only keeps its size.
    IntImage wide(8, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    d->renderImage(wide, true, {0, 0.0f}, nullptr);
    EXPECT_EQ(wide.getWidth(), 8);
    EXPECT_EQ(wide.getHeight(), 4);
}

TEST(DocumentRender, TransformEffectsActInBothModes) {
    auto d = makeDocument(8, 2);
    d->pixelWidth = 4;
    d->pixelHeight = 1;
    d->palette = {QMRGBColor(1, 2, 3, 255), QMRGBColor(4, 5, 6, 255)};
    DocumentLayer* group = addGroup(*d, "group");
    group->frames[0].transform.offsetX = 2.0f; // moves the group's own drawing, not its children
    addChild(*d, group, {".r......", ".r......"}, "child");
    auto* shift = new ShiftEffect();
    group->insertEffect(shift, -1);

    // The children inherit the transform list: drawn in place and one target pixel right.
    EXPECT_EQ(render(*d, {0, 0.25f}), (Map{".rr.....", ".rr....."}));
    EXPECT_EQ(shift->applyCount, 0);
    EXPECT_FLOAT_EQ(shift->transformContext.layerMatrix.m[12], 2.0f);
    EXPECT_EQ(shift->transformContext.documentWidth, 8);
    EXPECT_EQ(shift->transformContext.pixelWidth, 4);
    EXPECT_EQ(shift->transformContext.frame, 0);
    EXPECT_FLOAT_EQ(shift->transformContext.time, 0.25f);
    EXPECT_EQ(shift->transformContext.layer, group);
    EXPECT_EQ(shift->transformContext.palette.size(), 2u);

    // Pixel mode, 4 x 1: target pixel 0 samples the child's pixel (1, 1), drawn again in 1.
    EXPECT_EQ(render(*d, {0, 0.25f}, nullptr, true), (Map{"rr.."}));
    ASSERT_EQ(shift->applyCount, 1);
    // apply sees the layer matrix followed by the image scale 4 / 8.
    EXPECT_FLOAT_EQ(shift->applyContext.layerMatrix.m[12], 1.0f);
    EXPECT_FLOAT_EQ(shift->applyContext.layerMatrix.m[0], 0.5f);
    EXPECT_EQ(shift->applyContext.effectIndex, 0);

    // Two shifting effects multiply out: offsets 0, 1, 1 and 2.
    group->insertEffect(new ShiftEffect(), -1);
    EXPECT_EQ(render(*d), (Map{".rrr....", ".rrr...."}));
    group->clearEffects();

    // A disabled effect asks for no transforms.
    auto* off = new ShiftEffect();
    off->setEnabledAtFrame(false, 0);
    group->insertEffect(off, -1);
    EXPECT_EQ(render(*d), (Map{".r......", ".r......"}));
}

TEST(DocumentRender, FrameMinusOneDrawsPreviewsAndFirstKeyframe) {
    registerTestEffect();
    auto d = makeDocument(2, 1, 2);
    DocumentLayer* layer = addTop(*d, {"R."}, "layer");
    layer->insertEffect(makeTestEffect({0, 1}), -1); // red + 10, from frame 1 red + 20
    d->setCurrentFrame(1);
    ASSERT_EQ(layer->currentFrame, 1);
    DocumentLayer preview(std::make_shared<FrameImageDataBitmap>(image({".R"})),
                          QMString("preview"));
    d->setLayerPreview(&preview, layer);

    struct Case {
        int frame;
        Rgba8 left, right;
    };
    const Case cases[] = {
        {-1, {0, 0, 0, 0}, {110, 0, 0, 255}}, // preview, first keyframe
        {1, {0, 0, 0, 0}, {120, 0, 0, 255}},  // the current frame: preview, second keyframe
        {0, {110, 0, 0, 255}, {0, 0, 0, 0}},  // another frame: the layer itself
    };
    for (const Case& c : cases) {
        const IntImage out = renderTo(*d, {c.frame, 0.0f}, nullptr, true);
        EXPECT_EQ(pixel8(out, 0, 0), c.left) << c.frame;
        EXPECT_EQ(pixel8(out, 1, 0), c.right) << c.frame;
        EXPECT_EQ(d->lastRenderedFrame, c.frame);
    }
    d->removeLayerPreview(&preview);
}

TEST(DocumentRender, OnlyLayerWithAndWithoutDescendants) {
    auto d = makeDocument(3, 1);
    addTop(*d, {"..b"}, "other");
    DocumentLayer* group = addGroup(*d, "group");
    group->opacity = 0.5f;
    DocumentLayer* parent = addChild(*d, group, {"r.."}, "parent");
    addChild(*d, parent, {".g."}, "child");

    IntImage target(3, 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    const RenderSettings settings = d->makeRenderSettings({0, 0.0f});
    d->renderLayers(target, false, false, settings, parent);
    // Only the parent draws, still through its ancestor's opacity.
    EXPECT_EQ(pixel8(target, 0, 0), (Rgba8{255, 0, 0, 127}));
    EXPECT_EQ(pixel8(target, 1, 0)[3], 0);
    EXPECT_EQ(pixel8(target, 2, 0)[3], 0);

    d->renderLayers(target, true, false, settings, parent);
    EXPECT_EQ(pixel8(target, 1, 0), (Rgba8{0, 255, 0, 127}));
    EXPECT_EQ(pixel8(target, 2, 0)[3], 0);

    // The master: without descendants nothing draws; with them (and in renderImage) everything.
    d->renderLayers(target, false, false, settings, &d->master);
    EXPECT_EQ(testimage::toAscii(target, colours()), (Map{"..."}));
    EXPECT_EQ(testimage::toAscii(renderTo(*d, {0, 0.0f}, &d->master), colours()),
              testimage::toAscii(renderTo(*d), colours()));
    EXPECT_EQ(pixel8(renderTo(*d), 2, 0), (Rgba8{0, 0, 255, 255}));
}

TEST(DocumentRender, DeepTreeIsCutInsteadOfOverflowing) {
    for (int depth : {100, 400}) {
        auto d = makeDocument(1, 1);
        DocumentLayer* layer = addGroup(*d, "top");
        for (int i = 1; i < depth; ++i) {
            auto* next = new DocumentLayer(QMString("nested"));
            layer->insertChild(next, -1);
            layer = next;
        }
        addChild(*d, layer, {"r"}, "leaf");
        EXPECT_EQ(render(*d), (Map{depth < 256 ? "r" : "."})) << depth;
        d->releaseRenderBuffers();
        EXPECT_TRUE(d->renderBuffers.empty());
    }
}
