// The layers window's rows as plain data: the row list of a layer tree, what each row shows
// and where the hand layout puts its parts, so that all of it is checked without widgets.
#pragma once

#include "std_core/data/qmarray.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class DocumentLayer;

// Pixels. Shared by the layout, the drop target of a drag and the panel itself.
inline constexpr int kLayerRowHeight = 26;
inline constexpr int kLayerRowsTopMargin = 5;
inline constexpr int kLayerRowsBottomExtra = 6;
inline constexpr int kLayerIndent = 13; // per depth level
inline constexpr int kLayerNameX = 10;  // plus the indentation
inline constexpr int kLayerVisibilityRightGap = 5;
inline constexpr int kLayerRowItemGap = 4;

// One row per layer in tree order: the root, then every layer depth first, parents before
// children. path holds the child indices from the root; its count is the depth.
struct LayerRowEntry {
    DocumentLayer* layer = nullptr;
    QMArray<int> path;
};
std::vector<LayerRowEntry> layerRowEntries(DocumentLayer* root);

// The dimmed note beside the name: "64x32" for a bitmap layer (its key image area), "vector"
// for a vector layer, nothing for the root.
QString layerInfoText(const DocumentLayer& layer);
// The visible flag of the cell holding the visibility key in force at the layer's own frame.
bool layerShownVisible(const DocumentLayer& layer);
// What the collapse toggle shows: false only for a layer with children that is collapsed.
bool layerShownExpanded(const DocumentLayer& layer);

enum LayerRowStyle {
    LAYER_ROW_STYLE_NONE = -1, // no sheet set yet
    LAYER_ROW_STYLE_OTHER = 0,
    LAYER_ROW_STYLE_CURRENT = 1,
    LAYER_ROW_STYLE_HOLDS_CURRENT = 2, // the current layer lies below this row's layer
};
// currentAncestors: the layers from the root down to the current layer's parent. The root row
// never takes the colour of a row holding the current layer.
LayerRowStyle layerRowStyle(const DocumentLayer* layer, bool isRoot, const DocumentLayer* current,
                            const QMArray<DocumentLayer*>& currentAncestors);

// What the layout needs of one row: its depth, whether its descendants are folded away, and
// the natural sizes of its parts.
struct LayerRowMetrics {
    int depth = 0;
    bool collapsed = false; // has children and is collapsed
    QSize name;
    QSize info;
    QSize visibility;
    QSize collapse;
};

// Row-widget coordinates, apart from top, which is in content coordinates.
struct LayerRowPlacement {
    bool shown = false;
    int top = 0;
    QRect name; // narrowed to end before the visibility button when too long
    QPoint info;
    bool infoShown = false;
    QPoint visibility;
    QPoint collapse;
};

struct LayerRowsLayout {
    std::vector<LayerRowPlacement> rows;
    int contentHeight = 0;
};

// Rows below a collapsed row are hidden down to the next row at its depth or shallower; every
// shown row is width x kLayerRowHeight, stacked from the top margin.
LayerRowsLayout layoutLayerRows(const std::vector<LayerRowMetrics>& rows, int width);
