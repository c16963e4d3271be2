// ImageEffectColorKey: makes the pixels near any of a list of key colours transparent.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectColorKey : public ImageEffect {
public:
    explicit ImageEffectColorKey(bool enabled);

    const char* getName() const override { return "Color Key"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
};
