// IntImage, the one raster type: a packed buffer of 8- or 16-bit RGBA, RGB or grey samples with
// the copies, conversions, resampling, transformed drawing and compositing every renderer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct QMDoubleColor;
struct Point3f;
struct Matrix4d;

// A rectangle of pixels; the visible-pixel bounds of an image.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

class IntImage {
public:
    enum BitDepth { INT_IMG_8 = 0, INT_IMG_16 = 1 };
    enum PixelFormat { INT_IMG_RGBA = 0, INT_IMG_RGB = 1, INT_IMG_MONO = 2 };

    // Empty: 0 x 0, 8-bit, RGB, no buffer.
    IntImage();
    // Samples are undefined until written; the image is empty when create fails.
    IntImage(int width, int height, int pixelFormat, int bitDepth);
    IntImage(const IntImage& other);
    IntImage(IntImage&& other) noexcept;
    ~IntImage();
    // Deep copy; a failed allocation leaves this image empty.
    IntImage& operator=(const IntImage& other);
    IntImage& operator=(IntImage&& other) noexcept;

    // Storage. Sizes come from files, so these fail (leaving a 0 x 0 image without a buffer and
    // returning false) when a side is not positive or exceeds 65,536, the buffer would exceed
    // 4 GiB, the depth is unknown or the allocation fails. Samples are undefined afterwards.
    bool create(int width, int height, int pixelFormat, int bitDepth);
    // Nothing (true) when the size is unchanged; keeps format and depth.
    bool setSize(int width, int height);
    // Nothing (true) when all four values are unchanged.
    bool reallocate(int width, int height, int pixelFormat, int bitDepth);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getChannels() const { return channels; }
    int getColorChannels() const { return colorChannels; }
    int getBitDepth() const { return bitDepth; }
    int getPixelFormat() const { return pixelFormat; }
    // The sample buffer (uint8 or uint16 samples), null when the image is empty.
    void* getData() { return data; }
    const void* getData() const { return data; }
    std::uint8_t* getData8() { return static_cast<std::uint8_t*>(data); }
    const std::uint8_t* getData8() const { return static_cast<const std::uint8_t*>(data); }
    std::uint16_t* getData16() { return static_cast<std::uint16_t*>(data); }
    const std::uint16_t* getData16() const { return static_cast<const std::uint16_t*>(data); }
    bool isEmpty() const { return data == nullptr; }
    // width x height x channels, in 64 bits.
    std::size_t getSampleCount() const;
    std::size_t getByteCount() const;
    // Index of channel 0 of pixel (x, y) in the sample buffer.
    std::size_t sampleIndex(int x, int y) const {
        return (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels);
    }

    // Pixel access; (x, y) must lie inside the image (not checked). Reads give alpha at its
    // maximum for formats without alpha and the grey in R, G, B for MONO; writes into RGB drop
    // alpha and into MONO keep R only.
    inline void getPixel8(int x, int y, std::uint8_t out[4]) const;
    inline void getPixel16(int x, int y, std::uint16_t out[4]) const;
    inline void setPixel(int x, int y, const std::uint8_t rgba[4]);
    inline void setPixel16(int x, int y, const std::uint16_t rgba[4]);
    // Every channel from r, g, b, a on the 0..1 scale, saturated.
    void setPixelFromDoubles(int x, int y, const QMDoubleColor& color);
    // The colour channels only; alpha is untouched.
    void setColorFromDoubles(int x, int y, const QMDoubleColor& color);

    // Whole-image operations; each clips and does nothing on an empty image.
    void fill(const QMDoubleColor& color, bool colorOnly = false);
    void clearAlpha();
    // alpha = trunc(alpha x factor) in single precision, saturated; RGBA images only.
    void multiplyAlpha(float factor);
    void mirrorHorizontally();
    // The smallest rectangle holding every pixel whose alpha is not 0; the whole image when it
    // has no alpha; {0, 0, 0, 0} when nothing is visible.
    PixelRect getOpaqueBounds() const;
    // This image becomes a copy of src at src's size, adopting or keeping format and depth.
    // Samples it re-creates but does not copy get colour 0 and alpha at its maximum. False when
    // the buffer could not be created (the image is then empty).
    bool copyFrom(const IntImage& src, bool adoptFormat, bool adoptDepth);
    // The region of this image at (x, y) into dst at (0, 0), as much as lies in both.
    void copyRegionTo(IntImage& dst, int x, int y) const;
    // src with its top-left corner at (x, y); what falls outside is dropped.
    void paste(const IntImage& src, int x, int y);
    // Nearest-neighbour fill of this whole image (size, format and depth kept) from src.
    void resampleFrom(const IntImage& src);
    // src through the matrix (row vectors times matrix, projective) scaled by opacity. A
    // singular or non-finite matrix draws nothing.
    void drawTransformed(const IntImage& src, const Matrix4d& matrix, float opacity);
    // src onto this image at (x, y) with a BlendMode. Opacity enters through
    // src.multiplyAlpha beforehand. src must not be this image.
    void composite(const IntImage& src, int x, int y, int blendMode);

