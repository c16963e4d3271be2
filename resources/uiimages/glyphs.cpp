// Glyph geometry on the 24 x 24 grid. Shapes leave about a unit of clear plate between parts,
// since the buttons show them at half the drawn size.
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

const QColor kOutline(16, 16, 16);

QPainterPath line(QPointF a, QPointF b) {
    QPainterPath path(a);
    path.lineTo(b);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed) {
    QPainterPath path;
    bool first = true;
    for (QPointF pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

QPainterPath box(double x0, double y0, double x1, double y1, double radius = 0) {
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), radius, radius);
    else
        path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    return path;
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// A shape drawn upright about the origin, turned by `degrees` clockwise and moved to (x, y).
QTransform placed(double x, double y, double degrees, double scale = 1.0) {
    // Qt applies the last call to a point first, so the shape is scaled, then turned, then moved;
    // another order would turn or scale the offset too. With (12.6, 11.2) and 45 degrees the brush
    // tip (0, 10.6) lands near (5.1, 18.7), at the lower left.
    QTransform t;
    t.translate(x, y);
    t.rotate(degrees);
    t.scale(scale, scale);
    return t;
}

// Dashes along one edge between two corner marks, each dash and gap about the given lengths.
void dashedEdge(const Glyph& g, QPointF a, QPointF b, double corner, double dash, double gap) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // A unit vector, so distances along the edge are in grid units; a and b must differ, since
    // their distance is the divisor.
    const QPointF u = d / length;
    const double middle = length - 2 * corner;
    // n dashes need n + 1 gaps, the outer two next to the corner marks. The count is rounded, to
    // at least 1, and the dash length then absorbs the remainder, so the gaps stay exact and the
    // last one ends at the corner mark.
    const int n = std::max(1, int(std::lround((middle - gap) / (dash + gap))));
    const double dashLength = (middle - (n + 1) * gap) / n;
    double at = corner + gap;
    for (int i = 0; i < n; ++i) {
        g.stroke(line(a + u * at, a + u * (at + dashLength)), g.pen);
        at += dashLength + gap;
    }
}

// A brush upright with its tip at +y: handle, ferrule and bristles with clear gaps between.
QPainterPath brushHandle() {
    return box(-1.6, -11, 1.6, -3.6, 1.6);
}
QPainterPath brushFerrule() {
    return box(-2.7, -2.2, 2.7, 0.8, 0.6);
}
QPainterPath brushTip() {
    QPainterPath path(QPointF(-2.7, 2.2));
    path.lineTo(2.7, 2.2);
    path.cubicTo(2.7, 5.6, 1.2, 8.2, 0, 10.6);
    path.cubicTo(-1.2, 8.2, -2.7, 5.6, -2.7, 2.2);
    path.closeSubpath();
    return path;
}

void drawBrush(const Glyph& g, const QTransform& t) {
    g.fill(t.map(brushHandle()));
    g.fill(t.map(brushFerrule()));
    g.fill(t.map(brushTip()));
}

QPainterPath brushOutline(const QTransform& t) {
    // The parts do not touch, but knockout widens each one: at scale 0.8 the gaps are 1.12 wide,
    // and a margin of 1.3 from both sides closes them, so nothing shows through the brush.
    return t.map(brushHandle().united(brushFerrule()).united(brushTip()));
}

// A small plus in the upper-left corner, shared by the add-layer variants.
void cornerPlus(const Glyph& g) {
    g.stroke(line({7.5, 3}, {7.5, 12}), g.pen);
    g.stroke(line({3, 7.5}, {12, 7.5}), g.pen);
}

} // namespace

