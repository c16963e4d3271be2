// The drop target of a layer drag; see layerdrop.h.
#include "interface/panels/layerdrop.h"

#include "core/documentlayer.h"
#include "interface/panels/layerrows.h"

#include <algorithm>

namespace {

// The pointer is taken half a row up, so the line between two rows belongs to the upper one.
constexpr int kTargetLift = kLayerRowHeight / 2;
// A pointer this far either side still on the dragged row's own row means "stay".
constexpr int kOwnRowMargin = kLayerRowHeight / 3;

// The layer levels above rows[index]: 0 is its own layer. Rows are in tree order, so the
// nearest earlier row at the wanted depth is the ancestor.
DocumentLayer* ancestorOfRow(const std::vector<LayerDropRow>& rows, int index, int levels) {
    const int depth = rows[std::size_t(index)].depth - levels;
    if (levels <= 0) return rows[std::size_t(index)].layer;
    for (int i = index - 1; i >= 0; --i)
        if (rows[std::size_t(i)].depth == depth) return rows[std::size_t(i)].layer;
    return nullptr;
}

bool isFirstChild(const DocumentLayer* parent, const DocumentLayer* layer) {
    return parent && parent->children.count > 0 && parent->children[0] == layer;
}

} // namespace

int layerDropRowAt(const std::vector<LayerDropRow>& rows, QPoint point) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LayerDropRow& row = rows[i];
        if (row.shown && QRect(0, row.top, row.width, kLayerRowHeight).contains(point))
            return int(i);
    }
    return -1;
}

LayerDrop computeLayerDrop(const std::vector<LayerDropRow>& rows, const DocumentLayer* dragged,
                           QPoint mouse) {
    LayerDrop drop;
    if (!dragged) return drop;
    const int t = layerDropRowAt(rows, QPoint(mouse.x(), mouse.y() - kTargetLift));
    if (t < 0) return drop;
    const LayerDropRow& target = rows[std::size_t(t)];
    if (!target.layer) return drop;

    // The next row after the target's folded descendants, when it is collapsed.
    const LayerDropRow* next = nullptr;
    if (std::size_t(t) + 1 < rows.size()) {
        if (target.layer->hasChildren() && target.layer->collapsed) {
            for (std::size_t i = std::size_t(t) + 1; i < rows.size(); ++i) {
                if (rows[i].depth <= target.depth) {
                    next = &rows[i];
                    break;
                }
            }
        } else {
            next = &rows[std::size_t(t) + 1];
        }
    }

    int x = target.nameX;
    const int y = target.top + kLayerRowHeight - 3;
    int width = target.visibilityX - target.nameX - 1;
    DocumentLayer* parent = nullptr;
    DocumentLayer* after = nullptr;
    bool decided = false;

    if (target.layer != dragged) {
        const bool nextIsChild =
            next && next->layer != dragged && target.layer->children.indexOf(next->layer) >= 0;
        const bool intoConsidered = mouse.x() > x + kLayerIndent || nextIsChild ||
                                    target.depth == 0 ||
                                    (next && next->layer == dragged && next->depth == target.depth);
        if (intoConsidered) {
            decided = true;
            if (target.depth > 0 && isFirstChild(target.layer, dragged)) {
                parent = ancestorOfRow(rows, t, 1);
                after = target.layer;
            } else {
                x += kLayerIndent;
                width -= kLayerIndent;
                parent = target.layer;
                after = target.layer;
            }
        }
    }

    if (!decided) {
        int levels = 0;
        if (!next || next->depth < target.depth) {
            // Never as many levels as the target has ancestors: the root has no parent.
            const int cap = std::max(0, target.depth - 1);
            const int available = next ? std::min(cap, target.depth - next->depth) : cap;
            if (target.layer == dragged) {
                x -= kLayerIndent;
                width += kLayerIndent;
                ++levels;
            }
            while (mouse.x() < x && levels < available) {
                x -= kLayerIndent;
                width += kLayerIndent;
                ++levels;
            }
            levels = std::min(levels, cap);
        }
        parent = ancestorOfRow(rows, t, levels + 1);
        after = ancestorOfRow(rows, t, levels);
    }

    if (!parent || parent == dragged || dragged->isAncestorOf(parent) || after == dragged)
        return drop;
    if (after == parent && isFirstChild(parent, dragged)) return drop;
    const int above = layerDropRowAt(rows, QPoint(mouse.x(), mouse.y() - kOwnRowMargin));
    const int below = layerDropRowAt(rows, QPoint(mouse.x(), mouse.y() + kOwnRowMargin));
    if (above >= 0 && above == below && rows[std::size_t(above)].layer == dragged) return drop;

    drop.accepted = true;
    drop.parent = parent;
    drop.after = after;
    drop.indicator = QRect(x, y, width, kLayerDropIndicatorThickness);
    return drop;
}

bool layerMoveChangesNothing(DocumentLayer& root, const DocumentLayer* layer,
                             const DocumentLayer* parent, const DocumentLayer* after) {
    DocumentLayer* current = root.findParentOf(layer);
    if (!current || current != parent) return false;
    // The place moveLayer computes: after's index once layer is taken out, plus one; the top
    // when after is the parent, layer itself or not a child.
    const int from = current->children.indexOf(const_cast<DocumentLayer*>(layer));
    int to = 0;
    if (after && after != parent && after != layer) {
        const int at = current->children.indexOf(const_cast<DocumentLayer*>(after));
        if (at >= 0) to = (at > from ? at - 1 : at) + 1;
    }
    return to == from;
}
