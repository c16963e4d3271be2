// The pixel-cell union behind colour and filled-pixel selections, on a solid block (its best case)
// and a checkerboard (its worst: cells touching only at corners), beside one clipping run per cell
// against the growing outline, which is quadratic.
#include "interface/tools/selectionarea.h"

#include <benchmark/benchmark.h>
#include <clipper.hpp>

#include <cstdint>
#include <vector>

namespace {

enum CellPattern { PATTERN_BLOCK = 0, PATTERN_CHECKERBOARD = 1 };

// count cells in rows of 100 (a 100-wide block, or every other cell of a 200-wide board).
std::vector<PixelCell> makeCells(int count, CellPattern pattern) {
    constexpr int kPerRow = 100;
    std::vector<PixelCell> cells;
    cells.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int row = i / kPerRow;
        const int k = i % kPerRow;
        cells.push_back({pattern == PATTERN_BLOCK ? k : 2 * k + row % 2, row});
    }
    return cells;
}

void BM_SelectPixelCells(benchmark::State& state, CellPattern pattern) {
    const std::vector<PixelCell> cells = makeCells(int(state.range(0)), pattern);
    SelectionArea selection;
    for (auto _ : state) {
        selectPixelCells(selection, cells, SELECTION_REPLACE, 0.5f);
        benchmark::DoNotOptimize(selection.polygons.data());
    }
    std::size_t vertices = 0;
    for (const SelectionPolygon& p : selection.polygons) vertices += p.size();
    state.counters["polygons"] = double(selection.polygons.size());
    state.counters["vertices"] = double(vertices);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each cell united on its own with the outline so far, then one simplification, then the same
// replacement of the selection.
void BM_SelectPixelCellsOneUnionPerCell(benchmark::State& state, CellPattern pattern) {
    const std::vector<PixelCell> cells = makeCells(int(state.range(0)), pattern);
    SelectionArea selection;
    for (auto _ : state) {
        ClipperLib::Paths outline;
        for (const PixelCell& c : cells) {
            ClipperLib::Clipper clipper;
            clipper.AddPaths(outline, ClipperLib::ptSubject, true);
            const ClipperLib::cInt x = c.column, y = c.row;
            clipper.AddPath({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}, ClipperLib::ptClip,
                            true);
            ClipperLib::Paths next;
            clipper.Execute(ClipperLib::ctUnion, next, ClipperLib::pftEvenOdd,
                            ClipperLib::pftEvenOdd);
            outline.swap(next);
        }
        ClipperLib::SimplifyPolygons(outline, ClipperLib::pftEvenOdd);
        std::vector<SelectionPolygon> polygons;
        for (const ClipperLib::Path& path : outline) {
            SelectionPolygon polygon;
            for (const ClipperLib::IntPoint& p : path)
                polygon.push_back({float(p.X) * 0.5f, float(p.Y) * 0.5f});
            polygons.push_back(std::move(polygon));
        }
        selection.combine(polygons, SELECTION_REPLACE);
    }
    state.counters["polygons"] = double(selection.polygons.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every pixel centre of the cells' grid tested against the selection of the cells, point by point
// and row by row (the scans of the selection mask, capture, fill and invert).
void BM_SelectionPixelTest(benchmark::State& state, bool byRow) {
    const int count = int(state.range(0));
    SelectionArea selection;
    selectPixelCells(selection, makeCells(count, PATTERN_CHECKERBOARD), SELECTION_REPLACE, 1.0f);
    const int width = 200;
    const int height = count / 100;
    std::vector<float> xs;
    for (int j = 0; j < width; ++j) xs.push_back(float(j) + 0.5f);
    std::vector<std::uint8_t> row(xs.size());
    std::int64_t selected = 0;
    for (auto _ : state) {
        selected = 0;
        for (int i = 0; i < height; ++i) {
            const float y = float(i) + 0.5f;
            if (byRow) {
                selection.containsRow(y, xs, row);
            } else {
                for (std::size_t j = 0; j < xs.size(); ++j)
                    row[j] = selection.contains({xs[j], y}) ? 1 : 0;
            }
            for (std::uint8_t v : row) selected += v;
        }
        benchmark::DoNotOptimize(selected);
    }
    state.counters["selected"] = double(selected);
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

BENCHMARK_CAPTURE(BM_SelectionPixelTest, PerPoint, false)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectionPixelTest, PerRow, true)->Arg(2500)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_SelectPixelCells, Block, PATTERN_BLOCK)
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectPixelCells, Checkerboard, PATTERN_CHECKERBOARD)
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectPixelCellsOneUnionPerCell, Block, PATTERN_BLOCK)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectPixelCellsOneUnionPerCell, Checkerboard, PATTERN_CHECKERBOARD)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond);

} // namespace
