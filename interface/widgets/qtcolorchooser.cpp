// The colour chooser's drawing, picking, typed text, wheel and palette edits; see
// qtcolorchooser.h.
#include "interface/widgets/qtcolorchooser.h"

#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtmultidatawidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/multidata.h"
#include "std_core/data/numbertext.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Wheel events arriving within this time are summed and applied as one step.
constexpr int kScrollGatherMs = 30;
// After this long without a wheel step, the next one counts as a new edit and announces
// editingStarted again.
constexpr int kScrollRestMs = 1000;
constexpr int kEditWidth = 40;
constexpr int kEditGap = 4;
constexpr int kModeButtonWidth = 60;
constexpr int kModeButtonGap = 8;
constexpr int kDropperGap = 9;
constexpr int kTopRowGap = 8;
// Both ends count as steps, so 3 means a single colour between them. showGradientDialog gives
// these bounds to the dialog and checks the answer against them.
constexpr int kGradientMinSteps = 3;
constexpr int kGradientMaxSteps = 32;
// A wheel step of one eighth of a degree moves a field or bar of n pixels by 0.3 / (10 n + 10).
constexpr float kWheelScale = 0.3f;

// A plain pointer that owns nothing; the chooser's destructor resets it so that it cannot outlive
// the widget.
qtColorChooser* gGlobalChooser = nullptr;

// The fraction is cut off before clamping: 254.9 gives 254, 300 gives 255 and -5 gives 0.
std::uint8_t byteOf(float component) {
    return std::uint8_t(std::clamp(checked::truncToInt(component), 0, 255));
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The source has three bytes per pixel and no padding between rows, so one pointer runs through
// the whole image, while each target row is fetched by scanLine. The image must have 32-bit pixels
// and rgb must hold width * height * 3 bytes. Every pixel becomes opaque.
void packRgbRows(QImage& image, const std::uint8_t* rgb) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, rgb += 3)
            line[x] = 0xff000000u | QRgb(rgb[0]) << 16 | QRgb(rgb[1]) << 8 | QRgb(rgb[2]);
    }
}

// Keeps the existing image when size and format already match, otherwise allocates a new one whose
// pixels are uninitialised, so the caller must fill all of it. False means there is nothing to
// draw into: either the size is empty or the allocation failed.
bool ensureArgbImage(QImage& image, int width, int height) {
    if (width <= 0 || height <= 0) {
        image = QImage();
        return false;
    }
    if (image.width() != width || image.height() != height ||
        image.format() != QImage::Format_ARGB32)
        image = QImage(width, height, QImage::Format_ARGB32);
    return !image.isNull();
}

void clearPixel(QImage& image, int x, int y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    line[x] = 0;
}

} // namespace

// Hue, saturation and value come out as fractions of 1, not degrees. Components that are not
// finite count as 0. For (255, 0, 255) red is the maximum and chroma is 1, so the angle is 60 * (0
// - 1) = -60, wrapped to 300, and hue is 300 / 360 = 0.833.
ChooserHsv chooserHsvOf(const QMRGBColor& color) {
    const auto unit = [](float c) { return std::isfinite(c) ? c / 255.0f : 0.0f; };
    const float r = unit(color.r), g = unit(color.g), b = unit(color.b);
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float chroma = max - min;
    ChooserHsv hsv;
    hsv.value = max;
    // A grey has no hue, and dividing by its zero chroma must be avoided, so hue and saturation
    // keep their initial values.
    if (chroma == 0.0f) return hsv;
    hsv.saturation = chroma / max;
    float degrees;
    if (r == max)
        degrees = 60.0f * (g - b) / chroma;
    else if (g == max)
        degrees = 60.0f * (b - r) / chroma + 120.0f;
    else
        degrees = 60.0f * (r - g) / chroma + 240.0f;
    if (degrees < 0.0f) degrees += 360.0f;
    // Adding 360 to a tiny negative angle can round to exactly 360, which has to become 0 to keep
    // hue below 1.
    if (degrees >= 360.0f) degrees -= 360.0f;
    hsv.hue = degrees / 360.0f;
    return hsv;
}

// The number must take up the whole trimmed text: "12.5" gives 12.5, while "12x", an empty field
// and infinity all give 0.
double chooserNumberOf(const QString& text) {
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty()) return 0.0;
    const char* end = nullptr;
    const double v = parseDouble(bytes.constData(), &end);
    // The end pointer refers into bytes, so that array has to stay alive until this comparison is
    // done.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(v)) return 0.0;
    return v;
}

