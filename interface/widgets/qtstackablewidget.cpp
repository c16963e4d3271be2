/*
 * Lays out settings rows from the panel inwards: layoutStackedRows gives each row the panel's
 * width less its margins, the row turns its own values into a LabelledRowSettings, and
 * layoutLabelledRow measures the widgets, gets their rectangles from labelledRowGeometry and
 * applies them. A row's height is settled only by that call, so the stack reads it afterwards to
 * place the next row. The constructors create the controls and pass their edits on as the row's
 * own signals.
 */
#include "interface/widgets/qtstackablewidget.h"

#include "interface/widgets/lineedit.h"
#include "interface/widgets/mousewheelwidgetadjustmentguard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr int kControlHeight = 26;
constexpr int kDropdownSpacing = 10;
constexpr int kDropdownRightInset = 1;
constexpr int kInputSpacing = 6;
constexpr int kPanelMargin = 14;
constexpr int kRowGap = 10;
constexpr int kBottomGap = 10;
constexpr int kBottomMargin = 24; // below the bottom widgets' row, of which 14 under them

} // namespace

QLabel* createRowLabel(QWidget* row, const QString& text) {
    auto* label = new QLabel(text, row);
    label->setStyleSheet(QStringLiteral("background:transparent;"));
    // Sized now, so that the first layout measures the same label as every later one.
    label->adjustSize();
    return label;
}

LabelledRowGeometry labelledRowGeometry(int width, QSize labelSize, int labelHeightBefore,
                                        const std::vector<int>& controlHeights,
                                        const LabelledRowSettings& settings) {
    LabelledRowGeometry g;
    const int n = int(controlHeights.size());
    g.height = std::max(labelHeightBefore, n > 0 ? controlHeights[0] : 0);
    g.labelPos = QPoint(0, (g.height - labelSize.height()) / 2);
    if (n == 0) return g;
    const int right = width - settings.rightInset;
    // One control beside an 80-pixel label in a 272-pixel row, with spacing 10 and inset 1: right
    // is 271 and f is 271 - 10 - 80 = 181, so the control starts at x 90, ten pixels after the
    // label.
    int f = (right - n * settings.spacing - labelSize.width()) / n;
    // The cap counts one spacing per control, including the one after the label. Two fields with
    // spacing 6 and a cap of 130 get 130 / 2 - 6 = 59 pixels each; in a 272-pixel row they start
    // at 148 and 213.
    if (settings.maxFieldsWidth > 0 && n * (settings.spacing + f) > settings.maxFieldsWidth)
        f = settings.maxFieldsWidth / n - settings.spacing;
    // A label too wide for the row would give a negative width.
    f = std::max(f, 0);
    for (int i = 0; i < n; ++i) {
        const int h = settings.fieldHeight > 0 ? settings.fieldHeight : controlHeights[i];
        // Counted back from the right edge, so pixels lost in the integer divisions end up beside
        // the label.
        const int x = right - (n - i) * f - (n - i - 1) * settings.spacing;
        g.fields.emplace_back(x, (g.height - h) / 2, f, h);
    }
    return g;
}

void layoutLabelledRow(QWidget* row, int width, QLabel* label,
                       const std::vector<QWidget*>& controls, const LabelledRowSettings& settings) {
    row->setFixedWidth(width);
    std::vector<int> heights;
    for (QWidget* control : controls) heights.push_back(control->height());
    // Must be read before adjustSize, which can change it.
    const int labelHeightBefore = label->height();
    label->adjustSize();
    const LabelledRowGeometry g =
        labelledRowGeometry(width, label->size(), labelHeightBefore, heights, settings);
    label->move(g.labelPos);
    for (std::size_t i = 0; i < controls.size(); ++i) controls[i]->setGeometry(g.fields[i]);
    row->setFixedHeight(g.height);
}

qtStackableWidgetDropdown::qtStackableWidgetDropdown(QWidget* parent, const QString& labelText)
    : qtStackableWidget(parent) {
    spacing = kDropdownSpacing;
    comboBox = new QComboBox(this);
    // Strong focus leaves out the wheel, so scrolling over the box does not focus it.
    comboBox->setFocusPolicy(Qt::StrongFocus);
    comboBox->installEventFilter(new MouseWheelWidgetAdjustmentGuard(comboBox));
    comboBox->setFixedHeight(kControlHeight);
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { emit choiceChanged(); });
    label = createRowLabel(this, labelText);
}

void qtStackableWidgetDropdown::layoutForWidth(int width) {
    LabelledRowSettings settings;
    settings.spacing = spacing;
    settings.rightInset = kDropdownRightInset;
    layoutLabelledRow(this, width, label, {comboBox}, settings);
}

qtStackableWidgetInput::qtStackableWidgetInput(QWidget* parent, const QString& labelText, int count)
    : qtStackableWidget(parent) {
    spacing = kInputSpacing;
    for (int i = 0; i < count; ++i) {
        QLineEdit* edit = createLineEdit(this);
        edit->resize(edit->width(), kControlHeight);
        connect(edit, &QLineEdit::editingFinished, this, [this, i] { emit inputChanged(i); });
        lineEdits.push_back(edit);
    }
    label = createRowLabel(this, labelText);
}

void qtStackableWidgetInput::layoutForWidth(int width) {
    LabelledRowSettings settings;
    settings.spacing = spacing;
    settings.maxFieldsWidth = maxFieldsWidth;
    settings.fieldHeight = kControlHeight;
    layoutLabelledRow(this, width, label, {lineEdits.begin(), lineEdits.end()}, settings);
}

void layoutStackedRows(const std::vector<qtStackableWidget*>& rows, QWidget* panel,
                       const std::vector<QWidget*>& bottomWidgets) {
    const int panelWidth = panel->width();
    int y = kPanelMargin;
    for (qtStackableWidget* row : rows) {
        row->layoutForWidth(panelWidth - 2 * kPanelMargin);
        row->move(kPanelMargin, y);
        y += row->height() + kRowGap;
    }
    int rowWidth = 0;
    int rowHeight = 0;
    for (std::size_t i = 0; i < bottomWidgets.size(); ++i) {
        rowWidth += bottomWidgets[i]->width() + (i > 0 ? kBottomGap : 0);
        rowHeight = std::max(rowHeight, bottomWidgets[i]->height());
    }
    // In a 300-pixel panel with rows 30 and 26 high, y is 14 + 40 + 36 = 90 here; buttons 26 high
    // make the panel 140 high and stand at y 100.
    panel->resize(panelWidth, y + rowHeight + kBottomMargin);
    int x = int((panel->width() - rowWidth) * 0.5);
    for (QWidget* widget : bottomWidgets) {
        widget->move(x, panel->height() - widget->height() - kPanelMargin);
        x += widget->width() + kBottomGap;
    }
}
