// The layer effects window: its controls, the reload per layer kind, the hand layout, the
// add-effect and copy/paste menus and the drag reorder; see qtlayereffectswindow.h.
#include "interface/panels/qtlayereffectswindow.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "interface/panels/effectmenulayout.h"
#include "interface/panels/qtlayereffect.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcustomscrollarea.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qteffectwidgetslider.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "interface/widgets/styleconstants.h"
#include "interface/widgets/tintimage.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr int kToggleGap = 2;
constexpr int kRowGap = 10;
// Caps the blend mode and opacity rows. In a wider window they are centred at this width instead
// of stretched.
constexpr int kMaxControlWidth = 250;
constexpr int kPanelRightInset = 5;
// The dropdown is filled with modes 0 to 11, and its index is stored unchanged as the layer's
// blendMode, so the count and the order must agree with blendModeName.
constexpr int kBlendModeCount = 12;
// Gaps of the stroke and fill row: checkmark to swatch, swatch to the next checkmark.
constexpr int kSwatchGap = 7;
constexpr int kPairGap = 20;

const QString kHighlightStyle = QStringLiteral("background-color:#444444;");

// Clamps first, then truncates instead of rounding: 0.5 gives 127, 1.0 gives 255, and 1.2 also
// gives 255.
int unitTo255(double component) {
    return int(std::clamp(component, 0.0, 1.0) * 255.0);
}

// Recolours the button's own images in place, for both the up and the down state, and skips an
// image that is null.
void tintButton(qtImageButton* button, const QMDoubleColor& colour) {
    for (QImage* image : {button->upImage, button->downImage})
        if (image) tintImage(image, unitTo255(colour.r), unitTo255(colour.g), unitTo255(colour.b));
    button->update();
}

// Scales to the 0 to 255 range of the colour picker without clamping or rounding, so 0.5 becomes
// 127.5. colorChosen divides by 255 to undo this.
QMRGBColor to255(const QMDoubleColor& c) {
    return QMRGBColor{float(c.r * 255.0), float(c.g * 255.0), float(c.b * 255.0),
                      float(c.a * 255.0)};
}

void setToggle(qtImageButton* button, bool on) {
    button->checked = on ? 1 : 0;
    button->updateToggleGroup();
    button->update();
}

// Centred in a row of width w at height y.
void centreAt(QWidget* widget, int w, int y) {
    widget->move((w - widget->width()) / 2, y);
}

} // namespace

