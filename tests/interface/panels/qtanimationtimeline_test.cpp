// The timeline on the offscreen platform: the hit lists of a paint and scrolling, the press,
// drag and menu paths with their undo steps, the IK and key-image questions, the settings
// panel's fields, the painted states, and the timeline without a document.
#include "interface/panels/qtanimationtimeline.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtstackablewidget.h"
#include "interface/widgets/styleconstants.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/signallog.h"
#include "support/testeffect.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each frame gets its own seed and its own marker x, so no two images are built from the same
// arguments. For count 5 and seed 20 the seeds run from 20 to 24. Tests that compare cell contents
// depend on this, because equal images would hide a mix-up between frames.
std::vector<IntImage> distinctFrames(int count, std::uint32_t seed) {
    std::vector<IntImage> images;
    for (int f = 0; f < count; ++f)
        images.push_back(testdoc::markedImage(8, 8, seed + std::uint32_t(f), f, 0, 1, 1));
    return images;
}

// Five frames; rows from the top: V (vector), B, A (distinct image keys per frame, a test
// effect keyed at 2). V is current.
class TimelineWidget : public ::testing::Test {
protected:
    // Declared before the timeline, which is given it as a plain pointer, so the document is
    // destroyed after it.
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 8, 5);
    // Borrowed pointers into the document's layers. Nothing in the fixture deletes them.
    DocumentLayer* a = nullptr;
    DocumentLayer* b = nullptr;
    DocumentLayer* v = nullptr;
    std::unique_ptr<qtAnimationTimeline> t;
    SignalLog log;

    // The order matters. Layers are added from the bottom up, then the undo stack is emptied and
    // the document marked saved, so every test starts from zero steps and no unsaved changes. The
    // timeline is painted once before the log starts watching, so the hit lists are filled and the
    // signals of the set-up stay out of the log.
    void SetUp() override {
        a = testdoc::addPerFrameLayer(*doc, distinctFrames(5, 20), "A");
        a->setPerFrameImages(false, false); // every cell stays an image key of its own
        a->insertEffect(makeTestEffect({0, 2}), -1);
        // B gets a single image, so frame 0 is its only image key and the later frames show that
        // one. The image key and IK tests need such gaps.
        b = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 2), "B");
        // The vector data makes this the one row with a tween cell, and a cell kind that a copied
        // bitmap key cannot be pasted into.
        v = new DocumentLayer(std::make_shared<FrameImageDataVector>(), QMString("V"));
        doc->addLayerAtPath(v, QMString(""));
        doc->setCurrentLayer(v);
        doc->undoStack.clear();
        doc->markSaved();
        t = std::make_unique<qtAnimationTimeline>(nullptr);
        // Wide enough for five frames without a horizontal scroll bar. The scrolling test narrows
        // it.
        t->resize(800, 200);
        t->setDocument(doc.get());
        t->show();
        paint();
        log.watch(t.get(), "t");
    }
    // Drops the timeline while the document it points to still exists.
    void TearDown() override { t.reset(); }

    // Grabbing renders the widget at once, without waiting for the event loop, and the paint
    // rebuilds the hit lists. A test that changes the size, the frame count or the scroll position
    // must call this before it looks up a cell.
    QImage paint() { return t->grab().toImage(); }
    // Returns a pointer into the timeline's own list, so it holds only until the next paint.
    // Callers that compare positions across paints copy the rectangle first. Null means that the
    // last paint made no cell for this layer and frame.
    const TimelineCell* keyCell(const DocumentLayer* layer, int frame) const {
        for (const TimelineCell& cell : t->getHitLists().keyCells)
            if (cell.layer == layer && cell.frame == frame) return &cell;
        return nullptr;
    }
    // A missing cell fails the test but still yields the point 0,0, so the test runs on without
    // reading through a null pointer.
    QPoint keyCentre(const DocumentLayer* layer, int frame) const {
        const TimelineCell* cell = keyCell(layer, frame);
        EXPECT_TRUE(cell);
        return cell ? cell->rect.center() : QPoint();
    }
    // Finds the frame by its number and not by its list index, because the first entry is not
    // frame 0 once the grid is scrolled.
    QPoint frameCentre(int frame) const {
        for (const TimelineCell& cell : t->getHitLists().frameCells)
            if (cell.frame == frame) return cell.rect.center();
        ADD_FAILURE() << "no frame cell " << frame;
        return QPoint();
    }
    // Takes the list as an argument so that it serves both the IK and the tween cells. It matches
    // on the layer alone, which is enough where a row has one such cell.
    QPoint rowCell(const std::vector<TimelineCell>& cells, const DocumentLayer* layer) const {
        for (const TimelineCell& cell : cells)
            if (cell.layer == layer) return cell.rect.center();
        ADD_FAILURE() << "no cell for " << layer->name.c_str();
        return QPoint();
    }
    // Counts the steps that can still be undone, so an undo lowers it by one. Tests that undo
    // halfway expect the smaller number afterwards.
    int steps() const { return doc->undoStack.undoList.count; }
    // The text includes the current frame, which is why tests set that back to 0 before they
    // compare two dumps.
    std::string dump() const { return dumpDocument(*doc); }
};

