// ImageEffectAlphaFullOrNone: makes every pixel fully opaque or fully transparent, so that soft
// edges become hard pixel edges.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectAlphaFullOrNone : public ImageEffect {
public:
    explicit ImageEffectAlphaFullOrNone(bool enabled);

    const char* getName() const override { return "Disable Partial Alpha"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
};
