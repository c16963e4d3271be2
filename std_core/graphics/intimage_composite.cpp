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

// N pixels at a time with GCC vector types: the lanes do the scalar operations above in the
// same order, so results are bit-identical. Compiled for AVX-512, AVX2 and the baseline; the
// vectors never cross a function boundary, so the builds need not agree on how to pass them.
template <int N> struct Lanes {
    typedef std::uint32_t U __attribute__((vector_size(4 * N)));
    typedef std::int32_t I __attribute__((vector_size(4 * N)));
    typedef float F __attribute__((vector_size(4 * N)));
};

// Classifies the source alphas of N pixels from memory: all 0 (nothing to do), all 255 (a
// copy), or anything else, with scalar words so that the vector units stay free.
template <int N> inline int alphaRun(const std::uint8_t* s) {
    constexpr std::uint64_t kAlpha = 0xff000000ff000000ull;
    std::uint64_t any = 0, all = ~std::uint64_t(0);
    for (int k = 0; k < N / 2; ++k) {
        std::uint64_t w;
        std::memcpy(&w, s + 8 * k, 8);
        any |= w & kAlpha;
        all &= w | ~kAlpha;
    }
    return any == 0 ? 0 : all == ~std::uint64_t(0) ? 2 : 1;
}

template <int N>
[[gnu::always_inline]] inline void normalRow8Body(std::uint8_t* d, const std::uint8_t* s,
                                                  int count) {
    using U = typename Lanes<N>::U;
    using I = typename Lanes<N>::I;
    using F = typename Lanes<N>::F;
    constexpr float g = 1.0f / 255.0f;
    const F gv = F{} + g;
    const F one = F{} + 1.0f;
    const F full = F{} + 255.0f;
    const U zero = U{};
    const U opaque = U{} + 255u;
    const I top = I{} + 255;
    constexpr std::size_t kBytes = 4 * std::size_t(N);
    int i = 0;
    for (; i + N <= count; i += N) {
        std::uint8_t* dp8 = d + 4 * std::size_t(i);
        const std::uint8_t* sp8 = s + 4 * std::size_t(i);
        // Whole runs of hidden or opaque source pixels are common in layer images.
        const int run = alphaRun<N>(sp8);
        if (run == 0) continue;
        if (run == 2) {
            std::memcpy(dp8, sp8, kBytes);
            continue;
        }
        U sp, dp;
        std::memcpy(&sp, sp8, kBytes);
        std::memcpy(&dp, dp8, kBytes);
        const U sa = sp >> 24;
        const I transparent = sa == zero;
        const I copies = sa == opaque;
        const F fsa = __builtin_convertvector(I(sa), F);
        const F fda = __builtin_convertvector(I(dp >> 24), F);
        const F h = fsa * gv;
        const F keep = one - h;
        // Lanes that keep the destination divide by 1 instead of by a possible 0.
        const F o = transparent ? one : fda * gv * keep + h;
        const F inverse = one / o;
        const I alpha = __builtin_convertvector(full * o, I);
        U out = U(alpha > top ? top : alpha) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const F dc = __builtin_convertvector(I((dp >> shift) & opaque), F);
            const F sc = __builtin_convertvector(I((sp >> shift) & opaque), F);
            const I v = __builtin_convertvector(inverse * (dc * fda * gv * keep + sc * h), I);
            out |= U(v > top ? top : v) << shift;
        }
        out = transparent ? dp : out;
        out = copies ? sp : out;
        std::memcpy(dp8, &out, kBytes);
    }
    for (; i < count; ++i) normalPixel(d + 4 * std::size_t(i), s + 4 * std::size_t(i));
}

__attribute__((target("avx512f"))) void normalRow8Avx512(std::uint8_t* d, const std::uint8_t* s,
                                                         int count) {
    normalRow8Body<16>(d, s, count);
}

__attribute__((target("avx2"))) void normalRow8Avx2(std::uint8_t* d, const std::uint8_t* s,
                                                    int count) {
    normalRow8Body<8>(d, s, count);
}

void normalRow8Baseline(std::uint8_t* d, const std::uint8_t* s, int count) {
    normalRow8Body<4>(d, s, count);
}

using image_detail::NormalRow8;

NormalRow8 pickNormalRow8() {
#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static const NormalRow8 picked = __builtin_cpu_supports("avx512f") ? normalRow8Avx512
                                     : __builtin_cpu_supports("avx2")  ? normalRow8Avx2
                                                                       : normalRow8Baseline;
    return picked;
#else
    return normalRow8Baseline;
#endif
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

std::vector<NormalRow8> normalRow8Kernels() {
    std::vector<NormalRow8> kernels = {normalRow8Baseline};
#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (__builtin_cpu_supports("avx2")) kernels.push_back(normalRow8Avx2);
    if (__builtin_cpu_supports("avx512f")) kernels.push_back(normalRow8Avx512);
#endif
    return kernels;
}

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
