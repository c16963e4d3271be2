// Pixel lists, hard-edged strokes and fills, the soft dab and the distance transform. Lists are
// clipped as they are generated, so strokes through huge or degenerate coordinates stay bounded.
#include "std_core/graphics/drawing.h"

#include "std_core/data/checked.h"
#include "std_core/data/qmassert.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/curve.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The painters belong to the image module, and their assertions say so.
#define QM_ASSERT_IMAGE(expr)                                                                      \
    ((expr) ? static_cast<void>(0)                                                                 \
            : qmAssertFailed(#expr, "std_core/graphics/intimage (drawing.cpp)", __LINE__))

namespace {

using i64 = std::int64_t;

// Inclusive pixel bounds in 64 bits.
struct Bounds {
    i64 x0, y0, x1, y1;
    bool empty() const { return x0 > x1 || y0 > y1; }
};

// Clip rectangles are kept well inside the range where line arithmetic cannot overflow.
constexpr i64 kClipRange = i64(1) << 28;
// Line ends beyond this are first cut back to it in double precision.
constexpr double kCoordinateRange = double(i64(1) << 29);

Bounds toBounds(const PixelRect& r) {
    Bounds b;
    b.x0 = std::max<i64>(r.x, -kClipRange);
    b.y0 = std::max<i64>(r.y, -kClipRange);
    b.x1 = std::min<i64>(i64(r.x) + r.width - 1, kClipRange);
    b.y1 = std::min<i64>(i64(r.y) + r.height - 1, kClipRange);
    return b;
}

void push(std::vector<int>& list, i64 x, i64 y) {
    list.push_back(int(x));
    list.push_back(int(y));
}

// Cuts the segment to the square ±range (Liang-Barsky); false when nothing of it is left. A cut
// end is put exactly on the side it crosses, with the other coordinate interpolated from that
// side, since a point p0 + t × d loses everything to cancellation when d is huge.
bool cutToRange(double& x0, double& y0, double& x1, double& y1, double range) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0.0, t1 = 1.0;
    int side0 = -1, side1 = -1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + range, range - x0, y0 + range, range - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0 && t > t0) {
            t0 = t;
            side0 = i;
        } else if (p[i] > 0.0 && t < t1) {
            t1 = t;
            side1 = i;
        }
    }
    if (t0 > t1) return false;
    const auto onSide = [&](int side, double& x, double& y) {
        const double bound = side % 2 == 0 ? -range : range;
        if (side < 2) {
            x = bound;
            y = y0 + (bound - x0) * (dy / dx);
        } else {
            y = bound;
            x = x0 + (bound - y0) * (dx / dy);
        }
    };
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (side0 >= 0) onSide(side0, ax, ay);
    if (side1 >= 0) onSide(side1, bx, by);
    x0 = ax;
    y0 = ay;
    x1 = bx;
    y1 = by;
    return true;
}

// The integer line walked from the end with the smaller major coordinate: after k steps the
// major coordinate is m0 + k and the minor one n0 + s × F(k), where F(k) counts the minor steps.
// The error-term rule (steps when e ≥ 0 for shallow lines, e > 0 for steep ones, starting from
// e = 2B - A) gives F(k) = floor((2Bk + c) / 2A) with c = A (shallow) or A - 1 (steep), so any
// stretch of the line can be produced without walking to it.
struct LineWalk {
    i64 m0 = 0, n0 = 0, A = 0, B = 0, c = 0;
    int s = 1;
    bool steep = false;

    i64 F(i64 k) const { return A == 0 ? 0 : (2 * B * k + c) / (2 * A); }
    i64 x(i64 k) const { return steep ? n0 + s * F(k) : m0 + k; }
    i64 y(i64 k) const { return steep ? m0 + k : n0 + s * F(k); }

