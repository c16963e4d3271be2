// The fixed type ids that files store for each effect class, the registry that turns a stored
// id back into an effect, the add-effect catalogue and the display names of the blend modes.
#pragma once

#include "std_core/data/qmarray.h"

class ImageEffect;

enum EffectType {
    EFFECT_ALPHA_FULL_OR_NONE = 1,
    EFFECT_RESTRICT_PALETTE_LEGACY = 2,
    EFFECT_OUTLINE = 3,
    EFFECT_COLORIZE = 4,
    EFFECT_MIRROR = 5,
    EFFECT_AUTO_GRADATION = 6,
    EFFECT_COLOR_KEY = 7,
    EFFECT_AUTO_COLOR_LEGACY = 8,
    EFFECT_REMAP_COLOR_SINGLE_LEGACY = 9,
    EFFECT_RESTRICT_PALETTE_TOLERANCE_LEGACY = 10,
    EFFECT_DITHER2 = 11,
    EFFECT_NOISE = 12,
    EFFECT_AUTOSHADE = 13,
    EFFECT_REPEAT = 14,
    EFFECT_GRADIENT = 16,
    EFFECT_PARTICLES = 17,
    EFFECT_TEXT = 18,
    EFFECT_GLOW = 19,
    EFFECT_SHADOW = 20,
    EFFECT_COLOR_ADJUSTMENTS = 21,
    EFFECT_REMAP_PALETTE = 22,
    EFFECT_REMAP_COLOR_MULTI = 23,
    EFFECT_ANIMATE_TRANSFORM = 24,
    EFFECT_GROUND_SHADOW = 25,
    EFFECT_AUTO_COLOR2 = 26,
};

// One default instance of each class that exists, in registry order, built on first use (never
// during static initialisation) and kept until exit. Read-only for callers.
const QMArray<ImageEffect*>& effectPrototypes();

// A duplicate of the prototype with that id (enabled false until the reader sets the stored
// flag), or null for an id no class has. The caller owns the effect.
ImageEffect* createEffectFromType(int type);

// A new default instance (disabled) of each offered class, in registry order; the caller owns
// the array's effects.
QMArray<ImageEffect*> buildEffectCatalogue();

// The display name of a blend mode; an unspecified name for values outside 0..11.
const char* blendModeName(int mode);

// Test support: adds a prototype (owned by the registry from then on) after the built-in ones,
// so renderer and file tests can run with a deterministic effect of their own.
void addEffectPrototypeForTesting(ImageEffect* prototype);
