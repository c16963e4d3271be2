// ImageEffectAutoGradation: splits the layer's luminance range into bands of equal pixel counts
// and paints each band with one step of a ramp between two colours, optionally smoothed.
#pragma once

#include "core/imageeffect/imageeffect.h"

#include <string>

class ImageEffectAutoGradation : public ImageEffect {
public:
    explicit ImageEffectAutoGradation(bool enabled);

    const char* getName() const override { return "Auto Gradient"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    const std::string colorsKey = "colors";
    const std::string levelsKey = "levels";
    const std::string smoothingKey = "smoothing";
};
