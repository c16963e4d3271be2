// The composite kernels of IntImage: the direct RGBA paths (a vector kernel for 8-bit normal,
// the blend-mode kernels inlined per mode otherwise) and the general path through 16 bits.
#include "std_core/graphics/intimage_p.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <cstring>

namespace {

template <typename Sample> inline constexpr float kMaxF = float(Sample(~Sample(0)));

// Source over destination, straight alpha, single precision; alpha 0 leaves the destination and
// full alpha copies the source. This is the exact arithmetic the vector kernel reproduces.
template <typename Sample> inline void normalPixel(Sample* d, const Sample* s) {
    constexpr float M = kMaxF<Sample>;
    constexpr float g = 1.0f / M;
    const Sample sa = s[3];
    if (sa == 0) return;
    if (sa == Sample(M)) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = s[3];
        return;
    }
    const float h = float(sa) * g;
    const float keep = 1.0f - h;
    const float da = float(d[3]);
    const float o = da * g * keep + h;
    const float inverse = 1.0f / o;
    for (int c = 0; c < 3; ++c)
        d[c] = checked::scaledToSample<Sample>(
            inverse * (float(d[c]) * da * g * keep + float(s[c]) * h), M);
    d[3] = checked::scaledToSample<Sample>(M * o, M);
}

// Eight pixels at a time with GCC vector types: the lanes do the scalar operations above in the
// same order, so results are bit-identical; compiled once for AVX2 and once for the baseline.
typedef std::uint32_t U32x8 __attribute__((vector_size(32)));
typedef std::int32_t I32x8 __attribute__((vector_size(32)));
typedef float F32x8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void normalRow8Body(std::uint8_t* d, const std::uint8_t* s,
                                                  int count) {
    constexpr float g = 1.0f / 255.0f;
    const F32x8 gv = {g, g, g, g, g, g, g, g};
    const F32x8 one = {1, 1, 1, 1, 1, 1, 1, 1};
    const F32x8 full = {255, 255, 255, 255, 255, 255, 255, 255};
    const U32x8 zero = {};
    const U32x8 opaque = {255, 255, 255, 255, 255, 255, 255, 255};
    const I32x8 top = {255, 255, 255, 255, 255, 255, 255, 255};
    // Vectors stay local to this body: passing them to or from a function would change the
    // calling convention between the two builds.
#define STRENNA_CHANNEL(pixels, shift)                                                             \
    __builtin_convertvector(I32x8(((pixels) >> (shift)) & opaque), F32x8)
#define STRENNA_STORE(v)                                                                           \
    U32x8(__builtin_convertvector((v), I32x8) > top ? top : __builtin_convertvector((v), I32x8))
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        U32x8 sp, dp;
        std::memcpy(&sp, s + 4 * std::size_t(i), sizeof sp);
        const U32x8 sa = sp >> 24;
        const I32x8 transparent = sa == zero;
        const I32x8 copies = sa == opaque;
        // Whole runs of hidden or opaque source pixels are common in layer images.
        bool anyBlend = false, anyCopy = false;
        for (int k = 0; k < 8; ++k) {
            anyBlend |= !transparent[k] && !copies[k];
            anyCopy |= copies[k] != 0;
        }
        if (!anyBlend) {
            if (anyCopy) {
                std::memcpy(&dp, d + 4 * std::size_t(i), sizeof dp);
                const U32x8 out = copies ? sp : dp;
                std::memcpy(d + 4 * std::size_t(i), &out, sizeof out);
            }
            continue;
        }
        std::memcpy(&dp, d + 4 * std::size_t(i), sizeof dp);
        const F32x8 fsa = __builtin_convertvector(I32x8(sa), F32x8);
        const F32x8 fda = __builtin_convertvector(I32x8(dp >> 24), F32x8);
        const F32x8 h = fsa * gv;
        const F32x8 keep = one - h;
        // Lanes that keep the destination divide by 1 instead of by a possible 0.
        const F32x8 o = transparent ? one : fda * gv * keep + h;
        const F32x8 inverse = one / o;
        const F32x8 alpha = full * o;
        U32x8 out = STRENNA_STORE(alpha) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const F32x8 dc = STRENNA_CHANNEL(dp, shift);
            const F32x8 sc = STRENNA_CHANNEL(sp, shift);
            const F32x8 v = inverse * (dc * fda * gv * keep + sc * h);
            out |= STRENNA_STORE(v) << shift;
        }
        out = transparent ? dp : out;
        out = copies ? sp : out;
        std::memcpy(d + 4 * std::size_t(i), &out, sizeof out);
    }
#undef STRENNA_CHANNEL
#undef STRENNA_STORE
    for (; i < count; ++i) normalPixel(d + 4 * std::size_t(i), s + 4 * std::size_t(i));
}

