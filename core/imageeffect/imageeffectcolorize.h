// ImageEffectColorize: tints a layer with one colour. Version 2 blends the colour over every
// pixel with a chosen blend mode; documents of version 1 keep the older hue replacement or
// plain mix, chosen by "style".
#pragma once

#include "core/imageeffect/imageeffect.h"

#include <vector>

class ImageEffectColorize : public ImageEffect {
public:
    explicit ImageEffectColorize(bool enabled);

    const char* getName() const override { return "Colorize"; }
    int getType() const override;
    // Shows "style" and hides "blend" for version 1 or less, the reverse above; values stay.
    void setVersion(int v) override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    // The blend modes of the "blend" choice, in choice order.
    std::vector<int> blendModes;

private:
    void applyVersion1(IntImage& image, int frame);
};
