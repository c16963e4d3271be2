// The adjustment formulas, each with one row kernel per sample width so that the width is fixed
// inside the loop. Every pass runs row-parallel over the area; a pixel depends on itself only.
#include "core/imageeffect/intimagemod.h"

#include "core/imageeffect/luminance.h"
#include "std_core/data/checked.h"
#include "std_core/data/multidata.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

template <typename Sample> constexpr double kMax = std::numeric_limits<Sample>::max();

// The area clipped to the image, or nothing when no pixel remains.
std::optional<PixelRect> clippedArea(const IntImage& image, const PixelRect* area) {
    if (image.isEmpty()) return std::nullopt;
    const std::int64_t w = image.getWidth(), h = image.getHeight();
    std::int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (area) {
        x0 = std::max<std::int64_t>(area->x, 0);
        y0 = std::max<std::int64_t>(area->y, 0);
        x1 = std::min<std::int64_t>(std::int64_t(area->x) + area->width, w);
        y1 = std::min<std::int64_t>(std::int64_t(area->y) + area->height, h);
    }
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return PixelRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// Calls kernel(firstSampleOfRow, pixelCount, channels) for every row of the rectangle.
template <typename Sample, typename Kernel>
void forEachRow(IntImage& image, const PixelRect& r, Kernel kernel) {
    Sample* data = static_cast<Sample*>(image.getData());
    const int channels = image.getChannels();
    parallelFor(r.height,
                [&](int i) { kernel(data + image.sampleIndex(r.x, r.y + i), r.width, channels); });
}

// Runs body with a null pointer of the image's sample type; other depths do nothing.
template <typename Body> void withSampleType(const IntImage& image, Body body) {
    if (image.getBitDepth() == IntImage::INT_IMG_8)
        body(static_cast<std::uint8_t*>(nullptr));
    else if (image.getBitDepth() == IntImage::INT_IMG_16)
        body(static_cast<std::uint16_t*>(nullptr));
}

// A per-sample mapping applied to the first n channels of every pixel; 8-bit images go through
// a table of the 256 results, which equals the formula sample by sample.
template <typename Sample, typename Map>
void mapSamples(IntImage& image, const PixelRect& r, int n, Map map) {
    if constexpr (sizeof(Sample) == 1) {
        std::array<std::uint8_t, 256> table;
        for (int v = 0; v < 256; ++v) table[v] = map(std::uint8_t(v));
        forEachRow<Sample>(image, r, [&](Sample* p, int count, int channels) {
            for (int x = 0; x < count; ++x, p += channels)
                for (int i = 0; i < n; ++i) p[i] = table[p[i]];
        });
    } else {
        forEachRow<Sample>(image, r, [&](Sample* p, int count, int channels) {
            for (int x = 0; x < count; ++x, p += channels)
                for (int i = 0; i < n; ++i) p[i] = map(p[i]);
        });
    }
}

template <typename Sample> Sample exposedSample(Sample v, double x, float exponent) {
    constexpr double M = kMax<Sample>;
    constexpr float Mf = float(kMax<Sample>);
    if (x == 0.0) return 0;
    if (x < 1.0) {
        const Sample low = v < Sample(M - 1) ? v : Sample(M - 1);
        return checked::unitToSampleF<Sample>(powf(float(low / M), exponent), Mf);
    }
    const Sample high = v > 1 ? v : Sample(1);
    const double w = M - high;
    return Sample(Sample(M) - checked::unitToSampleF<Sample>(powf(float(w / M), exponent), Mf));
}

template <typename Sample> Sample contrastedSample(Sample v, Sample pivot, double k) {
    constexpr double M = kMax<Sample>;
    const double d = pivot;
    if (v > pivot)
        return checked::scaledToSample<Sample>(M - std::pow((M - v) / (M - d), k) * (M - d), M);
    if (v < pivot) return checked::scaledToSample<Sample>(std::pow(v / d, k) * d, M);
    return v;
}

// fmod(x, 360) for 0 <= x < 1440 (a shifted hue lies in 180..900): each subtraction is exact
// there, as fmod's result is, so this equals fmod without a library call per pixel.
inline float wrap360(float x) {
    if (x >= 1080.0f) return x - 1080.0f;
    if (x >= 720.0f) return x - 720.0f;
    if (x >= 360.0f) return x - 360.0f;
    return x;
}

// The hue shift of four 8-bit pixels at once, lane by lane the steps of rgbPixelToHsv, the
// shift and its wrap, and hsvToRgbPixel: the same single- and double-precision operations in the
// same order, with the branches turned into selections. The shifted hue lies in 0..360, where
// hsvToUnitRgb leaves it as it is, and its sector is then its truncation.
namespace hue4 {
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));

