// The layer effect panel: its title line, the rows built from the effect's parameters or, for
// the three effects with plain members, from the fixed tables below; see qtlayereffect.h.
#include "interface/panels/qtlayereffect.h"

#include "core/document.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "core/imageeffect/imageeffectparticles.h"
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"
#include "core/imageeffect/imageeffecttext.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qteffectwidgetangle.h"
#include "interface/widgets/qteffectwidgetcheckmark.h"
#include "interface/widgets/qteffectwidgetcolorlist.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qteffectwidgetinput.h"
#include "interface/widgets/qteffectwidgetlabel.h"
#include "interface/widgets/qteffectwidgetslider.h"
#include "interface/widgets/qteffectwidgettextedit.h"
#include "interface/widgets/qtslider.h"
#include "std_core/data/checked.h"
#include "std_core/data/qmparameter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

const QColor kTitleColor(230, 230, 230);

// Picks the branch of addParticleRows that builds the row: a bare caption, a combo box, a line
// edit, a slider or the direction control.
enum ParticleRowKind { P_LABEL, P_DROPDOWN, P_INPUT, P_SLIDER, P_ANGLE };

// One line of the particle panel. The table order is the order on screen, because addParticleRows
// appends the rows as it walks the table and layoutForWidth stacks them in that order.
struct ParticleRow {
    ParticleRowKind kind;
    const char* caption;
    // Links the row to its setting: the number given here is registered with the control and later
    // looked up in particleInt and particleFloat. Labels carry 0, since they have no control to
    // register.
    int id;
};

// The particle panel, top to bottom. Captions with five leading blanks stand indented under
// the section caption before them.
const ParticleRow kParticleRows[] = {
    {P_LABEL, " ", 0},
    {P_LABEL, "Particle Emitter", 0},
    {P_DROPDOWN, "     Type", 21},
    {P_INPUT, "     Particles Per Second", 1},
    {P_SLIDER, "     Emission Randomness", 15},
    {P_INPUT, "     Start Time", 17},
    {P_INPUT, "     Lifetime (0 = Infinite)", 16},
    {P_INPUT, "     Random Seed", 11},
    {P_LABEL, " ", 0},
    {P_LABEL, "Motion (Pixels per second)", 0},
    {P_INPUT, "     Speed", 3},
    {P_INPUT, "     Speed Range (+-)", 4},
    {P_INPUT, "     Direction Range (+-)", 2},
    {P_ANGLE, "     Direction", 22},
    {P_LABEL, " ", 0},
    {P_LABEL, "Rotation (Degrees per second)", 0},
    {P_INPUT, "     Speed", 6},
    {P_INPUT, "     Speed Range(+-)", 7},
    {P_INPUT, "     Start Range (+-)", 5},
    {P_LABEL, " ", 0},
    {P_LABEL, "Scaling (Size per second)", 0},
    {P_INPUT, "     Speed", 9},
    {P_INPUT, "     Speed Range (+-)", 10},
    {P_INPUT, "     Start Range (+-)", 8},
    {P_LABEL, " ", 0},
    {P_LABEL, "Wobble (Pixels per second)", 0},
    {P_INPUT, "     Wobble Width", 12},
    {P_INPUT, "     Wobble Speed", 13},
    {P_SLIDER, "     Randomness", 14},
    {P_LABEL, " ", 0},
    {P_LABEL, "Flicker (per second)", 0},
    {P_INPUT, "     On Time", 18},
    {P_INPUT, "     Off Time", 19},
    {P_SLIDER, "     Randomness", 20},
    {P_LABEL, " ", 0},
    {P_LABEL, "Opacity (per second)", 0},
    {P_SLIDER, "     Start Level", 24},
    {P_SLIDER, "     Start Range", 25},
    {P_INPUT, "     Speed", 23},
    {P_INPUT, "     Delay Time", 26},
    {P_INPUT, "     Delay Time Range (+-)", 27},
    {P_LABEL, " ", 0},
    {P_LABEL, " ", 0},
};

// The ids that code tests by name; the other particle ids appear only as numbers in the table and
// in particleFloat. Those shared with the table must match it. An id must be unique within a
// panel, because a slot learns nothing but the id from senderId.
constexpr int kIdParticleCount = 1;
constexpr int kIdRandomSeed = 11;
constexpr int kIdParticleType = 21;
constexpr int kIdDirection = 22;
constexpr int kIdOpacityStartRange = 25;
// From here on the ids belong to the text effect. They start above the highest particle id, 27, so
// particleInt and particleFloat return null for them.
constexpr int kIdFont = 28;
constexpr int kIdFontSize = 29;
constexpr int kIdTextColor = 30;
constexpr int kIdTextOpacity = 31;
constexpr int kIdAlignment = 33;
constexpr int kIdAntiAliasing = 34;
constexpr int kIdLineHeight = 35;