    // The smallest k in 0 .. A with F(k) ≥ a; A + 1 when there is none.
    i64 firstAtLeast(i64 a) const {
        i64 lo = 0, hi = A + 1;
        while (lo < hi) {
            const i64 mid = lo + (hi - lo) / 2;
            if (F(mid) >= a)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    // The steps whose major coordinate lies in lo .. hi.
    void majorRange(i64 lo, i64 hi, i64& k0, i64& k1) const {
        k0 = std::max<i64>(0, lo - m0);
        k1 = std::min<i64>(A, hi - m0);
    }
    // The steps whose minor coordinate lies in lo .. hi (F is non-decreasing).
    void minorRange(i64 lo, i64 hi, i64& k0, i64& k1) const {
        const i64 a = s > 0 ? lo - n0 : n0 - hi;
        const i64 b = s > 0 ? hi - n0 : n0 - lo;
        k0 = firstAtLeast(a);
        k1 = firstAtLeast(b + 1) - 1;
    }
    void rowRange(const Bounds& c, i64& k0, i64& k1) const {
        if (steep)
            majorRange(c.y0, c.y1, k0, k1);
        else
            minorRange(c.y0, c.y1, k0, k1);
    }
    void columnRange(const Bounds& c, i64& k0, i64& k1) const {
        if (steep)
            minorRange(c.x0, c.x1, k0, k1);
        else
            majorRange(c.x0, c.x1, k0, k1);
    }

    void appendExact(i64 k0, i64 k1, std::vector<int>& list) const {
        if (k0 > k1) return;
        const i64 twoA = 2 * A;
        i64 f = 0, rem = 0;
        if (twoA > 0) {
            const i64 num = 2 * B * k0 + c;
            f = num / twoA;
            rem = num % twoA;
        }
        for (i64 k = k0; k <= k1; ++k) {
            const i64 minor = n0 + s * f;
            if (steep)
                push(list, minor, m0 + k);
            else
                push(list, m0 + k, minor);
            rem += 2 * B;
            if (twoA > 0 && rem >= twoA) {
                rem -= twoA;
                ++f;
            }
        }
    }
    // Steps k0 .. k1 lie left or right of the clip: one folded point per row they cross.
    void appendFolded(i64 k0, i64 k1, const Bounds& c, std::vector<int>& list) const {
        if (k0 > k1) return;
        const i64 side = x(k0) < c.x0 ? c.x0 - 1 : c.x1 + 1;
        const i64 ya = y(k0), yb = y(k1);
        const i64 step = ya <= yb ? 1 : -1;
        for (i64 y = ya;; y += step) {
            push(list, side, y);
            if (y == yb) break;
        }
    }
};

void appendLine(double x0, double y0, double x1, double y1, std::vector<int>& list,
                const Bounds& clip) {
    if (clip.empty()) return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const double r = kCoordinateRange;
    if (std::fabs(x0) > r || std::fabs(y0) > r || std::fabs(x1) > r || std::fabs(y1) > r) {
        if (!cutToRange(x0, y0, x1, y1, r)) return;
    }
    const auto toInt = [r](double v) { return i64(std::floor(checked::clamp(v, -r, r))); };
    const i64 X0 = toInt(x0), Y0 = toInt(y0), X1 = toInt(x1), Y1 = toInt(y1);
    const i64 dx = X1 - X0, dy = Y1 - Y0;
    LineWalk w;
    w.s = ((dx > 0 && dy > 0) || (dx < 0 && dy < 0)) ? 1 : -1;
    w.steep = std::abs(dx) < std::abs(dy);
    if (w.steep) {
        const bool first = Y0 <= Y1;
        w.m0 = first ? Y0 : Y1;
        w.n0 = first ? X0 : X1;
        w.A = std::abs(dy);
        w.B = std::abs(dx);
        w.c = w.A - 1;
    } else {
        const bool first = X0 <= X1;
        w.m0 = first ? X0 : X1;
        w.n0 = first ? Y0 : Y1;
        w.A = std::abs(dx);
        w.B = std::abs(dy);
        w.c = w.A;
    }
    i64 r0, r1, c0, c1;
    w.rowRange(clip, r0, r1);
    if (r0 > r1) return;
    w.columnRange(clip, c0, c1);
    if (c0 > c1) {
        // The column coordinate moves by at most one a step, so the line is wholly on one side.
        w.appendFolded(r0, r1, clip, list);
        return;
    }
    w.appendFolded(r0, std::min(r1, c0 - 1), clip, list);
    w.appendExact(std::max(r0, c0), std::min(r1, c1), list);
    w.appendFolded(std::max(r0, c1 + 1), r1, clip, list);
}

void appendFoldedRows(i64 yFirst, i64 yLast, i64 side, std::vector<int>& list) {
    for (i64 y = yFirst; y <= yLast; ++y) push(list, side, y);
}

int appendCircle(i64 cx, i64 cy, int radius, std::vector<int>& list, const Bounds& clip) {
    radius = std::min(radius, drawing::kMaxCircleRadius);
    const int R = radius + 1;
    if (clip.empty() || radius < -1) return R;
    if (radius >= 0) {
        // Every row cy - radius .. cy + radius holds outline points; the shortcuts below produce
        // what folding the walk's points would.
        const i64 rowFirst = std::max(cy - radius, clip.y0);
        const i64 rowLast = std::min(cy + radius, clip.y1);
        if (rowFirst > rowLast) return R;
        if (cx + radius < clip.x0) {
            appendFoldedRows(rowFirst, rowLast, clip.x0 - 1, list);
            return R;
        }
        if (cx - radius > clip.x1) {
            appendFoldedRows(rowFirst, rowLast, clip.x1 + 1, list);
            return R;
        }
        // The clip grown by one lies inside the disc well clear of the outline, which then
        // passes left and right of it in each of its rows.
        if (radius >= 3) {
            const i64 inner = i64(radius - 2) * (radius - 2);
            bool inside = true;
            for (const i64 px : {clip.x0 - 1, clip.x1 + 1})
                for (const i64 py : {clip.y0 - 1, clip.y1 + 1})
                    inside = inside && (px - cx) * (px - cx) + (py - cy) * (py - cy) < inner;
            if (inside) {
                for (i64 y = clip.y0; y <= clip.y1; ++y) {
                    push(list, clip.x0 - 1, y);
                    push(list, clip.x1 + 1, y);
                }
                return R;
            }
        }
    }
    // Each octant's points run monotonically, so a folded point repeats only back to back there.
    i64 lastX[8], lastY[8];
    std::fill(lastX, lastX + 8, std::numeric_limits<i64>::min());
    std::fill(lastY, lastY + 8, std::numeric_limits<i64>::min());
    const auto emit = [&](int octant, i64 x, i64 y) {
        if (y < clip.y0 || y > clip.y1) return;
        if (x < clip.x0 || x > clip.x1) {
            x = x < clip.x0 ? clip.x0 - 1 : clip.x1 + 1;
            if (lastX[octant] == x && lastY[octant] == y) return;
            lastX[octant] = x;
            lastY[octant] = y;
        }
        push(list, x, y);
    };
    i64 i = 0, j = R, e = 0;
    while (j >= i) {
        const i64 dj = j == R ? radius : j;
        const i64 di = i == R ? radius : i;
        emit(0, cx + dj, cy + di);
        emit(1, cx + di, cy + dj);
        emit(2, cx - di, cy + dj);
        emit(3, cx - dj, cy + di);
        emit(4, cx - dj, cy - di);
        emit(5, cx - di, cy - dj);
        emit(6, cx + di, cy - dj);
        emit(7, cx + dj, cy - di);
        if (e < 1) {
            e += 2 * i + 3;
            ++i;
            if (e <= 0) continue;
        }
        e += 1 - 2 * j;
        --j;
    }
    return R;
}

// Writes list pixels and spans by mode into any format; RGBA 8-bit goes straight to the bytes.
class Painter {
public:
    Painter(IntImage& image, const std::uint8_t rgba[4], int mode)
        : image(image), mode(mode), direct(image.getPixelFormat() == IntImage::INT_IMG_RGBA &&
                                           image.getBitDepth() == IntImage::INT_IMG_8) {
        std::memcpy(bytes, rgba, 4);
    }

    bool validMode() const { return mode >= 0 && mode <= 2 && !image.isEmpty(); }

    void plot(int x, int y) {
        if (direct) {
            std::uint8_t* p = image.getData8() + image.sampleIndex(x, y);
            if (mode == 0)
                std::memcpy(p, bytes, 4);
            else if (mode == 1)
                std::memset(p, 0, 4);
            else
                std::memcpy(p, bytes, 3);
            return;
        }
        std::uint16_t p[4];
        image.getPixel16(x, y, p);
        const int count = mode == 2 ? 3 : 4;
        for (int c = 0; c < count; ++c) p[c] = mode == 1 ? 0 : std::uint16_t(bytes[c] * 257);
        image.setPixel16(x, y, p);
    }

    // Pixels x0 .. x1 - 1 of row y; mode 1 zeroes alpha only.
    void span(int y, int x0, int x1) {
        if (mode == 1 && image.getChannels() != 4) return;
        if (direct) {
            std::uint8_t* p = image.getData8() + image.sampleIndex(x0, y);
            for (int x = x0; x < x1; ++x, p += 4) {
                if (mode == 0)
                    std::memcpy(p, bytes, 4);
                else if (mode == 1)
                    p[3] = 0;
                else
                    std::memcpy(p, bytes, 3);
            }
            return;
        }
        for (int x = x0; x < x1; ++x) {
            std::uint16_t p[4];
            image.getPixel16(x, y, p);
            if (mode == 1) {
                p[3] = 0;
            } else {
                const int count = mode == 2 ? 3 : 4;
                for (int c = 0; c < count; ++c) p[c] = std::uint16_t(bytes[c] * 257);
            }
            image.setPixel16(x, y, p);
        }
    }

private:
    IntImage& image;
    int mode;
    bool direct;
    std::uint8_t bytes[4];
};

void plotList(const std::vector<int>& list, Painter& painter, const IntImage& image) {
    if (!painter.validMode()) return;
    const int w = image.getWidth(), h = image.getHeight();
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        const int x = list[i], y = list[i + 1];
        if (x >= 0 && x < w && y >= 0 && y < h) painter.plot(x, y);
    }
}

void fillSpans(const std::vector<int>& list, Painter& painter, const IntImage& image) {
    if (!painter.validMode()) return;
    const std::size_t points = list.size() / 2;
    if (points < 2) return;
    int minY = INT_MAX, maxY = INT_MIN;
    for (std::size_t i = 0; i < points; ++i) {
        minY = std::min(minY, list[2 * i + 1]);
        maxY = std::max(maxY, list[2 * i + 1]);
    }
    const int w = image.getWidth(), h = image.getHeight();
    if (minY >= h || maxY < 0) return;
    // Only rows inside the image can show anything, so only they are gathered.
    const int first = std::max(minY, 0), last = std::min(maxY, h - 1);
    std::vector<int> left(std::size_t(last - first + 1), INT_MAX);
    std::vector<int> right(std::size_t(last - first + 1), INT_MIN);
    for (std::size_t i = 0; i < points; ++i) {
        const int x = list[2 * i], y = list[2 * i + 1];
        if (y < first || y > last) continue;
        left[std::size_t(y - first)] = std::min(left[std::size_t(y - first)], x);
        right[std::size_t(y - first)] = std::max(right[std::size_t(y - first)], x);
    }
    for (int y = first; y <= last; ++y) {
        const int l = left[std::size_t(y - first)], r = right[std::size_t(y - first)];
        if (l > r) continue;
        const int x0 = std::max(l, 0);
        const int x1 = int(std::min<i64>(i64(r) + 1, w));
        if (x0 < x1) painter.span(y, x0, x1);
    }
}

// floor of a coordinate as an int, saturated; callers have checked it is finite.
int floorToInt(double v) {
    return checked::truncToInt(std::floor(v));
}

bool finite(Point2f p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Removes the inner corner of each L-shaped step, so that one-pixel lines stay one pixel thin.
void removeInnerCorners(const std::vector<int>& in, std::vector<int>& out) {
    const std::size_t n = in.size() / 2;
    out.clear();
    if (n == 0) return;
    out.push_back(in[0]);
    out.push_back(in[1]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const int kx = out[out.size() - 2], ky = out[out.size() - 1];
        const int px = in[2 * i], py = in[2 * i + 1];
        const int nx = in[2 * i + 2], ny = in[2 * i + 3];
        if ((px == kx && ny == py) || (ky == py && px == nx)) continue;
        out.push_back(px);
        out.push_back(py);
    }
    if (n >= 2) {
        out.push_back(in[2 * n - 2]);
        out.push_back(in[2 * n - 1]);
    }
}

// The one-dimensional lower envelope of parabolas: d[q] = min over p of (q - p)² + f[p], in
// single precision. v and z are work buffers of n and n + 1 entries.
void distance1d(const float* f, float* d, int n, int* v, float* z, float inf) {
    if (n <= 0) return;
    const auto sq = [](i64 q) { return float(q * q); };
    const auto meet = [&](int q, int p) {
        return ((sq(q) + f[q]) - (sq(p) + f[p])) / float(2 * q - 2 * p);
    };
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        float s = meet(q, v[k]);
        // z[0] = -inf is below every meeting point, so k never drops below 0; the guard keeps
        // that true whatever the rounding.
        while (k > 0 && s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < float(q)) ++k;
        d[q] = sq(q - v[k]) + f[v[k]];
    }
}

} // namespace

