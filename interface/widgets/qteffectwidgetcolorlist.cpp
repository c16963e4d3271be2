/*
 * Keeps an ordered list of colours, or of colour pairs, in arrays that share one index with the
 * swatch widgets drawn for them. An edit changes these arrays first; writeToParameter then copies
 * the whole list into the bound parameter, and colorsChanged tells the owner. Adding, deleting,
 * importing and dragging emit aboutToChange before that write, while the parameter still holds the
 * old list. activeIndex is the entry these actions and the colour chooser work on, and
 * pickerTarget tells which half of a pair is edited. New swatches get their place only in
 * layoutForWidth, which the owner has to call after mayNeedResize.
 */
#include "interface/widgets/qteffectwidgetcolorlist.h"

#include "core/document.h"
#include "core/palettefile.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtimage.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtstackablewidget.h"
#include "interface/widgets/tintimage.h"
#include "std_core/data/qmparameter.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Every swatch is a widget with two 52 x 52 images: an import of a photograph's distinct colours
// would otherwise create some 10^5 of them.
constexpr int kImportCeiling = 1024;
constexpr float kUnitScale = 1.0f / 255.0f;

const QString kBlank = QStringLiteral(":/img/button_color_blank.png");

// Channels go from 0..1 to 0..255 without rounding: 0.5 becomes 127.5, and only tintSwatch cuts it
// to 127 for display.
QMRGBColor fromDouble(const QMDoubleColor& c) {
    return QMRGBColor(float(c.r * 255.0), float(c.g * 255.0), float(c.b * 255.0),
                      float(c.a * 255.0));
}

QMDoubleColor toDouble(const QMRGBColor& c) {
    return QMDoubleColor(c.r * kUnitScale, c.g * kUnitScale, c.b * kUnitScale, c.a * kUnitScale);
}

void tintSwatch(qtImageButton* swatch, const QMRGBColor& c) {
    tintImage(swatch->upImage, int(c.r), int(c.g), int(c.b));
    tintImage(swatch->downImage, int(c.r), int(c.g), int(c.b));
}

// The target index counts after the removal, so the element ends up exactly at that index: moving
// 0 to 2 turns A, B, C into B, C, A.
template <typename T> void moveElement(QMArray<T>& array, int from, int to) {
    const T element = array[from];
    array.removeAt(from);
    array.insertAt(to, element);
}

// Only the text after the last dot counts, in either case; a path without a dot is not a match.
bool isSnp(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    return QString::fromStdString(path.substr(dot + 1)).compare("snp", Qt::CaseInsensitive) == 0;
}

} // namespace

qtEffectWidgetColorList::qtEffectWidgetColorList(QWidget* parent, QMParameter* colorList,
                                                 Document* doc)
    : qtEffectWidget(parent, colorList), document(doc) {
    // The limits and the pair mode have to be set before the first colour is added, because
    // addColor checks them. Stored colours beyond maxCount get no swatch, and the next write
    // leaves them out.
    const ColorListValue& value = colorList->getColorList();
    minCount = value.minCount;
    maxCount = value.maxCount;
    pairs = colorList->displayHint == QMParameter::HINT_COLOR_PAIRS;
    if (colorList->hasTag(kTagShowColorListLabel))
        captionLabel = createRowLabel(this, parameterCaption(colorList));
    // limitCount decides whether the row gets its add button and menu at all.
    buildControls(value.limitCount);
    const std::vector<QMDoubleColor>& stored = value.colors;
    if (pairs) {
        // An odd last colour has no partner; it is dropped at the next write.
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2)
            addColor(fromDouble(stored[i]), -1, fromDouble(stored[i + 1]));
    } else {
        for (const QMDoubleColor& c : stored) insertColor(fromDouble(c), -1);
    }
    repositionActiveIndicator();
}

qtEffectWidgetColorList::qtEffectWidgetColorList(QWidget* parent,
                                                 const QMArray<QMRGBColor>& initial, Document* doc,
                                                 bool editable)
    : qtEffectWidget(parent, nullptr), document(doc) {
    // The count limits keep their defaults here, no minimum and no maximum, and pair mode stays
    // off.
    buildControls(editable);
    for (const QMRGBColor& c : initial) insertColor(c, -1);
    repositionActiveIndicator();
}

