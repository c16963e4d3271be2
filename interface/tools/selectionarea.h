// The area selection: even-odd polygons in document coordinates, combined exactly on integer
// coordinates by the clipping library, and the union of pixel cells that colour selections feed it.
#pragma once

#include "std_core/graphics/point.h"

#include <cstdint>
#include <functional>
#include <vector>

// Implicitly closed; outer boundaries and holes alike, told apart only by the even-odd rule.
using SelectionPolygon = std::vector<Point2f>;

// The numbers are the clipping library's clip types for union and difference.
enum SelectionCombineMode : int {
    SELECTION_REPLACE = 0,
    SELECTION_ADD = 1,
    SELECTION_SUBTRACT = 2,
};

// x, y the minimum corner, width and height the extents, in document units.
struct SelectionBounds {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const SelectionBounds&) const = default;
};

// One square of the grid that colour and filled-pixel selections work on.
struct PixelCell {
    int column = 0;
    int row = 0;

    auto operator<=>(const PixelCell&) const = default;
};

class SelectionArea {
public:
    // Integer coordinates of the clipping library per document unit.
    const std::int64_t scale = 1000000000;
    std::vector<SelectionPolygon> polygons;
    std::function<void()> onChanged;

    // A document coordinate beyond this magnitude cannot become a clipping coordinate (whose
    // range ends near 4.6e18) at the fixed scale; polygons reaching it are dropped on entry.
    static constexpr float kMaxCoordinate = 4.0e9f;

    SelectionArea() = default;
    // The owner's callback is never duplicated; a transformed copy is a fresh instance.
    SelectionArea(const SelectionArea&) = delete;
    SelectionArea& operator=(const SelectionArea&) = delete;

    // Over the polygons of 3 or more vertices; (0, 0, 0, 0) when there is none.
    SelectionBounds getBounds() const;
    // The polygon, when it has a vertex, becomes the only one (even with 1 or 2 vertices).
    void setPolygons(const SelectionPolygon& polygon);
    // An odd number of polygons hold the point; a polygon holds its own vertices.
    bool contains(Point2f point) const;
    // contains() for the points (x, y) of one row, x from xs, as 0 or 1 in out (resized to
    // match): the same answers, at the cost of one pass over the edges for the whole row.
    void containsRow(float y, const std::vector<float>& xs, std::vector<std::uint8_t>& out) const;
    // Replace, union or difference (old minus given); onChanged runs even when nothing changed
    // or the clipping failed (the selection then keeps its polygons).
    void combine(const std::vector<SelectionPolygon>& given, SelectionCombineMode mode);

    // Every vertex finite and within kMaxCoordinate.
    static bool isConvertible(const SelectionPolygon& polygon);
};

// The union of the cells (each cellSize document units square, cell (c, r) spanning
// c..c+1 × r..r+1 times cellSize) enters the selection by the mode in one combine. Repeated cells
// count once. An empty list empties the selection under SELECTION_REPLACE and does nothing else.
void selectPixelCells(SelectionArea& selection, const std::vector<PixelCell>& cells,
                      SelectionCombineMode mode, float cellSize);

// The union of the cells in cell units, simplified to strictly simple even-odd polygons of 3 or
// more vertices, scaled by cellSize; the polygons selectPixelCells merges.
std::vector<SelectionPolygon> pixelCellPolygons(const std::vector<PixelCell>& cells,
                                                float cellSize);
