// A document with everything an undo round trip must restore: nested layers down to a
// grandchild, a vector layer, per-frame images, effect keyframes, transform, image and
// visibility keys and a custom pivot.
#pragma once

#include "core/document.h"
#include "std_core/graphics/vectorshape.h"

#include <memory>

namespace docfixture {

struct Rich {
    std::unique_ptr<Document> doc;
    DocumentLayer* a = nullptr; // top-level, effects with keyframes, transform and image keys at 1
    DocumentLayer* b = nullptr; // child of a, custom pivot
    DocumentLayer* c = nullptr; // grandchild (child of b), opacity 0.5
    DocumentLayer* v = nullptr; // vector layer
    DocumentLayer* p = nullptr; // per-frame images, hidden from frame 2
};

// A closed three-node shape moved right by shift.
VectorShape triangle(float shift);

// 8 x 8 canvas, pixel size 4 x 4, three frames. Layers from the top: V, P, A(B(C)). Current
// frame 1, B current.
Rich makeRich();

} // namespace docfixture
