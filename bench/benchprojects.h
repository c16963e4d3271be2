// The project the file benchmarks share: an animation of layers of side² pixels with image keys
// on 30 % of the frames, in pixel-art-like content.
#pragma once

#include "core/document.h"
#include "core/frameimagedata.h"
#include "std_core/graphics/intimage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace benchproject {

// Pixel-art-like content: flat tiles in a few colours on transparency with a shaded band.
inline IntImage makeImage(int side, std::uint32_t seed) {
    IntImage image(side, side, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = image.getData8() + image.sampleIndex(x, y);
            const int tile = int((x / 16) * 7 + (y / 16) * 13 + seed);
            p[0] = p[1] = p[2] = p[3] = 0;
            if (tile % 5 != 0) {
                p[0] = std::uint8_t(40 * (tile % 6));
                p[1] = std::uint8_t(60 * (tile % 4));
                p[2] = std::uint8_t(30 * (tile % 8));
                p[3] = 255;
            }
            if (y > side / 2 && y < side / 2 + side / 8) {
                state = state * 1664525u + 1013904223u;
                p[0] = std::uint8_t(p[0] + (state >> 29));
                p[3] = 255;
            }
        }
    return image;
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
