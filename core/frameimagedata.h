// The content of one frame cell of a layer: a raster image (bitmap layers) or one vector shape
// (vector layers), with the corner, content and centre queries, tweening, compaction and drawing
// through a matrix that the layer model and the renderer use.
#pragma once

#include "std_core/graphics/point.h"

#include <memory>

class IntImage;
struct MatrixOld;

enum LayerKind {
    LAYER_KIND_NONE = 0,
    LAYER_KIND_BITMAP = 2,
    LAYER_KIND_VECTOR = 3,
    LAYER_KIND_MASTER = 4,
};

// Cells hold their data by shared reference: copying a cell array shares the data, and an undo
// snapshot and the layer may hold the same object without either freeing it under the other.
// Every operation that makes a new object hands it back as a unique_ptr.
class FrameImageData {
public:
    virtual ~FrameImageData() = default;

    // A new object of the same kind; without copyContent a blank one of the same size.
    virtual std::unique_ptr<FrameImageData> clone(bool copyContent) const = 0;
    // Draws into target through matrix (identity when null). Never writes outside the target.
    virtual void draw(IntImage* target, const MatrixOld* matrix) const = 0;
    virtual void compact() {}
    virtual LayerKind getKind() const { return LAYER_KIND_NONE; }
    virtual Point3f getAreaMax() const { return {}; }
    virtual Point3f getAreaMin() const { return {}; }
    virtual bool hasContent() const { return false; }
    virtual Point3f getContentMax() const { return {}; }
    virtual Point3f getContentMin() const { return {}; }
    virtual Point3f getCentre() const { return {}; }
    virtual bool canTween() const { return false; }
    // The data moved toward other by t, or null when the two cannot be tweened.
    virtual std::unique_ptr<FrameImageData> tween(const FrameImageData& other, float t) const {
        (void)other;
        (void)t;
        return nullptr;
    }

protected:
    FrameImageData() = default;
    FrameImageData(const FrameImageData&) = default;
    FrameImageData& operator=(const FrameImageData&) = default;
};

// A frame image held either whole (fullImage, while the layer is edited) or cropped to its
// visible pixels (compactedImage, for every other layer), so that documents with many large,
// mostly empty layers stay small. The images are 8-bit RGBA.
class FrameImageDataBitmap : public FrameImageData {
public:
    // Exactly one of the two images is set, except in a freshly built empty object.
    std::unique_ptr<IntImage> fullImage;
    // Inclusive bounds of the pixels with alpha not 0, in full-image coordinates; all -1 when
    // there are none. The stroke code widens them to the whole image while it paints.
    int minX = -1;
    int maxX = -1;
    int minY = -1;
    int maxY = -1;
    std::unique_ptr<IntImage> compactedImage;
    int originX = -1; // where the compacted image lies in the full image; -1 when expanded
    int originY = -1;
    int fullWidth = -1; // the full size while compacted; -1 when expanded
    int fullHeight = -1;

    FrameImageDataBitmap();
    // A deep copy of image, with its bounds scanned.
    explicit FrameImageDataBitmap(const IntImage& image);
    ~FrameImageDataBitmap() override;

    std::unique_ptr<FrameImageData> clone(bool copyContent) const override;
    void draw(IntImage* target, const MatrixOld* matrix) const override;
    void compact() override;
    LayerKind getKind() const override { return LAYER_KIND_BITMAP; }
    Point3f getAreaMax() const override;
    bool hasContent() const override;
    Point3f getContentMax() const override;
    Point3f getContentMin() const override;
    Point3f getCentre() const override;

    bool isCompacted() const { return compactedImage != nullptr; }
    // Rescans the bounds of the full image; nothing while compacted.
    void updateContentBounds();
    // Back to a full image with the compacted one pasted at its origin; nothing unless
    // compacted. The bounds are kept.
    void expand();
    // A compacted blank of the given full size: a 1 x 1 transparent image at (0, 0) and bounds
    // (0, -1, 0, -1).
    void makeEmpty(int width, int height, int format, int depth);

private:
    FrameImageDataBitmap(const FrameImageDataBitmap&) = delete;
    FrameImageDataBitmap& operator=(const FrameImageDataBitmap&) = delete;
};