inline F4 select(I4 mask, F4 yes, F4 no) {
    return mask ? yes : no;
}

inline void shiftFour(std::uint8_t* p, int channels, double degrees) {
    constexpr float kScale = 1.0f / 255.0f;
    constexpr float kInv60 = 1.0f / 60.0f;
    const std::uint8_t* q0 = p;
    const std::uint8_t* q1 = p + channels;
    const std::uint8_t* q2 = p + 2 * channels;
    const std::uint8_t* q3 = p + 3 * channels;
    const F4 r = F4{float(q0[0]), float(q1[0]), float(q2[0]), float(q3[0])} * kScale;
    const F4 g = F4{float(q0[1]), float(q1[1]), float(q2[1]), float(q3[1])} * kScale;
    const F4 b = F4{float(q0[2]), float(q1[2]), float(q2[2]), float(q3[2])} * kScale;
    const F4 maxRG = select(r > g, r, g);
    const F4 max = select(maxRG > b, maxRG, b);
    const F4 minRG = select(r < g, r, g);
    const F4 min = select(minRG < b, minRG, b);
    const F4 delta = max - min;
    const I4 grey = delta == 0.0f;
    const F4 zero = F4{0.0f, 0.0f, 0.0f, 0.0f};
    // Grey lanes divide by a delta of 1 instead of 0, and their results are then replaced.
    const F4 divisor = select(grey, F4{1.0f, 1.0f, 1.0f, 1.0f}, delta);
    const F4 saturation = select(grey, zero, delta / select(grey, F4{1.0f, 1.0f, 1.0f, 1.0f}, max));
    const F4 rt = (max - r) * 60.0f / divisor + 180.0f;
    const F4 gt = (max - g) * 60.0f / divisor + 180.0f;
    const F4 bt = (max - b) * 60.0f / divisor + 180.0f;
    F4 hue = select(r == max, bt - gt, select(g == max, (rt + 120.0f) - bt, (gt + 240.0f) - rt));
    hue = select(hue < 0.0f, hue + 360.0f, hue);
    hue = select(hue >= 360.0f, hue - 360.0f, hue);
    hue = select(grey, zero, hue);
    const F4 value = max;

    const D4 widened = __builtin_convertvector(hue + 360.0f, D4) + degrees;
    F4 shifted = __builtin_convertvector(widened, F4);
    shifted = select(shifted >= 1080.0f, shifted - 1080.0f,
                     select(shifted >= 720.0f, shifted - 720.0f,
                            select(shifted >= 360.0f, shifted - 360.0f, shifted)));

    const F4 f = shifted * kInv60;
    const I4 whole = __builtin_convertvector(f, I4);
    const F4 sector = __builtin_convertvector(whole, F4);
    const F4 x = f - sector;
    const F4 one = F4{1.0f, 1.0f, 1.0f, 1.0f};
    const F4 pv = (one - saturation) * value;
    const F4 qv = (one - x * saturation) * value;
    const F4 tv = (one - (one - x) * saturation) * value;
    const I4 s0 = whole == 0, s1 = whole == 1, s2 = whole == 2, s3 = whole == 3, s4 = whole == 4;
    F4 outR =
        select(s0, value, select(s1, qv, select(s2, pv, select(s3, pv, select(s4, tv, value)))));
    F4 outG =
        select(s0, tv, select(s1, value, select(s2, value, select(s3, qv, select(s4, pv, pv)))));
    F4 outB =
        select(s0, pv, select(s1, pv, select(s2, tv, select(s3, value, select(s4, value, qv)))));
    const I4 flat = saturation == 0.0f;
    outR = select(flat, value, outR);
    outG = select(flat, value, outG);
    outB = select(flat, value, outB);

    auto toSample = [&](F4 v) {
        const F4 scaled = v * 255.0f;
        const F4 clamped =
            select(scaled > 0.0f,
                   select(scaled >= 255.0f, F4{255.0f, 255.0f, 255.0f, 255.0f}, scaled), zero);
        return __builtin_convertvector(clamped, I4);
    };
    const I4 sr = toSample(outR), sg = toSample(outG), sb = toSample(outB);
    std::uint8_t* const out[4] = {p, p + channels, p + 2 * channels, p + 3 * channels};
    for (int lane = 0; lane < 4; ++lane) {
        out[lane][0] = std::uint8_t(sr[lane]);
        out[lane][1] = std::uint8_t(sg[lane]);
        out[lane][2] = std::uint8_t(sb[lane]);
    }
}
} // namespace hue4

