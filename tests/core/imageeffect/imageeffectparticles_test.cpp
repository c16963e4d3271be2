// The particles effect: its random chain, particle counts and lifetimes counted through a
// one-pixel sprite, motion worked out by hand, determinism across frames and copies, and
// hostile settings from files under a time limit.
#include "core/imageeffect/imageeffectparticles.h"
#include "core/imageeffect/positionhash.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"
#include "support/timelimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using testimage::pixel8;
using testimage::Rgba8;

IntImage applied(ImageEffectParticles& effect, IntImage image, float time, int frame = 0) {
    effectfixture::FixtureLayer layer(image.getWidth());
    EffectRenderContext ctx = effectfixture::context(image.getWidth(), &layer, frame);
    ctx.time = time;
    effect.apply(image, ctx);
    return image;
}

// A transparent image with one opaque pixel: every drawn particle is one pixel.
IntImage dot(int width, int height, int x, int y) {
    IntImage image = testimage::solid(width, height, {0, 0, 0, 0});
    const Rgba8 p = {200, 100, 50, 255};
    image.setPixel(x, y, p.data());
    return image;
}

std::vector<std::pair<int, int>> opaquePixels(const IntImage& image) {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixel8(image, x, y)[3] != 0) found.emplace_back(x, y);
    return found;
}

std::unique_ptr<ImageEffectParticles> burst(int count) {
    auto effect = std::make_unique<ImageEffectParticles>(true);
    effect->pParticleType = ParticleSettings::PARTICLES_BURST;
    effect->pNumParticles = count;
    return effect;
}

// A 3 x 3 sprite of distinct colours at (x, y) in a 64 x 64 image.
IntImage tile(int x, int y) {
    IntImage image = testimage::solid(64, 64, {0, 0, 0, 0});
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const Rgba8 p = {std::uint8_t(10 + i), std::uint8_t(20 + j), 99, 255};
            image.setPixel(x + i, y + j, p.data());
        }
    }
    return image;
}

// The tile found at (x, y), unturned.
void expectTileAt(const IntImage& image, int x, int y) {
    const PixelRect b = image.getOpaqueBounds();
    EXPECT_EQ(b, (PixelRect{x, y, 3, 3}));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixel8(image, x + i, y + j),
                      (Rgba8{std::uint8_t(10 + i), std::uint8_t(20 + j), 99, 255}));
}

} // namespace