// Builds every fixed control once; later reloads only show, hide, enable and fill them. The order
// matters: the catalogue must exist before the add menu is built from it, and all controls must
// exist before reloadFromLayer, which uses them without null checks.
qtLayerEffectsWindow::qtLayerEffectsWindow(QWidget* parent) : QWidget(parent) {
    scrollArea = new qtCustomScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The scroll area sets the content's width from its viewport, while layoutContents fixes the
    // height. That is why layoutContents reads the width from contentWidget and never sets it.
    scrollArea->setWidgetResizable(true);
    // A press on a panel's buttons must not pull the focus out of a number field: its commit
    // would land in the keyframe the press is about to replace. Typed text that was not
    // committed is dropped with the panel instead.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    contentWidget = new QWidget;
    scrollArea->setWidget(contentWidget);
    connect(scrollArea, &qtCustomScrollArea::resizedViewport, this,
            &qtLayerEffectsWindow::scrollContainerAdjustedSize);

    // Images spelled out whole, so that the resource check finds each of them.
    fxChildrenButton = new qtImageButton(
        contentWidget, QStringLiteral(":/img/button_layer_fxchild_up.png"),
        QStringLiteral(":/img/button_layer_fxchild_down.png"), IMAGE_BUTTON_TOGGLE);
    maskButton =
        new qtImageButton(contentWidget, QStringLiteral(":/img/button_layer_mask_up.png"),
                          QStringLiteral(":/img/button_layer_mask_down.png"), IMAGE_BUTTON_TOGGLE);
    referenceButton = new qtImageButton(
        contentWidget, QStringLiteral(":/img/button_layer_reference_up.png"),
        QStringLiteral(":/img/button_layer_reference_down.png"), IMAGE_BUTTON_TOGGLE);
    fxChildrenButton->setToolTip(tr("Apply the effects to the child layers"));
    maskButton->setToolTip(tr("Mask the layer to the parent layer's pixels"));
    referenceButton->setToolTip(
        tr("Reference layer: drawn without pixelation and left out of exports"));
    // This order is also the left to right order in layoutContents. All three share one slot,
    // which tells them apart by sender().
    propertyButtons = {fxChildrenButton, maskButton, referenceButton};
    for (qtImageButton* button : propertyButtons)
        connect(button, &qtImageButton::buttonPressed, this,
                &qtLayerEffectsWindow::layerPropertyButtonClicked);

    blendModeDropdown = new qtEffectWidgetDropdown(contentWidget, tr("Blend Mode"));
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        blendModeDropdown->comboBox->addItem(QString::fromUtf8(blendModeName(mode)));
    connect(blendModeDropdown, &qtEffectWidgetDropdown::choiceChanged, this,
            &qtLayerEffectsWindow::layerPropertyButtonClicked);

    strokeCheckmark = new qtEffectWidgetCheckmark(contentWidget, tr("Stroke"), false);
    strokeColorButton =
        new qtImageButton(contentWidget, QStringLiteral(":/img/button_color_blank.png"),
                          QStringLiteral(":/img/button_color_blank.png"), IMAGE_BUTTON_PUSH);
    fillCheckmark = new qtEffectWidgetCheckmark(contentWidget, tr("Fill"), false);
    fillColorButton =
        new qtImageButton(contentWidget, QStringLiteral(":/img/button_color_blank.png"),
                          QStringLiteral(":/img/button_color_blank.png"), IMAGE_BUTTON_PUSH);
    for (qtEffectWidgetCheckmark* check : {strokeCheckmark, fillCheckmark})
        connect(check, &qtEffectWidgetCheckmark::checkToggled, this,
                &qtLayerEffectsWindow::layerPropertyButtonClicked);
    for (qtImageButton* swatch : {strokeColorButton, fillColorButton})
        connect(swatch, &qtImageButton::buttonPressed, this,
                &qtLayerEffectsWindow::layerPropertyButtonClicked);
    // The swatch that a chosen colour goes to. It starts on the stroke, so colorChosen has a valid
    // target before any swatch was pressed.
    colorTarget = strokeColorButton;

    opacitySlider = new qtEffectWidgetSlider(contentWidget, tr("Opacity"));
    opacitySlider->slider->setRange(0.0f, 1.0f);
    opacitySlider->slider->setValue(1.0f);
    // Undo is recorded when an edit starts and the value is written on each change, so the
    // recorded state is the one from before the edit.
    connect(opacitySlider, &qtEffectWidgetSlider::editingStarted, this,
            &qtLayerEffectsWindow::opacitySliderAboutToChange);
    connect(opacitySlider, &qtEffectWidgetSlider::sliderChanged, this,
            &qtLayerEffectsWindow::opacitySliderChanged);

    // Made before the panels, so it lies below them.
    pressHighlight = new QWidget(contentWidget);
    pressHighlight->setStyleSheet(kHighlightStyle);
    pressHighlight->setAttribute(Qt::WA_StyledBackground);
    pressHighlight->hide();
    // The window owns these prototypes and deletes them in its destructor. Menu actions hold
    // indices into this list, so its order must not change once the menu is built.
    effectCatalogue = buildEffectCatalogue();

    addEffectButton = createTextButton(contentWidget, tr("Add Effect"));
    connect(addEffectButton, &qtImageButton::buttonClicked, this,
            &qtLayerEffectsWindow::addEffectButtonClicked);

    buildAddEffectMenu();
    setStyleSheet(panelStyle());

    contextMenu = new QMenu(this);
    contextMenu->setStyleSheet(menuStyleSheet());
    copyAction = contextMenu->addAction(tr("Copy Effect"));
    pasteAction = contextMenu->addAction(tr("Paste Effect"));
    // Stays disabled until copyEffect has stored something to paste.
    pasteAction->setEnabled(false);
    connect(contextMenu, &QMenu::aboutToShow, this,
            [this] { copyAction->setEnabled(pressedPanelIndex >= 0); });
    connect(copyAction, &QAction::triggered, this, &qtLayerEffectsWindow::copyEffect);
    connect(pasteAction, &QAction::triggered, this, &qtLayerEffectsWindow::pasteEffect);

    reloadFromLayer();
}

