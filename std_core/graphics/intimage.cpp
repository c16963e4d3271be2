// IntImage storage, conversions and the row kernels of copying, resampling, transformed drawing
// and compositing. Rows run through parallelFor; each row body writes one destination row only.
#include "std_core/graphics/intimage.h"

#include "std_core/data/checked.h"
#include "std_core/data/qmassert.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/intimage_p.h"
#include "std_core/graphics/matrix4d.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Buffers are cache-line aligned so that row kernels start on a full vector.
constexpr std::align_val_t kBufferAlignment{64};

// A value that is neither RGBA nor MONO counts as three channels, so create accepts an unknown
// pixel format and lays it out like RGB.
int channelsOf(int pixelFormat) {
    switch (pixelFormat) {
    case IntImage::INT_IMG_RGBA:
        return 4;
    case IntImage::INT_IMG_MONO:
        return 1;
    default:
        return 3;
    }
}

// The depth decides the sample size and the pointer type, and most code here treats any depth
// other than INT_IMG_8 as 16-bit. create therefore allocates no buffer for any other value.
bool validDepth(int bitDepth) {
    return bitDepth == IntImage::INT_IMG_8 || bitDepth == IntImage::INT_IMG_16;
}

// Each colour component in channel order (a MONO image takes r), as samples of the image's depth.
template <typename Sample> void colorSamples(const QMDoubleColor& color, Sample out[4]) {
    // Inverting 0 happens in int and gives -1; the outer cast back to Sample keeps the low bits,
    // so M is 255 or 65535.
    constexpr double M = Sample(~Sample(0));
    const double components[4] = {color.r, color.g, color.b, color.a};
    for (int i = 0; i < 4; ++i) out[i] = checked::unitToSample<Sample>(components[i], M);
}

// Writes the first count samples from p on. Callers choose count: all channels of the image, or at
// most three to leave alpha alone.
template <typename Sample> void writeColor(Sample* p, const QMDoubleColor& color, int count) {
    Sample samples[4];
    colorSamples(color, samples);
    for (int c = 0; c < count; ++c) p[c] = samples[c];
}

} // namespace

IntImage::IntImage() = default;

IntImage::IntImage(int width, int height, int pixelFormat, int bitDepth) {
    create(width, height, pixelFormat, bitDepth);
}

// The members hold their defaults here, with no buffer, so the assignment always goes through
// create. An empty source makes that create fail, which leaves this image empty too but with the
// source's format and depth.
IntImage::IntImage(const IntImage& other) {
    *this = other;
}

// The source gives up its buffer and becomes 0 x 0, so its destructor frees nothing and only one
// image owns the memory. Its format, depth and channel counts stay as they were.
IntImage::IntImage(IntImage&& other) noexcept
    : width(std::exchange(other.width, 0)), height(std::exchange(other.height, 0)),
      channels(other.channels), colorChannels(other.colorChannels),
      data(std::exchange(other.data, nullptr)), bitDepth(other.bitDepth),
      pixelFormat(other.pixelFormat) {}

IntImage::~IntImage() {
    release();
}

// The alignment passed to delete must be the one create passed to new. Format, depth and channel
// counts are not reset here; create and the move assignment overwrite them afterwards.
void IntImage::release() {
    if (data) ::operator delete(data, kBufferAlignment);
    data = nullptr;
    width = 0;
    height = 0;
}

IntImage& IntImage::operator=(const IntImage& other) {
    if (this == &other) return *this;
    // A buffer of the same size and layout is reused, so repeated assignments between like images
    // allocate nothing.
    if (width != other.width || height != other.height || bitDepth != other.bitDepth ||
        pixelFormat != other.pixelFormat || data == nullptr) {
        create(other.width, other.height, other.pixelFormat, other.bitDepth);
    }
    // Either buffer can be null at this point: this one when the allocation failed, the other when
    // the source is empty.
    if (data && other.data) std::memcpy(data, other.data, getByteCount());
    return *this;
}

