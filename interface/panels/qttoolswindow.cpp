// The tool bar's controls, their ids and its hand layout; see qttoolswindow.h.
#include "interface/panels/qttoolswindow.h"

#include "interface/widgets/lineedit.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtslider.h"
#include "interface/widgets/styleconstants.h"
#include "interface/widgets/tintimage.h"
#include "std_core/data/checked.h"
#include "std_core/qt/process.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Gaps are in pixels between neighbours in the same group; the wider groupGap from the header
// parts one group from the next.
constexpr int kButtonGap = 2;
constexpr int kFieldWidth = 46;
constexpr int kFieldHeight = 26;
constexpr int kSeparatorGap = 4;

// Image names stay whole literals so the resource table can be checked against every use.
qtImageButton* imageButton(QWidget* parent, const QString& up, const QString& down,
                           ImageButtonBehavior behavior, const QString& tip) {
    auto* button = new qtImageButton(parent, up, down, behavior);
    button->setToolTip(tip);
    return button;
}

// Reads the widget's present height, so a fixed size must be set before this is called. A field 26
// high in a bar 40 high gets y = 7; a widget taller than the bar gets a negative y and is cut at
// top and bottom.
int centredY(int height, const QWidget* widget) {
    return (height - widget->height()) / 2;
}

} // namespace

