/*
 * Asks for a width, a height and, where the mode has one, a pixel ratio, and states in words what
 * the entered numbers will produce. Typing reaches fieldEdited, which adjusts dependent fields and
 * calls updateInfoText; that rewrites the description and calls layoutWidgets, since there is no
 * QLayout and the children are placed by hand. A new project first offers two resolution buttons,
 * and buttonClicked swaps between them and the fields. Those two button pointers double as the
 * state: while they are set, layoutWidgets arranges the choice instead of the fields.
 */
#include "interface/app/qtsizedialog.h"

#include "interface/widgets/styleconstants.h"
#include "std_core/data/checked.h"
#include "std_core/qt/process.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {

constexpr int kMargin = 20;     // buttons and info text from the dialog's edges
constexpr int kSpacing = 10;    // between buttons, fields and extra widgets
constexpr int kEditWidth = 90;  // the three fields
constexpr int kEditHeight = 25; // also the extra widgets' height
constexpr int kLabelGap = 5;    // a field's label above the field
constexpr int kDefaultMaxSize = 100000;
constexpr int kRatioDecimals = 5;
constexpr int kDialogWidth = 500;
constexpr int kDialogHeight = 250;
constexpr int kInfoGap = 20; // space reserved above the info text
constexpr int kComboExtraWidth = 6;
constexpr int kChoiceButtonSize = 130;

// Single precision as the proportions are computed, without the infinity a huge typed number
// would become.
float fieldFloat(const QString& text) {
    return float(checked::clamp(sizeFieldNumber(text), -FLT_MAX, FLT_MAX));
}

// Six significant digits: 4.0 / 3 becomes "1.33333" and 1.0 becomes "1". A division by a zero
// start size is not finite and becomes "0".
QString ratioText(double ratio) {
    return QString::number(std::isfinite(ratio) ? ratio : 0.0, 'g', 6);
}

QString titleForMode(int mode) {
    switch (mode) {
    case SIZE_MODE_EXPORT:
    case SIZE_MODE_EXPORT_SELECTED:
        return QStringLiteral("Export Size");
    case SIZE_MODE_RESIZE_PROJECT:
        return QStringLiteral("Resize Project");
    default:
        return QStringLiteral("New Project");
    }
}

bool isExportMode(int mode) {
    return mode == SIZE_MODE_EXPORT || mode == SIZE_MODE_EXPORT_SELECTED;
}

QLabel* fieldLabel(QWidget* panel, const QString& text) {
    auto* label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

// Each label is centred over its field and no wider: a longer one ("Frame Height") would run
// under the next, so the labels share the largest font at which every one fits.
void fitFieldLabels(std::initializer_list<QLabel*> labels) {
    // The first label supplies the starting font, so the list must not be empty. The size drops by
    // half a point until all texts fit or it is 6 points or less. A font set in pixels reports -1
    // points, which ends the loop at once.
    QFont font = (*labels.begin())->font();
    const auto fits = [&labels](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        for (const QLabel* label : labels)
            if (metrics.horizontalAdvance(label->text()) > kEditWidth) return false;
        return true;
    };
    while (!fits(font) && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QLabel* label : labels) {
        label->setFont(font);
        // Follows setFont so that the height suits the chosen font: layoutWidgets puts the fields
        // below that height. The width it gives is then replaced by the field's.
        label->adjustSize();
        label->setFixedWidth(kEditWidth);
    }
}

QPushButton* dialogButton(QWidget* parent, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->adjustSize();
    return button;
}

QLineEdit* sizeField(QWidget* panel, QValidator* validator, const QString& text) {
    auto* edit = new QLineEdit(panel);
    // setValidator does not take ownership, so the edit becomes the parent and deletes the
    // validator with itself. The caller passes one without a parent.
    validator->setParent(edit);
    // Left alone, a validator follows the default locale, which may accept "1,5"; sizeFieldNumber
    // would read that as 0.
    validator->setLocale(numberLocale());
    edit->setValidator(validator);
    edit->setText(text);
    return edit;
}

void styleField(QLineEdit* edit) {
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setStyleSheet(raisedFieldStyle());
    edit->setTextMargins(-2, -2, -2, -2);
    edit->setFixedSize(kEditWidth, kEditHeight);
}

} // namespace

double sizeFieldNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

qtSizeDialog::qtSizeDialog(QWidget* parent, int startWidth, int startHeight, float startRatio,
                           int mode, int maxSize)
    : QDialog(parent), startWidth(startWidth), startHeight(startHeight),
      startRatio(std::isfinite(startRatio) ? startRatio : 1.0f), maxSize(maxSize), mode(mode) {
    setStyleSheet(styleSheet() + QStringLiteral("QWidget {") + panelStyle() + QStringLiteral("}"));
    // Not visible yet, so Qt holds the resize event back until the dialog is shown. Handled here,
    // it would run layoutWidgets while the child pointers are still null.
    resize(kDialogWidth, kDialogHeight);
    setWindowTitle(titleForMode(mode));

    okButton = dialogButton(this, QStringLiteral("OK"));
    cancelButton = dialogButton(this, QStringLiteral("Cancel"));
    backButton = dialogButton(this, QStringLiteral("Back"));
    for (QPushButton* button : {okButton, cancelButton, backButton})
        connect(button, &QPushButton::clicked, this, [this, button] { buttonClicked(button); });
    backButton->hide();
    okButton->setDefault(true);

    fieldsPanel = new QWidget(this);
    const int bound = maxSize > 0 ? maxSize : kDefaultMaxSize;
    const bool scaled = isExportMode(mode);
    // Export modes show the multiplied frame size, so 128 pixels at a ratio of 4 appear as 512.
    // Elsewhere the field holds the unmultiplied size. The member startRatio is used because the
    // parameter of that name may not be finite.
    const int shownWidth =
        scaled ? checked::truncToInt(float(startWidth) * this->startRatio) : startWidth;
    const int shownHeight =
        scaled ? checked::truncToInt(float(startHeight) * this->startRatio) : startHeight;
    widthEdit =
        sizeField(fieldsPanel, new QIntValidator(1, bound, nullptr), QString::number(shownWidth));
    heightEdit =
        sizeField(fieldsPanel, new QIntValidator(1, bound, nullptr), QString::number(shownHeight));
    ratioEdit = sizeField(fieldsPanel, new QDoubleValidator(0, bound, kRatioDecimals, nullptr),
                          ratioText(this->startRatio));
    const bool ratioShown = mode != SIZE_MODE_NEW_FROM_IMAGE;
    ratioEdit->setVisible(ratioShown);
    for (QLineEdit* field : {widthEdit, heightEdit, ratioEdit}) {
        if (field == ratioEdit && !ratioShown) continue;
        styleField(field);
        connect(field, &QLineEdit::textEdited, this, [this, field] { fieldEdited(field); });
    }

    if (scaled) {
        widthLabel = fieldLabel(fieldsPanel, QStringLiteral("Frame Width"));
        heightLabel = fieldLabel(fieldsPanel, QStringLiteral("Frame Height"));
        ratioLabel = fieldLabel(fieldsPanel, QStringLiteral("Pixel Ratio"));
    } else {
        widthLabel = fieldLabel(fieldsPanel, QStringLiteral("Width"));
        heightLabel = fieldLabel(fieldsPanel, QStringLiteral("Height"));
        ratioLabel = fieldLabel(fieldsPanel, QStringLiteral("Scale"));
    }
    fitFieldLabels({widthLabel, heightLabel, ratioLabel});
    ratioLabel->setVisible(ratioShown);

    infoLabel = new QLabel(this);
    infoLabel->setWordWrap(true);
    infoLabel->setAlignment(Qt::AlignHCenter);
    infoLabel->setStyleSheet(QStringLiteral("color:#808080;"));

    // From here on all the widgets exist that updateInfoText, and the layoutWidgets call inside
    // it, dereference.
    updateInfoText();
    if (mode == SIZE_MODE_NEW_PROJECT) showResolutionChoice();
    layoutWidgets();
}