void colorToBytes(const QMDoubleColor& color, std::uint8_t rgba[4]) {
    rgba[0] = checked::unitToSample<std::uint8_t>(color.r, 255.0);
    rgba[1] = checked::unitToSample<std::uint8_t>(color.g, 255.0);
    rgba[2] = checked::unitToSample<std::uint8_t>(color.b, 255.0);
    rgba[3] = checked::unitToSample<std::uint8_t>(color.a, 255.0);
}

int appendCirclePixels(int cx, int cy, int radius, std::vector<int>& list) {
    return appendCircle(cx, cy, radius, list, toBounds(drawing::kListBounds));
}

int appendCirclePixels(int cx, int cy, int radius, std::vector<int>& list, const PixelRect& clip) {
    return appendCircle(cx, cy, radius, list, toBounds(clip));
}

void appendLinePixels(float x0, float y0, float x1, float y1, std::vector<int>& list) {
    appendLine(x0, y0, x1, y1, list, toBounds(drawing::kListBounds));
}

void appendLinePixels(float x0, float y0, float x1, float y1, std::vector<int>& list,
                      const PixelRect& clip) {
    appendLine(x0, y0, x1, y1, list, toBounds(clip));
}

void plotPixels(const std::vector<int>& list, const std::uint8_t rgba[4], IntImage& image,
                int mode) {
    const IntImage* img = &image;
    QM_ASSERT_IMAGE(img->getPixelFormat() == IntImage::INT_IMG_RGBA &&
                    img->getBitDepth() == IntImage::INT_IMG_8);
    Painter painter(image, rgba, mode);
    plotList(list, painter, image);
}