// Creates the controls, their groups and connections, but no positions: those come from
// resizeEvent. The controls hang under panel so that the whole set can be centred by moving one
// widget.
qtToolsWindow::qtToolsWindow(QWidget* parent)
    : QWidget(parent), panel(new QWidget(this)),
      dropdownOverlay(QStringLiteral(":/img/button_dropdown_overlay.png")) {
    // A plain QWidget takes no keyboard focus; with this policy a click on the bar can take it
    // away from a pixel field.
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(darkPanelStyle());

    gridButton =
        imageButton(panel, QStringLiteral(":/img/button_draw_grids_up.png"),
                    QStringLiteral(":/img/button_draw_grids_down.png"), IMAGE_BUTTON_TOGGLE,
                    tr("Pixel grid: show or hide the grid over the canvas"));
    // One picture serves both states because this button is a colour swatch: paintEvent tints the
    // up and down images alike with the background colour.
    backgroundColorButton =
        new qtImageButton(panel, QStringLiteral(":/img/button_paint_color.png"),
                          QStringLiteral(":/img/button_paint_color.png"), IMAGE_BUTTON_PUSH);
    backgroundColorButton->setToolTip(tr("Background colour: click to choose it"));

    pointerButton = imageButton(
        panel, QStringLiteral(":/img/button_pointer_up.png"),
        QStringLiteral(":/img/button_pointer_down.png"), IMAGE_BUTTON_RADIO,
        tr("Layer pointer: click a layer to select it and drag to move it. Hold Alt to pan the "
           "view with any tool"));
    areaSelectButton = imageButton(
        panel, QStringLiteral(":/img/button_area_up.png"),
        QStringLiteral(":/img/button_area_down.png"), IMAGE_BUTTON_RADIO,
        tr("Area select: drag to select, Shift to add, Alt+Shift to subtract; double-click to "
           "select a colour region; drag inside the selection to cut and move it, with Shift "
           "to copy; the context menu has more selection options"));
    transformButton =
        imageButton(panel, QStringLiteral(":/img/button_transform_up.png"),
                    QStringLiteral(":/img/button_transform_down.png"), IMAGE_BUTTON_RADIO,
                    tr("Transform: drag the handles to move, scale and rotate the layer"));
    eraseButton = imageButton(panel, QStringLiteral(":/img/button_erase_up.png"),
                              QStringLiteral(":/img/button_erase_down.png"), IMAGE_BUTTON_RADIO,
                              tr("Erase: drag to erase pixels of the current layer"));
    fillButton = imageButton(panel, QStringLiteral(":/img/button_fill_up.png"),
                             QStringLiteral(":/img/button_fill_down.png"), IMAGE_BUTTON_RADIO,
                             tr("Fill: click to fill a region with the paint colour"));
    shapesButton =
        imageButton(panel, QStringLiteral(":/img/button_rectangle_up.png"),
                    QStringLiteral(":/img/button_rectangle_down.png"), IMAGE_BUTTON_RADIO,
                    tr("Shapes: drag to draw a rectangle, Shift for a square; hold "
                       "the button to choose the ellipse"));
    paintButton = imageButton(panel, QStringLiteral(":/img/button_paint_up.png"),
                              QStringLiteral(":/img/button_paint_down.png"), IMAGE_BUTTON_RADIO,
                              tr("Paint brush: drag to paint, Ctrl to recolour"));
    maskPaintButton =
        imageButton(panel, QStringLiteral(":/img/button_mask_paint_up.png"),
                    QStringLiteral(":/img/button_mask_paint_down.png"), IMAGE_BUTTON_RADIO,
                    tr("Mask brush: paint the layer's mask to hide or show its pixels"));
    pencilButton = imageButton(panel, QStringLiteral(":/img/button_pencil_up.png"),
                               QStringLiteral(":/img/button_pencil_down.png"), IMAGE_BUTTON_RADIO,
                               tr("Pencil: draw single hard pixels, Shift for straight lines"));
    curvesButton =
        imageButton(panel, QStringLiteral(":/img/button_curves_up.png"),
                    QStringLiteral(":/img/button_curves_down.png"), IMAGE_BUTTON_RADIO,
                    tr("Curves: click to add nodes, drag to bend; the context menu edits nodes"));

    // The button receives the address of the member, not a copy, so dropdownOverlay must stay in
    // place for as long as the button can paint.
    shapesButton->overlayImage = &dropdownOverlay;
    // With no parent and the tool tip window type, the ellipse button can float as a window of its
    // own instead of being clipped to the low bar. It is left out of the tools list below, so only
    // shapesButton is connected to toolButtonPressed.
    auto* ellipse =
        new qtImageButton(nullptr, QStringLiteral(":/img/button_ellipse_up.png"),
                          QStringLiteral(":/img/button_ellipse_down.png"), IMAGE_BUTTON_RADIO);
    ellipse->hide();
    ellipse->setWindowFlags(ellipse->windowFlags() | Qt::ToolTip);
    ellipse->variant = 1;
    ellipse->setToolTip(tr("Ellipse: drag to draw an ellipse, Shift for a circle"));
    shapesButton->alternatives.append(ellipse);

    // Each tool's group holds the nine others and never itself. A new tool has to be added in
    // three places: here to share the group, in toolButtonPressed to get an id, and in resizeEvent
    // to get a position.
    const std::vector<qtImageButton*> tools = {
        pointerButton, areaSelectButton, transformButton, eraseButton,  fillButton,
        shapesButton,  paintButton,      maskPaintButton, pencilButton, curvesButton};
    for (qtImageButton* tool : tools) {
        for (qtImageButton* other : tools)
            if (other != tool) tool->toggleGroup.append(other);
        connect(tool, &qtImageButton::buttonClicked, this, &qtToolsWindow::toolButtonPressed);
    }
    // The grid toggle and the swatch share the tools' slot but join no group, as pressing them
    // must not deselect the current tool.
    connect(gridButton, &qtImageButton::buttonClicked, this, &qtToolsWindow::toolButtonPressed);
    connect(backgroundColorButton, &qtImageButton::buttonClicked, this,
            &qtToolsWindow::toolButtonPressed);
    // Writing the field sends no controlChanged, so a listener has to begin with the pointer tool
    // on its own account.
    pointerButton->checked = 1;

    pixelPreviewButton =
        imageButton(panel, QStringLiteral(":/img/button_pixel_preview_up.png"),
                    QStringLiteral(":/img/button_pixel_preview_down.png"), IMAGE_BUTTON_TOGGLE,
                    tr("Pixel preview: show the document at its pixel size"));
    hdPreviewButton =
        imageButton(panel, QStringLiteral(":/img/button_hd_preview_up.png"),
                    QStringLiteral(":/img/button_hd_preview_down.png"), IMAGE_BUTTON_TOGGLE,
                    tr("HD preview: show the document at full resolution"));
    // Each button of the pair lists the other, which lets previewButtonPressed judge both from the
    // state of one.
    pixelPreviewButton->toggleGroup.append(hdPreviewButton);
    hdPreviewButton->toggleGroup.append(pixelPreviewButton);
    connect(pixelPreviewButton, &qtImageButton::buttonClicked, this,
            &qtToolsWindow::previewButtonPressed);
    connect(hdPreviewButton, &qtImageButton::buttonClicked, this,
            &qtToolsWindow::previewButtonPressed);
    pixelPreviewButton->checked = 1;

    // The slider works in a fraction from 0 to 1. Its change leaves as an id without a value, so
    // the receiver has to read the fraction from the slider.
    pixelScaleSlider = new qtSlider(panel);
    pixelScaleSlider->setRange(0.0f, 1.0f);
    pixelScaleSlider->setToolTip(tr("Pixel scale: how large the document's pixels are"));
    connect(pixelScaleSlider, &qtSlider::sliderChanged, this,
            &qtToolsWindow::pixelScaleSliderChanged);
    // Passed straight on as this class's own signal, the same notice that lineEditEdited gives for
    // the two fields.
    connect(pixelScaleSlider, &qtSlider::editingStarted, this,
            &qtToolsWindow::pixelScaleControlAboutToChange);

    sizeSeparator = new QLabel(QStringLiteral("x"), panel);
    sizeSeparator->setStyleSheet(QStringLiteral("color:#505050"));
    pixelWidthEdit = createLineEdit(panel);
    pixelHeightEdit = createLineEdit(panel);
    pixelWidthEdit->setToolTip(tr("Pixel width of the document"));
    pixelHeightEdit->setToolTip(tr("Pixel height of the document"));
    // These ranges hold until setPixelSize widens or resets them. That call must come before the
    // user types, because both limits start at 0 and lineEditEdited would cut any positive number
    // to 0.
    widthValidator = new QIntValidator(1, maxPixelSize, pixelWidthEdit);
    heightValidator = new QIntValidator(1, maxPixelSize, pixelHeightEdit);
    // The validators must accept the same notation that toInt reads, which is the C locale; under
    // the user's locale, group separators could be let through.
    for (QIntValidator* validator : {widthValidator, heightValidator})
        validator->setLocale(numberLocale());
    pixelWidthEdit->setValidator(widthValidator);
    pixelHeightEdit->setValidator(heightValidator);
    // textEdited fires for the user's typing only, so the setText calls in setPixelSize and
    // lineEditEdited do not run the slot again.
    connect(pixelWidthEdit, &QLineEdit::textEdited, this, &qtToolsWindow::lineEditEdited);
    connect(pixelHeightEdit, &QLineEdit::textEdited, this, &qtToolsWindow::lineEditEdited);
}

