/*
 * Builds a caption with one or more line edits and, in a parameter row, carries a finished entry
 * into the parameter. fieldEdited picks the integer or real case, and finishEntry then writes,
 * clamps or restores through valueText. A write stands between aboutToChange and inputChanged, so
 * a listener can still read the old value at the first signal. A free row has no parameter and
 * only reports which field was finished.
 */
#include "interface/widgets/qteffectwidgetinput.h"

#include "interface/widgets/lineedit.h"
#include "interface/widgets/qtstackablewidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/qmassert.h"
#include "std_core/data/qmparameter.h"
#include "std_core/qt/process.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <type_traits>

namespace {

constexpr int kFieldHeight = 26;
constexpr int kDoubleDigits = 6;

} // namespace

qtEffectWidgetInput::qtEffectWidgetInput(QWidget* panel, const QString& caption,
                                         const QMArray<int>& ids, const QMArray<QString>& texts)
    : qtEffectWidget(panel, nullptr) {
    // Just the number of ids is used: it sets how many fields there are. A field beyond the end of
    // texts starts empty, and each lambda holds its own copy of i, which is the index it reports.
    for (int i = 0; i < ids.count; ++i) {
        QLineEdit* edit = addField(i < texts.count ? texts[i] : QString());
        connect(edit, &QLineEdit::editingFinished, this, [this, i] { emit inputChanged(i); });
    }
    label = createRowLabel(this, caption);
}

qtEffectWidgetInput::qtEffectWidgetInput(QWidget* parent, QMParameter* number)
    : qtEffectWidget(parent, number) {
    // fieldEdited and valueText treat whatever is not TYPE_INT as a real number, so another type
    // must not get past this point.
    QM_ASSERT(number->myType == QMParameter::TYPE_INT ||
              number->myType == QMParameter::TYPE_DOUBLE);
    QLineEdit* edit = addField(valueText());
    connect(edit, &QLineEdit::editingFinished, this, &qtEffectWidgetInput::fieldEdited);
    label = createRowLabel(this, parameterCaption(number));
}

QLineEdit* qtEffectWidgetInput::addField(const QString& text) {
    QLineEdit* edit = createLineEdit(this);
    edit->setText(text);
    // The height the layout measures; a new child's default would make the first layout taller.
    edit->resize(edit->width(), kFieldHeight);
    // The append order is the index that inputChanged reports and the order in which the layout
    // receives the fields.
    lineEdits.append(edit);
    return edit;
}

QString qtEffectWidgetInput::valueText() const {
    if (parameter->myType == QMParameter::TYPE_INT) return QString::number(parameter->getInt());
    return QString::number(parameter->getDouble(), 'g', kDoubleDigits);
}

void qtEffectWidgetInput::fieldEdited() {
    if (parameter->myType == QMParameter::TYPE_INT)
        finishEntry<QIntValidator>(parameter->getIntRange(),
                                   [this](int v) { parameter->setInt(v); });
    else
        finishEntry<QDoubleValidator>(parameter->getDoubleRange(),
                                      [this](double v) { parameter->setDouble(v); });
}

template <typename Validator, typename Range, typename Write>
void qtEffectWidgetInput::finishEntry(const Range& range, Write write) {
    using Value = decltype(Range::value);
    QLineEdit* edit = lineEdits[0];
    QString text = edit->text();
    // The validator stays local to this call. Attached to the edit, it would hold back
    // editingFinished for text it does not accept, and a number outside the limits would never
    // reach the clamp below.
    Validator validator;
    validator.setLocale(numberLocale());
    if (range.hasMin) validator.setBottom(range.min);
    if (range.hasMax) validator.setTop(range.max);
    int position = 0;
    if (validator.validate(text, position) == QValidator::Acceptable) {
        bool parsed = false;
        Value value;
        if constexpr (std::is_same_v<Value, int>)
            value = text.toInt(&parsed, 10);
        else
            value = text.toDouble(&parsed);
        if (parsed && std::isfinite(double(value))) {
            // Finishing the field without changing the number emits nothing, so no undo step
            // starts for it.
            if (value != range.value) {
                emit aboutToChange();
                write(value);
                emit inputChanged(0);
            }
            return;
        }
    }
    // Text that is out of range or not a plain number of the type gets a second reading as a real.
    // With limits 0 to 100, a typed 250 fails the validator, parses here, is clamped to 100, and
    // the field then shows 100.
    bool parsed = false;
    const double typed = edit->text().toDouble(&parsed);
    // Qt reads "nan" and "inf" as numbers; effects would later cast or loop on them.
    if (!parsed || !std::isfinite(typed)) {
        edit->setText(valueText());
        return;
    }
    Value value;
    if constexpr (std::is_same_v<Value, int>)
        value = checked::truncToInt(typed);
    else
        value = typed;
    if (range.hasMin && value < range.min) value = range.min;
    if (range.hasMax && value > range.max) value = range.max;
    emit aboutToChange();
    write(value);
    edit->setText(valueText());
    emit inputChanged(0);
}

void qtEffectWidgetInput::layoutForWidth(int width) {
    LabelledRowSettings settings;
    settings.spacing = spacing;
    settings.maxFieldsWidth = maxFieldsWidth;
    settings.fieldHeight = kFieldHeight;
    layoutLabelledRow(this, width, label, {lineEdits.begin(), lineEdits.end()}, settings);
}
