// The scenario's steps. Every input goes to the widget a person would touch; what the window
// did is read back from the document and checked against numbers worked out by hand.
#include "scenario/scenario.h"

#include "core/document.h"
#include "core/documentlayer.h"
#include "core/frameimagedata.h"
#include "core/frameimagedatavector.h"
#include "core/imageeffect/imageeffect.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/app/qtsizedialog.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/qtlayereffect.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/panels/qtlayerswindow.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/tools/qtareaselecttool.h"
#include "interface/tools/qtpainttool.h"
#include "interface/tools/qtshapestool.h"
#include "interface/tools/qttoolmanager.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtstackablewidget.h"
#include "interface/app/shownwindow.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/imagebuilder.h"
#include "support/typing.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Drives the main window through one long editing session by sending it mouse, key and menu input,
// then reads the document back to check the result. ScenarioHome points the user folders at a
// temporary place and restores them at the end. Scenario owns the window and offers small input
// helpers, on which the larger steps are built. runAll plays those steps in a fixed order, because
// each works on the document the previous ones left: newProject creates it, paint_, shapes_ and
// vector_ carry its layers from step to step, and saveAs leaves the path, dump and renders that
// reopen compares against.
constexpr const char* kHomeVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

// The paint colour a first start uses: 255 208 0.
const std::vector<testimage::PaletteEntry>& paintPalette() {
    // Built once and shared by the calls. The maps are compared as text, so a pixel has to match
    // one of these two colours to appear as '.' or 'y'.
    static const std::vector<testimage::PaletteEntry> palette = {
        {'.', {0, 0, 0, 0}},
        {'y', {255, 208, 0, 255}},
    };
    return palette;
}

// The 256 x 256 image sampled at the centre of each 8 x 8 block: what each document pixel of a
// dynamic layer holds where strokes do not end inside the block.
IntImage blockCentres(const IntImage& image, int ratio) {
    // A 256 x 256 image at ratio 8 gives 32 x 32 samples. The integer division drops any
    // incomplete block at the right or bottom edge.
    IntImage sampled(image.getWidth() / ratio, image.getHeight() / ratio, IntImage::INT_IMG_RGBA,
                     IntImage::INT_IMG_8);
    for (int y = 0; y < sampled.getHeight(); ++y)
        for (int x = 0; x < sampled.getWidth(); ++x) {
            std::uint8_t pixel[4];
            // At ratio 8, document pixel 2 is read at 2 * 8 + 4 = 20, the middle of its block 16
            // to 23. A stroke edge that spills a little into a neighbouring block therefore does
            // not show in the sample.
            image.getPixel8(x * ratio + ratio / 2, y * ratio + ratio / 2, pixel);
            sampled.setPixel(x, y, pixel);
        }
    return sampled;
}

// One row per line, so that a failed comparison prints both maps as readable pictures.
std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Lets an expected map be written as a plain braced list of literals. It ends each row with a
// newline just as the other overload does, so the two results can be compared directly.
std::string joined(std::initializer_list<const char*> rows) {
    std::string text;
    for (const char* row : rows) text += std::string(row) + "\n";
    return text;
}

// The transparent black and opaque counts of an image's pixels, by colour.
int opaquePixels(const IntImage& image) {
    // Counts pixels of any alpha other than 0, partly transparent ones included; each comparison
    // adds 0 or 1.
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) count += testimage::pixel8(image, x, y)[3] != 0;
    return count;
}

// The dump as the project file keeps it: six decimals, no edit state.
std::string comparableDump(const Document& document) {
    // saveAs and reopen both compare documents through this one form, so the texts differ only
    // where the documents do.
    return dumpDocument(document, DumpOptions{false, false});
}

} // namespace

// The variables are redirected before the preferences are seeded, so a path derived from them
// already lies inside the temporary folder.
ScenarioHome::ScenarioHome() {
    for (const char* name : kHomeVariables) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // no longer be valid once the variable changes. An empty optional records that the
        // variable was not set at all.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, temp_.file(std::string(name)).c_str(), 1);
    }
    seedMainWindowPreferences();
}

ScenarioHome::~ScenarioHome() {
    // Runs while the variables are still redirected, so a path that depends on them still means
    // the test's own folder.
    removeAppTempFolder();
    for (const auto& [name, old] : saved_) {
        // A variable that did not exist before is removed rather than set to an empty string, so
        // later tests in the process see the environment as it was.
        if (old)
            setenv(name, old->c_str(), 1);
        else
            unsetenv(name);
    }
}

std::string ScenarioHome::preferencesPath() const {
    return mainWindowPreferencesPath();
}

// Without a document the window shows its New Project button; newProject later checks that the
// button has gone.
Scenario::Scenario() {
    window_ = showMainWindow();
    window_->activateWindow();
    EXPECT_TRUE(window_->newProjectButton->isVisible());
}

Scenario::~Scenario() {
    // Whatever a failed step left unsaved, the window closes without a question.
    if (Document* d = document()) d->markSaved();
    // Released in the destructor's body, while the other members still exist, so closing the
    // window can still use them.
    window_.reset();
}

// Null both before the window has documents and when none is current. It is looked up on each call
// because reopen puts another document in place of the old one.
Document* Scenario::document() const {
    return window_->documents ? window_->documents->currentDocument() : nullptr;
}

QAction* Scenario::action(const char* text) const {
    const auto found = window_->menus.actionsByName.find(text);
    return found == window_->menus.actionsByName.end() ? nullptr : found->second;
}

// A missing action is recorded as a failure but does not stop the step; the checks after the call
// then show what did not happen.
bool Scenario::trigger(const char* text) {
    QAction* a = action(text);
    EXPECT_NE(a, nullptr) << text;
    if (!a) return false;
    a->trigger();
    return true;
}

void Scenario::key(int k, Qt::KeyboardModifiers modifiers) {
    // A pop-up (the shapes button's alternatives) may have taken the activation.
    if (QApplication::activeWindow() != window_.get()) QApplication::setActiveWindow(window_.get());
    // A window's shortcuts match only while that window is active, which is why the activation has
    // to come before the key.
    QTest::keyClick(window_->canvasWindow, Qt::Key(k), modifiers);
}

// held follows Qt's rule for the buttons down after the event: a press includes its own button, a
// release leaves it out, and a move passes Qt::NoButton as the button with the held ones beside
// it.
void Scenario::mouse(QWidget* widget, int type, QPoint position, Qt::MouseButton button,
                     Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(QEvent::Type(type), position, widget->mapToGlobal(position), button, held,
                      modifiers);
    // sendEvent returns after the widget has handled the event, so callers can check the document
    // on the next line without running an event loop.
    QApplication::sendEvent(widget, &event);
}

