// The tone function that tints a sample by a colour component: above middle grey it lightens,
// below it darkens, at middle grey it keeps the sample. The outline's inner-tone style applies it
// to all four samples, the autoshade tint to R, G and B.
#pragma once

#include "core/imageeffect/effectutil.h"

#include <cstdint>

// A colour component on the 0..1 scale as the tone's u on the 0..255 scale: the double product
// rounded to single precision.
inline float toneLevel(double component) {
    return static_cast<float>(component * 255.0);
}

// trunc(255 − (510 − 2u) × (1 − s / 255)) in single precision when u > 127, else
// trunc(s × (u × 0.007874016)) with the factor in single and the product in double precision.
// Saturated, so levels outside 0..255 cannot wrap.
inline std::uint8_t toneSample(float u, std::uint8_t s) {
    if (u > 127.0f) {
        const float lighter = 255.0f - (510.0f - 2.0f * u) * (1.0f - float(s) / 255.0f);
        return effectutil::saturateByte(lighter);
    }
    const float factor = u * 0.007874016f;
    return effectutil::saturateByte(double(s) * double(factor));
}
