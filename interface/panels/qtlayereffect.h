// qtLayerEffect: the panel of one effect of the current layer: an enable check, the name, a
// keyframe toggle and a delete button over one row per setting. Rows edit the keyframe in force
// at the document's current frame; the particles, text and legacy palette effects keep their
// settings in plain members and get hand-made rows that write those members directly.
#pragma once

#include "interface/widgets/qmrgbcolormetatype.h"
#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmcolor.h"

#include <QString>
#include <QWidget>

#include <vector>

class Document;
class ImageEffect;
class QMParameter;
class qtEffectWidget;
class qtEffectWidgetColorList;
class qtImageButton;

// The members that hand-made rows edit. Ids not named here are plain numbers (see the table in
// qtlayereffect.cpp).
constexpr int EFFECT_ID_TEXT_DISPLAY_TEXT = 32;

// The row class a parameter of this type and display hint gets; ROW_NONE for types that have
// no row.
enum EffectRowKind {
    EFFECT_ROW_NONE = 0,
    EFFECT_ROW_COLOR_LIST,
    EFFECT_ROW_DROPDOWN,
    EFFECT_ROW_CHECKMARK,
    EFFECT_ROW_ANGLE,
    EFFECT_ROW_SLIDER,
    EFFECT_ROW_INPUT,
};
EffectRowKind effectRowKind(int parameterType, int displayHint);

struct EffectRowId {
    QObject* control = nullptr;
    int id = 0;
};

class qtLayerEffect : public QWidget {
    Q_OBJECT
public:
    qtLayerEffect(QWidget* parent, ImageEffect* effect, Document* document);

    void layoutForWidth(int width);
    // Blocks the signals of every row and of the controls inside them. The window calls it
    // before it retires the panel: the rows point into keyframes that may have changed, and
    // detaching the panel moves the focus, which would make a focused field commit its text.
    void silenceRows();

    int titleGap = 10;
    int rowIndent = 24;
    int rowSpacing = 6;
    qtImageButton* enableButton = nullptr;
    qtImageButton* deleteButton = nullptr;
    qtImageButton* keyframeButton = nullptr;
    ImageEffect* effect = nullptr; // owned by the layer
    std::vector<QWidget*> rows;    // every row, in creation order; all are qtEffectWidget
    QMArray<EffectRowId> rowIds;   // which control of a hand-made row edits which member
    Document* document = nullptr;  // not owned; may be null

signals:
    void changedDrawing();
    void mayNeedResize();
    void aboutToChange();
    void requestColorPicker(QWidget* caller, QMRGBColor startColor);
    void deleteEffect();
    void changedFX();

public slots:
    void enableButtonClicked();
    void deleteButtonClicked();
    void widgetLineEditChanged();
    void widgetChoiceChanged(int index);
    void widgetSliderChanged();
    void widgetColorAdded(int which);
    void widgetColorDeleted(int which);
    void widgetCheckToggled();
    void widgetAngleChanged();
    void widgetColorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int currentFrame() const;
    void keyframeToggled();
    void refreshVisibility();
    void addParameterRow(QMParameter* parameter);
    void appendRow(qtEffectWidget* row);
    void registerControl(QObject* control, int id);
    // The id of the first registered entry whose control is the sender, or 0.
    int senderId() const;

    void addParticleRows();
    void addTextRows();
    void addLegacyPaletteRows();
    void addInputRow(const QString& caption, const QMArray<int>& ids,
                     const QMArray<QString>& texts);
    void addDropdownRow(const QString& caption, const QMArray<QMString>& items, int index, int id);
    void addTextEditRow(const QString& text);
    qtEffectWidgetColorList* addMemberColorList(const QMArray<QMRGBColor>& colors, bool editable);
    void addOpacitySlider(float value);
    void addAntiAliasingCheckmark(bool checked);
    void addMemberSlider(const QString& caption, int id, float value, float maximum);
    // The legacy effect's lists, by their place in rows; null for other effects.
    qtEffectWidgetColorList* legacyList(int row) const;
    void writeLegacyMembers();
};
