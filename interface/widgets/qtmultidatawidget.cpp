/*
 * Turns MultiData records or integer parameters into a form of rows and writes the user's edits
 * back into them. The builders store each record's pointer beside its widgets in rows; a slot
 * finds its row through the sender, stores the new value and then emits dataEdited or paramEdited.
 * layoutRows places everything by hand and reads the section flags afresh each time, so folding a
 * section is a flipped flag followed by a new layout. The records are not copied and must stay
 * alive as long as the form uses them.
 */
#include "interface/widgets/qtmultidatawidget.h"

#include "interface/widgets/qtlineeditincrementfilter.h"
#include "std_core/data/multidata.h"
#include "std_core/data/qmassert.h"
#include "std_core/data/qmparameter.h"
#include "std_core/qt/dialogs.h"
#include "std_core/qt/process.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr int kLeftMargin = 10;
constexpr int kRightMargin = 10;
constexpr int kLabelColumnGap = 15;
constexpr int kMinimumFormWidth = 200;
constexpr int kLineHeight = 24;
constexpr int kComboHeight = 26;
constexpr int kButtonHeight = 30;
constexpr int kButtonRowHeight = 40;
constexpr int kButtonMinimumWidth = 100;
constexpr int kGapBeforeButtons = 10;
constexpr int kMinimumEditWidth = 50;
constexpr int kRowGap = 5;
constexpr int kDoubleDecimals = 3;
constexpr int kSectionArrowX = 10;
constexpr int kSectionArrowDy = 3;
// The main window's push-button padding leaves the arrow room left of the caption.
constexpr int kSectionButtonX = 14;
constexpr int kSectionButtonDy = -2;

QLabel* nameLabel(QWidget* form, const std::string& name) {
    auto* label = new QLabel(QString::fromStdString(name), form);
    label->adjustSize();
    return label;
}

// Takes ownership of the validator: it and the key filter become children of the edit and are
// destroyed with it. The filter emits editingFinished after a step, so Up and Down store their
// value through the same slot as typed text.
QLineEdit* numberEdit(QWidget* form, QValidator* validator, const QString& text) {
    auto* edit = new QLineEdit(form);
    edit->installEventFilter(new qtLineEditIncrementFilter(edit));
    validator->setParent(edit);
    validator->setLocale(numberLocale());
    edit->setValidator(validator);
    edit->setText(text);
    return edit;
}

// The height a word-wrapped label needs at its width. adjustSize would measure the label at its
// preferred width instead, and QLabel::heightForWidth overestimates under style sheets.
int wrappedTextHeight(const QLabel* label) {
    // The text gets the label's width less its contents margins and its own margin on both sides.
    // At width 200 with a margin of 2 and no contents margins, it wraps at 196, and 4 is added to
    // the measured height. A label narrower than its margins is measured at width 1, which keeps
    // the rectangle valid.
    const QMargins margins = label->contentsMargins();
    const int extra = 2 * label->margin();
    const int width = label->width() - margins.left() - margins.right() - extra;
    const QRect bounds =
        label->fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX / 2),
                                          Qt::TextWordWrap | label->alignment(), label->text());
    return bounds.height() + margins.top() + margins.bottom() + extra;
}

// An empty list shares nothing, so a row that belongs to no section is never hidden by a collapsed
// one.
bool sharesString(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& s : a)
        if (std::find(b.begin(), b.end(), s) != b.end()) return true;
    return false;
}

// A parameter row has no data and therefore counts as an ordinary row.
bool isButtonRow(const MultiDataRow& row) {
    return row.data && row.data->kind() == MultiData::MULTI_BUTTON;
}

// Keys of the collapsed sections; a header inside a collapsed section counts as collapsed too,
// so that nested sections stay consistent.
std::vector<std::string> collapsedKeys(const std::vector<MultiDataRow>& rows) {
    std::vector<std::string> keys;
    for (const MultiDataRow& row : rows)
        if (row.data && row.data->getSection() && !row.data->getSection()->expanded)
            appendUniqueString(keys, row.data->getSection()->section);
    bool grown = true;
    // Repeats until a pass adds nothing, because a nested header may be listed before the one that
    // contains it. If A is collapsed, B lies in A and C lies in B, with C listed before B, the
    // first pass adds B and the second adds C. It ends because a key is added at most once. The
    // inner headers' expanded flags are left alone, so opening A again shows B and C as they were.
    while (grown) {
        grown = false;
        for (const MultiDataRow& row : rows) {
            const MultiData::Section* section = row.data ? row.data->getSection() : nullptr;
            if (!section || !sharesString(row.data->sections, keys)) continue;
            if (std::find(keys.begin(), keys.end(), section->section) != keys.end()) continue;
            keys.push_back(section->section);
            grown = true;
        }
    }
    return keys;
}

} // namespace