// The float members of the particle settings by id; null for the int members and other ids.
float ParticleSettings::*particleFloat(int id) {
    // Ids 1 and 11 are missing here because they are int members, 21 and 22 because the type and
    // the direction are written by their own slots. A new P_SLIDER row needs a case here, and a
    // new P_INPUT row needs one here or in particleInt: addParticleRows uses the returned member
    // pointer without testing it.
    switch (id) {
    case 2:
        return &ParticleSettings::pDirectionRange;
    case 3:
        return &ParticleSettings::pSpeed;
    case 4:
        return &ParticleSettings::pSpeedRange;
    case 5:
        return &ParticleSettings::pRotationStartRange;
    case 6:
        return &ParticleSettings::pRotationSpeed;
    case 7:
        return &ParticleSettings::pRotationSpeedRange;
    case 8:
        return &ParticleSettings::pScaleStartRange;
    case 9:
        return &ParticleSettings::pScaleSpeed;
    case 10:
        return &ParticleSettings::pScaleSpeedRange;
    case 12:
        return &ParticleSettings::pWobbleWidth;
    case 13:
        return &ParticleSettings::pWobbleSpeed;
    case 14:
        return &ParticleSettings::pWobbleRandomness;
    case 15:
        return &ParticleSettings::pEmitterRandomness;
    case 16:
        return &ParticleSettings::pLifetime;
    case 17:
        return &ParticleSettings::pStartTime;
    case 18:
        return &ParticleSettings::pFlickerOnTime;
    case 19:
        return &ParticleSettings::pFlickerOffTime;
    case 20:
        return &ParticleSettings::pFlickerRandomness;
    case 23:
        return &ParticleSettings::pOpacitySpeed;
    case 24:
        return &ParticleSettings::pOpacityStartAmt;
    case 25:
        return &ParticleSettings::pOpacityStartAmtRange;
    case 26:
        return &ParticleSettings::pOpacityDelayTime;
    case 27:
        return &ParticleSettings::pOpacityDelayRange;
    default:
        return nullptr;
    }
}

// Asked before particleFloat for input rows, both when the row is filled and when it is edited;
// null means that the id is not an int member and the float lookup should follow.
int ParticleSettings::*particleInt(int id) {
    switch (id) {
    case kIdParticleCount:
        return &ParticleSettings::pNumParticles;
    case kIdRandomSeed:
        return &ParticleSettings::pRandomSeed;
    default:
        return nullptr;
    }
}

// Typed text as a number: 0 when it is not one or does not fit a float, since converting an
// out-of-range double to float is undefined.
double typedNumber(const QString& text) {
    // Text such as "inf" or "nan" converts successfully in Qt, hence the finiteness test. "1e39"
    // is a valid double but lies above FLT_MAX, about 3.4e38, so it gives 0 as well.
    const double value = text.toDouble();
    if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) return 0.0;
    return value;
}

// The two overloads let the caller pass a member and have its type choose the format.
QString memberText(int value) {
    return QString::number(value);
}
// Six significant digits keep float noise out of the field: 0.1f shows as 0.1. Larger values lose
// digits, so 1234567 shows as 1.23457e+06 and would be read back as 1234570 once the user edits
// the field.
QString memberText(float value) {
    return QString::number(value, 'g', 6);
}

// The position in this list is the stored value: pParticleType receives the combo box index, so
// Field is 0, Stream 1 and Burst 2. Reordering the names would change the meaning of stored
// settings.
QMArray<QMString> particleTypeNames() {
    QMArray<QMString> names;
    for (const char* name : {"Field", "Stream", "Burst"}) names.append(QMString(name));
    return names;
}

} // namespace

// Maps a parameter's type to the row that edits it. A type without a case gives EFFECT_ROW_NONE,
// and addParameterRow then adds nothing for it.
EffectRowKind effectRowKind(int parameterType, int displayHint) {
    switch (parameterType) {
    case QMParameter::TYPE_COLOR_LIST:
        return EFFECT_ROW_COLOR_LIST;
    case QMParameter::TYPE_CHOICE:
        return EFFECT_ROW_DROPDOWN;
    case QMParameter::TYPE_BOOL:
        return EFFECT_ROW_CHECKMARK;
    case QMParameter::TYPE_POINT_2D:
        return EFFECT_ROW_ANGLE;
    case QMParameter::TYPE_DOUBLE:
        // The display hint counts for doubles alone; an int gets an input field even if it carries
        // the slider hint.
        return displayHint == QMParameter::HINT_SLIDER ? EFFECT_ROW_SLIDER : EFFECT_ROW_INPUT;
    case QMParameter::TYPE_INT:
        return EFFECT_ROW_INPUT;
    default:
        return EFFECT_ROW_NONE;
    }
}