// An optional leading # is dropped, then the text is read as pairs of hex digits. A character that
// is no hex digit counts as 0, a component without a full pair stays 0, and anything after the
// sixth digit is ignored. "1234" gives (18, 52, 0).
QMRGBColor chooserHexColorOf(const std::string& utf8) {
    std::string text = utf8;
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    // Two digits stand for a grey: "80" becomes "808080", which is 128 in each component.
    if (text.size() == 2) text = text + text + text;
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    float components[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 3 && 2 * i + 1 < text.size(); ++i)
        components[i] = float(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    return QMRGBColor(components[0], components[1], components[2], 255.0f);
}

// paintEvent reserves height for this many rows but wraps the swatches by its own test, so the two
// have to agree on how many fit in a row.
int paletteRowCountFor(int width, int paletteCount) {
    const int available = width - 2 * kChooserOuterMargin;
    const int k = available / (kChooserItemSpacing + kChooserSwatchSize);
    // The last swatch in a row needs no spacing after it, so one more may fit than the plain
    // division says. With swatches of 20, spacing of 5 and 120 available, k is 4, but 5 * 20 + 4 *
    // 5 = 120 fits, so a row holds 5.
    int perRow = available >= (k + 1) * kChooserSwatchSize + k * kChooserItemSpacing ? k + 1 : k;
    // Below one swatch's width the grid still stacks one per row instead of dividing by 0.
    perRow = std::max(perRow, 1);
    const long long items = std::max(paletteCount, 0) + 1LL; // the add button
    // Rounds up: 11 items at 5 per row give (11 + 4) / 5 = 3 rows. The sum is done in long long so
    // that a huge count cannot overflow.
    return int((items + perRow - 1) / perRow);
}

// A negative limit means no limit. Entries are taken from the end, so the remaining swatches keep
// their indexes.
int enforcePaletteLimitOn(QMArray<QMRGBColor>& palette, QMArray<int>& selection, int limit) {
    if (limit < 0 || palette.count <= limit) return 0;
    const int dropped = palette.count - (limit + 1);
    while (palette.count > limit + 1) palette.removeAt(palette.count - 1);
    // Runs backwards because each removal shifts the entries behind it, which have already been
    // checked.
    for (int i = selection.count - 1; i >= 0; --i)
        if (selection[i] >= limit) selection.removeAt(i);
    return std::max(dropped, 0);
}

// Places a run of steps colours, both ends included, into the palette and returns the index of its
// first colour, or -1 when there is nothing to interpolate. With palette A, B, C, ends C and A and
// 3 steps, the run is turned round to A, M, C, the old A and C are removed, and the result is A,
// M, C, B with index 0.
int insertPaletteGradient(QMArray<QMRGBColor>& palette, const QMRGBColor& c0, const QMRGBColor& c1,
                          int steps) {
    if (steps <= 2 || c0 == c1) return -1;
    QMArray<QMRGBColor> gradient;
    gradient.append(c0);
    const float step = 1.0f / float(steps - 1);
    // Only the inner colours are computed: 5 steps give t = 0.25, 0.5 and 0.75. The ends are
    // appended as given, so rounding cannot alter them and they can still be found in the palette
    // by equality.
    for (int i = 1; i <= steps - 2; ++i) {
        const float t = float(i) * step;
        gradient.append(QMRGBColor(c0.r + (c1.r - c0.r) * t, c0.g + (c1.g - c0.g) * t,
                                   c0.b + (c1.b - c0.b) * t, 255.0f));
    }
    gradient.append(c1);

    const int p0 = palette.indexOf(c0);
    const int p1 = palette.indexOf(c1);
    // When both ends are in the palette the run starts at the earlier one. If either is absent it
    // goes to the end.
    int at = p0 < p1 && p0 >= 0 ? p0 : palette.count;
    // The second end comes first in the palette, so the run is reversed to keep the order the two
    // already have there.
    if (p1 < p0 && p1 >= 0) {
        std::reverse(gradient.begin(), gradient.end());
        at = p1;
    }
    // Colours that the run will bring in again are removed first so that they do not appear twice.
    // Each removal in front of the insertion point moves that point one to the left.
    for (int i = palette.count - 1; i >= 0; --i) {
        if (gradient.indexOf(palette[i]) < 0) continue;
        palette.removeAt(i);
        if (i < at) --at;
    }
    for (int i = 0; i < gradient.count; ++i) palette.insertAt(at + i, gradient[i]);
    return at;
}

// Saturation grows downwards from 0 and value falls from 1 at the left edge. Neither reaches its
// far end: in a field 200 wide the last column has value 1 - 199 / 200 = 0.005. pickAt and the
// marker in paintEvent use the same directions, so all three must change together.
void renderSaturationValueField(QImage& image, int width, int height, float hue,
                                const ColorManager& display,
                                std::vector<std::uint8_t>& rgbScratch) {
    if (!ensureArgbImage(image, width, height)) return;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    rgbScratch.resize(pixels * 3);
    const float degrees = hue * 360.0f;
    std::uint8_t* p = rgbScratch.data();
    for (int k = 0; k < height; ++k) {
        const float s = float(k) / float(height);
        for (int j = 0; j < width; ++j, p += 3)
            hsvToRgb8(degrees, s, 1.0f - float(j) / float(width), p);
    }
    display.rgb8ToMonitor(rgbScratch.data(), pixels);
    packRgbRows(image, rgbScratch.data());
    // The two top corners become transparent, as renderHueBar does with its bottom ones. This
    // comes after packing, which sets every pixel opaque.
    clearPixel(image, 0, 0);
    clearPixel(image, width - 1, 0);
}

void renderHueBar(QImage& image, int width, int height, const ColorManager& display,
                  std::vector<std::uint8_t>& rgbScratch) {
    if (!ensureArgbImage(image, width, height)) return;
    // One row of hues, converted once and repeated down the bar.
    rgbScratch.resize(std::size_t(width) * 3);
    // The hue runs from 0 to just under 360 degrees: at a width of 360, column 90 is 90 degrees
    // and the last column 359.
    for (int j = 0; j < width; ++j)
        hsvToRgb8(float(j) / float(width) * 360.0f, 1.0f, 1.0f, &rgbScratch[std::size_t(j) * 3]);
    display.rgb8ToMonitor(rgbScratch.data(), std::size_t(width));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* p = rgbScratch.data();
        for (int x = 0; x < width; ++x, p += 3)
            line[x] = 0xff000000u | QRgb(p[0]) << 16 | QRgb(p[1]) << 8 | QRgb(p[2]);
    }
    clearPixel(image, 0, height - 1);
    clearPixel(image, width - 1, height - 1);
}