// Without editing, the buttons, the menu and its actions stay null, so code that uses the buttons
// or the menu has to check for that first.
void qtEffectWidgetColorList::buildControls(bool editable) {
    if (editable) {
        addButton =
            new qtImageButton(this, QStringLiteral(":/img/button_add_color_up.png"),
                              QStringLiteral(":/img/button_add_color_down.png"), IMAGE_BUTTON_PUSH);
        connect(addButton, &qtImageButton::buttonClicked, this,
                &qtEffectWidgetColorList::addColorButtonClicked);
        menuButton = new qtImageButton(this, QStringLiteral(":/img/button_menu_color_up.png"),
                                       QStringLiteral(":/img/button_menu_color_down.png"),
                                       IMAGE_BUTTON_PUSH);
        connect(menuButton, &qtImageButton::buttonClicked, this,
                &qtEffectWidgetColorList::menuButtonClicked);
        menu = new QMenu(this);
        menu->setStyleSheet(QStringLiteral("QWidget{background-color:#515151;}"
                                           "QMenu::item::selected {background-color: #4F9CCC;}"
                                           "QMenu::item::disabled {color: #222222; }"));
        addAction = menu->addAction(tr("Add Colour"));
        deleteAction = menu->addAction(tr("Delete Colour"));
        clearAction = menu->addAction(tr("Clear Colours"));
        documentPaletteAction = menu->addAction(tr("Add Document Palette"));
        importAction = menu->addAction(tr("Import Palette..."));
        connect(menu, &QMenu::triggered, this, &qtEffectWidgetColorList::menuTriggered);
    }
    activeIndicator = new qtImage(this, QStringLiteral(":/img/button_color_selector.png"));
    activeIndicator->setStyleSheet(QStringLiteral("background:transparent;"));
    // The ring only frames the swatch; presses go through it to the swatch below.
    activeIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Inserts the entry at the same index in every array, so that swatches and colours stay aligned. A
// maxCount of zero or less means no limit. activeIndex, the parameter and the change signals are
// left to the caller.
bool qtEffectWidgetColorList::addColor(QMRGBColor first, int index, QMRGBColor second) {
    if (maxCount > 0 && swatches.count >= maxCount) return false;
    if (pairs) std::fprintf(stderr, "colour pair added: %f %f %f\n", second.r, second.g, second.b);
    auto* swatch = new qtImageButton(this, kBlank, kBlank, IMAGE_BUTTON_PUSH);
    qtImageButton* secondSwatch =
        pairs ? new qtImageButton(this, kBlank, kBlank, IMAGE_BUTTON_PUSH) : nullptr;
    if (index >= 0 && index < swatches.count) {
        swatches.insertAt(index, swatch);
        colors.insertAt(index, first);
        if (pairs) {
            secondSwatches.insertAt(index, secondSwatch);
            secondColors.insertAt(index, second);
        }
    } else {
        swatches.append(swatch);
        colors.append(first);
        if (pairs) {
            secondSwatches.append(secondSwatch);
            secondColors.append(second);
        }
    }
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    swatch->show();
    if (pairs) {
        secondSwatch->show();
        // Both swatches of a pair lie at the same position. A mask limits mouse input as well as
        // painting, so each triangle receives its own clicks.
        const int w = swatch->width();
        const int h = swatch->height();
        // The two triangles leave a thin seam along the diagonal.
        swatch->setMask(QRegion(QPolygon({QPoint(0, 0), QPoint(w - 2, 0), QPoint(0, h - 2)})));
        secondSwatch->setMask(QRegion(QPolygon({QPoint(w, 2), QPoint(2, h), QPoint(w, h)})));
    }
    // New children are stacked on top, so the ring has to be raised above them again.
    activeIndicator->raise();
    update();
    for (qtImageButton* s : {swatch, secondSwatch}) {
        if (!s) continue;
        connect(s, &qtImageButton::buttonPressed, this, &qtEffectWidgetColorList::colorPressed);
        connect(s, &qtImageButton::buttonClicked, this, &qtEffectWidgetColorList::colorClicked);
    }
    return true;
}

bool qtEffectWidgetColorList::insertColor(QMRGBColor color, int index) {
    return addColor(color, index, color);
}

// Adds the copy at the end and then moves it behind its source: with 4 entries and index 1, it is
// appended at 4, moved to 2, and 2 is returned. Without a valid index, black is appended instead.
// In pair mode both halves start as the source's first colour.
int qtEffectWidgetColorList::duplicateColor(int index) {
    if (index < 0 || index >= swatches.count) {
        const QMRGBColor black(0, 0, 0, 255);
        return addColor(black, -1, black) ? swatches.count - 1 : -1;
    }
    const QMRGBColor first = colors[index];
    if (!addColor(first, -1, first)) return -1;
    moveEntry(swatches.count - 1, index + 1);
    return index + 1;
}

// All the parallel arrays move together; moving only some would give swatches the colours of other
// entries.
void qtEffectWidgetColorList::moveEntry(int from, int to) {
    moveElement(swatches, from, to);
    moveElement(colors, from, to);
    if (pairs) {
        moveElement(secondSwatches, from, to);
        moveElement(secondColors, from, to);
    }
}

// An index outside the list is ignored. The caller has to correct activeIndex and write the
// parameter afterwards.
void qtEffectWidgetColorList::removeColorAt(int index) {
    if (index < 0 || index >= swatches.count) return;
    // Deleted later: a menu run from a swatch's own click handler ends up here while that
    // handler is still running.
    swatches[index]->hide();
    swatches[index]->deleteLater();
    swatches.removeAt(index);
    colors.removeAt(index);
    if (pairs) {
        secondSwatches[index]->hide();
        secondSwatches[index]->deleteLater();
        secondSwatches.removeAt(index);
        secondColors.removeAt(index);
    }
    update();
}

QMArray<QMRGBColor> qtEffectWidgetColorList::getColors() const {
    QMArray<QMRGBColor> result;
    for (int i = 0; i < colors.count; ++i) {
        result.append(colors[i]);
        if (pairs) result.append(secondColors[i]);
    }
    return result;
}

// Replaces the parameter's whole list. A free row, or a parameter of another type, is left alone.
// In pair mode 3 entries are stored as 6 colours.
void qtEffectWidgetColorList::writeToParameter() {
    if (!parameter || parameter->myType != QMParameter::TYPE_COLOR_LIST) return;
    std::vector<QMDoubleColor> stored;
    stored.reserve(std::size_t(colors.count) * (pairs ? 2 : 1));
    for (int i = 0; i < colors.count; ++i) {
        stored.push_back(toDouble(colors[i]));
        if (pairs) stored.push_back(toDouble(secondColors[i]));
    }
    parameter->setColorList(stored);
}

void qtEffectWidgetColorList::layoutForWidth(int width) {
    setFixedWidth(width);
    std::vector<QWidget*> controls;
    if (addButton) controls.push_back(addButton);
    if (menuButton) controls.push_back(menuButton);
    for (qtImageButton* s : swatches) controls.push_back(s);
    int x = margin;
    int y = margin;
    if (captionLabel) {
        captionLabel->adjustSize();
        captionLabel->move(0, margin);
        y = margin + captionLabel->height() + labelGap;
    }
    // Controls flow from left to right and wrap before crossing the right margin. At width 120,
    // with 52-pixel controls, margin 2 and spacing 5, they start at 2 and 59; a third would start
    // at 116 and end at 168, past 118, so it begins a new row.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* c = controls[i];
        if (x + c->width() > width - margin) {
            x = margin;
            y += c->height() + spacing;
        }
        c->move(x, y);
        x += c->width() + spacing;
        // Wrapping adds the height of finished rows only, so the last control adds that of its own
        // row.
        if (i + 1 == controls.size()) y += c->height();
    }
    // The second halves are not part of the flow; they take the place of their partners.
    for (int i = 0; i < secondSwatches.count; ++i) secondSwatches[i]->move(swatches[i]->pos());
    setFixedHeight(y + margin);
    repositionActiveIndicator();
}

