/*
 * Checks how an effect stores its parameters in keyframes and what it gives back at frames on,
 * between and outside them, using a small effect that draws nothing. Values are read with
 * getParameter, which interpolates, or changed in place through getParameterPointer; setKeyframe
 * adds or removes whole keys, except at frame 0. Further tests cover the enabled flag, deep
 * copies, and the registry's creation of effects by type and its blend mode names.
 */
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// A small effect with one parameter of every interpolating and stepping kind.
class ProbeEffect : public ImageEffect {
public:
    // Tests address these parameters by position as well as by key: count is 0, amount 1, flag 2,
    // colors 3, dir 4 and mode 5. Changing the order breaks them.
    explicit ProbeEffect(bool enabled) : ImageEffect(enabled) {
        QMParameter count("count", "Count");
        count.initInt(10, true, false, 0, 0);
        declared().push_back(count);
        QMParameter amount("amount", "Amount");
        amount.initDouble(1.0, true, false, 0.0, 0.0);
        declared().push_back(amount);
        QMParameter flag("flag", "Flag");
        flag.initBool();
        declared().push_back(flag);
        QMParameter colors("colors", "Colors");
        // Declared with three colours and -1; the tests expect minCount to come back as 3.
        colors.initColorList({{0, 0, 0, 1}, {1, 1, 1, 1}, {0.5, 0.5, 0.5, 1}}, true, -1, 0);
        declared().push_back(colors);
        QMParameter dir("dir", "Direction");
        dir.initPoint2D(Point2f{0.0f, 1.0f});
        declared().push_back(dir);
        QMParameter mode("mode", "Mode");
        mode.initChoice({"a", "b", "c"}, 0);
        declared().push_back(mode);
    }
    const char* getName() const override { return "Probe"; }
    int getType() const override { return 99; }
    void apply(IntImage&, const EffectRenderContext&) override {}
    ImageEffect* createNew() const override { return new ProbeEffect(isEnabledAtFrame(0)); }
};

// Keys at frame 0 and 10 with the given values of "count".
std::unique_ptr<ProbeEffect> twoKeys(int atZero, int atTen) {
    auto effect = std::make_unique<ProbeEffect>(true);
    // Frame 0 is written through the pointer because setKeyframe ignores calls for that frame.
    effect->getParameterPointer(0, 0)->setInt(atZero);
    // Starts from the full list at frame 0, so the two keys differ only in count.
    std::vector<QMParameter> values = effect->getParametersAtFrame(0);
    values[0].setInt(atTen);
    effect->setKeyframe(10, true, values);
    return effect;
}

} // namespace

TEST(ImageEffect, NewEffectHoldsItsDefaultsEverywhere) {
    ProbeEffect effect(false);
    ASSERT_EQ(effect.keyframes.size(), 1u);
    EXPECT_EQ(effect.keyframes[0].frame, 0);
    EXPECT_EQ(effect.getParameterCount(), 6);
    EXPECT_EQ(effect.getVersion(), 1);
    // Frame -1 lies before the first key and still gets that key's values.
    for (int f : {-1, 0, 7, 1000}) EXPECT_EQ(effect.getParameter("count", f).getInt(), 10) << f;
    EXPECT_EQ(effect.getParameter("colors", 0).getColorList().minCount, 3);

    // Asking by an unknown name returns a placeholder of type TYPE_NONE, whereas findParameter and
    // getParameterPointer return null and indexOfParameter returns -1, so their callers have to
    // check. Index 6 is one past the last parameter.
    QMParameter missing = effect.getParameter("nothing", 0);
    EXPECT_EQ(missing.key, "Parameter");
    EXPECT_EQ(missing.label, "Parameter");
    EXPECT_EQ(missing.myType, QMParameter::TYPE_NONE);
    EXPECT_EQ(effect.findParameter("nothing", 0), nullptr);
    EXPECT_EQ(effect.indexOfParameter("nothing"), -1);
    EXPECT_EQ(effect.getParameterPointer(6, 0), nullptr);
    EXPECT_EQ(effect.getParameterPointer(-1, 0), nullptr);
}

