// ImageEffectAutoColorLegacy: the older automatic reduction, seeded with evenly spaced greys.
// Not offered for adding; kept so that older documents render as before.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectAutoColorLegacy : public ImageEffect {
public:
    explicit ImageEffectAutoColorLegacy(bool enabled);

    const char* getName() const override { return "Auto Restrict Colors"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
};
