// The canvas window on the offscreen platform: the composite with onion skin and solo layer,
// the cached reference image, painted goldens on a 60 x 60 widget, the display colour
// transform and the pan and zoom input.
#include "interface/canvas/qtcanvaswindow.h"

#include "core/document.h"
#include "interface/canvas/canvassettings.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/platform/monitorprofile.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/imagebuilder.h"
#include "support/testeffect.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testimage::fromAscii;
using testimage::pixel8;
using testimage::Rgba8;

// Canvas and pixel size 4 x 4 on a 60 x 60 widget: the view fits it at (10, 10), 10 window
// pixels per canvas pixel, colour scheme 0 so that bytes pass unchanged.
class CanvasWindowTest : public ::testing::Test {
protected:
    // Declared before the window, which is given a pointer to this list. Members are destroyed in
    // reverse order, so the window goes first and never outlives the list.
    DocumentList documents;
    std::unique_ptr<qtCanvasWindow> canvas;

    // The tiling mode and the grid values are globals that the tests overwrite, so each test
    // starts by setting them again. A margin of 10 on each side of the 60 pixel widget leaves 40
    // pixels for 4 canvas units, hence the scale of 10 behind the coordinates below.
    void SetUp() override {
        canvasTilingMode = 0;
        gridLineSpacing = 1;
        gridLineAlpha = 0.5f;
        canvas = std::make_unique<qtCanvasWindow>(nullptr, &documents);
        canvas->setDisplayColorScheme(COLOR_SCHEME_NONE);
        canvas->resize(60, 60);
        canvas->show();
    }
    void TearDown() override { canvasTilingMode = 0; }

    // The pixel size stays 4 x 4 whatever the canvas size, so a size of 8 gives canvas pixels of 2
    // x 2 units. The reference points into the document list, so don't use it after
    // documents.clear().
    Document& addDocument(int frames = 1, int size = 4) {
        Document* d = documents.addDocument(size, size);
        d->pixelWidth = d->pixelHeight = 4;
        if (frames > 1) d->setFrameCount(frames, false);
        return *d;
    }
    // Adopting comes first so that the view knows the canvas before the composite is built. Tests
    // that need a solo layer or a different rebuild argument make the two calls themselves in the
    // same order.
    void show() {
        canvas->adoptCurrentDocument();
        canvas->rebuildDisplay(false, nullptr);
    }
    // Renders the widget synchronously, so no event loop has to run and changes to the globals or
    // the document are picked up at the call. No test expects magenta, so an area that painting
    // leaves out fails its equality check.
    QImage painted() {
        QImage image(canvas->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        canvas->render(&image);
        return image;
    }
    IntImage displayed() const {
        IntImage image;
        EXPECT_TRUE(canvas->getDisplayImage());
        // EXPECT_TRUE only records the failure and goes on, and ASSERT_TRUE can't be used in a
        // function that returns a value, so the pointer is tested again before it is dereferenced.
        if (canvas->getDisplayImage()) qImageToIntImage(image, *canvas->getDisplayImage());
        return image;
    }
};

QRgb argb(Rgba8 p) {
    return qRgba(p[0], p[1], p[2], p[3]);
}

// Each frame marks a different column, so the x of a composite pixel tells which frame it came
// from: 0 is the frame before, 1 the current one, 2 the frame after.
TEST_F(CanvasWindowTest, OnionSkinShowsNeighboursFadedAndTinted) {
    Document& d = addDocument(3);
    testdoc::addPerFrameLayer(d,
                              {fromAscii({"r...", "....", "....", "...."}),
                               fromAscii({".g..", "....", "....", "...."}),
                               fromAscii({"..b.", "....", "....", "...."})},
                              "frames");
    d.setCurrentFrame(1);
    show();
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(pixel8(*canvas->getComposite(), 1, 0), (Rgba8{0, 255, 0, 255}));

    // The setters of the onion skin refresh the composite themselves; the test makes no further
    // rebuildDisplay call. It fetches the composite again after each later setter instead of
    // keeping the reference c.
    canvas->setOnionSkinEnabled(true);
    const IntImage& c = *canvas->getComposite();
    EXPECT_EQ(pixel8(c, 0, 0), (Rgba8{255, 0, 0, 51})); // trunc(255 x 0.2)
    EXPECT_EQ(pixel8(c, 1, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(pixel8(c, 2, 0), (Rgba8{0, 0, 255, 51}));
    EXPECT_EQ(pixel8(c, 3, 0), (Rgba8{0, 0, 0, 0}));
    canvas->setOnionSkinTinted(true);
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), (Rgba8{0, 255, 0, 51})); // before: green
    EXPECT_EQ(pixel8(*canvas->getComposite(), 2, 0), (Rgba8{255, 0, 0, 51})); // after: red

    // Counts out of range are clamped, not refused: 5 reads back as 2 in this document of three
    // frames, and -1 as 0.
    canvas->setOnionSkinFramesAfter(5);
    EXPECT_EQ(canvas->getOnionSkinFramesAfter(), 2);
    canvas->setOnionSkinFramesBefore(-1);
    EXPECT_EQ(canvas->getOnionSkinFramesBefore(), 0);
    // With no frames before, the red mark of frame 0 is gone from the composite.
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), (Rgba8{0, 0, 0, 0}));
}