// Tints are taken from the colour arrays at each paint, so code that changes a colour only needs
// to call update.
void qtEffectWidgetColorList::paintEvent(QPaintEvent* event) {
    for (int i = 0; i < swatches.count; ++i) tintSwatch(swatches[i], colors[i]);
    for (int i = 0; i < secondSwatches.count; ++i) tintSwatch(secondSwatches[i], secondColors[i]);
    qtEffectWidget::paintEvent(event);
}

// Has to run after each change of activeIndex or of the layout. An index outside the list, such as
// -1, hides the ring.
void qtEffectWidgetColorList::repositionActiveIndicator() {
    if (activeIndex < 0 || activeIndex >= swatches.count) {
        activeIndicator->hide();
        return;
    }
    activeIndicator->move(swatches[activeIndex]->pos() - QPoint(margin, margin));
    activeIndicator->raise();
    activeIndicator->show();
}

void qtEffectWidgetColorList::menuButtonClicked() {
    if (menu) execPopupMenu(menu, menuButton->mapToGlobal(menuButton->rect().center()));
}

void qtEffectWidgetColorList::addColorButtonClicked() {
    // A full list returns before anything is announced, so no empty change is reported.
    const int index = duplicateColor(activeIndex);
    if (index < 0) return;
    emit aboutToChange();
    // Target and index are set before the picker is requested, because colorChosen uses both to
    // place the chosen colour.
    pickerTarget = swatches[index];
    activeIndex = index;
    emit requestColorPicker(this, colors[index]);
    writeToParameter();
    emit colorsChanged();
    emit colorAdded(index);
    emit mayNeedResize();
    repositionActiveIndicator();
}