IntImage& IntImage::operator=(IntImage&& other) noexcept {
    if (this == &other) return *this;
    release();
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    channels = other.channels;
    colorChannels = other.colorChannels;
    data = std::exchange(other.data, nullptr);
    bitDepth = other.bitDepth;
    pixelFormat = other.pixelFormat;
    return *this;
}

bool IntImage::create(int newWidth, int newHeight, int newPixelFormat, int newBitDepth) {
    // A previous buffer is freed here, so that no caller can leak it.
    release();
    // Format and depth are stored before anything can fail, so that an image left empty still
    // remembers them and a later setSize can try again with the same layout.
    pixelFormat = newPixelFormat;
    bitDepth = newBitDepth;
    // A failed image is empty like a default one: no samples per pixel either.
    channels = 0;
    colorChannels = 0;
    if (!validDepth(newBitDepth)) return false;
    const int newChannels = channelsOf(newPixelFormat);
    // The size is computed with checks before anything is allocated; a refused size comes back as
    // an empty result and leaves the image 0 x 0.
    const auto bytes =
        checked::imageBytes(newWidth, newHeight, newChannels, newBitDepth == INT_IMG_16 ? 2 : 1);
    if (!bytes) return false;
    // With nothrow a failed allocation yields null, which turns into a false return instead of an
    // exception.
    data = ::operator new(*bytes, kBufferAlignment, std::nothrow);
    if (!data) return false;
    // The size is set only once the buffer exists, which keeps the rule that an image with a
    // non-zero size has a buffer.
    width = newWidth;
    height = newHeight;
    channels = newChannels;
    colorChannels = newChannels == 1 ? 1 : 3;
    return true;
}

bool IntImage::setSize(int newWidth, int newHeight) {
    // The test of data matters for an empty image: setSize(0, 0) on it matches in size but still
    // goes to create, which returns false.
    if (newWidth == width && newHeight == height && data) return true;
    return create(newWidth, newHeight, pixelFormat, bitDepth);
}

// When all four values match, the old samples stay in place, so a caller that needs a blank image
// has to fill it either way.
bool IntImage::reallocate(int newWidth, int newHeight, int newPixelFormat, int newBitDepth) {
    if (newWidth == width && newHeight == height && newPixelFormat == pixelFormat &&
        newBitDepth == bitDepth && data)
        return true;
    return create(newWidth, newHeight, newPixelFormat, newBitDepth);
}

std::size_t IntImage::getSampleCount() const {
    // Each factor is widened before multiplying. A 30,000 x 30,000 RGBA image has 3,600,000,000
    // samples, which a 32-bit int cannot hold.
    return std::size_t(width) * std::size_t(height) * std::size_t(channels);
}

std::size_t IntImage::getByteCount() const {
    return getSampleCount() * (bitDepth == INT_IMG_16 ? 2 : 1);
}

void IntImage::setPixelFromDoubles(int x, int y, const QMDoubleColor& color) {
    if (bitDepth == INT_IMG_8)
        writeColor(getData8() + sampleIndex(x, y), color, channels);
    else
        writeColor(getData16() + sampleIndex(x, y), color, channels);
}

void IntImage::setColorFromDoubles(int x, int y, const QMDoubleColor& color) {
    // A MONO image has one channel, so a fixed count of three would write into the neighbouring
    // pixels.
    const int n = std::min(channels, 3);
    if (bitDepth == INT_IMG_8)
        writeColor(getData8() + sampleIndex(x, y), color, n);
    else
        writeColor(getData16() + sampleIndex(x, y), color, n);
}