__attribute__((target("avx2"))) void normalRow8Avx2(std::uint8_t* d, const std::uint8_t* s,
                                                    int count) {
    normalRow8Body(d, s, count);
}

void normalRow8Baseline(std::uint8_t* d, const std::uint8_t* s, int count) {
    normalRow8Body(d, s, count);
}

using NormalRow8 = void (*)(std::uint8_t*, const std::uint8_t*, int);

NormalRow8 pickNormalRow8() {
#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (__builtin_cpu_supports("avx2")) return normalRow8Avx2;
#endif
    return normalRow8Baseline;
}

// The source colour handed to the blend kernels: samples times 1 / M in double precision.
template <typename Sample> inline QMDoubleColor sourceColor(const Sample* s) {
    constexpr double g = 1.0 / double(kMaxF<Sample>);
    return QMDoubleColor(s[0] * g, s[1] * g, s[2] * g, s[3] * g);
}

template <typename Sample>
void compositeDirectDepth(IntImage& dst, const IntImage& src, int x, int y,
                          const image_detail::Clip& clip, int blendMode) {
    Sample* dbase = static_cast<Sample*>(dst.getData());
    const Sample* sbase = static_cast<const Sample*>(src.getData());
    auto rowPointers = [&](int r, Sample*& d, const Sample*& s) {
        const int sy = clip.srcY + r;
        d = dbase + dst.sampleIndex(clip.srcX + x, sy + y);
        s = sbase + src.sampleIndex(clip.srcX, sy);
    };
    if (blendMode == BLEND_NORMAL) {
        if constexpr (sizeof(Sample) == 1) {
            const NormalRow8 row = pickNormalRow8();
            parallelFor(clip.rows, [&](int r) {
                Sample* d;
                const Sample* s;
                rowPointers(r, d, s);
                row(d, s, clip.columns);
            });
        } else {
            parallelFor(clip.rows, [&](int r) {
                Sample* d;
                const Sample* s;
                rowPointers(r, d, s);
                for (int c = 0; c < clip.columns; ++c, d += 4, s += 4) normalPixel(d, s);
            });
        }
        return;
    }
    blend::withMode(blendMode, [&](auto mode) {
        parallelFor(clip.rows, [&](int r) {
            Sample* d;
            const Sample* s;
            rowPointers(r, d, s);
            for (int c = 0; c < clip.columns; ++c, d += 4, s += 4)
                blend::apply<decltype(mode)::value>(d, sourceColor(s));
        });
    });
}

} // namespace

namespace image_detail {

void compositeDirect(IntImage& dst, const IntImage& src, int x, int y, const Clip& clip,
                     int blendMode) {
    if (dst.getBitDepth() == IntImage::INT_IMG_8)
        compositeDirectDepth<std::uint8_t>(dst, src, x, y, clip, blendMode);
    else
        compositeDirectDepth<std::uint16_t>(dst, src, x, y, clip, blendMode);
}

void compositeGeneral(IntImage& dst, const IntImage& src, int x, int y, const Clip& clip,
                      int blendMode) {
    if (blendMode == BLEND_NORMAL) {
        const bool sourceAlpha = src.getChannels() == 4;
        parallelFor(clip.rows, [&](int r) {
            const int sy = clip.srcY + r;
            std::uint16_t s[4], d[4];
            for (int c = 0; c < clip.columns; ++c) {
                const int sx = clip.srcX + c;
                src.getPixel16(sx, sy, s);
                if (sourceAlpha) {
                    if (s[3] == 0) continue;
                    dst.getPixel16(sx + x, sy + y, d);
                    normalPixel(d, s);
                    dst.setPixel16(sx + x, sy + y, d);
                } else {
                    dst.setPixel16(sx + x, sy + y, s);
                }
            }
        });
        return;
    }
    // The source colour at 16 bits, scaled in single precision.
    constexpr float g = 1.0f / 65535.0f;
    blend::withMode(blendMode, [&](auto mode) {
        parallelFor(clip.rows, [&](int r) {
            const int sy = clip.srcY + r;
            std::uint16_t s[4], d[4];
            for (int c = 0; c < clip.columns; ++c) {
                const int sx = clip.srcX + c;
                src.getPixel16(sx, sy, s);
                dst.getPixel16(sx + x, sy + y, d);
                const QMDoubleColor color(float(s[0]) * g, float(s[1]) * g, float(s[2]) * g,
                                          float(s[3]) * g);
                blend::apply<decltype(mode)::value>(d, color);
                dst.setPixel16(sx + x, sy + y, d);
            }
        });
    });
}

} // namespace image_detail