void qtEffectWidgetColorList::colorPressed() {
    auto* swatch = qobject_cast<qtImageButton*>(sender());
    previousActiveIndex = activeIndex;
    activeIndex = swatches.indexOf(swatch);
    // The lower half of a pair is found only in the second array, at the same entry index.
    if (activeIndex < 0) activeIndex = secondSwatches.indexOf(swatch);
    // Every drag is its own undo step: the first reorder step after this press announces.
    reorderSteps = 0;
    repositionActiveIndicator();
}

// The first click on a swatch only selects it, and a click on the active one opens the picker.
// With entry 2 active, pressing 3 stores 2 as previous, so the click stops after selecting; the
// next press stores 3, the indices match, and the picker is requested.
void qtEffectWidgetColorList::colorClicked() {
    auto* swatch = qobject_cast<qtImageButton*>(sender());
    if (!swatch) return;
    if (swatch->rightButtonPressed) {
        if (menu) execPopupMenu(menu, swatch->mapToGlobal(swatch->rect().center()));
        return;
    }
    // Set even when the click only selects, so that a colour chosen later goes to the half clicked
    // last.
    pickerTarget = swatch;
    if (activeIndex != previousActiveIndex) return;
    if (activeIndex < 0 || activeIndex >= swatches.count) return;
    const bool second = secondSwatches.indexOf(swatch) >= 0;
    emit requestColorPicker(this, second ? secondColors[activeIndex] : colors[activeIndex]);
}

void qtEffectWidgetColorList::colorAboutToStartChanging() {
    emit aboutToChange();
}

// Emits no aboutToChange of its own; that comes through colorAboutToStartChanging. If the sender
// yields no colour, the list stays as it is.
void qtEffectWidgetColorList::colorChosen() {
    if (activeIndex < 0 || activeIndex >= swatches.count) return;
    const std::optional<QMRGBColor> chosen = opaqueChooserColor(sender());
    if (!chosen) return;
    if (pickerTarget && secondSwatches.indexOf(pickerTarget.data()) >= 0)
        secondColors[activeIndex] = *chosen;
    else
        colors[activeIndex] = *chosen;
    update();
    writeToParameter();
    emit colorsChanged();
}

// Drops the selection, so dragging does nothing until a swatch is pressed, and the add button
// appends black.
void qtEffectWidgetColorList::colorChooserDisconnecting() {
    activeIndex = -1;
    repositionActiveIndicator();
    update();
}

void qtEffectWidgetColorList::menuTriggered(QAction* action) {
    if (action == addAction)
        addColorButtonClicked();
    else if (action == deleteAction)
        deleteActiveColor();
    else if (action == clearAction)
        clearColors();
    else if (action == documentPaletteAction)
        addDocumentPalette();
    else if (action == importAction)
        importPalette();
}

void qtEffectWidgetColorList::deleteActiveColor() {
    // The list never shrinks below minCount here; a negative minimum switches this check off.
    if (minCount >= 0 && swatches.count <= minCount) return;
    if (activeIndex < 0 || activeIndex >= swatches.count) return;
    const int old = activeIndex;
    removeColorAt(old);
    // The swatch is already gone, but the parameter is written only below, so listeners still find
    // the old list in it.
    emit aboutToChange();
    // The next entry moves into the gap and becomes active. Deleting index 3 of 4 selects 2, and
    // deleting the only entry gives -1.
    activeIndex = std::min(old, swatches.count - 1);
    writeToParameter();
    emit colorsChanged();
    emit colorDeleted(old);
    emit mayNeedResize();
    repositionActiveIndicator();
}

