/*
 * Checks how stored effect parameters, which may hold any value, are turned into values an effect
 * can compute with. Each case writes a raw value into a small test effect through
 * getParameterPointer and reads it back by index through the matching sanitizing function. Numbers
 * that are not finite give way to the default, finite ones are held to the declared limits, and a
 * choice outside its list gives no value at all.
 */
#include "core/imageeffect/effectutil.h"

#include "core/imageeffect/imageeffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace effectutil;

namespace {

// The order of the declarations fixes the indexes 0 to 5 that the test uses, so a new parameter
// belongs at the end.
class BoundedEffect : public ImageEffect {
public:
    explicit BoundedEffect(bool enabled) : ImageEffect(enabled) {
        QMParameter amount("amount");
        amount.initDouble(0.25, true, true, 0.0, 2.0);
        declared().push_back(amount);
        QMParameter open("open");
        // Only the lower limit of 0 is in force here: 1e300 passes unchanged, while -2 becomes 0.
        open.initDouble(3.0, true, false, 0.0, 0.0);
        declared().push_back(open);
        QMParameter count("count");
        count.initInt(4, true, true, 1, 10);
        declared().push_back(count);
        QMParameter dir("dir");
        dir.initPoint2D({0.0f, 1.0f});
        declared().push_back(dir);
        QMParameter tint("tint");
        tint.initColor({0.5, 0.5, 0.5, 1});
        declared().push_back(tint);
        QMParameter mode("mode");
        mode.initChoice({"a", "b", "c"}, 1);
        declared().push_back(mode);
    }
    const char* getName() const override { return "Bounded"; }
    int getType() const override { return 98; }
    void apply(IntImage&, const EffectRenderContext&) override {}
    ImageEffect* createNew() const override { return new BoundedEffect(isEnabledAtFrame(0)); }
};

} // namespace

TEST(EffectUtil, SanitisedValuesTable) {
    const double inf = std::numeric_limits<double>::infinity();
    struct DoubleCase {
        int index;
        double stored, expected;
    };
    // Index 0 has the default 0.25 and the limits 0 to 2, so 7 becomes 2 and infinity becomes
    // 0.25. For index 1, negative infinity gives the default 3 and not the lower limit 0.
    const DoubleCase doubles[] = {
        {0, 1.5, 1.5},  {0, 7.0, 2.0},     {0, -1.0, 0.0}, {0, NAN, 0.25},
        {0, inf, 0.25}, {1, 1e300, 1e300}, {1, -inf, 3.0}, {1, -2.0, 0.0},
    };
    for (const DoubleCase& c : doubles) {
        BoundedEffect effect(true);
        effect.getParameterPointer(c.index, 0)->setDouble(c.stored);
        EXPECT_EQ(sanitizedDouble(effect, c.index, 0), c.expected) << c.index << " " << c.stored;
        // Reading must not alter what is stored. NaN is excused because it never compares equal,
        // even to itself.
        EXPECT_TRUE(std::isnan(c.stored) ||
                    effect.getParameterPointer(c.index, 0)->getDouble() == c.stored);
    }
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    const int ints[][2] = {{5, 5}, {0, 1}, {11, 10}, {-2147483647 - 1, 1}, {2147483647, 10}};
    for (const auto& c : ints) {
        BoundedEffect effect(true);
        effect.getParameterPointer(2, 0)->setInt(c[0]);
        EXPECT_EQ(sanitizedInt(effect, 2, 0), c[1]) << c[0];
    }
    BoundedEffect effect(true);
    // One bad component discards the whole point, including the valid 2.0; finite points are not
    // limited.
    effect.getParameterPointer(3, 0)->setPoint2D({NAN, 2.0f});
    EXPECT_EQ(sanitizedPoint(effect, 3, 0), (Point2f{0.0f, 1.0f}));
    effect.getParameterPointer(3, 0)->setPoint2D({-3.0f, 2.0f});
    EXPECT_EQ(sanitizedPoint(effect, 3, 0), (Point2f{-3.0f, 2.0f}));
    // Colours work by component: NaN becomes 0 rather than the default 0.5, and the others are
    // held to 0 to 1.
    effect.getParameterPointer(4, 0)->setColor({NAN, 2.0, -1.0, 0.5});
    EXPECT_EQ(sanitizedColor(effect, 4, 0), (QMDoubleColor{0.0, 1.0, 0.0, 0.5}));
    for (int index : {-1, 3, 1 << 30}) {
        effect.getParameterPointer(5, 0)->setChoiceIndex(index);
        EXPECT_FALSE(sanitizedChoice(effect, 5, 0).has_value()) << index;
    }
    effect.getParameterPointer(5, 0)->setChoiceIndex(2);
    EXPECT_EQ(sanitizedChoice(effect, 5, 0), 2);
    EXPECT_EQ(finiteOr(NAN, 4.0), 4.0);
    EXPECT_EQ(finiteOr(-0.5, 4.0), -0.5);
}
