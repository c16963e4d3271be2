// Real windows on an X server: the long-press alternative placed under its button as a window
// manager sees it, and a gallery of the widget kit's states written for review (never compared
// as a golden).
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/platform/screencapture.h"
#include "support/artefacts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks behaviour that needs a real window system: where a pop-up button lands, how the widgets
// look when exposed, and whether the colour dropper reads what is on the screen. This first test
// guards the rest by failing when Qt runs on another platform plugin, such as an offscreen one.
// The later tests each build their own windows, wait until the server has exposed them, and only
// then measure or grab, since positions and pixels are not settled earlier.
TEST(XvfbWindows, RunsOnARealDisplay) {
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
}

TEST(XvfbWindows, AlternativeOpensUnderItsButton) {
    QWidget window;
    window.setGeometry(200, 150, 300, 200);
    auto* main = new qtImageButton(&window, ":/img/button_rectangle_up.png",
                                   ":/img/button_rectangle_down.png", IMAGE_BUTTON_RADIO);
    main->setFixedSize(30, 30);
    main->move(40, 50);
    auto* alternative = new qtImageButton(nullptr, ":/img/button_ellipse_up.png",
                                          ":/img/button_ellipse_down.png", IMAGE_BUTTON_RADIO);
    alternative->setFixedSize(30, 30);
    alternative->hide();
    // The tool-tip flag makes this a window of its own that can stand outside the main window's
    // area.
    alternative->setWindowFlags(alternative->windowFlags() | Qt::ToolTip);
    main->alternatives.append(alternative);
    // The number tells the two buttons apart: the final check expects the main button to have
    // taken it over.
    alternative->variant = 1;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mousePress(main, Qt::LeftButton, {}, QPoint(5, 5));
    // Calling the handler directly spares the test from holding the button until a timer fires;
    // the press before it puts the main button in the pressed state.
    main->longPressed();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alternative));
    // With the window's client area at (200, 150) and the button at (40, 50), the button's corner
    // is at (240, 200) and the expected place is (240, 230).
    const QPoint expected = main->mapToGlobal(QPoint(0, 0)) + QPoint(0, main->height());
    // A tool-tip window has no frame: its client area stands where it was moved.
    EXPECT_EQ(alternative->geometry().topLeft(), expected);
    // The release goes to the button that took the press, with a position outside it: the
    // alternative's centre is about (14, 44) in coordinates of a button 30 high.
    QTest::mouseRelease(main, Qt::LeftButton, {},
                        main->mapFromGlobal(alternative->geometry().center()));
    EXPECT_FALSE(alternative->isVisible());
    EXPECT_EQ(main->variant, 1);
}

// Every state of a few buttons (up and down, enabled and disabled), a text button and the
// slider at its minimum, middle and maximum, on the panel colour.
TEST(XvfbWindows, WidgetGallery) {
    constexpr int kCell = 40;
    QWidget gallery;
    gallery.setStyleSheet(panelStyle());
    // The size is 340 by 310: five button rows of 40, three sliders of 30 and a margin of 10 on
    // each side.
    gallery.setFixedSize(8 * kCell + 20, 5 * kCell + 3 * 30 + 20);
    const char* const names[] = {"button_pointer", "button_paint", "button_layer_visible",
                                 "button_keyframe", "button_checkbox"};
    int row = 0;
    for (const char* name : names) {
        const QString base = QStringLiteral(":/img/") + name;
        // Two of the images are named by _off and _on instead of _up and _down, so the suffix is
        // chosen by name.
        const bool onOff = QString(name) == "button_keyframe" || QString(name) == "button_checkbox";
        const QString up = base + (onOff ? "_off.png" : "_up.png");
        const QString down = base + (onOff ? "_on.png" : "_down.png");
        int column = 0;
        for (const bool enabled : {true, false}) {
            for (const int checked : {0, 1}) {
                auto* button = new qtImageButton(&gallery, up, down, IMAGE_BUTTON_TOGGLE);
                // The state is set directly rather than by clicks. The columns run enabled up,
                // enabled down, disabled up, disabled down, at x = 10, 50, 90 and 130; the text
                // buttons take the next column at 170.
                button->checked = checked;
                button->setEnabled(enabled);
                button->move(10 + column * kCell, 10 + row * kCell);
                ++column;
            }
        }
        ++row;
    }
    qtImageButton* text = createTextButton(&gallery, "Apply");
    text->move(10 + 4 * kCell, 10);
    qtImageButton* disabledText = createTextButton(&gallery, "Apply");
    disabledText->setEnabled(false);
    disabledText->move(10 + 4 * kCell, 10 + kCell);
    int y = 10 + 5 * kCell;
    for (const float value : {0.0f, 0.5f, 1.0f}) {
        auto* slider = new qtSlider(&gallery);
        slider->setRange(0.0f, 1.0f);
        slider->setValue(value);
        slider->move(10, y);
        y += 30;
    }
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    const QString path = testArtefactPath(QStringLiteral("widget_gallery.png"));
    EXPECT_TRUE(gallery.grab().save(path, "PNG")) << path.toStdString();
}

} // namespace

namespace {

// The dropper's rendering of a shown window, read at window coordinates, holds what the X
// server shows there.
TEST(XvfbWindows, DropperGrabMatchesTheScreen) {
    QWidget window;
    // Without a frame, the same coordinates can be used in the dropper's picture and in the
    // server's.
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(120, 90, 160, 120);
    window.setStyleSheet("background-color: rgb(30, 160, 90);");
    auto* block = new QWidget(&window);
    block->setGeometry(40, 30, 20, 20);
    block->setStyleSheet("background-color: rgb(220, 40, 180);");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    qtColorDropper dropper(nullptr);
    dropper.grabWidget(&window);
    ASSERT_EQ(dropper.grabbedImage.size(), window.size());
    // At a ratio of 1 an image pixel is a window coordinate, which the point comparisons below
    // rely on.
    EXPECT_EQ(dropper.grabbedImage.devicePixelRatio(), 1.0);

    std::unique_ptr<ScreenCapture> capture = openScreenCapture(std::uint32_t(window.winId()));
    ASSERT_TRUE(capture);
    IntImage screen;
    ASSERT_TRUE(capture->grab(screen, true));
    ASSERT_EQ(screen.getWidth(), window.width());
    // The middle point lies in the block, which covers x 40 to 59 and y 30 to 49; the other two
    // lie on the background near opposite corners.
    for (const QPoint p : {QPoint(5, 5), QPoint(50, 40), QPoint(150, 110)}) {
        unsigned char shown[4];
        screen.getPixel8(p.x(), p.y(), shown);
        EXPECT_EQ(dropper.grabbedImage.pixelColor(p), QColor(shown[0], shown[1], shown[2]))
            << p.x() << "," << p.y();
    }
    // A fixed colour is checked as well, because two pictures that are wrong in the same way would
    // still agree with each other.
    EXPECT_EQ(dropper.grabbedImage.pixelColor(50, 40), QColor(220, 40, 180));
    dropper.showMagnifierAt(QPoint(50, 40));
    EXPECT_EQ(dropper.rgbLabel->text(), "RGB: 220 40 180");
}

} // namespace