// The menu's check states as the person would see them, read while it is open.
std::string checksOf(const QMenu* menu) {
    // One character per action: x or a dot for a checkable action that is on or off, plus or minus
    // for a plain one that is enabled or disabled. Separators add nothing, so positions after one
    // are lower than the action index: copy is action 5 but character 4.
    std::string s;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        s += action->isCheckable() ? (action->isChecked() ? 'x' : '.')
                                   : (action->isEnabled() ? '+' : '-');
    }
    return s;
}

TEST_F(TimelineWidget, PaintBuildsTheHitListsOfWhatShows) {
    const TimelineHitLists& hits = t->getHitLists();
    EXPECT_EQ(hits.frameCells.size(), 5u);
    // Five frames times three layers, with a cell for each pair whether or not it holds a key.
    EXPECT_EQ(hits.keyCells.size(), 15u);
    EXPECT_EQ(hits.nameCells.size(), 3u);
    EXPECT_EQ(hits.ikCells.size(), 3u);
    // Asserted rather than expected, because the next check reads the first element.
    ASSERT_EQ(hits.tweenCells.size(), 1u);
    EXPECT_EQ(hits.tweenCells[0].layer, v);
    for (QWidget* button :
         {static_cast<QWidget*>(t->addFrameButton), static_cast<QWidget*>(t->playButton)})
        EXPECT_FALSE(button->isHidden());
    // The duplicate button's right edge sits at the grid's left edge minus the inset.
    EXPECT_EQ(t->duplicateFrameButton->geometry().right() + 1, t->getLayout().buttonsRight());
    EXPECT_TRUE(t->horizontalScrollBar->isHidden());
}

TEST_F(TimelineWidget, ScrollingMovesTheGridAndKeepsTheSelectedCell) {
    // Twenty frames in a widget 400 wide overflow the grid, which brings up the horizontal scroll
    // bar.
    doc->setFrameCount(20, false);
    t->resize(400, 200);
    paint();
    ASSERT_FALSE(t->horizontalScrollBar->isHidden());
    // Copied by value, since the next paint replaces the lists.
    const QRect nameBefore = t->getHitLists().nameCells[1].rect;
    const QRect before = keyCell(b, 5)->rect;
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, before.center());
    EXPECT_EQ(t->getSelectedCell().layer, b);
    EXPECT_EQ(t->getSelectedCell().frame, 5);

    // The scroll value is in pixels: 100 moves each cell 100 to the left while the layer names
    // stay put. The list now begins at frame 3, so frames that have left the view get no cell and
    // cannot be hit.
    t->horizontalScrollBar->setValue(100);
    const QImage image = paint();
    EXPECT_EQ(t->getHitLists().nameCells[1].rect, nameBefore);
    EXPECT_EQ(t->getHitLists().frameCells.front().frame, 3);
    const QRect after = keyCell(b, 5)->rect;
    EXPECT_EQ(after, before.translated(-100, 0));
    // The selection is held as a layer and a frame, not as a position, so scrolling leaves it
    // alone.
    EXPECT_EQ(t->getSelectedCell().layer, b);
    EXPECT_EQ(t->getSelectedCell().frame, 5);
    // Sampled near the corner, where a key dot in the middle of the cell cannot cover the
    // selection colour.
    EXPECT_EQ(image.pixelColor(after.topLeft() + QPoint(5, 5)), accentColor());
}

