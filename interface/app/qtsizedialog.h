// qtSizeDialog: the one dialog in which the user sets sizes (new project, resize project, a new
// project from a drawing, export), keeping width, height and pixel ratio consistent while typing.
// The caller runs it through execModalDialog and reads the fields afterwards; it changes nothing.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class QShowEvent;

enum SizeDialogMode {
    SIZE_MODE_EXPORT = 0,
    SIZE_MODE_EXPORT_SELECTED = 1,
    SIZE_MODE_NEW_PROJECT = 2,
    SIZE_MODE_RESIZE_PROJECT = 3,
    SIZE_MODE_NEW_FROM_IMAGE = 4,
};

// The largest canvas side the project commands let the user ask for.
inline constexpr int kMaxImageSize = 2048;

// A field's text as a number, read in the C locale whatever the user's: empty, malformed and
// non-finite texts ("inf", "nan", "1e999") give 0.
double sizeFieldNumber(const QString& text);

class qtSizeDialog : public QDialog {
public:
    // maxSize of 0 or less means no maximum (the fields then accept up to defaultMaxSize).
    qtSizeDialog(QWidget* parent, int startWidth, int startHeight, float startRatio, int mode,
                 int maxSize);

    // A format box right of the fields; its current index is the caller's to read.
    void addComboBox(const QMArray<QMString>& items, int index);
    // 1 where the mode or the standard choice has no ratio; else the ratio field's number, never
    // NaN or infinite.
    float pixelRatio() const;
    // The width and height fields as integers, 0 when empty.
    int enteredWidth() const;
    int enteredHeight() const;
    // The current index of the first extra widget, -1 without one.
    int extraIndex() const;

    void buttonClicked(QPushButton* button);
    void fieldEdited(QLineEdit* field);
    void showResolutionChoice();
    void updateInfoText();
    void layoutWidgets();

    // Children of the dialog (OK, Cancel, Back, the info label) or of fieldsPanel (the rest).
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* standardButton = nullptr; // only while the resolution choice is shown
    QPushButton* dynamicButton = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QLineEdit* ratioEdit = nullptr;
    QLabel* widthLabel = nullptr;
    QLabel* heightLabel = nullptr;
    QLabel* ratioLabel = nullptr;
    QLabel* infoLabel = nullptr;
    QMArray<QWidget*> extraWidgets;
    bool dynamicResolution = true;
    QWidget* fieldsPanel = nullptr;
    int startWidth = 0;
    int startHeight = 0;
    float startRatio = 1.0f;
    int maxSize = 0;
    int mode = SIZE_MODE_EXPORT;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