// Builds the header and all rows once, for the frame that is current now. The effect must not be
// null, as it is used right away; the document may be null, in which case frame 0 is used.
qtLayerEffect::qtLayerEffect(QWidget* parent, ImageEffect* shownEffect, Document* doc)
    : QWidget(parent), effect(shownEffect), document(doc) {
    enableButton =
        new qtImageButton(this, QStringLiteral(":/img/button_checkbox_off.png"),
                          QStringLiteral(":/img/button_checkbox_on.png"), IMAGE_BUTTON_TOGGLE);
    deleteButton =
        new qtImageButton(this, QStringLiteral(":/img/button_close_x_up.png"),
                          QStringLiteral(":/img/button_close_x_down.png"), IMAGE_BUTTON_PUSH);
    keyframeButton =
        new qtImageButton(this, QStringLiteral(":/img/button_keyframe_off.png"),
                          QStringLiteral(":/img/button_keyframe_on.png"), IMAGE_BUTTON_TOGGLE);
    enableButton->setToolTip(tr("Enable the effect"));
    deleteButton->setToolTip(tr("Delete the effect"));
    keyframeButton->setToolTip(tr("Keyframe at the current frame"));
    connect(enableButton, &qtImageButton::buttonClicked, this, &qtLayerEffect::enableButtonClicked);
    connect(deleteButton, &qtImageButton::buttonClicked, this, &qtLayerEffect::deleteButtonClicked);
    connect(keyframeButton, &qtImageButton::buttonClicked, this, &qtLayerEffect::keyframeToggled);

    // One frame number serves the enabled state, the key lookup and the parameter pointers, so
    // header and rows describe the same moment.
    const int frame = currentFrame();
    enableButton->checked = effect->isEnabledAtFrame(frame) ? 1 : 0;
    const int parameterCount = effect->getParameterCount();
    keyframeButton->setHidden(parameterCount == 0);
    // Frame 0 shows as keyed whether or not the effect lists a key there.
    keyframeButton->checked = (frame == 0 || effect->keyframeIndexOf(frame) >= 0) ? 1 : 0;

    // A null parameter pointer is skipped, so a position in rows need not equal the parameter's
    // index.
    for (int i = 0; i < parameterCount; ++i)
        if (QMParameter* parameter = effect->getParameterPointer(i, frame))
            addParameterRow(parameter);
    // The type is tested here, before the builders cast the effect to its concrete class without a
    // check of their own.
    switch (effect->getType()) {
    case EFFECT_PARTICLES:
        addParticleRows();
        break;
    case EFFECT_TEXT:
        addTextRows();
        break;
    case EFFECT_RESTRICT_PALETTE_LEGACY:
        addLegacyPaletteRows();
        break;
    default:
        break;
    }
    // Hides rows before the first layout, so hidden parameters leave no gaps. Nothing outside can
    // be connected to mayNeedResize during construction, which is why the layout is called
    // directly afterwards.
    refreshVisibility();
    layoutForWidth(width());
}

int qtLayerEffect::currentFrame() const {
    return document ? document->animation.currentFrame : 0;
}

// Adds a finished row at the bottom. A caller that wants the row hidden must hide it after this
// call, since the row is shown here.
void qtLayerEffect::appendRow(qtEffectWidget* row) {
    // Shown explicitly, so that isHidden() answers alike before and after the panel is shown.
    row->show();
    // The order matters beyond the layout: legacyList and widgetCheckToggled find their rows by
    // position.
    rows.push_back(row);
}

// The control must be the very object whose signal is connected, because senderId compares it with
// sender(). That is the QLineEdit, QComboBox or QPlainTextEdit inside a row for some kinds, and
// the row itself for sliders, angles, checkmarks and colour lists.
void qtLayerEffect::registerControl(QObject* control, int id) {
    rowIds.append(EffectRowId{control, id});
}

// Works only inside a slot that a signal has called, while sender() is set. An unregistered
// sender, such as the legacy remap checkmark, gives 0, which matches none of the id constants
// above.
int qtLayerEffect::senderId() const {
    const QObject* from = sender();
    for (const EffectRowId& entry : rowIds)
        if (entry.control == from) return entry.id;
    return 0;
}

