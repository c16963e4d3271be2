// The animation timeline's geometry and key rules as plain functions: where the header, the
// toggle columns and the grid lie for a widget size and scroll position, which rows and frames
// show, the clickable rectangles of one paint, and whether a cell shows a key. The timeline
// widget paints and hit-tests through these alone, so what is drawn is what is hit.
#pragma once

#include <QRect>

#include <optional>
#include <vector>

class DocumentLayer;
class QString;

namespace timeline {

inline constexpr int kFirstRowY = 45;
inline constexpr int kMargin = 10;
inline constexpr int kIndent = 10;
inline constexpr int kButtonSpacing = 5;
inline constexpr int kCellSize = 27;
inline constexpr int kTextInset = 10;
inline constexpr int kCornerRadius = 4;
inline constexpr int kNameColumnMinimum = 120;
inline constexpr int kToggleWidth = 17;

} // namespace timeline

// A clickable rectangle of the latest paint. frame is -1 for cells standing for a whole row;
// layer is null for frame-number cells.
struct TimelineCell {
    QRect rect;
    int frame = -1;
    DocumentLayer* layer = nullptr;
};

// One row of the grid: a layer of the tree in pre-order with its nesting depth.
struct TimelineRow {
    DocumentLayer* layer = nullptr;
    int depth = 0;
    bool vector = false;
};

struct TimelineLayoutInput {
    int width = 0;
    int height = 0;
    int scrollX = 0; // the bars' values, 0 for a hidden bar
    int scrollY = 0;
    int verticalBarWidth = 0;
    int frameCount = 0;
    int rowCount = 0;
    int nameRight = 0; // right end of the longest name text, over every row
};

struct TimelineLayout {
    int width = 0;
    int y0 = 0;      // top of the first row
    int bottom = 0;  // bottom of the last row
    int headerY = 0; // top of the frame-number row and of the header buttons
    int toggleX = 0; // left of the "T" column; "IK" follows it
    int gridX = 0;   // left edge of the frame grid
    int column0X = 0;
    int verticalRange = 0; // a bar shows only for a range of 1 or more
    int horizontalRange = 0;
    QRect clip; // the grid's paint clip
    // Rows and frames that show, as half-open index ranges.
    int firstRow = 0;
    int endRow = 0;
    int firstFrame = 0;
    int endFrame = 0;

    int rowY(int row) const { return y0 + row * timeline::kCellSize; }
    int columnX(int frame) const { return column0X + frame * timeline::kCellSize; }
    QRect keyCellRect(int row, int frame) const {
        return QRect(columnX(frame), rowY(row), timeline::kCellSize, timeline::kCellSize);
    }
    QRect frameCellRect(int frame) const {
        return QRect(columnX(frame), headerY, timeline::kCellSize, timeline::kCellSize);
    }
    // The right edge of the first header button (duplicate); the others follow leftward.
    int buttonsRight() const { return toggleX + 2 * timeline::kToggleWidth; }
};

TimelineLayout timelineLayout(const TimelineLayoutInput& input);

// The x where a row's name text starts.
int timelineNameX(int depth);

struct TimelineHitLists {
    std::vector<TimelineCell> keyCells;
    std::vector<TimelineCell> frameCells;
    std::vector<TimelineCell> nameCells;
    std::vector<TimelineCell> ikCells;
    std::vector<TimelineCell> tweenCells;

    void clear();
};

// The cells of the rows and frames that show. Grid cells are cut to the grid's clip, so a
// column half under the toggles is hit only where it is drawn.
TimelineHitLists timelineHitLists(const TimelineLayout& layout,
                                  const std::vector<TimelineRow>& rows);

// The layers of the tree under the root, each followed by its descendants (the order of
// flattenLayerList), with their depths.
std::vector<TimelineRow> timelineRows(const DocumentLayer& root);

// The frames at which any effect of the layer has a keyframe, sorted, each once.
std::vector<int> effectKeyframeFrames(const DocumentLayer& layer);
// Whether the layer shows a key at frame: within its cells and a transform, visibility or image
// key there, per-frame images, or effects with f 0 or a keyframe at f. effectFrames is
// effectKeyframeFrames of the layer, gathered once per paint.
bool layerHasKeyAt(const DocumentLayer& layer, int frame, const std::vector<int>& effectFrames);
bool layerHasKeyAt(const DocumentLayer& layer, int frame);

// The checks of the key menu for a cell of the layer at frame.
struct KeyMenuChecks {
    bool transform = false;
    bool visibility = false;
    bool image = false;
    bool effects = false;
};
KeyMenuChecks keyMenuChecks(const DocumentLayer& layer, int frame);

// The "T" toggle shows on when tweening is on and frame 0's data, if any, can tween; a press
// sets the opposite of what shows.
bool tweenShownOn(const DocumentLayer& layer);

// What the settings panel makes of typed text, read in the C locale. The frames per second:
// a value above 0 (at least 0.01), or nothing for any other text. A range field: the 1-based
// frame as a 0-based one, -1 for an empty field, previous for text that is not a finite
// number.
std::optional<float> parseFramesPerSecond(const QString& text);
int parseRangeField(const QString& text, int previous);
