/*
 * Computes where the animation timeline's parts lie and which cells hold keys, in functions that
 * keep no state between calls. The layer tree is flattened into rows, sizes and scroll values
 * become a layout with visible index ranges, and the two together give the clickable rectangles.
 * The rows passed for hit lists should therefore be those counted for the layout. The key queries
 * only read the layer, and the parsers turn typed settings into numbers.
 */
#include "interface/panels/timelinelayout.h"

#include "core/documentlayer.h"
#include "core/frameimagedata.h"
#include "std_core/data/checked.h"
#include "std_core/qt/process.h"

#include <QString>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace timeline;

namespace {

// The half-open range of indices i whose span [origin + i·size, origin + (i + 1)·size)
// overlaps [low, high), within 0 .. count.
void visibleSpan(int origin, int low, int high, int count, int* first, int* end) {
    // The start rounds down and the end rounds up, so partly shown cells count. With origin 45,
    // low 0, high 100 and ten cells of 27, the range is 0 to (55 + 26) / 27 = 3.
    const long long size = kCellSize;
    long long f = 0;
    if (low - origin > 0) f = (static_cast<long long>(low) - origin) / size;
    long long e = 0;
    if (high - origin > 0) e = (static_cast<long long>(high) - origin + size - 1) / size;
    f = std::clamp<long long>(f, 0, count);
    // Bounding the end below by the start makes an empty view an empty range, never a reversed
    // one.
    e = std::clamp<long long>(e, f, count);
    *first = int(f);
    *end = int(e);
}

} // namespace

