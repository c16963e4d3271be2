// The image button's press and release rules in their exact signal order, its toggle groups,
// long-press alternatives, size and paint.
#include "interface/widgets/qtimagebutton.h"

#include "support/signallog.h"
#include "support/tempfolder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A file of one colour, so that a grab can be checked pixel by pixel.
QString solidImageFile(const TempFolder& folder, const std::string& name, int width, int height,
                       QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = QString::fromStdString(folder.file(name));
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// The folder has to stay the first member: members are initialised in the order of their
// declaration, and the paths below are made from it. At 60 by 60 pixels each image gives a button
// of 30 by 30.
struct ButtonImages {
    TempFolder folder;
    QString red = solidImageFile(folder, "red.png", 60, 60, QColor(255, 0, 0));
    QString blue = solidImageFile(folder, "blue.png", 60, 60, QColor(0, 0, 255));
    QString green = solidImageFile(folder, "green.png", 60, 60, QColor(0, 255, 0));
};

// The "a." prefix is the name handed to log.watch(), so these match only in tests that watch the
// pressed button as "a".
const char* const kPressed = "a.buttonPressed()";
const char* const kReleased = "a.buttonReleased()";
const char* const kClicked = "a.buttonClicked()";

// Runs each case with both mouse buttons, enabled and disabled: 14 cases make 56 runs. A run
// builds a fresh pair of buttons, presses at one point, releases at another, then compares the
// whole signal log and both checked states.
TEST(ImageButton, PressAndReleaseByBehaviour) {
    struct Case {
        ImageButtonBehavior behavior;
        int startChecked;
        bool clickOnPress;
        bool releaseInside;
        std::vector<std::string> log;
        int checked;      // of the pressed button afterwards
        int otherChecked; // of the other member of its group, which started at 1 - startChecked
    };
    // Worked example: a toggle that starts at 1 has its partner at 0. The press sends the click
    // first, flips the button to 0 and sets the partner to 1, so the case ends with 0, 1. Starting
    // at 0 it ends with 1, 0. A push ends with 0, 0 from either start, since the press clears the
    // group and the release clears the button itself.
    const Case cases[] = {
        // Push: checked while held, the group cleared at the press; the click at the release
        // inside, or at the press with clickOnPress.
        {IMAGE_BUTTON_PUSH, 0, false, true, {kPressed, kReleased, kClicked}, 0, 0},
        {IMAGE_BUTTON_PUSH, 0, false, false, {kPressed, kReleased}, 0, 0},
        {IMAGE_BUTTON_PUSH, 0, true, true, {kClicked, kPressed, kReleased}, 0, 0},
        {IMAGE_BUTTON_PUSH, 0, true, false, {kClicked, kPressed, kReleased}, 0, 0},
        {IMAGE_BUTTON_PUSH, 1, false, true, {kPressed, kReleased, kClicked}, 0, 0},
        {IMAGE_BUTTON_PUSH, 1, true, false, {kClicked, kPressed, kReleased}, 0, 0},
        // Toggle: flips at the press wherever the release; unchecking re-checks the others.
        {IMAGE_BUTTON_TOGGLE, 0, false, true, {kClicked, kPressed, kReleased}, 1, 0},
        {IMAGE_BUTTON_TOGGLE, 0, false, false, {kClicked, kPressed, kReleased}, 1, 0},
        {IMAGE_BUTTON_TOGGLE, 1, false, true, {kClicked, kPressed, kReleased}, 0, 1},
        {IMAGE_BUTTON_TOGGLE, 1, true, false, {kClicked, kPressed, kReleased}, 0, 1},
        // Radio: a press while checked reports no click and changes nothing.
        {IMAGE_BUTTON_RADIO, 0, false, true, {kClicked, kPressed, kReleased}, 1, 0},
        {IMAGE_BUTTON_RADIO, 0, true, false, {kClicked, kPressed, kReleased}, 1, 0},
        {IMAGE_BUTTON_RADIO, 1, false, true, {kPressed, kReleased}, 1, 0},
        {IMAGE_BUTTON_RADIO, 1, false, false, {kPressed, kReleased}, 1, 0},
    };
    for (const Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton}) {
        for (const bool enabled : {true, false}) {
            for (const Case& c : cases) {
                const std::string name =
                    "behaviour " + std::to_string(c.behavior) + " checked " +
                    std::to_string(c.startChecked) + " onPress " + std::to_string(c.clickOnPress) +
                    " inside " + std::to_string(c.releaseInside) + " enabled " +
                    std::to_string(enabled) + " right " + std::to_string(mouse == Qt::RightButton);
                qtImageButton a(nullptr, QString(), QString(), c.behavior);
                qtImageButton b(nullptr, QString(), QString(), c.behavior);
                // There are no images to give a size, so it is set by hand: (10, 10) and (20, 20)
                // lie inside, (40, 5) lies outside.
                a.setFixedSize(30, 30);
                // Each button keeps its own list of the others and does not list itself.
                a.toggleGroup.append(&b);
                b.toggleGroup.append(&a);
                a.checked = c.startChecked;
                // Exactly one of the two starts checked, so a change to either one shows.
                b.checked = 1 - c.startChecked;
                a.clickOnPress = c.clickOnPress;
                a.setEnabled(enabled);
                SignalLog log;
                log.watch(&a, "a");
                log.watch(&b, "b");

                QTest::mousePress(&a, mouse, {}, QPoint(10, 10));
                // A release outside is still sent to the pressed button, as Qt does while a mouse
                // button is held, so the widget has to judge by the position.
                QTest::mouseRelease(&a, mouse, {},
                                    c.releaseInside ? QPoint(20, 20) : QPoint(40, 5));

                if (enabled) {
                    EXPECT_EQ(log.entries(), c.log) << name;
                    EXPECT_EQ(a.checked, c.checked) << name;
                    EXPECT_EQ(b.checked, c.otherChecked) << name;
                    // The flag outlasts the release, so it can still be read once all signals have
                    // been sent.
                    EXPECT_EQ(a.rightButtonPressed, mouse == Qt::RightButton ? 1 : 0) << name;
                } else {
                    // Qt does not pass mouse events on to the handlers of a disabled widget, so
                    // neither the signals nor the states may move.
                    EXPECT_TRUE(log.entries().empty()) << name;
                    EXPECT_EQ(a.checked, c.startChecked) << name;
                    EXPECT_EQ(b.checked, 1 - c.startChecked) << name;
                    EXPECT_EQ(a.rightButtonPressed, 0) << name;
                }
                // A timer left running would call longPressed() on a button that is no longer
                // held.
                EXPECT_FALSE(a.longPressTimer.isActive()) << name;
            }
        }
    }
}

