// The layer effect panel on the offscreen platform: the row for each parameter type, the
// keyframe in force for edits and the enable toggle, the keyframe toggle, a choice that hides
// a row, and the hand-made rows of the particles, text and legacy palette effects.
#include "interface/panels/qtlayereffect.h"

#include "core/document.h"
#include "core/imageeffect/imageeffectparticles.h"
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"
#include "core/imageeffect/imageeffecttext.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qteffectwidgetangle.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/widgets/qteffectwidgetcolorlist.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qteffectwidgetinput.h"
#include "interface/widgets/qteffectwidgetslider.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "std_core/data/qmparameter.h"
#include "support/documentbuilder.h"
#include "support/signallog.h"
#include "support/testeffect.h"
#include "support/typing.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// One parameter of every type, in this order; a "mode" choice of 1 hides "level".
class RowsEffect : public ImageEffect {
public:
    // The order of the calls is part of the class: parameterChanged reaches mode as index 0 and
    // level as index 1, and the tests address the rows by position. Nine parameters are declared,
    // but the last three get no row.
    explicit RowsEffect(bool enabled) : ImageEffect(enabled) {
        // Uses the key as the second constructor argument too, lets the caller's function set the
        // type, and then appends a copy to the declared list. The function parameter is generic
        // because every lambda has a type of its own.
        auto add = [this](const char* key, auto init) {
            QMParameter p(key, key);
            init(p);
            declared().push_back(p);
        };
        add("mode", [](QMParameter& p) { p.initChoice({"Show", "Hide"}, 0); });
        add("level", [](QMParameter& p) {
            p.initDouble(0.5, true, true, 0.0, 1.0);
            p.displayHint = QMParameter::HINT_SLIDER;
        });
        // An int with the slider hint still gets an input row. Only a double turns the hint into a
        // slider.
        add("count", [](QMParameter& p) {
            p.initInt(3, true, true, 0, 10);
            p.displayHint = QMParameter::HINT_SLIDER;
        });
        add("flag", [](QMParameter& p) { p.initBool(); });
        add("dir", [](QMParameter& p) { p.initPoint2D(Point2f{1.0f, 0.0f}); });
        add("colours",
            [](QMParameter& p) { p.initColorList({QMDoubleColor(1, 0, 0, 1)}, false, 0, 0); });
        add("words", [](QMParameter& p) { p.initString("x"); });
        add("tint", [](QMParameter& p) { p.initColor(QMDoubleColor(0, 0, 0, 1)); });
        add("picture", [](QMParameter& p) { p.initImage(); });
    }
    const char* getName() const override { return "Rows effect"; }
    int getType() const override { return 991; }
    void apply(IntImage&, const EffectRenderContext&) override {}
    // Carries over only the enabled state at frame 0. The parameters are declared afresh by the
    // constructor.
    ImageEffect* createNew() const override { return new RowsEffect(isEnabledAtFrame(0)); }
    // Acts on mode alone. Each keyframe hides or shows its own level by its own choice, so
    // keyframes with different modes can differ in what they hide.
    void parameterChanged(QMParameter* edited) override {
        if (edited->key != "mode") return;
        for (EffectKeyframe& k : keyframes) k.params[1].hidden = k.params[0].getChoiceIndex() == 1;
    }
};

// Declares no parameters, which leaves the panel with nothing but its header.
class EmptyEffect : public ImageEffect {
public:
    EmptyEffect() : ImageEffect(true) {}
    const char* getName() const override { return "Empty"; }
    int getType() const override { return 992; }
    void apply(IntImage&, const EffectRenderContext&) override {}
    ImageEffect* createNew() const override { return new EmptyEffect; }
};