// The black pixel comes out as red 10 at frame 0 and red 20 at frame 1, so its value shows which
// frame's parameters were used. Rendering the neighbours must not leave the current frame
// evaluated at one of theirs.
TEST_F(CanvasWindowTest, OnionSkinRendersTheCurrentFrameAtItsOwnKeyframe) {
    registerTestEffect();
    Document& d = addDocument(3);
    DocumentLayer* layer =
        testdoc::addBitmapLayer(d, fromAscii({"k...", "....", "....", "...."}), "effect");
    layer->insertEffect(makeTestEffect({0, 1}), -1); // red + 10 at frame 0, + 20 at frame 1
    d.setCurrentFrame(1);
    show();
    const Rgba8 without = pixel8(*canvas->getComposite(), 0, 0);
    EXPECT_EQ(without, (Rgba8{20, 0, 0, 255}));
    canvas->setOnionSkinEnabled(true);
    // The current frame's pixel is opaque and covers the faded neighbours, so the value must be
    // exactly the one without onion skin.
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), without);
}

// The solo layer is made hidden and multiplied over opaque red, so two wrong results can be told
// from the right one: respecting the visibility would show no green, and multiplying green with
// red would give black.
TEST_F(CanvasWindowTest, SoloLayerShowsAloneAtNormalBlendAndLeavesTheDocumentAsItWas) {
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, fromAscii({"rrrr", "rrrr", "rrrr", "rrrr"}), "under");
    DocumentLayer* solo =
        testdoc::addBitmapLayer(d, fromAscii({"g...", "....", "....", "...."}), "solo");
    solo->frames[0].visible = false;
    solo->blendMode = 5; // multiply
    // Taken after the layer was hidden and given its blend mode, so the comparison at the end also
    // proves that a solo render puts both back.
    const std::string before = dumpDocument(d);
    canvas->adoptCurrentDocument();
    canvas->rebuildDisplay(false, solo);
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), (Rgba8{0, 255, 0, 255}));
    // The solo layer is empty here. Red would mean that the layer below was drawn too.
    EXPECT_EQ(pixel8(*canvas->getComposite(), 1, 0), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(dumpDocument(d), before);
}

// Held rebuilds (nested, one of them a solo render) leave the old composite and count until the
// last release, which composes the document as it is then, once; a hold nobody asked through
// composes nothing.
TEST_F(CanvasWindowTest, HeldRebuildsComposeOnceAtTheLastRelease) {
    Document& d = addDocument();
    DocumentLayer* layer =
        testdoc::addBitmapLayer(d, fromAscii({"r...", "....", "....", "...."}), "layer");
    show();
    const int start = canvas->getRebuildCount();
    canvas->holdRebuilds();
    canvas->releaseRebuilds();
    EXPECT_EQ(canvas->getRebuildCount(), start);

    canvas->holdRebuilds();
    canvas->holdRebuilds();
    // The change is made while rebuilds are held, so the red pixel tells the old composite from a
    // new one.
    layer->frames[0].visible = false;
    canvas->rebuildDisplay(false, nullptr);
    canvas->rebuildDisplay(true, layer);
    // Releases only the inner of the two holds. The rebuild requested next must therefore still
    // wait.
    canvas->releaseRebuilds();
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_EQ(canvas->getRebuildCount(), start);
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), (Rgba8{255, 0, 0, 255}));
    canvas->releaseRebuilds();
    EXPECT_EQ(canvas->getRebuildCount(), start + 1);
    // Transparent means that the whole document was composed. A solo render of the hidden layer,
    // as requested earlier during the hold, would have shown its red pixel.
    EXPECT_EQ(pixel8(*canvas->getComposite(), 0, 0), (Rgba8{0, 0, 0, 0}));
    canvas->releaseRebuilds(); // unbalanced: nothing
    EXPECT_EQ(canvas->getRebuildCount(), start + 1);
    // The extra release has no lasting effect: this rebuild runs at once and counts as one.
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_EQ(canvas->getRebuildCount(), start + 2);
}