// Shows a state decided by the caller and emits no controlChanged itself.
void qtToolsWindow::setGridChecked(bool on) {
    gridButton->checked = on ? 1 : 0;
    gridButton->updateToggleGroup();
    gridButton->update();
}

void qtToolsWindow::setPaintColor(const QMRGBColor& c) {
    storedPaintColor = c;
    update();
}

// Repainting is enough to recolour the swatch, since paintEvent tints it from this field. No
// signal goes out, so an undo step can show its colour through showBackgroundColor without
// reporting a new change.
void qtToolsWindow::setBackgroundColor(const QMRGBColor& c) {
    backgroundColor = c;
    update();
}

// The validators stay wider than a small limit on purpose: with a limit of 4096 they still admit
// 5000, which lineEditEdited then cuts to 4096. A limit above maxPixelSize, such as 200000, raises
// the range to itself.
void qtToolsWindow::setPixelSize(int width, int height, int newLimitWidth, int newLimitHeight) {
    limitWidth = newLimitWidth;
    limitHeight = newLimitHeight;
    pixelWidthEdit->setText(QString::number(width));
    pixelHeightEdit->setText(QString::number(height));
    widthValidator->setRange(1, std::max(maxPixelSize, limitWidth));
    heightValidator->setRange(1, std::max(maxPixelSize, limitHeight));
}