TEST_F(TimelineWidget, RightClickOnAKeyCellSelectsAndOpensItsMenu) {
    // Set directly on the frame, outside the undo stack, and before the dump, so undoing the
    // menu's edit must bring back a state that includes this key.
    b->frames[3].keyTransform = true;
    const std::string before = dump();
    ScriptedDialogAnswerer answers;
    std::string seen;
    // The callback runs while the menu is open, inside the mouse click below. It therefore sees
    // what the press has already done, before any action of the menu takes effect.
    answers.replyBy([&](const DialogRequest& request) {
        EXPECT_EQ(request.kind, DIALOG_MENU);
        seen = checksOf(request.menu);
        // What a receiver of the press's signal already sees.
        EXPECT_EQ(doc->getCurrentLayer(), b);
        EXPECT_EQ(doc->animation.currentFrame, 3);
        return DialogReply{1}; // visibility key
    });
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(b, 3));
    // transform checked, visibility, image, effects not; copy enabled, paste disabled.
    EXPECT_EQ(seen, "x...+-");
    // Two emissions for the whole click, although the current layer, the current frame and a key
    // all changed.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"t.changedFrame()", "t.changedFrame()"}));
    EXPECT_TRUE(b->frames[3].keyVisibility);
    EXPECT_EQ(steps(), 1);
    doc->undo();
    doc->setCurrentFrame(0); // the frame the press selected is no part of the step
    EXPECT_EQ(dumpDocument(*doc), before);
}

TEST_F(TimelineWidget, KeyImageQuestionAndTheIKLayerMessage) {
    // Replies are used up in the order they are queued. They have to be queued before the click,
    // because the menu and the question it leads to both run inside that click.
    ScriptedDialogAnswerer answers;
    answers.replyIndex(2);  // the image key action
    answers.replyIndex(-1); // the box closed: nothing
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(b, 2));
    // Closing the question drops the whole edit: no key is set and no empty step is left on the
    // undo stack.
    EXPECT_FALSE(b->frames[2].keyImage);
    EXPECT_EQ(steps(), 0);

    answers.replyIndex(2);
    answers.replyIndex(1); // copy the previous key image
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(b, 2));
    ASSERT_TRUE(b->frames[2].keyImage);
    // B's only earlier image key is at frame 0, so that is the image frame 2 receives. The
    // contents are compared, not the pointers.
    EXPECT_EQ(dumpFrameData(b->frames[2].image.get()), dumpFrameData(b->frames[0].image.get()));
    EXPECT_EQ(steps(), 1);

    // Called on the layer itself, so it adds no undo step. From here every cell of B must keep its
    // image key, and the menu may not remove one.
    b->setPerFrameImages(true, false);
    // Requests pile up over the test, so the check below is relative: one more for the menu and
    // one for the message.
    const std::size_t asked = answers.requests().size();
    answers.replyIndex(2); // image key off
    answers.replyIndex(0); // the message
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(b, 3));
    ASSERT_EQ(answers.requests().size(), asked + 2);
    EXPECT_EQ(answers.requests().back().kind, DIALOG_MESSAGE_BOX);
    EXPECT_TRUE(b->frames[3].keyImage);
}