// Frees only what the window itself owns: the catalogue prototypes and the copied effect. The
// effects behind the panels belong to their layer.
qtLayerEffectsWindow::~qtLayerEffectsWindow() {
    for (ImageEffect* prototype : effectCatalogue) delete prototype;
    delete copiedEffect;
}

// Builds the add menu from the catalogue. effectMenuLayout works on entries in catalogue order and
// answers with indices, which can therefore be used for the entries and for effectCatalogue alike.
void qtLayerEffectsWindow::buildAddEffectMenu() {
    addEffectMenu = new QMenu(this);
    addEffectMenu->setStyleSheet(menuStyleSheet());
    const QString conversionTitle = tr("Image Conversion");
    conversionMenu = new QMenu(conversionTitle, addEffectMenu);
    conversionMenu->setStyleSheet(menuStyleSheet());
    std::vector<EffectMenuEntry> entries;
    for (ImageEffect* prototype : effectCatalogue)
        entries.push_back({QString::fromUtf8(prototype->getName()), prototype->getType()});
    const EffectMenuLayout layout = effectMenuLayout(entries, conversionTitle);
    // The index travels in the action's data for menuTriggered, and catalogueActions records which
    // actions carry such an index.
    auto addEntry = [this, &entries](QMenu* menu, int index) {
        QAction* action = menu->addAction(entries[std::size_t(index)].name);
        action->setData(index);
        catalogueActions.push_back(action);
    };
    for (int index : layout.submenuEntries) addEntry(conversionMenu, index);
    for (int index : layout.mainEntries) {
        // A marker among the indices, not an entry: it gives the place of the conversion submenu
        // within the main menu.
        if (index == EffectMenuLayout::kSubmenuSlot)
            addEffectMenu->addMenu(conversionMenu);
        else
            addEntry(addEffectMenu, index);
    }
    // The top menu also reports actions triggered in its submenus, so this one connection covers
    // the conversion entries too.
    connect(addEffectMenu, &QMenu::triggered, this, &qtLayerEffectsWindow::menuTriggered);
}

// Puts the menu at the very top, followed by a separator. Both are inserted before the same old
// first action, which yields menu, separator, old entries. If the add menu is empty, first is null
// and Qt appends instead. A second call would place its menu above the earlier one.
void qtLayerEffectsWindow::insertPresetMenu(QMenu* menu) {
    const QList<QAction*> actions = addEffectMenu->actions();
    QAction* first = actions.isEmpty() ? nullptr : actions.first();
    addEffectMenu->insertMenu(first, menu);
    addEffectMenu->insertSeparator(first);
}

// Gives null without a document or current layer, for a layer of another kind, and when the key
// image is not vector data. Callers rely on that null to skip the stroke and fill handling.
FrameImageDataVector* qtLayerEffectsWindow::currentVectorData() const {
    if (!document || !document->currentLayer) return nullptr;
    DocumentLayer* layer = document->currentLayer;
    if (layer->getKind() != LAYER_KIND_VECTOR) return nullptr;
    return dynamic_cast<FrameImageDataVector*>(layer->getKeyImageData(-1));
}

// The current layer, but only while it is the one last loaded into the window. Deleting and
// dragging go through this check, so that panels built for one layer are not applied to another
// after the document has switched.
DocumentLayer* qtLayerEffectsWindow::editedLayer() const {
    if (!document || !document->currentLayer || document->currentLayer != shownLayer)
        return nullptr;
    return shownLayer;
}