// Membership is one-way: a button that is pressed or updated needs all the others in its own list.
// Here that holds for a and b; c is neither pressed nor updated and lists nobody.
TEST(ImageButton, ToggleGroupOfThree) {
    qtImageButton a(nullptr, QString(), QString(), IMAGE_BUTTON_RADIO);
    qtImageButton b(nullptr, QString(), QString(), IMAGE_BUTTON_RADIO);
    qtImageButton c(nullptr, QString(), QString(), IMAGE_BUTTON_RADIO);
    a.toggleGroup.append(&b);
    a.toggleGroup.append(&c);
    b.toggleGroup.append(&a);
    b.toggleGroup.append(&c);
    a.checked = 1;
    for (qtImageButton* button : {&a, &b, &c}) button->setFixedSize(30, 30);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(std::vector<int>({a.checked, b.checked, c.checked}), std::vector<int>({0, 1, 0}));
    // An owner checking from code.
    a.checked = 1;
    // Setting checked from code touches no other button, so a and b are both 1 until this call
    // clears the rest of a's group.
    a.updateToggleGroup();
    EXPECT_EQ(std::vector<int>({a.checked, b.checked, c.checked}), std::vector<int>({1, 0, 0}));
}

// A main button in a shown window with one hidden alternative, as the tools window makes it.
struct WithAlternative {
    // Members are destroyed in reverse order, so the window goes before the image files and takes
    // main, its child, with it. The alternative has no parent; main deletes it through its
    // alternatives list, so nothing here may delete it as well.
    ButtonImages images;
    QWidget window;
    qtImageButton* main;
    qtImageButton* alternative;
    explicit WithAlternative(ImageButtonBehavior behavior) {
        window.setGeometry(100, 100, 200, 200);
        main = new qtImageButton(&window, images.red, images.red, behavior);
        main->move(10, 20);
        alternative = new qtImageButton(nullptr, images.blue, images.blue, behavior);
        alternative->hide();
        // As a tool tip the alternative is a top-level window placed in screen coordinates, so it
        // can reach beyond the main button and its window.
        alternative->setWindowFlags(alternative->windowFlags() | Qt::ToolTip);
        main->alternatives.append(alternative);
        // main starts at variant 0. The number travels with the look when the two are swapped,
        // which is how the tests tell whose look is on show.
        alternative->variant = 1;
        // Both the screen positions and isVisible() in the tests depend on the window being shown.
        window.show();
    }
};