class PanelTest : public ::testing::Test {
protected:
    // Twelve frames, so that the keyframes at 8 and 10 used below lie inside the animation. It is
    // declared before the panel, which keeps a plain pointer to it.
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 8, 12);
    std::unique_ptr<qtLayerEffect> panel;
    SignalLog log;

    // Objects handed to deleteLater would otherwise wait for an event loop that the tests do not
    // run. Sending the deferred deletions here stops them from reaching into the next test.
    void TearDown() override {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The current frame is set before the panel is made, because it decides which keyframe the
    // panel shows and edits. The log starts watching after the layout, so it holds only what the
    // test triggers. The effect stays with the test, and a second call replaces the earlier panel.
    void build(ImageEffect* effect, int frame = 0) {
        doc->setCurrentFrame(frame);
        panel = std::make_unique<qtLayerEffect>(nullptr, effect, doc.get());
        panel->layoutForWidth(300);
        log.watch(panel.get(), "panel");
    }
    // Looks a control up by the id its row was registered under. An unknown id fails the test and
    // gives null.
    QObject* control(int id) {
        for (const EffectRowId& entry : panel->rowIds)
            if (entry.id == id) return entry.control;
        ADD_FAILURE() << "no control for id " << id;
        return nullptr;
    }
    // Null when the control is missing or is not a line edit, so an id must belong to a text
    // field.
    QLineEdit* field(int id) { return qobject_cast<QLineEdit*>(control(id)); }
};

