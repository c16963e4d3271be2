// SVG text to svg records through SVG++ over rapidxml_ns. The only file that includes SVG++: its
// templates take long to compile, so everything it needs is kept behind parseSvgToRecords.
#include "std_core/graphics/svgrecords.h"

#include "std_core/data/numbertext.h"

// SVG++'s arc iterator copies members GCC cannot prove set; they are set before use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <rapidxml_ns/rapidxml_ns.hpp>
#include <svgpp/policy/xml/rapidxml_ns.hpp>
#include <svgpp/svgpp.hpp>

#include <boost/mpl/fold.hpp>
#include <boost/mpl/insert.hpp>
#include <boost/mpl/set.hpp>
#include <boost/mpl/vector.hpp>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace {

using namespace svgpp;

// An affine map x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    // The defaults are the identity, and the order of the fields is the one SVG's matrix() uses,
    // so six values can be passed straight through.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This map after m: m is applied to the point first.
    Affine after(const Affine& m) const {
        // The product of the two 2 × 2 parts, with m's offset carried through this map before e
        // and f are added. The order matters: after() is not commutative.
        return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
    }
    double mapX(double x, double y) const { return a * x + c * y + e; }
    double mapY(double x, double y) const { return b * x + d * y + f; }
    // The mean length of the images of the two unit axes, how stroke widths scale.
    double averageScale() const {
        return (std::sqrt(a * a + c * c) + std::sqrt(b * b + d * d)) * 0.5;
    }
};

// What a paint refers to is kept unresolved. paintOf settles plain colours and currentColor when
// the shape ends; a reference waits for resolvePaints, since its gradient may come later in the
// file.
enum PaintKind { PAINT_NONE, PAINT_COLOR, PAINT_CURRENT_COLOR, PAINT_REFERENCE };

// rgb counts only for PAINT_COLOR and reference only for PAINT_REFERENCE. The empty alpha byte
// lets paintOf OR the opacity in.
struct PaintSpec {
    PaintKind kind = PAINT_NONE;
    std::uint32_t rgb = 0; // packed red low, alpha 0
    std::string reference; // fragment id of a gradient
};

// Decides what on_exit_element does: a shape is turned into a record, a stop adds its colour to
// its gradient, and the others merely close.
enum ElementKind { ELEMENT_OTHER, ELEMENT_SHAPE, ELEMENT_GRADIENT, ELEMENT_STOP };

// The cascaded style and the transform in force for one open element.
struct ElementState {
    Affine matrix;
    // SVG's initial paints: black fill, and no stroke through PaintSpec's default.
    PaintSpec fill{PAINT_COLOR, 0, {}};
    PaintSpec stroke;
    double fillOpacity = 1.0;
    double strokeOpacity = 1.0;
    double opacity = 1.0;
    double strokeWidth = 1.0;
    double miterLimit = 4.0;
    int fillRule = SVG_FILLRULE_NONZERO;
    bool visible = true;
    std::uint32_t currentColor = 0;
    // Both flags pass down to descendants through the copy in push, and nothing sets them back to
    // false below the element that raised them.
    bool inDefs = false;
    bool disabled = false;
    ElementKind kind = ELEMENT_OTHER;
    // Index into gradients_, or -1 outside a gradient. A stop gets it by copying its parent's
    // state; an index stays valid when the vector grows, as a pointer would not.
    int gradient = -1;
    std::uint32_t stopColor = 0;
};

// Collected wherever the gradient stands, inside defs or not. href is the fragment id of another
// gradient from which stops may be taken.
struct GradientDef {
    std::string id;
    std::string href;
    bool radial = false;
    std::vector<std::uint32_t> stops;
};

// Names the shape by its index in shapes_, which survives the vector's reallocation.
struct PendingPaint {
    std::size_t shape;
    bool stroke;
    std::string reference;
};

constexpr double kKappa90 = 0.5522847493; // cubic handle length of a quarter circle, per radius

std::string toString(const boost::iterator_range<const char*>& r) {
    return std::string(r.begin(), r.end());
}

// NaN fails both comparisons and comes out as NaN, so the opacity setters test isfinite before
// calling this.
double clampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// What one traversal collects. SVG++ calls these members by name.
class SvgCollector {
public:
    typedef factory::length::unitless<> length_factory_type;

    // SVG++ drives the collector: entering an element pushes a state, attributes alter it,
    // geometry calls build subpaths, and leaving turns them into a shape record. After the
    // traversal finish must be called once to resolve gradients and hand the shapes over. The
    // reference size is what percentages are measured against.
    explicit SvgCollector(double referenceWidth, double referenceHeight) {
        lengths_.set_absolute_units_coefficient(1.0, tag::length_units::in());
        lengths_.set_viewport_size(referenceWidth, referenceHeight);
        // The base state carries the initial values and is never popped, so top() is valid at any
        // time.
        stack_.emplace_back();
    }

    const length_factory_type& length_factory() const { return lengths_; }

