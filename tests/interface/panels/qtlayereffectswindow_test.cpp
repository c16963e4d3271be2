// The layer effects window on the offscreen platform: which edits take an undo step and which
// only mark the document, the controls per layer kind, the menus through the dialog seam, the
// drag reorder, the file request and the lifetime of panels replaced from their own signals.
#include "interface/panels/qtlayereffectswindow.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "core/imageeffect/effectregistry.h"
#include "interface/panels/effectmenulayout.h"
#include "interface/panels/qtlayereffect.h"
#include "interface/widgets/qtcustomscrollarea.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qteffectwidgetinput.h"
#include "interface/widgets/qteffectwidgetslider.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/signallog.h"
#include "support/testeffect.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The catalogue order is kept, and the submenu is slotted in at the first main entry whose name
// sorts after the title. In the first case the main entries are Glow, Outline and Blur at 0, 2 and
// 3. Outline is the first to sort after "Image Conversion", so the slot goes before 2. Blur stays
// behind it although its name sorts before the title.
TEST(EffectMenuLayout, SubmenuStandsBeforeTheFirstMainEntrySortingAfterItsTitle) {
    const QString title = "Image Conversion";
    struct Case {
        // Both lists hold indexes into entries, not effect types. The main list also holds one
        // slot marker, which is expected even with an empty catalogue or when nothing goes into
        // the submenu.
        std::vector<EffectMenuEntry> entries;
        std::vector<int> main;
        std::vector<int> sub;
    };
    const int S = EffectMenuLayout::kSubmenuSlot;
    const Case cases[] = {
        // Catalogue order, not sorted: "Glow" sorts before the title, "Outline" after it.
        {{{"Glow", 19}, {"Auto Gradation", 6}, {"Outline", 3}, {"Blur", 12}}, {0, S, 2, 3}, {1}},
        {{{"Outline", 3}, {"Alpha", 1}}, {S, 0}, {1}},
        {{{"Blur", 12}, {"Glow", 19}, {"Auto Color", 26}}, {0, 1, S}, {2}},
        // "Image" sorts before "Image Conversion" (a prefix), "Image Zoom" after it.
        {{{"Image", 3}, {"Image Zoom", 4}}, {0, S, 1}, {}},
        {{}, {S}, {}},
    };
    for (const Case& c : cases) {
        const EffectMenuLayout layout = effectMenuLayout(c.entries, title);
        EXPECT_EQ(layout.mainEntries, c.main);
        EXPECT_EQ(layout.submenuEntries, c.sub);
    }
}

// An effect that waits for a file until setFile is called.
class FileEffect : public TestEffect {
public:
    FileEffect() : TestEffect(true) {}
    // Filters may be null, so a caller can ask about the waiting state alone. The answer changes
    // from true to false after the first setFile.
    bool needsFile(std::vector<std::string>* filters) override {
        if (filters) *filters = {"png"};
        return waiting;
    }
    // Any path ends the waiting, an empty one included, and each call is recorded. A test can
    // therefore see both how often the window passed a path on and what it passed.
    void setFile(const std::string& path) override {
        calls.push_back(path);
        waiting = false;
    }
    // The new effect starts out waiting with an empty call list; nothing is carried over from this
    // one.
    ImageEffect* createNew() const override { return new FileEffect; }
    bool waiting = true;
    std::vector<std::string> calls;
};

