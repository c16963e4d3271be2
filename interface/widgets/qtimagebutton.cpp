// The image button's press, release, long-press and paint rules; see qtimagebutton.h.
#include "interface/widgets/qtimagebutton.h"

#include "interface/widgets/qtimage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

constexpr int kLongPressMs = 500;
constexpr double kDisabledOpacity = 0.3;

} // namespace

// Each button holds its own QImage objects on the heap, so that choosing an alternative can
// exchange looks by swapping pointers.
qtImageButton::qtImageButton(QWidget* parent, const QString& upPath, const QString& downPath,
                             ImageButtonBehavior buttonBehavior)
    : QWidget(parent), upImage(new QImage(resourceImage(upPath))),
      downImage(new QImage(resourceImage(downPath))), behavior(buttonBehavior) {
    // Images are drawn at twice the screen size for high-density displays.
    setFixedSize(int(std::max(upImage->width(), downImage->width()) * 0.5),
                 int(std::max(upImage->height(), downImage->height()) * 0.5));
    longPressTimer.setSingleShot(true);
    connect(&longPressTimer, &QTimer::timeout, this, &qtImageButton::longPressed);
}

// Swapping with an alternative exchanges pointers between two owners, so each image still has
// exactly one button that deletes it. The alternatives free theirs in their own destructors.
qtImageButton::~qtImageButton() {
    delete upImage;
    delete downImage;
    for (qtImageButton* alternative : alternatives) delete alternative;
}

// Writes the members' state directly and emits nothing for them, so their slots do not run. A
// radio button that becomes 1 sets the others to 0, while a toggle that goes to 0 sets them to 1.
void qtImageButton::updateToggleGroup() {
    for (qtImageButton* member : toggleGroup) {
        if (!member || member == this) continue;
        member->checked = 1 - checked;
        member->update();
    }
}

void qtImageButton::setText(const QString& label) {
    text = label;
    update();
}

void qtImageButton::longPressed() {
    // The alternatives are windows without a parent, so they are placed in screen coordinates.
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    for (qtImageButton* alternative : alternatives) {
        alternative->move(corner.x(), corner.y() + height());
        alternative->show();
        alternative->raise();
    }
}

void qtImageButton::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    // The whole button mask is compared, so a right press while the left button is still held
    // gives 0.
    rightButtonPressed = event->buttons() == Qt::RightButton ? 1 : 0;
    longPressTimer.start(kLongPressMs);
    switch (behavior) {
    case IMAGE_BUTTON_RADIO:
        // Pressing a radio button that is already checked changes nothing and reports no click,
        // though buttonPressed still follows below.
        if (checked != 1) {
            checked = 1;
            updateToggleGroup();
            emit buttonClicked();
        }
        break;
    case IMAGE_BUTTON_TOGGLE:
        checked = 1 - checked;
        updateToggleGroup();
        emit buttonClicked();
        break;
    case IMAGE_BUTTON_PUSH:
        checked = 1;
        updateToggleGroup();
        if (clickOnPress) emit buttonClicked();
        break;
    }
    update();
    emit buttonPressed();
}

void qtImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    emit buttonReleased();
    // Without the stop, a short click would still open the alternatives half a second after the
    // press.
    longPressTimer.stop();
    // The button keeps the mouse grab while its alternatives show, so the release is matched
    // against their screen geometry here; an alternative never sees the click itself.
    bool chosen = false;
    for (qtImageButton* alternative : alternatives) {
        if (!alternative->isVisible()) continue;
        // All alternatives stand at one point: the first in list order takes the release.
        if (!chosen && alternative->geometry().contains(event->globalPos())) {
            // The swap comes before the signal, so the slot reads the chosen variant. If a button
            // with variant 0 takes alternative 2, it becomes 2 and the alternative becomes 0,
            // which keeps the former look available for the next long press.
            std::swap(upImage, alternative->upImage);
            std::swap(downImage, alternative->downImage);
            std::swap(variant, alternative->variant);
            update();
            chosen = true;
            emit buttonClicked();
        }
        alternative->hide();
    }
    if (behavior == IMAGE_BUTTON_PUSH) {
        checked = 0;
        // A push button clicks here only if the release is inside it, so dragging off cancels the
        // click. A chosen alternative has already reported its click above, and clickOnPress has
        // reported it at the press.
        if (!clickOnPress && !chosen && rect().contains(event->pos())) emit buttonClicked();
    }
    update();
}

void qtImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage* state = checked == 1 && isEnabled() ? downImage : upImage;
    // With no usable state image the overlay supplies the rectangle, so a button made of an
    // overlay alone is still drawn.
    const QImage* sized = state && !state->isNull() ? state : overlayImage;
    // Half the image's size, which is the widget's own size; the overlay shares the rectangle.
    const QRect target =
        sized ? QRect(0, 0, int(sized->width() * 0.5), int(sized->height() * 0.5)) : QRect();
    if (state && !state->isNull()) painter.drawImage(target, *state);
    if (overlayImage && !overlayImage->isNull()) painter.drawImage(target, *overlayImage);
    if (!text.isEmpty()) painter.drawText(rect(), Qt::AlignCenter, text);
}

qtImageButton* createTextButton(QWidget* parent, const QString& label) {
    auto* button =
        new qtImageButton(parent, QStringLiteral(":/img/text_button_bg_up.png"),
                          QStringLiteral(":/img/text_button_bg_down.png"), IMAGE_BUTTON_PUSH);
    button->setText(label);
    return button;
}