// Brings every control in line with the current layer: first the vector colours and checks, then
// the panels, then the state of the buttons and rows. Layout comes last because it leaves out
// hidden widgets and so needs the final visibility.
void qtLayerEffectsWindow::reloadFromLayer() {
    const int scroll = scrollArea->verticalScrollBar()->value();
    // Kept from before shownLayer is overwritten, to tell a refresh of the same layer from a
    // switch to another one.
    DocumentLayer* remembered = shownLayer;
    if (document) {
        if (FrameImageDataVector* vector = currentVectorData()) {
            tintButton(strokeColorButton, vector->shape.strokecolor);
            tintButton(fillColorButton, vector->shape.fillcolor);
            strokeCheckmark->setChecked(vector->shape.hasstroke);
            fillCheckmark->setChecked(vector->shape.isfilled);
        }
        update();
    }
    DocumentLayer* layer = document ? document->currentLayer : nullptr;
    // An ordinary layer sets notRoot, editable and effectsShown. A reference layer sets only
    // notRoot: it keeps the opacity slider and the reference toggle but loses panels, blend mode,
    // mask and child effects. A master layer that is no reference sets only effectsShown. Without
    // a layer all of them stay false.
    bool notRoot = false, isVector = false, editable = false, effectsShown = false;
    if (layer) {
        shownLayer = layer;
        notRoot = layer->getKind() != LAYER_KIND_MASTER;
        isVector = layer->getKind() == LAYER_KIND_VECTOR;
        if (layer->reference) {
            clearEffectPanels();
        } else {
            rebuildEffectPanels();
            editable = notRoot;
            effectsShown = true;
        }
    } else {
        clearEffectPanels();
    }
    referenceButton->setEnabled(notRoot);
    if (notRoot) setToggle(referenceButton, layer->reference);
    maskButton->setEnabled(editable);
    fxChildrenButton->setEnabled(editable);
    if (editable) {
        setToggle(maskButton, layer->parentMasked);
        setToggle(fxChildrenButton, layer->fxToChildren);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{strokeCheckmark, strokeColorButton,
                                                      fillCheckmark, fillColorButton})
        w->setVisible(isVector);
    opacitySlider->setVisible(notRoot);
    if (notRoot) {
        opacitySlider->slider->setValue(layer->opacity);
        opacitySlider->slider->updateText();
    }
    blendModeDropdown->setVisible(editable);
    if (editable) {
        // Selecting the layer's mode here must not count as a choice by the user, which would
        // write to the layer and mark the document as modified.
        const QSignalBlocker blocker(blendModeDropdown->comboBox);
        blendModeDropdown->comboBox->setCurrentIndex(layer->blendMode);
    }
    addEffectButton->setVisible(effectsShown);
    layoutContents();
    // The old scroll position only makes sense for the same layer, so after a switch it is not put
    // back.
    if (shownLayer == remembered) scrollArea->verticalScrollBar()->setValue(scroll);
}

// Retires the panels without deleting them at once. A panel's own signal can lead here, through
// changedFX or deleteEffect, so the emitting panel must outlive the call; deleteLater frees it
// back in the event loop.
void qtLayerEffectsWindow::clearEffectPanels() {
    for (qtLayerEffect* panel : effectPanels) {
        // Silenced before the focus moves: the rows point into keyframes that may be gone.
        panel->silenceRows();
        panel->hide();
        // Hidden, it stays a child until the deferred delete: taking it out of the styled
        // window would re-polish every one of its widgets against the plain style first.
        panel->deleteLater();
    }
    effectPanels.release();
}

