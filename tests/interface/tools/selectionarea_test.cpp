// The selection's region rule, its combinations through the clipping library, the guard against
// coordinates it cannot take, and the pixel-cell union measured against one union per cell.
#include "interface/tools/selectionarea.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace {

// Corners run in one direction from (x0, y0), and the first is not repeated at the end.
// Comparisons with == depend on this start and order, so a reordered rect would fail tests that
// expect a stored polygon unchanged.
SelectionPolygon rect(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Counts onChanged calls of one selection.
struct CountedSelection {
    SelectionArea area;
    int changes = 0;
    CountedSelection() {
        // The callback holds the address of this object, so a copy of the struct would go on
        // counting into the original. The tests therefore keep each instance as a local and never
        // copy it.
        area.onChanged = [this] { ++changes; };
    }
};

// The cells whose centres the selection contains, over a window of the grid.
std::set<std::pair<int, int>> selectedCells(const SelectionArea& s, int x0, int y0, int x1, int y1,
                                            float cellSize) {
    // x1 and y1 are exclusive. Sampling at centres stays half a cell away from cell borders, so
    // the result does not depend on which side owns an edge.
    std::set<std::pair<int, int>> cells;
    for (int r = y0; r < y1; ++r)
        for (int c = x0; c < x1; ++c)
            if (s.contains({(float(c) + 0.5f) * cellSize, (float(r) + 0.5f) * cellSize}))
                cells.insert({c, r});
    return cells;
}

// The set drops order and repeats, so a cell list with duplicates compares equal to the cells it
// covers.
std::set<std::pair<int, int>> asSet(const std::vector<PixelCell>& cells) {
    std::set<std::pair<int, int>> s;
    for (const PixelCell& c : cells) s.insert({c.column, c.row});
    return s;
}

// A 3 × 3 ring of cells at (1, 1) around the unselected gap (2, 2).
std::vector<PixelCell> ring() {
    std::vector<PixelCell> cells;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            if (r != 2 || c != 2) cells.push_back({c, r});
    return cells;
}

TEST(SelectionAreaTest, ContainsByTheEvenOddRuleWithVerticesInside) {
    SelectionArea s;
    s.polygons = {rect(0, 0, 10, 10), rect(3, 3, 7, 7)};
    struct Case {
        Point2f p;
        bool selected;
        const char* what;
    };
    // A point is selected when an odd number of polygons hold it. A polygon holds its own vertices
    // and its right edge but not its left edge. So (7, 5) lies in both squares and is out, while
    // (3, 5) lies in the outer one alone and is in.
    const Case cases[] = {
        {{1, 5}, true, "inside the outer ring"},
        {{15, 5}, false, "outside"},
        {{-1, -1}, false, "outside before the first corner"},
        {{0, 0}, true, "on an outer vertex"},
        {{10, 10}, true, "on the opposite outer vertex"},
        {{5, 5}, false, "in the hole"},
        {{3, 3}, false, "on a hole vertex: inside both polygons"},
        {{7, 5}, false, "on the hole's right edge, which belongs to the hole"},
        {{3, 5}, true, "on the hole's left edge, which belongs to the ring"},
        {{0, 5}, false, "on the outer left edge"},
        {{10, 5}, true, "on the outer right edge"},
        {{std::nanf(""), 5}, false, "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(s.contains(c.p), c.selected) << c.what;

    SelectionArea empty;
    EXPECT_FALSE(empty.contains({0, 0}));
    // A polygon of one vertex holds only that vertex.
    empty.polygons = {{{2, 2}}};
    EXPECT_TRUE(empty.contains({2, 2}));
    EXPECT_FALSE(empty.contains({2.5f, 2}));
}

// Compares containsRow with contains point by point, so the expected values come from contains and
// not from a table.
TEST(SelectionAreaTest, RowTestAnswersAsContainsDoes) {
    // Vertices on the tools' test points (pixel + 0.4999) and the mask's (pixel + 0.5), on pixel
    // corners and in between; polygons of every size from one vertex, overlapping into holes.
    std::mt19937 random(24);
    // With the offsets below, vertices fall between -1 and 9.5. The small set of values makes
    // shared coordinates, repeated vertices and horizontal or vertical edges likely.
    std::uniform_int_distribution<int> pixel(-1, 9);
    std::uniform_int_distribution<int> offsetPick(0, 3);
    std::uniform_int_distribution<int> sizePick(1, 7);
    const float offsets[] = {0.0f, 0.4999f, 0.5f, 0.3f};
    const auto coordinate = [&] { return float(pixel(random)) + offsets[offsetPick(random)]; };
    // The same 53 values serve as x and as y, giving 2809 points per trial. They run from -2 to
    // 10.5, past the polygons on both sides, and are not ascending, since 0.3 comes after 0.5
    // within a pixel.
    std::vector<float> xs;
    for (int j = -2; j < 11; ++j)
        for (float o : offsets) xs.push_back(float(j) + o);
    // As the last entry this tests a NaN x in each row, and the y loop also makes one whole row
    // NaN.
    xs.push_back(std::nanf(""));
    for (int trial = 0; trial < 60; ++trial) {
        SelectionArea s;
        const int count = 1 + trial % 4;
        for (int k = 0; k < count; ++k) {
            SelectionPolygon polygon;
            const int n = sizePick(random);
            for (int v = 0; v < n; ++v) polygon.push_back({coordinate(), coordinate()});
            s.polygons.push_back(polygon);
        }
        // Six of the 60 trials also carry a polygon with a NaN vertex. It is written straight into
        // the list because setPolygons would not store it.
        if (trial % 10 == 9) s.polygons.push_back({{1, 1}, {std::nanf(""), 4}, {5, 5}});
        // Reused for all rows of a trial, so containsRow has to overwrite the results of the
        // previous row as well as set the size.
        std::vector<std::uint8_t> row;
        for (float y : xs) {
            s.containsRow(y, xs, row);
            ASSERT_EQ(row.size(), xs.size());
            for (std::size_t k = 0; k < xs.size(); ++k)
                ASSERT_EQ(row[k] != 0, s.contains({xs[k], y}))
                    << "trial " << trial << " at " << xs[k] << ", " << y;
        }
    }
}

TEST(SelectionAreaTest, BoundsIgnorePolygonsOfFewerThanThreeVertices) {
    SelectionArea s;
    EXPECT_EQ(s.getBounds(), (SelectionBounds{0, 0, 0, 0}));
    // Two vertices enclose no area, so the bounds stay all zero although the list is not empty.
    s.polygons = {{{-50, -50}, {100, 100}}};
    EXPECT_EQ(s.getBounds(), (SelectionBounds{0, 0, 0, 0}));
    s.polygons.push_back(rect(2, 3, 6, 5));
    s.polygons.push_back({{-1, 4}, {1, 8}, {0, 9}});
    // The fields are left, top, width and height: x runs from -1 to 6, which is 7 wide, and y from
    // 3 to 9, which is 6 high. The two-vertex polygon reaching from -50 to 100 adds nothing.
    EXPECT_EQ(s.getBounds(), (SelectionBounds{-1, 3, 7, 6}));
}

TEST(SelectionAreaTest, SetPolygonsStoresOneUnchangedPolygonAndAlwaysNotifies) {
    CountedSelection s;
    // Writing to the list directly does not call onChanged, so the count of 1 below comes from
    // setPolygons alone.
    s.area.polygons = {rect(0, 0, 1, 1), rect(5, 5, 6, 6)};
    s.area.setPolygons({});
    EXPECT_TRUE(s.area.polygons.empty());
    EXPECT_EQ(s.changes, 1);

    // A two-point line is kept as given, although getBounds would ignore it.
    const SelectionPolygon line = {{1, 2}, {3, 4}};
    s.area.setPolygons(line);
    ASSERT_EQ(s.area.polygons.size(), 1u);
    EXPECT_EQ(s.area.polygons[0], line);
    EXPECT_EQ(s.changes, 2);

    // A point from a view that cannot be inverted never enters the selection.
    s.area.setPolygons({{0, 0}, {std::nanf(""), 0}, {1, 1}});
    // The refused polygon still replaces the old content: the previous line is gone and the
    // listener is told.
    EXPECT_TRUE(s.area.polygons.empty());
    EXPECT_EQ(s.changes, 3);
}

TEST(SelectionAreaTest, CombineUnitesAndSubtractsWithSimplifiedOutput) {
    {
        CountedSelection s;
        s.area.combine({rect(0, 0, 4, 4)}, SELECTION_ADD);
        s.area.combine({rect(2, 2, 6, 6)}, SELECTION_ADD);
        ASSERT_EQ(s.area.polygons.size(), 1u) << "no internal edges";
        // The union has three corners left from each square plus the two crossings at (4, 2) and
        // (2, 4). The point (5, 1) tested below is within the bounds but in the notch.
        EXPECT_EQ(s.area.polygons[0].size(), 8u);
        EXPECT_EQ(s.area.getBounds(), (SelectionBounds{0, 0, 6, 6}));
        EXPECT_TRUE(s.area.contains({3, 3}));
        EXPECT_FALSE(s.area.contains({5, 1}));
        EXPECT_EQ(s.changes, 2);
    }
    {
        // A bow tie and a redundant collinear vertex come out as two simple triangles.
        SelectionArea s;
        // The edges cross at (2, 2), which becomes a vertex of both triangles, and (2, 0)
        // disappears because it lies on the line from (0, 0) to (4, 0). The point (0.5, 2) lies
        // beside the crossing, between the two halves.
        s.combine({{{0, 0}, {2, 0}, {4, 0}, {0, 4}, {4, 4}}}, SELECTION_ADD);
        ASSERT_EQ(s.polygons.size(), 2u);
        for (const SelectionPolygon& p : s.polygons) EXPECT_EQ(p.size(), 3u);
        EXPECT_TRUE(s.contains({2, 1}));
        EXPECT_TRUE(s.contains({2, 3}));
        EXPECT_FALSE(s.contains({0.5f, 2}));
    }
    {
        CountedSelection s;
        s.area.combine({rect(0, 0, 4, 4), rect(10, 0, 12, 2)}, SELECTION_REPLACE);
        s.area.combine({rect(-1, -1, 20, 20)}, SELECTION_SUBTRACT);
        EXPECT_TRUE(s.area.polygons.empty());
        EXPECT_EQ(s.area.getBounds(), (SelectionBounds{0, 0, 0, 0}));
        EXPECT_EQ(s.changes, 2);
    }
    {
        SelectionArea s;
        s.polygons = {rect(0, 0, 8, 8)};
        s.combine({rect(2, 2, 6, 6)}, SELECTION_SUBTRACT);
        // The hole is an ordinary second polygon. The point (4, 4) is in both and so unselected by
        // the even-odd rule, while (1, 4) is in the outline alone.
        EXPECT_EQ(s.polygons.size(), 2u) << "outline and hole";
        EXPECT_FALSE(s.contains({4, 4}));
        EXPECT_TRUE(s.contains({1, 4}));
        // Fractions of a unit survive the trip through integers.
        s.combine({rect(0.25f, 0.25f, 0.75f, 0.75f)}, SELECTION_SUBTRACT);
        EXPECT_FALSE(s.contains({0.5f, 0.5f}));
        // Rounding to whole units would turn the cut from 0.25..0.75 into 0..1 and take this point
        // away too.
        EXPECT_TRUE(s.contains({0.125f, 0.5f}));
    }
}

TEST(SelectionAreaTest, ReplaceCopiesTheListAndKeepsItsOwnList) {
    CountedSelection s;
    // The two-vertex polygon shows that replacing does not go through the clipping, which would
    // not return a shape without area.
    const std::vector<SelectionPolygon> given = {rect(0, 0, 1, 1), {{5, 5}, {6, 6}}};
    s.area.combine(given, SELECTION_REPLACE);
    EXPECT_EQ(s.area.polygons, given);
    // The argument is the selection's own list, so clearing that list before copying would lose
    // the content.
    s.area.combine(s.area.polygons, SELECTION_REPLACE);
    EXPECT_EQ(s.area.polygons, given);
    EXPECT_EQ(s.changes, 2);
}

TEST(SelectionAreaTest, CoordinatesBeyondTheClippingRangeLeaveTheSelectionBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Order matters: the loop treats the last entry as the one that is accepted and all earlier
    // ones as refused. A new refused case must go before it.
    const std::vector<SelectionPolygon> hostile = {
        {{0, 0}, {nan, 0}, {1, 1}}, {{0, 0}, {inf, 0}, {1, 1}}, {{0, 0}, {1, -inf}, {1, 1}},
        rect(0, 0, 5e9f, 1),        rect(-1e30f, -1e30f, 1, 1), rect(0, 0, 3.99e9f, 1),
    };
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        for (SelectionCombineMode mode : {SELECTION_ADD, SELECTION_SUBTRACT}) {
            CountedSelection s;
            const SelectionPolygon before = rect(1, 1, 3, 3);
            s.area.polygons = {before};
            s.area.combine({hostile[i]}, mode);
            // The listener is called even when the polygon is refused and the selection stays as
            // it was.
            EXPECT_EQ(s.changes, 1) << i;
            if (i + 1 < hostile.size()) {
                ASSERT_EQ(s.area.polygons.size(), 1u) << i;
                EXPECT_EQ(s.area.polygons[0], before) << i;
            } else {
                // The largest convertible coordinate still clips correctly.
                EXPECT_EQ(s.area.contains({2, 0.5f}), mode == SELECTION_ADD) << i;
                EXPECT_TRUE(s.area.contains({2, 2})) << i;
            }
        }
        SelectionArea replaced;
        replaced.combine({hostile[i]}, SELECTION_REPLACE);
        EXPECT_EQ(replaced.polygons.size(), i + 1 < hostile.size() ? 0u : 1u) << i;
    }

    // A polygon written into the list directly is left out of the clipping, not converted.
    SelectionArea s;
    s.polygons = {{{0, 0}, {nan, nan}, {1, 1}}, rect(0, 0, 2, 2)};
    s.combine({rect(1, 0, 3, 2)}, SELECTION_ADD);
    EXPECT_EQ(s.getBounds(), (SelectionBounds{0, 0, 3, 2}));
}

TEST(SelectionAreaTest, CellUnionEqualsOneUnionPerCell) {
    std::mt19937 random(26);
    for (int trial = 0; trial < 12; ++trial) {
        const int side = 4 + trial;
        // These sizes and the small cell numbers multiply exactly in float, so neighbouring cells
        // get identical shared edges in the reference union.
        const float cellSize = trial % 3 == 0 ? 1.0f : trial % 3 == 1 ? 0.25f : 3.0f;
        std::uniform_int_distribution<int> coordinate(-2, side);
        std::vector<PixelCell> cells;
        const int count = side * side / 2;
        for (int k = 0; k < count; ++k) cells.push_back({coordinate(random), coordinate(random)});
        // Repeats, as the contiguous flood produces them.
        for (int k = 0; k < count / 3; ++k) cells.push_back(cells[std::size_t(k * 2 % count)]);

        SelectionArea naive;
        for (const PixelCell& c : cells)
            naive.combine({rect(float(c.column) * cellSize, float(c.row) * cellSize,
                                float(c.column + 1) * cellSize, float(c.row + 1) * cellSize)},
                          SELECTION_ADD);
        CountedSelection fast;
        selectPixelCells(fast.area, cells, SELECTION_REPLACE, cellSize);
        EXPECT_EQ(fast.changes, 1);
        for (const SelectionPolygon& p : fast.area.polygons) EXPECT_GE(p.size(), 3u);

        // Cells lie in -2..side and the window covers -4..side + 2, so a border two cells wide
        // also shows that nothing outside was selected.
        const auto expected = selectedCells(naive, -4, -4, side + 3, side + 3, cellSize);
        // Checks the slow reference against the input first, so a failure here points at combine
        // and not at selectPixelCells.
        EXPECT_EQ(expected, asSet(cells)) << "trial " << trial;
        EXPECT_EQ(selectedCells(fast.area, -4, -4, side + 3, side + 3, cellSize), expected)
            << "trial " << trial;
    }
}

TEST(SelectionAreaTest, CellsTouchingOnlyAtCornersStaySeparate) {
    std::vector<PixelCell> cells;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            if ((r + c) % 2 == 0) cells.push_back({c, r});
    SelectionArea s;
    selectPixelCells(s, cells, SELECTION_REPLACE, 1.0f);
    EXPECT_EQ(selectedCells(s, -1, -1, 7, 7, 1.0f), asSet(cells));
    // Half of the 36 cells are filled, and neighbours on a diagonal share just a corner point.
    // Joining them there would give fewer polygons whose outlines touch themselves.
    EXPECT_EQ(s.polygons.size(), 18u) << "strictly simple: one square per cell";
    EXPECT_EQ(s.getBounds(), (SelectionBounds{0, 0, 6, 6}));
}

TEST(SelectionAreaTest, RingOfCellsKeepsItsGapInEveryMode) {
    const auto ringCells = asSet(ring());
    {
        CountedSelection s;
        selectPixelCells(s.area, ring(), SELECTION_REPLACE, 2.0f);
        EXPECT_EQ(s.area.polygons.size(), 2u) << "outline and hole";
        EXPECT_EQ(selectedCells(s.area, 0, 0, 5, 5, 2.0f), ringCells);
        // Columns and rows 1 to 3 at size 2 cover 2 to 8, hence a width and height of 6.
        EXPECT_EQ(s.area.getBounds(), (SelectionBounds{2, 2, 6, 6}));
        EXPECT_EQ(s.changes, 1);
    }
    {
        CountedSelection s;
        selectPixelCells(s.area, ring(), SELECTION_ADD, 2.0f);
        // The outline and the hole have to be read together here. Uniting the hole's polygon as an
        // area of its own would fill cell (2, 2).
        EXPECT_EQ(selectedCells(s.area, 0, 0, 5, 5, 2.0f), ringCells) << "the gap stays out";
        EXPECT_EQ(s.changes, 1);
    }
    {
        CountedSelection s;
        // Covers 5 × 5 cells of size 2. Subtracting the 8 ring cells leaves 17, among them the
        // gap.
        s.area.polygons = {rect(0, 0, 10, 10)};
        selectPixelCells(s.area, ring(), SELECTION_SUBTRACT, 2.0f);
        std::set<std::pair<int, int>> rest;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (!ringCells.count({c, r})) rest.insert({c, r});
        EXPECT_EQ(selectedCells(s.area, -1, -1, 6, 6, 2.0f), rest) << "the gap stays in";
        EXPECT_EQ(s.changes, 1);
    }
}

TEST(SelectionAreaTest, EmptyCellListOnlyEmptiesUnderReplace) {
    for (SelectionCombineMode mode : {SELECTION_REPLACE, SELECTION_ADD, SELECTION_SUBTRACT}) {
        CountedSelection s;
        s.area.polygons = {rect(0, 0, 1, 1)};
        selectPixelCells(s.area, {}, mode, 1.0f);
        EXPECT_EQ(s.area.polygons.size(), mode == SELECTION_REPLACE ? 0u : 1u) << mode;
        // Adding or subtracting no cells returns without calling onChanged, unlike combine, which
        // notifies even when it refuses its polygon.
        EXPECT_EQ(s.changes, mode == SELECTION_REPLACE ? 1 : 0) << mode;
    }
}

TEST(SelectionAreaTest, CellsFarOutOrOfABadSizeNeverReachTheClipping) {
    const std::vector<PixelCell> extremes = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, 0}};
    {
        // Cell units always fit the integer range; document units at this size do not.
        SelectionArea s;
        // INT_MAX times 4 is about 8.6e9, beyond the 5e9 that combine refuses above, so no polygon
        // is stored.
        selectPixelCells(s, extremes, SELECTION_REPLACE, 4.0f);
        EXPECT_TRUE(s.polygons.empty());
        s.polygons = {rect(0, 0, 1, 1)};
        selectPixelCells(s, extremes, SELECTION_ADD, 4.0f);
        EXPECT_EQ(s.polygons, (std::vector<SelectionPolygon>{rect(0, 0, 1, 1)}));
    }
    {
        SelectionArea s;
        // The right side of this column is INT_MAX + 1, which does not fit an int, so the cell
        // edges need a wider type. At size 1 the coordinate is about 2.1e9 and is accepted.
        selectPixelCells(s, {{INT_MAX, 0}}, SELECTION_REPLACE, 1.0f);
        // Exact in cell units; in floats both sides of the last column round to 2^31.
        ASSERT_EQ(s.polygons.size(), 1u);
        EXPECT_EQ(s.getBounds(), (SelectionBounds{2147483648.0f, 0, 0, 1}));
    }
    for (float size : {std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f}) {
        CountedSelection s;
        s.area.polygons = {rect(0, 0, 1, 1)};
        selectPixelCells(s.area, {{1, 1}}, SELECTION_ADD, size);
        EXPECT_EQ(s.area.polygons, (std::vector<SelectionPolygon>{rect(0, 0, 1, 1)})) << size;
        // The cell list is not empty, so the change is reported although the bad size leaves the
        // selection as it was.
        EXPECT_EQ(s.changes, 1) << size;
    }
}

} // namespace