void setGlobalColorChooser(qtColorChooser* chooser) {
    gGlobalChooser = chooser;
}

qtColorChooser* globalColorChooser() {
    return gGlobalChooser;
}

// Builds the child widgets, timers and menu, but leaves positions to resizeEvent and the field,
// bar and swatch rectangles to paintEvent. The edits must exist before updateTextFields writes to
// them at the end.
qtColorChooser::qtColorChooser(QWidget* parent)
    : QLabel(parent), markerPen(Qt::white, 1),
      swatchBrush(QColor(30, 30, 30, 80), Qt::SolidPattern),
      addButtonImage(QStringLiteral(":/img/button_palette_add_up.png")) {
    setFocusPolicy(Qt::StrongFocus);
    QLineEdit** edits[] = {&redEdit, &greenEdit,      &blueEdit, &hexEdit,
                           &hueEdit, &saturationEdit, &valueEdit};
    // All seven edits share one slot, which reads the fields of the current text mode and so does
    // not need to know which one was edited.
    for (QLineEdit** edit : edits) {
        *edit = new QLineEdit(this);
        (*edit)->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        (*edit)->setTextMargins(-2, -2, -2, -2);
        (*edit)->setFixedSize(kEditWidth, rowHeight);
        connect(*edit, &QLineEdit::editingFinished, this, &qtColorChooser::textEdited);
        textEdits.append(*edit);
    }
    for (QLineEdit* edit : {hexEdit, hueEdit, saturationEdit, valueEdit}) edit->hide();

    modeButton = new QPushButton(QStringLiteral("RGB"), this);
    modeButton->setFixedSize(kModeButtonWidth, rowHeight);
    modeButton->setStyleSheet(
        QStringLiteral("QPushButton{padding-left:0px; padding-right:0px;background-color: "
                       "rgb(81, 81, 81);border-image:none; border-radius:3px;}"
                       "QPushButton:pressed {background-color: rgb(60, 60, 60);"
                       "border-radius:3px;}"));
    // Each press moves on one mode: RGB, HSV, Hex, then RGB again.
    connect(modeButton, &QPushButton::pressed, this, [this] {
        setTextMode(textMode == COLOR_TEXT_RGB   ? COLOR_TEXT_HSV
                    : textMode == COLOR_TEXT_HSV ? COLOR_TEXT_HEX
                                                 : COLOR_TEXT_RGB);
    });

    dropperButton =
        new qtImageButton(this, QStringLiteral(":/img/color_dropper_up.png"),
                          QStringLiteral(":/img/color_dropper_down.png"), IMAGE_BUTTON_PUSH);
    connect(dropperButton, &qtImageButton::buttonClicked, this,
            &qtColorChooser::requestDropperInput);

    // Both timers are single shot. The first applies the gathered wheel movement, the second marks
    // the end of a wheel gesture.
    scrollTimer = new QTimer(this);
    scrollTimer->setSingleShot(true);
    scrollFinishTimer = new QTimer(this);
    scrollFinishTimer->setSingleShot(true);
    connect(scrollTimer, &QTimer::timeout, this, &qtColorChooser::scrollTimerFired);
    connect(scrollFinishTimer, &QTimer::timeout, this, &qtColorChooser::scrollFinishTimerFired);

    paletteMenu = new QMenu(this);
    paletteMenu->setStyleSheet(menuStyleSheet());
    deleteAction = paletteMenu->addAction(QStringLiteral("Delete"));
    gradientAction = paletteMenu->addAction(QStringLiteral("Create Gradient"));
    connect(paletteMenu, &QMenu::triggered, this, &qtColorChooser::menuTriggered);

    // QRect built from two points includes both corners, so the second point is the last pixel
    // covered and not a size.
    colorSwatchRect = QRect(QPoint(outerMargin, outerMargin), QPoint(rowHeight + 4, rowHeight + 4));
    updateTextFields();
}

qtColorChooser::~qtColorChooser() {
    if (gGlobalChooser == this) gGlobalChooser = nullptr;
}

// Takes over a colour and derives hue, saturation, value and alpha from it. With notify,
// editingStarted goes out while the old colour is still in place and colorChanged once everything
// agrees. The swatch selection is dropped; the next paint selects the matching swatch again.
void qtColorChooser::setColor(const QMRGBColor& newColor, bool notify) {
    selectedSwatches.release();
    if (notify) emit editingStarted();
    color = newColor;
    const ChooserHsv hsv = chooserHsvOf(color);
    hue = hsv.hue;
    saturation = hsv.saturation;
    value = hsv.value;
    // An alpha that is not finite counts as opaque.
    alpha = std::isfinite(color.a) ? color.a / 255.0f : 1.0f;
    updateTextFields();
    if (notify) emit colorChanged();
    update();
}