// The box must be in extraWidgets before layoutWidgets runs, which walks that list to size and
// place it.
void qtSizeDialog::addComboBox(const QMArray<QMString>& items, int index) {
    auto* box = new QComboBox(fieldsPanel);
    box->setStyleSheet(comboBoxStyleSheet());
    for (const QMString& item : items) box->addItem(QString::fromUtf8(item.c_str()));
    box->setCurrentIndex(index);
    box->show();
    extraWidgets.append(box);
    layoutWidgets();
}

float qtSizeDialog::pixelRatio() const {
    // The hidden ratio field is still rewritten as the user types: from a start width of 200,
    // typing 300 puts "1.5" in it. That text must not count here.
    if (mode == SIZE_MODE_NEW_FROM_IMAGE) return 1.0f;
    if (mode == SIZE_MODE_NEW_PROJECT && !dynamicResolution) return 1.0f;
    return float(checked::clamp(sizeFieldNumber(ratioEdit->text()), 0.0, FLT_MAX));
}

// toInt gives 0 for text that is not a whole number in int range. resizeProjectCanvas then refuses
// the size, as the canvas side comes out below 1.
int qtSizeDialog::enteredWidth() const {
    return widthEdit->text().toInt();
}

int qtSizeDialog::enteredHeight() const {
    return heightEdit->text().toInt();
}

int qtSizeDialog::extraIndex() const {
    if (extraWidgets.count == 0) return -1;
    auto* box = dynamic_cast<QComboBox*>(extraWidgets[0]);
    return box ? box->currentIndex() : -1;
}

void qtSizeDialog::buttonClicked(QPushButton* button) {
    if (button == okButton) {
        accept();
    } else if (button == cancelButton) {
        reject();
    } else if (button == backButton) {
        showResolutionChoice();
        layoutWidgets();
    } else if (button && (button == standardButton || button == dynamicButton)) {
        // The null test above is needed: outside the choice both choice pointers are null, and a
        // null argument would match them.
        const std::initializer_list<QWidget*> fields = {backButton, widthEdit,   heightEdit,
                                                        widthLabel, heightLabel, okButton};
        for (QWidget* widget : fields) widget->show();
        // Set before updateInfoText, which picks its wording by this flag and gets the ratio from
        // pixelRatio, where the flag decides too.
        dynamicResolution = button == dynamicButton;
        ratioEdit->setVisible(dynamicResolution);
        ratioLabel->setVisible(dynamicResolution);
        updateInfoText();
        infoLabel->show();
        // The clicked button is still inside its own signal.
        for (QPushButton* choice : {standardButton, dynamicButton}) {
            choice->hide();
            choice->deleteLater();
        }
        // The layout pass inside updateInfoText still saw these pointers set and arranged the
        // choice, so they are cleared and a second pass places the fields. Clearing also lets
        // showResolutionChoice build a new pair after Back.
        standardButton = nullptr;
        dynamicButton = nullptr;
        layoutWidgets();
    }
}

