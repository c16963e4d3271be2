// Test documents built through the document's own insertion operations.
#include "support/documentbuilder.h"

#include "core/frameimagedatavector.h"
#include "std_core/graphics/qmcolor.h"

namespace testdoc {

IntImage markedImage(int width, int height, std::uint32_t seed, int x, int y, int w, int h) {
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0, 0, 0, 0));
    // Unsigned arithmetic wraps modulo 2^32, and the top three bytes become red, green and blue.
    // Seed 1 gives 0x9E37A9EA, so the colour is (158, 55, 169); seed 0 gives (0, 0, 48). Alpha is
    // fixed at 255, so the block stands out from the transparent fill.
    const std::uint32_t mixed = seed * 2654435761u + 12345u;
    const std::uint8_t rgba[4] = {std::uint8_t(mixed >> 24), std::uint8_t(mixed >> 16),
                                  std::uint8_t(mixed >> 8), 255};
    // The block is clipped to the image: the loop conditions cut it at the right and bottom, and
    // the inner test skips negative coordinates.
    for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i)
            if (i >= 0 && j >= 0) image.setPixel(i, j, rgba);
    return image;
}

std::unique_ptr<Document> makeDocument(int width, int height, int frameCount) {
    auto document = std::make_unique<Document>(width, height);
    // Zero and negative counts become one frame, which also keeps the index passed to insertFrame
    // from going below 0.
    if (frameCount < 1) frameCount = 1;
    document->animation.frameCount = frameCount;
    document->master.insertFrame(frameCount - 1);
    return document;
}

DocumentLayer* addBitmapLayer(Document& document, const IntImage& image, const char* name,
                              const char* path) {
    auto* layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(image), QMString(name));
    document.addLayerAtPath(layer, QMString(path));
    return layer;
}

DocumentLayer* addChildLayer(Document& document, DocumentLayer* parent, const char* name,
                             std::uint32_t seed) {
    // The marked pixel's place also comes from the seed: on a 10 x 10 canvas seed 15 lands at x =
    // 5, y = 15 / 7 % 10 = 2. The modulo is done unsigned so that large seeds never give a
    // negative position. Both canvas sides must be non-zero.
    IntImage image = markedImage(document.canvasWidth, document.canvasHeight, seed,
                                 int(seed % std::uint32_t(document.canvasWidth)),
                                 int(seed / 7 % std::uint32_t(document.canvasHeight)));
    auto* layer = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(image), QMString(name));
    const int frames = document.animation.frameCount;
    // The layer goes straight to its parent and not through addLayerAtPath, so its frames are
    // brought up to the document's count here.
    if (layer->frames.count < frames) layer->insertFrame(frames - 1);
    parent->insertChild(layer, -1);
    return layer;
}

DocumentLayer* addPerFrameLayer(Document& document, const std::vector<IntImage>& images,
                                const char* name) {
    // at() throws on an empty vector, so at least one image is required.
    DocumentLayer* layer = addBitmapLayer(document, images.at(0), name);
    layer->setPerFrameImages(true, false);
    // Image 0 is already in place from addBitmapLayer. Images beyond the layer's last frame are
    // ignored.
    for (std::size_t f = 1; f < images.size() && int(f) < layer->frames.count; ++f)
        layer->frames[int(f)].image = std::make_shared<FrameImageDataBitmap>(images[f]);
    return layer;
}

DocumentLayer* addReferenceLayer(Document& document, const IntImage& image, const char* name,
                                 float opacity) {
    DocumentLayer* layer = addBitmapLayer(document, image, name);
    layer->reference = true;
    layer->opacity = opacity;
    return layer;
}

IntImage layerKeyImage(const DocumentLayer& layer) {
    // The cast gives null both for missing data and for data of another kind, and either way the
    // result is an empty image.
    const auto* bitmap = dynamic_cast<const FrameImageDataBitmap*>(layer.getKeyImageData(-1));
    if (!bitmap) return IntImage();
    // expand() changes the data it is called on, so it runs on a clone and the const layer keeps
    // its storage form.
    std::unique_ptr<FrameImageData> copy = bitmap->clone(true);
    auto* full = static_cast<FrameImageDataBitmap*>(copy.get());
    full->expand();
    return full->fullImage ? *full->fullImage : IntImage();
}

DocumentLayer* addVectorLayer(Document& document, const VectorShape& shape, const char* name,
                              const char* path) {
    auto data = std::make_shared<FrameImageDataVector>(shape);
    // Done while this function still holds the pointer, which is moved into the layer on the next
    // line.
    data->updateBounds();
    auto* layer = new DocumentLayer(std::move(data), QMString(name));
    document.addLayerAtPath(layer, QMString(path));
    return layer;
}

} // namespace testdoc
