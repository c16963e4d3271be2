// ImageEffectColorAdjustments: hue shift, saturation, exposure and contrast of a layer, each an
// amount from 0 to 100 where 50 leaves the layer as it is.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectColorAdjustments : public ImageEffect {
public:
    explicit ImageEffectColorAdjustments(bool enabled);

    const char* getName() const override { return "Color Adjustments"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    // Positions of the parameters in the declared list.
    int exposureIndex = -1;
    int contrastIndex = -1;
    int saturationIndex = -1;
    int hueShiftIndex = -1;

private:
    int declareAmount(const char* key, const char* label);
};