TEST_F(TimelineWidget, PasteIsDisabledForACellOfAnotherKind) {
    ScriptedDialogAnswerer answers;
    // The four key toggles are actions 0 to 3 and the separator is 4, which puts copy at 5 and
    // paste at 6.
    answers.replyIndex(5); // copy key (after the separator)
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(a, 1));
    std::string onVector, onBitmap;
    answers.replyBy([&](const DialogRequest& r) {
        onVector = checksOf(r.menu);
        // Closes the menu without choosing, so the visit to V only reads the state of its actions.
        return DialogReply{-1};
    });
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(v, 1));
    answers.replyBy([&](const DialogRequest& r) {
        onBitmap = checksOf(r.menu);
        return DialogReply{6}; // paste
    });
    QTest::mouseClick(t.get(), Qt::RightButton, {}, keyCentre(b, 4));
    // Paste is the last action, so the last character tells whether it is enabled.
    EXPECT_EQ(onVector.back(), '-');
    EXPECT_EQ(onBitmap.back(), '+');
    EXPECT_EQ(dumpFrameData(b->frames[4].image.get()), dumpFrameData(a->frames[1].image.get()));
    // Only the paste is a step. Copying leaves the document as it was.
    EXPECT_EQ(steps(), 1);
}

TEST_F(TimelineWidget, DraggingAFrameNumberMovesTheFrame) {
    const std::string before = dump();
    // Holds the image object itself, so the check after the drop proves that the frame moved with
    // its image and not with an equal copy.
    const auto moved = a->frames[1].image;
    QTest::mousePress(t.get(), Qt::LeftButton, {}, frameCentre(1));
    // The press alone already makes the pressed frame the drag target, so a release without a move
    // drops the frame where it was.
    EXPECT_EQ(t->getDragTarget(), 1);
    // Built by hand so that it reports the left button as held, which is what makes the move a
    // drag.
    QMouseEvent move(QEvent::MouseMove, frameCentre(4), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t.get(), &move);
    EXPECT_EQ(t->getDragTarget(), 4);
    // Paints in the middle of the drag, which also rebuilds the cells that the release position is
    // taken from.
    paint();
    QTest::mouseRelease(t.get(), Qt::LeftButton, {}, frameCentre(4));
    EXPECT_EQ(a->frames[4].image, moved);
    EXPECT_EQ(doc->animation.currentFrame, 4);
    // Minus one means that no drag is going on.
    EXPECT_EQ(t->getDragTarget(), -1);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"t.changedFrame()", "t.changedFrame()"}));
    EXPECT_EQ(steps(), 1);
    doc->undo();
    doc->setCurrentFrame(0);
    EXPECT_EQ(dump(), before);

    // A press and release on the same number only selects the frame. The undo above took the
    // earlier step off the stack, so the count has to stay at 0.
    const std::string still = dump();
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, frameCentre(2));
    doc->setCurrentFrame(0);
    EXPECT_EQ(dump(), still);
    EXPECT_EQ(steps(), 0);
}

TEST_F(TimelineWidget, IKAsksOnlyWhenAFrameLacksAnImageKey) {
    ScriptedDialogAnswerer answers; // A's cells are all image keys: nothing may ask
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, rowCell(t->getHitLists().ikCells, a));
    EXPECT_TRUE(a->perFrameImages);
    EXPECT_EQ(steps(), 1);
    EXPECT_TRUE(answers.requests().empty());

    // Taken after A's change, so the comparisons below concern B alone.
    const std::string before = dump();
    // The position can be reused for all the clicks that follow, since nothing here scrolls or
    // adds a row.
    const QPoint ik = rowCell(t->getHitLists().ikCells, b);
    // The cancel button and a closed box must both leave the layer and the document untouched.
    for (int cancel : {0, -1}) {
        answers.replyIndex(cancel);
        QTest::mouseClick(t.get(), Qt::LeftButton, {}, ik);
        EXPECT_FALSE(b->perFrameImages) << cancel;
        EXPECT_EQ(dump(), before) << cancel;
    }
    log.clear();
    answers.replyIndex(2); // copy existing
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, ik);
    ASSERT_TRUE(b->perFrameImages);
    // A's change and this one. All the images that were filled in count as a single step.
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"t.changedFrame()"}));
    for (int f = 1; f < 5; ++f)
        EXPECT_EQ(dumpFrameData(b->frames[f].image.get()), dumpFrameData(b->frames[0].image.get()));
    doc->undo();
    EXPECT_EQ(dump(), before);

    answers.replyIndex(1); // blank
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, ik);
    ASSERT_TRUE(b->perFrameImages);
    // The blank choice gives frame 3 an image of its own that does not repeat frame 0.
    EXPECT_NE(dumpFrameData(b->frames[3].image.get()), dumpFrameData(b->frames[0].image.get()));
    // Still two, because the undo above removed the step of the copying choice.
    EXPECT_EQ(steps(), 2);
}

