// ImageEffectRestrictPaletteLegacy: maps every pixel to the nearest of a stored list of colours,
// optionally writing a second list instead. Its colours live outside the keyframes. Not offered
// for adding; kept so that older documents render as before.
#pragma once

#include "core/imageeffect/imageeffect.h"
#include "std_core/data/qmarray.h"
#include "std_core/graphics/qmcolor.h"

class ImageEffectRestrictPaletteLegacy : public ImageEffect {
public:
    explicit ImageEffectRestrictPaletteLegacy(bool enabled);

    const char* getName() const override { return "Restrict Palette (Legacy)"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    void setRemapColors(const QMArray<QMRGBColor>& colors);

    // Colours on the 0..255 scale, as the project file stores them.
    QMArray<QMRGBColor> maincolors;  // searched for the nearest match
    QMArray<QMRGBColor> remapcolors; // written instead, position by position, with doremap
    bool doremap = false;

protected:
    void copySettingsTo(ImageEffect& copy) const override;
};
