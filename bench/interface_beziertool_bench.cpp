// The curve tool's cost per mouse move without a button, which runs the element search and the
// insert search over every curve: 50 open curves of 20 nodes (950 segments) as concentric arcs
// at one layer unit per window pixel, so the hit distance r is 10 units. Far: the cursor at the
// common centre, inside every curve's control box yet near none, so every segment is searched.
// Near: the cursor 3 units off one arc. Beside it, Qt's own test of the same question: the
// curves as one QPainterPath stroked 2r wide and asked whether it contains the cursor, built
// per move as the tool keeps nothing across events, and once with the stroke built beforehand.
#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "interface/tools/qtbeziertool.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kCentre = 1000.0f;
constexpr float kInnerRadius = 100.0f;
constexpr float kRadiusStep = 15.0f;
constexpr float kHitDistance = 10.0f; // window pixels, one layer unit each here
constexpr float kPi = 3.14159265358979f;

// Curve c: an arc of radius 100 + 15c over 342 degrees, one smooth node every 18 degrees with
// the tangent handles of a circular arc.
VectorShape arcs(int curveCount, int nodeCount) {
    VectorShape shape;
    shape.isfilled = false;
    const float step = 18.0f * kPi / 180.0f;
    const float handle = 4.0f / 3.0f * std::tan(step / 4.0f);
    for (int c = 0; c < curveCount; ++c) {
        const float radius = kInnerRadius + kRadiusStep * float(c);
        Curve curve;
        for (int i = 0; i < nodeCount; ++i) {
            const float a = step * float(i);
            const Point2f p{kCentre + radius * std::cos(a), kCentre + radius * std::sin(a)};
            const Point2f tangent{-std::sin(a) * radius * handle, std::cos(a) * radius * handle};
            CurveNode node;
            node.pos = p;
            node.inhandle = p - tangent;
            node.outhandle = p + tangent;
            node.continuity = 1;
            curve.nodes.push_back(node);
        }
        shape.curves.push_back(curve);
    }
    return shape;
}

// A point 3 units outside arc 25, halfway along its first segment.
QPointF nearPoint() {
    const float radius = kInnerRadius + kRadiusStep * 25.0f + 3.0f;
    const float a = 9.0f * kPi / 180.0f;
    return QPointF(kCentre + radius * std::cos(a), kCentre + radius * std::sin(a));
}

struct HoverScene {
    Document document{2000, 2000};
    std::unique_ptr<qtBezierTool> tool = std::make_unique<qtBezierTool>(nullptr);

    HoverScene(int curves, int nodes) {
        auto data = std::make_shared<FrameImageDataVector>(arcs(curves, nodes));
        data->updateBounds();
        document.addLayerAtPath(new DocumentLayer(std::move(data), QMString("arcs")), QMString(""));
    }
    void move(QPointF p) {
        QMouseEvent event(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        tool->canvasMouseMoveEvent(&event, &document, MatrixOld());
    }
};

QPainterPath pathOf(const VectorShape& shape) {
    QPainterPath path;
    for (const Curve& curve : shape.curves) {
        path.moveTo(curve.nodes.front().pos.x, curve.nodes.front().pos.y);
        for (std::size_t i = 1; i < curve.nodes.size(); ++i) {
            const CurveNode& a = curve.nodes[i - 1];
            const CurveNode& b = curve.nodes[i];
            path.cubicTo(a.outhandle.x, a.outhandle.y, b.inhandle.x, b.inhandle.y, b.pos.x,
                         b.pos.y);
        }
    }
    return path;
}

QPainterPath strokeOf(const QPainterPath& path) {
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * kHitDistance);
    return stroker.createStroke(path);
}

// Two points a fraction of a unit apart, so that no two moves are the same.
QPointF jittered(QPointF p, std::int64_t i) {
    return (i & 1) ? p + QPointF(0.25, 0.0) : p;
}

void toolHover(benchmark::State& state, bool near) {
    HoverScene scene(50, 20);
    const QPointF at = near ? nearPoint() : QPointF(kCentre, kCentre);
    std::int64_t i = 0;
    for (auto _ : state) {
        scene.move(jittered(at, i++));
        benchmark::DoNotOptimize(scene.tool->getState());
    }
    state.counters["state"] = scene.tool->getState();
    state.SetItemsProcessed(state.iterations());
}

void qtStrokerHover(benchmark::State& state, bool near) {
    const VectorShape shape = arcs(50, 20);
    const QPointF at = near ? nearPoint() : QPointF(kCentre, kCentre);
    std::int64_t i = 0;
    bool hit = false;
    for (auto _ : state) {
        hit = strokeOf(pathOf(shape)).contains(jittered(at, i++));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit"] = hit;
    state.SetItemsProcessed(state.iterations());
}

void qtStrokerContainsOnly(benchmark::State& state, bool near) {
    const QPainterPath stroke = strokeOf(pathOf(arcs(50, 20)));
    const QPointF at = near ? nearPoint() : QPointF(kCentre, kCentre);
    std::int64_t i = 0;
    bool hit = false;
    for (auto _ : state) {
        hit = stroke.contains(jittered(at, i++));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit"] = hit;
    state.SetItemsProcessed(state.iterations());
}

// Registered by hand for names in the curves x nodes form.
const bool registered = [] {
    struct Entry {
        const char* name;
        void (*run)(benchmark::State&, bool);
        bool near;
    };
    const Entry entries[] = {
        {"BM_BezierTool_Hover/50x20/far", toolHover, false},
        {"BM_BezierTool_Hover/50x20/near", toolHover, true},
        {"BM_QtStroker_Hover/50x20/far", qtStrokerHover, false},
        {"BM_QtStroker_Hover/50x20/near", qtStrokerHover, true},
        {"BM_QtStroker_ContainsOnly/50x20/far", qtStrokerContainsOnly, false},
        {"BM_QtStroker_ContainsOnly/50x20/near", qtStrokerContainsOnly, true},
    };
    for (const Entry& e : entries)
        benchmark::RegisterBenchmark(e.name, e.run, e.near)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
