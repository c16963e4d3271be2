// The layers window: rows built from the layer tree and placed by hand, the press, drag,
// rename and key handling, and the bar's document edits; see qtlayerswindow.h.
#include "interface/panels/qtlayerswindow.h"

#include "core/document.h"
#include "interface/panels/layerdrop.h"
#include "interface/widgets/qtcustomscrollarea.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/styleconstants.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The button images are drawn at twice these sizes. Fixing the sizes here keeps the rows and
// the bar in place even while an image is missing from the resources.
constexpr int kBarButtonSize = 22;
constexpr int kVisibilityButtonSize = 22;
constexpr int kCollapseButtonSize = 13;
constexpr int kBarButtonMargin = 3;
constexpr int kBarButtonGap = 2;
// Only vertical travel counts. From a press at y 40, a move to y 44 is still a click, while y 45
// or y 35 makes it a drag.
constexpr int kDragThreshold = 5;
// The rename field's inset from the row: left of the name, before the visibility button, and
// from the row's top and bottom.
constexpr int kRenameLeft = 4;
constexpr int kRenameRight = 5;
constexpr int kRenameTop = 2;
constexpr int kRenameBottom = 3;
constexpr double kInfoOpacity = 0.5;

// Stands in pressPos for a press that has become a drag. A real press inside the window has no
// negative coordinates, so the two can't be confused.
const QPoint kNoPress(-1, -1);

// Each sheet is built once and returned by reference, so the result stays valid for the life of
// the program. A style other than the two named ones gets the plain background image.
const QString& rowStyleSheet(LayerRowStyle style) {
    static const QString current =
        QStringLiteral("background-color:rgba(79, 156, 204, 255);border-radius:2px");
    static const QString holdsCurrent =
        QStringLiteral("background-color:rgba(79, 156, 204, 75);border-radius:2px");
    static const QString other =
        QStringLiteral("background:none;border-image:url(:/img/layer_editor_layer_bg.png) 8 8 8 "
                       "8;border:4px transparent;");
    switch (style) {
    case LAYER_ROW_STYLE_CURRENT:
        return current;
    case LAYER_ROW_STYLE_HOLDS_CURRENT:
        return holdsCurrent;
    default:
        return other;
    }
}

// A row's sheet has no selector, so Qt applies it to the row's children as well. Without this
// reset each label would draw the row's background or border image again behind its text.
const QString& labelStyleSheet() {
    static const QString s = QStringLiteral("background:none;border-image:none;");
    return s;
}

// Names come from project files: never let a label read them as rich text.
QLabel* createRowLabel(QWidget* row) {
    auto* label = new QLabel(row);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(labelStyleSheet());
    return label;
}

} // namespace

