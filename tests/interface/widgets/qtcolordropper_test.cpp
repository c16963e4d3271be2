// The colour dropper's magnifier on a synthetic window image: blocks, label, edges and the
// display transform; and its rendering of a widget at ratio 1.
#include "interface/widgets/qtcolordropper.h"

#include "support/monitorcolor.h"

#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// 5 x 5 pixels, each colour telling its place: (10 + 40x, 10 + 40y, 100).
QImage placeImage() {
    QImage image(5, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(10 + 40 * x, 10 + 40 * y, 100));
    return image;
}

// Samples the middle of a 10-pixel block, 5 + 10 * 1 = 15 for the centre one. That keeps clear of
// the 2-pixel frame, which covers part of the outer blocks.
QColor cell(const qtColorDropper& dropper, int cx, int cy) {
    const QImage shown = dropper.magnifierLabel->pixmap(Qt::ReturnByValue).toImage();
    return shown.pixelColor(5 + 10 * cx, 5 + 10 * cy);
}

TEST(ColorDropper, MagnifiesTheNeighbourhoodAsNineBlocks) {
    qtColorDropper dropper(nullptr);
    dropper.grabbedImage = placeImage();
    // Pointing at (2, 3) must show image columns 1 to 3 and rows 2 to 4, enlarged ten times, with
    // (2, 3) itself in the centre block as (90, 130, 100).
    dropper.showMagnifierAt(QPoint(2, 3));
    const QImage shown = dropper.magnifierLabel->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(shown.size(), QSize(30, 30));
    for (int cy = 0; cy < 3; ++cy) {
        for (int cx = 0; cx < 3; ++cx) {
            const QColor want(10 + 40 * (1 + cx), 10 + 40 * (2 + cy), 100);
            // Every pixel of the block inside the 2-pixel frame.
            for (int y = std::max(2, cy * 10); y < std::min(28, cy * 10 + 10); ++y)
                for (int x = std::max(2, cx * 10); x < std::min(28, cx * 10 + 10); ++x)
                    ASSERT_EQ(shown.pixelColor(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(shown.pixelColor(0, 15), QColor(Qt::white));
    EXPECT_EQ(dropper.magnifierLabel->geometry(), QRect(2 - 15, 3 - 15, 30, 30));
    EXPECT_EQ(dropper.rgbLabel->text(), "RGB: 90 130 100");
    // The magnifier's top-left corner is the point less 15, here (-13, -12). The label starts 5
    // below the magnifier's last row, -12 + 29 + 5 = 22, and is centred by its own width, which
    // depends on the font.
    const QRect label = dropper.rgbLabel->geometry();
    EXPECT_EQ(label.top(), 3 - 15 + 29 + 5);
    EXPECT_EQ(label.left(), 2 - 15 + (30 - label.width()) / 2);
}

TEST(ColorDropper, LabelShowsTheStoredValueUnderAnyTransform) {
    for (const int scheme : {COLOR_SCHEME_NONE, COLOR_SCHEME_MONITOR, COLOR_SCHEME_ADOBE_RGB}) {
        qtColorDropper dropper(nullptr);
        QImage grey(5, 5, QImage::Format_RGB32);
        grey.fill(QColor(128, 128, 128));
        dropper.grabbedImage = grey;
        dropper.displayColorManager.setScheme(scheme);
        dropper.showMagnifierAt(QPoint(2, 2));
        // The text is taken from the stored pixel, so it reads 128 under all three schemes, while
        // the centre block is painted in the converted colour. The grabbed image itself must stay
        // unconverted.
        EXPECT_EQ(dropper.rgbLabel->text(), "RGB: 128 128 128") << scheme;

        const QColor want = expectedMonitorColor(dropper.displayColorManager, 128, 128, 128);
        EXPECT_EQ(cell(dropper, 1, 1), want) << scheme;
        if (scheme == COLOR_SCHEME_ADOBE_RGB) EXPECT_NE(want.red(), 128);
        EXPECT_EQ(dropper.grabbedImage.pixelColor(2, 2), QColor(128, 128, 128));
    }
}

TEST(ColorDropper, CellsOutsideTheImageAreBlack) {
    struct Case {
        QPoint p;
        const char* label;
        int insideCells; // cells from the image, the rest black
    };
    // A corner point has 2 * 2 = 4 cells inside, an edge point 2 * 3 = 6. Just outside, (5, 2)
    // still shows column 4 in three cells, but the label reads the centre pixel, which is not in
    // the image, and so gives 0 0 0.
    const Case cases[] = {
        {{0, 0}, "RGB: 10 10 100", 4},  {{4, 4}, "RGB: 170 170 100", 4},
        {{4, 2}, "RGB: 170 90 100", 6}, {{10, 10}, "RGB: 0 0 0", 0},
        {{-1, -1}, "RGB: 0 0 0", 1},    {{5, 2}, "RGB: 0 0 0", 3},
    };
    for (const Case& c : cases) {
        qtColorDropper dropper(nullptr);
        dropper.grabbedImage = placeImage();
        dropper.showMagnifierAt(c.p);
        EXPECT_EQ(dropper.rgbLabel->text(), c.label) << c.p.x() << "," << c.p.y();
        int inside = 0;
        for (int cy = 0; cy < 3; ++cy) {
            for (int cx = 0; cx < 3; ++cx) {
                const QPoint source = c.p + QPoint(cx - 1, cy - 1);
                const bool in = QRect(0, 0, 5, 5).contains(source);
                inside += in;
                const QColor want =
                    in ? QColor(10 + 40 * source.x(), 10 + 40 * source.y(), 100) : QColor(0, 0, 0);
                EXPECT_EQ(cell(dropper, cx, cy), want) << c.p.x() << "," << c.p.y();
            }
        }
        EXPECT_EQ(inside, c.insideCells);
    }
    // Nothing has been grabbed here, so the image is null and counts as having no pixels at all.
    qtColorDropper empty(nullptr);
    empty.showMagnifierAt(QPoint(3, 3));
    EXPECT_EQ(empty.rgbLabel->text(), "RGB: 0 0 0");
    EXPECT_EQ(cell(empty, 1, 1), QColor(0, 0, 0));
}

TEST(ColorDropper, GrabsAWidgetAtItsLogicalSize) {
    QWidget window;
    window.resize(40, 30);
    window.setStyleSheet("background-color: rgb(20, 120, 220);");
    auto* child = new QLabel(&window);
    child->setGeometry(10, 10, 5, 5);
    // A parent's style sheet also applies to its children, so the label needs a rule of its own to
    // be told apart from the window at (12, 12).
    child->setStyleSheet("background-color: rgb(250, 10, 10);");
    qtColorDropper dropper(nullptr);
    dropper.grabWidget(&window);
    ASSERT_EQ(dropper.grabbedImage.size(), QSize(40, 30));
    EXPECT_EQ(dropper.grabbedImage.devicePixelRatio(), 1.0);
    EXPECT_EQ(dropper.grabbedImage.pixelColor(2, 2), QColor(20, 120, 220));
    EXPECT_EQ(dropper.grabbedImage.pixelColor(12, 12), QColor(250, 10, 10));
    // Grabbing null must drop the earlier image, or the old widget's pixels would stay behind.
    dropper.grabWidget(nullptr);
    EXPECT_TRUE(dropper.grabbedImage.isNull());
}

} // namespace