// Connected to textEdited, which setText does not emit, so the writes below do not call back into
// it. With a maximum, the new and resize modes lower the ratio to fit; the export and from-image
// modes keep the start proportions.
void qtSizeDialog::fieldEdited(QLineEdit* field) {
    if ((mode == SIZE_MODE_NEW_PROJECT || mode == SIZE_MODE_RESIZE_PROJECT) && maxSize > 0) {
        const float w = fieldFloat(widthEdit->text());
        const float h = fieldFloat(heightEdit->text());
        float r = fieldFloat(ratioEdit->text());
        const float limit = float(maxSize);
        bool changed = false;
        // With a limit of 2048, a width of 1024 at ratio 4 gives 4096, so the ratio becomes 2. A
        // height of 1500 then gives 3000 and lowers it to about 1.36533. A side of zero does not
        // exceed the limit, so it is never divided by.
        if (r * w > limit) {
            r = limit / w;
            changed = true;
        }
        if (r * h > limit) {
            r = limit / h;
            changed = true;
        }
        // Written only when lowered: rewriting it each time would turn a half-typed "1." into "1".
        if (changed) ratioEdit->setText(ratioText(r));
    } else if (mode != SIZE_MODE_NEW_PROJECT && mode != SIZE_MODE_RESIZE_PROJECT) {
        // Derived from the start size, not from the other field, so truncation does not build up
        // from key to key. From 200 x 100 the aspect is 2: a width of 301 gives a height of 150
        // (150.5 truncated) and a ratio of 1.505.
        const float aspect = float(startWidth) / float(startHeight);
        const double value = sizeFieldNumber(field->text());
        if (field == widthEdit) {
            heightEdit->setText(QString::number(checked::truncToInt(value / aspect)));
            ratioEdit->setText(ratioText(value / startWidth));
        } else if (field == heightEdit) {
            widthEdit->setText(QString::number(checked::truncToInt(value * aspect)));
            ratioEdit->setText(ratioText(value / startHeight));
        } else if (field == ratioEdit) {
            widthEdit->setText(QString::number(checked::truncToInt(startWidth * value)));
            heightEdit->setText(QString::number(checked::truncToInt(startHeight * value)));
        }
    }
    updateInfoText();
}

// Only hides the fields, so their texts survive a trip through Back. The caller must run
// layoutWidgets afterwards, as this does not.
void qtSizeDialog::showResolutionChoice() {
    if (!standardButton) {
        standardButton = new QPushButton(QStringLiteral("Standard\nResolution"), fieldsPanel);
        dynamicButton = new QPushButton(QStringLiteral("Dynamic\nResolution"), fieldsPanel);
        for (QPushButton* button : {standardButton, dynamicButton}) {
            button->setFixedSize(kChoiceButtonSize, kChoiceButtonSize);
            connect(button, &QPushButton::clicked, this, [this, button] { buttonClicked(button); });
            button->show();
        }
    }
    const std::initializer_list<QWidget*> fields = {widthEdit,  heightEdit,  ratioEdit,
                                                    widthLabel, heightLabel, ratioLabel,
                                                    infoLabel,  okButton,    backButton};
    for (QWidget* widget : fields) widget->hide();
}

void qtSizeDialog::updateInfoText() {
    const int w = enteredWidth();
    const int h = enteredHeight();
    // A ratio below 1, or an emptied field, counts as 1 in the text. At 320 x 200 and ratio 4, W x
    // H is 1280 x 800 and pw x ph stays 320 x 200.
    const double r = std::max(double(pixelRatio()), 1.0);
    const QString W = QString::number(checked::truncToInt(w * r));
    const QString H = QString::number(checked::truncToInt(h * r));
    const QString pw = QString::number(w);
    const QString ph = QString::number(h);
    const QString maximum = QString::number(maxSize);
    const bool limited = maxSize > 0;
    const QString highResLimit =
        limited ? QStringLiteral(" (maximum allowed high-resolution size: %1)").arg(maximum)
                : QString();
    QString text;
    if (mode == SIZE_MODE_NEW_PROJECT && dynamicResolution) {
        text = QStringLiteral("This creates a base high-resolution size of %1 x %2 and sets the "
                              "pixelated resolution to %3 x %4")
                   .arg(W, H, pw, ph) +
               highResLimit;
    } else if (mode == SIZE_MODE_NEW_PROJECT || mode == SIZE_MODE_NEW_FROM_IMAGE) {
        text = QStringLiteral("This creates a base resolution of %1 x %2, which the resolution "
                              "slider can change dynamically")
                   .arg(pw, ph);
        if (limited) text += QStringLiteral(" (maximum allowed size: %1)").arg(maximum);
    } else if (mode == SIZE_MODE_RESIZE_PROJECT) {
        const QString fromW = QString::number(checked::truncToInt(float(startWidth) * startRatio));
        const QString fromH = QString::number(checked::truncToInt(float(startHeight) * startRatio));
        text = QStringLiteral("This changes the base high-resolution size from %1 x %2 to %3 x %4 "
                              "and sets the pixelated resolution to %5 x %6")
                   .arg(fromW, fromH, W, H, pw, ph) +
               highResLimit;
    } else {
        // The roles are reversed when exporting: the fields already hold the multiplied size, and
        // the start size is the pixelated resolution.
        text = QStringLiteral("This creates frame images of %1 x %2").arg(pw, ph);
        if (mode == SIZE_MODE_EXPORT_SELECTED)
            text += QStringLiteral(" from only the pixels of the selected layers, based on the "
                                   "full document size");
        if (pixelRatio() != 1.0f)
            text += QStringLiteral(", pixelated to the resolution %1 x %2")
                        .arg(QString::number(startWidth), QString::number(startHeight));
        else
            text += QStringLiteral(", which is the native pixelated resolution");
        if (limited) text += QStringLiteral(" (maximum allowed size: %1)").arg(maximum);
    }
    infoLabel->setText(text + '.');
    // The new text may wrap to another number of lines, which moves the panel.
    layoutWidgets();
}