namespace {

template <typename Sample> void fillRows(IntImage& image, const QMDoubleColor& color, int n) {
    Sample samples[4];
    colorSamples(color, samples);
    const int channels = image.getChannels();
    const std::size_t rowSamples = std::size_t(image.getWidth()) * std::size_t(channels);
    Sample* base = static_cast<Sample*>(image.getData());
    // n is the number of leading samples to write in each pixel. When it covers the whole pixel,
    // rows can be block-copied; otherwise the samples after the first n must survive.
    const bool whole = n == channels;
    parallelFor(image.getHeight(), [&](int y) {
        Sample* row = base + std::size_t(y) * rowSamples;
        if (whole) {
            // One pixel, then the filled part doubled until the row is full.
            std::memcpy(row, samples, sizeof(Sample) * std::size_t(channels));
            std::size_t done = std::size_t(channels);
            while (done < rowSamples) {
                // The chunk never exceeds the part already filled, so source and target of the
                // copy do not overlap. A row of 5 RGB pixels grows from 3 samples to 6, 12 and
                // then 15. Each copy starts at a multiple of the channel count, so the channels
                // stay in step.
                const std::size_t chunk = std::min(done, rowSamples - done);
                std::memcpy(row + done, row, chunk * sizeof(Sample));
                done += chunk;
            }
            return;
        }
        for (std::size_t i = 0; i < rowSamples; i += std::size_t(channels))
            for (int c = 0; c < n; ++c) row[i + std::size_t(c)] = samples[c];
    });
}

} // namespace

void IntImage::fill(const QMDoubleColor& color, bool colorOnly) {
    if (!data) return;
    // For RGB and MONO both counts are equal, so colorOnly changes the result for RGBA images
    // only.
    const int n = colorOnly ? colorChannels : channels;
    if (bitDepth == INT_IMG_8)
        fillRows<std::uint8_t>(*this, color, n);
    else if (bitDepth == INT_IMG_16)
        fillRows<std::uint16_t>(*this, color, n);
}

void IntImage::clearAlpha() {
    if (!data || pixelFormat != INT_IMG_RGBA) return;
    // Rows are packed without padding, so the buffer can be walked as one run of pixels. Only
    // alpha is zeroed; the colour under it remains.
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (bitDepth == INT_IMG_8) {
        std::uint8_t* p = getData8();
        for (std::size_t i = 0; i < pixels; ++i) p[i * 4 + 3] = 0;
    } else {
        std::uint16_t* p = getData16();
        for (std::size_t i = 0; i < pixels; ++i) p[i * 4 + 3] = 0;
    }
}

void IntImage::multiplyAlpha(float factor) {
    if (!data || pixelFormat != INT_IMG_RGBA) return;
    const std::size_t rowSamples = std::size_t(width) * 4;
    if (bitDepth == INT_IMG_8) {
        // 256 possible alphas: the single-precision product is taken once per value.
        std::uint8_t table[256];
        // The table is complete before the rows start and is only read by them. With a factor of
        // 0.5, alpha 255 gives 127.5 and is stored as 127.
        for (int a = 0; a < 256; ++a)
            table[a] = checked::scaledToSample<std::uint8_t>(float(a) * factor, 255.0);
        std::uint8_t* base = getData8();
        parallelFor(height, [&](int y) {
            std::uint8_t* row = base + std::size_t(y) * rowSamples;
            for (std::size_t i = 3; i < rowSamples; i += 4) row[i] = table[row[i]];
        });
    } else {
        std::uint16_t* base = getData16();
        parallelFor(height, [&](int y) {
            std::uint16_t* row = base + std::size_t(y) * rowSamples;
            // Alpha is the fourth sample of each pixel, hence the start at 3 and the step of 4. A
            // 16-bit alpha has 65,536 possible values, so the product is taken per pixel here.
            for (std::size_t i = 3; i < rowSamples; i += 4)
                row[i] = checked::scaledToSample<std::uint16_t>(float(row[i]) * factor, 65535.0);
        });
    }
}

