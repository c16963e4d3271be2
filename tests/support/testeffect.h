// A small deterministic effect for document, undo, render and file tests: an int, a real, a
// flag and a colour, and an apply that brightens the red of visible pixels by "amount".
#pragma once

#include "core/imageeffect/imageeffect.h"

class TestEffect : public ImageEffect {
public:
    static constexpr int kType = 990;

    explicit TestEffect(bool enabled);
    const char* getName() const override { return "Test effect"; }
    int getType() const override { return kType; }
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new TestEffect(isEnabledAtFrame(0)); }
};

// Adds the prototype to the effect registry once, so that files can name kType.
void registerTestEffect();

// A test effect with keyframes at the given frames (frame 0 always), "amount" set to
// 10 × (index of the keyframe + 1) so that every keyframe holds distinct values.
TestEffect* makeTestEffect(std::initializer_list<int> frames);
