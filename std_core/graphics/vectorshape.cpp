// Vector shapes: SVG import into curves, the hard-edged rasteriser over the coverage filler, the
// one-pixel outline and tweening.
#include "std_core/graphics/vectorshape.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/coveragefiller.h"
#include "std_core/graphics/drawing.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/svgrecords.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Each byte becomes a fraction of 255, so 0x80ff0000 gives red 0, green 0, blue 1 and alpha
// 128/255, about 0.502.
QMDoubleColor colorFromPacked(std::uint32_t c) {
    return {(c & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, ((c >> 16) & 0xff) / 255.0,
            ((c >> 24) & 0xff) / 255.0};
}

// A gradient paints as the mean of its stops' colours, opaque.
QMDoubleColor colorOfPaint(const SvgPaintRec& paint) {
    // A gradient without stops leaves the switch and returns transparent black, which also avoids
    // dividing by a zero stop count. loadSvgShapes still marks such a shape as filled, because it
    // looks at the paint type and not at the colour.
    switch (paint.type) {
    case SVG_PAINT_COLOR:
        return colorFromPacked(paint.color);
    case SVG_PAINT_LINEAR_GRADIENT:
    case SVG_PAINT_RADIAL_GRADIENT: {
        if (paint.stopColors.empty()) break;
        double r = 0.0, g = 0.0, b = 0.0;
        for (std::uint32_t c : paint.stopColors) {
            r += (c & 0xff) / 255.0;
            g += ((c >> 8) & 0xff) / 255.0;
            b += ((c >> 16) & 0xff) / 255.0;
        }
        const double n = double(paint.stopColors.size());
        return {r / n, g / n, b / n, 1.0};
    }
    case SVG_PAINT_NONE:
        break;
    }
    return {0.0, 0.0, 0.0, 0.0};
}

// Seeks to the end to learn the size, so an oversized file is refused before memory is reserved
// for it. A failed tellg gives -1 and is refused too. An empty file succeeds with an empty string;
// a short read fails.
bool readWholeFile(const char* path, std::string& out) {
    if (!path) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > svglimits::kMaxFileBytes) return false;
    in.seekg(0, std::ios::beg);
    out.resize(std::size_t(size));
    if (size > 0) in.read(out.data(), size);
    return bool(in) && in.gcount() == size;
}

// The order red, green, blue, alpha is the byte order of an 8-bit RGBA pixel, which lets
// drawOutline copy the four bytes straight into a row.
Bytes colorBytes(const QMDoubleColor& c) {
    return {checked::unitToSample<std::uint8_t>(c.r, 255.0),
            checked::unitToSample<std::uint8_t>(c.g, 255.0),
            checked::unitToSample<std::uint8_t>(c.b, 255.0),
            checked::unitToSample<std::uint8_t>(c.a, 255.0)};
}

// curveFromSvgPath relies on this to keep zero-length handles out of its division.
bool threeDifferent(Point2f a, Point2f b, Point2f c) {
    return a != b && a != c && b != c;
}

// The fill path of a curve: node 0 and its out-handle, then in-handle, position and out-handle of
// each later node (no out-handle after the end of an open curve); a closed curve ends with the
// closing segment into node 0 and a zero-length segment at node 0.
SvgPathRec pathFromCurve(const Curve& curve) {
    SvgPathRec path;
    const std::size_t n = curve.nodes.size();
    if (n == 0) return path;
    const bool closed = curve.isClosed();
    auto add = [&path](Point2f p) {
        path.pts.push_back(p.x);
        path.pts.push_back(p.y);
    };
    // An upper bound: a closed curve of n nodes yields 3n + 4 points, and an open one of two or
    // more yields 3n - 2. Two closed nodes give 10 points, which is a start and three segments.
    path.pts.reserve((3 * n + 5) * 2);
    add(curve.nodes[0].pos);
    add(curve.nodes[0].outhandle);
    for (std::size_t k = 1; k < n; ++k) {
        add(curve.nodes[k].inhandle);
        add(curve.nodes[k].pos);
        // An out-handle here would begin a segment with no end point, so the last node of an open
        // curve adds none and the count stays at one plus a multiple of three.
        if (closed || k + 1 < n) add(curve.nodes[k].outhandle);
    }
    if (closed) {
        add(curve.nodes[0].inhandle);
        for (int i = 0; i < 4; ++i) add(curve.nodes[0].pos);
    }
    path.closed = closed;
    return path;
}