// Makes one panel per effect in the layer's order, so panel i shows effect i. Copying, pasting and
// dragging rely on that match. It reads the document's current layer directly and runs after each
// change to the effect list except a drag swap.
void qtLayerEffectsWindow::rebuildEffectPanels() {
    clearEffectPanels();
    if (document && document->currentLayer) {
        const QMArray<ImageEffect*>& effects = document->currentLayer->effects;
        for (ImageEffect* effect : effects) {
            auto* panel = new qtLayerEffect(contentWidget, effect, document);
            effectPanels.append(panel);
            // Qt keeps a child hidden if it is added to a parent already on screen, and
            // layoutContents would then skip the panel.
            panel->show();
            connect(panel, &qtLayerEffect::changedFX, this,
                    &qtLayerEffectsWindow::rebuildEffectPanels);
            connect(panel, &qtLayerEffect::changedDrawing, this,
                    &qtLayerEffectsWindow::panelChangedDrawing);
            connect(panel, &qtLayerEffect::requestColorPicker, this,
                    &qtLayerEffectsWindow::requestColorPicker);
            connect(panel, &qtLayerEffect::mayNeedResize, this,
                    &qtLayerEffectsWindow::widgetsMayNeedResize);
            connect(panel, &qtLayerEffect::aboutToChange, this,
                    &qtLayerEffectsWindow::effectAboutToChange);
            connect(panel, &qtLayerEffect::deleteEffect, this,
                    &qtLayerEffectsWindow::effectWantsDelete);
        }
    }
    layoutContents();
}

// An effect that still needs a file gets it from a dialog before changedDrawing goes out, so the
// redraw already works with the chosen file. needsFile also fills in the filters for the dialog.
void qtLayerEffectsWindow::panelChangedDrawing() {
    auto* panel = qobject_cast<qtLayerEffect*>(sender());
    std::vector<std::string> filters;
    if (panel && panel->effect && panel->effect->needsFile(&filters))
        panel->effect->setFile(
            openFileDialogStd(this, tr("Load Image").toStdString(), "", filters));
    emit changedDrawing();
}

// Places everything by hand from top to bottom. y is the running lower edge, and a hidden widget
// takes no space. It is called after every change of size, visibility or panel list and can be
// repeated freely, since each call starts again from topPadding.
void qtLayerEffectsWindow::layoutContents() {
    scrollArea->move(0, 0);
    scrollArea->resize(size());
    const int W = contentWidget->width();
    int y = topPadding;

    int x = 0, tallest = 0;
    for (qtImageButton* button : propertyButtons) {
        // isHidden asks about the button itself, whereas isVisible would also be false as long as
        // the window is not on screen.
        if (button->isHidden()) continue;
        button->move(x, y);
        x += button->width() + kToggleGap;
        tallest = std::max(tallest, button->height());
    }
    // x ends one gap beyond the last button, so that gap is taken off before centring. Three
    // buttons of width 30 leave x at 96, the row is 94 wide, and in a width of 300 the shift is
    // 103.
    const int shift = (W - (x - kToggleGap)) / 2;
    for (qtImageButton* button : propertyButtons) button->move(button->x() + shift, y);
    y += tallest + kRowGap;

    const int controlWidth = std::min(W - 2 * margin, kMaxControlWidth);
    for (qtEffectWidget* control :
         std::initializer_list<qtEffectWidget*>{blendModeDropdown, opacitySlider}) {
        if (control->isHidden()) continue;
        control->layoutForWidth(controlWidth);
        centreAt(control, W, y);
        y += control->height() + kRowGap;
    }

    // The row exists only for vector layers. The checkmarks are laid out before their widths are
    // read, because x0 depends on all four widths and three gaps. With widths 60, 20, 40 and 20 in
    // 300, the row takes 140 + 34 = 174, x0 is 63, and the parts start at 63, 130, 170 and 217.
    if (!strokeCheckmark->isHidden() && !strokeColorButton->isHidden()) {
        strokeCheckmark->layoutForWidth(0);
        fillCheckmark->layoutForWidth(0);
        const int w1 = strokeCheckmark->width(), w2 = strokeColorButton->width();
        const int w3 = fillCheckmark->width(), w4 = fillColorButton->width();
        const int h = std::max(strokeCheckmark->height(), strokeColorButton->height());
        const int x0 = (W - w1 - w2 - w3 - w4 - (kSwatchGap + kPairGap + kSwatchGap)) / 2;
        const std::pair<QWidget*, int> placed[] = {
            {strokeCheckmark, x0},
            {strokeColorButton, x0 + w1 + kSwatchGap},
            {fillCheckmark, x0 + w1 + w2 + kSwatchGap + kPairGap},
            {fillColorButton, x0 + w1 + w2 + w3 + kSwatchGap + kPairGap + kSwatchGap},
        };
        for (const auto& [widget, left] : placed)
            widget->move(left, y + (h - widget->height()) / 2);
        y += h + kRowGap;
    }

    if (!addEffectButton->isHidden()) {
        centreAt(addEffectButton, W, y + topPadding);
        // No gap is added below the button, since each panel brings panelSpacing above itself.
        y += topPadding + addEffectButton->height();
    }

    for (qtLayerEffect* panel : effectPanels) {
        if (panel->isHidden()) continue;
        panel->layoutForWidth(W - margin - kPanelRightInset);
        panel->move(margin, y + panelSpacing);
        y += panelSpacing + panel->height();
    }
    // Keeps the highlight behind a panel that has just moved. The range check is needed because a
    // rebuild leaves pressedPanelIndex as it was while the number of panels may have dropped.
    if (pressedPanelIndex >= 0 && pressedPanelIndex < effectPanels.count)
        placeHighlight(pressedPanelIndex);
    // The fixed height gives the scroll area its range.
    contentWidget->setFixedHeight(y + topPadding);
}

