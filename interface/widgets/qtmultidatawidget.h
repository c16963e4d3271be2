// A small settings form built from MultiData rows or integer parameters: a name and a control
// per row in two columns, collapsible sections and centred buttons. Edits are written straight
// into the rows; the dialog functions wrap a form in the OK/Cancel dialog.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class MultiData;
class QLabel;
class QMParameter;

struct MultiDataRow {
    MultiData* data = nullptr;    // not owned; null for a parameter row
    QMParameter* param = nullptr; // not owned
    QLabel* label = nullptr;      // the name label, if the row has one
    std::vector<QWidget*> widgets;
};

// Appends text unless the list already holds an equal string.
void appendUniqueString(std::vector<std::string>& list, const std::string& text);

class qtMultiDataWidget : public QWidget {
    Q_OBJECT
public:
    // The rows must outlive the form.
    qtMultiDataWidget(QWidget* parent, const std::vector<MultiData*>& list);
    // A form for parameters: fill it with buildParameterRows; it lays out at its first resize.
    explicit qtMultiDataWidget(QWidget* parent);

    void buildMultiDataRows(const std::vector<MultiData*>& list);
    // Only TYPE_INT parameters can be shown.
    void buildParameterRows(const std::vector<QMParameter*>& list);

    const std::vector<MultiDataRow>& getRows() const { return rows; }

    // 1 for OK, 0 for Cancel or a closed dialog. The rows hold the edits either way; callers
    // read them only on 1.
    static int runParameterDialog(MultiData* row, QWidget* parent);
    static int runMultiDataDialog(const std::vector<MultiData*>& list, QWidget* parent);

signals:
    void dataEdited(MultiData* which);
    void paramEdited(QMParameter* which);

public slots:
    void buttonIDPressed();
    void intWithLimitsEdited();
    void doubleWithLimitsEdited();
    void stringArrayIndexChanged(int newIndex);
    void sectionHeaderToggled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutRows();
    MultiDataRow* rowOfSender();

    std::vector<MultiDataRow> rows;
};