// Builds the widgets that exist for the window's whole life. Rows are not made here; they come
// from rebuildRows once there is a document.
qtLayersWindow::qtLayersWindow(QWidget* parent) : QWidget(parent) {
    setStyleSheet(panelStyle());
    container = new QWidget(this);
    container->setStyleSheet(darkPanelStyle());
    scrollArea = new qtCustomScrollArea(container);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The content's width follows the viewport, while layoutRows fixes its height to the total of
    // the rows.
    scrollArea->setWidgetResizable(true);
    content = new QWidget;
    scrollArea->setWidget(content);
    // Rows are placed by hand, without a Qt layout, so nothing else would fit them to the new
    // width when the viewport changes.
    connect(scrollArea, &qtCustomScrollArea::resizedViewport, this, &qtLayersWindow::layoutRows);

    // One field serves every row. As a child of the content it scrolls with the rows and is placed
    // in the same coordinates as they are.
    renameEdit = new QLineEdit(content);
    renameEdit->setStyleSheet(raisedFieldStyle());
    renameEdit->setTextMargins(2, 0, 2, 0);
    renameEdit->hide();
    // On Return the line edit emits returnPressed before editingFinished, so the new name is
    // stored while renamingLayer is still set, and only then is the field closed. Losing the focus
    // emits editingFinished alone, which drops the typed text.
    connect(renameEdit, &QLineEdit::returnPressed, this, &qtLayersWindow::lineEditReturnPressed);
    connect(renameEdit, &QLineEdit::editingFinished, this, &qtLayersWindow::abortLineEdit);

    buttonBar = new QWidget(this);
    buttonBar->setStyleSheet(
        QStringLiteral("background-color:rgba(48, 48, 48, 255);border-radius:3px;"));
    // Images spelled out whole, so that the resource check finds each of them.
    duplicateButton =
        new qtImageButton(this, QStringLiteral(":/img/button_layer_copy_up.png"),
                          QStringLiteral(":/img/button_layer_copy_down.png"), IMAGE_BUTTON_PUSH);
    deleteButton =
        new qtImageButton(this, QStringLiteral(":/img/button_layer_delete_up.png"),
                          QStringLiteral(":/img/button_layer_delete_down.png"), IMAGE_BUTTON_PUSH);
    addHiButton =
        new qtImageButton(this, QStringLiteral(":/img/button_layer_add_up.png"),
                          QStringLiteral(":/img/button_layer_add_down.png"), IMAGE_BUTTON_PUSH);
    addLowButton =
        new qtImageButton(this, QStringLiteral(":/img/button_layer_add_px_up.png"),
                          QStringLiteral(":/img/button_layer_add_px_down.png"), IMAGE_BUTTON_PUSH);
    addVecButton =
        new qtImageButton(this, QStringLiteral(":/img/button_layer_add_vec_up.png"),
                          QStringLiteral(":/img/button_layer_add_vec_down.png"), IMAGE_BUTTON_PUSH);
    const std::pair<qtImageButton*, QString> tips[] = {
        {duplicateButton, tr("Duplicate layer")},       {deleteButton, tr("Delete layer")},
        {addHiButton, tr("Add full-resolution layer")}, {addLowButton, tr("Add pixelated layer")},
        {addVecButton, tr("Add vector layer")},
    };
    for (const auto& [button, tip] : tips) {
        button->setFixedSize(kBarButtonSize, kBarButtonSize);
        button->setToolTip(tip);
    }
    connect(duplicateButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::duplicateLayerButtonClicked);
    connect(deleteButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::deleteLayerButtonClicked);
    connect(addHiButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::addHiLayerButtonClicked);
    connect(addLowButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::addLowLayerButtonClicked);
    connect(addVecButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::addVecLayerButtonClicked);
    // Has to come last: it reads the button sizes and places the widgets made above.
    widgetsMayNeedResize();
}

qtLayersWindow::~qtLayersWindow() = default;

// Makes a row that shows no layer yet. It stays hidden until layoutRows has placed it, and
// rebuildRows must give it a layer before the update methods run, because they dereference it.
LayerRow qtLayersWindow::createRow() {
    LayerRow row;
    row.widget = new QWidget(content);
    row.widget->hide();
    row.nameLabel = createRowLabel(row.widget);
    row.infoLabel = createRowLabel(row.widget);
    // A graphics effect can belong to one widget only, so each info label gets its own;
    // setGraphicsEffect then takes ownership of it.
    auto* dimmed = new QGraphicsOpacityEffect(row.infoLabel);
    dimmed->setOpacity(kInfoOpacity);
    row.infoLabel->setGraphicsEffect(dimmed);
    row.visibilityButton = new qtImageButton(
        row.widget, QStringLiteral(":/img/button_layer_visible_up.png"),
        QStringLiteral(":/img/button_layer_visible_down.png"), IMAGE_BUTTON_TOGGLE);
    row.visibilityButton->setFixedSize(kVisibilityButtonSize, kVisibilityButtonSize);
    row.collapseButton = new qtImageButton(
        row.widget, QStringLiteral(":/img/button_layer_collapse_up.png"),
        QStringLiteral(":/img/button_layer_collapse_down.png"), IMAGE_BUTTON_TOGGLE);
    row.collapseButton->setFixedSize(kCollapseButtonSize, kCollapseButtonSize);
    // Connected once for the life of the widgets. The row may show another layer later, so the
    // slots look up the layer at the time of the click through rowOfSender.
    connect(row.visibilityButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::visibilityButtonClicked);
    connect(row.collapseButton, &qtImageButton::buttonClicked, this,
            &qtLayersWindow::collapseButtonClicked);
    return row;
}