// Covers the full content width and half the spacing above and below the panel. With a spacing of
// 10, a panel at y 100 and 50 high gets a highlight from 95 to 155. The caller must have checked
// the index.
void qtLayerEffectsWindow::placeHighlight(int index) {
    const qtLayerEffect* panel = effectPanels[index];
    const int top = panel->y() - panelSpacing / 2;
    const int bottom = panel->y() + panel->height() + panelSpacing / 2;
    pressHighlight->setGeometry(0, top, contentWidget->width(), bottom - top);
}

// The point is in window coordinates. mapFrom takes it through the scrolled content into the
// panel, so the scroll position is accounted for. The gaps between panels belong to none and give
// -1.
int qtLayerEffectsWindow::panelIndexAt(QPoint point) const {
    for (int i = 0; i < effectPanels.count; ++i) {
        const qtLayerEffect* panel = effectPanels[i];
        if (panel->rect().contains(panel->mapFrom(this, point))) return i;
    }
    return -1;
}

// Receives colours from the chooser, which must be the sender, and writes them to the swatch
// remembered in colorTarget. No undo is recorded here because pressing the swatch already did so.
// The reload then tints the swatch with the new colour.
void qtLayerEffectsWindow::colorChosen() {
    const std::optional<QMRGBColor> chosen = opaqueChooserColor(sender());
    if (!chosen) return;
    FrameImageDataVector* vector = currentVectorData();
    if (!vector) return;
    const QMDoubleColor colour{chosen->r / 255.0, chosen->g / 255.0, chosen->b / 255.0,
                               chosen->a / 255.0};
    if (colorTarget == strokeColorButton) vector->shape.strokecolor = colour;
    if (colorTarget == fillColorButton) vector->shape.fillcolor = colour;
    reloadFromLayer();
    emit changedDrawing();
}

void qtLayerEffectsWindow::scrollContainerAdjustedSize() {
    layoutContents();
}

void qtLayerEffectsWindow::opacitySliderChanged() {
    if (!document || !document->currentLayer) return;
    document->currentLayer->setOpacity(opacitySlider->slider->value);
    emit changedDrawing();
}

void qtLayerEffectsWindow::opacitySliderAboutToChange() {
    if (document && document->currentLayer) document->recordLayerEffectsUndo();
}

void qtLayerEffectsWindow::effectWantsDelete() {
    auto* panel = qobject_cast<qtLayerEffect*>(sender());
    DocumentLayer* layer = editedLayer();
    if (!panel || !layer) return;
    // Looked up by the effect pointer, so the result is right even if the panel's position has
    // changed.
    const int index = layer->effects.indexOf(panel->effect);
    if (index < 0) return;
    document->recordLayerEffectsUndo();
    QMArray<ImageEffect*> remaining;
    for (int i = 0; i < layer->effects.count; ++i)
        if (i != index) remaining.append(layer->effects[i]);
    // replaceEffects hands back the previous array, in which index still points at the removed
    // effect. From A, B, C with index 1 the layer keeps A and C, and B is deleted.
    delete layer->replaceEffects(remaining)[index];
    rebuildEffectPanels();
    layoutContents();
    emit changedDrawing();
}

