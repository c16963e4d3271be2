// The row list, texts, styles and hand layout of the layers window; see layerrows.h.
#include "interface/panels/layerrows.h"

#include "core/documentlayer.h"
#include "std_core/data/checked.h"

#include <algorithm>

std::vector<LayerRowEntry> layerRowEntries(DocumentLayer* root) {
    std::vector<LayerRowEntry> entries;
    if (!root) return entries;
    const QMArray<DocumentLayer*> tree = DocumentLayer::collectTree(root);
    entries.reserve(std::size_t(tree.count));
    for (DocumentLayer* layer : tree) entries.push_back({layer, root->indexPathOf(layer)});
    return entries;
}

QString layerInfoText(const DocumentLayer& layer) {
    switch (layer.getKind()) {
    case LAYER_KIND_BITMAP: {
        const Point3f low = layer.getKeyImageAreaMin();
        const Point3f high = layer.getKeyImageAreaMax();
        // Each difference is taken in double and then cut toward zero, so an area from 0.5 to
        // 64.25 reads as 63.
        return QString::number(checked::truncToInt(double(high.x) - double(low.x))) + 'x' +
               QString::number(checked::truncToInt(double(high.y) - double(low.y)));
    }
    case LAYER_KIND_VECTOR:
        return QStringLiteral("vector");
    default:
        return QString();
    }
}

bool layerShownVisible(const DocumentLayer& layer) {
    // A layer without cells has no flag to read and counts as visible; the check also keeps the
    // lookup below from indexing an empty array.
    if (layer.frames.count < 1) return true;
    return layer.frames[layer.visibilityKeyAt(-1)].visible;
}

bool layerShownExpanded(const DocumentLayer& layer) {
    return !(layer.hasChildren() && layer.collapsed);
}

LayerRowStyle layerRowStyle(const DocumentLayer* layer, bool isRoot, const DocumentLayer* current,
                            const QMArray<DocumentLayer*>& currentAncestors) {
    // Tested before the ancestors, so a root that is itself current still gets the current style;
    // isRoot bars only the holds-current one.
    if (layer == current) return LAYER_ROW_STYLE_CURRENT;
    if (!isRoot && currentAncestors.indexOf(const_cast<DocumentLayer*>(layer)) >= 0)
        return LAYER_ROW_STYLE_HOLDS_CURRENT;
    return LAYER_ROW_STYLE_OTHER;
}

LayerRowsLayout layoutLayerRows(const std::vector<LayerRowMetrics>& rows, int width) {
    LayerRowsLayout layout;
    layout.rows.resize(rows.size());
    int y = kLayerRowsTopMargin;
    int collapsedDepth = -1; // indentation of the collapsed row whose descendants are hidden
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LayerRowMetrics& row = rows[i];
        LayerRowPlacement& placed = layout.rows[i];
        const int indent = row.depth * kLayerIndent;
        // With depths 0, 1, 2, 1 and the second row collapsed, collapsedDepth becomes 13: the row
        // at indent 26 is skipped, the last one at 13 is not deeper and shows. Skipping before the
        // next assignment keeps a hidden row's own collapsed flag from replacing the outer limit.
        // A skipped row keeps its default placement and takes no height.
        if (collapsedDepth >= 0 && indent > collapsedDepth) continue;
        collapsedDepth = row.collapsed ? indent : -1;

        placed.shown = true;
        placed.top = y;
        const int nameX = indent + kLayerNameX;
        placed.name = QRect(nameX, (kLayerRowHeight - row.name.height()) / 2, row.name.width(),
                            row.name.height());
        placed.visibility = QPoint(width - kLayerVisibilityRightGap - row.visibility.width(),
                                   (kLayerRowHeight - row.visibility.height()) / 2);
        placed.collapse = QPoint(nameX - kLayerRowItemGap - row.collapse.width(),
                                 (kLayerRowHeight - row.collapse.height()) / 2);
        // The parts are placed from the right edge inwards, so the info text depends on the
        // visibility position set above.
        placed.info = QPoint(placed.visibility.x() - kLayerRowItemGap - row.info.width(),
                             (kLayerRowHeight - row.info.height()) / 2);
        const int nameRight = nameX + row.name.width();
        // Uses the name's natural width, so the info gives way before the name is narrowed. At
        // width 200 with a 16 wide button and a 30 wide info, the button is at 179 and the info at
        // 145, shown while the name ends at 141 or less.
        placed.infoShown = placed.info.x() - kLayerRowItemGap >= nameRight;
        if (nameRight + kLayerRowItemGap > placed.visibility.x())
            placed.name.setWidth(std::max(0, placed.visibility.x() - kLayerRowItemGap - nameX));
        y += kLayerRowHeight;
    }
    // y is already past the last shown row, so an empty list still gives 5 + 6 = 11.
    layout.contentHeight = y + kLayerRowsBottomExtra;
    return layout;
}
