// The animate-transform effect: moves, turns and scales a layer about its pivot from the time of
// the rendered frame alone, optionally repeating over a duration. It changes no pixels; the
// renderer draws the layer's frame with the one matrix it hands out.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectAnimateTransform : public ImageEffect {
public:
    enum Repeat { REPEAT_LOOP = 0, REPEAT_ONE_SHOT = 1, REPEAT_BOOMERANG = 2 };

    explicit ImageEffectAnimateTransform(bool enabled);

    const char* getName() const override { return "Animate Transform"; }
    int getType() const override;
    // Exactly one matrix. Without a layer, with a repeat choice no label has, or when the
    // values would make the matrix non-finite, that matrix is the identity, so the layer draws
    // as it would without the effect.
    QMArray<MatrixOld> getTransforms(const EffectRenderContext& ctx) override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override {
        return new ImageEffectAnimateTransform(isEnabledAtFrame(0));
    }
};
