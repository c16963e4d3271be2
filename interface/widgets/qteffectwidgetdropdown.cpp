#include "interface/widgets/qteffectwidgetdropdown.h"

#include "interface/widgets/mousewheelwidgetadjustmentguard.h"
#include "interface/widgets/qtstackablewidget.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/data/qmassert.h"
#include "std_core/data/qmparameter.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QApplication>

#include <functional>

namespace {

constexpr int kRightInset = 1;

// Tells its row when the list closed. The row checks later, from the event loop: whether Qt
// reports the choice before or after hiding the list differs between the ways a list closes.
class PopupComboBox : public QComboBox {
public:
    PopupComboBox(QWidget* parent, std::function<void()> closed)
        : QComboBox(parent), onClosed(std::move(closed)) {}

    void hidePopup() override {
        QComboBox::hidePopup();
        if (onClosed) onClosed();
    }

    std::function<void()> onClosed;
};

} // namespace

qtEffectWidgetDropdown::qtEffectWidgetDropdown(QWidget* parent, const QString& caption)
    : qtEffectWidget(parent, nullptr) {
    build(caption);
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { emit choiceChanged(); });
}

qtEffectWidgetDropdown::qtEffectWidgetDropdown(QWidget* parent, QMParameter* choice)
    : qtEffectWidget(parent, choice) {
    QM_ASSERT(choice->myType == QMParameter::TYPE_CHOICE);
    build(parameterCaption(choice));
    for (const std::string& text : choice->getChoice().labels)
        comboBox->addItem(QString::fromStdString(text));
    comboBox->setCurrentIndex(choice->getChoiceIndex());
    lastIndex = choice->getChoiceIndex();
    connect(comboBox, qOverload<int>(&QComboBox::highlighted), this,
            &qtEffectWidgetDropdown::previewHighlighted);
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &qtEffectWidgetDropdown::choose);
}

void qtEffectWidgetDropdown::build(const QString& caption) {
    QPointer<qtEffectWidgetDropdown> self(this);
    comboBox = new PopupComboBox(this, [self] {
        // Without a preview there is nothing to take back. The list also "closes" whenever the
        // combo box is hidden, as every retired panel's are, and those checks would only queue.
        if (!self || !self->previewPending) return;
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->endPreview();
            },
            Qt::QueuedConnection);
    });
    comboBox->setFocusPolicy(Qt::NoFocus);
    comboBox->installEventFilter(new MouseWheelWidgetAdjustmentGuard(comboBox));
    comboBox->setFixedHeight(comboHeight);
    comboBox->setStyleSheet(comboBoxStyleSheet());
    label = createRowLabel(this, caption);
}

qtEffectWidgetDropdown::~qtEffectWidgetDropdown() {
    // The base destructor hides the children, and a hidden combo box closes its list.
    static_cast<PopupComboBox*>(comboBox)->onClosed = nullptr;
}

void qtEffectWidgetDropdown::previewHighlighted(int index) {
    previewPending = true;
    parameter->setChoiceIndex(index);
    emit choicePreviewChanged();
}

void qtEffectWidgetDropdown::choose(int index) {
    previewPending = false;
    parameter->setChoiceIndex(lastIndex);
    emit aboutToChange();
    parameter->setChoiceIndex(index);
    emit choiceChanged();
    lastIndex = index;
}

void qtEffectWidgetDropdown::endPreview() {
    if (!parameter || !previewPending) return;
    previewPending = false;
    parameter->setChoiceIndex(lastIndex);
    emit choicePreviewChanged();
}

void qtEffectWidgetDropdown::reloadFromParameter() {
    if (parameter) comboBox->setCurrentIndex(parameter->getChoiceIndex());
}

void qtEffectWidgetDropdown::layoutForWidth(int width) {
    LabelledRowSettings settings;
    settings.spacing = spacing;
    settings.rightInset = kRightInset;
    layoutLabelledRow(this, width, label, {comboBox}, settings);
}
