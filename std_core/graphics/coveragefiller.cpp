// Five-sample scanline filling of flattened cubic paths, exact along each sub-scanline.
#include "std_core/graphics/coveragefiller.h"

#include <algorithm>
#include <cmath>

namespace {

// Each path is flattened into straight edges that run downwards and remember their original
// direction. The edges are sorted by their top and swept once, sample line by sample line, with a
// list of those currently crossed. The crossings, ordered by x, are paired into spans by the fill
// rule, and the spans add their covered widths to an integer row that is finally written out as
// bytes. Horizontal cover is therefore measured, while vertical cover is counted from samples.
constexpr int kSubsamples = 5;
// The division must come out even for full cover to reach 255: with 4 samples the weight would be
// 63 and the maximum 252.
constexpr int kSampleWeight = 255 / kSubsamples; // 51
constexpr double kTolerance = 0.25;
// Bounds the recursion, so one cubic gives at most 2^10 = 1024 lines.
constexpr int kMaxSubdivision = 10;

struct Edge {
    double x0, y0, x1, y1; // y in sub-scanline units (pixel y × 5), y0 < y1
    // Change of x for one sub-scanline, not for one pixel row.
    double dxdy;
    // 1 if the path ran towards larger y here, -1 if it ran back; the non-zero rule sums these.
    int dir;
};

struct Crossing {
    double x;
    int dir;
};

// Holds a pen position and appends to a vector owned by the caller, which must outlive it. moveTo
// has to start each path, since close returns to the point it stored.
class EdgeBuilder {
public:
    explicit EdgeBuilder(std::vector<Edge>& edges) : edges_(edges) {}

    void moveTo(double x, double y) {
        startX_ = lastX_ = x;
        startY_ = lastY_ = y;
    }
    void lineTo(double x, double y) {
        addEdge(lastX_, lastY_, x, y);
        lastX_ = x;
        lastY_ = y;
    }
    void close() { lineTo(startX_, startY_); }

    // Recursive halving until the control points lie close enough to the chord.
    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        flatten(lastX_, lastY_, x1, y1, x2, y2, x3, y3, 0);
    }

private:
    void flatten(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                 double y3, int level) {
        const double dx = x3 - x0, dy = y3 - y0;
        // A cross product: the control point's distance from the chord times the chord's length.
        // The test below thus asks whether the two distances add up to less than half a pixel.
        // With a chord of 10 and both controls 0.2 away, 16 < 25 passes; at 0.3, 36 does not.
        const double d1 = std::fabs((x1 - x3) * dy - (y1 - y3) * dx);
        const double d2 = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
        const double chord = dx * dx + dy * dy;
        // When all four points coincide the flatness test reads 0 < 0 and fails, so without this
        // case the recursion would run to its limit.
        const bool point = chord == 0.0 && x1 == x0 && y1 == y0 && x2 == x0 && y2 == y0;
        if (point || level >= kMaxSubdivision || (d1 + d2) * (d1 + d2) < kTolerance * chord) {
            lineTo(x3, y3);
            return;
        }
        // De Casteljau halving at t = 0.5; (xm, ym) lies on the curve and joins the halves.
        const double x01 = (x0 + x1) * 0.5, y01 = (y0 + y1) * 0.5;
        const double x12 = (x1 + x2) * 0.5, y12 = (y1 + y2) * 0.5;
        const double x23 = (x2 + x3) * 0.5, y23 = (y2 + y3) * 0.5;
        const double xa = (x01 + x12) * 0.5, ya = (y01 + y12) * 0.5;
        const double xb = (x12 + x23) * 0.5, yb = (y12 + y23) * 0.5;
        const double xm = (xa + xb) * 0.5, ym = (ya + yb) * 0.5;
        // The first half must go first, because each line starts where the last one ended.
        flatten(x0, y0, x01, y01, xa, ya, xm, ym, level + 1);
        flatten(xm, ym, xb, yb, x23, y23, x3, y3, level + 1);
    }

    void addEdge(double xa, double ya, double xb, double yb) {
        // A horizontal edge never crosses a sample line, and its slope would divide by zero.
        if (ya == yb) return;
        Edge e;
        e.dir = ya < yb ? 1 : -1;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        // Only y is scaled. An edge from (2, 1) to (4, 3) gets y 5 to 15 and dxdy 0.2, so at
        // sample 7.5 it crosses x = 2.5.
        e.x0 = xa;
        e.y0 = ya * kSubsamples;
        e.x1 = xb;
        e.y1 = yb * kSubsamples;
        e.dxdy = (xb - xa) / (e.y1 - e.y0);
        edges_.push_back(e);
    }

    std::vector<Edge>& edges_;
    double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
};

bool allFinite(const SvgPathRec& path) {
    for (float v : path.pts)
        if (!std::isfinite(v)) return false;
    return true;
}

// floor of a coordinate already known to be finite, held inside -1 .. limit + 1 first so that
// the conversion to int is defined for any input.
int floorClamped(double v, int limit) {
    // Keeping one step beyond each side lets the caller see that a shape is outside: at width 100,
    // a minX of 250 gives 101, which is greater than the last column, 99.
    return int(std::floor(std::clamp(v, -1.0, double(limit) + 1.0)));
}