    // Painters defined with the drawing primitives.
    void distanceTransform(std::vector<float>& out, bool invert, int threshold) const;
    void floodFill(int x, int y, const QMDoubleColor& color);
    void drawPolyline(const std::vector<Point3f>& points, const QMDoubleColor& color, float radius,
                      int mode);
    void fillRect(int x, int y, int width, int height, const QMDoubleColor& color, int mode);
    void drawSoftEllipse(int cx, int cy, const QMDoubleColor& color, float rx, float ry,
                         float hardness, int mode);

private:
    void release();

    int width = 0;
    int height = 0;
    int channels = 0;
    int colorChannels = 0;
    void* data = nullptr;
    int bitDepth = INT_IMG_8;
    int pixelFormat = INT_IMG_RGB;
};

inline void IntImage::getPixel8(int x, int y, std::uint8_t out[4]) const {
    const std::size_t i = sampleIndex(x, y);
    if (bitDepth == INT_IMG_8) {
        const std::uint8_t* p = getData8() + i;
        if (channels == 1) {
            out[0] = out[1] = out[2] = p[0];
            out[3] = 255;
            return;
        }
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = channels == 4 ? p[3] : 255;
        return;
    }
    const std::uint16_t* p = getData16() + i;
    if (channels == 1) {
        out[0] = out[1] = out[2] = std::uint8_t(p[0] >> 8);
        out[3] = 255;
        return;
    }
    out[0] = std::uint8_t(p[0] >> 8);
    out[1] = std::uint8_t(p[1] >> 8);
    out[2] = std::uint8_t(p[2] >> 8);
    out[3] = channels == 4 ? std::uint8_t(p[3] >> 8) : 255;
}

inline void IntImage::getPixel16(int x, int y, std::uint16_t out[4]) const {
    const std::size_t i = sampleIndex(x, y);
    if (bitDepth == INT_IMG_8) {
        const std::uint8_t* p = getData8() + i;
        if (channels == 1) {
            out[0] = out[1] = out[2] = std::uint16_t(p[0] * 257);
            out[3] = 65535;
            return;
        }
        out[0] = std::uint16_t(p[0] * 257);
        out[1] = std::uint16_t(p[1] * 257);
        out[2] = std::uint16_t(p[2] * 257);
        out[3] = channels == 4 ? std::uint16_t(p[3] * 257) : 65535;
        return;
    }
    const std::uint16_t* p = getData16() + i;
    if (channels == 1) {
        out[0] = out[1] = out[2] = p[0];
        out[3] = 65535;
        return;
    }
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = channels == 4 ? p[3] : 65535;
}

inline void IntImage::setPixel(int x, int y, const std::uint8_t rgba[4]) {
    const std::size_t i = sampleIndex(x, y);
    if (bitDepth == INT_IMG_8) {
        std::uint8_t* p = getData8() + i;
        for (int c = 0; c < channels; ++c) p[c] = rgba[c];
        return;
    }
    std::uint16_t* p = getData16() + i;
    for (int c = 0; c < channels; ++c) p[c] = std::uint16_t(rgba[c] * 257);
}

inline void IntImage::setPixel16(int x, int y, const std::uint16_t rgba[4]) {
    const std::size_t i = sampleIndex(x, y);
    if (bitDepth == INT_IMG_8) {
        std::uint8_t* p = getData8() + i;
        for (int c = 0; c < channels; ++c) p[c] = std::uint8_t(rgba[c] >> 8);
        return;
    }
    std::uint16_t* p = getData16() + i;
    for (int c = 0; c < channels; ++c) p[c] = rgba[c];
}
