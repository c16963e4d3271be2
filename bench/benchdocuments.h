// The documents the render benchmarks share: the canvas's pixel-size document of 20 layers
// (three nested, one effect each on the nested parent and the master) and full-resolution
// bitmap stacks, so that the core render and the canvas rebuild are measured on one input.
#pragma once

#include "core/document.h"
#include "core/frameimagedata.h"
#include "core/imageeffect/imageeffect.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace benchdoc {

// Brightens the red of visible pixels, row-parallel, like a cheap colour effect.
class BenchEffect : public ImageEffect {
public:
    BenchEffect() : ImageEffect(true) {}
    const char* getName() const override { return "Bench effect"; }
    int getType() const override { return 992; }
    void apply(IntImage& image, const EffectRenderContext& ctx) override {
        (void)ctx;
        if (image.getBitDepth() != IntImage::INT_IMG_8 || image.getChannels() != 4) return;
        const std::size_t rowSamples = std::size_t(image.getWidth()) * 4;
        std::uint8_t* data = image.getData8();
        parallelFor(image.getHeight(), [&](int row) {
            std::uint8_t* p = data + std::size_t(row) * rowSamples;
            for (std::size_t i = 0; i < rowSamples; i += 4)
                if (p[i + 3]) p[i] = std::uint8_t(std::min(255, p[i] + 10));
        });
    }
    ImageEffect* createNew() const override { return new BenchEffect(); }
};

// A quarter transparent, the rest opaque noise, so that every layer covers most pixels.
inline IntImage patterned(int size, std::uint32_t seed) {
    IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::uint8_t* p = image.getData8();
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < std::size_t(size) * std::size_t(size); ++i, p += 4) {
        state = state * 1664525u + 1013904223u;
        p[0] = std::uint8_t(state >> 24);
        p[1] = std::uint8_t(state >> 16);
        p[2] = std::uint8_t(state >> 8);
        p[3] = (state & 0x30) ? 255 : 0;
    }
    return image;
}

inline DocumentLayer* bitmapLayer(Document& d, int size, std::uint32_t seed) {
    auto* layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(patterned(size, seed)),
                                    QMString("layer"));
    while (layer->frames.count < d.animation.frameCount) layer->insertFrame(-1);
    return layer;
}

// Canvas canvasSize², pixel size pixelSize², frames frames: 17 top-level bitmap layers and one
// more with three children (one parent-masked), the effect on the nested parent and the master.
// The first four top-level layers hold a different image per frame.
inline std::unique_ptr<Document> nestedDocument(int canvasSize, int pixelSize, int frames) {
    auto d = std::make_unique<Document>(canvasSize, canvasSize);
    d->pixelWidth = d->pixelHeight = pixelSize;
    d->animation.frameCount = frames;
    d->master.insertFrame(frames - 1);
    std::uint32_t seed = 1;
    for (int i = 0; i < 16; ++i) {
        DocumentLayer* layer = bitmapLayer(*d, canvasSize, seed++);
        if (i < 4 && frames > 1) {
            layer->setPerFrameImages(true, false);
            for (int f = 1; f < frames; ++f)
                layer->frames[f].image =
                    std::make_shared<FrameImageDataBitmap>(patterned(canvasSize, seed++));
        }
        d->addLayerAtPath(layer, QMString(""));
    }
    DocumentLayer* parent = bitmapLayer(*d, canvasSize, seed++);
    d->addLayerAtPath(parent, QMString(""));
    for (int c = 0; c < 3; ++c) {
        DocumentLayer* child = bitmapLayer(*d, canvasSize, seed++);
        child->parentMasked = c == 1;
        child->blendMode = c == 2 ? 5 : 0; // one multiply
        parent->insertChild(child, -1);
    }
    parent->insertEffect(new BenchEffect(), -1);
    parent->fxToChildren = true;
    d->master.insertEffect(new BenchEffect(), -1);
    d->pixelPreview = true;
    return d;
}

// size² at full resolution, layers bitmap layers and no effects.
inline std::unique_ptr<Document> bitmapStack(int size, int layers) {
    auto d = std::make_unique<Document>(size, size);
    d->pixelPreview = false;
    for (int i = 0; i < layers; ++i)
        d->addLayerAtPath(bitmapLayer(*d, size, std::uint32_t(i + 1)), QMString(""));
    return d;
}

} // namespace benchdoc