TEST_F(TimelineWidget, TweenToggleMarksTheDocumentWithoutAnUndoStep) {
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, rowCell(t->getHitLists().tweenCells, v));
    EXPECT_FALSE(v->tweening);
    // The set-up marked the document saved, so the toggle alone causes this.
    EXPECT_TRUE(doc->hasUnsavedChanges());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"t.changedFrame()"}));
}

TEST_F(TimelineWidget, ClearKeysKeepsFrameZeroAndEffectKeyframes) {
    // Adds two keys to the image key that A already has at frame 2, so clearing has all three
    // kinds to remove.
    a->frames[2].keyTransform = a->frames[2].keyVisibility = true;
    b->frames[2].keyTransform = true;
    // Read instead of assumed, because the test only asks that clearing leaves the value as it
    // found it.
    const bool frame0Keys = a->frames[0].keyTransform;
    ScriptedDialogAnswerer answers;
    answers.replyIndex(1); // clear keys
    QTest::mouseClick(t.get(), Qt::RightButton, {}, frameCentre(2));
    EXPECT_FALSE(a->frames[2].keyTransform || a->frames[2].keyVisibility || a->frames[2].keyImage);
    EXPECT_FALSE(b->frames[2].keyTransform);
    // The effect has keyframes at 0 and 2, so index 1 shows that the second one survived.
    EXPECT_EQ(a->effects[0]->keyframeIndexOf(2), 1);
    // One step covers the keys of every layer at that frame.
    EXPECT_EQ(steps(), 1);

    answers.replyIndex(1);
    QTest::mouseClick(t.get(), Qt::RightButton, {}, frameCentre(0));
    EXPECT_EQ(a->frames[0].keyTransform, frame0Keys);
    EXPECT_TRUE(a->frames[0].keyImage);
    // The second clearing spared the keys of frame 0 and still recorded a step.
    EXPECT_EQ(steps(), 2);
}

TEST_F(TimelineWidget, DoubleClickOnAFrameNumberOpensTheFrameMenu) {
    ScriptedDialogAnswerer answers;
    answers.replyIndex(0); // duplicate frame
    QTest::mouseDClick(t.get(), Qt::LeftButton, {}, frameCentre(1));
    // The whole double click may open the menu only once, although it also contains ordinary
    // presses.
    EXPECT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(doc->animation.frameCount, 6);
    // The copy of frame 1 goes in right after it and becomes the current frame.
    EXPECT_EQ(doc->animation.currentFrame, 2);
}

TEST_F(TimelineWidget, HeaderButtonsEditFrames) {
    doc->setCurrentFrame(4);
    // The frame was changed on the document directly, so the timeline has to be told to follow it.
    t->syncCurrentFrame();
    QTest::mouseClick(t->addFrameButton, Qt::LeftButton);
    EXPECT_EQ(doc->animation.frameCount, 6);
    EXPECT_EQ(doc->animation.currentFrame, 5);
    EXPECT_EQ(t->getSelectedFrame(), 5);
    // Six clicks on six frames: five of them delete, and the last one finds a single frame left
    // and must not remove it.
    for (int i = 0; i < 6; ++i) QTest::mouseClick(t->deleteFrameButton, Qt::LeftButton);
    EXPECT_EQ(doc->animation.frameCount, 1); // the document keeps one frame
    QTest::mouseClick(t->playButton, Qt::LeftButton);
    // The frame edits have filled the log before this, so only the last entry is checked.
    const std::vector<std::string> entries = log.take();
    EXPECT_EQ(entries.back(), "t.playPauseClicked()");
}

