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

namespace {

constexpr int kFieldHeight = 26;
constexpr int kDoubleDigits = 6;

} // namespace

qtEffectWidgetInput::qtEffectWidgetInput(QWidget* panel, const QString& caption,
                                         const QMArray<int>& ids, const QMArray<QString>& texts)
    : qtEffectWidget(panel, nullptr) {
    for (int i = 0; i < ids.count; ++i) {
        QLineEdit* edit = addField(i < texts.count ? texts[i] : QString());
        connect(edit, &QLineEdit::editingFinished, this, [this, i] { emit inputChanged(i); });
    }
    label = createRowLabel(this, caption);
}

qtEffectWidgetInput::qtEffectWidgetInput(QWidget* parent, QMParameter* number)
    : qtEffectWidget(parent, number) {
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
    lineEdits.append(edit);
    return edit;
}

QString qtEffectWidgetInput::valueText() const {
    if (parameter->myType == QMParameter::TYPE_INT) return QString::number(parameter->getInt());
    return QString::number(parameter->getDouble(), 'g', kDoubleDigits);
}

void qtEffectWidgetInput::fieldEdited() {
    QLineEdit* edit = lineEdits[0];
    QString text = edit->text();
    const bool isInt = parameter->myType == QMParameter::TYPE_INT;
    int position = 0;
    QValidator::State state;
    if (isInt) {
        const IntWithLimits& range = parameter->getIntRange();
        QIntValidator validator;
        validator.setLocale(numberLocale());
        if (range.hasMin) validator.setBottom(range.min);
        if (range.hasMax) validator.setTop(range.max);
        state = validator.validate(text, position);
        if (state == QValidator::Acceptable) {
            bool parsed = false;
            const int value = text.toInt(&parsed, 10);
            if (parsed) {
                if (value != parameter->getInt()) {
                    emit aboutToChange();
                    parameter->setInt(value);
                    emit inputChanged(0);
                }
                return;
            }
        }
    } else {
        const DoubleWithLimits& range = parameter->getDoubleRange();
        QDoubleValidator validator;
        validator.setLocale(numberLocale());
        if (range.hasMin) validator.setBottom(range.min);
        if (range.hasMax) validator.setTop(range.max);
        state = validator.validate(text, position);
        if (state == QValidator::Acceptable) {
            bool parsed = false;
            const double value = text.toDouble(&parsed);
            if (parsed && std::isfinite(value)) {
                if (value != parameter->getDouble()) {
                    emit aboutToChange();
                    parameter->setDouble(value);
                    emit inputChanged(0);
                }
                return;
            }
        }
    }

    bool parsed = false;
    const double typed = edit->text().toDouble(&parsed);
    // Qt reads "nan" and "inf" as numbers; effects would later cast or loop on them.
    if (!parsed || !std::isfinite(typed)) {
        edit->setText(valueText());
        return;
    }
    emit aboutToChange();
    if (isInt) {
        const IntWithLimits& range = parameter->getIntRange();
        int value = checked::truncToInt(typed);
        if (range.hasMin && value < range.min) value = range.min;
        if (range.hasMax && value > range.max) value = range.max;
        parameter->setInt(value);
    } else {
        const DoubleWithLimits& range = parameter->getDoubleRange();
        double value = typed;
        if (range.hasMin && value < range.min) value = range.min;
        if (range.hasMax && value > range.max) value = range.max;
        parameter->setDouble(value);
    }
    edit->setText(valueText());
    emit inputChanged(0);
}

void qtEffectWidgetInput::layoutForWidth(int width) {
    LabelledRowSpec spec;
    spec.spacing = spacing;
    spec.maxFieldsWidth = maxFieldsWidth;
    spec.fieldHeight = kFieldHeight;
    layoutLabelledRow(this, width, label, {lineEdits.begin(), lineEdits.end()}, spec);
}