// Goes through the swap twice: the first pass gives main the alternative's look, the second brings
// its own back.
TEST(ImageButton, LongPressShowsTheAlternativeAndAReleaseOverItSwapsTheLook) {
    WithAlternative w(IMAGE_BUTTON_PUSH);
    qtImageButton& main = *w.main;
    // Kept as a pointer: a swap exchanges the image objects between the two buttons, so after two
    // swaps the very same object must be back.
    const QImage* ownUp = main.upImage;
    SignalLog log;
    log.watch(&main, "a");
    // The alternative is watched too, so the exact logs below also show that it sends no signals
    // of its own.
    log.watch(w.alternative, "alt");

    for (int pass = 0; pass < 2; ++pass) {
        QTest::mousePress(&main, Qt::LeftButton, {}, QPoint(5, 5));
        // Called directly in place of waiting for the timer; the button is still held at this
        // point.
        main.longPressed();
        ASSERT_TRUE(w.alternative->isVisible());
        // pos(): the offscreen platform gives even tool-tip windows a frame.
        EXPECT_EQ(w.alternative->pos(), main.mapToGlobal(QPoint(0, 0)) + QPoint(0, main.height()));
        const QPoint centre = w.alternative->geometry().center();
        // The press belongs to main, so the release goes there too, with the point over the
        // alternative converted to main's coordinates.
        QTest::mouseRelease(&main, Qt::LeftButton, {}, main.mapFromGlobal(centre));
        // The release lies outside main, where a push would send no click. The last entry
        // therefore comes from choosing the alternative.
        EXPECT_EQ(log.take(), (std::vector<std::string>{kPressed, kReleased, kClicked}));
        EXPECT_FALSE(w.alternative->isVisible());
        EXPECT_EQ(main.variant, pass == 0 ? 1 : 0);
        EXPECT_EQ(w.alternative->variant, pass == 0 ? 0 : 1);
        // False after the first pass, true after the second.
        EXPECT_EQ(main.upImage == ownUp, pass == 1);
        EXPECT_EQ(main.checked, 0);
    }

    // An early release shows nothing; a release off the shown alternative only hides it.
    QTest::mouseClick(&main, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w.alternative->isVisible());
    EXPECT_EQ(log.take(), (std::vector<std::string>{kPressed, kReleased, kClicked}));
    QTest::mousePress(&main, Qt::LeftButton, {}, QPoint(5, 5));
    main.longPressed();
    // The alternative shares main's left edge and is 30 wide, so x = 150 misses both buttons: no
    // swap and no click.
    QTest::mouseRelease(&main, Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_FALSE(w.alternative->isVisible());
    EXPECT_EQ(main.variant, 0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{kPressed, kReleased}));
}

