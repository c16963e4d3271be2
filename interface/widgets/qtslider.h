// qtSlider: the horizontal value slider of the panels: a stretched background, a handle, and a
// float value set by dragging, clicking or the mouse wheel. Each edit is announced by
// editingStarted (the owner's undo step) before its sliderChanged.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPoint>

class QTimer;

class qtSlider : public QLabel {
    Q_OBJECT
public:
    explicit qtSlider(QWidget* parent);

    // Fixes the widget's size and places the track and the handle for it.
    void setSliderSize(int width, int height);
    // Both ends become the range and both clamps; a range with a non-finite end is ignored.
    void setRange(float min, float max);
    // Stores the value, clamped; emits nothing. A non-finite value changes nothing.
    void setValue(float newValue);
    // Moves the handle to the current value and repaints.
    void updateText();
    // Every owner uses a fixed range, so there is nothing to recentre; kept so that the tools
    // window can refresh every control alike.
    void recenterRange() {}
    // Takes the value under mouse x, then emits sliderChanged.
    void setValueFromX(int x);

    // Owners may write the clamps and their flags after setRange, and read value in their
    // sliderChanged slots.
    float rangeMin = 0.0f;
    float rangeMax = 100.0f;
    float clampMin = 0.0f;
    float clampMax = 0.0f;
    bool hasClampMin = false;
    bool hasClampMax = false;
    float value = 0.0f;
    int trackMargin = 8; // widget pixels from either edge to the track's end
    float trackStart = 0.0f;
    float trackEnd = 0.0f;
    QPoint handlePos; // the handle image's top-left corner
    QPixmap handlePixmap;
    bool dragging = false;
    float wheelDelta = 0.0f; // eighths of a degree gathered since the last applied change
    bool wheelStarting = true;
    QTimer* scrollTimer;
    QTimer* scrollFinishTimer;

signals:
    void sliderChanged();
    void editingStarted();

public slots:
    // Applies the wheel steps gathered over the last 30 ms as one change.
    void scrollTimerFired();
    // A second without wheel steps ends the wheel edit.
    void scrollFinishTimerFired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    float clamped(float v) const;
};
