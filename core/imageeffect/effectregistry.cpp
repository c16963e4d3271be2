// The effect registry. Classes are listed here in registry order as they are built; the
// registry is filled lazily so that no effect is constructed during static initialisation.
#include "core/imageeffect/effectregistry.h"

#include "core/imageeffect/imageeffect.h"
#include "core/imageeffect/imageeffectanimatetransform.h"
#include "core/imageeffect/imageeffectmirror.h"
#include "core/imageeffect/imageeffectparticles.h"

#include <memory>
#include <vector>

namespace {

struct EffectClass {
    int type;
    bool offered; // legacy classes only load older documents
    ImageEffect* (*create)();
};

// Registry order. Each effect class adds its row when it is built.
const std::vector<EffectClass>& effectClasses() {
    static const std::vector<EffectClass> classes = {
        {EFFECT_ANIMATE_TRANSFORM, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectAnimateTransform(false)); }},
        // Constructed in mode 2, whose parameter rebuild enables keyframe 0.
        {EFFECT_MIRROR, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectMirror(false)); }},
        {EFFECT_PARTICLES, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectParticles(false)); }},
    };
    return classes;
}

struct Registry {
    QMArray<ImageEffect*> prototypes;
    std::vector<std::unique_ptr<ImageEffect>> owned;

    Registry() {
        for (const EffectClass& c : effectClasses()) add(c.create());
    }
    void add(ImageEffect* effect) {
        owned.emplace_back(effect);
        prototypes.append(effect);
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

const QMArray<ImageEffect*>& effectPrototypes() {
    return registry().prototypes;
}

ImageEffect* createEffectFromType(int type) {
    for (ImageEffect* prototype : effectPrototypes())
        if (prototype->getType() == type) return prototype->duplicate();
    return nullptr;
}

QMArray<ImageEffect*> buildEffectCatalogue() {
    QMArray<ImageEffect*> catalogue;
    for (const EffectClass& c : effectClasses())
        if (c.offered) catalogue.append(c.create());
    return catalogue;
}

const char* blendModeName(int mode) {
    static const char* const names[] = {"Standard", "Screen",   "Overlay",    "Hue",
                                        "Add",      "Multiply", "Soft Light", "Hard Light",
                                        "Darken",   "Lighten",  "Erase",      "Opacity Mask"};
    if (mode < 0 || mode >= 12) return "Unspecified";
    return names[mode];
}

void addEffectPrototypeForTesting(ImageEffect* prototype) {
    registry().add(prototype);
}
