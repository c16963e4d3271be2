// The layer pointer: a click makes the layer under it current and outlines it briefly; every drag
// pans the canvas and picks nothing.
#pragma once

#include "interface/tools/qtcanvastool.h"

#include <QPointF>

class QTimer;

class qtLayerPointerTool : public qtCanvasTool {
    Q_OBJECT

public:
    static constexpr int kOutlineDuration = 1300; // milliseconds

    explicit qtLayerPointerTool(QWidget* parent);
    ~qtLayerPointerTool() override;

    bool canvasMousePressEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    bool canvasMouseReleaseEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    // Declines every move, so that drags pan; only notes that the press became a drag.
    bool canvasMouseMoveEvent(QMouseEvent* event, Document* document, MatrixOld view) override;
    void prepareForPaint(Document* document, MatrixOld view) override;

    bool isOutlineVisible() const { return outlineVisible; }
    const QMArray<Point2f>& getLayerOutline() const { return layerOutline; }
    QTimer* getOutlineTimer() const { return outlineTimer; }

signals:
    void changedDrawing();
    void changedCurrentLayer();

public slots:
    void hideOutlineTimerFired();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF pressPos;
    bool outlineVisible = false;
    QMArray<Point2f> layerOutline;
    QTimer* outlineTimer = nullptr;
    // A move with a button held left the press point: the release is no click, even back there.
    bool dragged = false;
};