// Matches the rows to the document's tree, one row per entry in the same order. It sets texts and
// styles but no positions, so a caller that changed the tree must run widgetsMayNeedResize
// afterwards.
void qtLayersWindow::rebuildRows() {
    // The field lies over a row by coordinates alone, and its layer may have left the tree, so a
    // rename in progress is dropped before the rows get new layers.
    renameEdit->hide();
    renamingLayer = nullptr;
    const std::vector<LayerRowEntry> entries =
        document ? layerRowEntries(&document->master) : std::vector<LayerRowEntry>();
    // A row's widgets can show any layer, so the rows that exist are given the new layers in
    // order and only the difference is made or deleted: building a widget costs far more than
    // setting its text (the main window refreshes this panel at every frame step).
    if (!document) {
        // Without a document the widgets are parked for the next one. Their layer pointers are
        // cleared, so that none outlives the document it came from.
        for (LayerRow& row : rows) {
            row.widget->hide();
            row.layer = nullptr;
            spareRows.push_back(std::move(row));
        }
        rows.clear();
        return;
    }
    while (rows.size() > entries.size()) {
        // Later, not now: rebuildRows may run inside a handler of a row's own button (the
        // main window refreshes every panel on changedDrawing), which must outlive it.
        rows.back().widget->hide();
        rows.back().widget->deleteLater();
        rows.pop_back();
    }
    rows.reserve(entries.size());
    // In their old order, so that each row keeps the sheet it most likely needs again.
    const std::size_t reused =
        std::min(spareRows.size(), entries.size() - std::min(entries.size(), rows.size()));
    // With 5 spare rows, no current rows and 3 entries, reused is 3: the first three spares move
    // into rows and the other two are deleted. If 8 entries came instead, all five would be reused
    // and the loop below would create three more.
    for (std::size_t i = 0; i < spareRows.size(); ++i) {
        if (i < reused)
            rows.push_back(std::move(spareRows[i]));
        else
            spareRows[i].widget->deleteLater();
    }
    spareRows.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == rows.size()) rows.push_back(createRow());
        rows[i].layer = entries[i].layer;
        rows[i].path = entries[i].path;
    }
    updateRowTexts();
    updateRowStyles();
}

// Needs a live layer in every row, which rebuildRows provides. The buttons' checked fields are
// written directly, so each button must be told to repaint.
void qtLayersWindow::updateRowTexts() {
    for (LayerRow& row : rows) {
        row.nameLabel->setText(QString::fromUtf8(row.layer->name.c_str()));
        row.nameLabel->adjustSize();
        row.infoLabel->setText(layerInfoText(*row.layer));
        row.infoLabel->adjustSize();
        row.visibilityButton->checked = layerShownVisible(*row.layer) ? 1 : 0;
        row.visibilityButton->update();
        row.collapseButton->checked = layerShownExpanded(*row.layer) ? 1 : 0;
        row.collapseButton->update();
    }
}

// The lighter refresh for when only the current layer changed. It touches just what differs,
// because setting a style sheet makes Qt style the row and its children anew even when the text is
// the same.
void qtLayersWindow::updateRowStyles() {
    if (!document) return;
    DocumentLayer* current = document->getCurrentLayer();
    // Ancestors are gathered once for all rows. With no current layer the list is empty.
    const QMArray<DocumentLayer*> ancestors =
        current ? document->master.ancestorsOf(current) : QMArray<DocumentLayer*>();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        LayerRow& row = rows[i];
        const LayerRowStyle style = layerRowStyle(row.layer, i == 0, current, ancestors);
        if (style != row.style) {
            row.widget->setStyleSheet(rowStyleSheet(style));
            row.style = style;
        }
        const int visible = layerShownVisible(*row.layer) ? 1 : 0;
        const int expanded = layerShownExpanded(*row.layer) ? 1 : 0;
        if (row.visibilityButton->checked != visible) {
            row.visibilityButton->checked = visible;
            row.visibilityButton->update();
        }
        if (row.collapseButton->checked != expanded) {
            row.collapseButton->checked = expanded;
            row.collapseButton->update();
        }
        row.collapseButton->setVisible(row.layer->hasChildren());
    }
}