void IntImage::mirrorHorizontally() {
    if (!data) return;
    const std::size_t bytesPerPixel = std::size_t(channels) * (bitDepth == INT_IMG_16 ? 2 : 1);
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    // An odd width rounds down and the middle pixel stays where it is: 5 columns give 2 swaps per
    // row, 0 with 4 and 1 with 3.
    const int half = int(float(width) * 0.5f);
    std::uint8_t* base = getData8();
    // Eight bytes hold the largest pixel, four channels of two bytes. Swapping whole pixels as
    // bytes lets one loop serve both depths.
    std::uint8_t scratch[8];
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = base + std::size_t(y) * rowBytes;
        for (int x = 0; x < half; ++x) {
            std::uint8_t* a = row + std::size_t(x) * bytesPerPixel;
            std::uint8_t* b = row + std::size_t(width - 1 - x) * bytesPerPixel;
            std::memcpy(scratch, a, bytesPerPixel);
            std::memcpy(a, b, bytesPerPixel);
            std::memcpy(b, scratch, bytesPerPixel);
        }
    }
}

namespace {

// Rows are scanned in parallel, each for its first and last visible pixel; compacting the
// layers of a large document scans every one of their images.
template <typename Sample> PixelRect alphaBounds(const Sample* base, int width, int height) {
    // -1 marks a row without a visible pixel. Each row writes only its own two elements, so the
    // parallel rows need no lock.
    std::vector<int> first(std::size_t(height), -1), last(std::size_t(height), -1);
    parallelFor(height, [&](int y) {
        const Sample* row = base + std::size_t(y) * std::size_t(width) * 4;
        int x = 0;
        while (x < width && row[std::size_t(x) * 4 + 3] == 0) ++x;
        if (x == width) return;
        first[std::size_t(y)] = x;
        // The scan from the right needs no test against 0: pixel x is known to be visible, so it
        // stops there at the latest.
        int r = width - 1;
        while (r > x && row[std::size_t(r) * 4 + 3] == 0) --r;
        last[std::size_t(y)] = r;
    });
    // The per-row results are merged on the calling thread after all rows are done. The limits
    // start inverted, so the first visible row replaces all four.
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        if (first[std::size_t(y)] < 0) continue;
        minY = std::min(minY, y);
        maxY = y;
        minX = std::min(minX, first[std::size_t(y)]);
        maxX = std::max(maxX, last[std::size_t(y)]);
    }
    if (maxY < 0) return {};
    // The limits are inclusive, hence the + 1. Row 2 visible from column 3 to 7 and row 4 from 5
    // to 6 give {3, 2, 5, 3}.
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

} // namespace

PixelRect IntImage::getOpaqueBounds() const {
    if (width <= 0 || height <= 0 || !data) return {};
    // Any alpha other than 0 counts as visible, even 1. The result is not cached: an RGBA image is
    // scanned again at each call, drawTransformed included.
    if (channels != 4) return {0, 0, width, height};
    if (bitDepth == INT_IMG_8) return alphaBounds(getData8(), width, height);
    return alphaBounds(getData16(), width, height);
}

namespace {

// Same depth: the first min(channels) samples of each pixel, in channel order; with fillRest
// the remaining samples become colour 0 and alpha at its maximum.
template <typename Sample> void copySameDepth(IntImage& dst, const IntImage& src, bool fillRest) {
    // Both images must have the same size and depth, because the destination's width serves for
    // both row strides. copyFrom ensures this before calling.
    const int dc = dst.getChannels();
    const int sc = src.getChannels();
    const int n = std::min(dc, sc);
    const int width = dst.getWidth();
    const Sample maxValue = Sample(~Sample(0));
    Sample* dbase = static_cast<Sample*>(dst.getData());
    const Sample* sbase = static_cast<const Sample*>(src.getData());
    const bool dstAlpha = dst.getPixelFormat() == IntImage::INT_IMG_RGBA;
    parallelFor(dst.getHeight(), [&](int y) {
        Sample* d = dbase + std::size_t(y) * std::size_t(width) * std::size_t(dc);
        const Sample* s = sbase + std::size_t(y) * std::size_t(width) * std::size_t(sc);
        if (dc == sc) {
            std::memcpy(d, s, std::size_t(width) * std::size_t(dc) * sizeof(Sample));
            return;
        }
        for (int x = 0; x < width; ++x, d += dc, s += sc) {
            for (int c = 0; c < n; ++c) d[c] = s[c];
            // Without fillRest the extra destination samples keep their values, so RGB copied into
            // an existing RGBA image of the same size leaves its alpha alone. With it, a MONO
            // sample of 80 copied into a new 8-bit RGBA image becomes 80, 0, 0, 255.
            if (fillRest) {
                for (int c = n; c < dc; ++c) d[c] = 0;
                if (dstAlpha && n < 4) d[3] = maxValue;
            }
        }
    });
}

} // namespace