// Adds the row for one parameter and wires it up. The lambdas keep the raw pointer p, so the
// parameter must outlive the row's ability to signal; silenceRows ends that ability. The effect
// hears of a change through parameterChanged before changedDrawing goes out, so listeners that
// redraw find it up to date.
void qtLayerEffect::addParameterRow(QMParameter* p) {
    switch (effectRowKind(p->myType, p->displayHint)) {
    case EFFECT_ROW_COLOR_LIST: {
        auto* row = new qtEffectWidgetColorList(this, p, document);
        connect(row, &qtEffectWidgetColorList::aboutToChange, this, &qtLayerEffect::aboutToChange);
        connect(row, &qtEffectWidgetColorList::mayNeedResize, this, &qtLayerEffect::mayNeedResize);
        connect(row, &qtEffectWidgetColorList::requestColorPicker, this,
                &qtLayerEffect::requestColorPicker);
        connect(row, &qtEffectWidgetColorList::colorsChanged, this, [this, p] {
            effect->parameterChanged(p);
            emit changedDrawing();
        });
        appendRow(row);
        break;
    }
    case EFFECT_ROW_DROPDOWN: {
        auto* row = new qtEffectWidgetDropdown(this, p);
        connect(row, &qtEffectWidgetDropdown::aboutToChange, this, &qtLayerEffect::aboutToChange);
        // The effect may react to a choice by altering parameters, so the row is read again after
        // parameterChanged, and then rows are shown or hidden to match the hidden flags.
        connect(row, &qtEffectWidgetDropdown::choiceChanged, this, [this, p, row] {
            effect->parameterChanged(p);
            row->reloadFromParameter();
            refreshVisibility();
            emit changedDrawing();
        });
        // A preview updates visibility and drawing but does not call parameterChanged; that waits
        // for choiceChanged.
        connect(row, &qtEffectWidgetDropdown::choicePreviewChanged, this, [this] {
            refreshVisibility();
            emit changedDrawing();
        });
        appendRow(row);
        break;
    }
    case EFFECT_ROW_CHECKMARK: {
        auto* row = new qtEffectWidgetCheckmark(this, p);
        connect(row, &qtEffectWidgetCheckmark::aboutToChange, this, &qtLayerEffect::aboutToChange);
        connect(row, &qtEffectWidgetCheckmark::checkToggled, this, [this, p] {
            effect->parameterChanged(p);
            emit mayNeedResize();
            emit changedDrawing();
        });
        appendRow(row);
        break;
    }
    case EFFECT_ROW_ANGLE: {
        auto* row = new qtEffectWidgetAngle(this, p);
        // Angle and slider rows announce an edit through editingStarted, which is forwarded as the
        // same aboutToChange the other rows send.
        connect(row, &qtEffectWidgetAngle::editingStarted, this, &qtLayerEffect::aboutToChange);
        connect(row, &qtEffectWidgetAngle::valueChanged, this, [this, p] {
            effect->parameterChanged(p);
            emit changedDrawing();
        });
        appendRow(row);
        break;
    }
    case EFFECT_ROW_SLIDER: {
        auto* row = new qtEffectWidgetSlider(this, p);
        connect(row, &qtEffectWidgetSlider::editingStarted, this, &qtLayerEffect::aboutToChange);
        connect(row, &qtEffectWidgetSlider::sliderChanged, this, [this, p] {
            effect->parameterChanged(p);
            emit changedDrawing();
        });
        appendRow(row);
        break;
    }
    case EFFECT_ROW_INPUT: {
        auto* row = new qtEffectWidgetInput(this, p);
        connect(row, &qtEffectWidgetInput::aboutToChange, this, &qtLayerEffect::aboutToChange);
        connect(row, &qtEffectWidgetInput::inputChanged, this, [this, p] {
            effect->parameterChanged(p);
            emit changedDrawing();
        });
        appendRow(row);
        break;
    }
    case EFFECT_ROW_NONE:
        break;
    }
}

// Cuts the rows off from this panel, so that late edits no longer reach the effect or its
// parameters through signals. Nothing here unblocks them again.
void qtLayerEffect::silenceRows() {
    for (QWidget* row : rows) {
        row->blockSignals(true);
        // Blocking the row alone is not enough: the hand-made rows connect their inner line edits,
        // combo boxes and text edit straight to this panel's slots.
        for (QObject* child : row->findChildren<QObject*>()) child->blockSignals(true);
        // The pop-up colour chooser calls a list's slots directly, past any blocked signal.
        if (auto* list = qobject_cast<qtEffectWidgetColorList*>(row)) list->parameter = nullptr;
    }
}

// The button already holds its new state when this runs. aboutToChange has to go out before the
// effect is altered, so that listeners can still see the old state.
void qtLayerEffect::enableButtonClicked() {
    emit aboutToChange();
    effect->setEnabledAtFrame(enableButton->checked != 0, currentFrame());
    emit changedDrawing();
    emit mayNeedResize();
}

// Removes nothing itself but passes the request on, and touches no member after the signal.
void qtLayerEffect::deleteButtonClicked() {
    emit deleteEffect();
}

// Records undo on the document directly instead of sending aboutToChange, and does so before the
// key is set or removed. Without a document no undo is recorded and the key goes to frame 0.
void qtLayerEffect::keyframeToggled() {
    if (document) document->recordLayerEffectsUndo();
    effect->setKeyframe(currentFrame(), keyframeButton->checked != 0, {});
    emit changedFX();
    emit changedDrawing();
}

