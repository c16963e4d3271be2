// The project the file benchmarks share: an animation of layers of side² pixels with image keys
// on 30 % of the frames, in pixel-art-like content.
#pragma once

#include "core/document.h"
#include "core/frameimagedata.h"
#include "std_core/graphics/intimage.h"

#include "bench/benchimages.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace benchproject {

// Each seed its own tiles and noise.
inline IntImage makeImage(int side, std::uint32_t seed) {
    return bandedImage(side, int(seed), seed * 2654435761u + 1);
}

struct Fixture {
    std::unique_ptr<Document> doc;
    std::vector<IntImage> images; // every stored image, for the Zstandard reference
};

inline Fixture makeFixture(int side, int layers, int frames) {
    Fixture f;
    f.doc = std::make_unique<Document>(side, side);
    f.doc->animation.frameCount = frames;
    f.doc->master.insertFrame(frames - 1);
    for (int l = 0; l < layers; ++l) {
        IntImage first = makeImage(side, std::uint32_t(l * 100));
        auto* layer =
            new DocumentLayer(std::make_shared<FrameImageDataBitmap>(first), QMString("Layer"));
        f.doc->addLayerAtPath(layer, QMString(""));
        f.images.push_back(std::move(first));
        for (int i = 1; i < frames; ++i) {
            if ((i * 10 + l) % 10 >= 3) continue; // image keys on 30 % of the frames
            layer->setKey(KEY_IMAGE, true, i, false);
            IntImage image = makeImage(side, std::uint32_t(l * 100 + i));
            layer->frames[i].image = std::make_shared<FrameImageDataBitmap>(image);
            f.images.push_back(std::move(image));
        }
        layer->compactImages();
    }
    return f;
}

} // namespace benchproject
