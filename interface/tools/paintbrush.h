// The brush the paint tools stamp with: a colour, a radius and a write mode, turned into pixels
// by the core library's flood fill and thick polyline, optionally through a canvas-to-layer
// matrix.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/point.h"

class IntImage;
struct MatrixOld;
struct QMDoubleColor;

// The polyline's write mode; fills ignore it and always write the colour.
enum PaintBrushKind {
    BRUSH_PAINT = 0,   // the brush colour, all four channels
    BRUSH_ERASE = 1,   // (0, 0, 0, 0)
    BRUSH_RECOLOR = 2, // the brush's red, green and blue, alpha kept
};

class PaintBrush {
public:
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 255.0f; // 0..255
    float radius = 1.0f;
    int kind = BRUSH_PAINT;

    virtual ~PaintBrush() = default;
    // inverse maps canvas units to the image's pixels; null for the identity.
    virtual void fillAt(IntImage& image, Point2f point, const MatrixOld* inverse) const = 0;
    // One point lays a dab. The radius scales with the matrix's y axis.
    virtual void strokePath(IntImage& image, const QMArray<Point2f>& points,
                            const MatrixOld* inverse) const = 0;

    // The colour in 0..1, each channel truncated to a whole 0..255 value first.
    QMDoubleColor unitColor() const;
};

class PaintBrushBasic : public PaintBrush {
public:
    void fillAt(IntImage& image, Point2f point, const MatrixOld* inverse) const override;
    void strokePath(IntImage& image, const QMArray<Point2f>& points,
                    const MatrixOld* inverse) const override;
};