// Finds the edited field through sender(), so a direct call or a foreign sender does nothing.
// Empty text reads as 0, passes uncut and is still reported, so a receiver must cope with an empty
// field.
void qtToolsWindow::lineEditEdited(QString text) {
    auto* edit = qobject_cast<QLineEdit*>(sender());
    const bool width = edit == pixelWidthEdit;
    if (!edit || (!width && edit != pixelHeightEdit)) return;
    const int limit = width ? limitWidth : limitHeight;
    // The cut comes before both signals so that a receiver reading the field finds the limited
    // number.
    if (text.toInt() > limit) edit->setText(QString::number(limit));
    // By now the field already shows the new number; this notice precedes only what the receiver
    // of controlChanged will alter.
    emit pixelScaleControlAboutToChange();
    emit controlChanged(width ? TOOLS_CONTROL_PIXEL_WIDTH : TOOLS_CONTROL_PIXEL_HEIGHT);
}

// Reports the background whoever sends it, so a chooser working on the paint colour must not be
// connected here.
void qtToolsWindow::colorAboutToStartChanging() {
    emit controlAboutToStartChanging(TOOLS_CONTROL_BACKGROUND_COLOR);
}

// Meant to run as a slot of a qtColorChooser, like colorChosen below: the helper looks up the
// chooser with sender(), which stays valid while the slot runs.
void qtToolsWindow::paintColorChosen() {
    takeChooserColor(storedPaintColor, TOOLS_CONTROL_PAINT_COLOR);
}

void qtToolsWindow::colorChosen() {
    takeChooserColor(backgroundColor, TOOLS_CONTROL_BACKGROUND_COLOR);
}

// The target is one of this object's own colours and is written before the signal, so a receiver
// that reads it back gets the new value. Without a chooser as sender nothing changes and nothing
// is emitted.
void qtToolsWindow::takeChooserColor(QMRGBColor& target, qtToolsWindowControlID id) {
    auto* chooser = qobject_cast<qtColorChooser*>(sender());
    if (!chooser) return;
    // Paint and background colours are always opaque, whatever the chooser held.
    chooser->color.a = 255.0f;
    target = chooser->color;
    update();
    emit controlChanged(id);
}

// The swatch reports no change yet, because nothing has been chosen: it asks for a picker, naming
// this widget as the caller, and the colour arrives later through colorChosen.
void qtToolsWindow::toolButtonPressed() {
    const QObject* button = sender();
    if (button == backgroundColorButton) {
        emit requestColorPicker(this, backgroundColor);
        return;
    }
    // Matched by address against the sender; a button absent from this table emits nothing.
    const std::pair<const qtImageButton*, qtToolsWindowControlID> ids[] = {
        {gridButton, TOOLS_CONTROL_GRID},
        {eraseButton, TOOLS_CONTROL_ERASE},
        {transformButton, TOOLS_CONTROL_TRANSFORM},
        {paintButton, TOOLS_CONTROL_PAINT},
        {fillButton, TOOLS_CONTROL_FILL},
        {shapesButton, TOOLS_CONTROL_SHAPES},
        {maskPaintButton, TOOLS_CONTROL_MASK_PAINT},
        {pencilButton, TOOLS_CONTROL_PENCIL},
        {curvesButton, TOOLS_CONTROL_CURVES},
        {pointerButton, TOOLS_CONTROL_POINTER},
        {areaSelectButton, TOOLS_CONTROL_AREA_SELECT},
    };
    for (const auto& [control, id] : ids) {
        if (control == button) {
            emit controlChanged(id);
            return;
        }
    }
}