// A bitmap layer "pixels" (current) with three test effects, a reference layer, a vector
// layer; 12 frames; saved, on a shown 320 x 600 window.
class WindowTest : public ::testing::Test {
public:
    // Members are destroyed in reverse order, so the log goes first, then the window, then the
    // document. The window keeps a plain pointer to the document, so this declaration order must
    // stay.
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 8, 12);
    DocumentLayer* pixels = nullptr;
    DocumentLayer* reference = nullptr;
    DocumentLayer* vector = nullptr;
    qtLayerEffectsWindow window{nullptr};
    SignalLog log;

    // The order matters. The document is filled and marked saved before the undo baseline is
    // taken, and the log starts watching last, so a test sees neither the steps nor the signals of
    // the preparation.
    void SetUp() override {
        const IntImage image = testdoc::markedImage(8, 8, 1);
        reference = testdoc::addReferenceLayer(*doc, image, "reference");
        pixels = testdoc::addBitmapLayer(*doc, image, "pixels");
        doc->setCurrentLayer(pixels);
        EXPECT_TRUE(doc->addVectorLayer(QMRGBColor{0, 0, 0, 255}));
        // addVectorLayer reports only success, so the new layer is picked up as the current one
        // before the current layer is changed again.
        vector = doc->currentLayer;
        for (int i = 0; i < 3; ++i) pixels->insertEffect(makeTestEffect({0}), -1);
        reference->insertEffect(makeTestEffect({0}), -1);
        doc->setCurrentLayer(pixels);
        doc->markSaved();
        // Filling the document may itself leave entries on the undo stack, so undoSteps counts
        // from here instead of from zero.
        baseSteps = doc->undoStack.undoList.count;
        window.resize(320, 600);
        window.show();
        window.document = doc.get();
        window.reloadFromLayer();
        log.watch(&window, "window");
    }
    // Replaced panels are deleted through deleteLater, and no event loop runs here to carry that
    // out. Delivering the deletes now lets them happen while the window and the document still
    // exist.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Changing the document's current layer does not by itself update the window; the reload does.
    // A test that wants the window to lag behind the document calls setCurrentLayer alone.
    void select(DocumentLayer* layer) {
        doc->setCurrentLayer(layer);
        window.reloadFromLayer();
    }
    int undoSteps() const { return doc->undoStack.undoList.count - baseSteps; }
    int baseSteps = 0;
    qtLayerEffect* panel(int i) { return window.effectPanels[i]; }
    QPoint centreOf(QWidget* widget) { return widget->mapTo(&window, widget->rect().center()); }
    // The event goes straight to the window, not to the child under the point, so pos must be in
    // window coordinates, as centreOf gives them. Following Qt's convention, held includes the
    // button on a press and leaves it out on a release, and a move passes NoButton as the button.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, pos, window.mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    // The menu is answered while these events are being handled, so the answerer needs its reply
    // before the call.
    void rightClick(QPoint pos) {
        mouse(QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, pos, Qt::RightButton, Qt::NoButton);
    }
    // There is no release: the buttons pressed this way act on the press itself. Delete, keyframe
    // and enable buttons and the checkmarks get a full click in these tests.
    void pressButton(qtImageButton* button) { QTest::mousePress(button, Qt::LeftButton); }
};

// The cases share one document and their edits add up, so their order counts. Delete has to come
// before reference, because a reference layer shows no panels and panel(1) would not exist. Each
// edit must mark the document modified, whether or not it takes an undo step.
TEST_F(WindowTest, UndoStepsAndModifiedMarks) {
    struct Case {
        const char* name;
        DocumentLayer* WindowTest::*layer;
        std::function<void(WindowTest&)> edit;
        int steps;
    };
    const Case cases[] = {
        {"mask", &WindowTest::pixels, [](WindowTest& t) { t.pressButton(t.window.maskButton); }, 1},
        {"effects to children", &WindowTest::pixels,
         [](WindowTest& t) { t.pressButton(t.window.fxChildrenButton); }, 1},
        {"opacity drag", &WindowTest::pixels,
         [](WindowTest& t) {
             // A press, two moves and a release must give one undo step for the whole drag, not
             // one for each change of value on the way.
             qtSlider* s = t.window.opacitySlider->slider;
             QTest::mousePress(s, Qt::LeftButton, {}, QPoint(10, 5));
             QTest::mouseMove(s, QPoint(30, 5));
             QTest::mouseMove(s, QPoint(60, 5));
             QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(60, 5));
         },
         1},
        {"delete", &WindowTest::pixels,
         [](WindowTest& t) { QTest::mouseClick(t.panel(1)->deleteButton, Qt::LeftButton); }, 1},
        {"stroke swatch", &WindowTest::vector,
         [](WindowTest& t) { t.pressButton(t.window.strokeColorButton); }, 1},
        {"reference", &WindowTest::pixels,
         [](WindowTest& t) { t.pressButton(t.window.referenceButton); }, 0},
        {"blend mode", &WindowTest::pixels,
         [](WindowTest& t) { t.window.blendModeDropdown->comboBox->setCurrentIndex(5); }, 0},
        {"stroke checkmark", &WindowTest::vector,
         [](WindowTest& t) { QTest::mouseClick(t.window.strokeCheckmark->button, Qt::LeftButton); },
         0},
        {"fill checkmark", &WindowTest::vector,
         [](WindowTest& t) { QTest::mouseClick(t.window.fillCheckmark->button, Qt::LeftButton); },
         0},
    };
    for (const Case& c : cases) {
        select(this->*c.layer);
        // Clearing the mark before each edit makes the check below prove that this edit set it,
        // not an earlier case.
        doc->markSaved();
        const int before = undoSteps();
        c.edit(*this);
        EXPECT_EQ(undoSteps() - before, c.steps) << c.name;
        EXPECT_TRUE(doc->hasUnsavedChanges()) << c.name;
        // An edit can retire panels. They are destroyed here, so the next case works with the
        // current ones and a late use of an old panel shows up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // These are the sums of all the cases: each toggle was pressed once, one of three effects was
    // deleted, and index 5 of the dropdown is stored as blend mode 5. The blend mode was set after
    // the layer had become a reference layer, whose dropdown is hidden.
    EXPECT_TRUE(pixels->parentMasked);
    EXPECT_FALSE(pixels->fxToChildren);
    EXPECT_EQ(pixels->effects.count, 2);
    EXPECT_EQ(pixels->blendMode, 5);
    EXPECT_TRUE(pixels->reference);
}

