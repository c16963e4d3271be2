// ImageEffect: the base of every non-destructive layer effect. It holds the keyframes that carry
// the effect's parameters, finds and interpolates a parameter's value at a frame, and fixes the
// virtual operations the renderer, the files and the effects panel call.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmparameter.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"

#include <string>
#include <vector>

// What an effect may read of the layer it belongs to. The document model's layer implements it,
// so the effects build and test without the document model.
class EffectLayerView {
public:
    virtual ~EffectLayerView() = default;
    virtual Point3f getPivot() const = 0;
    virtual Point3f getKeyImageAreaMin() const = 0;
    virtual Point3f getKeyImageAreaMax() const = 0;
};

struct EffectKeyframe {
    int frame = 0;
    bool enabled = false;
    std::vector<QMParameter> params;
};

// Built per effect and per call by the renderer.
struct EffectRenderContext {
    int effectIndex = 0; // position in the layer's list; 0 is applied first
    int documentWidth = 0;
    int documentHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    MatrixOld layerMatrix; // layer-image space to the space of the image being processed
    int frame = 0;
    float time = 0.0f; // seconds
    const EffectLayerView* layer = nullptr;
    std::vector<QMRGBColor> palette;
};

class ImageEffect {
public:
    std::vector<EffectKeyframe> keyframes; // sorted by frame; never empty; [0] is at frame 0
    int version = 1;

    explicit ImageEffect(bool enabled);
    virtual ~ImageEffect() = default;

    virtual const char* getName() const = 0;
    virtual int getVersion() const { return version; }
    virtual void setVersion(int v) { version = v; }
    // Called once after an effect was read and its values assigned: converts older values.
    virtual void upgradeParameters() {}
    // The effects panel changed this parameter of the keyframe in force at the current frame.
    virtual void parameterChanged(QMParameter* edited) { (void)edited; }
    virtual int getType() const = 0;
    // True when the effect needs an image file chosen by the user; fills the dialog filters.
    virtual bool needsFile(std::vector<std::string>* filters) {
        (void)filters;
        return false;
    }
    virtual void setFile(const std::string& path) { (void)path; }
    // Extra matrices the layer's frame is drawn with (one draw per product).
    virtual QMArray<MatrixOld> getTransforms(const EffectRenderContext& ctx) {
        (void)ctx;
        return QMArray<MatrixOld>();
    }
    // Changes the image in place; it keeps its size and format.
    virtual void apply(IntImage& image, const EffectRenderContext& ctx) = 0;
    // A new instance with default parameters, enabled as this one is at frame 0.
    virtual ImageEffect* createNew() const = 0;

    // A deep copy: createNew, the version through setVersion (classes that rebuild their
    // parameters on a version change do so before the keyframes are copied), then the keyframes
    // and the class's settings kept outside them.
    ImageEffect* duplicate() const;

    int getParameterCount() const;
    int indexOfParameter(const std::string& key) const;
    // The value at the frame; a "Parameter" of TYPE_NONE when no parameter has the key.
    QMParameter getParameter(const std::string& key, int frame) const;
    QMParameter getInterpolatedParameter(int index, int frame) const;
    // Pointers into the keyframe list: any keyframe change (setKeyframe, frame moves, a
    // version rebuild) invalidates them.
    QMParameter* findParameter(const std::string& key, int frame);
    QMParameter* getParameterPointer(int index, int frame);
    std::vector<QMParameter> getParametersAtFrame(int frame) const;
    std::vector<QMParameter*> getParameterInAllKeyframes(int index);

    void setKeyframe(int frame, bool add, const std::vector<QMParameter>& values);
    bool isEnabledAtFrame(int frame) const;
    void setEnabledAtFrame(bool enabled, int frame);

    // Index of the keyframe in force at the frame: the last one at or before it, else 0.
    int keyframeIndexAt(int frame) const;
    // Index of the first keyframe exactly at the frame, or -1.
    int keyframeIndexOf(int frame) const;

    // The layer's frame moves: every keyframe at or after fromFrame moves by delta, except
    // keyframe 0, which never leaves frame 0. The caller picks ranges in which no keyframe
    // crosses another or reaches frame 0, so the order is kept.
    void shiftKeyframes(int fromFrame, int delta);

protected:
    // Classes with settings outside the keyframes copy them into the duplicate here.
    virtual void copySettingsTo(ImageEffect& copy) const { (void)copy; }

    // The parameter list the constructor declares into.
    std::vector<QMParameter>& declared() { return keyframes[0].params; }
};