void fillPixelSpans(const std::vector<int>& list, const std::uint8_t rgba[4], IntImage& image,
                    int mode) {
    const IntImage* img = &image;
    QM_ASSERT_IMAGE(img->getPixelFormat() == IntImage::INT_IMG_RGBA &&
                    img->getBitDepth() == IntImage::INT_IMG_8);
    Painter painter(image, rgba, mode);
    fillSpans(list, painter, image);
}

void drawCurvePixels(IntImage& image, const Curve& curve, const QMDoubleColor& color) {
    if (curve.nodes.empty() || image.isEmpty()) return;
    // Points a little outside the image stay exact, so that the corner cleanup of the pixels at
    // the border sees their true neighbours.
    constexpr int margin = 64;
    const PixelRect clipRect = {-margin, -margin, image.getWidth() + 2 * margin,
                                image.getHeight() + 2 * margin};
    const Bounds clip = toBounds(clipRect);
    std::vector<int> list;
    const Point2f start = curve.nodes[0].pos;
    if (finite(start)) push(list, floorToInt(start.x), floorToInt(start.y));

    const std::size_t n = curve.nodes.size();
    const std::size_t segments = n >= 2 ? (curve.isClosed() ? n : n - 1) : 0;
    for (std::size_t i = 0; i < segments; ++i) {
        const CurveNode& a = curve.nodes[i];
        const CurveNode& b = curve.nodes[(i + 1) % n];
        // The segment lies inside the hull of its control points.
        const Point2f hull[4] = {a.pos, a.outhandle, b.inhandle, b.pos};
        double minX = hull[0].x, maxX = hull[0].x, minY = hull[0].y, maxY = hull[0].y;
        for (const Point2f& p : hull) {
            minX = std::min<double>(minX, p.x);
            maxX = std::max<double>(maxX, p.x);
            minY = std::min<double>(minY, p.y);
            maxY = std::max<double>(maxY, p.y);
        }
        if (maxX < double(clip.x0) || minX > double(clip.x1 + 1) || maxY < double(clip.y0) ||
            minY > double(clip.y1 + 1))
            continue;
        if (isSegmentStraight(curve, i)) {
            appendLine(a.pos.x, a.pos.y, b.pos.x, b.pos.y, list, clip);
            continue;
        }
        float length = 0.0f;
        Point2f previous = curve.pointAt(i, 0.0f);
        for (int step = 1; step <= 9; ++step) {
            const Point2f p = curve.pointAt(i, float(step) * 0.1f);
            length += ::length(p - previous);
            previous = p;
        }
        const int m = std::min(checked::truncToInt(length * 0.5f), drawing::kMaxCurveSegmentPoints);
        const int count = std::max(m, 3);
        Point2f from = curve.pointAt(i, 0.0f);
        appendLine(from.x, from.y, from.x, from.y, list, clip);
        for (int l = 1; l < count; ++l) {
            const float t = m < 3 ? float(l) * 0.5f : float(l) / float(m - 1);
            const Point2f to = curve.pointAt(i, t);
            appendLine(from.x, from.y, to.x, to.y, list, clip);
            from = to;
        }
    }

    std::vector<int> unique;
    unique.reserve(list.size());
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        const std::size_t u = unique.size();
        if (u >= 2 && unique[u - 2] == list[i] && unique[u - 1] == list[i + 1]) continue;
        unique.push_back(list[i]);
        unique.push_back(list[i + 1]);
    }
    removeInnerCorners(unique, list);
    for (const CurveNode& node : curve.nodes)
        if (finite(node.pos)) push(list, floorToInt(node.pos.x), floorToInt(node.pos.y));

    std::uint8_t rgba[4];
    colorToBytes(color, rgba);
    Painter painter(image, rgba, 0);
    plotList(list, painter, image);
}