void addCover(std::vector<int>& row, int index, double fraction) {
    // Truncates, so half a pixel adds 25, not 26.
    row[std::size_t(index)] += int(fraction * kSampleWeight);
}

// One sub-scanline's span [a, b) in image x, added to the row buffer of the window x0 .. x1.
void addSpan(std::vector<int>& row, int x0, int x1, double a, double b) {
    a = std::max(a, double(x0));
    b = std::min(b, double(x1) + 1.0);
    if (!(a < b)) return;
    const int i = int(std::floor(a)), j = int(std::floor(b));
    if (i == j) {
        addCover(row, i - x0, b - a);
        return;
    }
    // The span [1.5, 4.25) adds 25 to pixel 1, 51 to pixels 2 and 3, and 12 to pixel 4.
    addCover(row, i - x0, double(i + 1) - a);
    for (int p = i + 1; p < j; ++p) row[std::size_t(p - x0)] += kSampleWeight;
    // A span clipped at the right edge has j = x1 + 1, one past the end of the row.
    if (j <= x1) addCover(row, j - x0, b - double(j));
}

} // namespace

CoverageMap fillCoverage(const std::vector<SvgPathRec>& paths, int fillRule, int width,
                         int height) {
    CoverageMap map;
    if (width <= 0 || height <= 0) return map;

    std::vector<Edge> edges;
    EdgeBuilder builder(edges);
    for (const SvgPathRec& path : paths) {
        const int n = path.pointCount();
        if (n < 2 || !allFinite(path)) continue;
        builder.moveTo(path.x(0), path.y(0));
        int i = 0;
        // Each cubic shares its start with the end of the one before. Leftover points are ignored:
        // of 6 points, the last two are not used.
        for (; i + 3 < n; i += 3)
            builder.cubicTo(path.x(i + 1), path.y(i + 1), path.x(i + 2), path.y(i + 2),
                            path.x(i + 3), path.y(i + 3));
        builder.close();
    }
    if (edges.empty()) return map;

    double minX = edges[0].x0, maxX = edges[0].x0, minY = edges[0].y0, maxY = edges[0].y1;
    for (const Edge& e : edges) {
        minX = std::min({minX, e.x0, e.x1});
        maxX = std::max({maxX, e.x0, e.x1});
        minY = std::min(minY, e.y0);
        maxY = std::max(maxY, e.y1);
    }
    const int x0 = std::max(floorClamped(minX, width), 0);
    const int x1 = std::min(floorClamped(maxX, width), width - 1);
    const int y0 = std::max(floorClamped(minY / kSubsamples, height), 0);
    const int y1 = std::min(floorClamped(maxY / kSubsamples, height), height - 1);
    if (x0 > x1 || y0 > y1) return map;

    map.x = x0;
    map.y = y0;
    map.width = x1 - x0 + 1;
    map.height = y1 - y0 + 1;
    map.cover.assign(std::size_t(map.width) * std::size_t(map.height), 0);

    // Sorted by top, the edges can enter the active list through an index that only moves forward.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    std::vector<int> row(std::size_t(map.width));
    std::size_t next = 0;
    for (int py = y0; py <= y1; ++py) {
        std::fill(row.begin(), row.end(), 0);
        for (int s = 0; s < kSubsamples; ++s) {
            const double sample = double(py * kSubsamples + s) + 0.5;
            // Edges are added before finished ones are removed, so an edge that lies wholly
            // between two samples comes and goes without a crossing. The pointers stay valid
            // because edges no longer grows.
            while (next < edges.size() && edges[next].y0 <= sample)
                active.push_back(&edges[next++]);
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [sample](const Edge* e) { return e->y1 <= sample; }),
                         active.end());
            if (active.empty()) continue;
            crossings.clear();
            for (const Edge* e : active)
                crossings.push_back(Crossing{e->x0 + (sample - e->y0) * e->dxdy, e->dir});
            std::sort(crossings.begin(), crossings.end(),
                      [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            if (fillRule == SVG_FILLRULE_EVENODD) {
                for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
                    addSpan(row, x0, x1, crossings[k].x, crossings[k + 1].x);
            } else {
                // A span runs from where the winding leaves 0 to where it returns. For directions
                // 1, 1, -1, -1 the winding goes 1, 2, 1, 0, giving one span from the first
                // crossing to the last.
                int winding = 0;
                double spanStart = 0.0;
                for (const Crossing& c : crossings) {
                    const int before = winding;
                    winding += c.dir;
                    if (before == 0 && winding != 0) spanStart = c.x;
                    if (before != 0 && winding == 0) addSpan(row, x0, x1, spanStart, c.x);
                }
            }
        }
        std::uint8_t* out = map.cover.data() + std::size_t(py - y0) * std::size_t(map.width);
        for (int i = 0; i < map.width; ++i)
            out[i] = std::uint8_t(std::min(row[std::size_t(i)], 255));
    }
    return map;
}
