// ImageEffectRemapPalette: replaces each pixel's colour by a colour of a given palette, chosen by
// one of six match rules (luminance rank, document palette position, nearest colour, nearest
// luminance); unmatched pixels can be made transparent.
#pragma once

#include "core/imageeffect/imageeffect.h"

enum RemapMatch {
    REMAP_MATCH_LUMINANCE_ORDER = 0,
    REMAP_MATCH_LUMINANCE_ORDER_FULL = 1,
    REMAP_MATCH_PALETTE_ORDER = 2,
    REMAP_MATCH_PALETTE_ORDER_FULL = 3,
    REMAP_MATCH_COLOR_DISTANCE = 4,
    REMAP_MATCH_LUMINANCE_DISTANCE = 5,
};

class ImageEffectRemapPalette : public ImageEffect {
public:
    explicit ImageEffectRemapPalette(bool enabled);

    const char* getName() const override { return "Remap Palette"; }
    int getType() const override;
    // A new match rule shows the tolerance only for the distance rules and hides the mask for
    // the two full rules, in the edited keyframe only.
    void parameterChanged(QMParameter* edited) override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    const char* const colorsKey = "colors";
    const char* const matchKey = "match";
    const char* const toleranceKey = "tolerance";
    const char* const maskKey = "mask";
};