TEST(ImageEffect, IntegersInterpolateRoundingHalfUp) {
    struct Case {
        int a, b, frame, expected;
    };
    // Keys at 0 and 10, except the two half-way rows, which use frame 5 of 10.
    const Case cases[] = {{10, 20, 3, 13},  {10, 20, 5, 15},  {10, 20, 10, 20},
                          {10, 20, 25, 20}, {10, 20, -1, 10}, {2, 3, 5, 3},
                          {-3, -2, 5, -2},  {-3, -3, 5, -3},  {-3, -3, 7, -3}};
    for (const Case& c : cases) {
        auto effect = twoKeys(c.a, c.b);
        EXPECT_EQ(effect->getParameter("count", c.frame).getInt(), c.expected)
            << c.a << " " << c.b << " @" << c.frame;
    }
}

TEST(ImageEffect, InterpolationByType) {
    ProbeEffect effect(true);
    std::vector<QMParameter> values = effect.getParametersAtFrame(0);
    values[1].setDouble(3.0);
    values[2].setBool(true);
    values[3].setColorList({{1, 1, 1, 1}, {0, 0, 0, 0}});
    values[4].setPoint2D(Point2f{1.0f, 0.0f});
    values[5].setChoiceIndex(2);
    // With keys at 0 and 4, frame 2 is half-way and frame 1 a quarter of the way.
    effect.setKeyframe(4, true, values);

    EXPECT_DOUBLE_EQ(effect.getParameter("amount", 2).getDouble(), 2.0);
    // Booleans and choices do not blend: they keep the earlier key's value up to frame 3 and
    // switch on frame 4 itself.
    EXPECT_FALSE(effect.getParameter("flag", 3).getBool());
    EXPECT_TRUE(effect.getParameter("flag", 4).getBool());
    EXPECT_EQ(effect.getParameter("mode", 3).getChoiceIndex(), 0);
    EXPECT_EQ(effect.getParameter("mode", 4).getChoiceIndex(), 2);

    // Three colours against two: two colours, each half-way; the list settings of the earlier key.
    const ColorListValue list = effect.getParameter("colors", 2).getColorList();
    ASSERT_EQ(list.colors.size(), 2u);
    // Red of the first colour runs from 0 to 1 and alpha of the second from 1 to 0, so both are
    // 0.5 here. The third colour has no partner and drops out.
    EXPECT_DOUBLE_EQ(list.colors[0].r, 0.5);
    EXPECT_DOUBLE_EQ(list.colors[1].a, 0.5);
    EXPECT_EQ(list.minCount, 3);

    // A quarter of the way from (0, 1) to (1, 0) is (0.25, 0.75): the components blend separately
    // and the result is not scaled back to length 1.
    const Point2f p = effect.getParameter("dir", 1).getPoint2D();
    EXPECT_FLOAT_EQ(p.x, 0.25f);
    EXPECT_FLOAT_EQ(p.y, 0.75f);
}

// The flag passed to setKeyframe chooses between adding a key (true) and removing the keys at that
// frame (false).
TEST(ImageEffect, SetKeyframeRules) {
    ProbeEffect effect(true);
    std::vector<QMParameter> values = effect.getParametersAtFrame(0);
    values[0].setInt(99);
    effect.setKeyframe(0, true, values); // frame 0 cannot be replaced
    effect.setKeyframe(0, false, values);
    effect.setKeyframe(7, false, values); // nothing at 7
    ASSERT_EQ(effect.keyframes.size(), 1u);
    // Still 10, so the 99 offered for frame 0 was not taken.
    EXPECT_EQ(effect.getParameter("count", 5).getInt(), 10);

    // A value of another type is ignored: the key holds the interpolated value there.
    auto keyed = twoKeys(10, 20);
    std::vector<QMParameter> wrong = keyed->getParametersAtFrame(5);
    // Turns the copied value into a double, while the effect declares count as an int.
    wrong[0].initDouble(1.5, true, false, 0, 0);
    keyed->setKeyframe(5, true, wrong);
    ASSERT_EQ(keyed->keyframes.size(), 3u);
    EXPECT_EQ(keyed->keyframes[1].frame, 5);
    EXPECT_EQ(keyed->keyframes[1].params[0].myType, QMParameter::TYPE_INT);
    // Half-way between the keys 10 and 20, so the rejected 1.5 left no trace.
    EXPECT_EQ(keyed->keyframes[1].params[0].getInt(), 15);

    // Two keys at one frame: both kept in the order they were added, the newest in force.
    std::vector<QMParameter> second = keyed->getParametersAtFrame(5);
    second[0].setInt(42);
    keyed->setKeyframe(5, true, second);
    ASSERT_EQ(keyed->keyframes.size(), 4u);
    EXPECT_EQ(keyed->keyframes[1].params[0].getInt(), 15);
    EXPECT_EQ(keyed->keyframes[2].params[0].getInt(), 42);
    EXPECT_EQ(keyed->getParameter("count", 5).getInt(), 42);

    // One call removes both keys at frame 5, leaving those at 0 and 10. The empty list does not
    // matter for a removal.
    keyed->setKeyframe(5, false, {});
    ASSERT_EQ(keyed->keyframes.size(), 2u);
    EXPECT_EQ(keyed->keyframes[1].frame, 10);
}