bool IntImage::copyFrom(const IntImage& src, bool adoptFormat, bool adoptDepth) {
    if (this == &src) return true;
    // Records whether the samples are undefined after create; copySameDepth then has to fill the
    // channels that the source does not supply.
    bool recreated = false;
    if (width != src.width || height != src.height ||
        (adoptFormat && pixelFormat != src.pixelFormat) ||
        (adoptDepth && bitDepth != src.bitDepth) || !data) {
        // create also fails for an empty source, since its size is 0 x 0. That counts as success,
        // because an empty image is then the right copy.
        if (!create(src.width, src.height, adoptFormat ? src.pixelFormat : pixelFormat,
                    adoptDepth ? src.bitDepth : bitDepth))
            return !src.data;
        recreated = true;
    }
    if (!src.data) return true;
    if (bitDepth == src.bitDepth) {
        if (bitDepth == INT_IMG_8)
            copySameDepth<std::uint8_t>(*this, src, recreated);
        else
            copySameDepth<std::uint16_t>(*this, src, recreated);
        return true;
    }
    // Differing depths go through 16-bit RGBA: 8-bit samples widen by x 257, and 16-bit ones
    // narrow by dropping the low byte. Unlike the same-depth path, this one writes every
    // destination channel: grey spreads to R, G and B, and a source without alpha sets alpha to
    // its maximum.
    parallelFor(height, [&](int y) {
        std::uint16_t p[4];
        for (int x = 0; x < width; ++x) {
            src.getPixel16(x, y, p);
            setPixel16(x, y, p);
        }
    });
    return true;
}

void IntImage::copyRegionTo(IntImage& dst, int x, int y) const {
    if (!data || !dst.data || &dst == this) return;
    // Destination pixel (j, i) takes (x + j, y + i) where that lies inside this image.
    const std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t(y));
    // A negative offset starts the copy further into the destination: with x = -3, destination
    // column 3 takes source column 0 and columns 0 to 2 are untouched. The 64-bit arithmetic keeps
    // extreme offsets from overflowing.
    const std::int64_t j0 = std::max<std::int64_t>(0, -std::int64_t(x));
    // Both limits are exclusive. An offset past the far edge makes them zero or negative, and the
    // loops then do nothing.
    const std::int64_t rows = std::min<std::int64_t>(std::int64_t(height) - y, dst.height);
    const std::int64_t columns = std::min<std::int64_t>(std::int64_t(width) - x, dst.width);
    std::uint16_t p[4];
    for (std::int64_t i = i0; i < rows; ++i) {
        for (std::int64_t j = j0; j < columns; ++j) {
            // Going through 16-bit RGBA allows any mix of formats and depths. An 8-bit sample
            // survives the round trip: 200 becomes 51400, and 51400 >> 8 is 200 again.
            getPixel16(int(x + j), int(y + i), p);
            dst.setPixel16(int(j), int(i), p);
        }
    }
}

