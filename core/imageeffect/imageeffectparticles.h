// The particles effect: cuts the layer's content out and draws it as many particles that move,
// turn, scale, wobble, flicker and fade. Every frame is computed in closed form from its time
// and a seeded random chain that restarts at every apply, so frames render alike in any order.
#pragma once

#include "core/imageeffect/imageeffect.h"
#include "core/imageeffect/positionhash.h"

#include <cstdint>

// The settings, kept outside the keyframes: the effects panel edits them directly and the
// effect files store each under its member name.
struct ParticleSettings {
    enum Kind { PARTICLES_FIELD = 0, PARTICLES_STREAM = 1, PARTICLES_BURST = 2 };

    int pNumParticles = 20; // field and burst: particles; stream: particles per second
    float pLifetime = 0.0f; // seconds; 0 = for ever
    float pStartTime = 0.0f;
    float pEmitterRandomness = 0.0f;
    int pRandomSeed = 0;
    Point2f pDirection{0.0f, 1.0f}; // y up
    float pDirectionRange = 0.0f;   // degrees
    float pSpeed = 0.0f;            // pixels per second
    float pSpeedRange = 0.0f;
    float pScaleStartRange = 0.0f;
    float pScaleSpeed = 0.0f;
    float pScaleSpeedRange = 0.0f;
    float pRotationStartRange = 0.0f; // degrees
    float pRotationSpeed = 0.0f;      // degrees per second
    float pRotationSpeedRange = 0.0f;
    float pWobbleWidth = 0.0f; // pixels
    float pWobbleSpeed = 0.0f; // one cycle per 10 / speed seconds
    float pWobbleRandomness = 0.0f;
    float pFlickerOnTime = 0.0f;  // seconds
    float pFlickerOffTime = 0.0f; // seconds
    float pFlickerRandomness = 0.0f;
    float pOpacitySpeed = 0.0f; // per second
    float pOpacityStartAmt = 1.0f;
    float pOpacityStartAmtRange = 0.0f;
    float pOpacityDelayTime = 0.0f; // seconds
    float pOpacityDelayRange = 0.0f;
    int pParticleType = PARTICLES_FIELD;

    bool operator==(const ParticleSettings&) const = default;
};

// The random sequence of one apply: seeded from the settings, stepped once per draw, each value
// in [0, 1].
class ParticleRandomChain {
public:
    explicit ParticleRandomChain(int seed);
    // The state before any draw.
    float current() const { return state; }
    float next() {
        // state lies in [0, 1], so the product lies in [-2^31, 0] and fits an int.
        const std::int64_t step = static_cast<std::int64_t>(state * -2147483648.0f);
        state = positionHash(static_cast<std::int32_t>(base - static_cast<std::uint32_t>(step)));
        return state;
    }

private:
    std::uint32_t base;
    float state;
};

class ImageEffectParticles : public ImageEffect, public ParticleSettings {
public:
    // Work bounds per apply, whatever the settings: particles stepped through the random chain,
    // particles drawn, and pixels visited by the draws in units of the image's own area.
    static constexpr int kMaxParticles = 1 << 20;
    static constexpr int kMaxDraws = 1 << 17;
    static constexpr int kMaxDrawnImageAreas = 256;

    explicit ImageEffectParticles(bool enabled);

    const char* getName() const override { return "Particles"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override {
        return new ImageEffectParticles(isEnabledAtFrame(0));
    }

protected:
    void copySettingsTo(ImageEffect& copy) const override;
};