// Presses at the first point, moves through the rest and releases at the last. The list must hold
// at least one point, since front() and back() are read without a check. Three points give one
// press, two moves and one release.
void Scenario::drag(const std::vector<QPoint>& points, Qt::KeyboardModifiers modifiers) {
    QWidget* canvas = window_->canvasWindow;
    mouse(canvas, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton,
          modifiers);
    for (std::size_t i = 1; i < points.size(); ++i)
        mouse(canvas, QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton, modifiers);
    mouse(canvas, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton,
          modifiers);
}

void Scenario::click(QPoint point) {
    // With a single point the move loop does not run, so the press and the release fall on the
    // same spot.
    drag({point});
}

// Steps use this as a difference: they read it before an input and again after it, which shows how
// often that one input rebuilt the display.
int Scenario::rebuilds() const {
    return window_->canvasWindow->getRebuildCount();
}

int Scenario::undoSteps() const {
    // The change counter: the undo list itself stops growing at its limit.
    const Document* d = document();
    // Zero without a document. Saving sets the counter back to 0, so a before and after pair must
    // not have a save between them.
    return d ? d->undoStack.changeCounter : 0;
}

// Takes document units and gives widget coordinates. Rounding to whole widget pixels can move the
// point by up to half a pixel, so exact positions after a drag depend on the tool's own snapping.
QPoint Scenario::canvasPoint(Point2f p) const {
    const Point2f w = window_->canvasWindow->getView().matrix.transformPoint(p);
    return QPoint(int(std::lround(w.x)), int(std::lround(w.y)));
}

QPoint Scenario::pixelPoint(float px, float py) const {
    // The added half aims at the middle of a document pixel: at ratio 8, px = 2 gives 2.5 * 8 =
    // 20. Fractions are allowed, and 14.3 becomes 14.8 * 8 = 118.4.
    return canvasPoint(Point2f{(px + 0.5f) * kRatio, (py + 0.5f) * kRatio});
}

