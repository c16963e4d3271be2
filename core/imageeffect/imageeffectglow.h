// The glow effect: a halo of colour outside the layer's content, or a rim inside it, whose
// strength falls off with the distance from the content's edge in a few flat steps.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectGlow : public ImageEffect {
public:
    // The ground shadow sets the glow's parameters by these indices: keep them stable.
    enum Parameter {
        GLOW_COLOR = 0,
        GLOW_RADIUS = 1,
        GLOW_DIVISIONS = 2,
        GLOW_OPACITY = 3,
        GLOW_FALLOFF = 4,
        GLOW_STYLE = 5,
    };
    enum Style { GLOW_OUTWARD = 0, GLOW_INWARD = 1 };

    explicit ImageEffectGlow(bool enabled);

    const char* getName() const override { return "Glow"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectGlow(isEnabledAtFrame(0)); }
};
