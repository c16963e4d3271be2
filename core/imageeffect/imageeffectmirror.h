// The mirror effect: copies one part of the layer's image onto the mirrored position of another.
// Its version is its mode: 0 and 1 mirror halves of the document or of the layer (older
// documents), 2 mirrors across the document's centre lines or beside the opaque content.
#pragma once

#include "core/imageeffect/imageeffect.h"

class ImageEffectMirror : public ImageEffect {
public:
    // The axis choice of mode 2 (modes 0 and 1 use 0..4 alike and 5..9 for the layer's sides).
    enum Axis {
        MIRROR_DOCUMENT_LEFT = 0,
        MIRROR_DOCUMENT_RIGHT = 1,
        MIRROR_DOCUMENT_TOP = 2,
        MIRROR_DOCUMENT_BOTTOM = 3,
        MIRROR_DOCUMENT_TOP_LEFT = 4,
        MIRROR_CONTENT_LEFT = 5,
        MIRROR_CONTENT_RIGHT = 6,
        MIRROR_CONTENT_TOP = 7,
        MIRROR_CONTENT_BOTTOM = 8,
        MIRROR_CONTENT_TOP_LEFT = 9,
    };

    // Always builds the mode-2 parameters; keyframe 0 ends up enabled whatever the flag.
    explicit ImageEffectMirror(bool enabled);

    const char* getName() const override;
    int getVersion() const override { return mode; }
    // Rebuilds keyframe 0 (enabled, defaults) with the parameter set of the mode; every
    // keyframe and value held before is dropped.
    void setVersion(int v) override;
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override { return new ImageEffectMirror(isEnabledAtFrame(0)); }

    int getAxisIndex() const { return axisIndex; }
    int getOffsetIndex() const { return offsetIndex; }
    int getOpacityIndex() const { return opacityIndex; }

private:
    void applyContentMode(IntImage& image, int frame) const;
    void applyHalfMode(IntImage& image, const EffectRenderContext& ctx) const;

    int axisIndex = -1;
    int opacityIndex = -1;
    int offsetIndex = -1;
    int mode = 2;
};