TEST(ParticleRandomChain, FollowsTheSeededHashChain) {
    // Seed 0 starts at positionHash(0); each step hashes 0 plus the integer part of r x 2^31.
    ParticleRandomChain chain(0);
    EXPECT_EQ(chain.current(), positionHash(0));
    const float expected[] = {0.3244209f, 0.6539990f, 0.3312149f};
    for (float e : expected) EXPECT_NEAR(chain.next(), e, 1e-7f);

    ParticleRandomChain again(0);
    const float r0 = again.current();
    EXPECT_EQ(again.next(), positionHash(-static_cast<int>(r0 * -2147483648.0f)));
    EXPECT_EQ(ParticleRandomChain(1).current(), positionHash(2939));
    EXPECT_NE(ParticleRandomChain(1).current(), ParticleRandomChain(0).current());
    // Seeds whose u wraps are ordinary seeds.
    ParticleRandomChain wrapped(std::numeric_limits<int>::max());
    for (int i = 0; i < 100; ++i) {
        const float r = wrapped.next();
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
}

TEST(ImageEffectParticles, DefaultsAndSettingsCopies) {
    ImageEffectParticles effect(false);
    EXPECT_EQ(effect.getType(), 17);
    EXPECT_EQ(effect.getParameterCount(), 0);
    EXPECT_EQ(effect.pNumParticles, 20);
    EXPECT_EQ(effect.pDirection, (Point2f{0.0f, 1.0f}));
    EXPECT_EQ(effect.pOpacityStartAmt, 1.0f);

    // Every setting lives outside the keyframes; a duplicate must carry all of them.
    ImageEffectParticles changed(true);
    changed.pNumParticles = 7;
    float value = 0.25f;
    for (float* f : {&changed.pLifetime,
                     &changed.pStartTime,
                     &changed.pEmitterRandomness,
                     &changed.pDirectionRange,
                     &changed.pSpeed,
                     &changed.pSpeedRange,
                     &changed.pScaleStartRange,
                     &changed.pScaleSpeed,
                     &changed.pScaleSpeedRange,
                     &changed.pRotationStartRange,
                     &changed.pRotationSpeed,
                     &changed.pRotationSpeedRange,
                     &changed.pWobbleWidth,
                     &changed.pWobbleSpeed,
                     &changed.pWobbleRandomness,
                     &changed.pFlickerOnTime,
                     &changed.pFlickerOffTime,
                     &changed.pFlickerRandomness,
                     &changed.pOpacitySpeed,
                     &changed.pOpacityStartAmt,
                     &changed.pOpacityStartAmtRange,
                     &changed.pOpacityDelayTime,
                     &changed.pOpacityDelayRange}) {
        *f = value;
        value += 0.25f;
    }
    changed.pRandomSeed = 99;
    changed.pDirection = {0.5f, -2.0f};
    changed.pParticleType = ParticleSettings::PARTICLES_STREAM;
    std::unique_ptr<ImageEffect> copy(changed.duplicate());
    auto* particles = dynamic_cast<ImageEffectParticles*>(copy.get());
    ASSERT_TRUE(particles);
    EXPECT_TRUE(static_cast<const ParticleSettings&>(*particles) ==
                static_cast<const ParticleSettings&>(changed));
    std::unique_ptr<ImageEffect> fresh(changed.createNew());
    EXPECT_TRUE(static_cast<const ParticleSettings&>(
                    *dynamic_cast<ImageEffectParticles*>(fresh.get())) == ParticleSettings());
}

TEST(ImageEffectParticles, NothingToEmitLeavesTheImage) {
    const IntImage sprite = effectfixture::sprite(32);
    ImageEffectParticles none(true);
    none.pNumParticles = 0;
    EXPECT_TRUE(testimage::samePixels(applied(none, sprite, 1.0f), sprite));
    ImageEffectParticles negative(true);
    negative.pNumParticles = -5;
    EXPECT_TRUE(testimage::samePixels(applied(negative, sprite, 1.0f), sprite));
    ImageEffectParticles unknown(true);
    unknown.pParticleType = 7;
    EXPECT_TRUE(testimage::samePixels(applied(unknown, sprite, 1.0f), sprite));
    ImageEffectParticles field(true);
    const IntImage clear = testimage::solid(16, 16, {1, 2, 3, 0});
    EXPECT_TRUE(testimage::samePixels(applied(field, clear, 1.0f), clear));
}

TEST(ImageEffectParticles, StreamCountsAndLifetimes) {
    // 10 per second from 0, living 1 s, moving 10 px/s along +x from (2, 5): at 2.5 s the 26
    // particles are 0..25 and those with ages 0..1 (15..25) are shown at x = 2 + 10 age.
    auto stream = std::make_unique<ImageEffectParticles>(true);
    stream->pParticleType = ParticleSettings::PARTICLES_STREAM;
    stream->pNumParticles = 10;
    stream->pLifetime = 1.0f;
    stream->pDirection = {1.0f, 0.0f};
    stream->pSpeed = 10.0f;
    const IntImage image = dot(32, 8, 2, 5);
    std::vector<std::pair<int, int>> expected;
    for (int x = 2; x <= 12; ++x) expected.emplace_back(x, 5);
    EXPECT_EQ(opaquePixels(applied(*stream, image, 2.5f)), expected);

    // Before its start a stream has emitted nothing, and the content is gone all the same.
    stream->pStartTime = 5.0f;
    EXPECT_TRUE(opaquePixels(applied(*stream, image, 2.5f)).empty());

    // A burst living 2 s from 1 s is there from 1 s to 3 s inclusive.
    auto shortBurst = burst(3);
    shortBurst->pLifetime = 2.0f;
    shortBurst->pStartTime = 1.0f;
    const std::pair<float, bool> times[] = {
        {0.5f, false}, {1.0f, true}, {2.0f, true}, {3.0f, true}, {3.5f, false}};
    for (const auto& [time, shown] : times) {
        const std::vector<std::pair<int, int>> at = opaquePixels(applied(*shortBurst, image, time));
        EXPECT_EQ(at.size(), shown ? 1u : 0u) << time;
    }
}

TEST(ImageEffectParticles, FieldWithoutScatterSitsOnItsWrappedGrid) {
    // 8 x 8 image, one pixel at (3, 3): margins 2, area 12 x 12, 4 particles in cells of 6
    // from 1.5. The wrap takes 1 to -1 and 7 to 5; rounding -1 + 0.5 toward zero gives 0.
    ImageEffectParticles field(true);
    field.pNumParticles = 4;
    field.pEmitterRandomness = 1.0f;
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};
    for (float time : {0.0f, 3.0f}) {
        EXPECT_EQ(opaquePixels(applied(field, dot(8, 8, 3, 3), time)), expected) << time;
        EXPECT_EQ(pixel8(applied(field, dot(8, 8, 3, 3), time), 5, 5), (Rgba8{200, 100, 50, 255}));
    }
}

