// Vector layer shapes: bezier paths with fill and stroke settings, their import from SVG, their
// hard-edged drawing into images as pixel art, and the in-between shapes of tweening.
#pragma once

#include "std_core/graphics/curve.h"
#include "std_core/graphics/qmcolor.h"

#include <vector>

class IntImage;
struct SvgPathRec;

// Coordinates are pixels of the image the shape is drawn into.
struct VectorShape {
    std::vector<Curve> curves;
    bool isfilled = true;
    bool hasstroke = true;
    float strokewidth = 1.0f; // drawing always strokes one pixel wide
    float opacity = 1.0f;     // applies to filled shapes
    float miterLimit = 0.0f;
    int fillRule = 1; // 0 non-zero, 1 even-odd
    QMDoubleColor strokecolor{1.0, 0.0, 0.0, 1.0};
    QMDoubleColor fillcolor{1.0, 1.0, 1.0, 1.0};

    // Moves every node and both colours the fraction t toward other. False, and nothing
    // changes, when the curve or node counts differ.
    bool interpolate(const VectorShape& other, float t);
};

// Appends the shapes of an SVG file in document order. False, with the list unchanged, when
// the file cannot be read or parsed. The size (at least 1 × 1) goes where pointers are given.
bool loadSvgShapes(const char* path, std::vector<VectorShape>* shapes, int* width, int* height);

// A parsed path (start point and three points per cubic) as a curve: a node per segment start;
// when the last of these lies exactly on the first they merge, otherwise the end point is
// appended as an open end; nodes whose handles are aligned become smooth.
Curve curveFromSvgPath(const SvgPathRec& path);

// Draws the shapes in order onto the target: fills hard-edged (no antialiasing), strokes as
// one-pixel outlines. False for an empty list.
bool rasterizeVectorShapes(IntImage* target, const std::vector<VectorShape>& shapes);

// Adds a one-pixel ring of 4-neighbours in colour around the visible pixels of an 8-bit RGBA
// image; other images are left unchanged.
void drawOutline(IntImage* image, const QMDoubleColor& color);
