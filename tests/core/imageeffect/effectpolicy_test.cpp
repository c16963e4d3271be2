// Checks every registered effect against the rules all effects share: hostile parameter values
// from files never crash, hang or change the image's size and format; results do not depend on
// the number of threads; a duplicate renders exactly as its original.
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"
#include "support/timelimit.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 48;

// Effects are named by their registry position, so test names are the same on every run.
std::vector<int> registeredEffects() {
    // These positions are the test parameters; the fixture turns each back into a prototype with
    // GetParam().
    std::vector<int> positions;
    for (int i = 0; i < effectPrototypes().count; ++i) positions.push_back(i);
    return positions;
}

// An enabled copy of a prototype, as the effects panel adds it.
std::unique_ptr<ImageEffect> enabledCopy(const ImageEffect& prototype) {
    std::unique_ptr<ImageEffect> effect(prototype.duplicate());
    // A freshly duplicated prototype is expected to hold a single key at frame 0, so enabling it
    // there enables it at all frames.
    effect->setEnabledAtFrame(true, 0);
    return effect;
}

// The image is taken by value, so the caller's source stays unchanged and can be used for the next
// run. The effect is taken by reference: repeated calls work on the same object. The layer has to
// outlive apply, because the context is given its address.
IntImage applied(ImageEffect& effect, IntImage image, int frame = 0) {
    effectfixture::FixtureLayer layer(image.getWidth());
    effect.apply(image, effectfixture::context(image.getWidth(), &layer, frame));
    return image;
}

// Hostile values for one parameter, each a whole replacement of the declared value.
std::vector<QMParameter> hostileValues(const QMParameter& declared) {
    std::vector<QMParameter> values;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Copies the declared parameter and changes only the value through its setter, so the key,
    // type and limits stay as the effect declared them.
    auto with = [&](auto change) {
        QMParameter p = declared;
        change(p);
        values.push_back(p);
    };
    switch (declared.myType) {
    case QMParameter::TYPE_INT:
        for (int v : {std::numeric_limits<int>::min(), -1000000, -1, 1000000,
                      std::numeric_limits<int>::max()})
            with([v](QMParameter& p) { p.setInt(v); });
        break;
    case QMParameter::TYPE_DOUBLE:
        // 1e300 is finite as a double but far beyond the range of float, so effects that narrow
        // their parameters are tried as well as those that compute in double.
        for (double v : {nan, inf, -inf, -1e300, -1.0, 1e9, 1e300})
            with([v](QMParameter& p) { p.setDouble(v); });
        break;
    case QMParameter::TYPE_CHOICE:
        for (int v : {-1, 1000, std::numeric_limits<int>::min()})
            with([v](QMParameter& p) { p.setChoiceIndex(v); });
        break;
    case QMParameter::TYPE_POINT_2D:
        // 1e30f is finite, but its square, 1e60, is beyond float's maximum of about 3.4e38, so a
        // length computed in float turns infinite even from finite input.
        for (float v : {float(nan), float(inf), -1e30f, 1e30f})
            with([v](QMParameter& p) { p.setPoint2D(Point2f{v, -v}); });
        break;
    case QMParameter::TYPE_COLOR_LIST:
        // Three lists: an empty one, one with components that are not finite or out of range, and
        // one of 300 equal colours, more than an 8-bit index can tell apart.
        with([](QMParameter& p) { p.setColorList({}); });
        with([nan, inf](QMParameter& p) {
            p.setColorList({QMDoubleColor{nan, inf, -inf, 2.0}, QMDoubleColor{-5, 5, 1e300, nan}});
        });
        with([](QMParameter& p) {
            p.setColorList(std::vector<QMDoubleColor>(300, QMDoubleColor{0.5, 0.25, 1.0, 1.0}));
        });
        break;
    case QMParameter::TYPE_COLOR:
        with([nan](QMParameter& p) { p.setColor(QMDoubleColor{nan, -1, 7, nan}); });
        break;
    case QMParameter::TYPE_IMAGE:
        // An empty image, and one that differs from the 8-bit RGBA source in size, format and
        // depth.
        with([](QMParameter& p) { p.setImage(IntImage()); });
        with([](QMParameter& p) {
            p.setImage(IntImage(3, 1, IntImage::INT_IMG_MONO, IntImage::INT_IMG_16));
        });
        break;
    // Types without a case give no values, so the test that loops over them does nothing for such
    // a parameter.
    default:
        break;
    }
    return values;
}

class EveryEffect : public ::testing::TestWithParam<int> {
protected:
    // The prototype belongs to the registry and is handed out const; tests change only copies of
    // it.
    const ImageEffect* prototype() const { return effectPrototypes()[GetParam()]; }
};