// Old selection indexes mean nothing in a new palette, so they are dropped before the limit is
// applied. Returns the count reported by the limit.
int qtColorChooser::setPalette(const QMArray<QMRGBColor>& newPalette) {
    palette = newPalette;
    selectedSwatches.release();
    const int dropped = enforcePaletteLimit();
    emit paletteChanged();
    update();
    return dropped;
}

// A colour already present is not added a second time but still becomes the current one. Listeners
// get paletteChanged only, as setColor is told not to notify.
void qtColorChooser::addColorToPalette(const QMRGBColor& newColor) {
    selectedSwatches.release();
    if (palette.indexOf(newColor) < 0) palette.append(newColor);
    setColor(newColor, false);
    enforcePaletteLimit();
    emit paletteChanged();
    update();
}

// Compares whole-number red, green and blue and ignores alpha, so 127.2 matches 127.9. This is
// looser than the palette's own indexOf, which addColorToPalette uses. The first match wins; -1
// means none.
int qtColorChooser::paletteIndexOf(const QMRGBColor& c) const {
    const int r = checked::truncToInt(c.r), g = checked::truncToInt(c.g),
              b = checked::truncToInt(c.b);
    for (int i = 0; i < palette.count; ++i) {
        const QMRGBColor& s = palette[i];
        if (checked::truncToInt(s.r) == r && checked::truncToInt(s.g) == g &&
            checked::truncToInt(s.b) == b)
            return i;
    }
    return -1;
}

// The colours come in the order of selection, not of the palette, and indexes outside the palette
// are skipped.
QMArray<QMRGBColor> qtColorChooser::selectedColors() const {
    QMArray<QMRGBColor> colors;
    for (int index : selectedSwatches)
        if (index >= 0 && index < palette.count) colors.append(palette[index]);
    return colors;
}

int qtColorChooser::enforcePaletteLimit() {
    return enforcePaletteLimitOn(palette, selectedSwatches, paletteLimit);
}

int qtColorChooser::paletteRowCount() const {
    return paletteRowCountFor(width(), palette.count);
}

// Returns true only when a gradient went into the palette. A cancelled dialog, a step count out of
// bounds, anything but two ends, or two equal ends leave the palette alone.
bool qtColorChooser::showGradientDialog(const QMArray<QMRGBColor>& ends) {
    MultiData steps("Gradient steps");
    steps.setInt(kGradientMinSteps, kGradientMinSteps, kGradientMaxSteps);
    if (qtMultiDataWidget::runParameterDialog(&steps, this) != 1) return false;
    const MultiData::Int* entered = steps.getInt();
    const int n = entered ? entered->value : 0;
    if (n < kGradientMinSteps || n > kGradientMaxSteps || ends.count != 2) return false;
    const int at = insertPaletteGradient(palette, ends[0], ends[1], n);
    if (at < 0) return false;
    // setColor clears the selection, so it has to run before the two ends are selected.
    setColor(palette[at], false);
    selectedSwatches.append(at);
    // The run covers n entries from at, so its last colour sits at at + n - 1.
    selectedSwatches.append(at + n - 1);
    enforcePaletteLimit();
    emit paletteChanged();
    update();
    return true;
}

// Only the button text and the visible fields change; the colour stays, since updateTextFields
// keeps the fields of all modes filled.
void qtColorChooser::setTextMode(ColorTextMode mode) {
    textMode = mode;
    modeButton->setText(mode == COLOR_TEXT_RGB   ? QStringLiteral("RGB")
                        : mode == COLOR_TEXT_HSV ? QStringLiteral("HSV")
                                                 : QStringLiteral("Hex"));
    updateEditVisibility();
}

void qtColorChooser::updateEditVisibility() {
    // The leftmost field of each mode starts at the red field's x, so this one comparison tells
    // whether the row fits beside the dropper.
    const bool room = topRowLimit < redEdit->x();
    const bool rgb = room && textMode == COLOR_TEXT_RGB;
    const bool hsv = room && textMode == COLOR_TEXT_HSV;
    redEdit->setVisible(rgb);
    greenEdit->setVisible(rgb);
    blueEdit->setVisible(rgb);
    hueEdit->setVisible(hsv);
    saturationEdit->setVisible(hsv);
    valueEdit->setVisible(hsv);
    hexEdit->setVisible(room && textMode == COLOR_TEXT_HEX);
}

// Setting text from code does not raise editingFinished, so this cannot call textEdited in turn.
void qtColorChooser::updateTextFields() {
    const int r = byteOf(color.r), g = byteOf(color.g), b = byteOf(color.b);
    redEdit->setText(QString::number(checked::truncToInt(color.r)));
    greenEdit->setText(QString::number(checked::truncToInt(color.g)));
    blueEdit->setText(QString::number(checked::truncToInt(color.b)));
    hueEdit->setText(QString::number(double(hue) * 360.0, 'f', 1));
    saturationEdit->setText(QString::number(double(saturation), 'f', 2));
    valueEdit->setText(QString::number(double(value), 'f', 2));
    // The clamped bytes fit six hex digits, padded with zeros: (0, 10, 255) shows as #000aff.
    hexEdit->setText(QStringLiteral("#%1").arg(r << 16 | g << 8 | b, 6, 16, QChar('0')));
}