TEST_F(CanvasWindowTest, ReferenceImageIsCachedByLayerStateNotPixels) {
    Document& d = addDocument(1, 8);
    d.canvasHeight = 4; // 8 x 4: a 2048 x 1024 reference image
    DocumentLayer* ref =
        testdoc::addReferenceLayer(d, testimage::solid(8, 4, {255, 0, 0, 255}), "reference");
    show();
    ASSERT_TRUE(canvas->getReferenceImage());
    EXPECT_EQ(canvas->getReferenceImage()->size(), QSize(2048, 1024));
    EXPECT_EQ(canvas->getReferenceImage()->pixel(100, 100), qRgba(255, 0, 0, 255));

    // A pixel change is not seen: the cache compares states only.
    auto* data = static_cast<FrameImageDataBitmap*>(ref->frames[0].image.get());
    // Writes blue straight into the frame's pixels without touching any property of the layer, so
    // the cached red image still counts as current.
    data->expand();
    data->fullImage->fill(QMDoubleColor(0, 0, 1, 1));
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_EQ(canvas->getReferenceImage()->pixel(100, 100), qRgba(255, 0, 0, 255));

    // Opacity is part of the compared state. The image is rendered again, and only now does the
    // blue written above appear.
    ref->opacity = 0.5f;
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_EQ(qBlue(canvas->getReferenceImage()->pixel(100, 100)), 255);
    // 255 x 0.5 is 127.5; the tolerance of 1 accepts either rounding.
    EXPECT_NEAR(qAlpha(canvas->getReferenceImage()->pixel(100, 100)), 127, 1);

    LayerTransform moved;
    // 4 of 8 canvas units is half the width, 1024 of the 2048 image pixels, so x = 100 lies in the
    // part that the layer has left.
    moved.offsetX = 4;
    ref->setTransformKey(moved, 0);
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_EQ(qAlpha(canvas->getReferenceImage()->pixel(100, 100)), 0); // left half now empty
    // Three states of the layer have been rendered by now, yet there is one entry: a new state
    // replaces the old image and does not pile up beside it.
    EXPECT_EQ(canvas->getReferenceCache().size(), 1u);

    ref->reference = false;
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_FALSE(canvas->getReferenceImage());
}

// Both documents have the same size and a reference layer with the same name and settings; only
// the pixels differ. As the cache does not look at pixels, an entry surviving the change of
// document would show red in the second round.
TEST_F(CanvasWindowTest, ReferenceOfTheNextDocumentIsNotTheOldOne) {
    for (const Rgba8 colour : {Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255}}) {
        documents.clear();
        Document& d = addDocument();
        testdoc::addReferenceLayer(d, testimage::solid(4, 4, colour), "reference");
        show();
        ASSERT_TRUE(canvas->getReferenceImage());
        EXPECT_EQ(canvas->getReferenceImage()->pixel(10, 10), argb(colour));
    }
}

// The child has to count as a reference although its parent is hidden, and must stop counting as
// soon as its own cell is hidden.
TEST_F(CanvasWindowTest, ReferenceUnderAHiddenParentFollowsItsOwnVisibility) {
    Document& d = addDocument();
    DocumentLayer* parent = testdoc::addBitmapLayer(d, testimage::solid(4, 4, {0, 0, 0, 0}), "p");
    DocumentLayer* child = testdoc::addChildLayer(d, parent, "ref", 3);
    child->reference = true;
    parent->frames[0].visible = false;
    show();
    EXPECT_TRUE(canvas->getReferenceImage());
    child->frames[0].visible = false;
    canvas->rebuildDisplay(false, nullptr);
    EXPECT_FALSE(canvas->getReferenceImage());
}