// Takes ownership of newEffect: it goes to the layer, or is deleted if there is none. Undo is
// recorded before the insertion so that it holds the list without the effect. The menu passes -1
// as the index, and pasting does too when no panel is pressed.
void qtLayerEffectsWindow::addEffect(ImageEffect* newEffect, int orderIndex) {
    if (!newEffect) return;
    if (!document || !document->currentLayer) {
        delete newEffect;
        return;
    }
    document->recordLayerEffectsUndo();
    document->currentLayer->insertEffect(newEffect, orderIndex);
    // Switched on at frame 0, not at the document's current frame.
    newEffect->setEnabledAtFrame(true, 0);
    rebuildEffectPanels();
    layoutContents();
    emit changedDrawing();
}

void qtLayerEffectsWindow::addEffect(ImageEffect* newEffect) {
    addEffect(newEffect, -1);
}

void qtLayerEffectsWindow::menuTriggered(QAction* mAct) {
    // The menu also reports the inserted presets' actions, which are the main window's.
    if (std::find(catalogueActions.begin(), catalogueActions.end(), mAct) == catalogueActions.end())
        return;
    const int index = mAct->data().toInt();
    if (!document || !document->currentLayer || index < 0 || index >= effectCatalogue.count) return;
    // The layer gets its own duplicate, so the prototype can serve for the next one. The checks
    // above come first because a duplicate without a layer would have no use.
    addEffect(effectCatalogue[index]->duplicate(), -1);
}

// Panels announce a change before they write it, so the undo step holds the old values.
void qtLayerEffectsWindow::effectAboutToChange() {
    if (document) document->recordLayerEffectsUndo();
}

void qtLayerEffectsWindow::widgetsMayNeedResize() {
    layoutContents();
}

// One slot for all layer controls, told apart by sender(). The control already has its new state
// when this runs, and the branches copy it to the layer. Where undo is recorded, that happens
// before the layer is written.
void qtLayerEffectsWindow::layerPropertyButtonClicked() {
    QObject* from = sender();
    DocumentLayer* layer = document ? document->currentLayer : nullptr;
    if (layer) {
        if (from == maskButton) {
            document->recordLayerEffectsUndo();
            layer->parentMasked = maskButton->checked != 0;
        }
        if (from == fxChildrenButton) {
            document->recordLayerEffectsUndo();
            layer->fxToChildren = fxChildrenButton->checked != 0;
        }
        if (from == referenceButton) {
            layer->reference = referenceButton->checked != 0;
            document->markModified();
            // The flag decides which controls and panels are on view, so the whole window is
            // reloaded.
            reloadFromLayer();
            emit changedAnimation();
        }
        FrameImageDataVector* vector = currentVectorData();
        if (vector && (from == strokeColorButton || from == fillColorButton)) {
            const bool stroke = from == strokeColorButton;
            document->recordVectorLayerUndo();
            // Set before the picker is requested, because colorChosen uses it to decide which
            // colour to write. Pressing a swatch also turns its stroke or fill on, whether or not
            // a colour is chosen afterwards.
            colorTarget = stroke ? strokeColorButton : fillColorButton;
            emit requestColorPicker(
                this, to255(stroke ? vector->shape.strokecolor : vector->shape.fillcolor));
            (stroke ? vector->shape.hasstroke : vector->shape.isfilled) = true;
            (stroke ? strokeCheckmark : fillCheckmark)->setChecked(true);
        }
        if (vector && from == strokeCheckmark) {
            vector->shape.hasstroke = strokeCheckmark->button->checked == 1;
            document->markModified();
        }
        if (vector && from == fillCheckmark) {
            vector->shape.isfilled = fillCheckmark->button->checked == 1;
            document->markModified();
        }
        if (from == blendModeDropdown) {
            layer->blendMode = blendModeDropdown->comboBox->currentIndex();
            document->markModified();
        }
    } else {
        // Without a layer there is nothing to store the press in, so the two toggles go back to
        // off.
        setToggle(fxChildrenButton, false);
        setToggle(maskButton, false);
    }
    emit changedDrawing();
}

