// Labelled setting rows that stack in a settings panel (a drop-down row and a number-input row),
// the function that stacks them, and the label-then-controls geometry they share with the
// effect rows.
#pragma once

#include <QRect>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

// A row's caption: transparent, already fitted to its text.
QLabel* createRowLabel(QWidget* row, const QString& text);

// How a row places a label on the left and its controls up to the right edge.
struct LabelledRowSettings {
    int spacing = 0;        // between label and first control, and between controls
    int maxFieldsWidth = 0; // the controls with their spacings stay within it; 0: no cap
    int rightInset = 0;     // gap between the last control and the row's right edge
    int fieldHeight = 0;    // every control gets this height; 0 keeps each one's own
};

struct LabelledRowGeometry {
    int height = 0;
    QPoint labelPos;
    std::vector<QRect> fields;
};

// The row is as high as the taller of its label (as measured before the label was fitted to its
// text) and its first control; the controls share the room right of the label equally,
// right-aligned, at most maxFieldsWidth together.
LabelledRowGeometry labelledRowGeometry(int width, QSize labelSize, int labelHeightBefore,
                                        const std::vector<int>& controlHeights,
                                        const LabelledRowSettings& settings);

// Fixes row to width and the computed height and places label (adjusted to its text) and the
// controls on it.
void layoutLabelledRow(QWidget* row, int width, QLabel* label,
                       const std::vector<QWidget*>& controls, const LabelledRowSettings& settings);

class qtStackableWidget : public QWidget {
public:
    using QWidget::QWidget;

    // Fixes the row's width, places its children and fixes its height.
    virtual void layoutForWidth(int width) = 0;

    int spacing = 0;
};

class qtStackableWidgetDropdown : public qtStackableWidget {
    Q_OBJECT
public:
    qtStackableWidgetDropdown(QWidget* parent, const QString& labelText);

    void layoutForWidth(int width) override;

    QComboBox* comboBox = nullptr;
    QLabel* label = nullptr;

signals:
    void choiceChanged();
};

class qtStackableWidgetInput : public qtStackableWidget {
    Q_OBJECT
public:
    qtStackableWidgetInput(QWidget* parent, const QString& labelText, int count);

    void layoutForWidth(int width) override;

    std::vector<QLineEdit*> lineEdits;
    QLabel* label = nullptr;
    int maxFieldsWidth = 130;

signals:
    void inputChanged(int index);
};

// Stacks rows down panel from its top-left margin, fits the panel's height to them and centres
// the bottom widgets (buttons) in a row near its lower edge.
void layoutStackedRows(const std::vector<qtStackableWidget*>& rows, QWidget* panel,
                       const std::vector<QWidget*>& bottomWidgets);