TEST_F(CanvasWindowTest, PaintsBackgroundNearestPixelsAndOutline) {
    documents.setBackgroundColor({0, 0, 64, 255});
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, fromAscii({"rg..", "bw..", "....", "...k"}), "art");
    // With a spacing of 1 the grid would draw over x = 20, which is sampled below as a plain
    // canvas pixel.
    canvas->setGridVisible(false);
    show();
    const QImage image = painted();
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 64));
    EXPECT_EQ(image.pixel(57, 57), qRgb(0, 0, 64));
    // Each canvas pixel is a 10 x 10 block from (10, 10): nearest pixel, no smoothing.
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
    // The last window pixel of the block: canvas pixel 0 covers 10 to 19, and 20 already belongs
    // to canvas pixel 1.
    EXPECT_EQ(image.pixel(19, 19), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 10), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(15, 25), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(29, 29), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(35, 35), qRgb(0, 0, 64)); // transparent: the background shows
    EXPECT_EQ(image.pixel(45, 45), qRgb(0, 0, 0));
    // The outline one pixel outside the canvas, in the contrast colour.
    EXPECT_NE(image.pixel(9, 30), qRgb(0, 0, 64));
    EXPECT_NE(image.pixel(30, 9), qRgb(0, 0, 64));
    // Four pixels further out than the outline the background is untouched, so the outline is a
    // thin line and not a filled border.
    EXPECT_EQ(image.pixel(5, 30), qRgb(0, 0, 64));
}

// The canvas of 8 units is shown at 5 window pixels per unit, but the grid follows the 4 canvas
// pixels and so has a line every 10. A grid that followed the composite would also have lines at
// 15, 25 and 35.
TEST_F(CanvasWindowTest, GridSpacingBelowOneIsStoredBackAndLinesFollowThePixelSize) {
    Document& d = addDocument(1, 8);
    d.pixelPreview = false; // an 8 x 8 composite, grid still of the 4 x 4 pixel size
    testdoc::addBitmapLayer(d, testimage::solid(8, 8, {255, 255, 255, 255}), "white");
    // Zero would be no usable distance between lines. The corrected value is written back to the
    // global itself, which is read again after painting.
    gridLineSpacing = 0;
    show();
    EXPECT_EQ(canvas->getComposite()->getWidth(), 8);
    const QImage image = painted();
    EXPECT_EQ(gridLineSpacing, 1);
    // Lines at x = 20, 30 (centre) and 40; none at 15, 25 (canvas pixel edges of 8 units).
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(15, 15), white);
    EXPECT_EQ(image.pixel(25, 15), white);
    EXPECT_EQ(image.pixel(35, 35), white);
    // The lines are blended at an alpha of 0.5, so the test asks only that white has changed and
    // not for an exact colour.
    EXPECT_NE(image.pixel(20, 15), white);
    EXPECT_NE(image.pixel(40, 15), white);
    EXPECT_NE(image.pixel(15, 20), white);
}

TEST_F(CanvasWindowTest, TilingFillsTheWidgetWithoutReferenceImage) {
    documents.setBackgroundColor({0, 0, 64, 255});
    Document& d = addDocument();
    testdoc::addReferenceLayer(d, testimage::solid(4, 4, {0, 0, 255, 255}), "reference");
    d.referencePosition = 1; // above the artwork, were it drawn
    // Only pixel (3, 3) is green, so a tile that is shifted or starts at the wrong pixel shows the
    // wrong colour at (2, 2).
    testdoc::addBitmapLayer(d, fromAscii({"rrrr", "rrrr", "rrrr", "rrrg"}), "art");
    canvas->setGridVisible(false);
    show();
    // Set after the composite was built: tiling is applied while painting and needs no rebuild, as
    // the switch to mode 1 below shows again.
    canvasTilingMode = 3;
    const QImage image = painted();
    // Tiles of 40 x 40 from (-30, -30): every corner of the widget shows artwork.
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 255, 0));   // tile (-1, -1), pixel (3, 3)
    EXPECT_EQ(image.pixel(57, 57), qRgb(255, 0, 0)); // tile (1, 1), pixel (0, 0)
    // Tile (1, -1): 57 is 7 pixels into the tile from 50, column 0, and 2 is 32 pixels into the
    // tile from -30, row 3, which starts with red.
    EXPECT_EQ(image.pixel(57, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(25, 25), qRgb(255, 0, 0)); // centre tile, no reference over it
    canvasTilingMode = 1;
    const QImage row = painted();
    // Mode 1 repeats the canvas sideways only, so the left margin shows artwork while the top
    // margin keeps the background.
    EXPECT_EQ(row.pixel(2, 25), qRgb(255, 0, 0));
    EXPECT_EQ(row.pixel(25, 2), qRgb(0, 0, 64));
}