std::string effectName(const ::testing::TestParamInfo<int>& info) {
    const ImageEffect* effect = effectPrototypes()[info.param];
    // GoogleTest needs unique names of letters, digits and underscores. The type number keeps
    // apart effects that share a display name, and every other character becomes an underscore:
    // "Soft Glow" with type 5 would give "Soft_Glow_5".
    std::string name = std::string(effect->getName()) + "_" + std::to_string(effect->getType());
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace

TEST_P(EveryEffect, HostileParametersKeepTheImageWhole) {
    const IntImage source = effectfixture::sprite(kSize);
    const int count = prototype()->getParameterCount();
    for (int index = 0; index < count; ++index) {
        const QMParameter declared = prototype()->getInterpolatedParameter(index, 0);
        for (const QMParameter& value : hostileValues(declared)) {
            // A new copy for each value keeps the cases apart: one parameter is hostile while the
            // others hold their defaults.
            std::unique_ptr<ImageEffect> effect = enabledCopy(*prototype());
            *effect->getParameterPointer(index, 0) = value;
            const auto start = std::chrono::steady_clock::now();
            IntImage image = applied(*effect, source);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(seconds, testlimits::seconds(2.0)) << declared.key;
            // Only the size and format are checked. A hostile value may change the pixels, but the
            // image must still fit the rest of the pipeline.
            EXPECT_EQ(image.getWidth(), kSize) << declared.key;
            EXPECT_EQ(image.getHeight(), kSize) << declared.key;
            EXPECT_EQ(image.getPixelFormat(), IntImage::INT_IMG_RGBA) << declared.key;
            EXPECT_EQ(image.getBitDepth(), IntImage::INT_IMG_8) << declared.key;
        }
    }
}

TEST_P(EveryEffect, OtherFormatsAreLeftUnchanged) {
    for (int format : {IntImage::INT_IMG_RGB, IntImage::INT_IMG_MONO}) {
        for (int depth : {IntImage::INT_IMG_8, IntImage::INT_IMG_16}) {
            IntImage image(8, 8, format, depth);
            // Noise rather than a flat fill, so that even an effect that blurs or averages would
            // show in the comparison.
            testimage::fillNoise(image, 7);
            const IntImage before = image;
            std::unique_ptr<ImageEffect> effect = enabledCopy(*prototype());
            effectfixture::FixtureLayer layer(8);
            effect->apply(image, effectfixture::context(8, &layer));
            EXPECT_TRUE(testimage::samePixels(image, before)) << format << " " << depth;
        }
    }
    // An empty image has no pixels to read, and the layer has width 0 to match; apply must return
    // and leave it empty.
    IntImage empty;
    std::unique_ptr<ImageEffect> effect = enabledCopy(*prototype());
    effectfixture::FixtureLayer layer(0);
    effect->apply(empty, effectfixture::context(0, &layer));
    EXPECT_TRUE(empty.isEmpty());
}

TEST_P(EveryEffect, ResultsDoNotDependOnTheThreadCount) {
    for (const IntImage& source : {effectfixture::sprite(kSize), effectfixture::photo(kSize)}) {
        std::unique_ptr<ImageEffect> effect = enabledCopy(*prototype());
        const IntImage parallel = applied(*effect, source, 3);
        IntImage serial;
        {
            // The limit of one thread holds only while this object lives, so the braces confine it
            // to the serial run. Since both runs use the same effect object, the test also fails
            // if the first apply leaves behind state that alters the second.
            tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            serial = applied(*effect, source, 3);
        }
        EXPECT_TRUE(testimage::samePixels(parallel, serial));
    }
}

TEST_P(EveryEffect, DuplicateRendersLikeTheOriginal) {
    std::unique_ptr<ImageEffect> effect = enabledCopy(*prototype());
    // The empty list makes the new key take the values in force at frame 4. The duplicate then has
    // two keys to copy.
    effect->setKeyframe(4, true, {});
    std::unique_ptr<ImageEffect> copy(effect->duplicate());
    EXPECT_EQ(copy->getType(), effect->getType());
    EXPECT_STREQ(copy->getName(), effect->getName());
    EXPECT_EQ(copy->getVersion(), effect->getVersion());
    const IntImage source = effectfixture::photo(kSize);
    // The frames lie on the first key, between the keys, on the second key and after it.
    for (int frame : {0, 2, 4, 9})
        EXPECT_TRUE(
            testimage::samePixels(applied(*effect, source, frame), applied(*copy, source, frame)))
            << frame;
    // Unlike duplicate, createNew does not carry over the added key: it starts with the single key
    // at frame 0.
    std::unique_ptr<ImageEffect> fresh(effect->createNew());
    EXPECT_EQ(fresh->getType(), effect->getType());
    EXPECT_EQ(fresh->keyframes.size(), 1u);
}

// The helper calls apply directly, so each effect has to check its enabled flag itself.
TEST_P(EveryEffect, DisabledEffectLeavesTheImageAlone) {
    std::unique_ptr<ImageEffect> effect(prototype()->duplicate());
    effect->setEnabledAtFrame(false, 0);
    const IntImage source = effectfixture::photo(kSize);
    EXPECT_TRUE(testimage::samePixels(applied(*effect, source), source));
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryEffect, ::testing::ValuesIn(registeredEffects()),
                         effectName);
// An empty registry gives the suite no parameters, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryEffect);
