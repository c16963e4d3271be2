// The dither effect: a small repeating pattern (built-in ordered grids, a per-pixel random
// pattern or a pattern image chosen by the user) that blends one colour onto the pixels where
// it is on and another where it is off. Version 1 keeps the older algorithm for old documents.
#pragma once

#include "core/imageeffect/imageeffect.h"

#include <string>
#include <vector>

class ImageEffectDither2 : public ImageEffect {
public:
    enum Style {
        DITHER_25 = 0,
        DITHER_37 = 1,
        DITHER_50 = 2,
        DITHER_63 = 3,
        DITHER_75 = 4,
        DITHER_RANDOM = 5,
        DITHER_CUSTOM = 6,
        DITHER_CHOOSE_FILE = 7, // asks for a pattern file and turns into DITHER_CUSTOM
    };

    explicit ImageEffectDither2(bool enabled);

    const char* getName() const override { return "Dither"; }
    int getType() const override;
    // Version 1 rebuilds "color" in every keyframe as the older list of up to two colours.
    void setVersion(int v) override;
    void parameterChanged(QMParameter* edited) override;
    bool needsFile(std::vector<std::string>* filters) override;
    // Loads the pattern image into the keyframe the style was chosen in; an empty path clears it.
    void setFile(const std::string& path) override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;
    virtual void applyVersion1(IntImage& image, const EffectRenderContext& ctx);

    // setFile with its outcome: false when a non-empty path could not be loaded as an image, in
    // which case the pattern stays as it was.
    bool loadPatternFile(const std::string& path);

    bool needsFileFlag = false;
    int fileFrame = 0;
    std::vector<int> blendModeIds;
    std::vector<std::string> styleLabels;
};
