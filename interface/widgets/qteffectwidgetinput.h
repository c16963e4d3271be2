// The number-field row of an integer or real setting. Typed text that the bounds accept is
// written as typed; a number outside them is clamped and shown clamped; anything else (letters,
// "nan", "inf") puts the parameter's value back into the field.
#pragma once

#include "interface/widgets/qteffectwidget.h"
#include "std_core/data/qmarray.h"

class QLabel;
class QLineEdit;

class qtEffectWidgetInput : public qtEffectWidget {
    Q_OBJECT
public:
    // Free: one field per id showing the text of the same index; field i's editingFinished
    // emits inputChanged(i). Owners that need each keystroke connect textEdited themselves.
    qtEffectWidgetInput(QWidget* panel, const QString& caption, const QMArray<int>& ids,
                        const QMArray<QString>& texts);
    // A TYPE_INT or TYPE_DOUBLE parameter, in one field.
    qtEffectWidgetInput(QWidget* parent, QMParameter* number);

    void layoutForWidth(int width) override;

    int spacing = 6;
    int maxFieldsWidth = 130;
    QMArray<QLineEdit*> lineEdits;
    QLabel* label = nullptr;

signals:
    void aboutToChange();
    void inputChanged(int index);

private:
    QLineEdit* addField(const QString& text);
    void fieldEdited();
    // Range is the parameter's IntWithLimits or DoubleWithLimits, write its setter.
    template <typename Validator, typename Range, typename Write>
    void finishEntry(const Range& range, Write write);
    // The parameter's value in the field's format.
    QString valueText() const;
};