void qtToolsWindow::pixelScaleSliderChanged() {
    emit controlChanged(TOOLS_CONTROL_PIXEL_SCALE);
}

// Relies on the pair's checked states being up to date when buttonClicked arrives. After a click
// on the HD button pixelPreviewButton is no longer checked, so the HD id goes out.
void qtToolsWindow::previewButtonPressed() {
    emit controlChanged(pixelPreviewButton->checked == 1 ? TOOLS_CONTROL_PIXEL_PREVIEW
                                                         : TOOLS_CONTROL_HD_PREVIEW);
}

// Channels are truncated and then clamped before narrowing: 127.9 becomes 127 and 300 becomes 255,
// where a bare cast of 300 to eight bits would wrap to 44. The monitor conversion works on this
// local copy, so backgroundColor keeps its unconverted value.
void qtToolsWindow::paintEvent(QPaintEvent*) {
    std::uint8_t rgb[3] = {
        std::uint8_t(std::clamp(checked::truncToInt(backgroundColor.r), 0, 255)),
        std::uint8_t(std::clamp(checked::truncToInt(backgroundColor.g), 0, 255)),
        std::uint8_t(std::clamp(checked::truncToInt(backgroundColor.b), 0, 255))};
    colorManager.rgb8ToMonitor(rgb, 1);
    tintImage(backgroundColorButton->upImage, rgb[0], rgb[1], rgb[2]);
    tintImage(backgroundColorButton->downImage, rgb[0], rgb[1], rgb[2]);
    // The button paints itself, so its newly tinted images show only after its own repaint.
    backgroundColorButton->update();

    // A QWidget subclass with its own paintEvent gets no style sheet background unless it draws
    // this primitive.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Lays the controls out from left to right with a running x, which ends as the total width of the
// panel.
void qtToolsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = event->size().height();
    panel->setFixedHeight(h);
    int x = 0;
    // Uses the widget's size at the time of the call, so every resizing below comes before the
    // matching place call.
    const auto place = [&](QWidget* widget, int gapAfter) {
        widget->move(x, centredY(h, widget));
        x += widget->width() + gapAfter;
    };
    // Must name the final button of the list below, since the group gap follows it. That list is
    // the order on screen, which differs from the constructor's.
    const qtImageButton* last = curvesButton;
    for (qtImageButton* tool :
         {pointerButton, areaSelectButton, transformButton, pencilButton, paintButton,
          maskPaintButton, fillButton, shapesButton, eraseButton, curvesButton})
        place(tool, tool == last ? groupGap : kButtonGap);
    place(hdPreviewButton, kButtonGap);
    place(pixelPreviewButton, kButtonGap);
    pixelScaleSlider->setSliderSize(sliderWidth, pixelScaleSlider->height());
    place(pixelScaleSlider, kButtonGap);
    pixelWidthEdit->setFixedSize(kFieldWidth, kFieldHeight);
    pixelHeightEdit->setFixedSize(kFieldWidth, kFieldHeight);
    // No layout manages the label, so it has to be shrunk to its text before its width is added to
    // x.
    sizeSeparator->adjustSize();
    place(pixelWidthEdit, kSeparatorGap);
    place(sizeSeparator, kSeparatorGap);
    place(pixelHeightEdit, groupGap);
    place(gridButton, kButtonGap);
    // No gap follows the last control, so x is exactly its right edge.
    place(backgroundColorButton, 0);
    panel->setFixedWidth(x);
    // A bar 1000 wide with 700 of controls puts the panel at 150; at 600 wide it sits at -50,
    // losing the same amount at each end.
    panel->move((width() - x) / 2, 0);
}
