// ImageEffectRemapColorSingleLegacy: the older one-pair colour remap, kept so that documents
// that use it render as before; the add-effect menu no longer offers it.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectRemapColorSingleLegacy : public ImageEffect {
public:
    explicit ImageEffectRemapColorSingleLegacy(bool enabled);

    const char* getName() const override { return "Remap Colors"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
};