TEST_F(WindowTest, ReferenceToggleReportsAnimationThenDrawing) {
    pressButton(window.referenceButton);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"window.changedAnimation()", "window.changedDrawing()"}));
    // The window dropped its panels on its own, without a reload from the test, while the layer
    // keeps its three effects.
    EXPECT_EQ(window.effectPanels.count, 0);
    EXPECT_EQ(pixels->effects.count, 3);
}

TEST_F(WindowTest, StrokeSwatchSwitchesTheStrokeOnBeforeAnyColourIsChosen) {
    select(vector);
    auto* data = window.currentVectorData();
    ASSERT_TRUE(data);
    // The shape is written directly, which the window does not notice, so the reload below is
    // needed before the checkmark shows the stroke as off.
    data->shape.hasstroke = false;
    data->shape.strokecolor = QMDoubleColor(0.2, 0.4, 0.6, 1.0);
    window.reloadFromLayer();
    EXPECT_EQ(window.strokeCheckmark->button->checked, 0);
    log.take();
    pressButton(window.strokeColorButton);
    EXPECT_TRUE(data->shape.hasstroke);
    EXPECT_EQ(window.strokeCheckmark->button->checked, 1);
    // The picker is requested before the redraw is reported. Nothing answers the request here, so
    // the stroke was switched on by the press and not by a returned colour.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"window.requestColorPicker(QWidget*, QMRGBColor)",
                                        "window.changedDrawing()"}));
}

TEST_F(WindowTest, ControlsPerLayerKind) {
    struct Case {
        const char* name;
        std::function<void(WindowTest&)> choose;
        // The first three flags are compared with isEnabled, since those buttons stay in place for
        // every kind of layer. The later control flags are compared with isVisible, which works
        // because the fixture has shown the window.
        bool fxChildren, mask, reference; // enabled
        bool referenceChecked;
        bool blend, opacity, strokeFill, add;
        int panels;
    };
    const Case cases[] = {
        {"no document", [](WindowTest& t) { t.window.document = nullptr; }, false, false, false,
         false, false, false, false, false, 0},
        {"root", [](WindowTest& t) { t.doc->setCurrentLayer(&t.doc->master); }, false, false, false,
         false, false, false, false, true, 0},
        {"reference", [](WindowTest& t) { t.doc->setCurrentLayer(t.reference); }, false, false,
         true, true, false, true, false, false, 0},
        {"bitmap", [](WindowTest& t) { t.doc->setCurrentLayer(t.pixels); }, true, true, true, false,
         true, true, false, true, 3},
        {"vector", [](WindowTest& t) { t.doc->setCurrentLayer(t.vector); }, true, true, true, false,
         true, true, true, true, 0},
    };
    for (const Case& c : cases) {
        // The first case sets the document to null, so it is put back before each choice.
        window.document = doc.get();
        c.choose(*this);
        window.reloadFromLayer();
        EXPECT_EQ(window.fxChildrenButton->isEnabled(), c.fxChildren) << c.name;
        EXPECT_EQ(window.maskButton->isEnabled(), c.mask) << c.name;
        EXPECT_EQ(window.referenceButton->isEnabled(), c.reference) << c.name;
        // The checked state is compared only while the button is enabled; for the other rows the
        // value in the table has no effect.
        if (c.reference) EXPECT_EQ(window.referenceButton->checked, c.referenceChecked) << c.name;
        EXPECT_EQ(window.blendModeDropdown->isVisible(), c.blend) << c.name;
        EXPECT_EQ(window.opacitySlider->isVisible(), c.opacity) << c.name;
        for (QWidget* w :
             std::initializer_list<QWidget*>{window.strokeCheckmark, window.strokeColorButton,
                                             window.fillCheckmark, window.fillColorButton})
            EXPECT_EQ(w->isVisible(), c.strokeFill) << c.name;
        EXPECT_EQ(window.addEffectButton->isVisible(), c.add) << c.name;
        EXPECT_EQ(window.effectPanels.count, c.panels) << c.name;
    }
    EXPECT_EQ(reference->effects.count, 1) << "a reference layer keeps its effects";
}