TEST(EffectRowKind, RowClassFollowsTypeAndHint) {
    struct Case {
        int type;
        int hint;
        EffectRowKind kind;
    };
    // The hint matters for a double, which is an input without it and a slider with it, but not
    // for an int. Strings, single colours and images have no row of their own.
    const Case cases[] = {
        {QMParameter::TYPE_BOOL, 0, EFFECT_ROW_CHECKMARK},
        {QMParameter::TYPE_INT, 0, EFFECT_ROW_INPUT},
        {QMParameter::TYPE_INT, QMParameter::HINT_SLIDER, EFFECT_ROW_INPUT},
        {QMParameter::TYPE_DOUBLE, 0, EFFECT_ROW_INPUT},
        {QMParameter::TYPE_DOUBLE, QMParameter::HINT_SLIDER, EFFECT_ROW_SLIDER},
        {QMParameter::TYPE_STRING, 0, EFFECT_ROW_NONE},
        {QMParameter::TYPE_COLOR, 0, EFFECT_ROW_NONE},
        {QMParameter::TYPE_COLOR_LIST, 0, EFFECT_ROW_COLOR_LIST},
        {QMParameter::TYPE_CHOICE, 0, EFFECT_ROW_DROPDOWN},
        {QMParameter::TYPE_POINT_2D, QMParameter::HINT_DIRECTION, EFFECT_ROW_ANGLE},
        {QMParameter::TYPE_IMAGE, 0, EFFECT_ROW_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectRowKind(c.type, c.hint), c.kind) << c.type << " hint " << c.hint;
}

TEST_F(PanelTest, BuildsOneRowPerEditableParameterAndEmitsNothing) {
    RowsEffect effect(true);
    build(&effect);
    // Nine parameters less the string, the colour and the image. Asserted, because the checks
    // below index the rows.
    ASSERT_EQ(panel->rows.size(), 6u);
    EXPECT_TRUE(qobject_cast<qtEffectWidgetDropdown*>(panel->rows[0]));
    EXPECT_TRUE(qobject_cast<qtEffectWidgetSlider*>(panel->rows[1]));
    EXPECT_TRUE(qobject_cast<qtEffectWidgetInput*>(panel->rows[2]));
    EXPECT_TRUE(qobject_cast<qtEffectWidgetCheckmark*>(panel->rows[3]));
    EXPECT_TRUE(qobject_cast<qtEffectWidgetAngle*>(panel->rows[4]));
    EXPECT_TRUE(qobject_cast<qtEffectWidgetColorList*>(panel->rows[5]));
    EXPECT_FALSE(panel->keyframeButton->isHidden());
    EXPECT_EQ(panel->keyframeButton->checked, 1) << "frame 0 is always a keyframe";
    EXPECT_EQ(panel->enableButton->checked, 1);
    EXPECT_TRUE(log.entries().empty());
    // Building a panel only reads the effect, so it must leave no undo step.
    EXPECT_EQ(doc->undoStack.undoList.count, 0);
}

TEST_F(PanelTest, EffectWithoutParametersHasNoKeyframeButtonNorRows) {
    EmptyEffect effect;
    build(&effect);
    EXPECT_TRUE(panel->keyframeButton->isHidden());
    EXPECT_TRUE(panel->rows.empty());
    // With no rows the panel is exactly as tall as its header.
    EXPECT_EQ(panel->height(), panel->enableButton->height());
}

// Keyframes at 0 and 8: frames 3 and 10 edit keyframes 0 and 8; the parameter still holds the
// old value while the edit is announced.
TEST_F(PanelTest, EditsAndEnableToggleChangeTheKeyframeInForce) {
    struct Case {
        int frame;
        int edited;
    };
    // Frame 10 lies after the keyframe at 8 and edits index 1. Frame 3 lies between the two and
    // edits index 0.
    for (const Case c : {Case{10, 1}, Case{3, 0}}) {
        std::unique_ptr<TestEffect> effect(makeTestEffect({0, 8}));
        build(effect.get(), c.frame);
        const int other = 1 - c.edited;
        // The amounts are 10 for the first keyframe and 20 for the second.
        const int before = effect->keyframes[std::size_t(c.edited)].params[0].getInt();
        std::vector<int> seen;
        // The probe runs while the signal is being delivered, so it catches the value that a
        // receiver saving an undo state would read.
        log.setProbe([&](const std::string& entry) {
            if (entry == "panel.aboutToChange()")
                seen.push_back(effect->keyframes[std::size_t(c.edited)].params[0].getInt());
        });
        QLineEdit* amount = static_cast<qtEffectWidgetInput*>(panel->rows[0])->lineEdits[0];
        // Setting the text does not commit it. The Return key below does.
        amount->setText("77");
        QTest::keyClick(amount, Qt::Key_Return);
        // Exactly one announcement, made while the old amount was still stored.
        EXPECT_EQ(seen, std::vector<int>{before}) << c.frame;
        EXPECT_EQ(effect->keyframes[std::size_t(c.edited)].params[0].getInt(), 77) << c.frame;
        // The keyframe not in force keeps its amount: 10 for index 0, 20 for index 1.
        EXPECT_EQ(effect->keyframes[std::size_t(other)].params[0].getInt(), 10 * (other + 1));

        log.take();
        QTest::mouseClick(panel->enableButton, Qt::LeftButton);
        EXPECT_EQ(log.take(),
                  (std::vector<std::string>{"panel.aboutToChange()", "panel.changedDrawing()",
                                            "panel.mayNeedResize()"}));
        // The toggle switches off the keyframe in force and not the whole effect.
        EXPECT_FALSE(effect->keyframes[std::size_t(c.edited)].enabled) << c.frame;
        EXPECT_TRUE(effect->keyframes[std::size_t(other)].enabled) << c.frame;
        // The probe refers to the effect and the list of this round, so it is removed before they
        // go out of scope.
        log.setProbe(nullptr);
        // The panel points to this round's effect, so it goes first.
        panel.reset();
    }
}

TEST_F(PanelTest, KeyframeToggleAddsAnInterpolatedKeyframeAndRemovesIt) {
    std::unique_ptr<TestEffect> effect(makeTestEffect({0, 10})); // amounts 10 and 20
    build(effect.get(), 5);
    EXPECT_EQ(panel->keyframeButton->checked, 0);
    QTest::mouseClick(panel->keyframeButton, Qt::LeftButton);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"panel.changedFX()", "panel.changedDrawing()"}));
    // Asserted, because the next lines read the keyframe in the middle.
    ASSERT_EQ(effect->keyframes.size(), 3u);
    EXPECT_EQ(effect->keyframes[1].frame, 5);
    // Frame 5 is halfway between 0 and 10, so the amount is halfway between 10 and 20. The new
    // keyframe takes the value in force there and does not alter what is shown.
    EXPECT_EQ(effect->keyframes[1].params[0].getInt(), 15);

    // A fresh panel shows whether the button reads its state from the effect.
    build(effect.get(), 5);
    EXPECT_EQ(panel->keyframeButton->checked, 1);
    QTest::mouseClick(panel->keyframeButton, Qt::LeftButton);
    ASSERT_EQ(effect->keyframes.size(), 2u);
    // Index 1 is the old keyframe at 10 again, so the added one is the one that went.
    EXPECT_EQ(effect->keyframes[1].frame, 10);
}

