// qtColorDropper: the overlay of a pick anywhere in the main window. It keeps one rendering of
// the window and shows the 3 x 3 pixels under the cursor magnified, as the monitor shows them,
// with their stored RGB values; it never changes a colour or a document.
#pragma once

#include "std_core/graphics/colormanager.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;

class qtColorDropper : public QWidget {
    Q_OBJECT
public:
    explicit qtColorDropper(QWidget* parent);

    // grabbedImage becomes widget rendered at its logical size with device pixel ratio 1, so
    // window coordinates index it directly; a null widget gives a null image.
    void grabWidget(QWidget* widget);
    // p is in the dropper's coordinates, which the main window keeps equal to its own. Cells
    // outside grabbedImage are black, and so is a point outside it ("RGB: 0 0 0").
    void showMagnifierAt(QPoint p);

    QLabel* magnifierLabel = nullptr;
    QLabel* rgbLabel = nullptr;
    QImage grabbedImage;
    QImage magnifiedImage;
    ColorManager displayColorManager;

private:
    std::vector<std::uint8_t> rgbScratch;
};
