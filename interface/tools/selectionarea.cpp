// Selection polygons through the clipping library. Every clipping call is fenced: a coordinate the
// library refuses, or memory it cannot get, leaves the selection as it was instead of escaping.
#include "interface/tools/selectionarea.h"

#include "std_core/graphics/curve.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Single precision on purpose: the selection holds floats, and the integer form only makes the
// clipping exact, it adds no precision.
Path toIntPath(const SelectionPolygon& polygon, std::int64_t scale) {
    const float s = float(scale);
    Path path;
    path.reserve(polygon.size());
    for (const Point2f& p : polygon) path.push_back(IntPoint(cInt(p.x * s), cInt(p.y * s)));
    return path;
}

Paths toIntPaths(const std::vector<SelectionPolygon>& polygons, std::int64_t scale) {
    Paths paths;
    paths.reserve(polygons.size());
    for (const SelectionPolygon& polygon : polygons)
        if (polygon.size() >= 3 && SelectionArea::isConvertible(polygon))
            paths.push_back(toIntPath(polygon, scale));
    return paths;
}

std::vector<SelectionPolygon> toFloatPolygons(const Paths& paths, double unit) {
    std::vector<SelectionPolygon> polygons;
    polygons.reserve(paths.size());
    for (const Path& path : paths) {
        if (path.size() < 3) continue;
        SelectionPolygon polygon;
        polygon.reserve(path.size());
        for (const IntPoint& p : path) polygon.push_back({float(p.X * unit), float(p.Y * unit)});
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

std::vector<SelectionPolygon> convertibleOnly(const std::vector<SelectionPolygon>& polygons) {
    std::vector<SelectionPolygon> kept;
    kept.reserve(polygons.size());
    for (const SelectionPolygon& polygon : polygons)
        if (SelectionArea::isConvertible(polygon)) kept.push_back(polygon);
    return kept;
}

// The even-odd subject and clip paths united or subtracted, then simplified to strictly simple
// polygons; nothing when the library refuses.
std::optional<Paths> clip(const Paths& subject, const Paths& clipPaths, ClipperLib::ClipType type) {
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(clipPaths, ClipperLib::ptClip, true);
        Paths solution;
        if (!clipper.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            return std::nullopt;
        ClipperLib::SimplifyPolygons(solution, ClipperLib::pftEvenOdd);
        return solution;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Strictly simple even-odd polygons of the region of the paths; nothing when the library refuses.
std::optional<Paths> simplified(const Paths& paths) {
    try {
        Paths solution;
        ClipperLib::SimplifyPolygons(paths, solution, ClipperLib::pftEvenOdd);
        return solution;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct CellRect {
    std::int64_t x0, x1, y0, y1;
};

// Row runs of the sorted, distinct cells, stacked into rectangles where a run repeats exactly on
// the next row, so a solid block reaches the clipping library as one rectangle.
std::vector<CellRect> cellRectangles(const std::vector<PixelCell>& cells) {
    std::vector<CellRect> done;
    std::vector<CellRect> open;
    std::vector<CellRect> next;
    std::size_t i = 0;
    while (i < cells.size()) {
        const std::int64_t row = cells[i].row;
        next.clear();
        std::size_t o = 0;
        while (i < cells.size() && cells[i].row == row) {
            const std::int64_t x0 = cells[i].column;
            std::int64_t x1 = x0 + 1;
            ++i;
            while (i < cells.size() && cells[i].row == row && cells[i].column == x1) {
                ++x1;
                ++i;
            }
            // Open rectangles end at the row above and are ordered by x, as the runs are.
            while (o < open.size() && (open[o].y1 != row || open[o].x0 < x0))
                done.push_back(open[o++]);
            if (o < open.size() && open[o].x0 == x0 && open[o].x1 == x1) {
                next.push_back({x0, x1, open[o].y0, row + 1});
                ++o;
            } else {
                next.push_back({x0, x1, row, row + 1});
            }
        }
        done.insert(done.end(), open.begin() + std::ptrdiff_t(o), open.end());
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

std::optional<std::vector<SelectionPolygon>> cellPolygons(std::vector<PixelCell> cells,
                                                          float cellSize) {
    // Duplicates go first: the flood fill repeats cells, and in one even-odd union two copies of
    // a cell would cancel.
    std::sort(cells.begin(), cells.end(), [](const PixelCell& a, const PixelCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    if (cells.empty()) return std::vector<SelectionPolygon>{};

    Paths squares;
    for (const CellRect& r : cellRectangles(cells))
        squares.push_back({IntPoint(r.x0, r.y0), IntPoint(r.x1, r.y0), IntPoint(r.x1, r.y1),
                           IntPoint(r.x0, r.y1)});
    // The simplification unites its paths, so the union and its simplification are one run.
    const std::optional<Paths> outline = simplified(squares);
    if (!outline) return std::nullopt;

    std::vector<SelectionPolygon> polygons;
    polygons.reserve(outline->size());
    for (const Path& path : *outline) {
        if (path.size() < 3) continue;
        SelectionPolygon polygon;
        polygon.reserve(path.size());
        for (const IntPoint& p : path)
            polygon.push_back({float(p.X) * cellSize, float(p.Y) * cellSize});
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

} // namespace

bool SelectionArea::isConvertible(const SelectionPolygon& polygon) {
    for (const Point2f& p : polygon)
        if (!(std::fabs(p.x) <= kMaxCoordinate) || !(std::fabs(p.y) <= kMaxCoordinate))
            return false;
    return true;
}

SelectionBounds SelectionArea::getBounds() const {
    bool any = false;
    Point2f low, high;
    for (const SelectionPolygon& polygon : polygons) {
        if (polygon.size() < 3) continue;
        Point2f min, max;
        pointsBounds(polygon, min, max);
        if (!any) {
            low = min;
            high = max;
            any = true;
            continue;
        }
        low = {std::min(low.x, min.x), std::min(low.y, min.y)};
        high = {std::max(high.x, max.x), std::max(high.y, max.y)};
    }
    if (!any) return {};
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

void SelectionArea::setPolygons(const SelectionPolygon& polygon) {
    polygons.clear();
    if (!polygon.empty() && isConvertible(polygon)) polygons.push_back(polygon);
    if (onChanged) onChanged();
}

bool SelectionArea::contains(Point2f point) const {
    const float px = point.x;
    const float py = point.y;
    int result = -1;
    for (const SelectionPolygon& polygon : polygons) {
        const int n = int(polygon.size());
        if (n == 0) continue;
        bool inside = false;
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const float xi = polygon[std::size_t(i)].x, yi = polygon[std::size_t(i)].y;
            const float xj = polygon[std::size_t(j)].x, yj = polygon[std::size_t(j)].y;
            if ((px == xi && py == yi) || (px == xj && py == yj)) {
                inside = true;
                break;
            }
            if ((yi < py && yj >= py) || (yj < py && yi >= py)) {
                const float xc = (py - yi) / (yj - yi) * (xj - xi) + xi;
                if (xc < px) inside = !inside;
            }
        }
        if (inside) result = -result;
    }
    return result == 1;
}

void SelectionArea::containsRow(float y, const std::vector<float>& xs,
                                std::vector<std::uint8_t>& out) const {
    const float py = y;
    // A point lies in an odd number of polygons exactly when an odd number of all the counted
    // crossings lie left of it, so the crossings of every polygon go into one sorted list. Only
    // the vertex rule is per polygon; the few points on a vertex of this row take contains().
    std::vector<float> crossings;
    std::vector<float> vertexXs;
    for (const SelectionPolygon& polygon : polygons) {
        const int n = int(polygon.size());
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const float xi = polygon[std::size_t(i)].x, yi = polygon[std::size_t(i)].y;
            const float xj = polygon[std::size_t(j)].x, yj = polygon[std::size_t(j)].y;
            if (yi == py && !std::isnan(xi)) vertexXs.push_back(xi);
            if ((yi < py && yj >= py) || (yj < py && yi >= py)) {
                const float xc = (py - yi) / (yj - yi) * (xj - xi) + xi;
                // A NaN crossing is never left of anything.
                if (!std::isnan(xc)) crossings.push_back(xc);
            }
        }
    }
    std::sort(crossings.begin(), crossings.end());
    std::sort(vertexXs.begin(), vertexXs.end());
    out.resize(xs.size());
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const float px = xs[k];
        if (std::binary_search(vertexXs.begin(), vertexXs.end(), px)) {
            out[k] = contains({px, py}) ? 1 : 0;
            continue;
        }
        const auto left =
            std::lower_bound(crossings.begin(), crossings.end(), px) - crossings.begin();
        out[k] = std::uint8_t(left & 1);
    }
}

void SelectionArea::combine(const std::vector<SelectionPolygon>& given, SelectionCombineMode mode) {
    if (mode != SELECTION_ADD && mode != SELECTION_SUBTRACT) {
        if (&given != &polygons) polygons = convertibleOnly(given);
    } else {
        const Paths clipPaths = toIntPaths(given, scale);
        // Nothing usable to add or take away: the selection stays exactly as it is, rather than
        // taking a trip through integers and back.
        if (!clipPaths.empty()) {
            const ClipperLib::ClipType type =
                mode == SELECTION_ADD ? ClipperLib::ctUnion : ClipperLib::ctDifference;
            if (const std::optional<Paths> result =
                    clip(toIntPaths(polygons, scale), clipPaths, type))
                polygons = toFloatPolygons(*result, 1.0 / double(scale));
        }
    }
    if (onChanged) onChanged();
}

std::vector<SelectionPolygon> pixelCellPolygons(const std::vector<PixelCell>& cells,
                                                float cellSize) {
    return cellPolygons(cells, cellSize).value_or(std::vector<SelectionPolygon>{});
}

void selectPixelCells(SelectionArea& selection, const std::vector<PixelCell>& cells,
                      SelectionCombineMode mode, float cellSize) {
    const bool replacing = mode != SELECTION_ADD && mode != SELECTION_SUBTRACT;
    if (cells.empty() && !replacing) return;
    const std::optional<std::vector<SelectionPolygon>> polygons = cellPolygons(cells, cellSize);
    if (!polygons) {
        if (selection.onChanged) selection.onChanged();
        return;
    }
    selection.combine(*polygons, mode);
}