// Brings the rows in line with their parameters' hidden flags. A first pass only looks for a
// difference, so a call that changes nothing sends no mayNeedResize. Rows without a parameter are
// passed over, and their visibility stays as their own slots set it.
void qtLayerEffect::refreshVisibility() {
    bool differs = false;
    for (QWidget* widget : rows) {
        const QMParameter* p = static_cast<qtEffectWidget*>(widget)->parameter;
        if (!p) continue;
        if (p->hidden) std::fputs("found a hidden parameter\n", stdout);
        // isHidden() reports the row's own flag, not whether it is on screen, so the comparison
        // also holds while the panel itself is not shown.
        if (widget->isHidden() != p->hidden) differs = true;
    }
    if (!differs) return;
    std::fputs("visibility changed\n", stdout);
    for (QWidget* widget : rows)
        if (const QMParameter* p = static_cast<qtEffectWidget*>(widget)->parameter)
            widget->setHidden(p->hidden);
    emit mayNeedResize();
}

// Places the header buttons and stacks the visible rows, then fixes the panel's size to fit. It
// has to run again after a row is shown, hidden or changes height.
void qtLayerEffect::layoutForWidth(int w) {
    setFixedWidth(w);
    enableButton->move(0, 0);
    deleteButton->move(w - deleteButton->width(), 0);
    keyframeButton->move(deleteButton->x() - keyframeButton->width(), 0);
    // y is the bottom edge of what has been placed so far. With a header 20 high, a spacing of 4
    // and rows 24 and 30 high, the rows land at 24 and 52 and the panel becomes 82 high.
    int y = enableButton->height();
    for (QWidget* widget : rows) {
        // A hidden row takes up neither height nor spacing.
        if (widget->isHidden()) continue;
        auto* row = static_cast<qtEffectWidget*>(widget);
        // Comes before height() is read below, because a row's height can depend on the width it
        // is given.
        row->layoutForWidth(w - rowIndent);
        row->move(rowIndent, y + rowSpacing);
        y += rowSpacing + row->height();
    }
    setFixedHeight(y);
}

void qtLayerEffect::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!effect) return;
    QPainter painter(this);
    // The title starts right of the enable button, and its width is measured up to the delete
    // button; a longer name is shortened with an ellipsis.
    const int left = enableButton->x() + enableButton->width() + titleGap;
    const QRect box(left, 0, deleteButton->x() - 1 - left, enableButton->height());
    const QString name = QString::fromUtf8(effect->getName());
    painter.setPen(kTitleColor);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(name, Qt::ElideRight, box.width()));
}

// Hand-made rows.

void qtLayerEffect::addInputRow(const QString& caption, const QMArray<int>& ids,
                                const QMArray<QString>& texts) {
    auto* row = new qtEffectWidgetInput(this, caption, ids, texts);
    // ids and texts run parallel to the row's line edits, and the loop stops at the shorter of
    // edits and ids.
    for (int i = 0; i < row->lineEdits.count && i < ids.count; ++i) {
        // textEdited fires for typing only, not for setText, so filling a field from code does not
        // count as an edit.
        connect(row->lineEdits[i], &QLineEdit::textEdited, this,
                &qtLayerEffect::widgetLineEditChanged);
        registerControl(row->lineEdits[i], ids[i]);
    }
    appendRow(row);
}

void qtLayerEffect::addDropdownRow(const QString& caption, const QMArray<QMString>& items,
                                   int index, int id) {
    auto* row = new qtEffectWidgetDropdown(this, caption);
    // Items and index are set before the signal is connected. Adding the first item to an empty
    // combo box moves its index from -1 to 0, which would otherwise write 0 into the effect and
    // report an edit.
    for (const QMString& item : items) row->comboBox->addItem(QString::fromUtf8(item.c_str()));
    row->comboBox->setCurrentIndex(index);
    connect(row->comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &qtLayerEffect::widgetChoiceChanged);
    registerControl(row->comboBox, id);
    appendRow(row);
}

void qtLayerEffect::addTextEditRow(const QString& text) {
    auto* row = new qtEffectWidgetTextEdit(this, text);
    // QPlainTextEdit has no counterpart to textEdited, and textChanged also fires for changes made
    // by code. The initial text is therefore handed to the constructor, before this connection
    // exists.
    connect(row->textEdit, &QPlainTextEdit::textChanged, this,
            &qtLayerEffect::widgetLineEditChanged);
    registerControl(row->textEdit, EFFECT_ID_TEXT_DISPLAY_TEXT);
    appendRow(row);
}