TEST_F(WindowTest, ReloadingTheSameLayerKeepsTheScrollPosition) {
    window.resize(320, 200);
    window.layoutContents();
    QScrollBar* bar = window.scrollArea->verticalScrollBar();
    // With a shorter range setValue(40) would be clamped, and the comparison after the reload
    // would fail or prove nothing.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    window.reloadFromLayer();
    EXPECT_EQ(bar->value(), 40);
    select(&doc->master);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(WindowTest, BuildingEmitsNothingAndRecordsNothing) {
    pixels->insertEffect(createEffectFromType(EFFECT_PARTICLES), -1);
    pixels->insertEffect(createEffectFromType(EFFECT_TEXT), -1);
    window.reloadFromLayer();
    qtLayerEffectsWindow fresh(nullptr);
    SignalLog freshLog;
    // Here the log watches before the first reload, unlike in SetUp, so signals sent while rows
    // are filled with their initial values would be caught. The two extra effects bring the panels
    // to 3 + 2 = 5.
    freshLog.watch(&fresh, "fresh");
    fresh.document = doc.get();
    fresh.reloadFromLayer();
    EXPECT_EQ(fresh.effectPanels.count, 5);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(freshLog.entries().empty());
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(doc->hasUnsavedChanges());
}

TEST_F(WindowTest, EffectFromTheMenuComesLastAndEnabled) {
    ScriptedDialogAnswerer answerer;
    int chosen = -1;
    answerer.replyBy([&](const DialogRequest& request) {
        // The reply is worked out while the menu is open, from the labels it offers. indexOf gives
        // -1 if the name is missing, and the check on chosen then stops the test before it reads
        // effects[3].
        chosen = request.labels.indexOf("Outline");
        return DialogReply{chosen, {}};
    });
    ASSERT_FALSE(window.effectCatalogue.count == 0);
    QTest::mouseClick(window.addEffectButton, Qt::LeftButton);
    ASSERT_GE(chosen, 0);
    ASSERT_EQ(pixels->effects.count, 4);
    EXPECT_STREQ(pixels->effects[3]->getName(), "Outline");
    EXPECT_TRUE(pixels->effects[3]->isEnabledAtFrame(0));
    EXPECT_EQ(window.effectPanels.count, 4);
    EXPECT_EQ(undoSteps(), 1);

    // The presets' menu lands in front and its actions are not the window's.
    QMenu presets("Presets");
    // The preset bears the same text as a catalogue entry. If menuTriggered matched by text, it
    // would add an effect here and the count would go from 4 to 5.
    QAction* preset = presets.addAction("Outline");
    window.insertPresetMenu(&presets);
    EXPECT_EQ(window.addEffectMenu->actions().first(), presets.menuAction());
    window.menuTriggered(preset);
    EXPECT_EQ(pixels->effects.count, 4);

    // Submenu entries go by the index they carry.
    ASSERT_FALSE(window.conversionMenu->actions().isEmpty());
    // The action's data is an index into effectCatalogue. The layer has four effects at this
    // point, so the added one is found at index 4.
    QAction* conversion = window.conversionMenu->actions().first();
    window.menuTriggered(conversion);
    EXPECT_EQ(pixels->effects[4]->getType(),
              window.effectCatalogue[conversion->data().toInt()]->getType());
    EXPECT_TRUE(isImageConversionEffect(pixels->effects[4]->getType()));
}

TEST_F(WindowTest, CopyAndPasteFollowTheRightClickedPanel) {
    ScriptedDialogAnswerer answerer;
    // The value 42 differs from the 10 a test effect starts with, and the effect is switched off
    // at frame 0. A pasted copy can thus be told apart, and its being enabled must come from the
    // paste.
    pixels->effects[0]->keyframes[0].params[0].setInt(42);
    pixels->effects[0]->setEnabledAtFrame(false, 0);
    window.reloadFromLayer();
    QAction* copy = window.copyAction;
    QAction* paste = window.pasteAction;

    // On empty space: copy disabled, and paste until the first copy.
    answerer.replyIndex(0);
    rightClick(QPoint(5, 5));
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    // Reply 0 picks the copy entry, but there is no panel under the pointer, so nothing is copied.
    EXPECT_EQ(window.copiedEffect, nullptr);

    answerer.replyIndex(0); // copy the first panel's effect
    rightClick(centreOf(panel(0)));
    ASSERT_TRUE(window.copiedEffect);
    EXPECT_TRUE(paste->isEnabled());

    answerer.replyIndex(1); // paste in front of the second
    rightClick(centreOf(panel(1)));
    ASSERT_EQ(pixels->effects.count, 4);
    EXPECT_EQ(pixels->effects[1]->keyframes[0].params[0].getInt(), 42);
    EXPECT_TRUE(pixels->effects[1]->isEnabledAtFrame(0)) << "pasted copies are enabled";

    answerer.replyIndex(1);
    // With no panel under the pointer the paste goes to the end, index 4. The two pastes make the
    // two undo steps; the copy takes none.
    rightClick(QPoint(5, 5));
    ASSERT_EQ(pixels->effects.count, 5);
    EXPECT_EQ(pixels->effects[4]->keyframes[0].params[0].getInt(), 42);
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(WindowTest, DraggingSwapsTowardThePanelUnderThePointer) {
    ImageEffect* e[3] = {pixels->effects[0], pixels->effects[1], pixels->effects[2]};
    // Lists the layer's effects by their starting index, so {0, 2, 1} means that the last two have
    // changed places.
    auto order = [&] {
        std::vector<int> result;
        for (ImageEffect* effect : pixels->effects)
            result.push_back(int(std::find(std::begin(e), std::end(e), effect) - std::begin(e)));
        return result;
    };
    // The position is looked up at each call, because a swap changes which panel stands at index i
    // and where it lies.
    auto at = [&](int i) { return centreOf(panel(i)); };
    auto press = [&](QPoint p) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    };
    auto move = [&](QPoint p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); };
    auto release = [&](QPoint p) {
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    };

    press(at(2));
    EXPECT_TRUE(window.pressHighlight->isVisible());
    // Each move swaps the dragged effect with the one under the pointer: {0, 1, 2} becomes {0, 2,
    // 1} over the second panel, then {2, 0, 1} over the first.
    move(at(1));
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));
    move(at(0));
    EXPECT_EQ(order(), (std::vector<int>{2, 0, 1}));
    release(at(0));
    EXPECT_FALSE(window.pressHighlight->isVisible());
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_TRUE(doc->hasUnsavedChanges());

    // A jump from the third panel straight onto the first swaps the two.
    press(at(2));
    move(at(0));
    // From {2, 0, 1} the outer two trade places and the middle one stays. Shifting the effect
    // through the list would have given {1, 2, 0} instead.
    EXPECT_EQ(order(), (std::vector<int>{1, 0, 2}));
    release(at(0));

    // Moving down onto a panel above the pressed one is not toward it: from the gap above the
    // second panel into its top.
    const std::vector<int> before = order();
    press(at(2));
    // Panel positions are relative to the content widget, so they are mapped before use. The first
    // point is 5 pixels above the second panel and the next 5 below its top edge, a downward move
    // while the pressed panel lies further down.
    QWidget* content = window.contentWidget;
    move(content->mapTo(&window, QPoint(panel(1)->x() + 5, panel(1)->y() - 5)));
    move(content->mapTo(&window, QPoint(panel(1)->x() + 5, panel(1)->y() + 5)));
    EXPECT_EQ(order(), before);
    release(at(1));
}

