// Vector frame data: one shape per cell of a vector layer, with its sampled bounds, tweening
// toward the next key and drawing through a layer matrix.
#pragma once

#include "core/frameimagedata.h"
#include "std_core/graphics/vectorshape.h"

// Exact equality of everything a shape holds: curves node by node (position, both handles,
// continuity), closed flags, fill and stroke settings and colours. Cells and the bezier tools
// use it to tell whether an edit changed anything.
bool operator==(const VectorShape& a, const VectorShape& b);

// One vector shape with its sampled bounds, which serve both as the area and as the content
// bounds of the cell.
class FrameImageDataVector : public FrameImageData {
public:
    VectorShape shape;
    Point3f boundsMin;
    Point3f boundsMax;

    // A new shape that is stroked but not filled, bounds (0, 0, 0).
    FrameImageDataVector();
    explicit FrameImageDataVector(const VectorShape& shape);

    std::unique_ptr<FrameImageData> clone(bool copyContent) const override;
    void draw(IntImage* target, const MatrixOld* matrix) const override;
    LayerKind getKind() const override { return LAYER_KIND_VECTOR; }
    Point3f getAreaMax() const override { return boundsMax; }
    Point3f getAreaMin() const override { return boundsMin; }
    bool hasContent() const override { return !shape.curves.empty(); }
    Point3f getContentMax() const override { return boundsMax; }
    Point3f getContentMin() const override { return boundsMin; }
    bool canTween() const override { return true; }
    std::unique_ptr<FrameImageData> tween(const FrameImageData& other, float t) const override;

    void setShape(const VectorShape& newShape);
    // Removes the curve that is that object (found by address) and recomputes the bounds.
    void removeCurve(const Curve* curve);
    // Samples 100 points of every segment; (-1, -1, 0) for a shape without nodes.
    void updateBounds();
};
