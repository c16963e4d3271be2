// The gradient effect: a banded ramp of the list's colours with intermediate steps, laid over
// the layer's content along a direction and blended onto it with a blend mode and amount.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectGradient : public ImageEffect {
public:
    explicit ImageEffectGradient(bool enabled);

    const char* getName() const override { return "Gradient"; }
    int getType() const override;
    // Version 1 stored the number of intermediate colours in "steps"; version 2 stores the
    // slider position it comes from.
    void upgradeParameters() override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectGradient(isEnabledAtFrame(0)); }

    // The number of intermediate colours is trunc(steps^stepsPower × stepsScale), so the slider
    // is finer at small counts.
    const float stepsScale = 1000.0f;
    const float stepsPower = 4.0f;

private:
    int colorsIndex = -1;
    int angleIndex = -1;
    int stepsIndex = -1;
    int biasIndex = -1;
    int blendIndex = -1;
    int blendModeIndex = -1;
};