void IntImage::paste(const IntImage& src, int x, int y) {
    // Rows are read and written in parallel, so pasting an image onto itself could read rows that
    // were already overwritten.
    QM_ASSERT(&src != this);
    if (!data || !src.data) return;
    const image_detail::Clip clip = image_detail::clipPlacement(*this, src, x, y);
    if (clip.rows <= 0 || clip.columns <= 0) return;
    const bool sameLayout = bitDepth == src.bitDepth && channels == src.channels;
    const std::size_t bytesPerSample = bitDepth == INT_IMG_16 ? 2 : 1;
    const std::size_t pixelBytes = std::size_t(channels) * bytesPerSample;
    parallelFor(clip.rows, [&](int r) {
        // The clip counts in source coordinates; adding x and y gives the matching destination
        // pixel.
        const int sy = clip.srcY + r;
        const int dy = sy + y;
        if (sameLayout) {
            // sampleIndex counts samples while getData8 steps in bytes, so the index is scaled:
            // sample 12 of a 16-bit image starts at byte 24.
            std::memcpy(getData8() + sampleIndex(clip.srcX + x, dy) * bytesPerSample,
                        src.getData8() + src.sampleIndex(clip.srcX, sy) * bytesPerSample,
                        std::size_t(clip.columns) * pixelBytes);
            return;
        }
        std::uint16_t p[4];
        for (int c = 0; c < clip.columns; ++c) {
            const int sx = clip.srcX + c;
            src.getPixel16(sx, sy, p);
            setPixel16(sx + x, dy, p);
        }
    });
}

void IntImage::resampleFrom(const IntImage& src) {
    QM_ASSERT(&src != this);
    if (!data || !src.data) return;
    if (width == src.width && height == src.height && bitDepth == src.bitDepth &&
        pixelFormat == src.pixelFormat) {
        std::memcpy(data, src.data, getByteCount());
        return;
    }
    // The scales are source pixels per destination pixel, above 1 when shrinking. The early return
    // on null buffers rules out a division by zero, since an image with a buffer has no zero side.
    const float sx = float(src.width) / float(width);
    const float sy = float(src.height) / float(height);
    // The source column under each destination column's centre, once per call.
    std::vector<int> columns(std::size_t(width), 0);
    // Shrinking 10 columns to 4 gives a scale of 2.5 and centres 1.25, 3.75, 6.25 and 8.75, so
    // columns 1, 3, 6 and 8 are taken. Enlarging 2 to 4 takes 0, 0, 1, 1. The minimum guards
    // against float rounding that reaches the source width.
    for (int i = 0; i < width; ++i)
        columns[std::size_t(i)] = std::min(int(float(i) * sx + sx / 2.0f), src.width - 1);
    const bool sameLayout = bitDepth == src.bitDepth && channels == src.channels;
    const std::size_t pixelBytes = std::size_t(channels) * (bitDepth == INT_IMG_16 ? 2 : 1);
    parallelFor(height, [&](int j) {
        const int row = std::min(int(float(j) * sy + sy / 2.0f), src.height - 1);
        if (sameLayout) {
            // pixelBytes divided by the channel count is the size of one sample, which turns the
            // sample index into a byte offset.
            std::uint8_t* d = getData8() + sampleIndex(0, j) * (pixelBytes / std::size_t(channels));
            const std::uint8_t* s =
                src.getData8() + src.sampleIndex(0, row) * (pixelBytes / std::size_t(channels));
            for (int i = 0; i < width; ++i, d += pixelBytes)
                std::memcpy(d, s + std::size_t(columns[std::size_t(i)]) * pixelBytes, pixelBytes);
            return;
        }
        std::uint16_t p[4];
        for (int i = 0; i < width; ++i) {
            src.getPixel16(columns[std::size_t(i)], row, p);
            setPixel16(i, j, p);
        }
    });
}

namespace {

// (x, y) through the matrix as a projective point, in double precision with W rounded to single
// precision; false when the result is not finite.
bool mapCorner(const Matrix4d& m, double x, double y, double& outX, double& outY) {
    // The point is the row vector (x, y, 0, 1), so the third row of the matrix plays no part and
    // elements 12 and 13 are the translation.
    const double X = x * m.m[0] + y * m.m[4] + m.m[12];
    const double Y = x * m.m[1] + y * m.m[5] + m.m[13];
    // A W of 0 makes the reciprocal infinite; the products are then infinite or NaN and the check
    // below reports the corner as unusable.
    const double reciprocal = 1.0 / double(float(x * m.m[3] + y * m.m[7] + m.m[15]));
    outX = X * reciprocal;
    outY = Y * reciprocal;
    return std::isfinite(outX) && std::isfinite(outY);
}

} // namespace