TEST_F(TimelineWidget, PaintShowsCurrentFrameKeysHiddenLayersAndSelection) {
    // Frame 0 is B's only key, so its visibility holds for the later frames too.
    b->frames[0].visible = false; // B hidden at every frame
    doc->setCurrentFrame(1);
    t->syncCurrentFrame();
    // Selects A's cell and also moves the current frame from 1 to 3, so frame 1 must lose the
    // highlight.
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, keyCentre(a, 3));
    const QImage image = paint();
    // Fetched after the paint, and no further paint follows, so the pointer stays good for the
    // checks.
    const TimelineCell* frame3 = &t->getHitLists().frameCells[3];
    // The tab's part left of the number, above the cells.
    EXPECT_EQ(image.pixelColor(frame3->rect.topLeft() + QPoint(4, 22)), accentColor());
    EXPECT_EQ(image.pixelColor(t->getHitLists().frameCells[1].rect.topLeft() + QPoint(4, 22)),
              darkPanelColor());
    // The selected cell in the accent around A's dot; A's key dot white.
    const QRect selected = keyCell(a, 3)->rect;
    EXPECT_EQ(image.pixelColor(selected.topLeft() + QPoint(4, 4)), accentColor());
    EXPECT_EQ(image.pixelColor(selected.topLeft() + QPoint(13, 13)), QColor(Qt::white));
    // B's frame-0 key dot at alpha 60 over black: 60 in every channel.
    const QRect hidden = keyCell(b, 0)->rect;
    EXPECT_EQ(image.pixelColor(hidden.topLeft() + QPoint(13, 13)), QColor(60, 60, 60));
    // Outside the dot a cell that is not selected stays black.
    EXPECT_EQ(image.pixelColor(hidden.topLeft() + QPoint(4, 4)), QColor(0, 0, 0));
    // B has no key at frame 2: black.
    EXPECT_EQ(image.pixelColor(keyCell(b, 2)->rect.topLeft() + QPoint(13, 13)), QColor(0, 0, 0));
}