TEST_F(PanelTest, KeyframeToggleAtFrameZeroChangesNothing) {
    std::unique_ptr<TestEffect> effect(makeTestEffect({0, 10}));
    build(effect.get(), 0);
    QTest::mouseClick(panel->keyframeButton, Qt::LeftButton);
    // The click turns the button's own mark off and sends the usual signals, but the keyframe at 0
    // cannot be removed. The panel rebuilt below shows the mark again.
    EXPECT_EQ(panel->keyframeButton->checked, 0);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"panel.changedFX()", "panel.changedDrawing()"}));
    EXPECT_EQ(effect->keyframes.size(), 2u);
    build(effect.get(), 0);
    EXPECT_EQ(panel->keyframeButton->checked, 1);
}

TEST_F(PanelTest, ChoiceThatHidesAParameterHidesItsRowAndShrinksThePanel) {
    RowsEffect effect(true);
    build(&effect);
    const int before = panel->height();
    EXPECT_FALSE(panel->rows[1]->isHidden());
    // Changing the index runs the whole path: the choice is stored, parameterChanged sets the
    // hidden flag on level, and the panel hides the matching row.
    static_cast<qtEffectWidgetDropdown*>(panel->rows[0])->comboBox->setCurrentIndex(1);
    EXPECT_TRUE(panel->rows[1]->isHidden());
    const std::vector<std::string> entries = log.take();
    // The announcement must come first and the redraw last. The resize request only has to occur
    // somewhere among them.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "panel.mayNeedResize()"), entries.end());
    EXPECT_EQ(entries.front(), "panel.aboutToChange()");
    EXPECT_EQ(entries.back(), "panel.changedDrawing()");
    // Hiding a row does not change the height until the panel is laid out again. The row stays in
    // the list, so the later indexes do not shift.
    panel->layoutForWidth(300);
    EXPECT_EQ(panel->height(), before - panel->rowSpacing - panel->rows[1]->height());
}