void qtEffectWidgetColorList::clearColors() {
    const int old = activeIndex;
    // Entries are removed from the end, so the first minCount ones survive and the last of them
    // becomes active.
    emit aboutToChange();
    while (swatches.count > std::max(minCount, 0)) removeColorAt(swatches.count - 1);
    activeIndex = swatches.count - 1;
    writeToParameter();
    emit colorsChanged();
    emit colorDeleted(old);
    emit mayNeedResize();
    repositionActiveIndicator();
}

void qtEffectWidgetColorList::addDocumentPalette() {
    if (!document) return;
    if (document->palette.empty()) {
        showMessageBoxStd(parentWidget(),
                          tr("The document palette has no colours yet. Colours are added to it "
                             "from the colour chooser.")
                              .toStdString(),
                          {});
        return;
    }
    takeColors(QMArray<QMRGBColor>::fromStdVector(document->palette));
}

void qtEffectWidgetColorList::importPalette() {
    const std::string path =
        openFileDialogStd(this, tr("Import Palette").toStdString(), "", paletteFileTypes());
    // An empty path means that no file was chosen.
    if (path.empty()) return;
    QMArray<QMRGBColor> incoming;
    const bool read =
        isSnp(path) ? loadPaletteFile(path, &incoming) : loadPaletteFromImageFile(path, &incoming);
    // A file that cannot be read leaves the list unchanged.
    if (!read) return;
    takeColors(incoming);
}

// Each incoming colour becomes one entry, in pair mode with both halves alike. Nothing changes
// unless one of the two buttons is chosen. With a maximum of 8 and 6 entries present, appending 5
// colours takes only the first 2.
void qtEffectWidgetColorList::takeColors(const QMArray<QMRGBColor>& incoming) {
    if (incoming.count < 1) return;
    const int answer = showMessageBoxStd(
        this, tr("Append the colours to the list or replace the list with them?").toStdString(),
        {tr("Append").toStdString(), tr("Replace").toStdString()});
    if (answer != 0 && answer != 1) return;
    emit aboutToChange();
    if (answer == 1)
        while (swatches.count > 0) removeColorAt(swatches.count - 1);
    // Beyond the list's own maximum, or the ceiling when it has none, colours are dropped.
    const int limit = maxCount > 0 ? maxCount : kImportCeiling;
    for (const QMRGBColor& c : incoming) {
        if (swatches.count >= limit) break;
        insertColor(c, -1);
    }
    // Replacing can leave too few entries, so the last colour is repeated: with a minimum of 2, a
    // single imported colour appears twice. The break ends the loop if the list is full before the
    // minimum is reached.
    while (swatches.count < minCount) {
        const QMRGBColor fill = swatches.count > 0 ? colors.last() : QMRGBColor(0, 0, 0, 255);
        if (!insertColor(fill, -1)) break;
    }
    if (activeIndex < 0 || activeIndex >= swatches.count) activeIndex = swatches.count - 1;
    writeToParameter();
    emit colorsChanged();
    emit mayNeedResize();
    repositionActiveIndicator();
}

void qtEffectWidgetColorList::mousePressEvent(QMouseEvent* event) {
    reorderSteps = 0;
    event->ignore();
}

// Moves the active entry to the place of the swatch under the pointer, and the entries between
// shift by one. The active swatch is skipped in the search, so once it lies under the pointer
// further movement there changes nothing.
void qtEffectWidgetColorList::mouseMoveEvent(QMouseEvent* event) {
    if (activeIndex < 0 || activeIndex >= swatches.count) {
        event->ignore();
        return;
    }
    int target = -1;
    for (int i = 0; i < swatches.count; ++i) {
        if (i != activeIndex && swatches[i]->geometry().contains(event->pos())) {
            target = i;
            break;
        }
    }
    if (target < 0) {
        event->ignore();
        return;
    }
    // Only the first step of a drag announces the change, so the whole drag counts as one.
    if (reorderSteps == 0) emit aboutToChange();
    ++reorderSteps;
    moveEntry(activeIndex, target);
    activeIndex = target;
    // The next move event compares the pointer with the swatch positions, so they have to match
    // the new order at once.
    layoutForWidth(width());
    update();
    writeToParameter();
    emit colorsChanged();
}