// Selects through the panel as a user would and checks that the document followed. The layer needs
// a row in the panel; without one the call only records a failure, and the current layer stays as
// it was.
void Scenario::pickLayer(DocumentLayer* layer) {
    qtLayersWindow* panel = window_->layersWindow;
    for (const LayerRow& row : panel->getRows()) {
        if (row.layer != layer) continue;
        // The offset (60, 13) falls on the row's name. The row is placed in the scrolled content,
        // so the point is mapped to the panel that receives the events. It is worked out before
        // the press, and row is not read after it.
        const QPoint at = panel->getContent()->mapTo(panel, QPoint(60, row.widget->y() + 13));
        mouse(panel, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(panel, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(document()->getCurrentLayer(), layer);
        return;
    }
    ADD_FAILURE() << "no row for the layer";
}

void Scenario::pickFrame(int frame) {
    qtAnimationTimeline* timeline = window_->timeline;
    // repaint() paints at once, where update() would only schedule it and leave the lists below
    // out of date.
    timeline->repaint(); // the hit lists come from the latest paint
    for (const TimelineCell& cell : timeline->getHitLists().frameCells) {
        if (cell.frame != frame) continue;
        const int before = rebuilds();
        QTest::mouseClick(timeline, Qt::LeftButton, {}, cell.rect.center());
        EXPECT_EQ(document()->animation.currentFrame, frame);
        // Exactly one is expected, neither none nor two, so the caller should ask for a frame
        // other than the current one.
        EXPECT_EQ(rebuilds() - before, 1) << "a frame change rebuilds the display once";
        return;
    }
    ADD_FAILURE() << "no frame cell " << frame;
}

// Renders the frames in document order, not in playback order, and takes frame and time as
// arguments instead of moving the current frame. Gives an empty list when there is no document.
std::vector<IntImage> Scenario::renderFrames() const {
    std::vector<IntImage> frames;
    Document* d = document();
    if (!d) return frames;
    const float fps = d->animation.framesPerSecond;
    for (int f = 0; f < d->animation.frameCount; ++f) {
        IntImage image(d->pixelWidth, d->pixelHeight, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        // Each frame is rendered at its own start time: at 4 frames per second, frame 2 is drawn
        // at 0.5 seconds.
        d->renderImage(image, true, RenderTime{f, float(f) / fps}, nullptr);
        frames.push_back(std::move(image));
    }
    return frames;
}

void Scenario::newProject() {
    int asked = 0;
    // Registered before the action is triggered, because the dialog is asked and answered while
    // trigger is still running. The captured counter later proves that it was asked exactly once.
    answerer_.replyBy([&](const DialogRequest& request) {
        ++asked;
        auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return DialogReply{0, {}};
        dialog->show();
        EXPECT_NE(dialog->dynamicButton, nullptr);
        if (dialog->dynamicButton) QTest::mouseClick(dialog->dynamicButton, Qt::LeftButton, {});
        // Only the first entry names std::pair; it fixes the element type to which the other two
        // braced entries convert.
        for (auto [edit, text] : {std::pair{dialog->widthEdit, "32"},
                                  {dialog->heightEdit, "32"},
                                  {dialog->ratioEdit, "8"}}) {
            // Without the selection the digits would be added to the text already in the field
            // instead of replacing it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        EXPECT_EQ(dialog->enteredWidth(), 32);
        EXPECT_FLOAT_EQ(dialog->pixelRatio(), 8.0f);
        return DialogReply{1, {}};
    });
    const int before = rebuilds();
    trigger("New Project\u2026");
    EXPECT_EQ(asked, 1);
    Document* d = document();
    // The fatal form is needed because d is dereferenced below. It leaves only this step; runAll
    // sees the failure and stops the rest.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rebuilds() - before, 1);
    // 32 typed pixels at ratio 8 give a canvas 32 * 8 = 256 units wide, while pixelWidth stays at
    // the typed 32.
    EXPECT_EQ(d->canvasWidth, kCanvas);
    EXPECT_EQ(d->canvasHeight, kCanvas);
    EXPECT_EQ(d->pixelWidth, kPixels);
    EXPECT_EQ(d->pixelHeight, kPixels);
    // This one layer is the one paintFirstLayer paints on.
    EXPECT_EQ(d->master.children.count, 1);
    EXPECT_FALSE(d->hasUnsavedChanges());
    EXPECT_FALSE(window_->newProjectButton->isVisible());
    // Pixel coordinates map to the canvas widget through the fitted view.
    EXPECT_GT(window_->canvasWindow->getView().scale(), 1.0f);
}

// Lays five strokes on the first layer and compares the whole layer with a map drawn by hand, then
// checks that Undo and Redo treat the last stroke as a unit.
void Scenario::paintFirstLayer() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    DocumentLayer* layer = d->getCurrentLayer();
    ASSERT_NE(layer, nullptr);
    // Kept for the later steps, which move, nest and copy this layer. The pointer belongs to the
    // current document and is of no use once reopen has loaded another.
    paint_ = layer;
    qtToolManager* tools = window_->canvasWindow->getToolManager();

    // The brush, sized by its keys so that the stroke covers its own row of block centres and
    // none of the next (8 units away): a radius of 2 to 6 units.
    key(Qt::Key_B);
    ASSERT_EQ(tools->currentToolKind(), TOOL_PAINT);
    auto* brush = dynamic_cast<qtPaintTool*>(window_->canvasWindow->currentTool());
    ASSERT_NE(brush, nullptr);
    const float scale = window_->canvasWindow->getView().scale();
    // The brush size divided by the view scale is in document units. The limit of 40 presses ends
    // the loop if the key has no effect, and the two checks below then report the size.
    for (int i = 0; i < 40 && brush->getBrushSize() / scale > 6.0f; ++i) key(Qt::Key_BracketLeft);
    for (int i = 0; i < 40 && brush->getBrushSize() / scale < 2.0f; ++i) key(Qt::Key_BracketRight);
    ASSERT_GE(brush->getBrushSize() / scale, 2.0f);
    ASSERT_LE(brush->getBrushSize() / scale, 6.0f);

    struct Stroke {
        const char* what;
        std::function<void()> draw;
    };
    // The order matters. The Shift line and the box use the pencil chosen in the second entry, and
    // the fill needs the box's closed outline to be there already.
    const Stroke strokes[] = {
        {"brush",
         [&] {
             std::vector<QPoint> points;
             // Steps of 0.5 are exact in floating point, so the loop does reach 12 and covers
             // pixels 2 to 12, the eleven marks of row 3.
             for (float x = 2; x <= 12; x += 0.5f) points.push_back(pixelPoint(x, 3));
             drag(points);
         }},
        {"pencil",
         [&] {
             // The key is pressed inside the counted part, so choosing a tool must not add an undo
             // step of its own.
             key(Qt::Key_P);
             EXPECT_EQ(tools->currentToolKind(), TOOL_PENCIL);
             std::vector<QPoint> points;
             for (float y = 6; y <= 12; y += 0.5f) points.push_back(pixelPoint(16, y));
             drag(points);
         }},
        {"Shift line",
         [&] {
             // The right button anchors, Shift keeps the line level, the left button lays it.
             QWidget* canvas = window_->canvasWindow;
             // Sets the start of the line at pixel (2, 14); this right click and the left click
             // that lays the line have to add up to one undo step.
             mouse(canvas, QEvent::MouseButtonPress, pixelPoint(2, 14), Qt::RightButton,
                   Qt::RightButton);
             mouse(canvas, QEvent::MouseButtonRelease, pixelPoint(2, 14), Qt::RightButton,
                   Qt::NoButton);
             // The pointer is placed 2.4 units below the anchor, at 118.4 against 116, so that
             // Shift has something to level. No button is down during this move.
             mouse(canvas, QEvent::MouseMove, pixelPoint(12, 14.3f), Qt::NoButton, Qt::NoButton,
                   Qt::ShiftModifier);
             mouse(canvas, QEvent::MouseButtonPress, pixelPoint(12, 14.3f), Qt::LeftButton,
                   Qt::LeftButton, Qt::ShiftModifier);
             mouse(canvas, QEvent::MouseButtonRelease, pixelPoint(12, 14.3f), Qt::LeftButton,
                   Qt::NoButton, Qt::ShiftModifier);
         }},
        {"pencil box",
         [&] {
             // The path returns to its first point. The outline encloses columns 21 to 25 of rows
             // 19 to 23, and a gap in it would let the fill run out over the layer.
             drag({pixelPoint(20, 18), pixelPoint(26, 18), pixelPoint(26, 24), pixelPoint(20, 24),
                   pixelPoint(20, 21), pixelPoint(20, 18)});
         }},
        {"fill",
         [&] {
             key(Qt::Key_F);
             EXPECT_EQ(tools->currentToolKind(), TOOL_FILL);
             click(pixelPoint(23, 21));
         }},
    };
    for (const Stroke& s : strokes) {
        // Read before the stroke's keys and mouse events, so anything among them that adds a
        // second step makes the check fail.
        const int steps = undoSteps();
        const int counter = d->undoStack.changeCounter;
        s.draw();
        EXPECT_EQ(undoSteps(), steps + 1) << s.what << " is one undo step";
        EXPECT_EQ(d->undoStack.changeCounter, counter + 1) << s.what;
    }

    // Each character is one document pixel, read at its block's centre. The brush fills columns 2
    // to 12 of row 3, the pencil column 16 of rows 6 to 12, and the filled box columns 20 to 26 of
    // rows 18 to 24.
    const std::string expected = joined({
        "................................", // 0
        "................................", // 1
        "................................", // 2
        "..yyyyyyyyyyy...................", // 3 brush
        "................................", // 4
        "................................", // 5
        "................y...............", // 6 pencil
        "................y...............", // 7
        "................y...............", // 8
        "................y...............", // 9
        "................y...............", // 10
        "................y...............", // 11
        "................y...............", // 12
        "................................", // 13
        "..yyyyyyyyyyy...................", // 14 Shift line
        "................................", // 15
        "................................", // 16
        "................................", // 17
        "....................yyyyyyy.....", // 18 box, filled
        "....................yyyyyyy.....", // 19
        "....................yyyyyyy.....", // 20
        "....................yyyyyyy.....", // 21
        "....................yyyyyyy.....", // 22
        "....................yyyyyyy.....", // 23
        "....................yyyyyyy.....", // 24
        "................................", // 25
        "................................", // 26
        "................................", // 27
        "................................", // 28
        "................................", // 29
        "................................", // 30
        "................................", // 31
    });
    const IntImage pixels = testdoc::layerKeyImage(*layer);
    // This layer keeps its image at canvas resolution, unlike the low-resolution layer of the next
    // step, and must have this width for the block sampling to line up with the map.
    ASSERT_EQ(pixels.getWidth(), kCanvas);
    EXPECT_EQ(joined(testimage::toAscii(blockCentres(pixels, kRatio), paintPalette())), expected);

    // Undo takes the fill back alone; Redo brings it again.
    trigger("Undo");
    // Row 21 crosses the middle of the box: with the fill gone only the outline is left, at
    // columns 20 and 26.
    EXPECT_EQ(testimage::toAscii(blockCentres(testdoc::layerKeyImage(*layer), kRatio),
                                 paintPalette())[21],
              "....................y.....y.....");
    trigger("Redo");
    EXPECT_EQ(joined(testimage::toAscii(blockCentres(testdoc::layerKeyImage(*layer), kRatio),
                                        paintPalette())),
              expected);
}

// Adds a low-resolution layer with a rectangle and a circle, then a vector layer with a closed,
// filled curve. Both new layers are kept in members for the steps that follow.
void Scenario::drawShapesAndCurve() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    int before = rebuilds();
    trigger("New Pixel Layer (low resolution)");
    EXPECT_LE(rebuilds() - before, 1);
    ASSERT_EQ(d->master.children.count, 2);
    DocumentLayer* shapes = d->getCurrentLayer();
    ASSERT_NE(shapes, nullptr);
    shapes_ = shapes;
    // The layer holds one stored pixel per document pixel, so the maps below read it directly
    // without sampling blocks.
    ASSERT_EQ(testdoc::layerKeyImage(*shapes).getWidth(), kPixels);
    qtToolManager* tools = window_->canvasWindow->getToolManager();

    key(Qt::Key_M);
    ASSERT_EQ(tools->currentToolKind(), TOOL_SHAPES);
    // The rectangle between pixel corners (2, 20) and (8, 26).
    const auto corner = [this](float px, float py) {
        // No half is added here, unlike in pixelPoint, so the point is on the pixel's edge. At
        // ratio 8, (2, 20) to (8, 26) is 16 to 64 by 160 to 208 units, which covers columns 2 to 7
        // and rows 20 to 25.
        return canvasPoint({px * kRatio, py * kRatio});
    };
    int steps = undoSteps();
    drag({corner(2, 20), corner(5, 23), corner(8, 26)});
    EXPECT_EQ(undoSteps(), steps + 1);

    // The circle from the shapes button's alternative: a long press shows it, the release over
    // it chooses it.
    qtImageButton* button = window_->toolsWindow->shapesButton;
    QTest::mousePress(button, Qt::LeftButton);
    // Called directly instead of waiting for the button's hold time to run out; the press above
    // leaves the button in its held state.
    button->longPressed();
    ASSERT_GT(button->alternatives.count, 0);
    qtImageButton* circle = button->alternatives[0];
    ASSERT_TRUE(circle->isVisible());
    const QPoint over = circle->geometry().center();
    // The event goes to the shapes button although the pointer is over the circle, because in Qt
    // the widget that took the press also gets the release. The circle's centre is used as a
    // global point and mapped back for the local position.
    QMouseEvent release(QEvent::MouseButtonRelease, button->mapFromGlobal(over), over,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(button->variant, SHAPES_CIRCLE);
    EXPECT_EQ(tools->currentToolKind(), TOOL_SHAPES);
    // Centred on pixel (14, 24), radius 3 pixels, with Shift held.
    steps = undoSteps();
    // The drag starts at the centre and ends 17 - 14 = 3 pixels to the right of it.
    drag({pixelPoint(14, 24), pixelPoint(16, 24), pixelPoint(17, 24)}, Qt::ShiftModifier);
    EXPECT_EQ(undoSteps(), steps + 1);

    const IntImage image = testdoc::layerKeyImage(*shapes);
    const std::vector<std::string> map = testimage::toAscii(image, paintPalette());
    std::vector<std::string> rectangle;
    // Cuts out rows 18 to 28 and columns 0 to 9, which leaves a margin around the rectangle and
    // keeps the circle's soft edge out of the exact comparison.
    for (int y = 18; y < 29; ++y) rectangle.push_back(map[std::size_t(y)].substr(0, 10));
    EXPECT_EQ(joined(rectangle), joined({
                                     "..........", // 18
                                     "..........", // 19
                                     "..yyyyyy..", // 20
                                     "..yyyyyy..", // 21
                                     "..yyyyyy..", // 22
                                     "..yyyyyy..", // 23
                                     "..yyyyyy..", // 24
                                     "..yyyyyy..", // 25
                                     "..........", // 26
                                     "..........", // 27
                                     "..........", // 28
                                 }))
        << joined(map);
    // The circle: solid at its centre, nothing beyond its radius and a pixel of soft edge, and
    // the same reach to the left and right, up and down.
    EXPECT_EQ(testimage::pixel8(image, 14, 24)[3], 255);
    EXPECT_EQ(testimage::pixel8(image, 14, 24)[0], 255);
    // The bounds start inverted so that the first pixel found sets all four. The scan below begins
    // at column 10 to leave out the rectangle, which ends at column 7.
    int left = kPixels, right = -1, top = kPixels, bottom = -1, solid = 0;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 10; x < kPixels; ++x) {
            const int alpha = testimage::pixel8(image, x, y)[3];
            solid += alpha == 255;
            if (alpha == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_GE(left, 14 - 4) << joined(map);
    EXPECT_LE(right, 14 + 4) << joined(map);
    // Compares the extents rather than exact pixels, so the soft edge may vary: columns 11 to 17
    // and rows 21 to 27 would both give 6.
    EXPECT_EQ(right - left, bottom - top) << joined(map);
    // At least as many solid pixels as a 3 x 3 core. This is also the check that fails when
    // nothing was drawn, since the untouched bounds would give equal extents.
    EXPECT_GE(solid, 9) << joined(map);

    // A vector layer and a closed curve of three nodes: the third press on the first node
    // closes it.
    before = rebuilds();
    trigger("New Vector Layer");
    EXPECT_LE(rebuilds() - before, 1);
    ASSERT_EQ(d->master.children.count, 3);
    DocumentLayer* vector = d->getCurrentLayer();
    vector_ = vector;
    key(Qt::Key_A);
    ASSERT_EQ(tools->currentToolKind(), TOOL_CURVES);
    for (const QPoint p :
         {pixelPoint(24, 4), pixelPoint(30, 12), pixelPoint(20, 12), pixelPoint(24, 4)}) {
        // Read anew for each press, so the closing press has to count as one step just like those
        // that add a node.
        steps = undoSteps();
        // The pointer arrives before it presses, so the tool can see what lies under it, which
        // matters most for the last point on the first node.
        mouse(window_->canvasWindow, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        click(p);
        EXPECT_EQ(undoSteps(), steps + 1) << "each press is one step";
    }
    auto* data = dynamic_cast<FrameImageDataVector*>(vector->getKeyImageData(-1));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->shape.curves.size(), 1u);
    // Four presses leave three nodes: the last one closes the curve instead of adding a node on
    // top of the first.
    EXPECT_EQ(data->shape.curves[0].nodes.size(), 3u);
    EXPECT_TRUE(data->shape.curves[0].isclosed);
    // Filled from the layer panel's checkmark.
    qtLayerEffectsWindow* effects = window_->layerEffectsWindow;
    ASSERT_NE(effects->fillCheckmark, nullptr);
    const bool wasFilled = data->shape.isfilled;
    // The checkmark toggles, so it is clicked only when the fill is off; a click on a filled shape
    // would clear it. The data is fetched again afterwards in case the change replaced the object.
    if (!wasFilled) {
        QTest::mouseClick(effects->fillCheckmark->button, Qt::LeftButton);
        data = dynamic_cast<FrameImageDataVector*>(vector->getKeyImageData(-1));
        ASSERT_NE(data, nullptr);
    }
    EXPECT_TRUE(data->shape.isfilled);
    // The render shows the inside of the triangle.
    const std::vector<IntImage> frames = renderFrames();
    ASSERT_FALSE(frames.empty());
    // With straight sides the triangle spans about 21.5 to 27.75 at row 9, so column 24 is well
    // inside. Neither of the other two layers was drawn on there, so the alpha comes from this
    // shape.
    EXPECT_NE(testimage::pixel8(frames[0], 24, 9)[3], 0);
}

// Moves the rectangle with an area selection and checks that Undo and Redo carry the pixels and
// the selection together. It needs the rectangle where drawShapesAndCurve put it.
void Scenario::moveSelection() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    pickLayer(shapes_);
    DocumentLayer* shapes = shapes_;
    trigger("Area Select Tool");
    qtToolManager* tools = window_->canvasWindow->getToolManager();
    ASSERT_EQ(tools->currentToolKind(), TOOL_AREA_SELECT);
    qtAreaSelectTool* select = tools->getAreaSelectTool();

    // Around the rectangle, 1..8 x 19..26.
    drag({canvasPoint({1.0f * kRatio, 19.0f * kRatio}),
          canvasPoint({5.0f * kRatio, 22.0f * kRatio}),
          canvasPoint({9.0f * kRatio, 27.0f * kRatio})});
    // The selection must lie exactly on pixel corners although the mouse points were rounded to
    // widget pixels: 8 and 152 units for its origin and 64 for each side. That leaves one empty
    // pixel around the rectangle.
    const SelectionBounds selected = select->selection.getBounds();
    EXPECT_FLOAT_EQ(selected.x, 1.0f * kRatio);
    EXPECT_FLOAT_EQ(selected.y, 19.0f * kRatio);
    EXPECT_FLOAT_EQ(selected.width, 8.0f * kRatio);
    EXPECT_FLOAT_EQ(selected.height, 8.0f * kRatio);
    // Kept as text so that Undo can be compared with the whole stored image, not just with a few
    // sampled pixels.
    const std::string pixelsBefore = dumpFrameData(shapes->getKeyImageData(-1));

    // Dragged from inside, 3 pixels right and 2 up.
    const int steps = undoSteps();
    // The first point must lie inside the selection, so that the drag moves it. From (4, 22) to
    // (7, 20) is 3 right and 2 up.
    drag({pixelPoint(4, 22), pixelPoint(5, 21), pixelPoint(7, 20)});
    EXPECT_EQ(undoSteps(), steps + 1) << "the move is one undo step";
    const SelectionBounds moved = select->selection.getBounds();
    // The selection follows the mouse: 3 pixels right, 2 up, to within the window's rounding.
    EXPECT_NEAR(moved.x, 4.0f * kRatio, 1.0f);
    EXPECT_NEAR(moved.y, 17.0f * kRatio, 1.0f);
    const std::string pixelsMoved = dumpFrameData(shapes->getKeyImageData(-1));
    const IntImage image = testdoc::layerKeyImage(*shapes);
    // The corner pixel (2, 20) goes to (2 + 3, 20 - 2) = (5, 18). The moved rectangle then starts
    // at column 5, so column 2 must be empty.
    EXPECT_EQ(testimage::pixel8(image, 5, 18)[3], 255) << "the rectangle's corner moved";
    EXPECT_EQ(testimage::pixel8(image, 2, 25)[3], 0) << "and left its place";

    trigger("Undo");
    EXPECT_EQ(dumpFrameData(shapes->getKeyImageData(-1)), pixelsBefore);
    EXPECT_FLOAT_EQ(select->selection.getBounds().x, selected.x);
    EXPECT_FLOAT_EQ(select->selection.getBounds().y, selected.y);
    trigger("Redo");
    EXPECT_EQ(dumpFrameData(shapes->getKeyImageData(-1)), pixelsMoved);
    EXPECT_FLOAT_EQ(select->selection.getBounds().x, moved.x);
    EXPECT_FLOAT_EQ(select->selection.getBounds().y, moved.y);
    // Leaves the select tool, so that the next step does not begin with a tool that would draw a
    // selection.
    key(Qt::Key_V);
    EXPECT_EQ(tools->currentToolKind(), TOOL_POINTER);
}

// Renames, reorders, nests, hides and duplicates layers through the panel. It depends on the three
// layer pointers set by the earlier steps, and on their stacking order at the start.
void Scenario::editLayers() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(paint_ && shapes_ && vector_);
    qtLayersWindow* panel = window_->layersWindow;
    // Searches the rows on each call, because a change to the layers may rebuild them; the pointer
    // should not be kept across an edit. Null comes with a recorded failure.
    const auto rowOf = [&](const DocumentLayer* layer) -> const LayerRow* {
        for (const LayerRow& row : panel->getRows())
            if (row.layer == layer) return &row;
        ADD_FAILURE() << "no row for the layer";
        return nullptr;
    };
    // x is measured from the content's left edge and dy from the top of the layer's row. The
    // result is in panel coordinates, ready for the mouse helper.
    const auto at = [&](const DocumentLayer* layer, int x, int dy) {
        const LayerRow* row = rowOf(layer);
        return row ? panel->getContent()->mapTo(panel, QPoint(x, row->widget->y() + dy)) : QPoint();
    };
    // Makes a short move of 10 pixels before the long one, so that the press becomes a drag before
    // the pointer reaches its target.
    const auto dragRow = [&](QPoint from, QPoint to) {
        mouse(panel, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(panel, QEvent::MouseMove, QPoint(from.x(), from.y() + 10), Qt::NoButton,
              Qt::LeftButton);
        mouse(panel, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // Read after the moves, so only the drop itself is counted.
        const int before = rebuilds();
        mouse(panel, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EXPECT_LE(rebuilds() - before, 1) << "a drop rebuilds the display once";
    };
    using Layers = std::vector<const DocumentLayer*>;
    const auto children = [](const DocumentLayer& parent) {
        return Layers(parent.children.begin(), parent.children.end());
    };
    // Top first: the vector layer, the shapes layer, the painted layer.
    EXPECT_EQ(children(d->master), (Layers{vector_, shapes_, paint_}));

    // Rename the painted layer by a double click on its name.
    const LayerRow* first = rowOf(paint_);
    ASSERT_NE(first, nullptr);
    // Sent to the content widget itself, so the point stays in content coordinates and is not
    // mapped as in at().
    QTest::mouseDClick(panel->getContent(), Qt::LeftButton, {},
                       QPoint(60, first->widget->y() + 13));
    QLineEdit* edit = panel->getRenameEdit();
    ASSERT_FALSE(edit->isHidden());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Paint"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(edit->isHidden());
    EXPECT_TRUE(d->hasUnsavedChanges());
    EXPECT_STREQ(paint_->name.c_str(), "Paint");
    // The row is looked up again because the rename may have rebuilt it; first is not used past
    // this change.
    EXPECT_EQ(rowOf(paint_)->nameLabel->text(), QStringLiteral("Paint"));

    // Reorder: the vector layer dragged low onto the lowest row, to the bottom of the root.
    int steps = undoSteps();
    // The drop point lies 13 + 9 = 22 pixels below the row's top and near its left edge, which
    // places the layer after that row at the same level. The nesting below goes to x = 200
    // instead.
    dragRow(at(vector_, 60, 13), at(paint_, 20, 13 + 9));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(children(d->master), (Layers{shapes_, paint_, vector_}));

    // Nest: the shapes layer onto the far right of the vector layer's row, into it.
    steps = undoSteps();
    dragRow(at(shapes_, 60, 13), at(vector_, 200, 13 + 5));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(children(d->master), (Layers{paint_, vector_}));
    // Checked with the root's list above: the layer has to leave its old parent as well as appear
    // in the new one, or it would be in the tree twice.
    EXPECT_EQ(children(*vector_), (Layers{shapes_}));

    // Visibility of the nested layer off and on again: two steps, drawn as before.
    const std::vector<IntImage> shown = renderFrames();
    for (const bool visible : {false, true}) {
        steps = undoSteps();
        // Looked up in each pass, since the first toggle may have replaced the row and its button.
        const LayerRow* row = rowOf(shapes_);
        ASSERT_NE(row, nullptr);
        const int before = rebuilds();
        QTest::mouseClick(row->visibilityButton, Qt::LeftButton);
        EXPECT_EQ(rebuilds() - before, 1);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(shapes_->frames[0].visible, visible);
        // The hidden state must change the picture; without this, the equality after the loop
        // would hold even if the button did nothing to the render.
        if (!visible) EXPECT_FALSE(testimage::samePixels(renderFrames()[0], shown[0]));
    }
    EXPECT_TRUE(testimage::samePixels(renderFrames()[0], shown[0]));

    // Duplicate the painted layer from the bar's button.
    pickLayer(paint_);
    steps = undoSteps();
    const int before = rebuilds();
    QTest::mouseClick(panel->getDuplicateButton(), Qt::LeftButton);
    EXPECT_LE(rebuilds() - before, 1);
    EXPECT_EQ(undoSteps(), steps + 1);
    ASSERT_EQ(d->master.children.count, 3);
    // The copy has no known pointer, so it is found by elimination: of the three root layers it is
    // the one that is neither paint_ nor vector_.
    const DocumentLayer* copy = nullptr;
    for (const DocumentLayer* child : d->master.children)
        if (child != paint_ && child != vector_) copy = child;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(
        testimage::samePixels(testdoc::layerKeyImage(*copy), testdoc::layerKeyImage(*paint_)));
    EXPECT_EQ(children(*vector_), (Layers{shapes_}));
}

// Gives the painted layer an Outline and a Glow, keys the Glow to show only from frame 2, and
// applies a preset to the vector layer.
void Scenario::addEffects() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    pickLayer(paint_);
    DocumentLayer* paint = paint_;
    qtLayerEffectsWindow* panel = window_->layerEffectsWindow;
    for (const char* name : {"Outline", "Glow"}) {
        int chosen = -1;
        // Chooses by label, so the order of the list does not matter. A name that is not offered
        // gives -1, which the check after the click reports.
        answerer_.replyBy([&chosen, name](const DialogRequest& request) {
            chosen = request.labels.indexOf(QString::fromLatin1(name));
            return DialogReply{chosen, {}};
        });
        const int steps = undoSteps();
        const int before = rebuilds();
        QTest::mouseClick(panel->addEffectButton, Qt::LeftButton);
        EXPECT_GE(chosen, 0) << name;
        EXPECT_LE(rebuilds() - before, 1) << name;
        EXPECT_EQ(undoSteps(), steps + 1) << name;
        ASSERT_GT(paint->effects.count, 0);
        EXPECT_STREQ(paint->effects[paint->effects.count - 1]->getName(), name);
    }
    ASSERT_EQ(paint->effects.count, 2);
    // Effects are appended, so the Glow is at index 1 behind the Outline, and the panels follow
    // the same order.
    ImageEffect* glow = paint->effects[1];
    ASSERT_EQ(panel->effectPanels.count, 2);

    // The Glow off at frame 0, then keyed on at frame 2.
    QTest::mouseClick(panel->effectPanels[1]->enableButton, Qt::LeftButton);
    EXPECT_FALSE(glow->isEnabledAtFrame(0));
    // Two new frames bring the count from 1 to 3, so frame 2 exists before it is keyed.
    for (int i = 0; i < 2; ++i) {
        const int before = rebuilds();
        QTest::mouseClick(window_->timeline->addFrameButton, Qt::LeftButton);
        EXPECT_EQ(rebuilds() - before, 1) << "a new frame rebuilds once";
    }
    ASSERT_EQ(d->animation.frameCount, 3);
    // Going to frame 0 first makes the move to frame 2 a real change of frame.
    pickFrame(0);
    pickFrame(2);
    ASSERT_EQ(panel->effectPanels.count, 2);
    // The key has to be set before the Glow is switched on. Without a key at frame 2 the switch
    // would change the setting in force since frame 0, and the Glow would show there too.
    QTest::mouseClick(panel->effectPanels[1]->keyframeButton, Qt::LeftButton);
    ASSERT_EQ(panel->effectPanels.count, 2);
    QTest::mouseClick(panel->effectPanels[1]->enableButton, Qt::LeftButton);
    ASSERT_EQ(glow->keyframes.size(), 2u);
    EXPECT_EQ(glow->keyframes[1].frame, 2);
    EXPECT_TRUE(glow->isEnabledAtFrame(2));
    EXPECT_FALSE(glow->isEnabledAtFrame(0));

    const std::vector<IntImage> frames = renderFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The pixel is empty at frame 0 and covered at frame 2, so its alpha alone tells whether the
    // keyed change took effect.
    EXPECT_EQ(testimage::pixel8(frames[0], kGlowPixelX, kGlowPixelY)[3], 0);
    EXPECT_NE(testimage::pixel8(frames[2], kGlowPixelX, kGlowPixelY)[3], 0);

    // A built-in preset from the File menu's Effect Presets, on the vector layer.
    pickLayer(vector_);
    DocumentLayer* vector = vector_;
    QMenu* presets = window_->menus.effectPresetsMenu.get();
    ASSERT_NE(presets, nullptr);
    // The menu is not popped up here, so its signal is sent by hand to let any handler fill in the
    // entries before they are read.
    emit presets->aboutToShow();
    QAction* preset = nullptr;
    // Takes the first enabled entry that is neither a separator nor a submenu, so the step does
    // not depend on a preset's name.
    for (QAction* a : presets->actions())
        if (!a->isSeparator() && !a->menu() && a->isEnabled()) {
            preset = a;
            break;
        }
    ASSERT_NE(preset, nullptr) << "the built-in presets are installed at the first start";
    const int steps = undoSteps();
    const int before = rebuilds();
    preset->trigger();
    EXPECT_EQ(rebuilds() - before, 1);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_GT(vector->effects.count, 0);
    // Leaves frame 2, so that the next step starts from frame 0 and its own pick of frame 1 is a
    // change.
    pickFrame(0);
}

// Brings the animation to four frames played ping-pong at 4 frames per second, and gives the
// shapes layer an image of its own at each later frame.
void Scenario::buildTimeline() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    qtAnimationTimeline* timeline = window_->timeline;
    pickFrame(1);
    int before = rebuilds();
    QTest::mouseClick(timeline->duplicateFrameButton, Qt::LeftButton);
    EXPECT_LE(rebuilds() - before, 1);
    ASSERT_EQ(d->animation.frameCount, 4);

    QTest::mouseClick(timeline->settingsButton, Qt::LeftButton);
    ASSERT_TRUE(timeline->getSettingsPanel() && timeline->getSettingsPanel()->isVisible());
    QLineEdit* fps = timeline->fpsRow->lineEdits[0];
    // Whatever the user's locale, the field takes a point and refuses a comma.
    typeInto(fps, QStringLiteral("1,5"));
    // The whole entry is refused: the rate stays at 4 and becomes neither 1 nor 15.
    EXPECT_FLOAT_EQ(d->animation.framesPerSecond, 4.0f);
    typeInto(fps, QStringLiteral("1.5"));
    EXPECT_FLOAT_EQ(d->animation.framesPerSecond, 1.5f);
    // Puts the rate back, so that the renders below and in the later steps fall at quarters of a
    // second.
    typeInto(fps, QStringLiteral("4"));
    EXPECT_FLOAT_EQ(d->animation.framesPerSecond, 4.0f);
    QComboBox* mode = timeline->playbackModeRow->comboBox;
    // Picked in the box's pop-up list opened by a click: with the main window active, Down is
    // its "Next Palette Colour" shortcut and never reaches a closed box.
    QTest::mouseClick(mode, Qt::LeftButton);
    QAbstractItemView* list = mode->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
    // Presses Down once for each row between the current mode and ping-pong, which relies on the
    // rows having the order of the enum values. No key is sent if the mode is already chosen.
    for (int i = mode->currentIndex(); i < ANIMATION_PING_PONG; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    // The list must be gone before the next click, since an open pop-up would take that click for
    // itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
    EXPECT_EQ(d->animation.animationStyle, ANIMATION_PING_PONG);
    QTest::mouseClick(timeline->getClickCatcher(), Qt::LeftButton, {}, QPoint(20000, 20000));

    // The shapes layer gets an image key at each later frame, each with a dot of its own.
    pickLayer(shapes_);
    DocumentLayer* shapes = shapes_;
    key(Qt::Key_P);
    for (int f = 1; f < 4; ++f) {
        // The keys added in the previous pass change the timeline, so it is painted again before
        // the cells are read.
        timeline->repaint();
        const TimelineCell* cell = nullptr;
        for (const TimelineCell& c : timeline->getHitLists().keyCells)
            if (c.layer == shapes && c.frame == f) cell = &c;
        ASSERT_NE(cell, nullptr) << f;
        // The right click below asks two questions in a row. Both answers are queued first: the
        // kind of key by its label, then the choice of image.
        answerer_.replyBy([](const DialogRequest& request) {
            return DialogReply{int(request.labels.indexOf(QStringLiteral("Image key"))), {}};
        });
        answerer_.replyIndex(1); // copy the image in force
        QTest::mouseClick(timeline, Qt::RightButton, {}, cell->rect.center());
        EXPECT_EQ(d->animation.currentFrame, f);
        EXPECT_TRUE(shapes->frames[std::size_t(f)].keyImage) << f;
        // Read after the key has been made, so only the dot is counted. The dots go to columns 2,
        // 4 and 6 of row 30, below the drawing.
        const int steps = undoSteps();
        click(pixelPoint(float(2 * f), 30));
        EXPECT_EQ(undoSteps(), steps + 1) << f;
    }
    const std::vector<IntImage> frames = renderFrames();
    ASSERT_EQ(frames.size(), 4u);
    // Frame 2, for example, must show the dots at columns 2 and 4 but not at 6, and frame 0 none.
    // This fails if a key starts empty or if a dot reaches an earlier frame.
    for (int f = 0; f < 4; ++f)
        for (int g = 1; g < 4; ++g)
            // Each key starts as a copy of the one before it, so frame f shows dots 1 to f.
            EXPECT_EQ(testimage::pixel8(frames[std::size_t(f)], 2 * g, 30)[3] != 0, g <= f)
                << "frame " << f << " dot " << g;
    pickFrame(0);
}

// Copies the painted layer through the clipboard and collects the document's colours in the
// palette.
void Scenario::copyPasteAndColours() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    pickLayer(paint_);
    trigger("Copy");
    const int layers = d->master.children.count;
    int steps = undoSteps();
    int before = rebuilds();
    trigger("Paste");
    EXPECT_LE(rebuilds() - before, 1);
    EXPECT_EQ(undoSteps(), steps + 1);
    ASSERT_EQ(d->master.children.count, layers + 1);
    const DocumentLayer* pasted = d->getCurrentLayer();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(opaquePixels(testdoc::layerKeyImage(*pasted)) > 0, true);

    const std::size_t colours = d->palette.size();
    before = rebuilds();
    trigger("Add All Document Colours to Palette");
    EXPECT_LE(rebuilds() - before, 1);
    EXPECT_GT(d->palette.size(), colours);
    bool hasPaint = false;
    // The paint colour may be anywhere in the palette, so the flag gathers the result over all its
    // entries.
    for (const QMRGBColor& c : d->palette) hasPaint |= c == QMRGBColor(255, 208, 0, 255);
    EXPECT_TRUE(hasPaint);
    // The chooser keeps a list of its own, which has to grow together with the document's palette.
    EXPECT_EQ(window_->colorChooser->palette.count, int(d->palette.size()));

    const std::string withPaste = dumpDocument(*d);
    // The palette was extended after the paste, yet one Undo must remove the pasted layer; adding
    // colours therefore must not put a step of its own in between.
    trigger("Undo");
    EXPECT_EQ(d->master.children.count, layers);
    trigger("Redo");
    EXPECT_EQ(d->master.children.count, layers + 1);
    (void)withPaste;
    steps = undoSteps();
    // With the counter above 0 here, the 0 expected after saving really shows that the save reset
    // it.
    EXPECT_GT(steps, 0);
}

void Scenario::saveAs() {
    Document* d = document();
    ASSERT_NE(d, nullptr);
    // Taken before the save and kept for reopen, which compares the loaded document with them
    // frame by frame.
    rendersBeforeSave_ = renderFrames();
    // Typed without an extension: the save has to add ".snf", and the checks below make sure that
    // no file with the bare name appears.
    const std::string typed = home_.temp().file("My Project");
    savedPath_ = typed + ".snf";
    answerer_.replyPath(typed);
    const std::string unsaved = comparableDump(*d);
    trigger("Save Project As\u2026");
    // Saving records the colour-management choice (and the chooser's palette, here the
    // document's already) in the document, so that the file keeps what was on screen; nothing
    // else changes, and the reopened document is compared with the saved one.
    dumpBeforeSave_ = comparableDump(*d);
    std::string expected = unsaved;
    // The value to replace is on the dump's first line: the replaced part runs from here to the
    // first newline of the whole text. A profile entry on a later line would break this
    // arithmetic.
    const std::size_t profile = expected.find(" profile ");
    ASSERT_NE(profile, std::string::npos);
    expected.replace(profile, expected.find('\n') - profile,
                     " profile " + std::to_string(window_->colorScheme));
    EXPECT_EQ(dumpBeforeSave_, expected);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(savedPath_))) << savedPath_;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(typed)));
    EXPECT_EQ(d->undoStack.changeCounter, 0);
    EXPECT_FALSE(d->hasUnsavedChanges());
    EXPECT_EQ(window_->currentPath.toStdString(), savedPath_);
    const QMArray<QMString> recent = window_->preferences.get(prefkeys::kRecentLoadedFiles);
    ASSERT_GT(recent.count, 0);
    // The newest file comes first in the list; reopen relies on that when it picks the first entry
    // of the recent menu.
    EXPECT_EQ(recent[0].toStdString(), savedPath_);
}