    // Elements.
    template <class ElementTag> void on_enter_element(ElementTag) { push(ELEMENT_OTHER); }
    // Shapes below defs are parsed but dropped by finishShape; gradients below it are still
    // collected.
    void on_enter_element(tag::element::defs) {
        push(ELEMENT_OTHER);
        top().inDefs = true;
    }
    void on_enter_element(tag::element::path) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::rect) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::circle) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::ellipse) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::line) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::polyline) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::polygon) { push(ELEMENT_SHAPE); }
    void on_enter_element(tag::element::linearGradient) { enterGradient(false); }
    void on_enter_element(tag::element::radialGradient) { enterGradient(true); }
    void on_enter_element(tag::element::stop) {
        push(ELEMENT_STOP);
        // A stop starts at opaque black instead of the value copied from its parent, so one
        // without stop-color still adds a colour.
        top().stopColor = opaque(0);
    }

    // Work is done on exit because by then the element's attributes have been applied. It must
    // precede the pop, as s refers to the top of the stack.
    void on_exit_element() {
        const ElementState& s = top();
        if (s.kind == ELEMENT_SHAPE) finishShape();
        // The index is -1 for a stop outside any gradient; such a stop is ignored.
        if (s.kind == ELEMENT_STOP && s.gradient >= 0 && s.gradient < int(gradients_.size()))
            gradients_[std::size_t(s.gradient)].stops.push_back(s.stopColor);
        if (stack_.size() > 1) stack_.pop_back();
    }

    // Transforms (element transforms and viewBox placement).
    void transform_matrix(const boost::array<double, 6>& m) {
        // The new map goes on the inner side, so it reaches the points first. With translate(10,0)
        // followed by scale(2), x = 3 becomes 3 × 2 + 10 = 16.
        top().matrix = top().matrix.after(Affine{m[0], m[1], m[2], m[3], m[4], m[5]});
    }
    void transform_translate(double tx, double ty) {
        top().matrix = top().matrix.after(Affine{1, 0, 0, 1, tx, ty});
    }
    void transform_scale(double sx, double sy) {
        top().matrix = top().matrix.after(Affine{sx, 0, 0, sy, 0, 0});
    }

    // Viewports.
    void set_viewport(double, double, double width, double height) {
        // The first viewport reported while the base state alone is on the stack is the image's. A
        // nested svg comes with a deeper stack and cannot replace it.
        if (stack_.size() == 1 && !haveRootViewport_) {
            haveRootViewport_ = true;
            rootWidth_ = width;
            rootHeight_ = height;
        }
    }
    // Nothing to keep: the viewport policy chosen further down delivers the viewBox placement as
    // transform calls.
    void set_viewbox_size(double, double) {}
    void get_reference_viewport_size(double&, double&) {}
    // Descendants copy the flag, and finishShape drops shapes that carry it.
    void disable_rendering() { top().disabled = true; }

    // Path data, absolute coordinates only; lines and arcs arrive as lines and cubics.
    void path_move_to(double x, double y, tag::coordinate::absolute) {
        // A move without a close before it ends the previous subpath as open.
        commitSubpath(false);
        beginSubpath(x, y);
    }
    void path_line_to(double x, double y, tag::coordinate::absolute) {
        ensureSubpath();
        // Handles at one and two thirds make the cubic a straight line run at even speed: from 0
        // to 9 they lie at 3 and 6. The records thus need a single segment type.
        const double dx = x - curX_, dy = y - curY_;
        appendCubic(curX_ + dx / 3.0, curY_ + dy / 3.0, x - dx / 3.0, y - dy / 3.0, x, y);
    }
    void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y,
                              tag::coordinate::absolute) {
        // After a close, a path may go on drawing without a move; the new subpath then begins at
        // the current point.
        ensureSubpath();
        appendCubic(x1, y1, x2, y2, x, y);
    }
    void path_close_subpath() {
        if (!subpath_.empty()) {
            // Eight doubles are four points, at least one segment. The closing edge is stored
            // explicitly, so a closed path ends on its start point. A path already back there
            // gains a zero-length cubic.
            if (subpath_.size() >= 8) path_line_to(startX_, startY_, tag::coordinate::absolute());
            commitSubpath(true);
        }
        // SVG continues from the subpath's start after a close, also when there was nothing to
        // commit.
        curX_ = startX_;
        curY_ = startY_;
    }
    void path_exit() { commitSubpath(false); }

    // Basic shapes, built as the cubic paths that SVG defines for them.
    void set_rect(double x, double y, double w, double h, double rx, double ry) {
        // Written as negated comparisons so that NaN is refused together with zero and negative
        // sides.
        if (!(w > 0.0) || !(h > 0.0)) return;
        // A radius is held to half the side so that opposite corners cannot overlap: rx = 8 on a
        // width of 10 becomes 5.
        rx = std::min(std::max(rx, 0.0), w * 0.5);
        ry = std::min(std::max(ry, 0.0), h * 0.5);
        // A negligible radius in either direction gives square corners. Three edges are drawn here
        // and path_close_subpath adds the fourth: 1 + 4 × 3 = 13 points.
        if (rx < 0.00001 || ry < 0.0001) {
            beginSubpath(x, y);
            path_line_to(x + w, y, tag::coordinate::absolute());
            path_line_to(x + w, y + h, tag::coordinate::absolute());
            path_line_to(x, y + h, tag::coordinate::absolute());
        } else {
            // Distance of a corner's handles from the corner itself: for a radius of 10, 10 × (1 −
            // 0.5523) = 4.477.
            const double kx = rx * (1.0 - kKappa90), ky = ry * (1.0 - kKappa90);
            // The outline starts just right of the top left corner and runs clockwise with y
            // pointing down, edges and corners in turn.
            beginSubpath(x + rx, y);
            path_line_to(x + w - rx, y, tag::coordinate::absolute());
            appendCubic(x + w - kx, y, x + w, y + ky, x + w, y + ry);
            path_line_to(x + w, y + h - ry, tag::coordinate::absolute());
            appendCubic(x + w, y + h - ky, x + w - kx, y + h, x + w - rx, y + h);
            path_line_to(x + rx, y + h, tag::coordinate::absolute());
            appendCubic(x + kx, y + h, x, y + h - ky, x, y + h - ry);
            path_line_to(x, y + ry, tag::coordinate::absolute());
            appendCubic(x, y + ky, x + kx, y, x + rx, y);
        }
        path_close_subpath();
    }
    void set_rect(double x, double y, double w, double h) { set_rect(x, y, w, h, 0.0, 0.0); }
    void set_circle(double cx, double cy, double r) {
        if (r > 0.0) set_ellipse(cx, cy, r, r);
    }
    void set_ellipse(double cx, double cy, double rx, double ry) {
        if (!(rx > 0.0) || !(ry > 0.0)) return;
        // Handle lengths along each axis; a quarter arc of radius 10 has handles 5.523 long.
        const double kx = rx * kKappa90, ky = ry * kKappa90;
        // Four quarter arcs from the rightmost point, through the largest y first. With the
        // zero-length closing cubic that makes 1 + 12 + 3 = 16 points.
        beginSubpath(cx + rx, cy);
        appendCubic(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
        appendCubic(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
        appendCubic(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
        appendCubic(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
        path_close_subpath();
    }
    void set_line(double x1, double y1, double x2, double y2) {
        // A line stays open and holds one cubic, the least that commitSubpath keeps.
        beginSubpath(x1, y1);
        path_line_to(x2, y2, tag::coordinate::absolute());
        commitSubpath(false);
    }

    // Paints.
    void set(tag::attribute::fill, tag::value::none) { top().fill = PaintSpec{}; }
    void set(tag::attribute::fill, tag::value::currentColor) {
        top().fill = PaintSpec{PAINT_CURRENT_COLOR, 0, {}};
    }
    void set(tag::attribute::fill, int color) {
        top().fill = PaintSpec{PAINT_COLOR, rgb(color), {}};
    }
    // The ICC part is ignored and the plain colour used.
    template <class Icc> void set(tag::attribute::fill, int color, const Icc&) {
        set(tag::attribute::fill(), color);
    }
    // Just the id is kept, because the gradient may not have been read yet; resolvePaints looks it
    // up after the traversal.
    template <class Range, class... Fallback>
    void set(tag::attribute::fill, tag::iri_fragment, const Range& id, const Fallback&...) {
        top().fill = PaintSpec{PAINT_REFERENCE, 0, toString(id)};
    }
    // A reference into another file is not followed: no paint.
    template <class... Fallback>
    void set(tag::attribute::fill, const boost::iterator_range<const char*>&, const Fallback&...) {
        top().fill = PaintSpec{};
    }
    void set(tag::attribute::stroke, tag::value::none) { top().stroke = PaintSpec{}; }
    void set(tag::attribute::stroke, tag::value::currentColor) {
        top().stroke = PaintSpec{PAINT_CURRENT_COLOR, 0, {}};
    }
    void set(tag::attribute::stroke, int color) {
        top().stroke = PaintSpec{PAINT_COLOR, rgb(color), {}};
    }
    template <class Icc> void set(tag::attribute::stroke, int color, const Icc&) {
        set(tag::attribute::stroke(), color);
    }
    template <class Range, class... Fallback>
    void set(tag::attribute::stroke, tag::iri_fragment, const Range& id, const Fallback&...) {
        top().stroke = PaintSpec{PAINT_REFERENCE, 0, toString(id)};
    }
    template <class... Fallback>
    void set(tag::attribute::stroke, const boost::iterator_range<const char*>&,
             const Fallback&...) {
        top().stroke = PaintSpec{};
    }
    // Stored apart from the paints: a fill of currentColor takes the value in force when the shape
    // ends, whichever attribute came first.
    void set(tag::attribute::color, int color) { top().currentColor = rgb(color); }
    template <class Icc> void set(tag::attribute::color, int color, const Icc&) {
        top().currentColor = rgb(color);
    }

    // Numbers of the style; non-finite values are dropped.
    void set(tag::attribute::fill_opacity, double v) {
        // Values outside the range are clamped, so 1.7 counts as 1; a dropped value leaves the
        // inherited one in force.
        if (std::isfinite(v)) top().fillOpacity = clampUnit(v);
    }
    void set(tag::attribute::stroke_opacity, double v) {
        if (std::isfinite(v)) top().strokeOpacity = clampUnit(v);
    }
    void set(tag::attribute::opacity, double v) {
        if (std::isfinite(v)) top().opacity = clampUnit(v);
    }
    void set(tag::attribute::stroke_width, double v) {
        // A negative width is dropped like a non-finite one, and the inherited width stays.
        if (std::isfinite(v) && v >= 0.0) top().strokeWidth = v;
    }
    void set(tag::attribute::stroke_miterlimit, double v) {
        if (std::isfinite(v)) top().miterLimit = v;
    }
    void set(tag::attribute::fill_rule, tag::value::nonzero) {
        top().fillRule = SVG_FILLRULE_NONZERO;
    }
    void set(tag::attribute::fill_rule, tag::value::evenodd) {
        top().fillRule = SVG_FILLRULE_EVENODD;
    }
    // No setter turns visibility back on, so descendants of a hidden element stay hidden. Their
    // shapes are still recorded, with visible false.
    void set(tag::attribute::display, tag::value::none) { top().visible = false; }

    // Gradients and their stops.
    template <class Range> void set(tag::attribute::id, const Range& id) {
        // The kind test matters because a stop carries its gradient's index too: without it, a
        // stop's id would overwrite the gradient's.
        if (top().kind == ELEMENT_GRADIENT && top().gradient >= 0)
            gradients_[std::size_t(top().gradient)].id = toString(id);
    }
    template <class Range>
    void set(tag::attribute::xlink::href, tag::iri_fragment, const Range& id) {
        // As with ids, only the gradient element itself may set the link that resolvePaints
        // follows.
        if (top().kind == ELEMENT_GRADIENT && top().gradient >= 0)
            gradients_[std::size_t(top().gradient)].href = toString(id);
    }
    // Stop colours are stored with alpha 255, unlike the paints, whose alpha byte is left for the
    // opacity.
    void set(tag::attribute::stop_color, int color) { top().stopColor = opaque(rgb(color)); }
    template <class Icc> void set(tag::attribute::stop_color, int color, const Icc&) {
        set(tag::attribute::stop_color(), color);
    }
    void set(tag::attribute::stop_color, tag::value::currentColor) {
        top().stopColor = opaque(top().currentColor);
    }

    // Every other value form (external references, inherit, attributes of no interest).
    template <class... Args> void set(const Args&...) {}

    // After the traversal: resolves gradient paints and the image size. False when the file
    // went beyond the limits.
    bool finish(bool hasWidth, bool hasHeight, bool hasViewBox, double viewBoxW, double viewBoxH,
                SvgImageRec& out) {
        if (overflow_) return false;
        // Must run before shapes_ is moved out below, since it writes into the stored shapes.
        resolvePaints();
        double w = haveRootViewport_ ? rootWidth_ : 0.0;
        double h = haveRootViewport_ ? rootHeight_ : 0.0;
        // The viewBox stands in for whichever side has no attribute: with viewBox "0 0 200 100"
        // and width 50 the image is 50 × 100.
        if (hasViewBox) {
            if (!hasWidth) w = viewBoxW;
            if (!hasHeight) h = viewBoxH;
        }
        // A side given by neither attribute nor viewBox is fitted to the shapes. Shapes spanning x
        // = 10 to 40 give a width of 30 and are moved by −10 to start at 0. Hidden shapes count
        // too.
        const bool fitX = !hasWidth && !hasViewBox, fitY = !hasHeight && !hasViewBox;
        if (fitX || fitY) {
            float minX, minY, maxX, maxY;
            if (shapeBounds(minX, minY, maxX, maxY)) {
                if (fitX) w = double(maxX) - double(minX);
                if (fitY) h = double(maxY) - double(minY);
                translate(fitX ? -minX : 0.0f, fitY ? -minY : 0.0f);
            } else {
                if (fitX) w = 0.0;
                if (fitY) h = 0.0;
            }
        }
        // Infinite, NaN, zero and negative sizes are reported as 0, which does not make the parse
        // fail.
        out.width = std::isfinite(w) && w > 0.0 ? float(w) : 0.0f;
        out.height = std::isfinite(h) && h > 0.0 ? float(h) : 0.0f;
        out.shapes = std::move(shapes_);
        return true;
    }

private:
    ElementState& top() { return stack_.back(); }

    void push(ElementKind kind) {
        // The copy of the parent's state is what makes style and transform inherit: changes made
        // to it vanish when the element is popped.
        ElementState s = stack_.back();
        s.kind = kind;
        stack_.push_back(std::move(s));
        // Geometry belongs to one element at a time, so anything its parent had gathered is
        // discarded.
        subpath_.clear();
        paths_.clear();
    }

    void enterGradient(bool radial) {
        // The push comes first so that the index lands in the gradient's own state, from where its
        // stops copy it.
        push(ELEMENT_GRADIENT);
        gradients_.emplace_back();
        gradients_.back().radial = radial;
        top().gradient = int(gradients_.size()) - 1;
    }

    // The colour arrives with red in the low byte, as RedLowRgb lays it out; the mask clears the
    // alpha byte.
    static std::uint32_t rgb(int color) { return std::uint32_t(color) & 0xffffffu; }
    static std::uint32_t opaque(std::uint32_t rgb) { return rgb | 0xff000000u; }

    void beginSubpath(double x, double y) {
        commitSubpath(false);
        // The start is remembered for path_close_subpath, which draws back to it and makes it the
        // current point.
        startX_ = curX_ = x;
        startY_ = curY_ = y;
        appendPoint(x, y);
    }
    void ensureSubpath() {
        // Does nothing inside a subpath, so drawing calls can make it unconditionally.
        if (subpath_.empty()) beginSubpath(curX_, curY_);
    }
    void appendPoint(double x, double y) {
        // Committed points and those of the subpath in progress count together against the limit
        // for the whole file. Exceeding it sets a flag instead of throwing; later calls do no harm
        // and finish reports the failure.
        if (pointsUsed_ + subpath_.size() / 2 >= svglimits::kMaxPoints) {
            overflow_ = true;
            return;
        }
        subpath_.push_back(x);
        subpath_.push_back(y);
    }
    void appendCubic(double x1, double y1, double x2, double y2, double x, double y) {
        // A segment adds three points and shares its first with the one before, so n segments hold
        // 3n + 1 points: two take 7 points, 14 doubles.
        appendPoint(x1, y1);
        appendPoint(x2, y2);
        appendPoint(x, y);
        curX_ = x;
        curY_ = y;
    }

    // A subpath of fewer than four points (a lone move, or a move and part of a segment) is
    // dropped, as are subpaths once the limits are exceeded.
    void commitSubpath(bool closed) {
        // At least four points, and a count of the form 3n + 1, so that consumers can step through
        // the path by threes.
        if (!overflow_ && subpath_.size() >= 8 && (subpath_.size() / 2) % 3 == 1) {
            // Counted before the move, which empties the source vector.
            pointsUsed_ += subpath_.size() / 2;
            paths_.push_back(Subpath{std::move(subpath_), closed});
        }
        // Also returns a moved-from vector to a known empty state for the next subpath.
        subpath_.clear();
    }

    void finishShape() {
        // Takes in a subpath that is still open when the element ends.
        commitSubpath(false);
        const ElementState& s = top();
        if (paths_.empty() || s.inDefs || s.disabled || overflow_) {
            paths_.clear();
            return;
        }
        if (shapes_.size() >= svglimits::kMaxShapes) {
            // Too many shapes fail the whole file through finish; the list is not just cut short.
            overflow_ = true;
            return;
        }
        SvgShapeRec shape;
        for (Subpath& sp : paths_) {
            SvgPathRec path;
            path.closed = sp.closed;
            path.pts.resize(sp.pts.size());
            bool finite = true;
            for (std::size_t i = 0; i + 1 < sp.pts.size(); i += 2) {
                // Points are kept untransformed in double until here, where the complete matrix is
                // known, and narrowed once.
                const float x = float(s.matrix.mapX(sp.pts[i], sp.pts[i + 1]));
                const float y = float(s.matrix.mapY(sp.pts[i], sp.pts[i + 1]));
                // Tested after narrowing, because 1e39 is finite as a double but not as a float.
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    finite = false;
                    break;
                }
                path.pts[i] = x;
                path.pts[i + 1] = y;
            }
            // A subpath with an unusable point is dropped as a whole; the shape's other subpaths
            // are kept.
            if (finite) shape.paths.push_back(std::move(path));
        }
        paths_.clear();
        if (shape.paths.empty()) return;
        // The place this shape will take in shapes_. paintOf records it in pending paints, so
        // nothing between here and the push_back may return or add another shape.
        const std::size_t index = shapes_.size();
        shape.fill = paintOf(s.fill, s.fillOpacity, s.currentColor, index, false);
        shape.stroke = paintOf(s.stroke, s.strokeOpacity, s.currentColor, index, true);
        shape.opacity = float(s.opacity);
        // Outlines are stored transformed, so the width must be scaled to match: 2 under scale(3)
        // becomes 6.
        const double width = s.strokeWidth * s.matrix.averageScale();
        shape.strokeWidth = std::isfinite(width) ? float(width) : 0.0f;
        shape.miterLimit = float(s.miterLimit);
        shape.fillRule = s.fillRule;
        shape.visible = s.visible;
        shapes_.push_back(std::move(shape));
    }

    SvgPaintRec paintOf(const PaintSpec& requested, double opacity, std::uint32_t currentColor,
                        std::size_t shape, bool stroke) {
        SvgPaintRec paint;
        // Truncated, not rounded: opacity 0.5 gives 127, and pure red is then packed as
        // 0x7f0000ff.
        const std::uint32_t alpha = std::uint32_t(clampUnit(opacity) * 255.0);
        switch (requested.kind) {
        case PAINT_NONE:
            break;
        case PAINT_COLOR:
            paint.type = SVG_PAINT_COLOR;
            paint.color = requested.rgb | (alpha << 24);
            break;
        case PAINT_CURRENT_COLOR:
            paint.type = SVG_PAINT_COLOR;
            paint.color = currentColor | (alpha << 24);
            break;
        case PAINT_REFERENCE:
            // The paint goes back in its default form and stays so unless resolvePaints finds
            // stops for it.
            pending_.push_back(PendingPaint{shape, stroke, requested.reference});
            break;
        }
        return paint;
    }

    // A paint naming a gradient takes the stops of the first gradient along its xlink:href chain
    // that has any; a missing gradient or one without stops is no paint.
    void resolvePaints() {
        std::unordered_map<std::string, std::size_t> byId;
        // emplace does not replace an existing entry, so of several gradients with the same id the
        // first in the file wins.
        for (std::size_t i = 0; i < gradients_.size(); ++i)
            if (!gradients_[i].id.empty()) byId.emplace(gradients_[i].id, i);
        for (const PendingPaint& p : pending_) {
            auto it = byId.find(p.reference);
            if (it == byId.end()) continue;
            const GradientDef& named = gradients_[it->second];
            const GradientDef* g = &named;
            // The hop limit ends chains that loop, such as two gradients linking to each other. An
            // empty href ends the chain as well, because gradients without an id are not in the
            // map.
            for (int hops = 0; g->stops.empty() && hops < 32; ++hops) {
                auto next = byId.find(g->href);
                if (next == byId.end()) break;
                g = &gradients_[next->second];
            }
            if (g->stops.empty()) continue;
            SvgPaintRec& paint = p.stroke ? shapes_[p.shape].stroke : shapes_[p.shape].fill;
            // The kind comes from the gradient the shape names, even when its stops come from
            // another: a radial gradient linking to a linear one stays radial.
            paint.type = named.radial ? SVG_PAINT_RADIAL_GRADIENT : SVG_PAINT_LINEAR_GRADIENT;
            paint.stopColors = g->stops;
        }
    }

    // The tight bounds of every path's cubic segments.
    bool shapeBounds(float& minX, float& minY, float& maxX, float& maxY) const {
        bool any = false;
        // Minimum x, minimum y, maximum x, maximum y, so that axis picks the minimum and axis + 2
        // the maximum.
        double b[4] = {0, 0, 0, 0};
        for (const SvgShapeRec& shape : shapes_)
            for (const SvgPathRec& path : shape.paths)
                for (int i = 0; i + 3 < path.pointCount(); i += 3) {
                    for (int axis = 0; axis < 2; ++axis) {
                        double lo, hi;
                        cubicExtent(path.pts[std::size_t(i) * 2 + axis],
                                    path.pts[std::size_t(i + 1) * 2 + axis],
                                    path.pts[std::size_t(i + 2) * 2 + axis],
                                    path.pts[std::size_t(i + 3) * 2 + axis], lo, hi);
                        if (!any || lo < b[axis]) b[axis] = lo;
                        if (!any || hi > b[axis + 2]) b[axis + 2] = hi;
                    }
                    // Set after both axes: raised within the loop, it would make the first y
                    // compare with the initial 0 instead of replacing it.
                    any = true;
                }
        minX = float(b[0]);
        minY = float(b[1]);
        maxX = float(b[2]);
        maxY = float(b[3]);
        return any;
    }

    // Range of one coordinate of a cubic over t in 0..1: the ends and the roots of the
    // derivative.
    static void cubicExtent(double p0, double p1, double p2, double p3, double& lo, double& hi) {
        lo = std::min(p0, p3);
        hi = std::max(p0, p3);
        // A third of the derivative, written as a t² + b t + c. For 0, 4, 4, 0 this gives a = 0, b
        // = −8, c = 4, hence t = 0.5 and the value 3, tighter than the handles' 4.
        const double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
        double roots[2];
        int n = 0;
        // Without a square term the quadratic formula would divide by zero. If b vanishes too,
        // there is no turning point to add, as for the evenly spaced handles of a straight line.
        if (std::fabs(a) < 1e-12) {
            if (std::fabs(b) > 1e-12) roots[n++] = -c / b;
        } else {
            const double disc = b * b - 4 * a * c;
            // A negative discriminant means the coordinate never turns, so the ends are its range.
            if (disc >= 0) {
                const double s = std::sqrt(disc);
                roots[n++] = (-b + s) / (2 * a);
                roots[n++] = (-b - s) / (2 * a);
            }
        }
        for (int k = 0; k < n; ++k) {
            const double t = roots[k];
            // Turning points outside the segment do not count and the ends are already included;
            // the negated form skips NaN as well.
            if (!(t > 0.0 && t < 1.0)) continue;
            const double u = 1 - t;
            const double v =
                u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }

    void translate(float dx, float dy) {
        for (SvgShapeRec& shape : shapes_)
            for (SvgPathRec& path : shape.paths)
                for (std::size_t i = 0; i + 1 < path.pts.size(); i += 2) {
                    path.pts[i] += dx;
                    path.pts[i + 1] += dy;
                }
    }

    struct Subpath {
        // x and y in turn, in the element's own coordinates; finishShape applies the matrix.
        std::vector<double> pts;
        bool closed;
    };

    length_factory_type lengths_;
    // One state for each open element above the base state; the last one is in force.
    std::vector<ElementState> stack_;
    std::vector<GradientDef> gradients_;
    std::vector<PendingPaint> pending_;
    std::vector<SvgShapeRec> shapes_;
    // The subpath being drawn. commitSubpath moves it to paths_, which holds the finished ones of
    // the current element until finishShape empties it.
    std::vector<double> subpath_;
    std::vector<Subpath> paths_;
    double startX_ = 0, startY_ = 0, curX_ = 0, curY_ = 0;
    // A total for the file, not reset between elements.
    std::size_t pointsUsed_ = 0;
    // Never cleared once set: from then on nothing more is stored, and finish returns false.
    bool overflow_ = false;
    bool haveRootViewport_ = false;
    double rootWidth_ = 0, rootHeight_ = 0;
};

// Damaged or unusual content is skipped rather than failing the file, as SVG viewers do.
template <class Context> struct LenientErrors {
    // The handlers below return true, which tells SVG++ to carry on past the problem.
    typedef Context context_type;

    template <class XMLElement, class ElementName>
    static bool unknown_element(const Context&, const XMLElement&, const ElementName&) {
        return true;
    }
    template <class XMLAttribute, class AttributeName, class Namespace>
    static bool unknown_attribute(const Context&, const XMLAttribute&, const AttributeName&,
                                  Namespace, tag::source::attribute) {
        return true;
    }
    template <class XMLAttribute, class AttributeName>
    static bool unknown_attribute(const Context&, const XMLAttribute&, const AttributeName&,
                                  tag::source::css) {
        return true;
    }
    static bool unexpected_attribute(const Context&, detail::attribute_id, tag::source::attribute) {
        return true;
    }
    template <class AttributeTag>
    static bool required_attribute_not_found(const Context&, AttributeTag) {
        return true;
    }
    // No set() call follows for the damaged value, so the inherited or initial one stays in force.
    template <class AttributeTag, class AttributeValue>
    static bool parse_failed(const Context&, AttributeTag, const AttributeValue&) {
        return true;
    }
    template <class XMLElement> static bool unexpected_element(const Context&, const XMLElement&) {
        return true;
    }
    template <class AttributeTag> static bool negative_value(const Context&, AttributeTag) {
        return true;
    }
};

// Bit positions of the channels in the int that SVG++ builds: #ff8000 becomes 0x0080ff. No bits
// are preset, so the alpha byte stays 0.
struct RedLowRgb {
    static const int preset_bits = 0;
    static const int r_offset = 0;
    static const int g_offset = 8;
    static const int b_offset = 16;
};

// Rect, line, circle and ellipse arrive as their parameters; polylines and polygons as paths.
struct ShapesAsEvents {
    // These two reach the collector through the path_ methods, the four below through set_rect,
    // set_line, set_circle and set_ellipse.
    typedef boost::mpl::set2<tag::element::polyline, tag::element::polygon> convert_to_path;
    typedef boost::mpl::set4<tag::element::rect, tag::element::line, tag::element::circle,
                             tag::element::ellipse>
        collect_attributes;
    static const bool convert_only_rounded_rect_to_path = false;
};

// Elements left out, such as text and use, produce no records. One added here lands in the generic
// on_enter_element unless it gets an overload of its own.
typedef boost::mpl::set<tag::element::svg, tag::element::g, tag::element::defs, tag::element::path,
                        tag::element::rect, tag::element::circle, tag::element::ellipse,
                        tag::element::line, tag::element::polyline, tag::element::polygon,
                        tag::element::linearGradient, tag::element::radialGradient,
                        tag::element::stop>::type ProcessedElements;

// Adds style attributes to the table of geometry attributes that SVG++ supplies. A new one needs
// an entry here and a set() overload in the collector; without the overload the catch-all set()
// swallows it silently.
typedef boost::mpl::fold<
    boost::mpl::vector<tag::attribute::transform, tag::attribute::fill, tag::attribute::stroke,
                       tag::attribute::fill_opacity, tag::attribute::stroke_opacity,
                       tag::attribute::opacity, tag::attribute::stroke_width,
                       tag::attribute::fill_rule, tag::attribute::stroke_miterlimit,
                       tag::attribute::display, tag::attribute::color, tag::attribute::id,
                       tag::attribute::stop_color>,
    traits::shapes_attributes_by_element, boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type
    StyleAndShapeAttributes;

// Pairs bind an attribute to one element, so that xlink:href, for instance, is handled on
// gradients alone.
typedef boost::mpl::fold<
    boost::mpl::vector<boost::mpl::pair<tag::element::svg, tag::attribute::x>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::y>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::width>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::height>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::viewBox>,
                       boost::mpl::pair<tag::element::svg, tag::attribute::preserveAspectRatio>,
                       boost::mpl::pair<tag::element::linearGradient, tag::attribute::xlink::href>,
                       boost::mpl::pair<tag::element::radialGradient, tag::attribute::xlink::href>>,
    StyleAndShapeAttributes, boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type
    ProcessedAttributes;

} // namespace

// Policies chosen through the context, as SVG++ takes only a few named parameters.
namespace svgpp {
namespace policy::path {
// The minimal policy has SVG++ reduce path data to absolute moves, lines, cubics and closes, the
// forms for which the collector has methods. These specializations must be seen before the
// traversal is instantiated.
template <> struct by_context<SvgCollector> { typedef minimal type; };
} // namespace policy::path
namespace policy::viewport {
// Places viewports through the transform_ methods, so their effect ends up in the element's
// matrix.
template <> struct by_context<SvgCollector> { typedef as_transform type; };
} // namespace policy::viewport
namespace factory::color {
// Colours reach the set() overloads as plain ints in RedLowRgb's layout.
template <> struct by_context<SvgCollector> { typedef integer<int, RedLowRgb> type; };
} // namespace factory::color
} // namespace svgpp

namespace {

// forward_to_method makes SVG++ take its length factory from the collector's length_factory().
typedef document_traversal<
    processed_elements<ProcessedElements>, processed_attributes<ProcessedAttributes>,
    length_policy<policy::length::forward_to_method<SvgCollector>>,
    basic_shapes_policy<ShapesAsEvents>, error_policy<LenientErrors<SvgCollector>>>
    SvgTraversal;

// Nesting depth and node count of the markup, checked before the recursive XML parser and the
// traversal see it. Over-counts (attributes by their '=', every text run) are fine.
bool markupWithinLimits(const char* p, const char* end) {
    // For <svg><g id="a"/></svg> the depth goes 1, 2, 1, 0 and the nodes come to 3: two elements
    // and one '='.
    int depth = 0;
    std::size_t nodes = 0;
    // Moves p itself, past the terminator or to the end when there is none, so an unfinished
    // comment simply ends the scan.
    auto skipPast = [&](const char* terminator) {
        const std::size_t n = std::strlen(terminator);
        const char* found = std::search(p, end, terminator, terminator + n);
        p = found == end ? end : found + n;
    };
    while (p < end) {
        if (*p != '<') {
            ++nodes;
            // A text run up to the next tag counts as one node, whatever its length.
            p = std::find(p, end, '<');
            continue;
        }
        // Comments are skipped whole, since a '<' or '>' inside one is not markup.
        if (end - p >= 4 && std::equal(p, p + 4, "<!--")) {
            skipPast("-->");
        } else if (end - p >= 9 && std::equal(p, p + 9, "<![CDATA[")) {
            skipPast("]]>");
            ++nodes;
        } else if (end - p >= 2 && p[1] == '?') {
            skipPast("?>");
        } else if (end - p >= 2 && p[1] == '!') {
            // A DOCTYPE may hold declarations in brackets and quoted text: in <!DOCTYPE svg
            // [<!ENTITY a "b">]> the first '>' lies within the brackets and does not end it.
            int brackets = 0;
            char quote = 0;
            for (p += 2; p < end; ++p) {
                if (quote) {
                    if (*p == quote) quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '[') {
                    ++brackets;
                } else if (*p == ']') {
                    --brackets;
                } else if (*p == '>' && brackets <= 0) {
                    ++p;
                    break;
                }
            }
        } else if (end - p >= 2 && p[1] == '/') {
            --depth;
            p = std::find(p, end, '>');
            if (p < end) ++p;
        } else {
            // A tag is counted before it is known to be self-closing, so an empty element also
            // needs a free level; its '/' gives the level back below.
            ++depth;
            ++nodes;
            if (depth > svglimits::kMaxDepth) return false;
            // A '>' or '=' within a quoted attribute value is text, so quotes are tracked, and a
            // quote ends only at its own kind.
            char quote = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    if (*p == quote) quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '=') {
                    ++nodes;
                } else if (*p == '>') {
                    // p has moved at least one character past the '<', so p[-1] lies inside the
                    // buffer.
                    if (p[-1] == '/') --depth;
                    ++p;
                    break;
                }
            }
        }
        // Checked after each piece of markup, so a huge file is given up early.
        if (nodes > svglimits::kMaxXmlNodes) return false;
    }
    return true;
}

// For width and height only their presence matters; the values come from the viewport SVG++
// computes. The viewBox numbers are to be used only when hasViewBox is set.
struct RootSize {
    bool hasWidth = false, hasHeight = false, hasViewBox = false;
    double viewBox[4] = {0, 0, 0, 0};
};

// The root's own size attributes decide what 100 % means for the traversal and where the image
// size comes from; SVG++ reports only the computed viewport.
RootSize readRootSize(const rapidxml_ns::xml_node<char>* root) {
    RootSize r;
    for (const rapidxml_ns::xml_attribute<char>* a = root->first_attribute(); a;
         a = a->next_attribute()) {
        // Prefixed attributes belong to other vocabularies and do not size the image.
        if (a->namespace_uri_size() != 0) continue;
        const std::string name(a->local_name(), a->local_name_size());
        const std::string value(a->value(), a->value_size());
        // An empty attribute counts as missing, which leaves the viewBox or the shapes to supply
        // the size.
        if (name == "width") r.hasWidth = !value.empty();
        if (name == "height") r.hasHeight = !value.empty();
        if (name != "viewBox") continue;
        const char* s = value.c_str();
        int n = 0;
        for (; n < 4; ++n) {
            while (*s == ' ' || *s == ',' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
            // Starts at s so that a parse that consumed nothing shows as stop == s and ends the
            // loop with n below 4.
            const char* stop = s;
            const double v = parseDouble(s, &stop);
            if (stop == s || !std::isfinite(v)) break;
            r.viewBox[n] = v;
            s = stop;
        }
        // Needs four finite numbers with positive width and height. "0 0 200" or a zero width
        // counts as no viewBox at all.
        r.hasViewBox = n == 4 && r.viewBox[2] > 0 && r.viewBox[3] > 0;
    }
    return r;
}

const char kSvgNamespace[] = "http://www.w3.org/2000/svg";

// Files written without the SVG namespace declaration are read as SVG, element by element.
void adoptSvgNamespace(rapidxml_ns::xml_node<char>* node) {
    // Goes along the siblings and recurses into children, so the recursion is as deep as the
    // markup, which markupWithinLimits has bounded.
    for (; node; node = node->next_sibling()) {
        if (node->type() != rapidxml_ns::node_element) continue;
        // Elements with a prefix or a namespace of their own are left alone, so foreign content
        // does not turn into SVG.
        if (node->namespace_uri_size() == 0 && node->prefix_size() == 0)
            node->namespace_uri(kSvgNamespace, sizeof(kSvgNamespace) - 1);
        adoptSvgNamespace(node->first_node());
    }
}

// SVG++'s case-blind keyword parsers hand every byte to a character test that takes only
// values of 0-255, so a byte of 128 or more (a signed char) breaks them. No value SVG++ parses
// holds such a byte in a valid file, so they become DEL, which no grammar accepts: the value
// fails as any damaged value does. Ids are not parsed and stay whole.
void maskNonAsciiValues(rapidxml_ns::xml_node<char>* node) {
    for (; node; node = node->next_sibling()) {
        if (node->type() != rapidxml_ns::node_element) continue;
        for (rapidxml_ns::xml_attribute<char>* a = node->first_attribute(); a;
             a = a->next_attribute()) {
            if (std::string_view(a->local_name(), a->local_name_size()) == "id") continue;
            char* v = a->value();
            // Replaced one for one in place, so the value's length and the parser's pointers into
            // the text stay valid.
            std::replace_if(
                v, v + a->value_size(),
                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '\x7f');
        }
        maskNonAsciiValues(node->first_node());
    }
}

} // namespace

std::optional<SvgImageRec> parseSvgToRecords(std::string_view bytes) {
    // The cheap checks come first: size, then the linear scan, and only then the copy and the
    // recursive parser.
    if (bytes.size() > svglimits::kMaxFileBytes) return std::nullopt;
    if (!markupWithinLimits(bytes.data(), bytes.data() + bytes.size())) return std::nullopt;
    try {
        // rapidxml parses in place: it alters the text, needs a terminating NUL and leaves the
        // nodes pointing into it. The buffer must therefore be a copy and outlive the document,
        // which its earlier declaration ensures.
        std::vector<char> text(bytes.begin(), bytes.end());
        text.push_back('\0');
        // The document contains its first memory pool, which is large for a stack frame, so it is
        // put on the heap.
        auto document = std::make_unique<rapidxml_ns::xml_document<char>>();
        // No DTD is read, so declared entities stay unexpanded text and nothing is fetched.
        document->parse<rapidxml_ns::parse_validate_closing_tags>(text.data());
        rapidxml_ns::xml_node<char>* root = document->first_node();
        while (root && root->type() != rapidxml_ns::node_element) root = root->next_sibling();
        // The local name is compared, so a root written with a prefix is accepted. Its length is
        // passed because rapidxml's strings go by size.
        if (!root || std::string(root->local_name(), root->local_name_size()) != "svg")
            return std::nullopt;
        // Both passes change the tree and must come before the traversal, which recognises
        // elements by namespace and parses the attribute values.
        adoptSvgNamespace(root);
        maskNonAsciiValues(root);
        const RootSize size = readRootSize(root);
        // With a viewBox 200 wide, 50 % is 100; without a viewBox percentages are taken of 1.
        SvgCollector collector(size.hasViewBox ? size.viewBox[2] : 1.0,
                               size.hasViewBox ? size.viewBox[3] : 1.0);
        // SVG++'s rapidxml_ns policy is defined for pointers to const nodes, hence the cast.
        SvgTraversal::load_document(static_cast<const rapidxml_ns::xml_node<char>*>(root),
                                    collector);
        SvgImageRec image;
        if (!collector.finish(size.hasWidth, size.hasHeight, size.hasViewBox, size.viewBox[2],
                              size.viewBox[3], image))
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        // rapidxml's parse errors, SVG++'s value errors and allocation failures.
        return std::nullopt;
    }
}