// The list edits colours that belong to a plain member, so the slots fetch them back with
// getColors(). The row is returned unregistered: the text effect registers it under an id, while
// the legacy effect finds its lists by position.
qtEffectWidgetColorList* qtLayerEffect::addMemberColorList(const QMArray<QMRGBColor>& colors,
                                                           bool editable) {
    auto* row = new qtEffectWidgetColorList(this, colors, document, editable);
    connect(row, &qtEffectWidgetColorList::mayNeedResize, this, &qtLayerEffect::mayNeedResize);
    connect(row, &qtEffectWidgetColorList::requestColorPicker, this,
            &qtLayerEffect::requestColorPicker);
    connect(row, &qtEffectWidgetColorList::aboutToChange, this, &qtLayerEffect::aboutToChange);
    connect(row, &qtEffectWidgetColorList::colorsChanged, this,
            &qtLayerEffect::widgetColorsChanged);
    connect(row, &qtEffectWidgetColorList::colorAdded, this, &qtLayerEffect::widgetColorAdded);
    connect(row, &qtEffectWidgetColorList::colorDeleted, this, &qtLayerEffect::widgetColorDeleted);
    appendRow(row);
    return row;
}

void qtLayerEffect::addMemberSlider(const QString& caption, int id, float value, float maximum) {
    auto* row = new qtEffectWidgetSlider(this, caption);
    // Range and value are set before the connections are made, so setting up the row cannot look
    // like an edit.
    row->slider->setRange(0.0f, maximum);
    row->slider->setValue(value);
    connect(row, &qtEffectWidgetSlider::editingStarted, this, &qtLayerEffect::aboutToChange);
    connect(row, &qtEffectWidgetSlider::sliderChanged, this, &qtLayerEffect::widgetSliderChanged);
    registerControl(row, id);
    appendRow(row);
}

void qtLayerEffect::addOpacitySlider(float value) {
    addMemberSlider(tr("Opacity"), kIdTextOpacity, value, 1.0f);
}

void qtLayerEffect::addAntiAliasingCheckmark(bool checked) {
    auto* row = new qtEffectWidgetCheckmark(this, tr("Enable Anti-Aliasing"), checked);
    // Both connections use the same signal, and Qt calls slots in the order they were connected.
    // aboutToChange therefore goes out while the member still holds its old value; swapping the
    // two lines would break that.
    connect(row, &qtEffectWidgetCheckmark::checkToggled, this, &qtLayerEffect::aboutToChange);
    connect(row, &qtEffectWidgetCheckmark::checkToggled, this, &qtLayerEffect::widgetCheckToggled);
    registerControl(row, kIdAntiAliasing);
    appendRow(row);
}

// Walks kParticleRows and fills each control from the matching setting. The cast relies on the
// constructor having tested the effect type.
void qtLayerEffect::addParticleRows() {
    auto* particles = static_cast<ImageEffectParticles*>(effect);
    ParticleSettings& settings = *particles;
    for (const ParticleRow& r : kParticleRows) {
        const QString caption = QString::fromUtf8(r.caption);
        switch (r.kind) {
        case P_LABEL:
            appendRow(new qtEffectWidgetLabel(this, caption));
            break;
        case P_DROPDOWN:
            addDropdownRow(caption, particleTypeNames(), settings.pParticleType, r.id);
            break;
        case P_INPUT: {
            QMArray<int> ids;
            ids.append(r.id);
            QMArray<QString> texts;
            // Id 1, for example, finds pNumParticles and shows a whole number; id 3 gets null from
            // particleInt and shows the float pSpeed.
            if (int ParticleSettings::*member = particleInt(r.id))
                texts.append(memberText(settings.*member));
            else
                texts.append(memberText(settings.*particleFloat(r.id)));
            addInputRow(caption, ids, texts);
            break;
        }
        case P_SLIDER:
            // Sliders run from 0 to 1, except the opacity start range, which runs to 2.
            addMemberSlider(caption, r.id, settings.*particleFloat(r.id),
                            r.id == kIdOpacityStartRange ? 2.0f : 1.0f);
            break;
        case P_ANGLE: {
            auto* row = new qtEffectWidgetAngle(this, caption, settings.pDirection, true);
            connect(row, &qtEffectWidgetAngle::editingStarted, this, &qtLayerEffect::aboutToChange);
            connect(row, &qtEffectWidgetAngle::valueChanged, this,
                    &qtLayerEffect::widgetAngleChanged);
            registerControl(row, r.id);
            appendRow(row);
            break;
        }
        }
    }
}

// Builds the text panel from the effect's members. The combo boxes store their index, so alignment
// and fontIndex must follow the order of the name lists the effect returns.
void qtLayerEffect::addTextRows() {
    auto* text = static_cast<ImageEffectText*>(effect);
    QMArray<QMRGBColor> colour;
    colour.append(text->getColor255());
    registerControl(addMemberColorList(colour, false), kIdTextColor);
    addTextEditRow(QString::fromStdString(text->getDisplayText()));
    addDropdownRow(tr("Alignment"), text->getAlignmentNames(), text->alignment, kIdAlignment);
    addDropdownRow(tr("Font"), text->getFontNames(), text->fontIndex, kIdFont);
    QMArray<int> ids;
    ids.append(kIdFontSize);
    QMArray<QString> texts;
    texts.append(memberText(text->fontSize));
    addInputRow(tr("Font Size"), ids, texts);
    ids[0] = kIdLineHeight;
    texts[0] = memberText(text->lineHeight);
    addInputRow(tr("Line Height"), ids, texts);
    addOpacitySlider(text->opacity);
    addAntiAliasingCheckmark(text->antiAliasing);
}

