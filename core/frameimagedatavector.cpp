// Vector frame data: bounds sampled along the segments, tweening, and drawing one shape with
// its nodes mapped through the layer matrix.
#include "core/frameimagedatavector.h"

#include "std_core/graphics/matrixold.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Exact comparison in stored order: the same curves in another order count as different. The size
// checks come first, so that indexing b with a's indices stays in range.
bool operator==(const VectorShape& a, const VectorShape& b) {
    if (a.curves.size() != b.curves.size()) return false;
    for (std::size_t i = 0; i < a.curves.size(); ++i) {
        const Curve& ca = a.curves[i];
        const Curve& cb = b.curves[i];
        if (ca.nodes.size() != cb.nodes.size() || ca.isclosed != cb.isclosed) return false;
        for (std::size_t k = 0; k < ca.nodes.size(); ++k) {
            const CurveNode& na = ca.nodes[k];
            const CurveNode& nb = cb.nodes[k];
            if (na.pos != nb.pos || na.inhandle != nb.inhandle || na.outhandle != nb.outhandle ||
                na.continuity != nb.continuity)
                return false;
        }
    }
    return a.isfilled == b.isfilled && a.hasstroke == b.hasstroke &&
           a.strokewidth == b.strokewidth && a.opacity == b.opacity &&
           a.miterLimit == b.miterLimit && a.fillRule == b.fillRule &&
           a.strokecolor == b.strokecolor && a.fillcolor == b.fillcolor;
}

FrameImageDataVector::FrameImageDataVector() {
    shape.isfilled = false;
}

// The initialiser copies the parameter into the member of the same name; updateBounds() then reads
// the member.
FrameImageDataVector::FrameImageDataVector(const VectorShape& shape) : shape(shape) {
    updateBounds();
}

std::unique_ptr<FrameImageData> FrameImageDataVector::clone(bool copyContent) const {
    if (copyContent) return std::make_unique<FrameImageDataVector>(shape);
    return std::make_unique<FrameImageDataVector>();
}

void FrameImageDataVector::setShape(const VectorShape& newShape) {
    shape = newShape;
    updateBounds();
}

// Finds the curve by address, not by value, so an equal twin is left alone and the pointer must
// point into this shape's own list. Don't use that pointer after the removal. An unknown pointer
// removes nothing.
void FrameImageDataVector::removeCurve(const Curve* curve) {
    for (auto it = shape.curves.begin(); it != shape.curves.end(); ++it) {
        if (&*it == curve) {
            shape.curves.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    }
    updateBounds();
}

// Bounds follow the path itself and take no account of stroke width. Without any nodes both
// corners stay at (-1, -1).
void FrameImageDataVector::updateBounds() {
    boundsMin = boundsMax = Point3f{-1.0f, -1.0f, 0.0f};
    bool started = false;
    for (const Curve& curve : shape.curves) {
        if (curve.nodes.empty()) continue;
        // Seeding from a real node keeps the -1 markers from stretching the box towards (-1, -1).
        if (!started) {
            const Point2f first = curve.nodes[0].pos;
            boundsMin = boundsMax = Point3f{first.x, first.y, 0.0f};
            started = true;
        }
        // With 100 samples, n = 0..99 runs the parameter from 0 to about 1, so both segment ends
        // are included. A curve of 20 nodes costs 2000 evaluations.
        const float step = 1.0f / 99.0f;
        for (std::size_t k = 0; k < curve.nodes.size(); ++k) {
            for (int n = 0; n < 100; ++n) {
                const Point2f p = curve.pointAt(k, float(n) * step);
                boundsMin.x = std::min(boundsMin.x, p.x);
                boundsMin.y = std::min(boundsMin.y, p.y);
                boundsMax.x = std::max(boundsMax.x, p.x);
                boundsMax.y = std::max(boundsMax.y, p.y);
            }
        }
    }
}

std::unique_ptr<FrameImageData> FrameImageDataVector::tween(const FrameImageData& other,
                                                            float t) const {
    const auto* target = dynamic_cast<const FrameImageDataVector*>(&other);
    if (!target || other.getKind() != LAYER_KIND_VECTOR) return nullptr;
    // Interpolates a copy, so neither cell changes; the constructor below computes the new bounds.
    VectorShape moved = shape;
    moved.interpolate(target->shape, t);
    return std::make_unique<FrameImageDataVector>(moved);
}

void FrameImageDataVector::draw(IntImage* target, const MatrixOld* matrix) const {
    if (!target) return;
    VectorShape copy = shape;
    // Only the copy is altered; the stored shape keeps its own width.
    copy.strokewidth = 1.0f;
    if (matrix) {
        const float* m = matrix->m;
        for (float v : matrix->m)
            if (!std::isfinite(v)) return;
        // Adds the third column as well as the translation, as for a point with z = 1. Scale 2 and
        // translation 10 take x = 3 to 16.
        auto map = [m](Point2f& p) {
            const Point2f q{p.x * m[0] + p.y * m[4] + m[8] + m[12],
                            p.x * m[1] + p.y * m[5] + m[9] + m[13]};
            // Assigned only once both coordinates are computed, since the new y needs the old x.
            p = q;
        };
        for (Curve& curve : copy.curves) {
            if (curve.nodes.empty()) continue;
            // A single node cannot form a closed outline.
            curve.isclosed = curve.isclosed && curve.nodes.size() > 1;
            for (CurveNode& node : curve.nodes) {
                map(node.pos);
                // Handles take the full map, translation included, because they are treated as
                // positions and not as offsets from the node.
                map(node.inhandle);
                map(node.outhandle);
            }
        }
    }
    rasterizeVectorShapes(target, std::vector<VectorShape>{copy});
}
