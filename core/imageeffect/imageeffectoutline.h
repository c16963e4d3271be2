// The outline effect: one-pixel rings of colour around the layer's content or along the inside
// of its edge, one ring per colour, each traced around the result of the previous one.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectOutline : public ImageEffect {
public:
    enum Style {
        OUTLINE_FULL = 0,        // outward, eight neighbours: corners filled
        OUTLINE_SMOOTH = 1,      // outward, four neighbours: corners left open
        OUTLINE_INNER_TONE = 2,  // inward, the content tinted by the colour
        OUTLINE_INNER_COLOR = 3, // inward, the colour
    };

    explicit ImageEffectOutline(bool enabled);

    const char* getName() const override { return "Outline"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectOutline(isEnabledAtFrame(0)); }
};