// Places everything from the window's present size, and also serves as the full relayout after
// rows were added, removed, renamed or collapsed. With 22-pixel buttons and a margin of 3 the bar
// is 28 high, so a window 400 high leaves 372 for the rows.
void qtLayersWindow::widgetsMayNeedResize() {
    // The scroll area first, so that the rows are laid out for the content's new width.
    const int barHeight = deleteButton->height() + 2 * kBarButtonMargin;
    const int w = width();
    const int h = height();
    container->setGeometry(0, 0, w, h);
    // A window lower than the bar would give a negative height, hence the lower bound of zero.
    scrollArea->setGeometry(0, 0, w, std::max(0, h - barHeight));
    buttonBar->setGeometry(0, h - barHeight, w, barHeight);
    // Buttons are placed from the right edge leftwards. In a window 200 wide, x starts at 197 and
    // the buttons land at 175, 151, 127, 103 and 79.
    int x = w - kBarButtonMargin;
    for (qtImageButton* button :
         {deleteButton, addHiButton, addLowButton, addVecButton, duplicateButton}) {
        x -= button->width();
        button->move(x, h - barHeight + kBarButtonMargin);
        // The buttons are siblings of the bar, not its children. They therefore take window
        // coordinates and have to be raised above it.
        button->raise();
        x -= kBarButtonGap;
    }
    // Called directly because the viewport may have kept its size, in which case resizedViewport
    // can't be relied on to place changed rows.
    layoutRows();
}

// Measures all rows, lets layoutLayerRows compute the placements, then applies them. Metrics,
// placements and rows share one index, so the three must keep the same order and length.
void qtLayersWindow::layoutRows() {
    const int w = content->width();
    std::vector<LayerRowMetrics> metrics;
    metrics.reserve(rows.size());
    for (const LayerRow& row : rows) {
        // The collapsed flag counts only while the layer has children; a layer that lost its last
        // child may still carry it.
        metrics.push_back({row.path.count, row.layer->hasChildren() && row.layer->collapsed,
                           row.nameLabel->sizeHint(), row.infoLabel->sizeHint(),
                           row.visibilityButton->size(), row.collapseButton->size()});
    }
    const LayerRowsLayout layout = layoutLayerRows(metrics, w);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LayerRow& row = rows[i];
        const LayerRowPlacement& placed = layout.rows[i];
        if (!placed.shown) {
            // A row that isn't shown stays in the list, so indexes into rows don't depend on what
            // is collapsed.
            row.widget->hide();
            continue;
        }
        row.widget->setGeometry(0, placed.top, w, kLayerRowHeight);
        row.nameLabel->setGeometry(placed.name);
        row.infoLabel->setGeometry(QRect(placed.info, metrics[i].info));
        row.infoLabel->setVisible(placed.infoShown);
        row.visibilityButton->move(placed.visibility);
        row.collapseButton->move(placed.collapse);
        // Shown only after it has been placed, so it doesn't appear at its previous position
        // first.
        row.widget->show();
    }
    // Last: a scroll bar that appears now lays the rows out again for the narrower content.
    content->setFixedHeight(layout.contentHeight);
}

// Common ending of the bar's edits. The rows are rebuilt before the signals go out, because after
// a deletion they could still point to a layer that is gone, and a listener may cause them to be
// read.
void qtLayersWindow::treeChanged() {
    rebuildRows();
    widgetsMayNeedResize();
    update();
    emit layerChanged();
    emit changedDrawing();
}

// As in the other bar handlers, the document does the edit and reports whether it changed
// anything; on false, neither the rows nor the listeners are touched.
void qtLayersWindow::duplicateLayerButtonClicked() {
    if (document && document->duplicateCurrentLayer()) treeChanged();
}

void qtLayersWindow::deleteLayerButtonClicked() {
    if (document && document->deleteCurrentLayer()) treeChanged();
}

void qtLayersWindow::addHiLayerButtonClicked() {
    if (document && document->addBitmapLayer(false)) treeChanged();
}

void qtLayersWindow::addLowLayerButtonClicked() {
    if (document && document->addBitmapLayer(true)) treeChanged();
}

void qtLayersWindow::addVecLayerButtonClicked() {
    if (document && document->addVectorLayer(vectorLayerColor)) treeChanged();
}

// Works only inside a slot run by a button's signal, since sender() is null in a plain call. The
// result is then -1, as it is when the button's row has already been removed.
int qtLayersWindow::rowOfSender(bool visibility) const {
    const QObject* from = sender();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QObject* button = visibility ? static_cast<QObject*>(rows[i].visibilityButton)
                                           : static_cast<QObject*>(rows[i].collapseButton);
        if (button == from) return int(i);
    }
    return -1;
}

