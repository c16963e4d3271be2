// The noise effect: single-pixel speckles over the layer's content, placed by the position hash
// so that the pattern never flickers between frames, mixed towards colours from a list or, with
// an empty list, punched out as holes.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectNoise : public ImageEffect {
public:
    explicit ImageEffectNoise(bool enabled);

    const char* getName() const override { return "Noise"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectNoise(isEnabledAtFrame(0)); }

    // Where each parameter sits in a keyframe's list.
    int colorsIndex = -1;
    int densityIndex = -1;
    int mixIndex = -1;
};