TEST_F(PanelTest, ParticleFieldsStoreTypedNumbers) {
    ImageEffectParticles effect(true);
    build(&effect);
    struct Case {
        int id;
        const char* text;
        int count;
        float startTime;
    };
    // Id 1 stores an int and id 17 a float. Fractions are cut toward zero, so 12.9 gives 12 and
    // -3.7 gives -3. 1e20 stops at INT_MAX for the int but fits the float, while 1e39 is beyond a
    // float and gives 0, as do infinities, nan and plain text.
    const Case cases[] = {
        {1, "12.9", 12, 0.0f},  {1, "-3.7", -3, 0.0f},  {1, "1e20", INT_MAX, 0.0f},
        {1, "inf", 0, 0.0f},    {1, "nan", 0, 0.0f},    {1, "abc", 0, 0.0f},
        {17, "2.25", 0, 2.25f}, {17, "1e20", 0, 1e20f}, {17, "1e39", 0, 0.0f},
        {17, "-inf", 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Both members are cleared for each case, so a field that wrote to the wrong one would
        // show up.
        effect.pNumParticles = 0;
        effect.pStartTime = 0.0f;
        typeInto(field(c.id), c.text, false);
        EXPECT_EQ(effect.pNumParticles, c.count) << c.id << " " << c.text;
        EXPECT_EQ(effect.pStartTime, c.startTime) << c.id << " " << c.text;
    }
    // Emptying the field stores nothing and asks for no redraw.
    typeInto(field(1), "7", false);
    log.take();
    QTest::keyClick(field(1), Qt::Key_Backspace);
    // The announcement comes before the text is examined, so it is sent even though the old 7
    // stays.
    EXPECT_EQ(effect.pNumParticles, 7);
    EXPECT_EQ(log.take(), std::vector<std::string>{"panel.aboutToChange()"});
}

TEST_F(PanelTest, ParticleChoiceSlidersAndDirection) {
    ImageEffectParticles effect(true);
    build(&effect);
    EXPECT_GE(panel->rows.size(), 40u);
    EXPECT_TRUE(panel->keyframeButton->isHidden());
    // The third entry of the list is the burst type.
    qobject_cast<QComboBox*>(control(21))->setCurrentIndex(2);
    EXPECT_EQ(effect.pParticleType, ParticleSettings::PARTICLES_BURST);
    for (int id : {14, 15, 20, 24, 25}) {
        auto* row = qobject_cast<qtEffectWidgetSlider*>(control(id));
        ASSERT_TRUE(row) << id;
        // Of these sliders only id 25 runs up to 2. The others end at 1.
        EXPECT_EQ(row->slider->rangeMax, id == 25 ? 2.0f : 1.0f) << id;
    }
    auto* opacityRange = qobject_cast<qtEffectWidgetSlider*>(control(25));
    // The value is worked out from the position across the width, so the size has to be known
    // first. At 1000 on a slider 200 wide the position is past the end and gives the maximum of 2.
    opacityRange->slider->setSliderSize(200, 20);
    opacityRange->slider->setValueFromX(1000);
    EXPECT_EQ(effect.pOpacityStartAmtRange, 2.0f);
    auto* direction = qobject_cast<qtEffectWidgetAngle*>(control(22));
    EXPECT_FLOAT_EQ(direction->directionY, -1.0f) << "shown with y down";
    direction->directionX = 1.0f;
    direction->directionY = 0.0f;
    // Sent by hand in place of a mouse drag, after the widget's direction was set.
    emit direction->valueChanged();
    EXPECT_EQ(effect.pDirection.x, 1.0f);
    // The sign of y is turned on the way into the effect, so 0 may arrive as -0. The two compare
    // equal.
    EXPECT_EQ(effect.pDirection.y, -0.0f);
}

TEST_F(PanelTest, TextRowsWriteTheirMembers) {
    ImageEffectText effect(true);
    build(&effect);
    ASSERT_EQ(panel->rows.size(), 8u);
    typeInto(field(29), "big", false);
    // Text that is not a number stores 0.
    EXPECT_EQ(effect.fontSize, 0.0f);
    typeInto(field(35), "1.5", false);
    EXPECT_EQ(effect.lineHeight, 1.5f);
    qobject_cast<QComboBox*>(control(33))->setCurrentIndex(7);
    EXPECT_EQ(effect.alignment, 7);
    auto* fonts = qobject_cast<QComboBox*>(control(28));
    // The test needs a second entry to choose.
    ASSERT_GT(fonts->count(), 1) << "fonts-dejavu-core gives several faces";
    fonts->setCurrentIndex(1);
    EXPECT_EQ(effect.fontIndex, 1);

    qtColorChooser chooser(nullptr);
    auto* colours = qobject_cast<qtEffectWidgetColorList*>(control(30));
    // The chooser is connected to the row directly, so a colour travels from the chooser through
    // the colour list into the effect.
    QObject::connect(&chooser, &qtColorChooser::colorChanged, colours,
                     &qtEffectWidgetColorList::colorChosen);
    chooser.setColor(QMRGBColor{51, 102, 255, 128}, true);
    // Channels from 0 to 255 become fractions: 51 / 255 is 0.2 and 102 / 255 is 0.4. The alpha of
    // 128 is not taken over, and the stored alpha stays 1.
    EXPECT_DOUBLE_EQ(effect.color.r, 0.2);
    EXPECT_DOUBLE_EQ(effect.color.g, 0.4);
    EXPECT_DOUBLE_EQ(effect.color.b, 1.0);
    EXPECT_DOUBLE_EQ(effect.color.a, 1.0);

    auto* text = qobject_cast<QPlainTextEdit*>(control(EFFECT_ID_TEXT_DISPLAY_TEXT));
    // Without this the typed letters would not be appended to the existing text.
    text->moveCursor(QTextCursor::End);
    std::vector<std::string> seen;
    log.take();
    log.setProbe([&](const std::string& entry) {
        if (entry == "panel.aboutToChange()") seen.push_back(effect.displayText);
    });
    QTest::keyClicks(text, "hello");
    // Five keys give five announcements, each made while the text still lacks the letter being
    // typed.
    EXPECT_EQ(seen, (std::vector<std::string>{"Lorem ipsum", "Lorem ipsumh", "Lorem ipsumhe",
                                              "Lorem ipsumhel", "Lorem ipsumhell"}));
    EXPECT_EQ(effect.displayText, "Lorem ipsumhello");
    // The probe writes to a local list, so it must not outlive this function.
    log.setProbe(nullptr);

    auto* smooth = qobject_cast<qtEffectWidgetCheckmark*>(control(34));
    QTest::mouseClick(smooth->button, Qt::LeftButton);
    EXPECT_TRUE(effect.antiAliasing);
}

// Main and replacement colours stay index-aligned through adds and deletes in either list.
TEST_F(PanelTest, LegacyPaletteListsStayAligned) {
    ImageEffectRestrictPaletteLegacy effect(true);
    // Empties the lists that the effect starts with, so that the indexes below are known.
    effect.maincolors.release();
    effect.remapcolors.release();
    // Main colours vary in red and replacements in green, so one channel tells which list an entry
    // came from and its value tells which pair.
    for (float v : {10.0f, 20.0f, 30.0f}) {
        effect.maincolors.append(QMRGBColor{v, 0, 0, 255});
        effect.remapcolors.append(QMRGBColor{0, v, 0, 255});
    }
    build(&effect);
    ASSERT_EQ(panel->rows.size(), 3u);
    auto* main = static_cast<qtEffectWidgetColorList*>(panel->rows[0]);
    auto* remap = static_cast<qtEffectWidgetColorList*>(panel->rows[2]);
    // The replacement list stays hidden as long as remapping is off, yet it is kept in step.
    EXPECT_TRUE(remap->isHidden());

    // Selects entry 1, which decides what is copied and where the copy goes.
    QTest::mouseClick(main->swatches[1], Qt::LeftButton);
    main->addColorButtonClicked(); // a copy of entry 1 after it
    EXPECT_EQ(effect.maincolors.count, 4);
    ASSERT_EQ(effect.remapcolors.count, 4);
    // The added main colour is red 20, and its replacement at the same index is that same red, not
    // a copy of the green 20 beside it.
    EXPECT_EQ(effect.remapcolors[2].r, 20.0f) << "the new colour is its own replacement";

    QTest::mouseClick(main->swatches[2], Qt::LeftButton);
    main->deleteAction->trigger();
    EXPECT_EQ(effect.maincolors.count, 3);
    ASSERT_EQ(effect.remapcolors.count, 3);
    // Deleting main entry 2 takes its replacement along, so the green of the third pair is back at
    // index 2.
    EXPECT_EQ(effect.remapcolors[2].g, 30.0f);

    QTest::mouseClick(remap->swatches[0], Qt::LeftButton);
    // Deletion works in the other direction as well: removing replacement 0 removes main colour 0,
    // which leaves 20 as the first.
    remap->deleteAction->trigger();
    EXPECT_EQ(effect.maincolors.count, 2);
    EXPECT_EQ(effect.remapcolors.count, 2);
    EXPECT_EQ(effect.maincolors[0].r, 20.0f);

    auto* doRemap = static_cast<qtEffectWidgetCheckmark*>(panel->rows[1]);
    effect.remapcolors.release(); // shows that turning on copies the visible list
    QTest::mouseClick(doRemap->button, Qt::LeftButton);
    EXPECT_TRUE(effect.doremap);
    EXPECT_FALSE(remap->isHidden());
    // The two colours come from the row's own list, since the effect's list was emptied just
    // before.
    EXPECT_EQ(effect.remapcolors.count, 2);
    // Written straight into the effect, so the last check can tell whether switching remapping off
    // overwrites the stored list.
    effect.remapcolors[0].g = 99.0f;
    QTest::mouseClick(doRemap->button, Qt::LeftButton);
    EXPECT_FALSE(effect.doremap);
    EXPECT_TRUE(remap->isHidden());
    EXPECT_EQ(effect.remapcolors[0].g, 99.0f);
}

} // namespace