// A rectangle of target pixels. Its sizes can be negative after clipping, so test empty() before
// creating an image from it.
struct Window {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Both corners are inclusive, hence the + 1. In an image 8 wide, 10 to 12 clips to 10 to 7, a
// width of -2, which empty() reports as nothing to draw.
Window clipWindow(int x0, int y0, int x1, int y1, int width, int height) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Scratch pixels of a shape that are not in its window are transparent black, which leaves the
// target unchanged when composited, so only the window is built and composited.
void compositeWindow(IntImage& target, IntImage& window, int x, int y, float opacity) {
    // This changes the window's own pixels, so callers pass a scratch image they no longer need.
    if (opacity != 1.0f) window.multiplyAlpha(opacity);
    target.composite(window, x, y, BLEND_NORMAL);
}

// Turns coverage into pixels that are either transparent or the full fill colour, outlines them,
// then composites the result. The shape must have at least one curve, since the fallback at the
// end takes curves.back(); rasterizeInto skips shapes without any.
void drawFilledShape(IntImage& target, const VectorShape& shape) {
    const int width = target.getWidth(), height = target.getHeight();
    std::vector<SvgPathRec> paths;
    paths.reserve(shape.curves.size());
    for (const Curve& c : shape.curves)
        if (!c.nodes.empty()) paths.push_back(pathFromCurve(c));

    const Bytes fill = colorBytes(shape.fillcolor);
    const int m = fill[3];
    // Halving the fill alpha puts the cut at about half cover whatever the alpha. With m = 255 the
    // threshold is 127, and with m = 128 it is 64; in both cases a cover of 127 passes and 126
    // does not.
    const int threshold = m / 2;
    CoverageMap coverage;
    if (shape.isfilled) coverage = fillCoverage(paths, shape.fillRule, width, height);

    // With a threshold of 0 every pixel of the image takes the fill colour at alpha M.
    Window w;
    if (threshold == 0) {
        w = {0, 0, width, height};
    } else if (!coverage.cover.empty()) {
        // The outline is painted on transparent pixels beside the fill, so the scratch needs one
        // more pixel on each side to hold it. Coverage from x = 10 with width 5 then gives a
        // window from 9 to 15.
        const int margin = shape.hasstroke ? 1 : 0;
        w = clipWindow(coverage.x - margin, coverage.y - margin,
                       coverage.x + coverage.width - 1 + margin,
                       coverage.y + coverage.height - 1 + margin, width, height);
    }

    bool visible = false;
    IntImage scratch;
    if (!w.empty() &&
        scratch.create(w.width, w.height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) {
        std::uint8_t* data = scratch.getData8();
        for (int y = 0; y < w.height; ++y) {
            std::uint8_t* p = data + scratch.sampleIndex(0, y);
            for (int x = 0; x < w.width; ++x, p += 4) {
                const int cover = coverage.at(w.x + x, w.y + y);
                // The filler's alpha is its cover scaled by the fill alpha, rounded.
                const int alpha = (cover * m + 127) / 255;
                if (alpha < threshold) {
                    // Partly covered pixels below the threshold keep the fill's colour but get
                    // alpha 0, so drawOutline, which tests alpha alone, treats them as outside the
                    // shape.
                    const bool touched = cover > 0;
                    p[0] = touched ? fill[0] : 0;
                    p[1] = touched ? fill[1] : 0;
                    p[2] = touched ? fill[2] : 0;
                    p[3] = 0;
                } else {
                    p[0] = fill[0];
                    p[1] = fill[1];
                    p[2] = fill[2];
                    p[3] = std::uint8_t(m);
                    // A fill alpha of 0 passes its own threshold of 0, so this test is what keeps
                    // a fully transparent fill from counting as visible and sends a stroked shape
                    // to the single-pixel case.
                    visible = visible || m > 0;
                }
            }
        }
    }

    // The outline goes in before the opacity is applied, so fill and outline are faded together,
    // once.
    if (shape.hasstroke && visible) drawOutline(&scratch, shape.strokecolor);
    if (visible) compositeWindow(target, scratch, w.x, w.y, shape.opacity);
    if (!shape.hasstroke || visible) return;

    // Nothing visible: the stroke is the one pixel at the last node of the last curve.
    const Curve& last = shape.curves.back();
    if (last.nodes.empty()) return;
    const Point2f p = last.nodes.back().pos;
    const int px = checked::truncToInt(p.x), py = checked::truncToInt(p.y);
    // Finiteness is tested on the original coordinates, because the converted integers cannot show
    // whether they came from an infinity or a NaN.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || px < 0 || py < 0 || px >= width ||
        py >= height)
        return;
    IntImage dot;
    if (!dot.create(1, 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return;
    dot.setPixelFromDoubles(0, 0, shape.strokecolor);
    compositeWindow(target, dot, px, py, shape.opacity);
}

// Every pixel the outlines can reach: the control points' bounds, floored, with a margin for
// the rounding of sampled points; the whole image when a coordinate is not finite.
Window outlineWindow(const VectorShape& shape, int width, int height) {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const Curve& c : shape.curves)
        for (const CurveNode& n : c.nodes)
            for (Point2f p : {n.pos, n.inhandle, n.outhandle}) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {0, 0, width, height};
                // The first point replaces the initial zeros; otherwise the box would always
                // stretch to the origin.
                minX = any ? std::min<double>(minX, p.x) : p.x;
                minY = any ? std::min<double>(minY, p.y) : p.y;
                maxX = any ? std::max<double>(maxX, p.x) : p.x;
                maxY = any ? std::max<double>(maxY, p.y) : p.y;
                any = true;
            }
    if (!any) return {};
    // Clamping first keeps the conversion to int in range for huge coordinates, yet leaves distant
    // curves outside. For a width of 100, x = 1000 becomes 104, then 102 after the margin, and
    // clips to an empty window; x = -1000 becomes -4, then -2, and does too.
    auto floorIn = [](double v, int limit) {
        return int(std::floor(std::clamp(v, -4.0, double(limit) + 4.0)));
    };
    return clipWindow(floorIn(minX, width) - 2, floorIn(minY, height) - 2, floorIn(maxX, width) + 2,
                      floorIn(maxY, height) + 2, width, height);
}

// The outline is drawn on an image of the target's size (curve outlines depend on it), cleared
// only where it can draw, and that part is composited.
void drawStrokeOnlyShape(IntImage& target, IntImage& scratch, const VectorShape& shape) {
    const int width = target.getWidth(), height = target.getHeight();
    const Window w = outlineWindow(shape, width, height);
    if (w.empty()) return;
    // The scratch is kept between shapes and recreated only when the size differs. Pixels outside
    // the current window may still hold an earlier shape's outline, so nothing beyond the window
    // may be read from it.
    if (scratch.getWidth() != width || scratch.getHeight() != height) {
        if (!scratch.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return;
    }
    std::uint8_t* data = scratch.getData8();
    for (int y = w.y; y < w.y + w.height; ++y)
        std::memset(data + scratch.sampleIndex(w.x, y), 0, std::size_t(w.width) * 4);
    for (const Curve& c : shape.curves) drawCurvePixels(scratch, c, shape.strokecolor);

    IntImage part;
    if (!part.create(w.width, w.height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return;
    // Copied row by row because the two images have different row lengths.
    for (int y = 0; y < w.height; ++y)
        std::memcpy(part.getData8() + part.sampleIndex(0, y),
                    data + scratch.sampleIndex(w.x, w.y + y), std::size_t(w.width) * 4);
    target.composite(part, w.x, w.y, BLEND_NORMAL);
}

void rasterizeInto(IntImage& target, const std::vector<VectorShape>& shapes) {
    // One scratch serves all stroke-only shapes of this call, which saves a full-size allocation
    // for each. Shapes are drawn in list order, so later ones land on top.
    IntImage strokeScratch;
    for (const VectorShape& shape : shapes) {
        if (shape.curves.empty()) continue;
        if (shape.isfilled || !shape.hasstroke)
            drawFilledShape(target, shape);
        else
            drawStrokeOnlyShape(target, strokeScratch, shape);
    }
}

} // namespace

// Moves this shape towards the other by t: 0 keeps its geometry and colours, 1 takes the other's,
// and t is not clamped. All curve and node counts are compared before the first write, so a
// mismatch returns false with this shape unchanged. Stroke width, opacity and the fill rule are
// not blended.
bool VectorShape::interpolate(const VectorShape& other, float t) {
    if (curves.size() != other.curves.size()) return false;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (curves[i].nodes.size() != other.curves[i].nodes.size()) return false;
    const float u = 1.0f - t;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        for (std::size_t k = 0; k < curves[i].nodes.size(); ++k) {
            CurveNode& a = curves[i].nodes[k];
            const CurveNode& b = other.curves[i].nodes[k];
            a.pos = u * a.pos + t * b.pos;
            a.inhandle = u * a.inhandle + t * b.inhandle;
            a.outhandle = u * a.outhandle + t * b.outhandle;
            // A node marked 0 in the other shape becomes 0 here at any t, while a nonzero value
            // there is not copied over.
            if (b.continuity == 0) a.continuity = 0;
        }
    }
    const double td = t, ud = 1.0 - td;
    auto mix = [td, ud](QMDoubleColor& a, const QMDoubleColor& b) {
        a = {ud * a.r + td * b.r, ud * a.g + td * b.g, ud * a.b + td * b.b, ud * a.a + td * b.a};
    };
    mix(strokecolor, other.strokecolor);
    mix(fillcolor, other.fillcolor);
    return true;
}

// Rebuilds nodes from the layout that pathFromCurve writes. Fewer than four points hold no
// complete segment and give a curve without nodes, which loadSvgShapes drops.
Curve curveFromSvgPath(const SvgPathRec& path) {
    Curve curve;
    const int n = path.pointCount();
    if (n < 4) return curve;
    auto point = [&path](int i) { return Point2f{path.x(i), path.y(i)}; };
    // Each pass takes the start of one segment, with the previous segment's second control point
    // as in-handle. Seven points give nodes at 0 and 3; the end at point 6 is handled below.
    for (int i = 0; i + 3 < n; i += 3) {
        CurveNode node;
        node.pos = point(i);
        node.inhandle = i == 0 ? node.pos : point(i - 1);
        node.outhandle = point(i + 1);
        curve.nodes.push_back(node);
    }
    // When the last segment starts back at node 0, its start node is a duplicate: its in-handle
    // moves to node 0 and it is removed. The 10 points of a two-node closed curve give nodes at 0,
    // 3 and 6, and the third is merged away. The size test keeps a lone node from matching itself.
    if (curve.nodes.size() >= 2 && curve.nodes.back().pos == curve.nodes.front().pos) {
        curve.nodes.front().inhandle = curve.nodes.back().inhandle;
        curve.nodes.pop_back();
    } else {
        CurveNode end;
        end.pos = point(n - 1);
        end.inhandle = point(n - 2);
        end.outhandle = end.pos;
        curve.nodes.push_back(end);
    }
    curve.isclosed = path.closed;
    // This runs after the merge because node 0 may only just have received its real in-handle.
    for (CurveNode& node : curve.nodes) {
        if (!threeDifferent(node.pos, node.inhandle, node.outhandle)) continue;
        const Point2f u = node.inhandle - node.pos;
        const Point2f v = node.pos - node.outhandle;
        // The quotient is the cosine of the angle between the two handle directions. With
        // in-handle (0,0), node (1,0) and out-handle (2,0), both vectors are (-1,0) and it is 1.
        // The limit allows a bend of about 0.08 degrees.
        if (dot(u, v) / (length(u) * length(v)) >= 0.999999f) node.setContinuity(1);
    }
    return curve;
}

// Appends to the caller's list and keeps what is already there. The three outputs may each be
// null. Shapes are collected in a local list first, so a failure while building them adds nothing.
bool loadSvgShapes(const char* path, std::vector<VectorShape>* shapes, int* width, int* height) {
    try {
        std::string text;
        if (!readWholeFile(path, text)) return false;
        std::optional<SvgImageRec> image = parseSvgToRecords(text);
        if (!image) return false;
        // Callers divide by the size, so a size that truncates to 0 is reported as 1.
        if (width) *width = std::max(1, checked::truncToInt(image->width));
        if (height) *height = std::max(1, checked::truncToInt(image->height));
        std::vector<VectorShape> loaded;
        loaded.reserve(image->shapes.size());
        for (const SvgShapeRec& rec : image->shapes) {
            VectorShape shape;
            shape.isfilled = rec.fill.type != SVG_PAINT_NONE;
            shape.hasstroke = rec.stroke.type != SVG_PAINT_NONE;
            shape.fillcolor = colorOfPaint(rec.fill);
            shape.strokecolor = colorOfPaint(rec.stroke);
            shape.strokewidth = rec.strokeWidth;
            shape.opacity = rec.opacity;
            shape.miterLimit = rec.miterLimit;
            shape.fillRule = rec.fillRule;
            for (const SvgPathRec& p : rec.paths) {
                Curve c = curveFromSvgPath(p);
                // A shape can end up with no curves; it is still returned, and rasterizeInto skips
                // it.
                if (!c.nodes.empty()) shape.curves.push_back(std::move(c));
            }
            loaded.push_back(std::move(shape));
        }
        if (shapes)
            shapes->insert(shapes->end(), std::make_move_iterator(loaded.begin()),
                           std::make_move_iterator(loaded.end()));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Only an empty shape list returns false. True does not prove that pixels changed, as it is also
// the result for a missing or empty target and for a failed working copy.
bool rasterizeVectorShapes(IntImage* target, const std::vector<VectorShape>& shapes) {
    if (shapes.empty()) return false;
    if (!target || target->isEmpty()) return true;
    if (target->getPixelFormat() == IntImage::INT_IMG_RGBA &&
        target->getBitDepth() == IntImage::INT_IMG_8) {
        rasterizeInto(*target, shapes);
        return true;
    }
    // Other formats and depths are drawn through an 8-bit RGBA copy and converted back.
    IntImage work;
    if (!work.create(1, 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8) ||
        !work.copyFrom(*target, false, false))
        return true;
    rasterizeInto(work, shapes);
    target->copyFrom(work, false, false);
    return true;
}

// Paints the transparent pixels that touch a visible one above, below, left or right; diagonals do
// not count, so a lone pixel gains four neighbours.
void drawOutline(IntImage* image, const QMDoubleColor& color) {
    if (!image || image->isEmpty() || image->getPixelFormat() != IntImage::INT_IMG_RGBA ||
        image->getBitDepth() != IntImage::INT_IMG_8)
        return;
    const int width = image->getWidth(), height = image->getHeight();
    // The outline is collected in its own image so that new outline pixels are not taken for part
    // of the shape, which would make the outline spread.
    IntImage ring;
    if (!ring.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return;
    std::memset(ring.getData8(), 0, ring.getByteCount());
    const Bytes c = colorBytes(color);
    const IntImage& src = *image;
    // Rows can run in any order: each reads only the unchanged source and writes only its own row
    // of the ring.
    parallelFor(height, [&](int y) {
        const std::uint8_t* row = src.getData8() + src.sampleIndex(0, y);
        // The neighbouring rows are found by stepping width * 4 bytes, which depends on rows being
        // stored without padding. Null marks the top and bottom edges.
        const std::uint8_t* above = y > 0 ? row - std::size_t(width) * 4 : nullptr;
        const std::uint8_t* below = y + 1 < height ? row + std::size_t(width) * 4 : nullptr;
        std::uint8_t* out = ring.getData8() + ring.sampleIndex(0, y);
        for (int x = 0; x < width; ++x) {
            if (row[x * 4 + 3] != 0) continue;
            const bool next = (x > 0 && row[(x - 1) * 4 + 3] > 0) ||
                              (x + 1 < width && row[(x + 1) * 4 + 3] > 0) ||
                              (above && above[x * 4 + 3] > 0) || (below && below[x * 4 + 3] > 0);
            if (next) std::memcpy(out + x * 4, c.data(), 4);
        }
    });
    image->composite(ring, 0, 0, BLEND_NORMAL);
}
