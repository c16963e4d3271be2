// Where a dragged row of the layers window would put its layer: the target parent and the
// sibling it follows, refused where the move would break the tree or mean nothing, and the
// drop line to show. Plain functions over the rows' geometry and the layer tree.
#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

class DocumentLayer;

inline constexpr int kLayerDropIndicatorThickness = 6;

// One row of the panel in tree order (hidden rows included), in content coordinates; every
// row is kLayerRowHeight high.
struct LayerDropRow {
    DocumentLayer* layer = nullptr;
    int depth = 0; // 0 for the root
    bool shown = true;
    int top = 0;
    int width = 0;
    int nameX = 0;       // the name label's x
    int visibilityX = 0; // the visibility button's x
};

struct LayerDrop {
    bool accepted = false;
    DocumentLayer* parent = nullptr;
    DocumentLayer* after = nullptr; // equal to parent: first child
    QRect indicator;
};

// The first shown row holding the point, or -1.
int layerDropRowAt(const std::vector<LayerDropRow>& rows, QPoint point);

// The drop for the pointer at mouse while dragged is carried; rows[0] is the root.
LayerDrop computeLayerDrop(const std::vector<LayerDropRow>& rows, const DocumentLayer* dragged,
                           QPoint mouse);

// Whether Document::moveLayer(layer, parent, after) would leave the tree as it is. Only
// addresses are compared until layer is found below root, so stale pointers are safe here.
bool layerMoveChangesNothing(DocumentLayer& root, const DocumentLayer* layer,
                             const DocumentLayer* parent, const DocumentLayer* after);
