// Mirror: the two parameter generations and their algorithms. Mode 2 places reflections through
// float matrices, so that the integer positions come out exactly as stored documents expect.
#include "core/imageeffect/imageeffectmirror.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/data/checked.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Copies pixels of an RGBA8 image onto their mirrored positions, with the mode set by setVersion()
// choosing both the parameter set and the algorithm. In mode 2 a source rectangle and one to three
// reflection matrices are derived from the axis, the rectangle is copied aside, and its pixels are
// pushed forward to their targets with scaled alpha. In the lower modes document halves are copied
// directly within the image, while layer axes work backwards, finding for each target pixel the
// one it reads through the layer matrix and its inverse. Both paths read the axis through
// axisIndex, so setVersion() has to run before apply(), as the constructor ensures.
const std::vector<std::string> kContentAxes = {
    "Document Left", "Document Right", "Document Top", "Document Bottom", "Document Top Left",
    "Content Left",  "Content Right",  "Content Top",  "Content Bottom",  "Content Top Left"};
// Both lists must keep the order of the Axis enum, because the chosen index is compared with its
// values.
const std::vector<std::string> kLayerAxes = {
    "Document Left", "Document Right", "Document Top", "Document Bottom", "Document Top Left",
    "Layer Left",    "Layer Right",    "Layer Top",    "Layer Bottom",    "Layer Top Left"};

// A reflection along x and/or y: scale by -1 first, then the translation by the constant.
MatrixOld reflection(bool alongX, std::int64_t cx, bool alongY, std::int64_t cy) {
    // With cx = 9, column 2 goes to -2 + 9 = 7. Translating first would negate the constant as
    // well and give -11.
    MatrixOld m;
    m.makeTranslation(alongX ? float(cx) : 0.0f, alongY ? float(cy) : 0.0f, 0.0f);
    MatrixOld flip;
    flip.makeScale(alongX ? -1.0f : 1.0f, alongY ? -1.0f : 1.0f, 1.0f);
    m.multiply(flip);
    return m;
}

// x0 (or y0) into 0..size-1 and the count into 0..size-x0, as the region is clamped.
void clampSpan(std::int64_t& start, std::int64_t& count, int size) {
    // The start is settled first because the limit of the count depends on it. On a width of 10, a
    // start of -5 with a count of 15 becomes 0 and 10.
    start = start < 0 ? 0 : std::min<std::int64_t>(start, size - 1);
    count = count < 0 ? 0 : std::min<std::int64_t>(count, size - start);
}

// trunc toward zero as a 64-bit integer; the spans below are clamped to the image right after.
std::int64_t truncTo64(double v) {
    return checked::truncToInt(v);
}

void copyPixel(IntImage& image, int toX, int toY, int fromX, int fromY) {
    std::uint8_t* data = image.getData8();
    // A pixel on the mirror line copies onto itself.
    std::memmove(data + image.sampleIndex(toX, toY), data + image.sampleIndex(fromX, fromY), 4);
}

} // namespace

ImageEffectMirror::ImageEffectMirror(bool enabled) : ImageEffect(enabled) {
    setVersion(2);
}

const char* ImageEffectMirror::getName() const {
    // Mode 0 keeps the plain name, although it shares the labels and the algorithm of mode 1.
    return mode == 1 ? "Mirror Asset" : "Mirror";
}

int ImageEffectMirror::getType() const {
    return EFFECT_MIRROR;
}