TEST_F(TimelineWidget, SettingsFieldsApplyWhatChanged) {
    QTest::mouseClick(t->settingsButton, Qt::LeftButton);
    ASSERT_TRUE(t->getSettingsPanel()->isVisible());
    ASSERT_TRUE(t->getClickCatcher()->isVisible());
    QLineEdit* fps = t->fpsRow->lineEdits[0];
    QLineEdit* start = t->rangeRow->lineEdits[0];
    // A stored start of -1 means no custom start and shows as an empty field.
    EXPECT_EQ(fps->text(), "4");
    EXPECT_EQ(start->text(), "");

    // Fields that lose the focus unchanged mark nothing.
    QTest::keyClick(fps, Qt::Key_Return);
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_FALSE(doc->hasUnsavedChanges());

    // The value expected after the text is entered, starting from 4.
    struct FpsCase {
        const char* text;
        float fps;
    };
    // Zero, negative, infinite and unreadable texts keep the old rate, and so does a decimal
    // comma. A positive rate that is too small is raised to 0.01 instead of being refused.
    const FpsCase fpsCases[] = {{"0", 4.0f},   {"-2", 4.0f},  {"0.001", 0.01f}, {"inf", 4.0f},
                                {"nan", 4.0f}, {"1,5", 4.0f}, {"12", 12.0f}};
    for (const FpsCase& c : fpsCases) {
        // Reset before each case and only then marked saved, so the unsaved flag reports nothing
        // but the effect of the typed text.
        doc->setFramesPerSecond(4.0f);
        doc->markSaved();
        fps->setText(c.text);
        QTest::keyClick(fps, Qt::Key_Return);
        EXPECT_FLOAT_EQ(doc->animation.framesPerSecond, c.fps) << c.text;
        EXPECT_EQ(doc->hasUnsavedChanges(), c.fps != 4.0f) << c.text;
    }
    struct RangeCase {
        const char* text;
        int start; // was 5
    };
    // The field counts frames from 1 and the document from 0, so 3 is stored as 2, and 6 equals
    // the old 5 and marks nothing. Zero and an empty field both give -1, unreadable text keeps the
    // old value, and a number too large for an int stops at INT_MAX.
    const RangeCase rangeCases[] = {{"0", -1}, {"3", 2},          {"abc", 5},
                                    {"", -1},  {"1e20", INT_MAX}, {"6", 5}};
    for (const RangeCase& c : rangeCases) {
        doc->animation.customStartFrame = 5;
        doc->markSaved();
        start->setText(c.text);
        QTest::keyClick(start, Qt::Key_Return);
        EXPECT_EQ(doc->animation.customStartFrame, c.start) << c.text;
        EXPECT_EQ(doc->hasUnsavedChanges(), c.start != 5) << c.text;
    }
    doc->markSaved();
    // The choice takes effect at once, without Return or a loss of focus.
    t->playbackModeRow->comboBox->setCurrentIndex(2);
    EXPECT_EQ(doc->animation.animationStyle, ANIMATION_BACKWARD);
    EXPECT_TRUE(doc->hasUnsavedChanges());

    // A click on the catcher, away from the panel, closes both widgets.
    QTest::mouseClick(t->getClickCatcher(), Qt::LeftButton, {}, QPoint(20000, 20000));
    EXPECT_FALSE(t->getSettingsPanel()->isVisible());
    EXPECT_FALSE(t->getClickCatcher()->isVisible());
    // Settings mark the document as changed but never become undo steps.
    EXPECT_EQ(steps(), 0);
}

TEST(TimelineLifetime, SettingsPanelGoesWithTheTimeline) {
    // Declared before the window, so it outlives the timeline even if the test stops early and the
    // window deletes its child.
    auto doc = testdoc::makeDocument(8, 8, 2);
    testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "A");
    QWidget window;
    window.resize(900, 600);
    auto* t = new qtAnimationTimeline(&window);
    t->setGeometry(0, 400, 900, 200);
    t->setDocument(doc.get());
    window.show();
    t->grab();
    QTest::mouseClick(t->settingsButton, Qt::LeftButton);
    // A QPointer turns null when its widget is destroyed, which makes the checks after the delete
    // possible.
    QPointer<QWidget> panel = t->getSettingsPanel();
    QPointer<QWidget> catcher = t->getClickCatcher();
    ASSERT_TRUE(panel && catcher);
    // Both are children of the window, not of the timeline, so Qt's parent rule does not delete
    // them with it. The timeline has to do that itself, or they would stay behind in the window.
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(catcher->parentWidget(), &window);
    // Above the settings button, in window coordinates.
    EXPECT_EQ(panel->geometry().bottom() + 1 + 10, t->mapTo(&window, t->settingsButton->pos()).y());
    delete t;
    EXPECT_FALSE(panel);
    EXPECT_FALSE(catcher);
}

TEST(TimelineLifetime, WithoutADocumentNothingShowsOrReacts) {
    qtAnimationTimeline t(nullptr);
    t.resize(600, 200);
    t.show();
    t.grab();
    SignalLog log;
    log.watch(&t, "t");
    for (QWidget* w : std::initializer_list<QWidget*>{
             t.addFrameButton, t.deleteFrameButton, t.duplicateFrameButton, t.playButton,
             t.settingsButton, t.verticalScrollBar, t.horizontalScrollBar})
        EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(t.getHitLists().keyCells.empty());
    QTest::mouseClick(&t, Qt::RightButton, {}, QPoint(200, 60)); // a menu would fail the test
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_TRUE(log.entries().empty());
    // Minus one stands for no selected frame.
    EXPECT_EQ(t.getSelectedFrame(), -1);
}

} // namespace