void IntImage::distanceTransform(std::vector<float>& out, bool invert, int threshold) const {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (out.size() != count) out.resize(count);
    if (isEmpty() || count == 0) return;
    QM_ASSERT_IMAGE(getPixelFormat() == INT_IMG_RGBA || getPixelFormat() == INT_IMG_MONO);
    const int longest = std::max(width, height);
    const float inf = float(i64(longest) * longest + 1);
    const int sample = channels - 1;
    // The seeds of columns x0 .. x0 + columns - 1 of row y as 0, every other pixel as inf, into
    // column-major f (column c at c × height).
    const auto gather = [&](float* f, int x0, int columns, int y) {
        const std::size_t first = sampleIndex(x0, y) + std::size_t(sample);
        const auto run = [&](const auto* s) {
            for (int c = 0; c < columns; ++c, s += channels) {
                const bool seed = invert ? int(*s) < threshold : int(*s) >= threshold;
                f[std::size_t(c) * std::size_t(height) + std::size_t(y)] = seed ? 0.0f : inf;
            }
        };
        if (bitDepth == INT_IMG_8)
            run(getData8() + first);
        else
            run(getData16() + first);
    };

    // Columns are independent of each other, and so are rows: each pass runs in parallel over
    // its lines, each task with its own work buffers, and gives the same values as in series.
    // Columns go in blocks so that the gathers read whole cache lines of the row-major buffer.
    // A line whose values are all 0 or all inf comes out of distance1d unchanged as long as
    // every square plus inf is exact in single precision (the meeting points are then exactly
    // (q + p) / 2): such lines, the whole of a flat image and the empty columns of a sprite,
    // skip the envelope.
    const bool exactLines = i64(longest) * longest * 2 + 1 < (i64(1) << 24);
    const auto constantLine = [&](const float* f, int n) {
        if (!exactLines) return false;
        const float first = f[0];
        if (first != 0.0f && first != inf) return false;
        for (int i = 1; i < n; ++i)
            if (f[i] != first) return false;
        return true;
    };
    constexpr int block = 16;
    const int blocks = (width + block - 1) / block;
    parallelFor(blocks, [&](int b) {
        const int x0 = b * block;
        const int columns = std::min(block, width - x0);
        std::vector<float> f(std::size_t(columns) * std::size_t(height));
        std::vector<float> d(static_cast<std::size_t>(height));
        std::vector<int> v(static_cast<std::size_t>(height));
        std::vector<float> z(std::size_t(height) + 1);
        for (int y = 0; y < height; ++y) gather(f.data(), x0, columns, y);
        for (int c = 0; c < columns; ++c) {
            float* column = f.data() + std::size_t(c) * std::size_t(height);
            if (constantLine(column, height)) continue;
            distance1d(column, d.data(), height, v.data(), z.data(), inf);
            std::copy(d.begin(), d.end(), column);
        }
        for (int y = 0; y < height; ++y) {
            float* row = out.data() + std::size_t(y) * std::size_t(width) + std::size_t(x0);
            for (int c = 0; c < columns; ++c)
                row[c] = f[std::size_t(c) * std::size_t(height) + std::size_t(y)];
        }
    });
    constexpr int rowsPerTask = 16;
    parallelFor((height + rowsPerTask - 1) / rowsPerTask, [&](int task) {
        std::vector<float> line(static_cast<std::size_t>(width));
        std::vector<int> v(static_cast<std::size_t>(width));
        std::vector<float> z(std::size_t(width) + 1);
        const int y1 = std::min(height, (task + 1) * rowsPerTask);
        for (int y = task * rowsPerTask; y < y1; ++y) {
            float* row = out.data() + std::size_t(y) * std::size_t(width);
            if (constantLine(row, width)) continue;
            std::copy(row, row + width, line.begin());
            distance1d(line.data(), row, width, v.data(), z.data(), inf);
        }
    });
}