void qtColorChooser::applyHsvToColor() {
    hsvToRgb(color, hue * 360.0f, saturation, value);
}

// A press (begin) chooses the target: 0 for the hue bar, 1 for the field, 2 for neither. Later
// moves keep it, so a drag that leaves the field goes on adjusting it with the position clamped to
// its edge. Returns false when nothing was picked.
bool qtColorChooser::pickAt(int x, int y, bool begin) {
    const int hx1 = hueRect.left() + markerInset, hx2 = hueRect.right() - markerInset;
    const int fx1 = fieldRect.left() + markerInset, fx2 = fieldRect.right() - markerInset;
    const int fy1 = fieldRect.top() + markerInset, fy2 = fieldRect.bottom() - markerInset;
    // A bar or field too small for its insets would divide by zero: it takes no picks.
    const bool hueUsable = hueRect.isValid() && hx2 - hx1 > 0;
    const bool fieldUsable = fieldRect.isValid() && fx2 - fx1 + 1 > 0 && fy2 - fy1 + 1 > 0;
    if (begin) {
        dragTarget = 2;
        if (hueUsable && hueRect.contains(x, y)) dragTarget = 0;
        if (fieldUsable && fieldRect.contains(x, y)) dragTarget = 1;
    }
    if (dragTarget == 1 && fieldUsable) {
        // Clamping goes one past the last inner pixel so that the fraction can reach exactly 1.
        // With fy1 = 10 and fy2 = 109 the divisor is 100: y = 60 gives saturation 0.5 and y = 110
        // gives 1.
        const int cx = std::clamp(x, fx1, fx2 + 1), cy = std::clamp(y, fy1, fy2 + 1);
        saturation = float(cy - fy1) / float(fy2 - fy1 + 1);
        value = 1.0f - float(cx - fx1) / float(fx2 - fx1 + 1);
    } else if (dragTarget == 0 && hueUsable) {
        hue = float(std::clamp(x, hx1, hx2) - hx1) / float(hx2 - hx1);
    } else {
        return false;
    }
    // The colour follows from hue, saturation and value here, not the other way round as in
    // setColor. The hue therefore survives a drag through the greys, where a colour alone could
    // not tell it.
    applyHsvToColor();
    updateTextFields();
    emit colorChanged();
    // Paints at once instead of queuing, so the marker keeps up with the drag.
    repaint();
    return true;
}

// All fields of the current mode are read together and clamped to their ranges, and text that is
// no number counts as 0. The result is opaque.
void qtColorChooser::textEdited() {
    emit editingStarted();
    QMRGBColor typed(0.0f, 0.0f, 0.0f, 255.0f);
    const auto number = [](QLineEdit* edit, double max) {
        return float(std::clamp(chooserNumberOf(edit->text()), 0.0, max));
    };
    switch (textMode) {
    case COLOR_TEXT_RGB:
        typed.r = number(redEdit, 255.0);
        typed.g = number(greenEdit, 255.0);
        typed.b = number(blueEdit, 255.0);
        break;
    case COLOR_TEXT_HSV:
        hsvToRgb(typed, number(hueEdit, 360.0), number(saturationEdit, 1.0),
                 number(valueEdit, 1.0));
        break;
    case COLOR_TEXT_HEX:
        typed = chooserHexColorOf(hexEdit->text().toStdString());
        break;
    }
    // Called without notify because this method sends both signals itself, editingStarted before
    // the change and colorChanged after it.
    setColor(typed, false);
    update();
    emit colorChanged();
}

// Applies the movement that wheelEvent has gathered to whichever area lay under the last wheel
// position. Only the first step of a gesture announces editingStarted, so a long scroll counts as
// one edit.
void qtColorChooser::scrollTimerFired() {
    if (scrollSettled) emit editingStarted();
    if (fieldRect.isValid() && fieldRect.contains(wheelPos)) {
        // A positive vertical scroll lowers saturation, which moves the marker up. In a field
        // whose bottom minus top is 100, a usual notch of 120 changes it by 0.3 / 1010 * 120,
        // about 0.036.
        saturation = clamp01(saturation -
                             kWheelScale / float((fieldRect.bottom() - fieldRect.top()) * 10 + 10) *
                                 verticalScroll);
        value =
            clamp01(value + kWheelScale / float((fieldRect.right() - fieldRect.left()) * 10 + 10) *
                                horizontalScroll);
        applyHsvToColor();
        updateTextFields();
    } else if (hueRect.isValid() && hueRect.contains(wheelPos)) {
        const float s = kWheelScale / float((hueRect.right() - hueRect.left()) * 10 + 10);
        // Both wheel directions move the hue, in opposite senses. It stops at 0 and 1 instead of
        // wrapping round.
        hue = clamp01(clamp01(hue + s * verticalScroll) - s * horizontalScroll);
        applyHsvToColor();
        updateTextFields();
    }
    // The gathered movement is used up; left in place, it would be applied again with the next
    // step.
    horizontalScroll = 0.0f;
    verticalScroll = 0.0f;
    scrollSettled = false;
    // Starting a running timer restarts it, so the gesture ends one full rest after its last step.
    scrollFinishTimer->start(kScrollRestMs);
    emit colorChanged();
    update();
}