TEST_F(WindowTest, FileRequestPassesTheChosenPathAlsoWhenCancelled) {
    auto* effect = new FileEffect;
    pixels->insertEffect(effect, -1);
    window.reloadFromLayer();
    ScriptedDialogAnswerer answerer;
    answerer.replyPath("");
    log.take();
    // While the effect waits for a file, the click on its enable button opens the file request.
    // The empty path must still reach setFile, exactly once, followed by a single redraw signal.
    QTest::mouseClick(panel(3)->enableButton, Qt::LeftButton);
    ASSERT_EQ(answerer.requests().size(), 1u);
    EXPECT_EQ(effect->calls, std::vector<std::string>{""});
    EXPECT_EQ(log.take(), std::vector<std::string>{"window.changedDrawing()"});
}

// Real clicks on the keyframe and delete buttons, whose handlers retire the panel they belong
// to; ASan catches any use of it after the deferred deletes.
TEST_F(WindowTest, PanelsReplacedFromTheirOwnSignalsSurvive) {
    doc->setCurrentFrame(5);
    window.reloadFromLayer();
    // At frame 5 the click adds a second keyframe beside the one the effect already has, and the
    // window replaces the panel whose button is still handling the click.
    QTest::mouseClick(panel(1)->keyframeButton, Qt::LeftButton);
    EXPECT_EQ(pixels->effects[1]->keyframes.size(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The effects are remembered by address, so the checks after the delete show which ones remain
    // and not just how many.
    ImageEffect* second = pixels->effects[1];
    ImageEffect* third = pixels->effects[2];
    QTest::mouseClick(panel(0)->deleteButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(pixels->effects.count, 2);
    EXPECT_EQ(pixels->effects[0], second);
    EXPECT_EQ(pixels->effects[1], third);
    EXPECT_EQ(window.effectPanels.count, 2);
}

TEST_F(WindowTest, TypedTextIsDroppedWhenTheKeyframesChange) {
    // A widget has the focus only inside the active window. Without this the field would not be in
    // the state the test is about, and the check on hasFocus would stop it.
    QApplication::setActiveWindow(&window);
    doc->setCurrentFrame(5);
    window.reloadFromLayer();
    QLineEdit* amount = static_cast<qtEffectWidgetInput*>(panel(0)->rows[0])->lineEdits[0];
    amount->setFocus();
    ASSERT_TRUE(amount->hasFocus());
    // setText does not emit editingFinished, so 99 is still uncommitted when the button is
    // clicked. Both the old and the new keyframe must keep 10.
    amount->setText("99");
    QTest::mouseClick(panel(0)->keyframeButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const EffectKeyframe& k : pixels->effects[0]->keyframes)
        EXPECT_EQ(k.params[0].getInt(), 10) << "keyframe at " << k.frame;
}

TEST_F(WindowTest, DeleteFromAPanelOfAnotherLayerDoesNothing) {
    qtLayerEffect* first = panel(0);
    // The window is deliberately not reloaded: its panels still belong to the first layer while
    // the document is already on another. The click must delete nothing from either and take no
    // undo step.
    doc->setCurrentLayer(vector);
    QTest::mouseClick(first->deleteButton, Qt::LeftButton);
    EXPECT_EQ(pixels->effects.count, 3);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(WindowTest, AddEffectWithoutALayerDeletesIt) {
    window.document = nullptr;
    window.addEffect(makeTestEffect({0}));
    // This is the second way to have no target: the window has a document again, but that document
    // has no current layer. addEffect takes over the effect it is given, so it must delete it in
    // both cases, with or without an index.
    doc->setCurrentLayer(nullptr);
    window.document = doc.get();
    window.addEffect(makeTestEffect({0}), 0);
    EXPECT_EQ(pixels->effects.count, 3); // LeakSanitizer reports the effects if they were kept
}

} // namespace
