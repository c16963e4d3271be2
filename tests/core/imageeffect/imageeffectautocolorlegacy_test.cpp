// The legacy automatic reduction: grey seeds, empty buckets, and levels from files clamped.
#include "core/imageeffect/imageeffectautocolorlegacy.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using testimage::Rgba8;

std::vector<Rgba8> reduced(int levels, std::vector<Rgba8> in) {
    ImageEffectAutoColorLegacy effect(true);
    effect.findParameter("levels", 0)->setInt(levels);
    IntImage image(int(in.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int x = 0; x < int(in.size()); ++x) image.setPixel(x, 0, in[x].data());
    effectfixture::applyEffect(effect, image);
    std::vector<Rgba8> out;
    for (int x = 0; x < int(in.size()); ++x) out.push_back(testimage::pixel8(image, x, 0));
    return out;
}

} // namespace

TEST(AutoColorLegacy, GreySeeds) {
    const std::vector<Rgba8> mixed = {{10, 20, 30, 255}, {30, 40, 50, 255}, {200, 0, 0, 0}};
    const std::vector<Rgba8> mean = {{20, 30, 40, 255}, {20, 30, 40, 255}, {20, 30, 40, 0}};
    EXPECT_EQ(reduced(1, mixed), mean);
    // Levels 0 or below would give no palette; they count as 1.
    EXPECT_EQ(reduced(0, mixed), mean);
    EXPECT_EQ(reduced(std::numeric_limits<int>::min(), mixed), mean);
    // Seeds 0, 63, 127, 191: 60 and 66 share seed 63 (mean 63), 200 takes 191's bucket, and
    // the empty buckets become black, which attracts nothing here.
    EXPECT_EQ(reduced(4, {{60, 60, 60, 255}, {66, 66, 66, 255}, {200, 200, 200, 255}}),
              (std::vector<Rgba8>{{63, 63, 63, 255}, {63, 63, 63, 255}, {200, 200, 200, 255}}));
    // Huge levels are 64 greys, whose seeds sit next to every grey: nothing moves.
    EXPECT_EQ(reduced(std::numeric_limits<int>::max(), {{60, 60, 60, 255}, {66, 66, 66, 255}}),
              (std::vector<Rgba8>{{60, 60, 60, 255}, {66, 66, 66, 255}}));
}