void qtColorChooser::scrollFinishTimerFired() {
    scrollSettled = true;
}

// Delete acts on any selection that is not empty, the gradient only on exactly two swatches, whose
// order of selection sets its direction.
void qtColorChooser::menuTriggered(QAction* mAct) {
    if (mAct == deleteAction && selectedSwatches.count > 0) {
        // The remaining colours are copied to a new list because removing in place would shift the
        // indexes that the selection refers to.
        QMArray<QMRGBColor> kept;
        for (int i = 0; i < palette.count; ++i)
            if (selectedSwatches.indexOf(i) < 0) kept.append(palette[i]);
        palette = kept;
        selectedSwatches.release();
        emit paletteChanged();
        update();
    } else if (mAct == gradientAction && selectedSwatches.count == 2) {
        showGradientDialog(selectedColors());
    }
}

// Lays out the top row from the right edge inwards. The RGB and HSV fields share three positions
// and the hex field spans all of them.
void qtColorChooser::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (event->size() == event->oldSize()) return;
    const int w = width();
    colorSwatchRect = QRect(QPoint(outerMargin, outerMargin), QPoint(rowHeight + 4, rowHeight + 4));
    int x = w - outerMargin - blueEdit->width() - kEditGap;
    const int blueRight = x + blueEdit->width();
    blueEdit->move(x, outerMargin);
    valueEdit->move(x, outerMargin);
    x -= greenEdit->width() + kEditGap;
    greenEdit->move(x, outerMargin);
    saturationEdit->move(x, outerMargin);
    x -= redEdit->width() + kEditGap;
    redEdit->move(x, outerMargin);
    hueEdit->move(x, outerMargin);
    hexEdit->setFixedWidth(blueRight - x);
    hexEdit->move(x, outerMargin);
    modeButton->move(x - modeButton->width() - kModeButtonGap, outerMargin);
    dropperButton->move(colorSwatchRect.right() + kDropperGap,
                        colorSwatchRect.top() +
                            (colorSwatchRect.height() - dropperButton->height()) / 2);
    // Depends on the dropper's new position, and updateEditVisibility compares it with the red
    // field's, so both must have been moved by then.
    topRowLimit = dropperButton->x() + dropperButton->width() + kTopRowGap;
    modeButton->setVisible(topRowLimit < modeButton->x());
    updateEditVisibility();
}