// Below this many pixels a transformed draw runs on the calling thread.
constexpr std::int64_t kSerialDrawPixels = 16384;

// Works backwards: the forward matrix only finds the box of destination pixels that may be
// touched, then each pixel in it goes through the inverse to pick one source pixel. Enlarging
// therefore leaves no gaps. Sampling is nearest, without filtering.
void IntImage::drawTransformed(const IntImage& src, const Matrix4d& matrix, float opacity) {
    QM_ASSERT(&src != this);
    if (!data || !src.data) return;
    for (double e : matrix.m)
        if (!std::isfinite(e)) return;
    Matrix4d inverse = matrix;
    // invert works on a copy, since the forward matrix is still needed for the corners. The
    // elements are checked again afterwards, because inverting a nearly singular matrix can
    // overflow even when every input is finite.
    if (!inverse.invert()) return;
    for (double e : inverse.m)
        if (!std::isfinite(e)) return;

    const PixelRect b = src.getOpaqueBounds();
    if (b.width <= 0 || b.height <= 0) return;
    // The box covers the visible pixels with a margin on every side, so that the last visible
    // row is drawn also when the source has transparent rows above its content. The near
    // margin is kept at the source's edge too: a turned or flipped source maps that edge to
    // the far side of the box, where its last column or row would otherwise fall outside.
    const double x0 = b.x - 1;
    const double y0 = b.y - 1;
    // The margin is one pixel on the near sides, three on the right and one at the bottom. Visible
    // columns 10 to 29 give x0 = 9 and x1 = 33; visible rows 5 to 12 give y0 = 4 and y1 = 14.
    const double x1 = x0 + b.width + 4;
    const double y1 = y0 + b.height + 2;
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    double lowX = 0, lowY = 0, highX = 0, highY = 0;
    bool finite = true;
    // Rotation, flipping or perspective can make any corner the extreme one, so all four are
    // mapped and the first seeds the limits.
    for (int k = 0; k < 4; ++k) {
        double cx = 0.0, cy = 0.0;
        if (!mapCorner(matrix, corners[k][0], corners[k][1], cx, cy)) finite = false;
        if (k == 0 || cx < lowX) lowX = cx;
        if (k == 0 || cx > highX) highX = cx;
        if (k == 0 || cy < lowY) lowY = cy;
        if (k == 0 || cy > highY) highY = cy;
    }
    // A corner beyond the horizon bounds nothing: every pixel is then mapped and checked.
    const int minX = finite ? std::max(checked::truncToInt(lowX), 0) : 0;
    const int minY = finite ? std::max(checked::truncToInt(lowY), 0) : 0;
    // The maxima are exclusive and clamped to the destination, as the minima are to 0. A box
    // wholly outside ends up with no width or height and is dropped by the test below.
    const int maxX = finite ? std::min(checked::truncToInt(highX), width) : width;
    const int maxY = finite ? std::min(checked::truncToInt(highY), height) : height;
    if (maxX - minX < 1 || maxY - minY < 1) return;

    const bool sourceAlpha = src.channels == 4;
    // Without perspective W is the same for every pixel, and so is its reciprocal.
    const double* inv = inverse.m;
    const bool affine = inv[3] == 0.0 && inv[7] == 0.0;
    // Used by the affine branch only; with perspective, W changes from pixel to pixel and
    // transformPointProjective handles it.
    const double reciprocal = 1.0 / double(float(inv[15]));
    const float srcWidth = float(src.width);
    const float srcHeight = float(src.height);
    auto drawRow = [&](int r) {
        const int j = minY + r;
        // The scratch pixels live inside the row body, so rows running on different threads do not
        // share them.
        std::uint16_t s[4], d[4];
        for (int i = minX; i < maxX; ++i) {
            Point2f p;
            if (affine) {
                p.x = float((i * inv[0] + j * inv[4] + inv[12]) * reciprocal);
                p.y = float((i * inv[1] + j * inv[5] + inv[13]) * reciprocal);
            } else {
                p = inverse.transformPointProjective(i, j);
            }
            // Also false for NaN; truncation toward zero makes -1 < p < 0 column or row 0.
            if (!(p.x > -1.0f && p.x < srcWidth && p.y > -1.0f && p.y < srcHeight)) continue;
            // The destination coordinates enter without a half-pixel offset, so the identity
            // matrix takes each pixel from the same position in the source.
            src.getPixel16(int(p.x), int(p.y), s);
            // A source without alpha replaces the destination pixel outright, with alpha at its
            // maximum; opacity plays no part on this path.
            if (!sourceAlpha) {
                setPixel16(i, j, s);
                continue;
            }
            const std::uint16_t a =
                checked::scaledToSample<std::uint16_t>(float(s[3]) * opacity, 65535.0);
            // Skipping here also protects the division below: with a above 0, o is at least l and
            // so never 0.
            if (a == 0) continue;
            // Full coverage needs no blending. Alpha is set explicitly because an opacity above 1
            // can saturate a lower source alpha: 40000 at opacity 2 reaches 65535.
            if (a == 65535) {
                s[3] = 65535;
                setPixel16(i, j, s);
                continue;
            }
            getPixel16(i, j, d);
            const float l = float(a) / 65535.0f;
            const float m = float(d[3]) / 65535.0f;
            const float keep = 1.0f - l;
            const float o = m * keep + l;
            // Colours are not premultiplied, so each is weighted by its own alpha and the sum is
            // divided by the resulting alpha o. With l and m both 0.5, o is 0.75, and the colour
            // is one third destination and two thirds source.
            for (int c = 0; c < 3; ++c)
                d[c] = checked::scaledToSample<std::uint16_t>(
                    (float(d[c]) * m * keep + float(s[c]) * l) / o, 65535.0);
            d[3] = checked::scaledToSample<std::uint16_t>(o * 65535.0f, 65535.0);
            setPixel16(i, j, d);
        }
    };
    // A small box costs less than handing its rows to other threads: callers that draw many
    // small sprites (the particles effect) would otherwise pay the dispatch per sprite.
    const std::int64_t boxPixels = std::int64_t(maxX - minX) * (maxY - minY);
    // The limit is exclusive: a 127 x 128 box has 16,256 pixels and stays on this thread, while
    // 128 x 128 reaches 16,384 and is split into rows.
    if (boxPixels < kSerialDrawPixels) {
        for (int r = 0; r < maxY - minY; ++r) drawRow(r);
        return;
    }
    parallelFor(maxY - minY, drawRow);
}

// composite: RGBA onto RGBA at one depth walks the buffers directly (intimage_composite.cpp
// holds the vector kernel of the 8-bit normal mode); everything else goes through 16 bits.
void IntImage::composite(const IntImage& src, int x, int y, int blendMode) {
    QM_ASSERT(&src != this);
    // An image placed below the bottom edge is dropped before the clip is computed; the other
    // misses show up as an empty clip.
    if (!data || !src.data || y >= height) return;
    const image_detail::Clip clip = image_detail::clipPlacement(*this, src, x, y);
    if (clip.rows <= 0 || clip.columns <= 0) return;
    // The direct path needs equal depths as well as alpha on both sides, because it reads both
    // buffers with one sample type. Both paths receive the same clip and the unclipped offset.
    if (pixelFormat == INT_IMG_RGBA && src.pixelFormat == INT_IMG_RGBA &&
        bitDepth == src.bitDepth) {
        image_detail::compositeDirect(*this, src, x, y, clip, blendMode);
        return;
    }
    image_detail::compositeGeneral(*this, src, x, y, clip, blendMode);
}
