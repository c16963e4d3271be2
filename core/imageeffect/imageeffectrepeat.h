// The repeat effect: cuts the rectangle around the layer's content and tiles it on a grid, a
// given number of times or across the whole image.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectRepeat : public ImageEffect {
public:
    explicit ImageEffectRepeat(bool enabled);

    const char* getName() const override { return "Repeat"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectRepeat(isEnabledAtFrame(0)); }

private:
    int countXIndex = -1;
    int countYIndex = -1;
    int spacingXIndex = -1;
    int spacingYIndex = -1;
};
