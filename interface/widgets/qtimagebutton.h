// qtImageButton: the one button widget of the panels, drawn from an up and a down image made
// at twice their screen size, acting as a push, toggle or radio button, tied into toggle groups
// and offering long-press alternatives. createTextButton makes the labelled text button.
#pragma once

#include "std_core/data/qmarray.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

enum ImageButtonBehavior {
    IMAGE_BUTTON_PUSH = 0,
    IMAGE_BUTTON_TOGGLE = 1,
    IMAGE_BUTTON_RADIO = 2,
};

class qtImageButton : public QWidget {
    Q_OBJECT
public:
    // The images come from resource paths (":/img/button_pointer_up.png"); a path that cannot
    // be loaded gives an empty image, drawn as nothing. The widget's fixed size is half the
    // larger extent of the two images.
    qtImageButton(QWidget* parent, const QString& upPath, const QString& downPath,
                  ImageButtonBehavior behavior);
    // Deletes the two images and the alternatives: they are parentless windows that would
    // otherwise leak, or stay on screen when shown.
    ~qtImageButton() override;

    // Sets every other member of toggleGroup to 1 - checked and repaints it. Owners that check
    // a button from code write checked, then call this and update().
    void updateToggleGroup();
    // The label painted over the image; it does not change the button's size.
    void setText(const QString& label);

    // Owners fill toggleGroup, alternatives, overlayImage and clickOnPress after construction
    // and read checked, variant and rightButtonPressed in their slots.
    QImage* upImage = nullptr;      // owned; shown unchecked, and always while disabled
    QImage* downImage = nullptr;    // owned; shown while checked and enabled
    QImage* overlayImage = nullptr; // not owned; drawn over the state image
    QString text;
    // Alternatives are made by the owner without parent, with this button's behaviour, hidden,
    // with Qt::ToolTip added to their window flags and their variant set to their 1-based
    // place here; the button then owns them.
    QMArray<qtImageButton*> alternatives;
    int variant = 0; // 0 the button's own look; swapped with a chosen alternative's
    QMArray<qtImageButton*> toggleGroup; // the other members, never this button
    bool clickOnPress = false;           // push only: report the click at the press
    const ImageButtonBehavior behavior;
    int checked = 0;
    int rightButtonPressed = 0; // the latest accepted press had exactly the right button down
    QTimer longPressTimer;

signals:
    void buttonClicked();
    void buttonPressed();
    void buttonReleased();

public slots:
    // Shows the alternatives directly under the button.
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A push button on the text-button plate, labelled; the caller owns it through parent.
qtImageButton* createTextButton(QWidget* parent, const QString& label);