void qtLayerEffectsWindow::addEffectButtonClicked() {
    if (!document) return;
    execPopupMenu(addEffectMenu, addEffectButton->mapToGlobal(addEffectButton->rect().center()));
}

void qtLayerEffectsWindow::copyEffect() {
    if (pressedPanelIndex < 0 || pressedPanelIndex >= effectPanels.count) return;
    delete copiedEffect;
    // A duplicate owned by the window, so it stays usable when the original effect is deleted. The
    // earlier copy is freed first.
    copiedEffect = effectPanels[pressedPanelIndex]->effect->duplicate();
    pasteAction->setEnabled(true);
}

void qtLayerEffectsWindow::pasteEffect() {
    if (!copiedEffect) return;
    // Duplicated again, because addEffect gives its argument away and the stored copy must serve
    // for further pastes. The new effect goes in at the index of the pressed panel.
    addEffect(copiedEffect->duplicate(), pressedPanelIndex);
}

void qtLayerEffectsWindow::mousePressEvent(QMouseEvent* event) {
    lastMousePos = event->pos();
    // Set before anything else, since the context menu, the highlight and the drag all work from
    // this index. It outlasts the release of the button and changes again with the next press or
    // drag swap.
    pressedPanelIndex = panelIndexAt(event->pos());
    if (event->button() == Qt::RightButton) {
        copyAction->setEnabled(pressedPanelIndex >= 0);
        execPopupMenu(contextMenu, event->globalPos());
        event->accept();
        return;
    }
    if (pressedPanelIndex >= 0) {
        placeHighlight(pressedPanelIndex);
        pressHighlight->show();
    } else {
        pressHighlight->hide();
    }
    update();
}

void qtLayerEffectsWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) return;
    const QPoint position = event->pos();
    DocumentLayer* layer = editedLayer();
    // Equal counts are required because the swap uses one index for both the panels and the
    // layer's effects.
    if (layer && pressedPanelIndex >= 0 && pressedPanelIndex < effectPanels.count &&
        effectPanels.count == layer->effects.count) {
        const int i = panelIndexAt(position);
        // Swaps only when the pointer moves towards the other panel. After a short panel is
        // dragged down past a tall one, the pointer may still lie on the tall one, now above it;
        // without the direction test every further move would swap the two back and forth. The
        // test for i >= 0 keeps -1, no panel, from passing as a panel above.
        const bool towards = (i >= 0 && i < pressedPanelIndex && position.y() < lastMousePos.y()) ||
                             (i > pressedPanelIndex && position.y() > lastMousePos.y());
        if (towards) {
            QMArray<ImageEffect*> order = layer->effects;
            // Exchanges the two places and shifts nothing in between: if A is dragged in one jump
            // onto C in A, B, C, D, the result is C, B, A, D. Effects and panels are swapped
            // alike, so they keep matching without a rebuild.
            std::swap(order[i], order[pressedPanelIndex]);
            std::swap(effectPanels[i], effectPanels[pressedPanelIndex]);
            // The effects stay; only the old array goes with its scope.
            layer->replaceEffects(order);
            // Follows the dragged panel to its new place, so that layoutContents moves the
            // highlight along and the next move compares against the right index.
            pressedPanelIndex = i;
            document->markModified();
            layoutContents();
            update();
            emit changedDrawing();
        }
    }
    // Updated on every move, so the direction is judged against the previous move and not against
    // the press.
    lastMousePos = position;
}

void qtLayerEffectsWindow::mouseReleaseEvent(QMouseEvent*) {
    pressHighlight->hide();
}

void qtLayerEffectsWindow::resizeEvent(QResizeEvent*) {
    layoutContents();
}

// Children that were not shown explicitly become visible together with the window. As
// layoutContents skips hidden ones, the positions are worked out again here.
void qtLayerEffectsWindow::showEvent(QShowEvent*) {
    layoutContents();
}

void qtLayerEffectsWindow::paintEvent(QPaintEvent*) {
    // A plain QWidget subclass draws its style-sheet background only when asked to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
