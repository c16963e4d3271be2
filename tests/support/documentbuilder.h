// Small documents for tests: bitmap layers with recognisable pixels placed by path, built
// through the document's own insertion so that every invariant holds from the start.
#pragma once

#include "core/document.h"
#include "std_core/graphics/vectorshape.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace testdoc {

// A transparent width x height 8-bit RGBA image with a w x h block of one colour derived from
// seed at (x, y); different seeds give different colours.
IntImage markedImage(int width, int height, std::uint32_t seed, int x = 0, int y = 0, int w = 1,
                     int h = 1);

std::unique_ptr<Document> makeDocument(int width, int height, int frameCount = 1);

// A bitmap layer holding image, added at path (the top of the root for ""). Returns it.
DocumentLayer* addBitmapLayer(Document& document, const IntImage& image, const char* name,
                              const char* path = "");

// A bitmap layer of the canvas size with a marked pixel, as a child of parent (appended).
DocumentLayer* addChildLayer(Document& document, DocumentLayer* parent, const char* name,
                             std::uint32_t seed);

// A bitmap layer with one image of its own per frame (per-frame images), images[f] at frame f,
// added at the top of the root; the document must have images.size() frames.
DocumentLayer* addPerFrameLayer(Document& document, const std::vector<IntImage>& images,
                                const char* name);

// A bitmap reference layer holding image at the top of the root.
DocumentLayer* addReferenceLayer(Document& document, const IntImage& image, const char* name,
                                 float opacity = 1.0f);

// The layer's governing key image at its full size, wherever it is stored; empty when the layer
// holds no bitmap.
IntImage layerKeyImage(const DocumentLayer& layer);

// A vector layer holding a copy of shape with its bounds computed, added at path (the top of the
// root for ""). Returns it.
DocumentLayer* addVectorLayer(Document& document, const VectorShape& shape, const char* name,
                              const char* path = "");

} // namespace testdoc