void IntImage::floodFill(int x, int y, const QMDoubleColor& color) {
    QM_ASSERT_IMAGE(getPixelFormat() == IntImage::INT_IMG_RGBA &&
                    getBitDepth() == IntImage::INT_IMG_8);
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t fill[4];
    colorToBytes(color, fill);
    std::uint8_t* const base = getData8();
    std::uint8_t seed[4];
    std::memcpy(seed, base + sampleIndex(x, y), 4);
    if (seed[3] == 0 && fill[3] == 0) return;
    if (std::memcmp(seed, fill, 4) == 0) return;
    const bool transparentSeed = seed[3] == 0;
    // Every transparent pixel matches a transparent seed, whatever its colour samples. A painted
    // pixel never matches (it differs from the seed, and is visible when the seed is not).
    const auto matches = [&](const std::uint8_t* p) {
        return transparentSeed ? p[3] == 0 : std::memcmp(p, seed, 4) == 0;
    };
    const auto pixel = [&](int px, int py) { return base + sampleIndex(px, py); };

    // The filled region is the 4-connected set of matching pixels around the seed, whatever
    // the visiting order; runs along rows keep the stack to one entry per run instead of one
    // per pixel, and the explicit stack keeps any image size off the call stack.
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack;
    stack.push_back({x, y});
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        if (!matches(pixel(s.x, s.y))) continue;
        int left = s.x, right = s.x;
        while (left > 0 && matches(pixel(left - 1, s.y))) --left;
        while (right + 1 < width && matches(pixel(right + 1, s.y))) ++right;
        std::uint8_t* p = pixel(left, s.y);
        for (int px = left; px <= right; ++px, p += 4) std::memcpy(p, fill, 4);
        for (const int ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const std::uint8_t* q = pixel(left, ny);
            bool inRun = false;
            for (int px = left; px <= right; ++px, q += 4) {
                const bool m = matches(q);
                if (m && !inRun) stack.push_back({px, ny});
                inRun = m;
            }
        }
    }
}

