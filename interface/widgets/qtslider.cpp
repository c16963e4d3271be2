// The value slider's mapping between value and handle, its mouse and wheel edits; see
// qtslider.h.
#include "interface/widgets/qtslider.h"

#include "std_core/data/checked.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The handle image is 30 x 44 pixels drawn at half size.
constexpr int kHandleWidth = 15;
constexpr int kHandleHeight = 22;
constexpr int kDefaultWidth = 200;
constexpr int kDefaultHeight = 22;
constexpr int kWheelGatherMs = 30;
constexpr int kWheelRestMs = 1000;
// Wheel deltas are in eighths of a degree, 120 per notch; a notch moves the value by
// range × 12 / width.
constexpr float kWheelDivisor = 10.0f;

} // namespace

qtSlider::qtSlider(QWidget* parent)
    : QLabel(parent), scrollTimer(new QTimer(this)), scrollFinishTimer(new QTimer(this)) {
    setMouseTracking(true);
    // The 300-pixel background is cut 50 image pixels from either end, drawn into 25-pixel
    // borders, and stretched between them.
    setStyleSheet(QStringLiteral("background:none;"
                                 "border-image: url(:/img/slider_bg.png) 0 50 0 50;"
                                 "border-top: 0 transparent;"
                                 "border-bottom: 0 transparent;"
                                 "border-right: 25px transparent;"
                                 "border-left: 25px transparent;"));
    // Prepared once and shared: setting the ratio on a freshly loaded pixmap copies its pixels,
    // and panels make dozens of sliders on every rebuild.
    // Never destroyed: a pixmap must not outlive the application object.
    static const QPixmap* const handle = [] {
        auto* pixmap = new QPixmap(QStringLiteral(":/img/slider_handle.png"));
        pixmap->setDevicePixelRatio(2.0);
        return pixmap;
    }();
    handlePixmap = *handle;
    scrollTimer->setSingleShot(true);
    scrollFinishTimer->setSingleShot(true);
    connect(scrollTimer, &QTimer::timeout, this, &qtSlider::scrollTimerFired);
    connect(scrollFinishTimer, &QTimer::timeout, this, &qtSlider::scrollFinishTimerFired);
    setSliderSize(kDefaultWidth, kDefaultHeight);
}

void qtSlider::setSliderSize(int width, int height) {
    setFixedSize(width, height);
    trackStart = float(trackMargin);
    trackEnd = float(width - trackMargin);
    handlePos.setY(height - kHandleHeight);
    updateText();
}

void qtSlider::setRange(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    rangeMin = clampMin = min;
    rangeMax = clampMax = max;
    hasClampMin = hasClampMax = true;
    updateText();
}

float qtSlider::clamped(float v) const {
    if (hasClampMin) v = std::max(v, clampMin);
    if (hasClampMax) v = std::min(v, clampMax);
    return v;
}

void qtSlider::setValue(float newValue) {
    if (!std::isfinite(newValue)) return;
    value = clamped(newValue);
    updateText();
}

void qtSlider::updateText() {
    // A zero range or a track of no length would divide by zero: the handle then stands at the
    // track's start.
    const float range = rangeMax - rangeMin;
    const float span = trackEnd - trackStart;
    float t = range != 0.0f && span > 0.0f ? (value - rangeMin) / range : 0.0f;
    if (!std::isfinite(t)) t = 0.0f;
    handlePos.setX(checked::truncToInt(double(span > 0.0f ? span : 0.0f) * t + trackStart -
                                       kHandleWidth * 0.5));
    update();
}

void qtSlider::setValueFromX(int x) {
    const float span = trackEnd - trackStart;
    const float t =
        span > 0.0f ? std::clamp((float(x) - 1.0f - trackStart) / span, 0.0f, 1.0f) : 0.0f;
    value = clamped((rangeMax - rangeMin) * t + rangeMin);
    updateText();
    emit sliderChanged();
}

void qtSlider::scrollTimerFired() {
    if (wheelStarting) emit editingStarted();
    if (width() > 0) {
        const float next =
            value + (rangeMax - rangeMin) * wheelDelta / (float(width()) * kWheelDivisor);
        if (std::isfinite(next)) value = clamped(next);
    }
    updateText();
    emit sliderChanged();
    wheelDelta = 0.0f;
    wheelStarting = false;
    scrollFinishTimer->start(kWheelRestMs);
}

void qtSlider::scrollFinishTimerFired() {
    wheelStarting = true;
}

void qtSlider::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(handlePos, QSize(kHandleWidth, kHandleHeight)), handlePixmap);
}

void qtSlider::mousePressEvent(QMouseEvent* event) {
    emit editingStarted();
    dragging = true;
    setValueFromX(event->x());
}

void qtSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging) setValueFromX(event->x());
}

void qtSlider::mouseReleaseEvent(QMouseEvent*) {
    dragging = false;
}

void qtSlider::wheelEvent(QWheelEvent* event) {
    // A horizontal wheel turned the same way moves the value the other way.
    const QPoint angle = event->angleDelta();
    wheelDelta += std::abs(angle.x()) > std::abs(angle.y()) ? -float(angle.x()) : float(angle.y());
    if (!scrollTimer->isActive()) scrollTimer->start(kWheelGatherMs);
    event->accept();
}
