/*
 * Plays the current document's animation from a single timer: a tick picks a frame, renders it
 * into an IntImage, converts that to the monitor's colours, copies it into a QImage and asks for a
 * repaint. Painting only scales this finished image and lays out four buttons, whose rectangles it
 * stores for the mouse press to test. The frame being played is kept apart from the document's
 * current frame, but the ping-pong direction is written back to the document. Buttons, drags and
 * the wheel change one shared view, from which imageRect works out the target.
 */
#include "interface/panels/qtanimationpreviewwindow.h"

#include "core/document.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cstdint>

namespace {

constexpr int kInitialSide = 10;
constexpr int kButtonRadius = 4;
constexpr int kButtonAlpha = 75;
constexpr int kDimLabelAlpha = 127;

} // namespace

qtAnimationPreviewWindow::qtAnimationPreviewWindow(QWidget* parent, DocumentList* list,
                                                   int colorScheme)
    : QDialog(parent), documentList(list),
      renderImage(kInitialSide, kInitialSide, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8) {
    setWindowTitle(tr("Preview"));
    renderImage.fillRect(0, 0, kInitialSide, kInitialSide, QMDoubleColor{0, 0, 0, 0}, 0);
    frameImage = QImage(kInitialSide, kInitialSide, QImage::Format_ARGB32);
    intImageToQImage(frameImage, renderImage);
    colorManager.setScheme(colorScheme);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { tick(); });
    // The timer is not active yet, so previewTimerRestart gives an interval of at least 1 ms and
    // this call starts it. At 25 frames per second that is 1000 / 25 = 40 ms.
    updateTimerInterval();
    // The first tick comes a frame's time later: until then the window shows where the
    // document stands, not an empty area. Playback still starts from the current frame.
    if (Document* d = documentList ? documentList->currentDocument() : nullptr)
        drawFrame(*d, d->animation.currentFrame);
}

qtAnimationPreviewWindow::~qtAnimationPreviewWindow() = default;

void qtAnimationPreviewWindow::updateTimerInterval() {
    const Document* d = documentList ? documentList->currentDocument() : nullptr;
    // Without a document the timer still ticks once a second, which is how a document that appears
    // later gets noticed.
    const int wanted = d ? previewIntervalFor(d->animation.framesPerSecond) : 1000;
    // Starting a running QTimer begins its wait again, so an unchanged interval must leave it
    // alone or repeated calls would hold back the next frame.
    if (const std::optional<int> restart =
            previewTimerRestart(timer->isActive(), intervalMs, wanted)) {
        intervalMs = *restart;
        timer->start(intervalMs);
    }
}

void qtAnimationPreviewWindow::tick() {
    renderFrame();
    updateTimerInterval();
}

void qtAnimationPreviewWindow::renderFrame() {
    Document* d = documentList ? documentList->currentDocument() : nullptr;
    if (!d || d->pixelWidth < 1 || d->pixelHeight < 1) return;
    DocumentAnimation& a = d->animation;
    // shownFrame is -1 until the first tick, so playback sets out from the document's current
    // frame.
    const int from = shownFrame < 0 ? a.currentFrame : shownFrame;
    const PreviewStep step = previewNextFrame(a.animationStyle, a.frameCount, a.customStartFrame,
                                              a.customEndFrame, from, a.pingPongDirection);
    // previewNextFrame keeps no state, so the direction must be stored for the next tick. The
    // other styles leave it untouched.
    if (a.animationStyle == ANIMATION_PING_PONG) a.pingPongDirection = step.direction;
    // Paused, the step is dropped and shownFrame follows the document, so playback resumes from
    // the frame being edited.
    shownFrame = playing ? step.frame : a.currentFrame;
    drawFrame(*d, shownFrame);
}