void qtLayersWindow::visibilityButtonClicked() {
    const int index = rowOfSender(true);
    if (!document || index < 0) return;
    DocumentLayer* layer = rows[std::size_t(index)].layer;
    // The button's checked state is taken as the wanted visibility, not the layer's own state.
    const bool visible = rows[std::size_t(index)].visibilityButton->checked == 1;
    // Recorded before the write below, so that the undo step holds the old visibility.
    document->recordLayerVisibilityUndo(layer);
    // Visibility belongs to a frame entry, not to the layer as a whole, so just the entry that
    // visibilityKeyAt picks is changed.
    layer->frames[layer->visibilityKeyAt(-1)].visible = visible;
    // The cached image still shows the old visibility and has to go before listeners redraw.
    document->clearCachedComposite();
    // mouseMoveEvent starts a drag only with this flag set, so movement after a button click
    // doesn't move a layer.
    pressOnRow = false;
    emit changedDrawing();
}

void qtLayersWindow::collapseButtonClicked() {
    const int index = rowOfSender(false);
    if (index < 0) return;
    // The button is checked while the layer is expanded and the layer stores the opposite, so
    // checked 1 gives collapsed false. The same rows remain; layoutRows decides which are shown.
    const LayerRow& row = rows[std::size_t(index)];
    // A view state: neither an undo step nor an unsaved change.
    row.layer->collapsed = row.collapseButton->checked != 1;
    widgetsMayNeedResize();
    pressOnRow = false;
}

// Stores the typed name. An empty text leaves the old name in place, and editingFinished then
// closes the field.
void qtLayersWindow::lineEditReturnPressed() {
    const QString text = renameEdit->text();
    if (!document || !renamingLayer || text.isEmpty()) return;
    // The tree may have changed since the field opened; compare by address before touching it.
    if (document->getLayerPath(renamingLayer).length() == 0) return;
    renamingLayer->name.assign(text.toUtf8().constData());
    // No undo step, so the unsaved-changes question must learn of the rename another way.
    document->markModified();
    // Refreshing the texts is enough, as the tree is the same. The relayout follows because the
    // name's width has changed.
    updateRowTexts();
    widgetsMayNeedResize();
}

// Ends a rename without storing anything. Hiding a focused field can make it emit editingFinished
// and enter this method again, which does no harm as both steps can be repeated.
void qtLayersWindow::abortLineEdit() {
    renameEdit->hide();
    renamingLayer = nullptr;
}

// Takes window coordinates and returns an index into rows, counting hidden rows too: if row 0 is
// collapsed over rows 1 and 2, the next row on screen gives 3. Returns -1 where there is no row.
int qtLayersWindow::rowAt(QPoint point) const {
    // Rows scrolled out of sight, under the button bar, are not hit.
    const QPoint inViewport = scrollArea->viewport()->mapFrom(this, point);
    if (!scrollArea->viewport()->rect().contains(inViewport)) return -1;
    const QPoint inContent = content->mapFrom(this, point);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].widget->isHidden() && rows[i].widget->geometry().contains(inContent))
            return int(i);
    return -1;
}

// The three pointers describe one move and are cleared together. A null dragLayer is what tells
// mouseReleaseEvent that there is nothing to move.
void qtLayersWindow::clearPendingMove() {
    dragLayer = nullptr;
    dropParent = nullptr;
    dropAfter = nullptr;
}

void qtLayersWindow::paintEvent(QPaintEvent*) {
    // A plain QWidget subclass draws its style-sheet background only when asked to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void qtLayersWindow::resizeEvent(QResizeEvent*) {
    widgetsMayNeedResize();
}

void qtLayersWindow::mousePressEvent(QMouseEvent* event) {
    pressPos = event->pos();
    if (!document) return;
    const int index = rowAt(event->pos());
    if (index < 0) return;
    // Selecting leaves the tree as it is, so new styles suffice. An open rename field belongs to
    // the earlier selection and is closed.
    if (rows[std::size_t(index)].layer != document->getCurrentLayer()) {
        renameEdit->hide();
        document->setCurrentLayer(rows[std::size_t(index)].layer);
        updateRowStyles();
        emit layerChanged();
    }
    // Sent even if the row was already current. The changedDrawing on release ends the preview;
    // the first row gets none.
    if (index > 0) emit currentLayerPreviewDrawRequest();
    pressOnRow = true;
    update();
}

