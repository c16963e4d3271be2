// qtLayerEffectsWindow: the panel that edits the current layer of the document: the
// effects-to-children, mask and reference toggles, the blend mode, the opacity, a vector
// layer's stroke and fill, and the effect stack as one qtLayerEffect per effect, with the
// add-effect menu, copy and paste of one effect and reordering by dragging.
#pragma once

#include "interface/widgets/qmrgbcolormetatype.h"
#include "std_core/data/qmarray.h"

#include <QPoint>
#include <QWidget>

#include <vector>

class Document;
class DocumentLayer;
class FrameImageDataVector;
class ImageEffect;
class QAction;
class QMenu;
class qtCustomScrollArea;
class qtEffectWidgetCheckmark;
class qtEffectWidgetDropdown;
class qtEffectWidgetSlider;
class qtImageButton;
class qtLayerEffect;

class qtLayerEffectsWindow : public QWidget {
    Q_OBJECT
public:
    explicit qtLayerEffectsWindow(QWidget* parent);
    ~qtLayerEffectsWindow() override;

    // Rebuilds every panel from the document's current layer and shows the controls that layer
    // kind has. The owner sets document first.
    void reloadFromLayer();
    // Puts the given menu (the effect presets) and a separator before the first entry.
    void insertPresetMenu(QMenu* menu);
    // The current layer's key vector data at its current frame, or null.
    FrameImageDataVector* currentVectorData() const;
    void layoutContents();
    // Index of the first panel containing the point (window coordinates), or -1.
    int panelIndexAt(QPoint point) const;

    int margin = 10;
    int panelSpacing = 20;
    int topPadding = 15;
    QPoint lastMousePos;
    Document* document = nullptr; // not owned
    // Compared, never dereferenced unless it is the document's current layer.
    DocumentLayer* shownLayer = nullptr;
    QMArray<qtLayerEffect*> effectPanels;
    qtCustomScrollArea* scrollArea = nullptr;
    QWidget* contentWidget = nullptr;
    int pressedPanelIndex = -1;
    QWidget* pressHighlight = nullptr;
    qtImageButton* addEffectButton = nullptr;
    qtImageButton* fxChildrenButton = nullptr;
    qtImageButton* maskButton = nullptr;
    qtImageButton* referenceButton = nullptr;
    std::vector<qtImageButton*> propertyButtons;
    qtEffectWidgetDropdown* blendModeDropdown = nullptr;
    qtEffectWidgetCheckmark* strokeCheckmark = nullptr;
    qtEffectWidgetCheckmark* fillCheckmark = nullptr;
    qtImageButton* strokeColorButton = nullptr;
    qtImageButton* fillColorButton = nullptr;
    qtImageButton* colorTarget = nullptr;
    ImageEffect* copiedEffect = nullptr; // owned
    qtEffectWidgetSlider* opacitySlider = nullptr;
    QMenu* addEffectMenu = nullptr;
    QMenu* conversionMenu = nullptr;
    QMArray<ImageEffect*> effectCatalogue; // owned
    // The catalogue's actions; each holds its catalogue index as data.
    std::vector<QAction*> catalogueActions;
    QMenu* contextMenu = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;

signals:
    void changedDrawing();
    void changedAnimation();
    void requestColorPicker(QWidget* caller, QMRGBColor startColor);

public slots:
    void colorChosen();
    void scrollContainerAdjustedSize();
    void opacitySliderChanged();
    void opacitySliderAboutToChange();
    void effectWantsDelete();
    void addEffect(ImageEffect* newEffect, int orderIndex);
    void addEffect(ImageEffect* newEffect);
    void menuTriggered(QAction* mAct);
    void effectAboutToChange();
    void widgetsMayNeedResize();
    void layerPropertyButtonClicked();
    void addEffectButtonClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildAddEffectMenu();
    void rebuildEffectPanels();
    void clearEffectPanels();
    // After a panel's changedDrawing: lets its effect ask for a file, then passes it on.
    void panelChangedDrawing();
    void copyEffect();
    void pasteEffect();
    // The current layer when it is the one the panels show, else null.
    DocumentLayer* editedLayer() const;
    void placeHighlight(int panelIndex);
};