// Loads the saved file from the recent menu and compares it with what saveAs kept. It needs that
// step's path, dump and renders, so it cannot run alone.
void Scenario::reopen() {
    ASSERT_FALSE(savedPath_.empty());
    QMenu* recent = window_->menus.openRecentMenu;
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    ASSERT_FALSE(recent->actions().isEmpty());
    QAction* first = recent->actions().first();
    // Kept only to compare addresses. It must not be dereferenced after the trigger, since the old
    // document may be gone by then.
    const Document* old = document();
    const int before = rebuilds();
    first->trigger();
    Document* d = document();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, old);
    EXPECT_EQ(rebuilds() - before, 1) << "opening rebuilds the display once";
    EXPECT_EQ(window_->currentPath.toStdString(), savedPath_);
    EXPECT_FALSE(d->hasUnsavedChanges());
    // The text covers the document's structure and the renders below cover its appearance, so a
    // loss that shows in only one of them is still found.
    EXPECT_EQ(comparableDump(*d), dumpBeforeSave_);
    const std::vector<IntImage> frames = renderFrames();
    ASSERT_EQ(frames.size(), rendersBeforeSave_.size());
    for (std::size_t f = 0; f < frames.size(); ++f)
        EXPECT_TRUE(testimage::samePixels(frames[f], rendersBeforeSave_[f])) << "frame " << f;
}

void Scenario::runAll() {
    // Each name is paired with a member function and the list is run from top to bottom. A new
    // step has to go after those whose layers, frames or files it uses.
    const std::vector<std::pair<const char*, void (Scenario::*)()>> steps = {
        {"new project", &Scenario::newProject},
        {"paint", &Scenario::paintFirstLayer},
        {"shapes and curve", &Scenario::drawShapesAndCurve},
        {"selection move", &Scenario::moveSelection},
        {"layers", &Scenario::editLayers},
        {"effects", &Scenario::addEffects},
        {"timeline", &Scenario::buildTimeline},
        {"clipboard and palette", &Scenario::copyPasteAndColours},
        {"save as", &Scenario::saveAs},
        {"reopen", &Scenario::reopen},
    };
    for (const auto& [name, step] : steps) {
        // Adds the step's name to each failure reported inside it, including those from the shared
        // helpers.
        SCOPED_TRACE(name);
        (this->*step)();
        // A failed ASSERT returns only from its own step, so the run is stopped here before a
        // later step uses what is missing. Failed EXPECTs do not stop it.
        if (::testing::Test::HasFatalFailure()) return;
    }
}
