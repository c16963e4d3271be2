// The ground shadow effect: a flat dark ellipse under the layer's content, as the shadow a
// sprite casts on the ground, with an optional soft border grown by a glow; the content is drawn
// over it.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectGroundShadow : public ImageEffect {
public:
    explicit ImageEffectGroundShadow(bool enabled);

    const char* getName() const override { return "Ground Shadow"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override {
        return new ImageEffectGroundShadow(isEnabledAtFrame(0));
    }
};