void Glyph::stroke(const QPainterPath& path, double width) const {
    // A pen is centred on its path, so adding twice the outline width widens the line by one
    // outline width on each side: 2 with an outline of 1 becomes 4.
    QPen pen(outlinePass ? kOutline : ink, outlinePass ? width + 2 * outlineWidth : width,
             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(path, pen);
}

void Glyph::fill(const QPainterPath& path, double alpha) const {
    if (outlinePass) {
        // Alpha is ignored in the outline pass, so faint parts get the same solid outline. Half of
        // the stroke falls inside the shape, hence the doubled width.
        p.fillPath(path, kOutline);
        p.strokePath(path,
                     QPen(kOutline, 2 * outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        return;
    }
    QColor c = ink;
    c.setAlphaF(c.alphaF() * alpha);
    p.fillPath(path, c);
}

void Glyph::knockout(const QPainterPath& path, double width) const {
    // Clearing here would cut holes into the dark outline already laid down.
    if (outlinePass) return;
    p.save();
    // Painting a fully transparent colour in the normal mode changes nothing, so for such a plate
    // the pixels are erased instead. The save and restore keep this mode from reaching later
    // parts.
    if (plate.alpha() == 0) p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(path, plate);
    p.strokePath(path, QPen(plate, 2 * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

void glyphPointer(const Glyph& g) {
    const QPainterPath arrow = polyline({{6.4, 2.6},
                                         {6.4, 19.6},
                                         {10.3, 15.9},
                                         {12.9, 21.4},
                                         {15.5, 20.2},
                                         {13.0, 14.8},
                                         {18.2, 14.8}},
                                        true);
    g.fill(arrow);
    g.stroke(arrow, g.pen * 0.5);
}

void glyphArea(const Glyph& g) {
    const double x0 = 3.5, y0 = 5, x1 = 20.5, y1 = 19, c = 3.4;
    // Solid corner marks keep the rectangle's shape readable; dashes run between them.
    g.stroke(polyline({{x0 + c, y0}, {x0, y0}, {x0, y0 + c}}, false), g.pen);
    g.stroke(polyline({{x1 - c, y0}, {x1, y0}, {x1, y0 + c}}, false), g.pen);
    g.stroke(polyline({{x0 + c, y1}, {x0, y1}, {x0, y1 - c}}, false), g.pen);
    g.stroke(polyline({{x1 - c, y1}, {x1, y1}, {x1, y1 - c}}, false), g.pen);
    const double dash = 2.6, gap = 2.6;
    // The top edge is 17 long and leaves 10.2 between the marks: (10.2 - 2.6) / 5.2 rounds to 1,
    // and the one dash becomes 5 long. The sides, 14 long, leave 7.2 and get one dash of 2.
    dashedEdge(g, {x0, y0}, {x1, y0}, c, dash, gap);
    dashedEdge(g, {x0, y1}, {x1, y1}, c, dash, gap);
    dashedEdge(g, {x0, y0}, {x0, y1}, c, dash, gap);
    dashedEdge(g, {x1, y0}, {x1, y1}, c, dash, gap);
}

void glyphTransform(const Glyph& g) {
    g.stroke(box(6, 6, 18, 18), g.pen * 0.7);
    const double h = 2.5;
    for (QPointF c : {QPointF(6, 6), QPointF(18, 6), QPointF(6, 18), QPointF(18, 18)})
        g.fill(box(c.x() - h, c.y() - h, c.x() + h, c.y() + h, 0.6));
}

void glyphErase(const Glyph& g) {
    const QTransform t = placed(12.5, 10.6, 45);
    const QPainterPath body = box(-4.6, -8, 4.6, 8, 2);
    // The rounded box gives the lower corners; the plain one squares off the upper edge, so the
    // fill ends in a straight line across the body.
    g.fill(t.map(box(-4.6, 2.2, 4.6, 8, 2).united(box(-4.6, 2.2, 4.6, 5))));
    g.stroke(t.map(body), g.pen);
    g.stroke(line({11.5, 21.4}, {20.5, 21.4}), g.pen * 0.8);
}

namespace {

// A pail tipped onto one corner, paint inside up to its widest line, a drop falling from the
// right corner, whose lowest point lies at (20, 20.6) + offset.
void drawBucket(const Glyph& g, QPointF offset) {
    QTransform t;
    t.translate(offset.x(), offset.y());
    const QPointF top(10, 5.4), right(17.6, 13), bottom(10, 20.6), left(2.4, 13);
    const QPainterPath pail = polyline({top, right, bottom, left}, true);
    g.fill(t.map(polyline({left, right, bottom}, true)));
    g.stroke(t.map(pail), g.pen);
    QPainterPath handle(left);
    handle.quadTo(0.6, 3.6, top.x(), top.y());
    g.stroke(t.map(handle), g.pen * 0.8);
    QPainterPath drop(QPointF(20, 13.2));
    drop.cubicTo(20.6, 15.2, 22.3, 16.4, 22.3, 18.3);
    drop.cubicTo(22.3, 19.7, 21.2, 20.6, 20, 20.6);
    drop.cubicTo(18.8, 20.6, 17.7, 19.7, 17.7, 18.3);
    drop.cubicTo(17.7, 16.4, 19.4, 15.2, 20, 13.2);
    drop.closeSubpath();
    g.fill(t.map(drop));
}

} // namespace

void glyphFill(const Glyph& g) {
    drawBucket(g, {0, 0});
}

void glyphFillCursor(const Glyph& g) {
    // The offset is (-8, -8.6). Parts of the pail then leave the grid, its left corner reaching
    // (-5.6, 4.4), so the image needs room beyond the upper and left edges.
    drawBucket(g, {12 - 20, 12 - 20.6});
}

void glyphRectangle(const Glyph& g) {
    g.stroke(box(4, 6, 20, 18, 0.8), g.pen);
}

void glyphPaint(const Glyph& g) {
    drawBrush(g, placed(12.6, 11.2, 45));
}

void glyphMaskPaint(const Glyph& g) {
    const QPainterPath disc = circle(9, 15, 6.4);
    // The clip limits the fill to the left half of the disc, whose centre is at x = 9; it must be
    // undone before the outline, which goes all the way round.
    g.p.save();
    g.p.setClipPath(box(0, 0, 9, 24), Qt::IntersectClip);
    g.fill(disc);
    g.p.restore();
    g.stroke(disc, g.pen * 0.85);
    const QTransform t = placed(16, 8.2, 45, 0.8);
    // Must come after the disc and before the brush: it cuts a margin out of the disc, and would
    // erase the brush if drawn later.
    g.knockout(brushOutline(t), 1.3);
    drawBrush(g, t);
}

void glyphPencil(const Glyph& g) {
    const QTransform t = placed(12, 12, 45);
    g.fill(t.map(box(-3, -11, 3, -8.6, 0.8)));
    g.fill(t.map(box(-3, -7.2, 3, 4.6)));
    g.stroke(t.map(polyline({{-3, 6.2}, {3, 6.2}, {0, 11}}, true)), g.pen * 0.7);
    g.fill(t.map(polyline({{-1.2, 9}, {1.2, 9}, {0, 11}}, true)));
}

void glyphCurves(const Glyph& g) {
    // An S through a smooth node whose tangent handle shows, from end node to end node.
    const QPointF a(3.5, 20), mid(12, 12), b(20.5, 4);
    QPainterPath curve(a);
    // Both curve pieces have control points at y = 12 next to the middle node, so they meet
    // without a kink and run along the handle drawn through it.
    curve.cubicTo(9, 20, 7, 12, mid.x(), mid.y());
    curve.cubicTo(17, 12, 15, 4, b.x(), b.y());
    const QPointF h0(5, 12), h1(19, 12);
    g.stroke(line(h0, h1), g.pen * 0.55);
    g.stroke(curve, g.pen);
    g.fill(circle(h0.x(), h0.y(), 1.9));
    g.fill(circle(h1.x(), h1.y(), 1.9));
    const double h = 2.4;
    for (QPointF n : {a, mid, b}) g.fill(box(n.x() - h, n.y() - h, n.x() + h, n.y() + h, 0.5));
}

void glyphPixelPreview(const Glyph& g) {
    // Centres the middle cell on 12: the origin is 12 - 7 - 2.7 = 2.3, so cells start at 2.3, 9.3
    // and 16.3 with gaps of 1.6.
    const double size = 5.4, step = 7.0, origin = 12 - step - size / 2;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const double x = origin + col * step, y = origin + row * step;
            g.fill(box(x, y, x + size, y + size), (row + col) % 2 == 0 ? 1.0 : 0.45);
        }
}

void glyphHdPreview(const Glyph& g) {
    // The light sits up and left of the disc's centre. Its radius of 12.5 nearly reaches the far
    // rim, about 12.7 away, so the fade spans the whole disc. It is painted directly, since
    // Glyph::fill takes one flat colour.
    QRadialGradient shade(QPointF(9.2, 9.0), 12.5);
    QColor edge = g.ink;
    edge.setAlphaF(0.3);
    shade.setColorAt(0, g.ink);
    shade.setColorAt(1, edge);
    g.p.fillPath(circle(12, 12, 8.6), shade);
}

void glyphDrawGrids(const Glyph& g) {
    const double a = 4, b = 20, third = (b - a) / 3;
    const double w = g.pen * 0.75;
    g.stroke(box(a, a, b, b), w);
    for (int i = 1; i < 3; ++i) {
        g.stroke(line({a + i * third, a}, {a + i * third, b}), w);
        g.stroke(line({a, a + i * third}, {b, a + i * third}), w);
    }
}

void glyphEllipse(const Glyph& g) {
    QPainterPath e;
    e.addEllipse(QPointF(12, 12), 9, 6.6);
    g.stroke(e, g.pen);
}

void glyphEye(const Glyph& g) {
    if (g.down) {
        QPainterPath eye(QPointF(2, 12));
        // A quadratic curve gets halfway to its control point, so the lids peak at y = 6.8 and
        // 17.2, not at 1.6 and 22.4.
        eye.quadTo(12, 1.6, 22, 12);
        eye.quadTo(12, 22.4, 2, 12);
        g.stroke(eye, g.pen);
        g.fill(circle(12, 12, 3.5));
        return;
    }
    QPainterPath lid(QPointF(3, 10));
    // The lid's lowest point is (10 + 19.4) / 2 = 14.7, where the middle lash starts; the outer
    // two start on the curve as well, near y = 13.5, so a change to the lid moves all three.
    lid.quadTo(12, 19.4, 21, 10);
    g.stroke(lid, g.pen);
    g.stroke(line({12, 14.7}, {12, 18.6}), g.pen * 0.85);
    g.stroke(line({7.4, 13.5}, {5.6, 17}), g.pen * 0.85);
    g.stroke(line({16.6, 13.5}, {18.4, 17}), g.pen * 0.85);
}

void glyphCopy(const Glyph& g) {
    g.stroke(box(8.5, 3, 20.5, 16, 1.5), g.pen * 0.9);
    const QPainterPath front = box(3.5, 8, 15.5, 21, 1.5);
    // Covers the inside of the front sheet as well as its margin, hiding the back sheet's lines
    // there; without it the two outlines would cross.
    g.knockout(front, g.pen * 0.9);
    g.stroke(front, g.pen * 0.9);
}

void glyphDelete(const Glyph& g) {
    g.stroke(line({4, 6.5}, {20, 6.5}), g.pen);
    g.stroke(polyline({{9.5, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {14.5, 6.5}}, false), g.pen * 0.8);
    g.stroke(polyline({{6, 9.4}, {7.2, 21}, {16.8, 21}, {18, 9.4}}, false), g.pen);
    g.stroke(line({10.2, 12.2}, {10.2, 18}), g.pen * 0.75);
    g.stroke(line({13.8, 12.2}, {13.8, 18}), g.pen * 0.75);
}

void glyphPlus(const Glyph& g) {
    g.stroke(line({12, 4.5}, {12, 19.5}), g.pen * 1.15);
    g.stroke(line({4.5, 12}, {19.5, 12}), g.pen * 1.15);
}

void glyphAddPixelLayer(const Glyph& g) {
    cornerPlus(g);
    const double size = 4.4, step = 5.6, x0 = 11.8, y0 = 11.8;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            const double x = x0 + col * step, y = y0 + row * step;
            g.fill(box(x, y, x + size, y + size), (row + col) % 2 == 0 ? 1.0 : 0.45);
        }
}

void glyphAddVectorLayer(const Glyph& g) {
    cornerPlus(g);
    QPainterPath curve(QPointF(10.5, 22));
    curve.cubicTo(12, 16, 16, 12.5, 22, 11);
    g.stroke(curve, g.pen * 0.85);
    // The node sits on the curve at its middle parameter.
    const QPointF node(14.625, 14.9375);
    const double h = 2.4;
    g.knockout(box(node.x() - h, node.y() - h, node.x() + h, node.y() + h), g.pen * 0.4);
    g.fill(box(node.x() - h, node.y() - h, node.x() + h, node.y() + h, 0.5));
}

void glyphFxChildren(const Glyph& g) {
    g.fill(box(3, 2.5, 21, 7.3, 1.2));
    g.stroke(line({12, 9.2}, {12, 12.6}), g.pen);
    g.fill(polyline({{8.4, 12.2}, {15.6, 12.2}, {12, 16}}, true));
    g.stroke(box(3.4, 17.6, 10.2, 21.4, 1.0), g.pen * 0.85);
    g.stroke(box(13.8, 17.6, 20.6, 21.4, 1.0), g.pen * 0.85);
}

void glyphMask(const Glyph& g) {
    QPainterPath stencil = box(3.5, 3.5, 20.5, 20.5, 2);
    stencil.addEllipse(QPointF(12, 12), 5.2, 5.2);
    // A point in the circle is inside two outlines, an even number, so it stays unfilled and
    // becomes the hole.
    stencil.setFillRule(Qt::OddEvenFill);
    g.fill(stencil);
}

void glyphReference(const Glyph& g) {
    g.stroke(box(3, 8, 21, 21, 1.2), g.pen * 0.9);
    g.fill(polyline({{5.8, 18.8}, {10.6, 13.2}, {13.8, 16.5}, {15.9, 14.4}, {18.9, 18.8}}, true));
    // A drawing pin at the top edge: wide cap, tapered body, short needle into the picture.
    QPainterPath pin = box(7.8, 1.4, 16.2, 3.8, 1.1);
    // Cap and body overlap between y = 3.4 and 3.8. They need a true union, since the path's
    // default odd-even fill would leave that strip empty if they were merely added together.
    pin = pin.united(polyline({{9.8, 3.4}, {14.2, 3.4}, {15.4, 7.6}, {8.6, 7.6}}, true));
    // The needle's box is joined in only for the margin; the needle is then stroked before the
    // pin, which covers its upper end.
    g.knockout(pin.united(box(11.2, 7, 12.8, 10.6)), g.pen * 0.55);
    g.stroke(line({12, 7.6}, {12, 10.8}), g.pen * 0.6);
    g.fill(pin);
}

void glyphPlay(const Glyph& g) {
    const QPainterPath triangle = polyline({{8, 5}, {8, 19}, {19.4, 12}}, true);
    g.fill(triangle);
    g.stroke(triangle, g.pen * 0.6);
}

void glyphSettings(const Glyph& g) {
    QPainterPath gear = circle(0, 0, 6.8);
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.rotate(i * 45.0);
        // The teeth start at radius 5, inside the disc of 6.8, so they merge with it. The gear is
        // built about the origin because the rotation turns about it, and is moved to the centre
        // last.
        gear = gear.united(t.map(box(-1.8, -9.8, 1.8, -5, 0.6)));
    }
    gear = gear.subtracted(circle(0, 0, 2.9));
    g.fill(QTransform::fromTranslate(12, 12).map(gear));
}

void glyphCloseX(const Glyph& g) {
    g.stroke(line({6.5, 6.5}, {17.5, 17.5}), g.pen * 1.15);
    g.stroke(line({17.5, 6.5}, {6.5, 17.5}), g.pen * 1.15);
}

void glyphDropper(const Glyph& g) {
    // The parts follow one axis with gaps of one unit, and the turn points the tip to the lower
    // left.
    const QTransform t = placed(12.4, 11.6, 45);
    g.fill(t.map(box(-3, -11.6, 3, -5.8, 3)));
    g.fill(t.map(box(-4.8, -4.8, 4.8, -2.6, 1)));
    g.stroke(t.map(box(-1.6, -1.6, 1.6, 6.4, 0.6)), g.pen * 0.75);
    g.stroke(t.map(line({0, 7.4}, {0, 10.8})), g.pen * 0.9);
}

void glyphKeyframe(const Glyph& g) {
    const QPainterPath diamond = polyline({{12, 4}, {20, 12}, {12, 20}, {4, 12}}, true);
    if (g.down) g.fill(diamond);
    // The outline is drawn in both states, so the diamond keeps its outer size when the fill comes
    // and goes.
    g.stroke(diamond, g.pen);
}

void glyphThreeDots(const Glyph& g) {
    for (double x : {5.5, 12.0, 18.5}) g.fill(circle(x, 12, 2.2));
}