// The press checks the radio button and sends the first click. Choosing the alternative sends
// another after the release, although checked is 1 already, so a listener hears of the new
// variant.
TEST(ImageButton, RadioAlternativeClicksAtThePressAndAgainWhenChosen) {
    WithAlternative w(IMAGE_BUTTON_RADIO);
    SignalLog log;
    log.watch(w.main, "a");
    QTest::mousePress(w.main, Qt::LeftButton, {}, QPoint(5, 5));
    w.main->longPressed();
    QTest::mouseRelease(w.main, Qt::LeftButton, {},
                        w.main->mapFromGlobal(w.alternative->geometry().center()));
    EXPECT_EQ(log.take(), (std::vector<std::string>{kClicked, kPressed, kReleased, kClicked}));
    EXPECT_EQ(w.main->checked, 1);
    EXPECT_EQ(w.main->variant, 1);
}

// The one test that waits for the real timer; the others call longPressed() themselves.
TEST(ImageButton, LongPressTimerIsWiredToLongPressed) {
    WithAlternative w(IMAGE_BUTTON_PUSH);
    QTest::mousePress(w.main, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.main->longPressTimer.isActive());
    EXPECT_EQ(w.main->longPressTimer.interval(), 500);
    // The clock starts a little after the timer, and timers may fire slightly early, so 400 ms is
    // asked for and not the full 500. The 3000 ms limit makes a timer that never fires fail the
    // test instead of hanging it.
    QElapsedTimer clock;
    clock.start();
    while (!w.alternative->isVisible() && clock.elapsed() < 3000) QTest::qWait(20);
    EXPECT_TRUE(w.alternative->isVisible());
    EXPECT_GE(clock.elapsed(), 400);
    QTest::mouseRelease(w.main, Qt::LeftButton, {}, QPoint(5, 5));
}

// The QPointer turns null when its object is destroyed, so it can be read after the delete, unlike
// w->alternative. Deleting main also takes it out of the window's children, so the window does not
// delete it again. The alternative is on screen at that moment, and has to go all the same.
TEST(ImageButton, DeletingTheButtonDeletesItsAlternatives) {
    auto w = std::make_unique<WithAlternative>(IMAGE_BUTTON_PUSH);
    QPointer<qtImageButton> alternative = w->alternative;
    w->main->longPressed();
    ASSERT_TRUE(alternative->isVisible());
    delete w->main;
    EXPECT_TRUE(alternative.isNull());
}

// Width and height are each taken from the larger image, then halved and rounded down: 60x20 with
// 40x30 gives 60x30 and so 30x15, in either order, and 45x27 gives 22x13. A missing file counts as
// 0x0.
TEST(ImageButton, SizeIsHalfTheLargerImage) {
    TempFolder folder;
    const QString wide = solidImageFile(folder, "wide.png", 60, 20, Qt::red);
    const QString tall = solidImageFile(folder, "tall.png", 40, 30, Qt::red);
    const QString odd = solidImageFile(folder, "odd.png", 45, 27, Qt::red);
    const QString missing = QString::fromStdString(folder.file("missing.png"));
    struct Case {
        QString up, down;
        QSize size;
    };
    const Case cases[] = {
        {wide, tall, QSize(30, 15)},     {tall, wide, QSize(30, 15)},
        {missing, odd, QSize(22, 13)},   {odd, missing, QSize(22, 13)},
        {missing, missing, QSize(0, 0)},
    };
    for (const Case& c : cases) {
        qtImageButton button(nullptr, c.up, c.down, IMAGE_BUTTON_PUSH);
        EXPECT_EQ(button.size(), c.size) << c.up.toStdString() << " " << c.down.toStdString();
        // A file that fails to load leaves an empty image object, not a null pointer.
        EXPECT_EQ(button.upImage->isNull(), c.up == missing);
    }
    qtImageButton labelled(nullptr, wide, tall, IMAGE_BUTTON_PUSH);
    // The label has no say in the size, however long it is.
    labelled.setText("A much longer label than the button");
    EXPECT_EQ(labelled.size(), QSize(30, 15));
}