bool hasColorChannels(const IntImage& image) {
    return image.getChannels() >= 3;
}

} // namespace

IntImageMod::IntImageMod(const std::string& modName) : name(modName) {}

IntImageMod::~IntImageMod() {
    if (ownsParameters)
        for (MultiData* row : parameters) delete row;
}

double IntImageMod::amountToFactor(double amount) {
    double k = amount * 0.02;
    if (k > 1.0) {
        const float bent = float(std::min(k, 1.99999));
        k = 1.0 / (2.0 - bent);
    }
    return k;
}

MultiData* IntImageMod::appendAmountRow(const std::string& rowName, double value) {
    MultiData* row = new MultiData(rowName);
    row->setDouble(value);
    parameters.push_back(row);
    return row;
}

double IntImageMod::amountOf(const MultiData* row, double fallback) {
    const MultiData::Double* record = row ? row->getDouble() : nullptr;
    if (!record || !std::isfinite(record->value)) return fallback;
    return std::clamp(record->value, std::min(record->min, record->max),
                      std::max(record->min, record->max));
}

IntImageModSaturation::IntImageModSaturation(double amount) : IntImageMod("Saturation") {
    amountRow = appendAmountRow("Amount", amount);
}

void IntImageModSaturation::apply(IntImage& image, const PixelRect* area) {
    const double k = amountToFactor(amountOf(amountRow, 50.0));
    // (v − L) × 1 + L gives v back for every sample, so factor 1 has nothing to do.
    if (k == 1.0 || !hasColorChannels(image)) return;
    const std::optional<PixelRect> r = clippedArea(image, area);
    if (!r) return;
    const double* weights = lumaWeights;
    withSampleType(image, [&](auto* tag) {
        using Sample = std::remove_pointer_t<decltype(tag)>;
        constexpr double M = kMax<Sample>;
        forEachRow<Sample>(image, *r, [&](Sample* p, int count, int channels) {
            // Locals, so that the byte stores cannot force them to be reloaded per pixel.
            const double w[3] = {weights[0], weights[1], weights[2]};
            const double factor = k;
            for (int x = 0; x < count; ++x, p += channels) {
                const double grey = luminance::lumaSqrtWeighted(w, p[0], p[1], p[2]);
                for (int i = 0; i < 3; ++i)
                    p[i] = checked::scaledToSample<Sample>((p[i] - grey) * factor + grey, M);
            }
        });
    });
}

IntImageModHueShift::IntImageModHueShift(double amount) : IntImageMod("Hue Shift") {
    amountRow = appendAmountRow("Amount", amount);
}