// Adds exactly three rows: main colours at 0, the checkmark at 1, remap colours at 2. Other
// methods use these positions, so no row may come before them or between them.
void qtLayerEffect::addLegacyPaletteRows() {
    auto* legacy = static_cast<ImageEffectRestrictPaletteLegacy*>(effect);
    addMemberColorList(legacy->maincolors, true);
    auto* remap = new qtEffectWidgetCheckmark(this, tr("Remap Colors"), legacy->doremap);
    connect(remap, &qtEffectWidgetCheckmark::checkToggled, this, &qtLayerEffect::aboutToChange);
    connect(remap, &qtEffectWidgetCheckmark::checkToggled, this,
            &qtLayerEffect::widgetCheckToggled);
    appendRow(remap);
    // Hidden after it was appended, since appendRow shows each row. The hidden list stays in use:
    // adds and deletes are still mirrored into it.
    addMemberColorList(legacy->remapcolors, true)->setHidden(!legacy->doremap);
}

// Doubles as a type test for the slots, because it returns null for other effects. The argument
// must be 0 or 2: row 1 is a checkmark, and the cast does not check.
qtEffectWidgetColorList* qtLayerEffect::legacyList(int row) const {
    if (effect->getType() != EFFECT_RESTRICT_PALETTE_LEGACY || rows.size() < 3) return nullptr;
    return static_cast<qtEffectWidgetColorList*>(rows[std::size_t(row)]);
}

// Requires that legacyList has been found non-null, since both results are used untested. It
// writes both members whichever list changed.
void qtLayerEffect::writeLegacyMembers() {
    auto* legacy = static_cast<ImageEffectRestrictPaletteLegacy*>(effect);
    legacy->maincolors = legacyList(0)->getColors();
    legacy->remapcolors = legacyList(2)->getColors();
}

// Serves the line edits and the multi-line text edit alike. For the text edit field is null and
// text stays empty, so its contents are read separately below.
void qtLayerEffect::widgetLineEditChanged() {
    std::fputs("\nwidgetLineEditChanged", stdout);
    emit aboutToChange();
    const int id = senderId();
    auto* field = qobject_cast<QLineEdit*>(sender());
    const QString text = field ? field->text() : QString();
    if (effect->getType() == EFFECT_TEXT) {
        auto* textEffect = static_cast<ImageEffectText*>(effect);
        // An empty or non-numeric entry becomes 0 here, unlike the particle fields, which ignore
        // empty text.
        if (id == kIdFontSize) textEffect->fontSize = float(typedNumber(text));
        if (id == kIdLineHeight) textEffect->lineHeight = float(typedNumber(text));
        if (id == EFFECT_ID_TEXT_DISPLAY_TEXT) {
            std::fputs("\nEFFECT_ID_TEXT_DISPLAY_TEXT", stdout);
            if (auto* edit = qobject_cast<QPlainTextEdit*>(sender()))
                textEffect->setDisplayText(edit->toPlainText().toStdString());
        }
    }
    if (effect->getType() == EFFECT_PARTICLES) {
        // While a particle field is empty, as when the user clears it to type a new number, the
        // setting keeps its last value and no redraw is requested.
        if (text.isEmpty()) return;
        ParticleSettings& settings = *static_cast<ImageEffectParticles*>(effect);
        const double value = typedNumber(text);
        // typedNumber limits the value to the float range, which is far wider than int, so the
        // conversion goes through a helper instead of a plain cast.
        if (int ParticleSettings::*member = particleInt(id))
            settings.*member = checked::truncToInt(value);
        else if (float ParticleSettings::*member = particleFloat(id))
            settings.*member = float(value);
    }
    emit changedDrawing();
}

// When aboutToChange goes out, the combo box already shows the new choice but the effect still
// holds the old index. Each case tests the effect type before its cast.
void qtLayerEffect::widgetChoiceChanged(int) {
    emit aboutToChange();
    auto* combo = qobject_cast<QComboBox*>(sender());
    const int index = combo ? combo->currentIndex() : 0;
    switch (senderId()) {
    case kIdParticleType:
        if (effect->getType() == EFFECT_PARTICLES)
            static_cast<ImageEffectParticles*>(effect)->pParticleType = index;
        break;
    case kIdAlignment:
        if (effect->getType() == EFFECT_TEXT)
            static_cast<ImageEffectText*>(effect)->alignment = index;
        break;
    case kIdFont:
        if (effect->getType() == EFFECT_TEXT)
            static_cast<ImageEffectText*>(effect)->fontIndex = index;
        break;
    default:
        break;
    }
    emit changedDrawing();
}

