// ImageEffectRemapColorMulti: replaces the colours near each "from" colour of a list of
// (from, to) pairs by its "to" colour, the pairs applied in list order.
#pragma once

#include "core/imageeffect/colormatch.h"
#include "core/imageeffect/imageeffect.h"

#include <vector>

class ImageEffectRemapColorMulti : public ImageEffect {
public:
    explicit ImageEffectRemapColorMulti(bool enabled);

    const char* getName() const override { return "Remap Colors"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
};

// The remap of both remap effects on an 8-bit RGBA image: every visible pixel is tried against
// pairs 0 .. pairCount − 1 (colours 2k and 2k + 1 on the 0..255 scale) in order, each pair
// seeing the colour the pairs before it wrote; a pixel within limit of colour 2k takes the
// truncated colour 2k + 1 and alpha 255. colors holds at least 2 × pairCount entries.
void remapColorPairs(IntImage& image, const std::vector<colormatch::RGBf>& colors, int pairCount,
                     float limit);