// Tests isHidden rather than isVisible, because passes also run before the dialog is on screen,
// when no child is visible yet. Must not call updateInfoText, which calls this.
void qtSizeDialog::layoutWidgets() {
    const int W = width();
    const int H = height();
    int panelWidth = 0;
    int panelHeight = 0;
    if (standardButton && dynamicButton) {
        cancelButton->move(W - kMargin - cancelButton->width(),
                           H - kMargin - cancelButton->height());
        standardButton->move(0, 0);
        dynamicButton->move(standardButton->width() + kSpacing, 0);
        panelWidth = standardButton->width() + dynamicButton->width() + kSpacing;
        panelHeight = dynamicButton->height();
    } else {
        okButton->move(W - kMargin - okButton->width(), H - kMargin - okButton->height());
        cancelButton->move(okButton->x() - cancelButton->width() - kSpacing, okButton->y());
        if (!backButton->isHidden())
            backButton->move(cancelButton->x() - backButton->width() - kSpacing, okButton->y());
        const int y0 = widthLabel->height() + kLabelGap;
        widthEdit->move(0, y0);
        widthLabel->move(widthEdit->x(), 0);
        heightEdit->move(widthEdit->width() + kSpacing, y0);
        heightLabel->move(heightEdit->x(), 0);
        // 90 + 90 + 2 x 10 = 200 is where the ratio field starts. With it the row is 290 wide, and
        // a first extra box begins at 300.
        int x = widthEdit->width() + heightEdit->width() + 2 * kSpacing;
        if (!ratioEdit->isHidden() && !ratioLabel->isHidden()) {
            ratioEdit->move(x, y0);
            ratioLabel->move(x, 0);
            x += ratioEdit->width();
        }
        for (QWidget* extra : extraWidgets) {
            x += kSpacing;
            // The natural width, not the size fixed by an earlier pass.
            extra->setFixedSize(extra->sizeHint().width() + kComboExtraWidth, kEditHeight);
            extra->move(x, y0);
            x += extra->width();
        }
        panelWidth = x;
        panelHeight = y0 + ratioEdit->height();
        // The info label is a child of the dialog because it is wider than the panel: 460 pixels
        // in a dialog of 500, against 290 for three fields. Its height still counts towards the
        // panel's, so that fields and text are centred as one block.
        if (!infoLabel->isHidden()) {
            const int infoWidth = std::max(1, W - 2 * kMargin);
            infoLabel->setFixedWidth(infoWidth);
            infoLabel->resize(infoWidth, std::max(0, infoLabel->heightForWidth(infoWidth)));
            panelHeight += kInfoGap + infoLabel->height();
        }
    }
    fieldsPanel->resize(panelWidth, panelHeight);
    // Centred in the space above the bottom buttons, so both branches must have moved Cancel
    // before this.
    fieldsPanel->move((W - panelWidth) / 2, (cancelButton->y() - panelHeight) / 2);
    infoLabel->move(kMargin, fieldsPanel->y() + panelHeight - 1 - infoLabel->height());
    infoLabel->raise();
}

void qtSizeDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutWidgets();
}

void qtSizeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    layoutWidgets();
}