TEST_F(CanvasWindowTest, ReferenceBelowOrAboveTheArtwork) {
    Document& d = addDocument();
    testdoc::addReferenceLayer(d, testimage::solid(4, 4, {0, 0, 255, 255}), "reference");
    testdoc::addBitmapLayer(d, fromAscii({"r...", "....", "....", "...."}), "art");
    canvas->setGridVisible(false);
    d.referencePosition = -1;
    show();
    QImage image = painted();
    EXPECT_EQ(image.pixel(15, 15), qRgb(255, 0, 0));
    // The artwork is transparent at canvas pixel (2, 2), so the reference below it shows through.
    EXPECT_EQ(image.pixel(35, 35), qRgb(0, 0, 255));
    // The position is read while painting, so a repaint is enough to move the reference above the
    // artwork.
    d.referencePosition = 1;
    image = painted();
    EXPECT_EQ(image.pixel(15, 15), qRgb(0, 0, 255));
}

// A document with a reference and a filled coordinate label come first, so that the test proves
// they are removed and not merely never set.
TEST_F(CanvasWindowTest, WithoutDocumentsOnlyTheBackground) {
    documents.setBackgroundColor({10, 20, 30, 255});
    Document& d = addDocument();
    testdoc::addReferenceLayer(d, testimage::solid(4, 4, {0, 0, 255, 255}), "reference");
    show();
    QTest::mouseMove(canvas.get(), QPoint(15, 15));
    EXPECT_FALSE(canvas->getCoordinatesLabel()->text().isEmpty());
    documents.clear();
    canvas->adoptCurrentDocument();
    canvas->rebuildDisplay(true, nullptr);
    EXPECT_FALSE(canvas->getComposite());
    EXPECT_FALSE(canvas->getDisplayImage());
    EXPECT_FALSE(canvas->getReferenceImage());
    EXPECT_TRUE(canvas->getCoordinatesLabel()->text().isEmpty());
    const QImage image = painted();
    // Samples 81 points, 0 to 56 in steps of 7 both ways, across the area where canvas, grid and
    // outline used to be. ASSERT stops at the first wrong one.
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 60; x += 7) ASSERT_EQ(image.pixel(x, y), qRgb(10, 20, 30));
}

// Stands in for the system's monitor profile, so the result does not depend on the machine that
// runs the test. It is a plain function because the provider is set by function address.
std::vector<std::uint8_t> adobeMonitor() {
    return colorSchemeProfile(COLOR_SCHEME_ADOBE_RGB);
}

