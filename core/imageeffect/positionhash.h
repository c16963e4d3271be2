// The integer position hash behind every random value of the effects (dither, noise,
// particles): a pure function of an int, so a frame renders the same every time.
#pragma once

#include <cstdint>

namespace effecthash {

// The 31-bit hash value v of i, in wrapping 32-bit arithmetic.
inline std::uint32_t positionHashBits(std::int32_t i) {
    const std::uint32_t n = static_cast<std::uint32_t>(i);
    const std::uint32_t q = (n << 13) ^ n;
    return (q * (q * q * 60493u + 19990303u) - 771171059u) & 0x7FFFFFFFu;
}

} // namespace effecthash

// A value in [0, 1): float(v) × 2^-31 in single precision.
inline float positionHash(std::int32_t i) {
    return float(effecthash::positionHashBits(i)) * (1.0f / 2147483648.0f);
}

// The hash of a pixel position, n = y × 2939 + x in wrapping arithmetic; the dither's random
// pattern and the noise effect's speckles both index it so.
inline std::int32_t positionHashIndex(int x, int y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(y) * 2939u +
                                     static_cast<std::uint32_t>(x));
}
