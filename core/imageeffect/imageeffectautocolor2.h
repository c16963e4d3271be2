// ImageEffectAutoColor2: reduces a layer to a palette built from its own colours (a coarse
// histogram refined by three k-means steps), optionally holding forced colours, then smooths.
#pragma once

#include "core/imageeffect/imageeffect.h"

#include <string>

class ImageEffectAutoColor2 : public ImageEffect {
public:
    explicit ImageEffectAutoColor2(bool enabled);

    const char* getName() const override { return "Auto Palette"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    const std::string levelsKey = "levels";
    const std::string colorsKey = "colors";
    const std::string smoothingKey = "smoothing";
};