void IntImage::fillRect(int x, int y, int rectWidth, int rectHeight, const QMDoubleColor& color,
                        int mode) {
    if (isEmpty() || mode < 0 || mode > 2) return;
    const int x0 = int(std::clamp<i64>(x, 0, width));
    const int x1 = int(std::clamp<i64>(i64(x) + rectWidth, 0, width));
    const int y0 = int(std::clamp<i64>(y, 0, height));
    const int y1 = int(std::clamp<i64>(i64(y) + rectHeight, 0, height));
    if (x0 >= x1 || y0 >= y1) return;
    const std::size_t sampleBytes = bitDepth == INT_IMG_8 ? 1 : 2;
    const std::size_t pixelBytes = std::size_t(channels) * sampleBytes;
    std::uint8_t* const bytes = getData8();
    for (int py = y0; py < y1; ++py) {
        std::uint8_t* row = bytes + sampleIndex(x0, py) * sampleBytes;
        if (mode == 1) {
            std::memset(row, 0, std::size_t(x1 - x0) * pixelBytes);
            continue;
        }
        for (int px = x0; px < x1; ++px) {
            if (mode == 0)
                setPixelFromDoubles(px, py, color);
            else
                setColorFromDoubles(px, py, color);
        }
    }
}

void IntImage::drawPolyline(const std::vector<Point3f>& points, const QMDoubleColor& color,
                            float radius, int mode) {
    if (points.size() < 2 || isEmpty()) return;
    std::vector<Point3f> p(points);
    for (Point3f& q : p) {
        q.x = std::floor(q.x);
        q.y = std::floor(q.y);
        q.z = std::floor(q.z);
    }
    std::uint8_t rgba[4];
    colorToBytes(color, rgba);
    Painter painter(*this, rgba, mode);
    if (!painter.validMode()) return;
    // Folding onto the columns just outside keeps every row span as it would be unclipped.
    const PixelRect clipRect = {-1, -1, width + 2, height + 2};
    const Bounds clip = toBounds(clipRect);
    const bool thick = radius > 1.0f;
    const int r = thick ? std::min(checked::truncToInt(radius), drawing::kMaxCircleRadius) : 0;
    std::vector<int> list;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const Point3f P = p[i], Q = p[i + 1];
        if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(Q.x) ||
            !std::isfinite(Q.y))
            continue;
        list.clear();
        if (!thick) {
            appendLine(P.x, P.y, Q.x, Q.y, list, clip);
            plotList(list, painter, *this);
            continue;
        }
        // A capsule wholly outside the image grown by the radius cannot touch it.
        const double grow = double(radius) + 2.0;
        if (std::max(P.x, Q.x) + grow < 0.0 || std::min(P.x, Q.x) - grow > double(width) ||
            std::max(P.y, Q.y) + grow < 0.0 || std::min(P.y, Q.y) - grow > double(height))
            continue;
        const double span = std::fabs(double(Q.x) - P.x) + std::fabs(double(Q.y) - P.y);
        const double estimate = 4.0 * span + 25.0 * r;
        list.reserve(std::size_t(std::min(estimate, 8.0 * (double(width) + height) + 64.0)));
        const auto circle = [&](const Point3f& c) {
            // Beyond this a centre is far outside the clip for any radius a circle may have.
            const double far = 4.0 * double(kClipRange);
            appendCircle(i64(checked::clamp(c.x, -far, far)), i64(checked::clamp(c.y, -far, far)),
                         r, list, clip);
        };
        circle(P);
        if (P != Q) {
            const float dx = Q.x - P.x, dy = Q.y - P.y, dz = Q.z - P.z;
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float nx = dy * radius / len;
            const float ny = -dx * radius / len;
            const float ax = P.x - nx + 0.5f, ay = P.y - ny + 0.5f;
            const float bx = P.x + nx + 0.5f, by = P.y + ny + 0.5f;
            const float cx = Q.x + nx + 0.5f, cy = Q.y + ny + 0.5f;
            const float ex = Q.x - nx + 0.5f, ey = Q.y - ny + 0.5f;
            appendLine(ax, ay, bx, by, list, clip);
            appendLine(bx, by, cx, cy, list, clip);
            appendLine(cx, cy, ex, ey, list, clip);
            appendLine(ex, ey, ax, ay, list, clip);
        }
        circle(Q);
        plotList(list, painter, *this);
        fillSpans(list, painter, *this);
    }
}