// Sends no aboutToChange, because the row's editingStarted is already forwarded as that signal.
void qtLayerEffect::widgetSliderChanged() {
    auto* row = qobject_cast<qtEffectWidgetSlider*>(sender());
    const int id = senderId();
    if (row) {
        const float value = row->slider->value;
        if (id == kIdTextOpacity && effect->getType() == EFFECT_TEXT)
            static_cast<ImageEffectText*>(effect)->opacity = value;
        else if (effect->getType() == EFFECT_PARTICLES)
            if (float ParticleSettings::*member = particleFloat(id))
                static_cast<ImageEffectParticles*>(effect)->*member = value;
    }
    emit changedDrawing();
}

void qtLayerEffect::widgetAngleChanged() {
    auto* row = qobject_cast<qtEffectWidgetAngle*>(sender());
    if (!row || senderId() != kIdDirection || effect->getType() != EFFECT_PARTICLES) return;
    // The vertical axis is flipped between control and setting: a row direction of (0.6, 0.8) is
    // stored as (0.6, -0.8).
    static_cast<ImageEffectParticles*>(effect)->pDirection =
        Point2f{row->directionX, -row->directionY};
    emit changedDrawing();
}

void qtLayerEffect::widgetCheckToggled() {
    if (senderId() == kIdAntiAliasing && effect->getType() == EFFECT_TEXT) {
        if (auto* row = qobject_cast<qtEffectWidgetCheckmark*>(sender()))
            static_cast<ImageEffectText*>(effect)->antiAliasing = row->button->checked != 0;
        emit changedDrawing();
    }
    // Null for the text effect, so this part runs for the legacy palette only. The remap checkmark
    // has no registered id and is reached as row 1.
    if (qtEffectWidgetColorList* remapList = legacyList(2)) {
        auto* legacy = static_cast<ImageEffectRestrictPaletteLegacy*>(effect);
        legacy->doremap = static_cast<qtEffectWidgetCheckmark*>(rows[1])->button->checked != 0;
        // Turning the remap on takes the colours from its list; turning it off leaves the stored
        // colours alone and only hides the list.
        if (legacy->doremap) legacy->remapcolors = remapList->getColors();
        remapList->setHidden(!legacy->doremap);
        emit mayNeedResize();
        emit changedDrawing();
    }
}

void qtLayerEffect::widgetColorsChanged() {
    // The registered id belongs to the text colour list, which is what permits the unchecked cast
    // of the sender below.
    if (senderId() == kIdTextColor && effect->getType() == EFFECT_TEXT) {
        auto* list = static_cast<qtEffectWidgetColorList*>(sender());
        const QMArray<QMRGBColor> colors = list->getColors();
        // An empty list leaves the old colour in place. Channels are scaled from 0–255 to 0–1, so
        // 51 becomes 0.2; the last component is fixed at 1.0, as opacity has its own slider.
        if (colors.count > 0)
            static_cast<ImageEffectText*>(effect)->color =
                QMDoubleColor{colors[0].r / 255.0, colors[0].g / 255.0, colors[0].b / 255.0, 1.0};
    }
    if (legacyList(0)) writeLegacyMembers();
    emit changedDrawing();
}

// A legacy list's add or delete is mirrored into the other list, and both members are written
// again: colorsChanged came before the mirror, and the effect remaps only equal-length lists.
void qtLayerEffect::widgetColorAdded(int which) {
    qtEffectWidgetColorList* main = legacyList(0);
    qtEffectWidgetColorList* remap = legacyList(2);
    if (!main) return;
    qtEffectWidgetColorList* from = sender() == main ? main : remap;
    qtEffectWidgetColorList* to = from == main ? remap : main;
    const QMArray<QMRGBColor> colors = from->getColors();
    // The same colour goes in at the same index, so entries stay paired and a new pair starts out
    // with equal colours. Adding at index 2 of one list inserts at index 2 of the other, which
    // relies on both having had equal length before.
    if (which >= 0 && which < colors.count) to->insertColor(colors[which], which);
    writeLegacyMembers();
    emit mayNeedResize();
    emit changedDrawing();
}

void qtLayerEffect::widgetColorDeleted(int which) {
    qtEffectWidgetColorList* main = legacyList(0);
    qtEffectWidgetColorList* remap = legacyList(2);
    if (!main) return;
    qtEffectWidgetColorList* to = sender() == main ? remap : main;
    // The entry is already gone from the sender's list, so the index is checked against the other
    // list, which still holds its partner.
    if (which >= 0 && which < to->count()) to->removeColorAt(which);
    writeLegacyMembers();
    emit mayNeedResize();
    emit changedDrawing();
}