TimelineLayout timelineLayout(const TimelineLayoutInput& in) {
    TimelineLayout l;
    const int w = in.width;
    l.width = w;
    l.y0 = kFirstRowY - in.scrollY;
    l.bottom = l.y0 + in.rowCount * kCellSize;
    // Adding scrollY back cancels the one inside bottom, so the range does not shift while
    // scrolling: 20 rows in a height of 300 give 45 + 540 + 10 - 300 = 295.
    l.verticalRange = l.bottom + kMargin + in.scrollY - in.height;
    l.toggleX = std::max(kMargin + kNameColumnMinimum, in.nameRight);
    l.headerY = l.y0 - kCellSize;
    l.gridX = l.buttonsRight() + kTextInset;
    // Summed in long long because some 80 million frames of 27 pixels already exceed an int; the
    // result is then saturated.
    const long long range = static_cast<long long>(in.verticalBarWidth) + l.gridX +
                            static_cast<long long>(in.frameCount) * kCellSize + kMargin - w;
    l.horizontalRange = int(std::clamp<long long>(range, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
    l.column0X = l.gridX - in.scrollX + 1;
    // QRect built from two points includes both corners, hence each - 1.
    l.clip = QRect(QPoint(l.gridX, l.headerY), QPoint(l.gridX + w - 2 * kMargin - 1, l.bottom - 1));

    // The clip can reach past the widget's right edge, so visible frames are counted only up to
    // the width.
    const int right = std::min(l.clip.right() + 1, w);
    visibleSpan(l.column0X, l.gridX, right, in.frameCount, &l.firstFrame, &l.endFrame);
    visibleSpan(l.y0, 0, in.height, in.rowCount, &l.firstRow, &l.endRow);
    return l;
}

int timelineNameX(int depth) {
    return kMargin + kTextInset + kIndent * depth;
}

void TimelineHitLists::clear() {
    keyCells.clear();
    frameCells.clear();
    nameCells.clear();
    ikCells.clear();
    tweenCells.clear();
}

TimelineHitLists timelineHitLists(const TimelineLayout& l, const std::vector<TimelineRow>& rows) {
    TimelineHitLists lists;
    // Guards the indexing below if the layout was made for more rows than are given.
    const int endRow = std::min<int>(l.endRow, int(rows.size()));
    for (int r = l.firstRow; r < endRow; ++r) {
        const TimelineRow& row = rows[std::size_t(r)];
        const int y = l.rowY(r);
        const int x = timelineNameX(row.depth);
        lists.nameCells.push_back(
            {QRect(QPoint(x, y), QPoint(l.toggleX - 1, y + kCellSize - 1)), -1, row.layer});
        // Only vector layers get a tween toggle, while every row gets an IK cell.
        if (row.vector)
            lists.tweenCells.push_back(
                {QRect(l.toggleX, y, kToggleWidth, kCellSize), -1, row.layer});
        lists.ikCells.push_back(
            {QRect(l.toggleX + kToggleWidth, y, kToggleWidth, kCellSize), -1, row.layer});
    }
    for (int f = l.firstFrame; f < l.endFrame; ++f) {
        lists.frameCells.push_back({l.frameCellRect(f) & l.clip, f, nullptr});
        for (int r = l.firstRow; r < endRow; ++r)
            lists.keyCells.push_back({l.keyCellRect(r, f) & l.clip, f, rows[std::size_t(r)].layer});
    }
    return lists;
}

namespace {

// Adds a child before its own descendants. A null child is skipped, and the starting parent gets
// no row.
void appendRows(const DocumentLayer& parent, int depth, std::vector<TimelineRow>* rows) {
    for (int i = 0; i < parent.children.count; ++i) {
        DocumentLayer* child = parent.children[i];
        if (!child) continue;
        rows->push_back({child, depth, child->getKind() == LAYER_KIND_VECTOR});
        appendRows(*child, depth + 1, rows);
    }
}

} // namespace

// Rows hold bare pointers into the tree, so they must be gathered again once a layer is freed.
std::vector<TimelineRow> timelineRows(const DocumentLayer& root) {
    std::vector<TimelineRow> rows;
    appendRows(root, 0, &rows);
    return rows;
}

std::vector<int> effectKeyframeFrames(const DocumentLayer& layer) {
    std::vector<int> frames;
    for (int i = 0; i < layer.effects.count; ++i) {
        if (!layer.effects[i]) continue;
        for (const EffectKeyframe& k : layer.effects[i]->keyframes) frames.push_back(k.frame);
    }
    // unique drops only adjacent repeats, and the binary searches need order: 5, 0, 5 becomes 0,
    // 5.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

bool layerHasKeyAt(const DocumentLayer& layer, int frame, const std::vector<int>& effectFrames) {
    if (frame < 0 || frame >= layer.frames.count) return false;
    const LayerFrame& cell = layer.frames[frame];
    if (cell.keyTransform || cell.keyVisibility || cell.keyImage || layer.perFrameImages)
        return true;
    if (layer.effects.count < 1) return false;
    // A layer with effects shows a key at frame 0 even if no effect has a keyframe there.
    return frame == 0 || std::binary_search(effectFrames.begin(), effectFrames.end(), frame);
}

bool layerHasKeyAt(const DocumentLayer& layer, int frame) {
    return layerHasKeyAt(layer, frame, effectKeyframeFrames(layer));
}

// Splits the rules of layerHasKeyAt by kind, so the two must change together. A frame outside the
// cells leaves every check off.
KeyMenuChecks keyMenuChecks(const DocumentLayer& layer, int frame) {
    KeyMenuChecks checks;
    if (frame < 0 || frame >= layer.frames.count) return checks;
    const LayerFrame& cell = layer.frames[frame];
    checks.transform = cell.keyTransform;
    checks.visibility = cell.keyVisibility;
    checks.image = cell.keyImage || layer.perFrameImages;
    if (layer.effects.count > 0) {
        const std::vector<int> frames = effectKeyframeFrames(layer);
        checks.effects = frame == 0 || std::binary_search(frames.begin(), frames.end(), frame);
    }
    return checks;
}

// With no frames or no data at frame 0, the tweening flag alone decides.
bool tweenShownOn(const DocumentLayer& layer) {
    const FrameImageData* data = layer.frames.count > 0 ? layer.frames[0].image.get() : nullptr;
    return layer.tweening && (!data || data->canTween());
}

namespace {

// A finite number in the C locale; "inf", "nan" and "1,5" are none.
bool readNumber(const QString& text, double* value) {
    bool ok = false;
    const double v = numberLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

} // namespace

std::optional<float> parseFramesPerSecond(const QString& text) {
    double v = 0.0;
    if (!readNumber(text, &v) || !(v > 0.0)) return std::nullopt;
    // Clamped before narrowing, as a double beyond float's range has no defined conversion: 0.001
    // gives 0.01 and 1e300 gives FLT_MAX.
    return float(std::clamp(v, 0.01, double(FLT_MAX)));
}

// "5" gives 4 and "2.5" gives 1; "0" gives -1, the same as an empty field.
int parseRangeField(const QString& text, int previous) {
    if (text.trimmed().isEmpty()) return -1;
    double v = 0.0;
    if (!readNumber(text, &v)) return previous;
    // Saturated where a plain cast of n - 1 would be undefined.
    return checked::truncToInt(v - 1.0);
}