void appendUniqueString(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

qtMultiDataWidget::qtMultiDataWidget(QWidget* parent, const std::vector<MultiData*>& list)
    : QWidget(parent) {
    buildMultiDataRows(list);
}

qtMultiDataWidget::qtMultiDataWidget(QWidget* parent) : QWidget(parent) {}

void qtMultiDataWidget::buildMultiDataRows(const std::vector<MultiData*>& list) {
    for (MultiData* data : list) {
        // A hidden record gets no row at all. The flag is read only while building, so changing it
        // later has no effect on this form.
        if (data->hidden) continue;
        MultiDataRow row;
        row.data = data;
        const MultiData::Kind kind = data->kind();
        // Buttons and section headers carry the name on the widget itself. Their label stays null,
        // which also keeps them out of the width of the label column.
        if (kind != MultiData::MULTI_BUTTON && kind != MultiData::MULTI_SECTION)
            row.label = nameLabel(this, data->name);
        switch (kind) {
        case MultiData::MULTI_SECTION: {
            auto* caption = new QPushButton(QString::fromStdString(data->name), this);
            caption->setStyleSheet(
                QStringLiteral("QPushButton { border: none; border-image: none; }"));
            // Sized now: the first layout places the caption's neighbours by its width.
            caption->adjustSize();
            auto* arrow = new QToolButton(this);
            arrow->setStyleSheet(QStringLiteral("QToolButton { border: 0px; }"));
            arrow->setArrowType(data->getSection()->expanded ? Qt::DownArrow : Qt::RightArrow);
            connect(arrow, &QToolButton::pressed, this, &qtMultiDataWidget::sectionHeaderToggled);
            connect(caption, &QPushButton::pressed, this, &qtMultiDataWidget::sectionHeaderToggled);
            // The order matters: layoutRows casts entry 0 to the arrow and takes entry 1 as the
            // caption. Both lead to the same slot, so either one folds the section.
            row.widgets = {arrow, caption};
            break;
        }
        case MultiData::MULTI_BUTTON: {
            auto* button = new QPushButton(QString::fromStdString(data->name), this);
            connect(button, &QPushButton::pressed, this, &qtMultiDataWidget::buttonIDPressed);
            row.widgets = {button};
            break;
        }
        case MultiData::MULTI_STRING_ARRAY: {
            auto* combo = new QComboBox(this);
            for (const std::string& item : data->getStringArray()->items)
                combo->addItem(QString::fromStdString(item));
            combo->setCurrentIndex(data->getStringArray()->index);
            // activated fires for a choice by the user and not for setCurrentIndex, so setting the
            // index from code is not reported as an edit.
            connect(combo, qOverload<int>(&QComboBox::activated), this,
                    &qtMultiDataWidget::stringArrayIndexChanged);
            row.widgets = {combo};
            break;
        }
        case MultiData::MULTI_STRING:
            // A text record is shown in a plain label, so it has no slot and is never written
            // back.
            row.widgets = {new QLabel(QString::fromStdString(data->getString()->text), this)};
            break;
        case MultiData::MULTI_INT: {
            const MultiData::Int& value = *data->getInt();
            QLineEdit* edit = numberEdit(this, new QIntValidator(value.min, value.max),
                                         QString::number(value.value));
            connect(edit, &QLineEdit::editingFinished, this,
                    &qtMultiDataWidget::intWithLimitsEdited);
            row.widgets = {edit};
            break;
        }
        case MultiData::MULTI_DOUBLE: {
            const MultiData::Double& value = *data->getDouble();
            QLineEdit* edit =
                numberEdit(this, new QDoubleValidator(value.min, value.max, kDoubleDecimals),
                           QString::number(value.value, 'g', 6));
            connect(edit, &QLineEdit::editingFinished, this,
                    &qtMultiDataWidget::doubleWithLimitsEdited);
            row.widgets = {edit};
            break;
        }
        }
        rows.push_back(row);
    }
    // Laid out once at the end, because the label column depends on the widest label of all rows.
    layoutRows();
}

// Unlike buildMultiDataRows, this does not lay the rows out; they get their places at the next
// layoutRows, for example from a resize.
void qtMultiDataWidget::buildParameterRows(const std::vector<QMParameter*>& list) {
    for (QMParameter* param : list) {
        if (param->hidden) continue;
        MultiDataRow row;
        row.param = param;
        row.label = nameLabel(this, param->label);
        if (param->myType != QMParameter::TYPE_INT) QM_ASSERT(false);
        const IntWithLimits& range = param->getIntRange();
        // A limit that is not set becomes the end of the int range, since the validator needs both
        // bounds.
        QLineEdit* edit = numberEdit(this,
                                     new QIntValidator(range.hasMin ? range.min : INT_MIN,
                                                       range.hasMax ? range.max : INT_MAX),
                                     QString::number(range.value));
        connect(edit, &QLineEdit::editingFinished, this, &qtMultiDataWidget::intWithLimitsEdited);
        row.widgets = {edit};
        rows.push_back(row);
    }
}

// Works only inside a slot that a row's widget has triggered; called in any other way, the slot
// gets nullptr here and returns without effect. The pointer leads into the rows vector, so it must
// not be kept across an append.
MultiDataRow* qtMultiDataWidget::rowOfSender() {
    QObject* source = sender();
    for (MultiDataRow& row : rows)
        if (std::find(row.widgets.begin(), row.widgets.end(), source) != row.widgets.end())
            return &row;
    return nullptr;
}

void qtMultiDataWidget::buttonIDPressed() {
    MultiDataRow* row = rowOfSender();
    if (!row || !row->data) return;
    // The callback runs before the signal, so listeners to dataEdited see what it has done. A
    // button without a callback still emits the signal.
    if (MultiData::Button* button = row->data->getButton(); button && button->callback)
        button->callback();
    emit dataEdited(row->data);
}

void qtMultiDataWidget::intWithLimitsEdited() {
    MultiDataRow* row = rowOfSender();
    auto* edit = row ? qobject_cast<QLineEdit*>(row->widgets.front()) : nullptr;
    // Serves record rows and parameter rows alike. Text the validator does not accept leaves the
    // stored value as it was and emits nothing.
    if (!edit || !edit->hasAcceptableInput()) return;
    bool parsed = false;
    const int value = edit->text().toInt(&parsed);
    if (!parsed) return;
    if (row->data) {
        if (MultiData::Int* record = row->data->getInt()) {
            record->value = value;
            emit dataEdited(row->data);
        }
    } else if (row->param) {
        row->param->setInt(value);
        emit paramEdited(row->param);
    }
}

void qtMultiDataWidget::doubleWithLimitsEdited() {
    MultiDataRow* row = rowOfSender();
    auto* edit = row ? qobject_cast<QLineEdit*>(row->widgets.front()) : nullptr;
    MultiData::Double* record = row && row->data ? row->data->getDouble() : nullptr;
    // The validator has accepted the text, so it is a finite number within the range.
    if (!edit || !record || !edit->hasAcceptableInput()) return;
    bool parsed = false;
    const double value = edit->text().toDouble(&parsed);
    if (!parsed) return;
    record->value = value;
    emit dataEdited(row->data);
}

void qtMultiDataWidget::stringArrayIndexChanged(int newIndex) {
    MultiDataRow* row = rowOfSender();
    MultiData::StringArray* record = row && row->data ? row->data->getStringArray() : nullptr;
    if (!record) return;
    // The combo box was filled in the order of items, so its index is valid for the record as it
    // stands.
    record->index = newIndex;
    emit dataEdited(row->data);
}

void qtMultiDataWidget::sectionHeaderToggled() {
    MultiDataRow* row = rowOfSender();
    MultiData::Section* section = row && row->data ? row->data->getSection() : nullptr;
    if (!section) return;
    std::printf("\nsectionHeaderToggled\n");
    section->expanded = !section->expanded;
    // The new layout also turns the arrow. It runs before the signal, so a listener already finds
    // the form's new minimum size.
    layoutRows();
    emit dataEdited(row->data);
}

void qtMultiDataWidget::resizeEvent(QResizeEvent*) {
    // Edits and texts stretch to the form's width, buttons are centred in it, and a wrapped text
    // changes its height with it, so a new size needs a full layout.
    layoutRows();
}

void qtMultiDataWidget::paintEvent(QPaintEvent*) {
    // A plain QWidget subclass draws its style-sheet background only when asked to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Walks the rows from top to bottom with y as the top of the next visible one. Hidden rows take no
// space, and the final y becomes the minimum height. It can be repeated at any time, since
// positions are computed anew from the rows and the current width.
void qtMultiDataWidget::layoutRows() {
    int labelColumn = 0;
    // Labels in collapsed sections count as well, so the controls do not shift sideways when a
    // section is folded. With a widest label of 80 the column starts at 95; the label spans 10 to
    // 90, which leaves 5 between them.
    for (const MultiDataRow& row : rows)
        if (row.label) labelColumn = std::max(labelColumn, row.label->width() + kLabelColumnGap);
    const std::vector<std::string> collapsed = collapsedKeys(rows);

    int y = 0;
    int minimumWidth = kMinimumFormWidth;
    const MultiDataRow* previous = nullptr;
    for (MultiDataRow& row : rows) {
        // A header is tested against the sections it lies in, not against its own key, so a
        // collapsed section keeps its header visible to be opened again.
        const bool hidden = row.data && sharesString(row.data->sections, collapsed);
        const MultiData::Section* section = row.data ? row.data->getSection() : nullptr;
        int x = kLeftMargin;
        if (section && !hidden) {
            auto* arrow = static_cast<QToolButton*>(row.widgets[0]);
            arrow->adjustSize();
            arrow->setArrowType(section->expanded ? Qt::DownArrow : Qt::RightArrow);
            arrow->move(kSectionArrowX, y + kSectionArrowDy);
            row.widgets[1]->move(kSectionButtonX, y + kSectionButtonDy);
            x = row.widgets[1]->width() + kSectionButtonX;
        }
        int ly = 0;
        if (row.label) {
            row.label->setVisible(!hidden);
            if (!hidden) {
                // Centres the caption in the line: a label 16 high moves down by 4. A text row
                // below uses the same offset, so its first line stands level with the caption.
                ly = (kLineHeight - row.label->height()) / 2;
                row.label->move(x, y + ly);
            }
        }
        for (QWidget* widget : row.widgets) widget->setVisible(!hidden);
        if (hidden) continue;

        int rowHeight = kLineHeight;
        QWidget* control = row.widgets.front();
        // A parameter row has no record and is laid out as an integer field.
        const MultiData::Kind kind = row.data ? row.data->kind() : MultiData::MULTI_INT;
        if (kind == MultiData::MULTI_STRING_ARRAY) {
            control->adjustSize();
            control->setFixedHeight(kComboHeight);
            control->move(labelColumn, y);
            rowHeight = kComboHeight;
        } else if (kind == MultiData::MULTI_STRING) {
            auto* text = static_cast<QLabel*>(control);
            // The steps depend on each other: the width is computed from the new x, and the
            // wrapped height is measured at that width. In a form 300 wide with the column at 95,
            // the text gets 300 - 95 - 10 = 195.
            text->move(labelColumn, y + ly);
            text->setFixedWidth(width() - text->x() - kRightMargin);
            text->setWordWrap(true);
            text->setFixedHeight(wrappedTextHeight(text));
            rowHeight = std::max(kLineHeight, ly + text->height());
        } else if (kind == MultiData::MULTI_INT || kind == MultiData::MULTI_DOUBLE) {
            control->setFixedHeight(kLineHeight);
            control->move(labelColumn, y);
            control->setFixedWidth(
                std::max(kMinimumEditWidth, width() - control->x() - kRightMargin));
        } else if (kind == MultiData::MULTI_BUTTON) {
            // The extra gap separates a button from a preceding row of another kind. A button at
            // the top or directly after another button gets none, and previous is the last visible
            // row, since hidden rows have already been skipped.
            if (previous && !isButtonRow(*previous)) y += kGapBeforeButtons;
            // Re-applied so that a style sheet set on the form since is taken into account.
            control->setStyleSheet(control->styleSheet());
            // The minimum is set before adjustSize so that a short caption still gives a button
            // 100 wide, and the centring below needs the final width.
            control->setMinimumWidth(kButtonMinimumWidth);
            control->adjustSize();
            control->setFixedHeight(kButtonHeight);
            control->move((width() - control->width()) / 2, y);
            rowHeight = kButtonRowHeight;
        }
        // QRect::right() is the last column inside the widget, one less than its edge, hence the
        // added 1. A control at 95 with width 50 needs 95 + 50 + 10 = 155, which the form's
        // minimum of 200 already covers.
        minimumWidth =
            std::max(minimumWidth, row.widgets.back()->geometry().right() + 1 + kRightMargin);
        previous = &row;
        y += rowHeight + kRowGap;
    }
    setMinimumHeight(y);
    setMinimumWidth(minimumWidth);
}

int qtMultiDataWidget::runParameterDialog(MultiData* row, QWidget* parent) {
    return runMultiDataDialog({row}, parent);
}

int qtMultiDataWidget::runMultiDataDialog(const std::vector<MultiData*>& list, QWidget* parent) {
    // The slots write into the records while the dialog is open, and its result is only passed on
    // to the caller. If the form is destroyed together with the dialog, the QPointer turns null
    // and the delete below does nothing; otherwise the form is deleted there.
    QPointer<qtMultiDataWidget> form = new qtMultiDataWidget(parent, list);
    form->adjustSize();
    const int result = execOkCancelDialog(std::string(), form, parent);
    delete form.data();
    return result;
}