TEST(ImageEffectParticles, MotionRotationWobbleAndFlicker) {
    // Speed 10 along +x for 1 s.
    auto moving = burst(1);
    moving->pDirection = {1.0f, 0.0f};
    moving->pSpeed = 10.0f;
    expectTileAt(applied(*moving, tile(20, 30), 1.0f), 30, 30);

    // 90 degrees per second at 1 s, born at 0.5 s: turned by the frame's time, a full 90
    // degrees. The tile lies at the image's centre, so it turns about its middle pixel's
    // corner (32, 32): pixel (i, j) of the tile lands at (33 - j, 31 + i).
    auto turning = burst(1);
    turning->pRotationSpeed = 90.0f;
    turning->pStartTime = 0.5f;
    const IntImage turned = applied(*turning, tile(31, 31), 1.0f);
    EXPECT_EQ(turned.getOpaqueBounds(), (PixelRect{31, 31, 3, 3}));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixel8(turned, 33 - j, 31 + i),
                      (Rgba8{std::uint8_t(10 + i), std::uint8_t(20 + j), 99, 255}))
                << i << "," << j;

    // Wobble 4 px at speed 10 across the default upward direction: x moves by
    // 4 (sin(2 pi t) - 0.5), between -6 and +2.
    auto wobbling = burst(1);
    wobbling->pWobbleWidth = 4.0f;
    wobbling->pWobbleSpeed = 10.0f;
    const std::pair<float, int> swing[] = {{0.0f, -2}, {0.25f, 2}, {0.5f, -2}, {0.75f, -6}};
    for (const auto& [time, dx] : swing)
        EXPECT_EQ(applied(*wobbling, tile(20, 30), time).getOpaqueBounds().x, 20 + dx) << time;

    // Moved off the image to x = -40 but scaled by 6 about the image's centre: destination
    // (i, j) reads tile point ((i + 48) / 6 - 8, (j - 32) / 6 + 2), and points in (-1, 3)
    // truncate into the tile, so it covers x 0..17 and y 15..37 and must be drawn.
    auto far = burst(1);
    far->pDirection = {-1.0f, 0.0f};
    far->pSpeed = 80.0f;
    far->pScaleSpeed = 5.0f;
    const PixelRect reached = applied(*far, tile(40, 30), 1.0f).getOpaqueBounds();
    EXPECT_EQ(reached.x, 0);
    EXPECT_NEAR(reached.y, 15, 1);
    EXPECT_NEAR(reached.width, 18, 1);
    EXPECT_NEAR(reached.height, 23, 1);

    // Flicker on 0.5 s, off 0.5 s.
    auto flickering = burst(1);
    flickering->pFlickerOnTime = 0.5f;
    flickering->pFlickerOffTime = 0.5f;
    const std::pair<float, bool> shown[] = {{0.0f, true},   {0.25f, true}, {0.5f, false},
                                            {0.75f, false}, {1.25f, true}, {1.5f, false}};
    for (const auto& [time, visible] : shown)
        EXPECT_EQ(applied(*flickering, tile(20, 30), time).getOpaqueBounds().width, visible ? 3 : 0)
            << time;
}

TEST(ImageEffectParticles, FramesRenderAloneInAnyOrderAndInCopies) {
    ImageEffectParticles effect(true);
    effect.pNumParticles = 60;
    effect.pSpeed = 6.0f;
    effect.pSpeedRange = 4.0f;
    effect.pDirectionRange = 120.0f;
    effect.pRotationSpeed = 45.0f;
    effect.pRotationStartRange = 90.0f;
    effect.pScaleSpeedRange = 0.5f;
    effect.pWobbleWidth = 2.0f;
    effect.pWobbleSpeed = 5.0f;
    effect.pWobbleRandomness = 1.0f;
    effect.pOpacityStartAmtRange = 0.5f;
    effect.pRandomSeed = 17;
    const IntImage source = effectfixture::sprite(48);
    auto frame = [&](ImageEffectParticles& e, int f) { return applied(e, source, f / 4.0f, f); };

    const IntImage alone = frame(effect, 7);
    ASSERT_GT(alone.getOpaqueBounds().width, 0);
    for (int f = 0; f < 7; ++f) frame(effect, f);
    EXPECT_TRUE(testimage::samePixels(frame(effect, 7), alone));
    EXPECT_TRUE(testimage::samePixels(frame(effect, 7), alone));
    std::unique_ptr<ImageEffect> copy(effect.duplicate());
    EXPECT_TRUE(
        testimage::samePixels(frame(*dynamic_cast<ImageEffectParticles*>(copy.get()), 7), alone));
    // The picture moves between frames, and another seed scatters it differently.
    EXPECT_FALSE(testimage::samePixels(frame(effect, 6), alone));
    effect.pRandomSeed = 18;
    EXPECT_FALSE(testimage::samePixels(frame(effect, 7), alone));
}