void ImageEffectMirror::setVersion(int v) {
    keyframes.clear();
    keyframes.push_back(EffectKeyframe{0, true, {}});
    mode = v;
    version = v;
    QMParameter axis("axis", "Mirror From");
    axis.initChoice(v > 1 ? kContentAxes : kLayerAxes, 0);
    // The count before the push is the position the new parameter will take, so each index has to
    // be read ahead of its push_back.
    axisIndex = getParameterCount();
    declared().push_back(axis);
    // The lower modes have no offset or opacity, and their indices are not reset here, so
    // offsetIndex and opacityIndex may be used only when mode is above 1.
    if (v <= 1) return;
    QMParameter offset("offset", "Offset");
    offset.initInt(0, false, false, 0, 0);
    offsetIndex = getParameterCount();
    declared().push_back(offset);
    QMParameter opacity("opacity", "Opacity");
    opacity.initDouble(1.0, true, true, 0.0, 1.0);
    opacity.displayHint = QMParameter::HINT_SLIDER;
    opacityIndex = getParameterCount();
    declared().push_back(opacity);
}

void ImageEffectMirror::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    if (mode > 1)
        applyContentMode(image, ctx.frame);
    else
        applyHalfMode(image, ctx);
}

void ImageEffectMirror::applyContentMode(IntImage& image, int frame) const {
    const std::optional<int> axis =
        effectutil::sanitizedChoice(getInterpolatedParameter(axisIndex, frame));
    if (!axis) return;
    const std::int64_t offset =
        effectutil::sanitizedInt(getInterpolatedParameter(offsetIndex, frame));
    const float q =
        float(effectutil::sanitizedDouble(getInterpolatedParameter(opacityIndex, frame), 1.0));
    // Moving the mirror line by half the offset moves the reflected pixels by the whole offset, so
    // source edges use m and the matrix constants use offset. With width 10 and offset 2, columns
    // 0..5 are the source and the constant is 11: column 5 lands on 6, and column 0 would land on
    // 11 and is skipped.
    const float m = float(offset) * 0.5f;
    const int width = image.getWidth();
    const int height = image.getHeight();

    std::int64_t x0 = 0, columns = width, y0 = 0, rows = height;
    std::vector<MatrixOld> reflections;
    const std::int64_t leftX = width - 1 + offset;
    const std::int64_t topY = height - 1 + offset;
    switch (*axis) {
    case MIRROR_DOCUMENT_LEFT:
        // Rounding up takes the middle column of an odd width into the source. At width 5 and
        // offset 0 the source is columns 0..2, and column 2 lands on itself, so its alpha is
        // scaled by the opacity too.
        columns = truncTo64(std::ceil(width * 0.5) + m);
        reflections = {reflection(true, leftX, false, 0)};
        break;
    case MIRROR_DOCUMENT_RIGHT:
        x0 = truncTo64(std::floor(width * 0.5) - m);
        columns = width - x0;
        reflections = {reflection(true, width - 1 - offset, false, 0)};
        break;
    case MIRROR_DOCUMENT_TOP:
        rows = truncTo64(std::ceil(height * 0.5) + m);
        reflections = {reflection(false, 0, true, topY)};
        break;
    case MIRROR_DOCUMENT_BOTTOM:
        y0 = truncTo64(std::floor(height * 0.5) - m);
        rows = height - y0;
        reflections = {reflection(false, 0, true, height - 1 - offset)};
        break;
    case MIRROR_DOCUMENT_TOP_LEFT:
        columns = truncTo64(std::ceil(width * 0.5) + m);
        rows = truncTo64(std::ceil(height * 0.5) + m);
        // The top left quarter is the only source, so it needs its own reflection for each of the
        // three other quarters: right, below and diagonal.
        reflections = {reflection(true, leftX, false, 0), reflection(false, 0, true, topY),
                       reflection(true, leftX, true, topY)};
        break;
    // The content axes reflect across the edge of the opaque bounds. An index outside the enum
    // also arrives here, but leaves the list of reflections empty, so no pixel is written.
    default: {
        const PixelRect c = image.getOpaqueBounds();
        x0 = c.x;
        y0 = c.y;
        columns = truncTo64(float(c.width) + m);
        rows = truncTo64(float(c.height) + m);
        // For content at x 2 with width 3 and no offset, rightOf is 9, so columns 4, 3, 2 land on
        // 5, 6, 7; leftOf is 3, so column 2 lands on 1. A positive offset moves the copy away from
        // the content.
        const std::int64_t rightOf = 2 * (std::int64_t(c.x) + c.width) - 1 + offset;
        const std::int64_t leftOf = 2 * std::int64_t(c.x) - 1 - offset;
        const std::int64_t below = 2 * (std::int64_t(c.y) + c.height) - 1 + offset;
        const std::int64_t above = 2 * std::int64_t(c.y) - 1 - offset;
        if (*axis == MIRROR_CONTENT_LEFT) reflections = {reflection(true, rightOf, false, 0)};
        if (*axis == MIRROR_CONTENT_RIGHT) reflections = {reflection(true, leftOf, false, 0)};
        if (*axis == MIRROR_CONTENT_TOP) reflections = {reflection(false, 0, true, below)};
        if (*axis == MIRROR_CONTENT_BOTTOM) reflections = {reflection(false, 0, true, above)};
        if (*axis == MIRROR_CONTENT_TOP_LEFT)
            reflections = {reflection(true, rightOf, false, 0), reflection(false, 0, true, below),
                           reflection(true, rightOf, true, below)};
        break;
    }
    }
    clampSpan(x0, columns, width);
    clampSpan(y0, rows, height);
    if (columns <= 0 || rows <= 0) return;

    // With a negative offset a content reflection can land on its own source; reading the
    // region as it was before any copy keeps the mirror clean and scales alpha only once.
    IntImage source(int(columns), int(rows), IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (source.isEmpty()) return;
    const std::size_t regionBytes = std::size_t(columns) * 4;
    parallelFor(int(rows), [&](int row) {
        std::memcpy(source.getData8() + source.sampleIndex(0, row),
                    image.getData8() + image.sampleIndex(int(x0), int(y0) + row), regionBytes);
    });
    const float fw = float(width);
    const float fh = float(height);
    for (const MatrixOld& r : reflections) {
        const float* e = r.m;
        // Each source row lands on one target row, so rows never share a target.
        parallelFor(int(rows), [&](int row) {
            const float y = float(y0 + row);
            const std::uint8_t* from = source.getData8() + source.sampleIndex(0, row);
            for (int column = 0; column < int(columns); ++column, from += 4) {
                const float x = float(x0 + column);
                // The point is taken at z = 1, hence the terms e[8] and e[9], which are 0 for
                // these scale and translation matrices.
                const float tx = x * e[0] + y * e[4] + e[8] + e[12];
                const float ty = x * e[1] + y * e[5] + e[9] + e[13];
                // The cast below truncates towards zero, so a target above -1 would count as 0;
                // the reflections give whole numbers, and -1 itself is rejected here.
                if (!(tx > -1.0f && tx < fw && ty > -1.0f && ty < fh)) continue;
                std::uint8_t* to = image.getData8() + image.sampleIndex(int(tx), int(ty));
                // The target is replaced, not blended, so transparent source pixels erase what was
                // there. An alpha of 200 at opacity 0.5 is stored as 100.
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = effectutil::saturateByte(float(from[3]) * q);
            }
        });
    }
}

// Modes 0 and 1 copy all four bytes unchanged, with no offset and no opacity.
void ImageEffectMirror::applyHalfMode(IntImage& image, const EffectRenderContext& ctx) const {
    const std::optional<int> axis =
        effectutil::sanitizedChoice(getInterpolatedParameter(axisIndex, ctx.frame));
    if (!axis) return;
    const int a = *axis;
    const int width = image.getWidth();
    const int height = image.getHeight();
    std::uint8_t* data = image.getData8();
    const std::size_t rowBytes = std::size_t(width) * 4;

    if (a == MIRROR_DOCUMENT_LEFT || a == MIRROR_DOCUMENT_TOP_LEFT) {
        parallelFor(height, [&](int y) {
            // Each row reads and writes only itself, so the rows can run in parallel. At width 5
            // the loop starts at column 2, which copies onto itself.
            for (int x = width / 2; x < width; ++x) copyPixel(image, x, y, width - 1 - x, y);
        });
    }
    if (a == MIRROR_DOCUMENT_RIGHT) {
        parallelFor(height, [&](int y) {
            for (int x = width / 2; x < width; ++x) copyPixel(image, width - 1 - x, y, x, y);
        });
    }
    // For the top left axis this has to follow the left to right copy: whole rows are copied, so
    // the bottom right quarter receives the half that was just filled.
    if (a == MIRROR_DOCUMENT_TOP || a == MIRROR_DOCUMENT_TOP_LEFT) {
        // Halving the height leaves out the middle row of an odd height, so memcpy never gets the
        // same row as source and target. At height 5, rows 0 and 1 go to 4 and 3.
        parallelFor(height / 2, [&](int y) {
            std::memcpy(data + std::size_t(height - 1 - y) * rowBytes,
                        data + std::size_t(y) * rowBytes, rowBytes);
        });
    }
    if (a == MIRROR_DOCUMENT_BOTTOM) {
        parallelFor(height / 2, [&](int y) {
            std::memcpy(data + std::size_t(y) * rowBytes,
                        data + std::size_t(height - 1 - y) * rowBytes, rowBytes);
        });
    }
    // The document axes are finished at this point; the rest needs the layer for its image area.
    if (a < MIRROR_CONTENT_LEFT || !ctx.layer) return;

    // Layer axes follow the layer's own centre lines through its matrix. A singular matrix maps
    // nothing back, so nothing is copied.
    MatrixOld inverse = ctx.layerMatrix;
    if (!inverse.invert()) return;
    const Point3f low = ctx.layer->getKeyImageAreaMin();
    const Point3f high = ctx.layer->getKeyImageAreaMax();
    const float cx = (low.x + high.x) * 0.5f;
    const float cy = (low.y + high.y) * 0.5f;
    const float fw = float(width);
    const float fh = float(height);
    // In place and in order: a copy may read a pixel an earlier copy of the pass wrote.
    auto pass = [&](auto inside, auto mirrored) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The pixel's centre is taken into layer space, mirrored there and brought back
                // through the layer matrix, so the mirror line follows a rotated or scaled layer.
                const Point2f l = inverse.transformPoint(Point2f{x + 0.5f, y + 0.5f});
                if (!inside(l)) continue;
                const Point2f back = ctx.layerMatrix.transformPoint(mirrored(l));
                if (!(back.x > -1.0f && back.x < fw && back.y > -1.0f && back.y < fh)) continue;
                copyPixel(image, x, y, int(back.x), int(back.y));
            }
        }
    };
    if (a == 5 || a == 6 || a == 9) {
        pass(
            [&](Point2f l) {
                // This selects the half that is written, opposite to the side the axis names. With
                // the area from 0 to 10, axis 5 fills a point at x 7.5 from 10 - 7.5 = 2.5.
                const bool inX = a == 6 ? (low.x <= l.x && l.x <= cx) : (cx <= l.x && l.x < high.x);
                return inX && low.y <= l.y && l.y < high.y;
            },
            [&](Point2f l) {
                return Point2f{low.x + high.x - l.x, l.y};
            });
    }
    // Axis 9 runs this pass after the horizontal one, so the lower half reads an upper half that
    // is already mirrored.
    if (a == 7 || a == 8 || a == 9) {
        pass(
            [&](Point2f l) {
                const bool inY = a == 8 ? (low.y <= l.y && l.y <= cy) : (cy <= l.y && l.y < high.y);
                return low.x <= l.x && l.x < high.x && inY;
            },
            [&](Point2f l) {
                return Point2f{l.x, low.y + high.y - l.y};
            });
    }
}
