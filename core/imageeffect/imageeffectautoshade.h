// The autoshade effect: tints the layer's content with a short ramp of colours by level, as if it
// were a raised shape lit from one side (round style, by depth) or along a direction.
#pragma once

#include "core/imageeffect/imageeffect.h"

#include <cstdint>
#include <vector>

class ImageEffectAutoshade : public ImageEffect {
public:
    enum Style { AUTOSHADE_ROUND = 0, AUTOSHADE_DIRECTIONAL = 1 };

    explicit ImageEffectAutoshade(bool enabled);

    const char* getName() const override { return "Auto Shade"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override {
        return new ImageEffectAutoshade(isEnabledAtFrame(0));
    }
};

namespace autoshade {

// The round style's levels of an 8-bit RGBA image, one per pixel: 0 where alpha is 0, else the
// level after the light shift (1 .. top). Returns top, one more than the deepest layer (1 when
// the image has no transparent pixel).
int roundLevels(const IntImage& image, Point2f angle, std::vector<std::uint32_t>& levels);

} // namespace autoshade
