// The glyphs of the interface's buttons as plain geometry on a 24 x 24 grid, so the images never
// depend on an installed font. The caller maps the grid onto the image and picks the colours.
#pragma once

#include <QColor>

class QPainter;
class QPainterPath;

// How one glyph is inked. Strokes are given in grid units; `pen` is the image's standard
// stroke, chosen so a line is about 1.3 screen pixels wide at every button size.
struct Glyph {
    QPainter& p;
    QColor ink;
    QColor plate;        // what lies under the glyph; knock-outs between overlapping parts use it
    bool down;           // down (checked, on) state: toggles change shape, not only colour
    double pen;          // standard stroke width, grid units
    bool outlinePass;    // first of two passes that give a glyph a dark outline (the fill cursor)
    double outlineWidth; // grid units added around every part in the outline pass

    void stroke(const QPainterPath& path, double width) const;
    void fill(const QPainterPath& path, double alpha = 1.0) const;
    // Clears a margin of `width` around `path` to the plate colour, so a part drawn next reads
    // apart from what lies under it.
    void knockout(const QPainterPath& path, double width) const;
};

using GlyphDraw = void (*)(const Glyph& g);

// Tool buttons.
void glyphPointer(const Glyph& g);
void glyphArea(const Glyph& g);
void glyphTransform(const Glyph& g);
void glyphErase(const Glyph& g);
void glyphFill(const Glyph& g);
void glyphRectangle(const Glyph& g);
void glyphPaint(const Glyph& g);
void glyphMaskPaint(const Glyph& g);
void glyphPencil(const Glyph& g);
void glyphCurves(const Glyph& g);
void glyphPixelPreview(const Glyph& g);
void glyphHdPreview(const Glyph& g);
void glyphDrawGrids(const Glyph& g);
void glyphEllipse(const Glyph& g);

// Layer, timeline, effect and colour buttons.
void glyphEye(const Glyph& g); // closed when up, open when down (checked = visible)
void glyphCopy(const Glyph& g);
void glyphDelete(const Glyph& g);
void glyphPlus(const Glyph& g);
void glyphAddPixelLayer(const Glyph& g);
void glyphAddVectorLayer(const Glyph& g);
void glyphFxChildren(const Glyph& g);
void glyphMask(const Glyph& g);
void glyphReference(const Glyph& g);
void glyphPlay(const Glyph& g);
void glyphSettings(const Glyph& g);
void glyphCloseX(const Glyph& g);
void glyphDropper(const Glyph& g);
void glyphKeyframe(const Glyph& g); // outline when off, filled when on
void glyphThreeDots(const Glyph& g);

// The fill cursor's bucket, placed so the falling drop's lowest point is at grid (12, 12).
void glyphFillCursor(const Glyph& g);