TEST(ImageEffectParticles, HostileSettingsStayBoundedAndDefined) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(ImageEffectParticles&)> set;
        float time;
    };
    const Case cases[] = {
        {"many", [](ImageEffectParticles& e) { e.pNumParticles = 1000000000; }, 1.0f},
        {"most", [](ImageEffectParticles& e) { e.pNumParticles = std::numeric_limits<int>::max(); },
         1.0f},
        {"stream for ever",
         [](ImageEffectParticles& e) {
             e.pParticleType = ParticleSettings::PARTICLES_STREAM;
             e.pNumParticles = 1000000000;
         },
         1e9f},
        {"burst far",
         [](ImageEffectParticles& e) {
             e.pParticleType = ParticleSettings::PARTICLES_BURST;
             e.pSpeed = 1e30f;
             e.pEmitterRandomness = 1e30f;
         },
         1e9f},
        {"zero direction",
         [](ImageEffectParticles& e) {
             e.pDirection = {0.0f, 0.0f};
             e.pSpeed = 10.0f;
             e.pWobbleWidth = 3.0f;
             e.pWobbleSpeed = 2.0f;
         },
         2.0f},
        {"late", [](ImageEffectParticles& e) { e.pSpeed = 3e38f; }, 1e9f},
        {"negative area", [](ImageEffectParticles& e) { e.pScaleStartRange = -3.0f; }, 1.0f},
        {"huge area", [](ImageEffectParticles& e) { e.pScaleStartRange = 1e30f; }, 1.0f},
        {"giant sprites",
         [](ImageEffectParticles& e) {
             e.pNumParticles = 100000;
             e.pScaleSpeed = 1e6f;
         },
         10.0f},
        {"not a number",
         [nan](ImageEffectParticles& e) {
             for (float* f : {&e.pLifetime, &e.pStartTime, &e.pSpeed, &e.pScaleSpeed,
                              &e.pRotationSpeed, &e.pWobbleWidth, &e.pWobbleSpeed,
                              &e.pFlickerOnTime, &e.pFlickerOffTime, &e.pOpacityStartAmt})
                 *f = nan;
             e.pDirection = {nan, nan};
         },
         nan},
        {"infinite",
         [inf](ImageEffectParticles& e) {
             e.pFlickerOnTime = 3e38f;
             e.pFlickerOffTime = 3e38f;
             e.pWobbleWidth = 3e38f;
             e.pWobbleSpeed = 1e-38f;
             e.pOpacitySpeed = -inf;
         },
         inf},
        {"seed", [](ImageEffectParticles& e) { e.pRandomSeed = std::numeric_limits<int>::min(); },
         1.0f},
    };
    const IntImage source = effectfixture::sprite(48);
    for (const Case& c : cases) {
        ImageEffectParticles effect(true);
        c.set(effect);
        const auto start = std::chrono::steady_clock::now();
        const IntImage out = applied(effect, source, c.time);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, testlimits::seconds(1.0)) << c.name;
        EXPECT_EQ(out.getWidth(), 48) << c.name;
        EXPECT_EQ(out.getHeight(), 48) << c.name;
    }

    // A zero direction moves nothing and wobbles nothing: the same picture as without speed
    // (the wobble keeps its draw in both, so the particles keep their random values).
    auto zeroDirection = [](float speed) {
        ImageEffectParticles e(true);
        e.pNumParticles = 4;
        e.pEmitterRandomness = 1.0f;
        e.pDirection = {0.0f, 0.0f};
        e.pSpeed = speed;
        e.pWobbleWidth = 3.0f;
        e.pWobbleSpeed = 2.0f;
        return e;
    };
    ImageEffectParticles pointless = zeroDirection(10.0f);
    ImageEffectParticles still = zeroDirection(0.0f);
    const IntImage drawn = applied(pointless, source, 2.0f);
    EXPECT_GT(drawn.getOpaqueBounds().width, 0);
    EXPECT_TRUE(testimage::samePixels(drawn, applied(still, source, 2.0f)));
    // A non-finite time counts as 0 s.
    ImageEffectParticles moving(true);
    moving.pSpeed = 5.0f;
    EXPECT_TRUE(testimage::samePixels(applied(moving, source, inf), applied(moving, source, 0.0f)));
}
