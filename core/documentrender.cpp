// Rendering a document frame: the recursive layer step that draws each layer through its
// transform list, runs its effects before or after its children, masks and blends the children
// and composites the result onto its parent with opacity and blend mode.
#include "core/document.h"

#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <cstring>
#include <vector>

namespace {

// Deeper subtrees are not drawn. No file nests layers this deep (the XML reader stops first),
// and each level holds up to three target-size images, so the cap also bounds the memory.
constexpr int kMaxRenderDepth = 256;

enum BufferSlot { SLOT_LAYER = 0, SLOT_CHILDREN = 1, SLOT_MASK = 2, SLOT_COUNT = 3 };

// Transparent black everywhere. The colour is cleared as well as the alpha so that reused
// buffers hold no colour left over from an earlier render for an effect to pick up.
void clearToTransparent(IntImage& image) {
    if (image.isEmpty()) return;
    if (image.getPixelFormat() != IntImage::INT_IMG_RGBA) {
        image.clearAlpha();
        return;
    }
    const std::size_t rowBytes = image.getByteCount() / std::size_t(image.getHeight());
    std::uint8_t* bytes = static_cast<std::uint8_t*>(image.getData());
    parallelFor(image.getHeight(),
                [&](int row) { std::memset(bytes + std::size_t(row) * rowBytes, 0, rowBytes); });
}

// The children's image takes alpha 0 wherever the parent's mask is transparent.
void applyParentMask(IntImage& image, const IntImage& mask) {
    const std::size_t rowSamples = std::size_t(image.getWidth()) * 4;
    std::uint8_t* out = image.getData8();
    const std::uint8_t* in = mask.getData8();
    parallelFor(image.getHeight(), [&](int row) {
        std::uint8_t* o = out + std::size_t(row) * rowSamples;
        const std::uint8_t* m = in + std::size_t(row) * rowSamples;
        for (std::size_t i = 3; i < rowSamples; i += 4)
            if (m[i] == 0) o[i] = 0;
    });
}

bool isRgba8(const IntImage& image) {
    return !image.isEmpty() && image.getPixelFormat() == IntImage::INT_IMG_RGBA &&
           image.getBitDepth() == IntImage::INT_IMG_8;
}

// The layer matrix the effects see: the layer's transform at its current frame about the
// centre of its key image, in canvas units.
MatrixOld layerMatrixOf(const DocumentLayer& layer) {
    return layer.getTransformAt(-1).toMatrix(layer.getKeyImageCentre());
}

EffectRenderContext effectContext(const DocumentLayer& layer, int index,
                                  const RenderSettings& settings, const MatrixOld& layerMatrix) {
    EffectRenderContext ctx;
    ctx.effectIndex = index;
    ctx.documentWidth = settings.canvasWidth;
    ctx.documentHeight = settings.canvasHeight;
    ctx.pixelWidth = settings.pixelWidth;
    ctx.pixelHeight = settings.pixelHeight;
    ctx.layerMatrix = layerMatrix;
    ctx.frame = settings.frame;
    ctx.time = settings.time;
    ctx.layer = &layer;
    ctx.palette = settings.palette;
    return ctx;
}

// A child renders onto the cleared child image with blend mode normal; its own mode applies
// when the parent composites that image. Restored on every path out of the child's render.
class BlendModeOverride {
public:
    explicit BlendModeOverride(DocumentLayer& layer) : layer(layer), saved(layer.blendMode) {
        layer.blendMode = 0;
    }
    ~BlendModeOverride() { layer.blendMode = saved; }
    BlendModeOverride(const BlendModeOverride&) = delete;
    BlendModeOverride& operator=(const BlendModeOverride&) = delete;

private:
    DocumentLayer& layer;
    int saved;
};

class RenderPass {
public:
    RenderPass(Document& document, const RenderSettings& settings, bool includeDescendants,
               bool applyEffects, const DocumentLayer* only)
        : document(document), settings(settings), includeDescendants(includeDescendants),
          applyEffects(applyEffects), only(only) {}