// Works out the layout as well as drawing it: the mouse and wheel handlers test against the
// rectangles stored here, so they act on what was last painted. The field gets the height left
// over by the top row, the hue bar and the palette rows.
void qtColorChooser::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Keeps the selection in step with the colour: its swatch is always selected, and a colour
    // outside the palette clears the selection.
    const int current = paletteIndexOf(color);
    if (current < 0)
        selectedSwatches.release();
    else if (selectedSwatches.indexOf(current) < 0)
        selectedSwatches.append(current);

    const int w = width(), h = height();
    const int rows = paletteRowCount();
    const int top = rowHeight + outerMargin + itemSpacing;
    const int fieldHeight =
        h - rows * (itemSpacing + swatchSize) - hueBarHeight - itemSpacing - outerMargin - top;
    // With no height left the rectangle is null, which turns off drawing, picking and wheel steps
    // for the field.
    fieldRect = fieldHeight > 0 ? QRect(QPoint(outerMargin, top),
                                        QPoint(w - outerMargin - 1, top + fieldHeight - 1))
                                : QRect();
    const int hueTop = top + fieldHeight + itemSpacing;
    hueRect =
        QRect(QPoint(outerMargin, hueTop), QPoint(w - outerMargin - 1, hueTop + hueBarHeight - 1));
    const int paletteTop = hueRect.bottom() + 1 + itemSpacing;

    // The current colour and every swatch, display-converted in one call; stored colours stay.
    rgbScratch.resize(std::size_t(palette.count + 1) * 3);
    rgbScratch[0] = byteOf(color.r);
    rgbScratch[1] = byteOf(color.g);
    rgbScratch[2] = byteOf(color.b);
    for (int i = 0; i < palette.count; ++i) {
        std::uint8_t* p = &rgbScratch[std::size_t(i + 1) * 3];
        p[0] = byteOf(palette[i].r);
        p[1] = byteOf(palette[i].g);
        p[2] = byteOf(palette[i].b);
    }
    displayColorManager.rgb8ToMonitor(rgbScratch.data(), std::size_t(palette.count) + 1);
    const auto shown = [this](int i) {
        const std::uint8_t* p = &rgbScratch[std::size_t(i) * 3];
        return QColor(p[0], p[1], p[2], 255);
    };
    const QColor c = shown(0);
    // The colours are copied out because the field and bar renderers below reuse rgbScratch and
    // would overwrite them.
    std::vector<QColor> swatchColors;
    swatchColors.reserve(std::size_t(palette.count));
    for (int i = 0; i < palette.count; ++i) swatchColors.push_back(shown(i + 1));

    painter.setPen(Qt::NoPen);
    addSwatchRect = QRect(outerMargin, paletteTop, swatchSize, swatchSize);
    // A null image has width 0, which the scaling below would divide by.
    if (!addButtonImage.isNull()) {
        const int scaledHeight = addButtonImage.height() * swatchSize / addButtonImage.width();
        painter.drawImage(QRect(outerMargin, paletteTop, swatchSize, scaledHeight), addButtonImage);
    }
    swatchRects.release();
    // The first row starts after the add button, while wrapped rows start at the margin.
    int x = outerMargin + swatchSize + itemSpacing;
    int y = paletteTop;
    for (int i = 0; i < palette.count; ++i) {
        if (w - outerMargin < x + swatchSize) {
            x = outerMargin;
            y += swatchSize + itemSpacing;
        }
        const QRect square(x, y, swatchSize, swatchSize);
        swatchRects.append(square);
        x += swatchSize + itemSpacing;
        // A selected swatch is three squares on top of each other, white, light grey and its
        // colour, each a pixel smaller on every side, which leaves a two-pixel frame.
        if (selectedSwatches.indexOf(i) >= 0) {
            swatchBrush.setColor(Qt::white);
            painter.setBrush(swatchBrush);
            painter.drawRoundedRect(square, 1, 1);
            swatchBrush.setColor(QColor(200, 200, 200));
            painter.setBrush(swatchBrush);
            painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 1, 1);
            swatchBrush.setColor(swatchColors[std::size_t(i)]);
            painter.setBrush(swatchBrush);
            painter.drawRoundedRect(square.adjusted(2, 2, -2, -2), 1, 1);
        } else {
            swatchBrush.setColor(swatchColors[std::size_t(i)]);
            painter.setBrush(swatchBrush);
            painter.drawRoundedRect(square, 1, 1);
        }
    }

    const bool hasField = fieldRect.isValid();
    if (hasField) {
        // The reverse of pickAt, so a picked point and its marker coincide. With a field 120 wide
        // from x = 10 and an inset of 10, value 0.75 gives 0.25 * 100 + 20 = 45, and picking x =
        // 45 gives 0.75 again.
        fieldMarker =
            QPoint(checked::truncToInt((1.0f - value) * float(fieldRect.width() - 2 * markerInset) +
                                       float(fieldRect.left() + markerInset)),
                   checked::truncToInt(saturation * float(fieldRect.height() - 2 * markerInset) +
                                       float(fieldRect.top() + markerInset)));
    }
    hueMarker =
        QPoint(checked::truncToInt(float(hueRect.right() - hueRect.left() - 2 * markerInset) * hue +
                                   float(hueRect.left() + markerInset)),
               hueRect.top() + (hueRect.bottom() - hueRect.top() + 1) / 2);

    // The field is rendered again only when its size, hue or display transform changed, so moving
    // the marker inside it reuses the image. It is rendered in logical pixels, hence the fixed
    // ratio of 0 in its key.
    if (hasField && !keyMatches(fieldKey, fieldRect.width(), fieldRect.height(), hue, 0.0,
                                displayColorManager)) {
        renderSaturationValueField(fieldImage, fieldRect.width(), fieldRect.height(), hue,
                                   displayColorManager, rgbScratch);
        setKey(fieldKey, fieldRect.width(), fieldRect.height(), hue, 0.0, displayColorManager);
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    const bool hasHue = hueRect.isValid();
    if (hasHue) {
        // The bar is rendered in device pixels: at a ratio of 1.5, a bar 200 wide gets 300
        // columns. Setting the ratio on the image makes Qt draw it at its logical size again.
        const int barWidth = int(hueRect.width() * ratio),
                  barHeight = int(hueRect.height() * ratio);
        if (!keyMatches(hueKey, barWidth, barHeight, 0.0f, ratio, displayColorManager)) {
            renderHueBar(hueImage, barWidth, barHeight, displayColorManager, rgbScratch);
            hueImage.setDevicePixelRatio(ratio);
            setKey(hueKey, barWidth, barHeight, 0.0f, ratio, displayColorManager);
        }
    }

    // The brush keeps the current colour from here on and fills the field marker too.
    swatchBrush.setColor(c);
    painter.setBrush(swatchBrush);
    painter.drawEllipse(colorSwatchRect);
    if (hasField && !fieldImage.isNull()) painter.drawImage(fieldRect.topLeft(), fieldImage);
    if (hasHue && !hueImage.isNull()) painter.drawImage(hueRect.topLeft(), hueImage);
    painter.setPen(markerPen);
    if (hasHue) {
        // The hue marker stays hollow so that the hue beneath it shows.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(hueMarker), markerRadius, markerRadius);
    }
    if (hasField) {
        painter.setBrush(swatchBrush);
        painter.drawEllipse(QPointF(fieldMarker), markerRadius, markerRadius);
    }
}

// A key that was never set does not match, so the first paint always renders.
bool qtColorChooser::keyMatches(const RenderKey& key, int width, int height, float hueValue,
                                qreal ratio, const ColorManager& display) {
    // The profiles settle what a transform does; the handle and flags catch a rebuilt or
    // hand-set one. Hue is compared by its bits: equal bits draw the same field.
    return key.drawn && key.width == width && key.height == height &&
           key.hueBits == std::bit_cast<std::uint32_t>(hueValue) && key.ratio == ratio &&
           key.scheme == display.scheme && key.valid == display.valid &&
           key.transform == display.workingToMonitor8 &&
           key.workingProfile == display.workingProfile &&
           key.monitorProfile == display.monitorProfile;
}