// Every pixel of the grab; the button's images are solid, so one colour fills it.
void expectFilled(qtImageButton& button, QColor expected, const char* what) {
    const QImage grab = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(grab.size(), QSize(30, 30)) << what;
    // Counts the bad pixels, so a wrong fill gives one message instead of up to 900.
    int wrong = 0;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            const QColor c = grab.pixelColor(x, y);
            // Two steps per channel are allowed for rounding in scaling and blending.
            if (std::abs(c.red() - expected.red()) > 2 ||
                std::abs(c.green() - expected.green()) > 2 ||
                std::abs(c.blue() - expected.blue()) > 2)
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": first pixel " << grab.pixelColor(0, 0).name().toStdString()
                        << ", last " << grab.pixelColor(29, 29).name().toStdString();
}

TEST(ImageButton, PaintFillsTheButtonWithTheStateImage) {
    ButtonImages images;
    qtImageButton button(nullptr, images.red, images.blue, IMAGE_BUTTON_TOGGLE);
    expectFilled(button, QColor(255, 0, 0), "up");
    // Assigned directly, with no press; the next grab must already use the new state.
    button.checked = 1;
    expectFilled(button, QColor(0, 0, 255), "down");

    // Disabled: the up image even when checked, at 30 % over the window colour.
    button.setEnabled(false);
    const QColor window = button.palette().color(QPalette::Window);
    // Mixes 30 % pure red with 70 % of the window colour, and the 0.5 rounds to the nearest whole
    // number. A window grey of 200 gives red 76.5 + 140 + 0.5 = 217 and 140 for green and blue.
    const QColor faded(int(0.3 * 255 + 0.7 * window.red() + 0.5), int(0.7 * window.green() + 0.5),
                       int(0.7 * window.blue() + 0.5));
    expectFilled(button, faded, "disabled and checked");

    // The overlay is drawn over the state image in the same rectangle.
    button.setEnabled(true);
    // Only the left half of the overlay is painted. Halved to 30 pixels the edge falls at x = 15,
    // so the points checked at 13 and 17 keep clear of any blending there.
    QImage overlay(60, 60, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 30; ++x) overlay.setPixelColor(x, y, QColor(0, 255, 0));
    button.overlayImage = &overlay;
    const QImage grab = button.grab().toImage();
    EXPECT_EQ(grab.pixelColor(2, 15), QColor(0, 255, 0));
    EXPECT_EQ(grab.pixelColor(13, 28), QColor(0, 255, 0));
    EXPECT_EQ(grab.pixelColor(17, 2), QColor(0, 0, 255));
    EXPECT_EQ(grab.pixelColor(28, 28), QColor(0, 0, 255));
    // The button holds a bare pointer, and overlay is destroyed before the button, being declared
    // after it.
    button.overlayImage = nullptr;
}

TEST(ImageButton, TextButtonIsALabelledPushButton) {
    QWidget parent;
    // The parent owns the button, so the test does not delete it.
    qtImageButton* button = createTextButton(&parent, "Apply");
    EXPECT_EQ(button->parentWidget(), &parent);
    EXPECT_EQ(button->text, "Apply");
    EXPECT_EQ(button->behavior, IMAGE_BUTTON_PUSH);
    SignalLog log;
    log.watch(button, "a");
    button->setFixedSize(106, 32); // whatever the images say, the click rules are a push's
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 16));
    EXPECT_EQ(log.take(), (std::vector<std::string>{kPressed, kReleased, kClicked}));
}

} // namespace
