// The effect registry. Classes are listed here in registry order as they are built; the
// registry is filled lazily so that no effect is constructed during static initialisation.
#include "core/imageeffect/effectregistry.h"

#include "core/imageeffect/imageeffect.h"
#include "core/imageeffect/imageeffectalphafullornone.h"
#include "core/imageeffect/imageeffectanimatetransform.h"
#include "core/imageeffect/imageeffectautocolor2.h"
#include "core/imageeffect/imageeffectautocolorlegacy.h"
#include "core/imageeffect/imageeffectautogradation.h"
#include "core/imageeffect/imageeffectcoloradjustments.h"
#include "core/imageeffect/imageeffectcolorize.h"
#include "core/imageeffect/imageeffectcolorkey.h"
#include "core/imageeffect/imageeffectdither2.h"
#include "core/imageeffect/imageeffectglow.h"
#include "core/imageeffect/imageeffectgroundshadow.h"
#include "core/imageeffect/imageeffectmirror.h"
#include "core/imageeffect/imageeffectnoise.h"
#include "core/imageeffect/imageeffectoutline.h"
#include "core/imageeffect/imageeffectparticles.h"
#include "core/imageeffect/imageeffectremapcolormulti.h"
#include "core/imageeffect/imageeffectremapcolorsinglelegacy.h"
#include "core/imageeffect/imageeffectremappalette.h"
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"
#include "core/imageeffect/imageeffectrestrictpalettetolerancelegacy.h"
#include "core/imageeffect/imageeffectshadow.h"
#include "core/imageeffect/imageeffecttext.h"

#include <memory>
#include <vector>

namespace {

// Turns effect type ids into effect objects from one ordered table of factories. The first request
// for a prototype builds the registry, which runs every factory once and keeps the results;
// loading by id then duplicates the matching prototype, while the catalogue calls the factories of
// offered rows directly and leaves the registry alone. Row order therefore fixes both the
// prototype order and the catalogue order. Prototypes stay with the registry, but duplicates and
// catalogue entries pass to the caller.
struct EffectClass {
    int type;
    bool offered; // legacy classes only load older documents
    // A plain function pointer, so the lambdas must capture nothing and return exactly
    // ImageEffect*; one returning a derived pointer would not convert, hence the casts and
    // explicit return types in the rows.
    ImageEffect* (*create)();
};

// Registry order. Each effect class adds its row when it is built.
const std::vector<EffectClass>& effectClasses() {
    static const std::vector<EffectClass> classes = {
        {EFFECT_AUTO_COLOR2, true,
         []() -> ImageEffect* { return new ImageEffectAutoColor2(false); }},
        {EFFECT_AUTO_GRADATION, true,
         []() -> ImageEffect* { return new ImageEffectAutoGradation(false); }},
        {EFFECT_ALPHA_FULL_OR_NONE, true,
         []() -> ImageEffect* { return new ImageEffectAlphaFullOrNone(false); }},
        {EFFECT_ANIMATE_TRANSFORM, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectAnimateTransform(false)); }},
        {EFFECT_COLOR_ADJUSTMENTS, true,
         []() -> ImageEffect* { return new ImageEffectColorAdjustments(false); }},
        {EFFECT_COLOR_KEY, true, []() -> ImageEffect* { return new ImageEffectColorKey(false); }},
        {EFFECT_COLORIZE, true, []() -> ImageEffect* { return new ImageEffectColorize(false); }},
        {EFFECT_DITHER2, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectDither2(false)); }},
        {EFFECT_SHADOW, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectShadow(false)); }},
        {EFFECT_GLOW, true, [] { return static_cast<ImageEffect*>(new ImageEffectGlow(false)); }},
        {EFFECT_GROUND_SHADOW, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectGroundShadow(false)); }},
        // Constructed in mode 2, whose parameter rebuild enables keyframe 0.
        {EFFECT_MIRROR, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectMirror(false)); }},
        {EFFECT_NOISE, true, [] { return static_cast<ImageEffect*>(new ImageEffectNoise(false)); }},
        {EFFECT_OUTLINE, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectOutline(false)); }},
        {EFFECT_PARTICLES, true,
         [] { return static_cast<ImageEffect*>(new ImageEffectParticles(false)); }},
        {EFFECT_REMAP_COLOR_MULTI, true,
         []() -> ImageEffect* { return new ImageEffectRemapColorMulti(false); }},
        {EFFECT_REMAP_PALETTE, true,
         []() -> ImageEffect* { return new ImageEffectRemapPalette(false); }},
        {EFFECT_TEXT, true, [] { return static_cast<ImageEffect*>(new ImageEffectText(false)); }},
        {EFFECT_AUTO_COLOR_LEGACY, false,
         []() -> ImageEffect* { return new ImageEffectAutoColorLegacy(false); }},
        {EFFECT_REMAP_COLOR_SINGLE_LEGACY, false,
         []() -> ImageEffect* { return new ImageEffectRemapColorSingleLegacy(false); }},
        {EFFECT_RESTRICT_PALETTE_LEGACY, false,
         []() -> ImageEffect* { return new ImageEffectRestrictPaletteLegacy(false); }},
        {EFFECT_RESTRICT_PALETTE_TOLERANCE_LEGACY, false,
         []() -> ImageEffect* { return new ImageEffectRestrictPaletteToleranceLegacy(false); }},
    };
    return classes;
}

// Holds each prototype twice: owned frees it at exit, and prototypes is the raw-pointer view given
// to callers. Both grow only through add, which keeps them in the same order.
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

// The local static is built on the first call, and C++ lets only one thread build it. An effect
// constructor must not call back in here, because re-entering an initialisation in progress is
// undefined.
Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

const QMArray<ImageEffect*>& effectPrototypes() {
    return registry().prototypes;
}

// Matches on the id the prototype itself reports, not on the table row, and the first match wins.
// An id such as 15, which no enumerator uses, gives null unless an added prototype reports it.
ImageEffect* createEffectFromType(int type) {
    for (ImageEffect* prototype : effectPrototypes())
        if (prototype->getType() == type) return prototype->duplicate();
    return nullptr;
}

// Prototypes added for tests do not appear here, because only the table is read.
QMArray<ImageEffect*> buildEffectCatalogue() {
    QMArray<ImageEffect*> catalogue;
    for (const EffectClass& c : effectClasses())
        if (c.offered) catalogue.append(c.create());
    return catalogue;
}

// A mode is the index of its name, so 4 gives Add and 11 gives Opacity Mask; reordering the list
// would relabel modes. The strings are static and must not be freed.
const char* blendModeName(int mode) {
    static const char* const names[] = {"Standard", "Screen",   "Overlay",    "Hue",
                                        "Add",      "Multiply", "Soft Light", "Hard Light",
                                        "Darken",   "Lighten",  "Erase",      "Opacity Mask"};
    // The bound equals the number of names and must change with the list.
    if (mode < 0 || mode >= 12) return "Unspecified";
    return names[mode];
}

// Appends to the array behind effectPrototypes(), so it must not run during a loop over that
// array. A prototype that reuses the id of a built-in one is not reached by createEffectFromType,
// since the built-in one comes first.
void addEffectPrototypeForTesting(ImageEffect* prototype) {
    registry().add(prototype);
}