// Has to record each value that keyMatches compares. One left out would keep its old value and
// either force a render on every paint or hide a change.
void qtColorChooser::setKey(RenderKey& key, int width, int height, float hueValue, qreal ratio,
                            const ColorManager& display) {
    key.drawn = true;
    key.width = width;
    key.height = height;
    key.hueBits = std::bit_cast<std::uint32_t>(hueValue);
    key.ratio = ratio;
    key.scheme = display.scheme;
    key.valid = display.valid;
    key.transform = display.workingToMonitor8;
    key.workingProfile = display.workingProfile;
    key.monitorProfile = display.monitorProfile;
}

// Tries the add button, then the swatches, then the hue bar and field, and last the movable top
// strip. What is hit decides how mouseMoveEvent treats the drag.
void qtColorChooser::mousePressEvent(QMouseEvent* event) {
    emit editingStarted();
    dragStartPos = event->localPos();
    const QPoint p = event->pos();
    if (addSwatchRect.contains(p)) {
        // A move after this press drags neither a swatch nor the field.
        pressedSwatch = -1;
        dragTarget = 2;
        addColorToPalette(color);
        return;
    }
    pressedSwatch = -1;
    // Bounded by both counts because the rectangles date from the last paint and the palette may
    // have changed since.
    for (int i = 0; i < swatchRects.count && i < palette.count; ++i) {
        if (swatchRects[i].contains(p)) {
            pressedSwatch = i;
            break;
        }
    }
    if (pressedSwatch >= 0 && event->button() != Qt::RightButton) {
        // Copied first because setColor clears the selection. With Shift or Ctrl the earlier
        // swatches are put back, and the next paint adds the pressed one behind them if it is
        // missing.
        const QMArray<int> previous = selectedSwatches;
        setColor(palette[pressedSwatch], true);
        if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
            for (int index : previous)
                if (selectedSwatches.indexOf(index) < 0) selectedSwatches.append(index);
        }
        event->accept();
        return;
    }
    if (pressedSwatch >= 0) {
        // A gradient needs exactly two ends, so the entry is hidden for any other selection.
        gradientAction->setVisible(selectedSwatches.count == 2);
        execPopupMenu(paletteMenu, mapToGlobal(swatchRects[pressedSwatch].center()));
    }
    // pickAt runs first because it also sets the drag target for this press. Only a press it does
    // not take, within the top strip, can start moving the widget.
    if (!pickAt(p.x(), p.y(), true) && movable && p.y() < rowHeight + 2 * outerMargin)
        movingWindow = true;
}

void qtColorChooser::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->pos();
    // Without a pressed swatch the move either shifts the widget or continues the pick; otherwise
    // it reorders the palette.
    if (pressedSwatch < 0) {
        if (movingWindow && movable) {
            // The anchor stays under the cursor: positions are widget-local, so after the move
            // the cursor is back at the anchor.
            const QPointF delta = event->localPos() - dragStartPos;
            move(pos() + delta.toPoint());
        } else {
            pickAt(p.x(), p.y(), false);
        }
        return;
    }
    // Dragging over another swatch moves the pressed one to that place and shifts those between.
    // With A, B, C, D, dragging A onto C gives B, C, A, D.
    for (int b = 0; b < swatchRects.count && b < palette.count; ++b) {
        if (b == pressedSwatch || !swatchRects[b].contains(p)) continue;
        // The palette may have shrunk since the press, leaving the pressed index past its end.
        if (pressedSwatch >= palette.count) return;
        const QMRGBColor moved = palette[pressedSwatch];
        palette.removeAt(pressedSwatch);
        palette.insertAt(b, moved);
        for (int i = selectedSwatches.count - 1; i >= 0; --i)
            if (selectedSwatches[i] == pressedSwatch) selectedSwatches.removeAt(i);
        if (selectedSwatches.indexOf(b) < 0) selectedSwatches.append(b);
        // The drag continues from the new place, so one drag can carry a swatch past several
        // others.
        pressedSwatch = b;
        update();
        emit paletteChanged();
        return;
    }
}

void qtColorChooser::mouseReleaseEvent(QMouseEvent*) {
    movingWindow = false;
}

void qtColorChooser::wheelEvent(QWheelEvent* event) {
    horizontalScroll += float(event->angleDelta().x());
    verticalScroll += float(event->angleDelta().y());
    wheelPos = event->position().toPoint();
    // A running timer is not restarted. Steady scrolling would otherwise keep putting off the
    // step; this way one is applied about every 30 ms.
    if (!scrollTimer->isActive()) scrollTimer->start(kScrollGatherMs);
    event->accept();
}

// Accepting the event keeps key presses from going on to the parent widget.
void qtColorChooser::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

// Gives nothing when the sender is null or no colour chooser. The chooser itself also becomes
// opaque, without notify, so a slot that handles colorChanged can call this without setting the
// signal off again.
std::optional<QMRGBColor> opaqueChooserColor(QObject* sender) {
    auto* chooser = qobject_cast<qtColorChooser*>(sender);
    if (!chooser) return std::nullopt;
    QMRGBColor c = chooser->color;
    c.a = 255.0f;
    chooser->setColor(c, false);
    return c;
}
