// ImageEffectRestrictPaletteToleranceLegacy: the older nearest-colour restriction with a
// tolerance and an optional mask for unmatched pixels. Not offered for adding; kept so that
// older documents render as before.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectRestrictPaletteToleranceLegacy : public ImageEffect {
public:
    explicit ImageEffectRestrictPaletteToleranceLegacy(bool enabled);

    const char* getName() const override { return "Restrict Palette"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
};
