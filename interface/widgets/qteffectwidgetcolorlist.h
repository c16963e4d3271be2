// qtEffectWidgetColorList: the effect row that edits a list of colours as a flowing grid of
// swatches: add, delete, clear, append the document palette, import a palette file, reorder by
// dragging and edit one colour in the pop-up colour chooser. In pair mode every entry is a
// source and a replacement colour drawn as one square cut along its diagonal.
#pragma once

#include "interface/widgets/qmrgbcolormetatype.h"
#include "interface/widgets/qteffectwidget.h"
#include "std_core/data/qmarray.h"
#include "std_core/graphics/qmcolor.h"

#include <QPointer>

#include <vector>

class Document;
class QAction;
class QLabel;
class QMenu;
class qtImage;
class qtImageButton;

class qtEffectWidgetColorList : public qtEffectWidget {
    Q_OBJECT
public:
    // A TYPE_COLOR_LIST parameter; document (may be null) lends its palette to the menu.
    qtEffectWidgetColorList(QWidget* parent, QMParameter* colorList, Document* document);
    // The owner's colours, copied; it reads them back with getColors on colorsChanged.
    qtEffectWidgetColorList(QWidget* parent, const QMArray<QMRGBColor>& colors, Document* document,
                            bool editable);

    // False when the list is full. An index outside the entries appends.
    bool addColor(QMRGBColor first, int index, QMRGBColor second);
    bool insertColor(QMRGBColor color, int index);
    // The new index, or -1 when the list is full.
    int duplicateColor(int index);
    void removeColorAt(int index);
    // In pair mode source and replacement interleaved.
    QMArray<QMRGBColor> getColors() const;
    void writeToParameter();
    void layoutForWidth(int width) override;
    int count() const { return swatches.count; }

    int spacing = 5;
    int labelGap = 8;
    int margin = 2;
    qtImageButton* addButton = nullptr;
    qtImageButton* menuButton = nullptr;
    QMenu* menu = nullptr;
    qtImage* activeIndicator = nullptr;
    QMArray<qtImageButton*> swatches;
    QMArray<QMRGBColor> colors;
    QMArray<qtImageButton*> secondSwatches;
    QMArray<QMRGBColor> secondColors;
    int activeIndex = 0;
    int previousActiveIndex = 0;
    // Guarded: the swatch may be deleted while the chooser is still open.
    QPointer<qtImageButton> pickerTarget;
    int minCount = 0;
    int maxCount = -1;
    int reorderSteps = 0;
    Document* document = nullptr;
    bool pairs = false;
    QLabel* captionLabel = nullptr;

    // The menu's actions, in its order.
    QAction* addAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* clearAction = nullptr;
    QAction* documentPaletteAction = nullptr;
    QAction* importAction = nullptr;

signals:
    void mayNeedResize();
    void requestColorPicker(QWidget* caller, QMRGBColor startColor);
    void colorsChanged();
    void colorAdded(int index);
    void colorDeleted(int index);
    void aboutToChange();

public slots:
    void colorAboutToStartChanging();
    void colorChooserDisconnecting();
    void colorChosen();
    void repositionActiveIndicator();
    void menuButtonClicked();
    void addColorButtonClicked();
    void colorPressed();
    void colorClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildControls(bool editable);
    void menuTriggered(QAction* action);
    void deleteActiveColor();
    void clearColors();
    void addDocumentPalette();
    void importPalette();
    // Asks whether to append or replace, then takes the colours as entries.
    void takeColors(const QMArray<QMRGBColor>& incoming);
    void moveEntry(int from, int to);
};