TEST(ImageEffect, EnabledFlagBelongsToTheKeyframeInForce) {
    auto effect = std::make_unique<ProbeEffect>(true);
    effect->setKeyframe(5, true, {});
    // No key lies at frame 3, so the change goes to the key in force there, the one at 0. It
    // therefore covers frames 0 to 4, ends at the key at 5, and adds no key.
    effect->setEnabledAtFrame(false, 3);
    for (int f = 0; f < 5; ++f) EXPECT_FALSE(effect->isEnabledAtFrame(f)) << f;
    EXPECT_TRUE(effect->isEnabledAtFrame(5));
    EXPECT_TRUE(effect->isEnabledAtFrame(50));
    EXPECT_EQ(effect->keyframes.size(), 2u);
}

TEST(ImageEffect, DuplicateIsDeepAndIndependent) {
    auto effect = twoKeys(1, 2);
    effect->setKeyframe(20, true, {});
    effect->setVersion(2);
    effect->setEnabledAtFrame(false, 10);
    std::unique_ptr<ImageEffect> copy(effect->duplicate());
    ASSERT_EQ(copy->keyframes.size(), 3u);
    EXPECT_EQ(copy->getVersion(), 2);
    EXPECT_FALSE(copy->isEnabledAtFrame(10));
    EXPECT_EQ(copy->getParameter("count", 10).getInt(), 2);

    // Changes the copy both in a plain value and in a colour list, which holds its data in a
    // vector. If the two effects shared either, the original would no longer read 2 and three
    // colours.
    copy->getParameterPointer(0, 10)->setInt(77);
    copy->getParameterPointer(3, 0)->setColorList({});
    EXPECT_EQ(effect->getParameter("count", 10).getInt(), 2);
    EXPECT_EQ(effect->getParameter("colors", 0).getColorList().colors.size(), 3u);
}

// An id without an effect gives null and not some default effect, so callers have to check the
// result.
TEST(EffectRegistry, UnknownIdsCreateNothing) {
    for (int id : {0, 15, 27, -1, 1000}) EXPECT_EQ(createEffectFromType(id), nullptr) << id;
}

TEST(EffectRegistry, BlendModeNames) {
    std::set<std::string> names;
    // A set keeps equal names only once, so a size of 12 proves that all twelve differ.
    for (int mode = 0; mode < 12; ++mode) names.insert(blendModeName(mode));
    EXPECT_EQ(names.size(), 12u);
    // Modes on either side of 0 to 11 share one fallback name, which must not be the name of a
    // real mode.
    EXPECT_STREQ(blendModeName(-1), blendModeName(12));
    EXPECT_EQ(names.count(blendModeName(12)), 0u);
}

TEST(EffectRegistry, TestPrototypesAreDuplicatedByType) {
    addEffectPrototypeForTesting(new ProbeEffect(false));
    // The result is a separate object that the caller owns. The disabled flag and the six
    // parameters show that it follows the registered prototype.
    std::unique_ptr<ImageEffect> made(createEffectFromType(99));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), 99);
    EXPECT_FALSE(made->isEnabledAtFrame(0));
    EXPECT_EQ(made->getParameterCount(), 6);
}