    // Renders layer and its subtree onto dest through the parent matrix (null: none).
    // belowOnly: an ancestor of layer is the only layer.
    void layerStep(DocumentLayer& layer, IntImage& dest, const MatrixOld* parent, bool belowOnly,
                   int depth);

private:
    // The buffer of a slot at a depth, made like dest (size, format, depth) and transparent.
    IntImage& buffer(int depth, BufferSlot slot, const IntImage& like, bool clear);
    const DocumentLayer* previewOf(const DocumentLayer& layer) const;

    Document& document;
    const RenderSettings& settings;
    const bool includeDescendants;
    const bool applyEffects;
    const DocumentLayer* only;
};

IntImage& RenderPass::buffer(int depth, BufferSlot slot, const IntImage& like, bool clear) {
    std::vector<std::unique_ptr<IntImage>>& pool = document.renderBuffers;
    const std::size_t index = std::size_t(depth) * SLOT_COUNT + std::size_t(slot);
    if (pool.size() <= index) pool.resize(index + 1);
    if (!pool[index]) pool[index] = std::make_unique<IntImage>();
    IntImage& image = *pool[index];
    if (like.isEmpty()) {
        image = IntImage();
        return image;
    }
    image.reallocate(like.getWidth(), like.getHeight(), like.getPixelFormat(), like.getBitDepth());
    if (clear) clearToTransparent(image);
    return image;
}

const DocumentLayer* RenderPass::previewOf(const DocumentLayer& layer) const {
    if (settings.frame != -1 && settings.frame != layer.currentFrame) return nullptr;
    for (const auto& pair : document.layerPreviews)
        if (pair.second == &layer) return pair.first;
    return nullptr;
}

void RenderPass::layerStep(DocumentLayer& layer, IntImage& dest, const MatrixOld* parent,
                           bool belowOnly, int depth) {
    const int frame = settings.frame;
    if (depth > kMaxRenderDepth) return;
    if (!layer.getVisibilityAt(frame) || layer.reference) return;

    // The transform list: the parent's matrix, multiplied out with every enabled effect's
    // extra transforms (each effect matrix applied first, in effect order, then the list).
    // Without transform effects the list is the one matrix, kept off the heap.
    const MatrixOld base = parent ? *parent : MatrixOld();
    std::vector<MatrixOld> multiplied;
    const MatrixOld* transforms = &base;
    std::size_t transformCount = 1;
    if (layer.effects.count > 0) {
        const MatrixOld layerMatrix = layerMatrixOf(layer);
        for (int e = 0; e < layer.effects.count; ++e) {
            ImageEffect* effect = layer.effects[e];
            if (!effect->isEnabledAtFrame(frame)) continue;
            const QMArray<MatrixOld> extra =
                effect->getTransforms(effectContext(layer, e, settings, layerMatrix));
            if (extra.count == 0) continue;
            std::vector<MatrixOld> products;
            products.reserve(std::size_t(extra.count) * transformCount);
            for (int d = 0; d < extra.count; ++d) {
                for (std::size_t j = 0; j < transformCount; ++j) {
                    MatrixOld product = transforms[j];
                    product.multiply(extra[d]);
                    products.push_back(product);
                }
            }
            multiplied.swap(products);
            transforms = multiplied.data();
            transformCount = multiplied.size();
        }
    }

    IntImage& image = buffer(depth, SLOT_LAYER, dest, true);
    if (image.isEmpty()) return;

    const DocumentLayer* preview = previewOf(layer);
    const bool isOnly = &layer == only;
    const bool draws = preview || !only || isOnly || (belowOnly && includeDescendants);
    if (draws) {
        MatrixOld scale;
        scale.makeScale(float(dest.getWidth()) / float(settings.canvasWidth),
                        float(dest.getHeight()) / float(settings.canvasHeight), 1.0f);
        const DocumentLayer& drawn = preview ? *preview : layer;
        for (std::size_t i = 0; i < transformCount; ++i) {
            MatrixOld m = transforms[i];
            m.multiply(scale);
            drawn.drawFrame(&image, frame, &m);
        }
    }

    if (!layer.fxToChildren) layer.applyEffects(image, settings, applyEffects);

    if (layer.children.count > 0) {
        IntImage* mask = nullptr;
        for (DocumentLayer* child : layer.children) {
            if (child->parentMasked && child->getVisibilityAt(frame)) {
                mask = &buffer(depth, SLOT_MASK, image, false);
                if (!mask->isEmpty())
                    std::memcpy(mask->getData(), image.getData(), image.getByteCount());
                break;
            }
        }
        IntImage& childImage = buffer(depth, SLOT_CHILDREN, image, false);
        const bool childBelowOnly = belowOnly || isOnly;
        for (int c = layer.children.count - 1; c >= 0; --c) {
            DocumentLayer* child = layer.children[c];
            if (!child->getVisibilityAt(frame)) continue;
            const int childBlendMode = child->blendMode;
            {
                BlendModeOverride normal(*child);
                clearToTransparent(childImage);
                for (std::size_t i = 0; i < transformCount; ++i)
                    layerStep(*child, childImage, &transforms[i], childBelowOnly, depth + 1);
            }
            if (child->parentMasked && child != only && mask && !mask->isEmpty() &&
                isRgba8(childImage))
                applyParentMask(childImage, *mask);
            image.composite(childImage, 0, 0, childBlendMode);
        }
    }

    if (layer.fxToChildren) layer.applyEffects(image, settings, applyEffects);
    if (layer.opacity < 1.0f) image.multiplyAlpha(layer.opacity);
    dest.composite(image, 0, 0, layer.blendMode);
}

} // namespace