void IntImageModHueShift::apply(IntImage& image, const PixelRect* area) {
    const double s = amountOf(amountRow, 50.0) * 0.02 - 1.0;
    // No shift: the HSV round trip alone would lower many colours by a level, and 50 is the
    // setting that leaves the image as it is.
    if (s == 0.0 || !hasColorChannels(image)) return;
    const std::optional<PixelRect> r = clippedArea(image, area);
    if (!r) return;
    const double shift = s * 180.0;
    withSampleType(image, [&](auto* tag) {
        using Sample = std::remove_pointer_t<decltype(tag)>;
        forEachRow<Sample>(image, *r, [&](Sample* p, int count, int channels) {
            const double degrees = shift;
            int x = 0;
            if constexpr (sizeof(Sample) == 1)
                for (; x + 4 <= count; x += 4, p += 4 * channels)
                    hue4::shiftFour(p, channels, degrees);
            for (; x < count; ++x, p += channels) {
                float hue, saturation, value;
                rgbPixelToHsv(p, hue, saturation, value);
                const float shifted = wrap360(float(degrees + double(hue + 360.0f)));
                hsvToRgbPixel(shifted, saturation, value, p);
            }
        });
    });
}

IntImageModExposure::IntImageModExposure(double amount) : IntImageMod("Exposure") {
    amountRow = appendAmountRow("Amount", amount);
}

void IntImageModExposure::apply(IntImage& image, const PixelRect* area) {
    const double x = amountOf(amountRow, 50.0) * 0.01 * 2.0;
    if (x == 1.0) return;
    const std::optional<PixelRect> r = clippedArea(image, area);
    if (!r) return;
    const int n = std::min(image.getChannels(), 3);
    // At x = 2 the exponent is infinite and every channel reaches the maximum.
    float exponent = std::numeric_limits<float>::infinity();
    if (x >= 1.0 && x < 2.0)
        exponent = float(1.0 / (2.0 - x));
    else if (x > 0.0 && x < 1.0)
        exponent = float(1.0 / x);
    withSampleType(image, [&](auto* tag) {
        using Sample = std::remove_pointer_t<decltype(tag)>;
        mapSamples<Sample>(image, *r, n,
                           [&](Sample v) { return exposedSample<Sample>(v, x, exponent); });
    });
    if (x < 1.0) {
        // Darkened colours lose saturation in step with the darkening.
        IntImageModSaturation desaturate(double(powf(float(1.0 - std::fabs(x - 1.0)), 0.4f)) *
                                         50.0);
        desaturate.lumaWeights[0] = lumaWeights[0];
        desaturate.lumaWeights[1] = lumaWeights[1];
        desaturate.lumaWeights[2] = lumaWeights[2];
        desaturate.apply(image, &*r);
    }
}

IntImageModContrast::IntImageModContrast(double amount) : IntImageMod("Contrast") {
    amountRow = appendAmountRow("Amount", amount);
    originRow = appendAmountRow("Contrast Origin", 35.0);
}

void IntImageModContrast::apply(IntImage& image, const PixelRect* area) {
    const double amount = amountOf(amountRow, 50.0);
    if (amount == 50.0 || !hasColorChannels(image)) return;
    const std::optional<PixelRect> r = clippedArea(image, area);
    if (!r) return;
    const double k = amountToFactor(amount);
    const double origin = amountOf(originRow, 35.0);
    withSampleType(image, [&](auto* tag) {
        using Sample = std::remove_pointer_t<decltype(tag)>;
        // 2.5500000000000003 is the double nearest to 255 × 0.01.
        const double scale = sizeof(Sample) == 1 ? 2.5500000000000003 : 655.35;
        const Sample pivot = checked::scaledToSample<Sample>(origin * scale, kMax<Sample>);
        mapSamples<Sample>(image, *r, 3,
                           [&](Sample v) { return contrastedSample<Sample>(v, pivot, k); });
    });
}