void IntImage::drawSoftEllipse(int cx, int cy, const QMDoubleColor& color, float rx, float ry,
                               float hardness, int mode) {
    // A radius that is not positive (or not a number) would divide by zero below.
    if (!(rx > 0.0f) || !(ry > 0.0f) || !std::isfinite(rx) || !std::isfinite(ry)) return;
    if (isEmpty() || mode < 0 || mode > 2) return;
    if (mode == 1 && channels != 4) return;
    if (mode == 2 && channels != 4) mode = 0;
    const float inner = rx * hardness;
    const float aspect = (rx / ry) * (rx / ry);
    const double a = color.a;
    const int left = checked::truncToInt(double(cx) - rx);
    const int right = checked::truncToInt(double(cx) + rx);
    const int top = checked::truncToInt(double(cy) - rx);
    const int bottom = checked::truncToInt(double(cy) + rx);
    if (left >= width || right < 0 || top >= height || bottom < 0) return;
    const int x0 = std::clamp(left, 0, width - 1), x1 = std::clamp(right, 0, width - 1);
    const int y0 = std::clamp(top, 0, height - 1), y1 = std::clamp(bottom, 0, height - 1);
    const float innerSq = inner * inner;
    const float outerSq = rx * rx;
    const float ring = rx - inner;
    const float fcx = float(cx), fcy = float(cy);
    parallelFor(y1 - y0 + 1, [&](int row) {
        const int j = y0 + row;
        const float dy = fcy - float(j);
        const float dySq = dy * dy * aspect;
        QMDoubleColor c = color;
        for (int i = x0; i <= x1; ++i) {
            const float dx = fcx - float(i);
            const float dSq = dySq + dx * dx;
            float k;
            if (dSq <= innerSq)
                k = 1.0f;
            else if (dSq > outerSq)
                k = 0.0f;
            else
                k = std::max(0.0f, 1.0f - (std::sqrt(dSq) - inner) / ring);
            // k = 0 leaves the pixel as it is in every mode.
            if (k == 0.0f) continue;
            std::uint16_t p[4];
            getPixel16(i, j, p);
            if (mode == 1) {
                const double alpha = dSq <= innerSq ? a : double(k) * a + double(1.0f - k) * p[3];
                p[3] = checked::scaledToSample<std::uint16_t>(alpha, 65535.0);
            } else {
                if (mode == 2 && p[3] == 0) continue;
                c.a = double(k) * a;
                blend::normal(p, c);
            }
            setPixel16(i, j, p);
        }
    });
}