TEST_F(CanvasWindowTest, DisplayColourTransformAndGrabMode) {
    documents.setBackgroundColor({200, 40, 40, 255});
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, fromAscii({"rgbw", "kh..", "....", "...."}), "art");
    canvas->setGridVisible(false);
    show();
    // The document rendered without the window gives the untransformed bytes; everything displayed
    // below is compared with them or with their converted copy.
    IntImage rendered(4, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    d.renderImage(rendered, false, {0, 0.0f}, nullptr);
    EXPECT_TRUE(testimage::samePixels(displayed(), rendered));

    // The provider is global, so it is replaced only while the scheme is set. It is put back
    // before the next ASSERT, which could leave the test early and pass the fake profile on to
    // later tests.
    const MonitorProfileProvider previous = setMonitorProfileProvider(&adobeMonitor);
    canvas->setDisplayColorScheme(COLOR_SCHEME_SRGB);
    setMonitorProfileProvider(previous);
    ASSERT_EQ(canvas->getDisplayColorManager().valid, 1);
    canvas->rebuildDisplay(false, nullptr);
    IntImage expected = rendered;
    ColorManager::convertToMonitor(expected, canvas->getDisplayColorManager());
    // Guards the comparison after it: if the transform changed nothing, a window that never
    // applied it would pass as well.
    EXPECT_FALSE(testimage::samePixels(expected, rendered)); // the profiles differ
    EXPECT_TRUE(testimage::samePixels(displayed(), expected));
    // A 1 x 1 image takes the background colour through the same conversion as the artwork, which
    // gives the exact bytes to expect in the margin.
    IntImage background = testimage::solid(1, 1, {200, 40, 40, 255});
    ColorManager::convertToMonitor(background, canvas->getDisplayColorManager());
    const Rgba8 b = pixel8(background, 0, 0);
    EXPECT_EQ(painted().pixel(2, 2), qRgb(b[0], b[1], b[2]));

    // Grab mode shows the untransformed colours, in the artwork and the background alike. Both
    // switches take effect without a rebuildDisplay call from the test.
    canvas->setGrabMode(true);
    EXPECT_TRUE(testimage::samePixels(displayed(), rendered));
    EXPECT_EQ(painted().pixel(2, 2), qRgb(200, 40, 40));
    canvas->setGrabMode(false);
    EXPECT_TRUE(testimage::samePixels(displayed(), expected));
}

// Delivers the move synchronously with the given buttons held. The button argument stays NoButton
// because a move is not caused by a button; a handler reads the held ones from buttons.
void sendMove(QWidget* widget, QPointF position, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position.toPoint()),
                     Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST_F(CanvasWindowTest, DragsPanAndRepeatedPositionsAreIgnored) {
    addDocument();
    show();
    QLabel* label = canvas->getCoordinatesLabel();
    sendMove(canvas.get(), {15, 15}, Qt::NoButton);
    // (15 - 10) / 10 is 0.5, inside canvas pixel 0; the label counts from 1.
    EXPECT_EQ(label->text(), "1, 1");
    const float x0 = canvas->getView().matrix.m[12];
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        const QString shown = label->text();
        QTest::mousePress(canvas.get(), button, Qt::NoModifier, QPoint(30, 30));
        sendMove(canvas.get(), {30, 30}, button); // the move after the press: nothing
        EXPECT_EQ(label->text(), shown);
        EXPECT_EQ(canvas->getView().matrix.m[12], x0);
        sendMove(canvas.get(), {35, 32}, button);
        EXPECT_EQ(canvas->getView().matrix.m[12], x0 + 5) << button;
        EXPECT_EQ(label->text(), "3, 3"); // canvas point (2.5, 2.2) under (35, 32) before the pan
        QTest::mouseRelease(canvas.get(), button, Qt::NoModifier, QPoint(35, 32));
        // The button is already released, but the event still reports it as held, and that is
        // enough to pan. The step of (-5, -2) brings the view back to its start for the next
        // button.
        sendMove(canvas.get(), {30, 30}, button);
        EXPECT_EQ(canvas->getView().matrix.m[12], x0) << button;
        EXPECT_EQ(canvas->getView().matrix.m[13], 10.0f) << button;
    }
}

TEST_F(CanvasWindowTest, WheelZoomsAboutTheCursorAndDefersTheRebuild) {
    addDocument();
    show();
    const float scale = canvas->getView().scale();
    QWheelEvent wheel(QPointF(30, 30), canvas->mapToGlobal(QPoint(30, 30)), QPoint(0, 0),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.get(), &wheel);
    EXPECT_NEAR(canvas->getView().scale(), scale * 1.084f, 1e-4f);
    EXPECT_FALSE(canvas->getView().fitToWindow);
    QTimer* timer = canvas->getUpdateTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_TRUE(timer->isSingleShot());
    // Called by hand to save the wait of half a second. It also has to stop the timer, or the
    // rebuild would run a second time.
    canvas->updateDisplayTimerFired();
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(canvas->getDisplayImage());

    canvas->fitToView();
    EXPECT_TRUE(canvas->getView().fitToWindow);
    // The preset is an absolute zoom: the fitted scale of 10 becomes 8 and is not multiplied by
    // it.
    canvas->setZoom(8);
    EXPECT_NEAR(canvas->getView().scale(), 8.0f, 1e-4f); // one of the 4 pixels per 8 window px
}

} // namespace