void qtAnimationPreviewWindow::drawFrame(Document& d, int frame) {
    if (d.pixelWidth < 1 || d.pixelHeight < 1) return;
    if (renderImage.getWidth() != d.pixelWidth || renderImage.getHeight() != d.pixelHeight)
        renderImage.create(d.pixelWidth, d.pixelHeight, IntImage::INT_IMG_RGBA,
                           IntImage::INT_IMG_8);
    // A rate of zero or less counts as 1 to keep the division valid. Frame 12 at 24 frames per
    // second is rendered at 0.5 s.
    const float fps = d.animation.framesPerSecond > 0.0f ? d.animation.framesPerSecond : 1.0f;
    d.renderImage(renderImage, false, RenderTime{frame, float(frame) / fps}, nullptr);
    // The conversion works in place, so the frame must be rendered again before another scheme can
    // be applied.
    if (colorManager.scheme != COLOR_SCHEME_NONE)
        ColorManager::convertToMonitor(renderImage, colorManager);
    intImageToQImage(frameImage, renderImage);
    update();
}

void qtAnimationPreviewWindow::setColorScheme(int scheme) {
    colorManager.setScheme(scheme);
    renderFrame();
    // renderFrame returns early without a document, but the background goes through the scheme too
    // and needs this repaint.
    update();
}

void qtAnimationPreviewWindow::setStayOnTop(bool onTop) {
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Qt hides a window when its flags change, so it has to be shown again.
    show();
}

QRect qtAnimationPreviewWindow::imageRect() const {
    return previewImageRect(size(), frameImage.size(), view);
}

QColor qtAnimationPreviewWindow::displayedBackground() const {
    const QMRGBColor c = documentList ? documentList->backgroundColor : QMRGBColor{0, 0, 0, 255};
    std::uint8_t rgb[3] = {std::uint8_t(int(c.r)), std::uint8_t(int(c.g)), std::uint8_t(int(c.b))};
    colorManager.colorToMonitor8(rgb);
    return QColor(rgb[0], rgb[1], rgb[2]);
}

void qtAnimationPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), displayedBackground());
    if (documentList && documentList->currentDocument()) {
        const QRect target = imageRect();
        if (!target.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, frameImage);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QString labels[4] = {tr("Play"), QStringLiteral("1X"), QStringLiteral("2X"), tr("Fit")};
    const QFontMetrics metrics = fontMetrics();
    int x = kPreviewMargin;
    for (int i = 0; i < 4; ++i) {
        const QRect text = metrics.boundingRect(labels[i]);
        const int w = text.width() + 2 + 2 * kPreviewButtonPaddingX;
        const int h = text.height() + 2 * kPreviewButtonPaddingY;
        const QRect button(x, height() - kPreviewMargin - h, w, h);
        buttonRects[std::size_t(i)] = button;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, kButtonAlpha));
        painter.drawRoundedRect(button, kButtonRadius, kButtonRadius);
        // Buttons 1 to 3 carry the PreviewZoomMode values as their index. A scale from the wheel
        // lights none of them.
        const bool active = i == 0 ? playing : view.zoom == 0.0f && view.zoomMode == i;
        painter.setPen(QColor(255, 255, 255, active ? 255 : kDimLabelAlpha));
        painter.drawText(button, Qt::AlignCenter, labels[i]);
        x += w + kPreviewButtonGap;
    }
}

void qtAnimationPreviewWindow::keyPressEvent(QKeyEvent* event) {
    // Every other key is ignored without QDialog's handling, so Escape does not close it.
    if (event->key() == Qt::Key_Space) {
        playing = !playing;
        event->accept();
        update();
        return;
    }
    event->ignore();
}

void qtAnimationPreviewWindow::mousePressEvent(QMouseEvent* event) {
    lastMousePos = event->localPos();
    const QPoint p = event->pos();
    if (buttonRects[0].contains(p)) {
        playing = !playing;
    } else {
        for (int i = 1; i < 4; ++i) {
            if (!buttonRects[std::size_t(i)].contains(p)) continue;
            view.zoomMode = i;
            view.zoom = 0.0f;
            view.panOffset = QPointF();
            break;
        }
    }
    update();
}

void qtAnimationPreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton) return;
    view.panOffset += event->localPos() - lastMousePos;
    lastMousePos = event->localPos();
    update();
}

void qtAnimationPreviewWindow::wheelEvent(QWheelEvent* event) {
    // Touchpads report pixels, ordinary wheels only angles. One notch of 120 units enlarges by 1 +
    // 0.0007 · 120 = 1.084.
    const double delta =
        event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
    view = previewWheelZoom(size(), frameImage.size(), view, event->position(), delta);
    event->accept();
    update();
}
