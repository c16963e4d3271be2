// The shadow effect: a soft-edged copy of the content's silhouette, offset along a direction and
// placed behind the content, optionally with the content itself removed.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectShadow : public ImageEffect {
public:
    explicit ImageEffectShadow(bool enabled);

    const char* getName() const override { return "Shadow"; }
    int getType() const override;
    // Version 1 stored the direction with y pointing down.
    void upgradeParameters() override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectShadow(isEnabledAtFrame(0)); }

private:
    int colorIndex = -1;
    int opacityIndex = -1;
    int radiusIndex = -1;
    int divisionsIndex = -1;
    int shadowOnlyIndex = -1;
    int directionIndex = -1;
    int distanceIndex = -1;
};
