// The rich round-trip document, built through the document's own insertion operations.
#include "support/richdocument.h"

#include "core/frameimagedatavector.h"
#include "support/documentbuilder.h"
#include "support/testeffect.h"

using testdoc::addChildLayer;
using testdoc::markedImage;

namespace docfixture {

// The corners are (1, 1), (6, 2) and (3, 6); shift is added to x alone.
VectorShape triangle(float shift) {
    VectorShape shape;
    Curve curve;
    for (Point2f at : {Point2f{1, 1}, Point2f{6, 2}, Point2f{3, 6}}) {
        CurveNode node;
        // Both handles sit on the node itself, which makes the curve's edges straight.
        node.pos = node.inhandle = node.outhandle = Point2f{at.x + shift, at.y};
        curve.nodes.push_back(node);
    }
    curve.isclosed = true;
    shape.curves.push_back(curve);
    return shape;
}

Rich makeRich() {
    Rich r;
    r.doc = testdoc::makeDocument(8, 8, 3);
    Document& d = *r.doc;
    d.pixelWidth = 4;
    d.pixelHeight = 4;
    r.a = testdoc::addBitmapLayer(d, markedImage(8, 8, 1, 1, 1, 2, 2), "A");
    r.a->insertEffect(makeTestEffect({0, 2}), -1);
    r.a->setCurrentFrame(1);
    LayerTransform moved;
    moved.offsetX = 2.0f;
    moved.rotation = 15.0f;
    r.a->setTransformKey(moved, 1);
    r.a->setKey(KEY_IMAGE, true, 1, false);
    // Frame 1 gets image data of its own, so the image key just set there leads to a picture other
    // than frame 0's.
    r.a->frames[1].image = std::make_shared<FrameImageDataBitmap>(markedImage(8, 8, 2, 3, 3, 2, 2));
    r.b = addChildLayer(d, r.a, "B", 3);
    r.b->customPivot = true;
    r.b->pivot = Point2f{2.5f, 3.0f};
    r.c = addChildLayer(d, r.b, "C", 5);
    r.c->opacity = 0.5f;

    r.p = testdoc::addBitmapLayer(d, markedImage(8, 8, 7, 0, 0, 1, 1), "P");
    r.p->setPerFrameImages(true, true);
    // Starts at 1, as frame 0 keeps the image the layer was added with. The arguments follow the
    // frame, 11, 1, 1 for frame 1 and 12, 2, 2 for frame 2, so a mix-up of frames shows in the
    // pixels.
    for (int f = 1; f < r.p->frames.count; ++f)
        r.p->frames[f].image = std::make_shared<FrameImageDataBitmap>(
            markedImage(8, 8, std::uint32_t(10 + f), f, f, 2, 1));
    r.p->setKey(KEY_VISIBILITY, true, 2, true);
    r.p->frames[2].visible = false;

    r.v = new DocumentLayer(std::make_shared<FrameImageDataVector>(triangle(0)), QMString("V"));
    d.addLayerAtPath(r.v, QMString(""));
    // The cast is unchecked and relies on frame 0 still holding the vector data given to the
    // constructor.
    static_cast<FrameImageDataVector*>(r.v->frames[0].image.get())->updateBounds();

    // Set last, so the result does not depend on what the insertions above left current.
    d.setCurrentFrame(1);
    d.setCurrentLayer(r.b);
    return r;
}

} // namespace docfixture
