// qtToolsWindow: the main window's horizontal tool bar: ten radio tool buttons (the shapes
// button with an ellipse alternative on a long press), the pixel/HD preview pair, the pixel-
// scale slider, the pixel width and height fields, the grid toggle and the background swatch.
// It acts on nothing itself: every change leaves as a control id through controlChanged.
#pragma once

#include "core/undocommands.h"
#include "interface/widgets/qmrgbcolormetatype.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/qmcolor.h"

#include <QImage>
#include <QWidget>

class QIntValidator;
class QLabel;
class QLineEdit;
class qtImageButton;
class qtSlider;

class qtToolsWindow : public QWidget, public BackgroundColorSink {
    Q_OBJECT
public:
    enum qtToolsWindowControlID {
        TOOLS_CONTROL_PIXEL_SCALE = 0,
        TOOLS_CONTROL_PIXEL_PREVIEW = 1,
        TOOLS_CONTROL_HD_PREVIEW = 2,
        TOOLS_CONTROL_POINTER = 3,
        TOOLS_CONTROL_SHAPES = 4,
        TOOLS_CONTROL_ERASE = 5,
        TOOLS_CONTROL_FILL = 6,
        TOOLS_CONTROL_PAINT = 7,
        TOOLS_CONTROL_PENCIL = 8,
        TOOLS_CONTROL_MASK_PAINT = 9,
        TOOLS_CONTROL_TRANSFORM = 10,
        TOOLS_CONTROL_CURVES = 11,
        TOOLS_CONTROL_PAINT_COLOR = 12,
        TOOLS_CONTROL_BACKGROUND_COLOR = 13,
        TOOLS_CONTROL_PIXEL_WIDTH = 14,
        TOOLS_CONTROL_PIXEL_HEIGHT = 15,
        TOOLS_CONTROL_GRID = 16,
        TOOLS_CONTROL_AREA_SELECT = 17,
    };
    Q_ENUM(qtToolsWindowControlID)

    explicit qtToolsWindow(QWidget* parent);

    void setGridChecked(bool on);
    void setPaintColor(const QMRGBColor& c);
    void setBackgroundColor(const QMRGBColor& c);
    const QMRGBColor& paintColor() const { return storedPaintColor; }
    // The background-colour undo step shows its colour here.
    void showBackgroundColor(const QMRGBColor& c) override { setBackgroundColor(c); }
    // The fields take numbers from 1 to max(maxPixelSize, their limit); typed numbers above the
    // limit are cut to it.
    void setPixelSize(int width, int height, int limitWidth, int limitHeight);

    QWidget* panel = nullptr;
    qtImageButton* pointerButton = nullptr;
    qtImageButton* areaSelectButton = nullptr;
    qtImageButton* transformButton = nullptr;
    qtImageButton* pencilButton = nullptr;
    qtImageButton* paintButton = nullptr;
    qtImageButton* maskPaintButton = nullptr;
    qtImageButton* fillButton = nullptr;
    qtImageButton* shapesButton = nullptr;
    qtImageButton* eraseButton = nullptr;
    qtImageButton* curvesButton = nullptr;
    qtImageButton* pixelPreviewButton = nullptr;
    qtImageButton* hdPreviewButton = nullptr;
    qtSlider* pixelScaleSlider = nullptr;
    QLineEdit* pixelWidthEdit = nullptr;
    QLineEdit* pixelHeightEdit = nullptr;
    QLabel* sizeSeparator = nullptr;
    qtImageButton* gridButton = nullptr;
    qtImageButton* backgroundColorButton = nullptr;
    QMRGBColor backgroundColor{0.0f, 0.0f, 0.0f, 255.0f};
    int limitWidth = 0;
    int limitHeight = 0;
    const int maxPixelSize = 100000;
    const int sliderWidth = 100;
    const int groupGap = 24;
    // Scheme none until the main window sets the working scheme.
    ColorManager colorManager;

signals:
    void changedDrawing();
    void controlChanged(qtToolsWindowControlID which);
    void controlAboutToStartChanging(qtToolsWindowControlID which);
    void requestColorPicker(QWidget* caller, QMRGBColor startColor);
    void pixelScaleControlAboutToChange();

public slots:
    void colorChooserDisconnecting() {}
    void lineEditEdited(QString text);
    void colorAboutToStartChanging();
    void paintColorChosen();
    void colorChosen();
    void toolButtonPressed();
    void pixelScaleSliderChanged();
    void previewButtonPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The sending chooser's colour, made opaque there and here, into target; then id.
    void takeChooserColor(QMRGBColor& target, qtToolsWindowControlID id);

    QMRGBColor storedPaintColor{255.0f, 255.0f, 0.0f, 255.0f};
    QImage dropdownOverlay;
    // One per field, made once and re-ranged: a validator per refresh would pile up children.
    QIntValidator* widthValidator = nullptr;
    QIntValidator* heightValidator = nullptr;
};

using qtToolsWindowControlID = qtToolsWindow::qtToolsWindowControlID;