void DocumentLayer::applyEffects(IntImage& image, const RenderSettings& settings,
                                 bool enabled) const {
    if (!enabled || effects.count == 0 || image.isEmpty()) return;
    // The effects work in the image's pixels: the layer matrix followed by the image's scale.
    const float s = float(image.getWidth()) / float(settings.canvasWidth);
    MatrixOld scaled;
    scaled.makeScale(s, s, 1.0f);
    scaled.multiply(layerMatrixOf(*this));
    for (int e = 0; e < effects.count; ++e) {
        ImageEffect* effect = effects[e];
        if (!effect->isEnabledAtFrame(settings.frame)) continue;
        effect->apply(image, effectContext(*this, e, settings, scaled));
    }
}

RenderSettings Document::makeRenderSettings(RenderTime time) const {
    RenderSettings settings;
    settings.canvasWidth = canvasWidth;
    settings.canvasHeight = canvasHeight;
    settings.pixelWidth = pixelWidth;
    settings.pixelHeight = pixelHeight;
    settings.frame = time.frame;
    settings.time = time.time;
    settings.palette = palette;
    return settings;
}

void Document::renderImage(IntImage& target, bool pixelSize, RenderTime time, DocumentLayer* only) {
    if (only == &master) only = nullptr;
    const bool pixelMode = pixelPreview || pixelSize;
    if (pixelMode && target.getWidth() > pixelWidth && target.getHeight() > pixelHeight)
        target.create(pixelWidth, pixelHeight, IntImage::INT_IMG_RGBA, target.getBitDepth());
    renderLayers(target, true, pixelMode, makeRenderSettings(time), only);
}

void Document::renderLayers(IntImage& target, bool includeDescendants, bool applyEffects,
                            const RenderSettings& settings, DocumentLayer* only) {
    // The master with its descendants is the whole document; without them nothing draws.
    if (only == &master && includeDescendants) only = nullptr;
    // The colour goes with the alpha: a fresh target's samples are undefined, and an export
    // would otherwise write leftover memory into its transparent pixels.
    clearToTransparent(target);
    RenderSettings safe = settings;
    if (safe.canvasWidth < 1) safe.canvasWidth = 1;
    if (safe.canvasHeight < 1) safe.canvasHeight = 1;
    RenderPass pass(*this, safe, includeDescendants, applyEffects, only);
    pass.layerStep(master, target, nullptr, false, 0);
    lastRenderedFrame = settings.frame;
}

void Document::releaseRenderBuffers() {
    renderBuffers.clear();
    renderBuffers.shrink_to_fit();
}
