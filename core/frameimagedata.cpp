// Bitmap frame data: bounds scanning, compaction and expansion, cloning, and the nearest-pixel
// drawing through the inverse of a layer matrix that every render runs per layer.
#include "core/frameimagedata.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// draw() copies raw 4-byte pixels, so both images must pass this test before their bytes are
// touched.
bool isRgba8(const IntImage& image) {
    return image.getPixelFormat() == IntImage::INT_IMG_RGBA &&
           image.getBitDepth() == IntImage::INT_IMG_8 && image.getChannels() == 4;
}

bool allFinite(const MatrixOld& matrix) {
    for (float v : matrix.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// floor(v) + shift clamped into 0 .. limit - 1, computed in double so that no huge value is
// converted to int.
int clampedFloor(double v, double shift, int limit) {
    // The limit must be at least 1, which draw() ensures by returning early on an empty target.
    // With limit 100, v = -3.2 and shift -1 give -5, clamped to 0; v = 250.7 and shift 1 give 251,
    // clamped to 99.
    return static_cast<int>(checked::clamp(std::floor(v) + shift, 0.0, double(limit - 1)));
}

} // namespace

FrameImageDataBitmap::FrameImageDataBitmap() = default;

FrameImageDataBitmap::FrameImageDataBitmap(const IntImage& image)
    : fullImage(std::make_unique<IntImage>(image)) {
    updateContentBounds();
}

FrameImageDataBitmap::~FrameImageDataBitmap() = default;

// Bounds are rescanned for a full image, so bounds widened by the stroke code are not carried
// over. For a compacted one they are copied, because updateContentBounds() does nothing without a
// full image. A blank copy of a compacted image keeps only the full size, format and depth. With
// neither image set, the result is a fresh empty object.
std::unique_ptr<FrameImageData> FrameImageDataBitmap::clone(bool copyContent) const {
    auto copy = std::make_unique<FrameImageDataBitmap>();
    if (fullImage) {
        copy->fullImage = std::make_unique<IntImage>(*fullImage);
        if (!copyContent) copy->fullImage->fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
        copy->updateContentBounds();
    } else if (compactedImage) {
        if (copyContent) {
            copy->compactedImage = std::make_unique<IntImage>(*compactedImage);
            copy->originX = originX;
            copy->originY = originY;
            copy->fullWidth = fullWidth;
            copy->fullHeight = fullHeight;
            copy->minX = minX;
            copy->maxX = maxX;
            copy->minY = minY;
            copy->maxY = maxY;
        } else {
            copy->makeEmpty(fullWidth, fullHeight, compactedImage->getPixelFormat(),
                            compactedImage->getBitDepth());
        }
    }
    return copy;
}

void FrameImageDataBitmap::updateContentBounds() {
    if (!fullImage) return;
    const PixelRect b = fullImage->getOpaqueBounds();
    if (b.width <= 0 || b.height <= 0) {
        minX = maxX = minY = maxY = -1;
        return;
    }
    // The rectangle's width becomes an inclusive maximum: x = 3 with width 5 gives minX = 3 and
    // maxX = 7.
    minX = b.x;
    maxX = b.x + b.width - 1;
    minY = b.y;
    maxY = b.y + b.height - 1;
}

void FrameImageDataBitmap::compact() {
    if (compactedImage || !fullImage) return;
    // The stored bounds may be wider than the visible pixels after painting, so they are scanned
    // again before they decide the crop.
    updateContentBounds();
    const int width = fullImage->getWidth();
    const int height = fullImage->getHeight();
    if (!hasContent()) {
        makeEmpty(width, height, fullImage->getPixelFormat(), fullImage->getBitDepth());
        return;
    }
    // Content that reaches all four edges leaves nothing to crop, so the image stays full and
    // isCompacted() remains false after this call.
    if (minX == 0 && maxX >= width - 1 && minY == 0 && maxY >= height - 1) return;
    auto cropped = std::make_unique<IntImage>(
        maxX - minX + 1, maxY - minY + 1, fullImage->getPixelFormat(), fullImage->getBitDepth());
    // Without memory for the crop the layer simply stays expanded.
    if (cropped->isEmpty()) return;
    // The negative offset moves the pixel at (minX, minY) to (0, 0) of the crop. Bounds 10..19
    // give a crop 10 wide, with column 10 landing in column 0. The full image is released only
    // after this paste.
    cropped->paste(*fullImage, -minX, -minY);
    originX = minX;
    originY = minY;
    fullWidth = width;
    fullHeight = height;
    fullImage.reset();
    compactedImage = std::move(cropped);
}

void FrameImageDataBitmap::expand() {
    if (!compactedImage) return;
    auto full = std::make_unique<IntImage>(fullWidth, fullHeight, compactedImage->getPixelFormat(),
                                           compactedImage->getBitDepth());
    // If the full image cannot be allocated, the compacted one stays in place with its pixels, so
    // callers can still find the object compacted afterwards.
    if (full->isEmpty()) return;
    // The paste covers only the cropped rectangle; the fill makes everything around it
    // transparent.
    full->fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    full->paste(*compactedImage, originX, originY);
    fullImage = std::move(full);
    compactedImage.reset();
    originX = originY = -1;
    fullWidth = fullHeight = -1;
}

// Format and depth come by value because callers read them from an image that this method may
// release. The maxima of -1 make hasContent() false and let draw() return early, although the
// minima are 0.
void FrameImageDataBitmap::makeEmpty(int width, int height, int format, int depth) {
    compactedImage = std::make_unique<IntImage>(1, 1, format, depth);
    compactedImage->fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    originX = originY = 0;
    fullWidth = width;
    fullHeight = height;
    fullImage.reset();
    minX = 0;
    maxX = -1;
    minY = 0;
    maxY = -1;
}

// Reports the full size in either state, so compaction does not change the area that callers see.
Point3f FrameImageDataBitmap::getAreaMax() const {
    if (fullImage) return {float(fullImage->getWidth()), float(fullImage->getHeight()), 0.0f};
    if (compactedImage) return {float(fullWidth), float(fullHeight), 0.0f};
    return {};
}

bool FrameImageDataBitmap::hasContent() const {
    return minX >= 0 && maxX >= 0 && minY >= 0 && maxY >= 0;
}

Point3f FrameImageDataBitmap::getContentMin() const {
    return {float(minX), float(minY), 0.0f};
}

Point3f FrameImageDataBitmap::getContentMax() const {
    // This test must come before the + 1 below, which would turn the empty marker -1 into a
    // plausible edge at 0. Otherwise the result is the exclusive edge: pixels 10..19 give 20.
    if (maxX < 0 || maxY < 0) return {-1.0f, -1.0f, 0.0f};
    return {float(maxX + 1), float(maxY + 1), 0.0f};
}

// The centre of the whole area, not of the visible content.
Point3f FrameImageDataBitmap::getCentre() const {
    const Point3f size = getAreaMax();
    return {size.x * 0.5f, size.y * 0.5f, 0.0f};
}

// Maps the content corners forward to find the target pixels worth visiting, then maps each of
// those back through the inverse to pick one source pixel. Bounds are in full-image coordinates in
// both states.
void FrameImageDataBitmap::draw(IntImage* target, const MatrixOld* matrix) const {
    const IntImage* source = fullImage ? fullImage.get() : compactedImage.get();
    if (!source || source->isEmpty() || !target || target->isEmpty()) return;
    if (minX < 0 || maxX < 0 || minY < 0 || maxY < 0) return;
    if (!isRgba8(*source) || !isRgba8(*target)) return;

    MatrixOld inverse = matrix ? *matrix : MatrixOld();
    // A matrix that cannot be inverted draws nothing. The second finiteness check catches an
    // inverse that overflowed although the input was finite.
    if (!allFinite(inverse) || !inverse.invert() || !allFinite(inverse)) return;
    // The footprint is taken from the inverse inverted again, so it follows the same matrix that
    // the sampling uses.
    MatrixOld forward = inverse;
    if (!forward.invert()) return;

    const int targetWidth = target->getWidth();
    const int targetHeight = target->getHeight();
    const float cornerX[2] = {float(minX), float(maxX + 1)};
    const float cornerY[2] = {float(minY), float(maxY + 1)};
    double x0 = targetWidth, y0 = targetHeight, x1 = -1.0, y1 = -1.0;
    for (float cy : cornerY) {
        for (float cx : cornerX) {
            const Point2f p = forward.transformPoint(Point2f{cx, cy});
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            x0 = std::min(x0, double(p.x));
            x1 = std::max(x1, double(p.x));
            y0 = std::min(y0, double(p.y));
            y1 = std::max(y1, double(p.y));
        }
    }
    // One extra pixel on each side absorbs rounding: corners at 15.5 and 19.5 give columns 14..20
    // in a wide enough target. Content wholly outside still leaves one edge column or row, whose
    // samples the source test rejects.
    const int column0 = clampedFloor(x0, -1.0, targetWidth);
    const int column1 = clampedFloor(x1, 1.0, targetWidth);
    const int row0 = clampedFloor(y0, -1.0, targetHeight);
    const int row1 = clampedFloor(y1, 1.0, targetHeight);

    // The source rectangle a sample may come from: the content bounds, cut to the pixels the
    // image really has (the stroke code widens the bounds beyond a compacted image).
    const float boundX0 = float(minX), boundX1 = float(maxX + 1);
    const float boundY0 = float(minY), boundY1 = float(maxY + 1);
    // Bounds and samples use full-image coordinates, while compacted pixels start at the origin.
    // With originX = 10, a sample at 12.4 reads local column 2.
    const float shiftX = compactedImage ? float(originX) : 0.0f;
    const float shiftY = compactedImage ? float(originY) : 0.0f;
    const float sourceWidth = float(source->getWidth());
    const float sourceHeight = float(source->getHeight());
    const std::uint8_t* sourcePixels = source->getData8();
    const std::size_t sourceStride = std::size_t(source->getWidth()) * 4;
    std::uint8_t* targetPixels = target->getData8();
    const std::size_t targetStride = std::size_t(targetWidth) * 4;
    const float* m = inverse.m;

    // Each index writes only its own target row and the source is only read, so the rows need no
    // locking.
    parallelFor(row1 - row0 + 1, [&](int index) {
        const int row = row0 + index;
        const float cy = float(row) + 0.5f;
        std::uint8_t* out = targetPixels + std::size_t(row) * targetStride;
        for (int column = column0; column <= column1; ++column) {
            // Sampling at the pixel centre keeps an unscaled copy exact: under the identity,
            // column 7 samples 7.5 and truncates to 7, with half a pixel to spare against
            // rounding.
            const float cx = float(column) + 0.5f;
            const float sx = cx * m[0] + cy * m[4] + m[12];
            const float sy = cx * m[1] + cy * m[5] + m[13];
            // Written as a negated conjunction so that a NaN coordinate is skipped too.
            if (!(sx >= boundX0 && sx < boundX1 && sy >= boundY0 && sy < boundY1)) continue;
            const float lx = sx - shiftX;
            const float ly = sy - shiftY;
            // Keeps the byte offsets below inside the source image. As lx and ly are not negative
            // here, the int conversion equals floor.
            if (!(lx >= 0.0f && lx < sourceWidth && ly >= 0.0f && ly < sourceHeight)) continue;
            const std::uint8_t* in =
                sourcePixels + std::size_t(int(ly)) * sourceStride + std::size_t(int(lx)) * 4;
            // Fully transparent pixels leave the target as it was; any other pixel replaces all
            // four bytes without blending, so a source alpha of 128 becomes the target's alpha.
            if (in[3] == 0) continue;
            std::memcpy(out + std::size_t(column) * 4, in, 4);
        }
    });
}