// Works out where a release would drop the current layer and shows that place as a line. The tree
// itself isn't changed until mouseReleaseEvent.
void qtLayersWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton || !document) return;
    emit changedDrawing();
    // Directly connected slots run during the emit and may have replaced or cleared the document,
    // so it is tested again.
    if (!document) return;
    if (!dropIndicator) {
        dropIndicator = new QWidget(content);
        dropIndicator->setStyleSheet(
            QStringLiteral("background-color:rgba(255, 255, 255, 255);border-radius:2px"));
        dropIndicator->hide();
    }
    // Once passed, the threshold isn't measured again until the next press: moving back to the
    // starting point keeps the drag going.
    if (pressPos != kNoPress && std::abs(event->pos().y() - pressPos.y()) >= kDragThreshold)
        pressPos = kNoPress;

    LayerDrop drop;
    if (pressPos == kNoPress && pressOnRow) {
        std::vector<LayerDropRow> geometry;
        geometry.reserve(rows.size());
        for (const LayerRow& row : rows) {
            // All positions are given in content coordinates, like the mouse point below. The
            // label and the button are placed relative to their row, so the row's x is added.
            geometry.push_back({row.layer, row.path.count, !row.widget->isHidden(), row.widget->y(),
                                row.widget->width(), row.widget->x() + row.nameLabel->x(),
                                row.widget->x() + row.visibilityButton->x()});
        }
        drop = computeLayerDrop(geometry, document->getCurrentLayer(),
                                content->mapFrom(this, event->pos()));
    }
    if (!drop.accepted) {
        // Where no line shows, a release moves nothing.
        dropIndicator->hide();
        clearPendingMove();
        return;
    }
    dropIndicator->setGeometry(drop.indicator);
    dropIndicator->show();
    dropIndicator->raise();
    // Stored anew on each accepted move, so the release uses the place the line showed last.
    dragLayer = document->getCurrentLayer();
    dropParent = drop.parent;
    dropAfter = drop.after;
}

void qtLayersWindow::mouseReleaseEvent(QMouseEvent*) {
    delete dropIndicator;
    dropIndicator = nullptr;
    // Copied and cleared first, so that the move is used once and handlers run by the signals
    // below find none pending.
    DocumentLayer* layer = dragLayer;
    DocumentLayer* parent = dropParent;
    DocumentLayer* after = dropAfter;
    clearPendingMove();
    if (layer && document && !layerMoveChangesNothing(document->master, layer, parent, after) &&
        document->moveLayer(layer, parent, after)) {
        // moveLayer found the parent in the tree, so it is alive.
        parent->collapsed = false;
        // Runs after the new parent was expanded, so that the moved layer's row is shown under it.
        rebuildRows();
        widgetsMayNeedResize();
        emit layerChanged();
        // One rebuild both shows the move and ends the press's preview of the layer alone.
        emit changedDrawing();
    } else if (document) {
        // Reached after a plain click, a drop that changes nothing or a move the document refused.
        // The drawing must still be refreshed, because the press may have asked for the preview.
        emit changedDrawing();
    }
}

// Opens the rename field over the row's name. The first row can't be renamed, hence the test for
// zero as well as -1.
void qtLayersWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!document) return;
    const int index = rowAt(event->pos());
    if (index <= 0) return;
    const LayerRow& row = rows[std::size_t(index)];
    // Rows start at x 0 of the content, so positions inside the row serve for the field too. A
    // name at 30 and a visibility button at 170 give a field from 26 to 165, 139 wide.
    const int left = row.nameLabel->x() - kRenameLeft;
    const int right = row.visibilityButton->x() - kRenameRight;
    renameEdit->setGeometry(left, row.widget->y() + kRenameTop, right - left,
                            kLayerRowHeight - kRenameTop - kRenameBottom);
    renameEdit->setText(QString::fromUtf8(row.layer->name.c_str()));
    renameEdit->raise();
    renameEdit->selectAll();
    renameEdit->show();
    renameEdit->setFocus();
    // Set last, so that an abortLineEdit caused by a focus change in the steps above can't clear
    // it.
    renamingLayer = row.layer;
}

// Keys the rename field leaves unhandled, Escape among them, travel up through its parents to this
// window. Accepting them stops them here instead of passing them on to the window's own parent.
void qtLayersWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && renameEdit->isVisible()) abortLineEdit();
    event->accept();
}
