/*
 * Draws a document's layers as rows and its frames as columns, and turns presses, drags, menus and
 * buttons into edits of that document. Each paint with a document recomputes rows, layout, scroll
 * ranges and hit lists; the mouse and tooltip handlers search those lists, so they answer for what
 * was last laid out. selectedCell and selectedFrame carry the target from a press to the menu
 * action that follows it. Edits of frames and keys end by emitting changedFrame, while the
 * settings panel writes its fields straight into the document's animation.
 */
#include "interface/panels/qtanimationtimeline.h"

#include "core/document.h"
#include "core/undocommands.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtlambdaeventfilter.h"
#include "interface/widgets/qtstackablewidget.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

using namespace timeline;

namespace {

constexpr int kScrollStep = 20;
constexpr int kPanelWidth = 330;
constexpr int kPanelHeight = 300;
constexpr int kPanelGap = 10;  // between the settings panel and its button
constexpr int kMenuOffset = 5; // menus open right of the cell's top-right corner
// With the side below, the catcher reaches from -10000 to 20000 on both axes of the top-level
// window.
constexpr int kCatcherOrigin = -10000;
constexpr int kCatcherSide = 30000; // covers any top-level window
constexpr int kDimAlpha = 60;
constexpr int kBorderWidth = 2;
constexpr int kDotInset = 9;
constexpr int kDotSize = 9;
constexpr int kTabWidth = kCellSize - 2;
constexpr int kTabHeight = kCellSize + 2 * kCornerRadius;
constexpr int kRowBackgroundHeight = kCellSize - 2;
constexpr int kDragMarkWidth = 5;

const QColor kRowColor = darkPanelColor();
const QColor kCurrentRowColor(60, 60, 60);
const QColor kKeyCellColor(0, 0, 0);
const QColor kCurrentColumnColor(60, 60, 60);

QString layerName(const DocumentLayer& layer) {
    return QString::fromUtf8(layer.name.c_str());
}

// The start and end fields show 1-based frames, empty when unset.
QString rangeText(int frame) {
    // Widened before adding 1 so that the largest int does not overflow. Stored 0 shows "1", and
    // -1 shows an empty field.
    return frame < 0 ? QString() : QString::number(static_cast<long long>(frame) + 1);
}

QString framesPerSecondText(float fps) {
    // Six significant digits, so the text can be less exact than the value: 29.97003 shows as
    // "29.97". applyFramesPerSecond relies on this same formatting to recognise an untouched
    // field.
    return QString::number(double(fps), 'g', 6);
}

// Finds the first cell holding the point. The pointer leads into the list itself, so it must not
// be kept past the next updateLayout, which replaces the hit lists.
template <typename Cells> const TimelineCell* cellAt(const Cells& cells, QPoint point) {
    for (const TimelineCell& cell : cells)
        if (cell.rect.contains(point)) return &cell;
    return nullptr;
}

} // namespace

qtAnimationTimeline::qtAnimationTimeline(QWidget* parent) : QWidget(parent) {
    setStyleSheet(styleSheet() + "QScrollBar {background:none; background-color: transparent;}" +
                  "QToolTip {" + "background-color:#303030;" + "}");
    buildMenus();

    verticalScrollBar = new QScrollBar(Qt::Vertical, this);
    horizontalScrollBar = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {verticalScrollBar, horizontalScrollBar}) {
        bar->setSingleStep(kScrollStep);
        bar->setMaximum(0);
        bar->hide();
        // Scrolling only asks for a repaint; the layout made during that paint reads the new
        // value.
        connect(bar, &QScrollBar::valueChanged, this, [this](int) { update(); });
    }
    buildButtons();
    buildSettingsPanel();
}

qtAnimationTimeline::~qtAnimationTimeline() {
    // Once opened, the panel and the catcher are children of the top-level window, so destroying
    // this widget would not take them along. Deleting a null pointer does nothing.
    delete settingsPanel.data();
    delete clickCatcher.data();
}

void qtAnimationTimeline::buildMenus() {
    keyMenu = new QMenu(this);
    keyMenu->setStyleSheet(menuStyleSheet());
    const auto addKeyAction = [this](const char* text, KeyKind kind) {
        QAction* action = keyMenu->addAction(tr(text));
        action->setCheckable(true);
        // triggered comes from the user's choice and brings the mark already flipped. setChecked
        // does not emit it, so openKeyMenu can fill in the marks without editing any key.
        connect(action, &QAction::triggered, this,
                [this, kind](bool checked) { setKeyOnCell(kind, checked); });
        return action;
    };
    transformKeyAction = addKeyAction("Transform key", KEY_TRANSFORM);
    visibilityKeyAction = addKeyAction("Visibility key", KEY_VISIBILITY);
    imageKeyAction = addKeyAction("Image key", KEY_IMAGE);
    effectsKeyAction = addKeyAction("Effects key", KEY_EFFECTS);
    keyMenu->addSeparator();
    copyKeyAction = keyMenu->addAction(tr("Copy key"));
    connect(copyKeyAction, &QAction::triggered, this, [this] { copyKey(); });
    pasteKeyAction = keyMenu->addAction(tr("Paste key"));
    connect(pasteKeyAction, &QAction::triggered, this, [this] { pasteKey(); });

    frameMenu = new QMenu(this);
    frameMenu->setStyleSheet(menuStyleSheet());
    duplicateFrameAction = frameMenu->addAction(tr("Duplicate frame"));
    connect(duplicateFrameAction, &QAction::triggered, this, [this] { duplicateCurrentFrame(); });
    clearKeysAction = frameMenu->addAction(tr("Clear keys"));
    connect(clearKeysAction, &QAction::triggered, this, [this] { clearKeys(); });
    deleteFrameAction = frameMenu->addAction(tr("Delete frame"));
    connect(deleteFrameAction, &QAction::triggered, this, [this] { deleteSelectedFrame(); });
}

void qtAnimationTimeline::buildButtons() {
    const auto make = [this](const char* up, const char* down, const char* tip) {
        auto* button = new qtImageButton(this, QString::fromLatin1(up), QString::fromLatin1(down),
                                         IMAGE_BUTTON_PUSH);
        button->setToolTip(tr(tip));
        button->hide();
        return button;
    };
    addFrameButton = make(":/img/button_layer_add_up.png", ":/img/button_layer_add_down.png",
                          "Add a frame after the current frame");
    deleteFrameButton = make(":/img/button_layer_delete_up.png",
                             ":/img/button_layer_delete_down.png", "Delete the current frame");
    duplicateFrameButton = make(":/img/button_layer_copy_up.png",
                                ":/img/button_layer_copy_down.png", "Copy the current frame");
    playButton = make(":/img/button_play_up.png", ":/img/button_play_down.png",
                      "Play the animation in the preview window");
    settingsButton = make(":/img/button_settings_up.png", ":/img/button_settings_down.png",
                          "Animation settings");

    // The frame buttons act on the document only while it has a current layer.
    const auto withLayer = [this](void (qtAnimationTimeline::*action)()) {
        return [this, action] {
            // Tested at click time, since the document can change after the connection is made.
            // addFrame has no check of its own and depends on this one.
            if (document && document->getCurrentLayer()) (this->*action)();
            update();
        };
    };
    connect(addFrameButton, &qtImageButton::buttonClicked, this,
            withLayer(&qtAnimationTimeline::addFrame));
    connect(deleteFrameButton, &qtImageButton::buttonClicked, this,
            withLayer(&qtAnimationTimeline::deleteSelectedFrame));
    connect(duplicateFrameButton, &qtImageButton::buttonClicked, this,
            withLayer(&qtAnimationTimeline::duplicateCurrentFrame));
    connect(playButton, &qtImageButton::buttonClicked, this, [this] {
        emit playPauseClicked();
        update();
    });
    connect(settingsButton, &qtImageButton::buttonClicked, this, [this] {
        openSettingsPanel();
        update();
    });
}

void qtAnimationTimeline::buildSettingsPanel() {
    auto* panel = new QWidget(this);
    settingsPanel = panel;
    panel->resize(kPanelWidth, kPanelHeight);
    panel->hide();
    panel->setStyleSheet("QWidget {" + darkPanelStyle() + " border-radius: 4px;}" +
                         comboBoxStyleSheet() + styleSheet());
    fpsRow = new qtStackableWidgetInput(panel, tr("Frames per second"), 1);
    rangeRow = new qtStackableWidgetInput(panel, tr("Custom start/end frame"), 2);
    playbackModeRow = new qtStackableWidgetDropdown(panel, tr("Playback mode"));
    // The item order is the stored animationStyle: 0 forward, 1 ping-pong, 2 backward.
    // applyPlaybackMode writes the index as it is, so reordering the items would change what they
    // do.
    playbackModeRow->comboBox->addItems({tr("Forward"), tr("Ping-pong"), tr("Reverse")});
    settingsCloseButton = createTextButton(panel, tr("Close"));
    layoutStackedRows({fpsRow, rangeRow, playbackModeRow}, panel, {settingsCloseButton});

    connect(fpsRow, &qtStackableWidgetInput::inputChanged, this,
            [this](int) { applyFramesPerSecond(); });
    connect(rangeRow, &qtStackableWidgetInput::inputChanged, this, [this](int) { applyRange(); });
    connect(playbackModeRow, &qtStackableWidgetDropdown::choiceChanged, this,
            [this] { applyPlaybackMode(); });
    connect(settingsCloseButton, &qtImageButton::buttonClicked, this,
            [this] { closeSettingsPanel(); });

    // While the panel is open this widget lies beneath it and above everything else in the window,
    // so that a press anywhere outside the panel closes it.
    auto* catcher = new QWidget(this);
    clickCatcher = catcher;
    catcher->hide();
    catcher->setAttribute(Qt::WA_NoSystemBackground);
    catcher->installEventFilter(new qtLambdaEventFilter(catcher, [this](QObject*, QEvent* e) {
        // The double click is listed as well because Qt sends it in place of a second press. Other
        // events pass through the filter unhandled.
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        closeSettingsPanel();
        // Consumes the press, so the click that closes the panel does nothing else.
        return true;
    }));
}

void qtAnimationTimeline::setDocument(Document* newDocument) {
    document = newDocument;
    // The cell holds a layer pointer of the former document, and nameWidths is keyed by such
    // pointers, so both must go when the document is replaced.
    selectedCell = {};
    nameWidths.clear();
    syncCurrentFrame();
    update();
}

void qtAnimationTimeline::syncCurrentFrame() {
    // A press has already put its frame in selectedFrame, so when the document agrees the cell
    // stays selected. Only a frame changed from elsewhere drops it.
    if (document && document->animation.currentFrame != selectedFrame) {
        selectedCell = {};
        selectedFrame = document->animation.currentFrame;
    }
    update();
}

// Gives the right edge of the widest name, indentation included, or 0 without rows. It runs on
// every layout, so measured widths are cached by layer and measured again only when the name
// differs.
int qtAnimationTimeline::longestNameRight(const std::vector<TimelineRow>& list) {
    // Layers that are gone leave their entries behind. Emptying the cache past this limit bounds
    // it: with 10 rows it is cleared once it holds more than 36 entries.
    if (nameWidths.size() > 2 * list.size() + 16) nameWidths.clear();
    const QFontMetrics metrics = fontMetrics();
    int right = 0;
    for (const TimelineRow& row : list) {
        const QString name = layerName(*row.layer);
        auto it = nameWidths.find(row.layer);
        // Comparing the name as well catches a renamed layer, and a new layer that got the address
        // of a deleted one.
        if (it == nameWidths.end() || it->second.first != name)
            it = nameWidths
                     .insert_or_assign(row.layer,
                                       std::make_pair(name, metrics.horizontalAdvance(name)))
                     .first;
        right = std::max(right, timelineNameX(row.depth) + it->second.second);
    }
    return right;
}

// Brings the child widgets and hit lists in line with the document and the scroll positions.
// Returns false without a document, having hidden the controls and emptied the lists so that a
// press finds no cell.
bool qtAnimationTimeline::updateLayout() {
    // Listed from right to left, the order in which they are placed below.
    QWidget* const buttons[] = {duplicateFrameButton, deleteFrameButton, addFrameButton, playButton,
                                settingsButton};
    if (!document) {
        verticalScrollBar->hide();
        horizontalScrollBar->hide();
        for (QWidget* button : buttons) button->hide();
        hits.clear();
        rows.clear();
        return false;
    }
    for (QWidget* button : buttons) button->show();
    const int w = width();
    const int h = height();
    const int barWidth = verticalScrollBar->sizeHint().width();
    verticalScrollBar->setGeometry(w - barWidth, 0, barWidth, h);
    verticalScrollBar->setPageStep(h);

    rows = timelineRows(document->master);
    TimelineLayoutInput in;
    in.width = w;
    in.height = h;
    // A hidden bar may still hold an old value, so it counts as 0. isHidden looks at the bar's own
    // state, whereas isVisible would also be false while a parent is hidden.
    in.scrollX = horizontalScrollBar->isHidden() ? 0 : horizontalScrollBar->value();
    in.scrollY = verticalScrollBar->isHidden() ? 0 : verticalScrollBar->value();
    in.verticalBarWidth = barWidth;
    in.frameCount = document->animation.frameCount;
    in.rowCount = int(rows.size());
    in.nameRight = longestNameRight(rows);
    layout = timelineLayout(in);

    if (layout.verticalRange < 1) {
        verticalScrollBar->hide();
    } else {
        // Lowering the maximum below the value pulls the value back. The valueChanged that follows
        // asks for another paint, which is needed because this layout was computed with the old
        // scroll position.
        if (verticalScrollBar->maximum() != layout.verticalRange)
            verticalScrollBar->setMaximum(layout.verticalRange);
        verticalScrollBar->show();
    }
    if (layout.horizontalRange < 1) {
        horizontalScrollBar->hide();
    } else {
        const int barHeight = horizontalScrollBar->sizeHint().height();
        // The bar spans only the grid, up to where the vertical bar stands. That x is right even
        // while the vertical bar is hidden, since its geometry was set above; a very narrow widget
        // gives 0 instead of a negative width.
        const int barSpan = std::max(verticalScrollBar->x() - layout.gridX, 0);
        horizontalScrollBar->setGeometry(layout.gridX, 0, barSpan, barHeight);
        horizontalScrollBar->setPageStep(barSpan);
        horizontalScrollBar->setMaximum(layout.horizontalRange);
        horizontalScrollBar->show();
    }

    // Each button is placed by its right edge. With the edge at 300, a button 20 wide goes to x
    // 280, and the next one ends kButtonSpacing to the left of that.
    int right = layout.buttonsRight();
    for (QWidget* button : buttons) {
        button->move(right - button->width(), layout.headerY);
        right -= button->width() + kButtonSpacing;
    }
    // Built last, as the cells depend on both the final layout and the rows. They hold layer
    // pointers, so they have to be renewed whenever the layers change.
    hits = timelineHitLists(layout, rows);
    return true;
}

void qtAnimationTimeline::paintEvent(QPaintEvent*) {
    // Another layer may have become current since the press. The selection is dropped before it is
    // painted or a menu action can use it.
    if (document && selectedCell.valid() && selectedCell.layer != document->getCurrentLayer())
        selectedCell = {};

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A QWidget subclass with its own paintEvent must draw this primitive itself, or the
    // background from its style sheet does not appear.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panelColor());
    // The rectangle runs 6 pixels past the bottom edge, so the lower rounded corners fall outside
    // and only the upper ones show.
    painter.drawRoundedRect(rect().adjusted(0, 0, 0, 6), 3, 3);

    // The layout is made here, inside the paint, so that drawing and hit testing share one state.
    // Without a document only the panel background remains.
    if (!updateLayout()) return;

    const int w = width();
    const QColor bright = palette().color(QPalette::Text);
    QColor dim = bright;
    dim.setAlpha(kDimAlpha);
    const DocumentLayer* current = document->getCurrentLayer();
    const int currentFrame = document->animation.currentFrame;
    const int endRow = std::min<int>(layout.endRow, int(rows.size()));

    // Names and toggles of the rows that show.
    std::vector<bool> rowVisible(rows.size(), false);
    for (int r = layout.firstRow; r < endRow; ++r) {
        const TimelineRow& row = rows[std::size_t(r)];
        const int y = layout.rowY(r);
        const bool visible = row.layer->getVisibilityAt(-1);
        rowVisible[std::size_t(r)] = visible;
        painter.setPen(Qt::NoPen);
        painter.setBrush(row.layer == current ? kCurrentRowColor : kRowColor);
        painter.drawRoundedRect(QRect(kMargin, y + 1, w - 2 * kMargin, kRowBackgroundHeight),
                                kCornerRadius, kCornerRadius);
        painter.setPen(visible ? bright : dim);
        painter.drawText(QRect(timelineNameX(row.depth), y, w - 2 * kMargin, kCellSize),
                         Qt::AlignLeft | Qt::AlignVCenter, layerName(*row.layer));
        if (row.vector) {
            painter.setPen(tweenShownOn(*row.layer) ? bright : dim);
            painter.drawText(QRect(layout.toggleX, y, kToggleWidth, kCellSize), Qt::AlignCenter,
                             QStringLiteral("T"));
        }
        painter.setPen(row.layer->perFrameImages ? bright : dim);
        painter.drawText(QRect(layout.toggleX + kToggleWidth, y, kToggleWidth, kCellSize),
                         Qt::AlignCenter, QStringLiteral("IK"));
    }

    // The grid: only the columns and rows that show, each row's effect keyframes gathered once.
    std::vector<std::vector<int>> effectFrames(rows.size());
    // Gathered per row before the column loop, which would otherwise repeat the search for every
    // frame. The vector covers all rows so that the row number can index it directly.
    for (int r = layout.firstRow; r < endRow; ++r)
        effectFrames[std::size_t(r)] = effectKeyframeFrames(*rows[std::size_t(r)].layer);
    // Columns and rows scrolled partly out of view must not paint over the names, the toggles or
    // the surroundings of the grid.
    painter.setClipRect(layout.clip);
    const QPen border(panelColor(), kBorderWidth);
    QColor dimDot(255, 255, 255, kDimAlpha);
    for (int f = layout.firstFrame; f < layout.endFrame; ++f) {
        const int cx = layout.columnX(f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(f == currentFrame ? accentColor() : kRowColor);
        painter.drawRoundedRect(QRect(cx + 1, layout.headerY, kTabWidth, kTabHeight), kCornerRadius,
                                kCornerRadius);
        painter.setPen(bright);
        painter.drawText(layout.frameCellRect(f), Qt::AlignCenter, QString::number(f + 1));
        painter.setPen(border);
        for (int r = layout.firstRow; r < endRow; ++r) {
            const bool selected =
                selectedCell.layer == rows[std::size_t(r)].layer && selectedCell.frame == f;
            // The selected cell takes precedence over the current column, since after a press on a
            // key cell both usually hold.
            painter.setBrush(selected            ? accentColor()
                             : f == currentFrame ? kCurrentColumnColor
                                                 : kKeyCellColor);
            painter.drawRect(layout.keyCellRect(r, f));
        }
        painter.setPen(Qt::NoPen);
        // The dots come in a second pass over the column, after all its cells, so that no
        // neighbouring cell's fill or border covers them.
        for (int r = layout.firstRow; r < endRow; ++r) {
            const DocumentLayer& layer = *rows[std::size_t(r)].layer;
            if (!layerHasKeyAt(layer, f, effectFrames[std::size_t(r)])) continue;
            painter.setBrush(rowVisible[std::size_t(r)] ? QColor(Qt::white) : dimDot);
            painter.drawEllipse(
                QRect(cx + kDotInset, layout.rowY(r) + kDotInset, kDotSize, kDotSize));
        }
    }
    painter.setClipping(false);

    if (dragTarget >= 0 && dragTarget != selectedFrame) {
        if (const TimelineCell* cell = findFrameCell(dragTarget)) {
            // The mark goes on the side where the frame will land: dragging frame 2 to 5 marks the
            // right edge of 5, dragging 5 to 2 the left edge of 2. For a cell at x 100 the left
            // mark covers 97.5 to 102.5, centred on the edge.
            const double x = selectedFrame < dragTarget ? cell->rect.x() + cell->rect.width() - 1.5
                                                        : cell->rect.x() - 2.5;
            painter.setPen(Qt::NoPen);
            painter.setBrush(accentColor());
            painter.drawRoundedRect(
                QRectF(x, cell->rect.y(), kDragMarkWidth, layout.bottom - cell->rect.y()), 2, 2);
        }
    }
    // The bars are transparent by style sheet and are painted after their parent, so this fill
    // keeps the grid from showing through them.
    for (QScrollBar* bar : {verticalScrollBar, horizontalScrollBar})
        if (!bar->isHidden()) painter.fillRect(bar->geometry(), panelColor());
}

// Returns null when the selected cell is not in the current hit lists, so callers need another
// place for their menu.
const TimelineCell* qtAnimationTimeline::findSelectedKeyCell() const {
    for (const TimelineCell& cell : hits.keyCells)
        if (cell.layer == selectedCell.layer && cell.frame == selectedCell.frame) return &cell;
    return nullptr;
}

const TimelineCell* qtAnimationTimeline::findFrameCell(int frame) const {
    // -1 stands for no frame and must not match anything.
    if (frame < 0) return nullptr;
    for (const TimelineCell& cell : hits.frameCells)
        if (cell.frame == frame) return &cell;
    return nullptr;
}

QPoint qtAnimationTimeline::menuPosition(const QRect& cell) const {
    return mapToGlobal(cell.topRight() + QPoint(kMenuOffset, 0));
}

void qtAnimationTimeline::mousePressEvent(QMouseEvent* event) {
    // Each press begins with nothing selected, so one that hits no cell clears the earlier
    // selection.
    selectedCell = {};
    selectedFrame = -1;
    dragTarget = -1;
    if (!document) return;
    const QPoint p = event->pos();
    DocumentLayer* picked = nullptr;
    bool changed = false;
    if (const TimelineCell* cell = cellAt(hits.frameCells, p)) {
        selectedFrame = cell->frame;
        // Only a left press on a frame number arms a drag; dragTarget stays -1 for key cells and
        // other buttons, which makes the move handler return at once.
        if (event->button() == Qt::LeftButton) dragTarget = cell->frame;
    }
    if (const TimelineCell* cell = cellAt(hits.keyCells, p)) {
        selectedFrame = cell->frame;
        selectedCell = {cell->layer, cell->frame};
        picked = cell->layer;
    }
    bool handled = false;
    // The toggles are tried before the name, and a hit stops the search, so pressing a toggle does
    // not also make its layer current.
    if (const TimelineCell* cell = cellAt(hits.tweenCells, p)) {
        changed |= toggleTween(cell->layer);
        handled = true;
    }
    if (!handled) {
        if (const TimelineCell* cell = cellAt(hits.ikCells, p)) {
            changed |= toggleImageKeys(cell->layer);
            handled = true;
        }
    }
    if (!handled) {
        if (const TimelineCell* cell = cellAt(hits.nameCells, p)) picked = cell->layer;
    }
    if (picked && picked != document->getCurrentLayer()) {
        document->setCurrentLayer(picked);
        changed = true;
    }
    // Counts as a change even if the frame was current already, so pressing a frame or key cell
    // reports changedFrame each time.
    if (selectedFrame >= 0) {
        document->setCurrentFrame(selectedFrame);
        changed = true;
    }
    if (changed) {
        // Emitted once, after both layer and frame are set, so that receivers do not see one
        // without the other.
        emit changedFrame();
        event->accept();
    }
    update();
    if (event->button() == Qt::RightButton && event->type() == QEvent::MouseButtonPress) {
        // A press on a key cell sets selectedFrame too, so the cell has to be tested first or the
        // frame menu would open in its place.
        if (selectedCell.valid())
            openKeyMenu();
        else if (findFrameCell(selectedFrame))
            openFrameMenu();
    }
}

void qtAnimationTimeline::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the double click in place of the second press: run the press (without its
    // right-button menu), then the menu whatever the button.
    mousePressEvent(event);
    if (selectedCell.valid())
        openKeyMenu();
    else if (findFrameCell(selectedFrame))
        openFrameMenu();
}

void qtAnimationTimeline::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton || dragTarget < 0) return;
    const int x = event->pos().x();
    for (const TimelineCell& cell : hits.frameCells) {
        // Only x is compared, so the drag goes on when the pointer slips above or below the frame
        // numbers. Beyond the columns the last target stays.
        if (x >= cell.rect.left() && x <= cell.rect.right() && cell.frame != dragTarget) {
            dragTarget = cell.frame;
            break;
        }
    }
    update();
}

void qtAnimationTimeline::mouseReleaseEvent(QMouseEvent*) {
    // selectedFrame is still the pressed frame and dragTarget the one under the pointer. A plain
    // click leaves them equal and moves nothing.
    if (document && dragTarget >= 0 && dragTarget != selectedFrame && selectedFrame >= 0) {
        document->moveFrame(selectedFrame, dragTarget);
        // The current frame follows the moved one: after dragging frame 2 to 5, frame 5 is
        // current.
        document->setCurrentFrame(dragTarget);
        selectedFrame = dragTarget;
        emit changedFrame();
    }
    dragTarget = -1;
    update();
}

void qtAnimationTimeline::wheelEvent(QWheelEvent* event) {
    // Straight to the bars' own handling: through the application a wheel event a bar ignores
    // would climb back to this widget.
    for (QScrollBar* bar : {verticalScrollBar, horizontalScrollBar}) {
        if (bar->isHidden()) continue;
        // One event object is offered to both bars, so its accepted state is reset before each.
        event->setAccepted(true);
        static_cast<QObject*>(bar)->event(event);
    }
    // Accepted whatever the bars did, so that the wheel does not go on to scroll a parent.
    event->accept();
    update();
}

// The toggles are painted, not widgets of their own, so their tooltips are chosen from the hit
// lists. Elsewhere an open tip is hidden.
bool qtAnimationTimeline::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    auto* help = static_cast<QHelpEvent*>(e);
    if (cellAt(hits.ikCells, help->pos())) {
        QToolTip::showText(help->globalPos(),
                           tr("Make every frame of this layer an image key automatically"), this);
        return true;
    }
    if (cellAt(hits.tweenCells, help->pos())) {
        QToolTip::showText(help->globalPos(),
                           tr("Tween between the image keys of this vector layer"), this);
        return true;
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}

void qtAnimationTimeline::openKeyMenu() {
    if (!document || !selectedCell.valid()) return;
    DocumentLayer* layer = selectedCell.layer;
    // A negative frame in the cell is read as the layer's own current frame.
    const int frame = selectedCell.frame >= 0 ? selectedCell.frame : layer->currentFrame;
    const KeyMenuChecks checks = keyMenuChecks(*layer, frame);
    transformKeyAction->setChecked(checks.transform);
    visibilityKeyAction->setChecked(checks.visibility);
    imageKeyAction->setChecked(checks.image);
    effectsKeyAction->setChecked(checks.effects);
    copyKeyAction->setEnabled(layerHasKeyAt(*layer, frame));
    pasteKeyAction->setEnabled(clipboard.canPasteInto(layer));
    const TimelineCell* cell = findSelectedKeyCell();
    // Without a hit cell the menu opens at the pointer.
    execPopupMenu(keyMenu, cell ? menuPosition(cell->rect) : QCursor::pos());
}

void qtAnimationTimeline::openFrameMenu() {
    const TimelineCell* cell = findFrameCell(selectedFrame);
    if (!document || !cell) return;
    execPopupMenu(frameMenu, menuPosition(cell->rect));
}

void qtAnimationTimeline::setKeyOnCell(KeyKind kind, bool on) {
    if (!document || !selectedCell.valid()) return;
    DocumentLayer* layer = selectedCell.layer;
    bool copy = false;
    // Only adding an image key needs a question. An answer below 0 leaves before any edit, 0 adds
    // a blank key and 1 copies. The menu mark has flipped by then, but openKeyMenu sets it afresh
    // next time.
    if (kind == KEY_IMAGE && on) {
        const int answer = showMessageBoxStd(
            this, "Add a blank key image, or copy the previous existing key image?",
            {"Blank", "Copy existing"});
        if (answer < 0) return;
        copy = answer != 0;
    }
    if (kind == KEY_IMAGE && !on && layer->perFrameImages)
        showMessageBoxStd(this,
                          "A single image key cannot be removed while the layer's IK toggle "
                          "is on.",
                          {});
    // No frame is passed along: the press that selected the cell has already made its frame the
    // document's current one.
    document->setLayerKey(layer, kind, on, copy);
    emit changedFrame();
    update();
}

void qtAnimationTimeline::copyKey() {
    if (!document || !selectedCell.valid()) return;
    clipboard.copyFrame(selectedCell.layer, selectedCell.frame);
}

void qtAnimationTimeline::pasteKey() {
    if (!document || !selectedCell.valid()) return;
    if (!clipboard.pasteFrame(document, selectedCell.layer, selectedCell.frame))
        showMessageBoxStd(this, "Frames can only be pasted from a layer of the same kind.", {});
    emit changedFrame();
    update();
}

void qtAnimationTimeline::duplicateCurrentFrame() {
    if (!document) return;
    const int frame = document->animation.currentFrame;
    document->duplicateFrame(frame);
    document->setCurrentFrame(frame + 1);
    // Moves selectedFrame along with the current frame, so that a delete straight afterwards acts
    // on the frame now shown.
    syncCurrentFrame();
    emit changedFrame();
    update();
}

void qtAnimationTimeline::deleteSelectedFrame() {
    if (!document) return;
    // Works on selectedFrame and does nothing when that is -1 or past the last frame.
    if (selectedFrame >= 0 && selectedFrame < document->animation.frameCount) {
        document->deleteFrame(selectedFrame);
        syncCurrentFrame();
        emit changedFrame();
    }
    update();
}

void qtAnimationTimeline::clearKeys() {
    if (!document) return;
    const int frame = selectedFrame;
    if (frame < 0 || frame >= document->animation.frameCount) return;
    document->flushPendingStroke();
    // The command is given only the document, so it must be built while the old keys are still
    // there, and after the pending stroke is flushed. It joins the undo stack once the edit is
    // complete.
    auto* command = new UndoCommandAnimationChange(document);
    // Clears the whole column: the selected frame of every layer in the flattened list, not just
    // the current layer.
    for (DocumentLayer* layer : flattenLayerList(document->master.children)) {
        // Keys of frame 0 cannot be cleared; effect keyframes are not keys of the cell.
        for (KeyKind kind : {KEY_TRANSFORM, KEY_VISIBILITY, KEY_IMAGE})
            layer->setKey(kind, false, frame, false);
    }
    document->undoStack.add(command);
    // Dropped before changedFrame goes out, so that receivers do not draw from a composite made
    // with the old keys.
    document->clearCachedComposite();
    emit changedFrame();
    update();
}

void qtAnimationTimeline::addFrame() {
    // The new frame goes right behind the current one and becomes current: from frame 3 it is
    // inserted at 4.
    const int frame = document->animation.currentFrame + 1;
    document->insertFrame(frame);
    document->setCurrentFrame(frame);
    syncCurrentFrame();
    emit changedFrame();
}

// Flips the state that is shown, which can differ from the stored flag. If the toggle shows off
// while tweening is already true, the new state equals the flag and false reports that nothing
// changed.
bool qtAnimationTimeline::toggleTween(DocumentLayer* layer) {
    const bool next = !tweenShownOn(*layer);
    if (next == layer->tweening) return false;
    layer->tweening = next;
    document->markModified();
    document->clearCachedComposite();
    return true;
}

bool qtAnimationTimeline::toggleImageKeys(DocumentLayer* layer) {
    const bool on = !layer->perFrameImages;
    bool copy = false;
    if (on) {
        // The question is asked only if some frame lacks a key image; otherwise blank or copied
        // would make no difference.
        bool missing = false;
        for (int f = 0; f < layer->frames.count && !missing; ++f)
            missing = !layer->frames[f].keyImage;
        if (missing) {
            const int answer = showMessageBoxStd(
                this, "Add blank key images, or copy the previous key image into each new key?",
                {"Cancel", "Blank", "Copy existing"});
            // 0 is Cancel and a negative answer means no choice. Both leave before the undo
            // command is built, so no empty undo step appears, and the press learns that nothing
            // changed.
            if (answer <= 0) return false;
            copy = answer == 2;
        }
    }
    // As in clearKeys, the stroke is flushed and the command built before the layer changes.
    document->flushPendingStroke();
    auto* command = new UndoCommandAnimationChange(document);
    layer->setPerFrameImages(on, copy);
    document->undoStack.add(command);
    document->clearCachedComposite();
    return true;
}

void qtAnimationTimeline::openSettingsPanel() {
    if (!document || !settingsPanel || !clickCatcher) return;
    const DocumentAnimation& a = document->animation;
    fpsRow->lineEdits[0]->setText(framesPerSecondText(a.framesPerSecond));
    rangeRow->lineEdits[0]->setText(rangeText(a.customStartFrame));
    rangeRow->lineEdits[1]->setText(rangeText(a.customEndFrame));
    if (a.animationStyle >= 0 && a.animationStyle <= 2) {
        // Blocks the combo box's signals so that filling it in is not taken for a choice by the
        // user.
        const QSignalBlocker block(playbackModeRow->comboBox);
        playbackModeRow->comboBox->setCurrentIndex(a.animationStyle);
    }
    QWidget* top = window();
    const QPoint origin = mapTo(top, QPoint(0, 0));
    // A child is clipped to its parent, so the catcher and the panel move to the top-level window
    // to reach beyond the timeline. setParent hides a widget, hence the show calls after it.
    clickCatcher->setParent(top);
    clickCatcher->move(kCatcherOrigin, kCatcherOrigin);
    clickCatcher->resize(kCatcherSide, kCatcherSide);
    clickCatcher->raise();
    clickCatcher->show();
    settingsPanel->setParent(top);
    // Places the panel above the settings button, in the window's coordinates. With the button at
    // y 400 and a panel 300 high, its top is at 400 - 300 - 10 = 90, plus the timeline's own
    // offset.
    settingsPanel->move(origin + QPoint(settingsButton->x(),
                                        settingsButton->y() - settingsPanel->height() - kPanelGap));
    // Raised after the catcher, which would otherwise lie on top and take the clicks meant for the
    // fields.
    settingsPanel->raise();
    settingsPanel->show();
}

void qtAnimationTimeline::closeSettingsPanel() {
    // Both are only hidden and keep the top-level window as parent; the next opening fills and
    // places them again.
    if (settingsPanel) settingsPanel->hide();
    if (clickCatcher) clickCatcher->hide();
}

void qtAnimationTimeline::applyFramesPerSecond() {
    if (!document) return;
    const QString text = fpsRow->lineEdits[0]->text();
    float& fps = document->animation.framesPerSecond;
    // The field as it was filled: left unchanged, even where the text rounds the value.
    if (text == framesPerSecondText(fps)) return;
    const std::optional<float> value = parseFramesPerSecond(text);
    if (!value) return;
    // fps refers to the document's own field, so the old value must be copied before the setter
    // runs. Comparing afterwards marks the document modified only if the rate really became
    // different.
    const float before = fps;
    document->setFramesPerSecond(*value);
    if (fps != before) document->markModified();
}

void qtAnimationTimeline::applyRange() {
    if (!document) return;
    DocumentAnimation& a = document->animation;
    const auto read = [](const QLineEdit* edit, int stored) {
        const QString text = edit->text();
        // An untouched field keeps its stored value without being parsed, so an unset -1, shown as
        // empty, stays -1.
        return text == rangeText(stored) ? stored : parseRangeField(text, stored);
    };
    const int start = read(rangeRow->lineEdits[0], a.customStartFrame);
    const int end = read(rangeRow->lineEdits[1], a.customEndFrame);
    // Both fields are read before either is stored, and equal values leave the document unmarked.
    if (start == a.customStartFrame && end == a.customEndFrame) return;
    a.customStartFrame = start;
    a.customEndFrame = end;
    document->markModified();
}

void qtAnimationTimeline::applyPlaybackMode() {
    if (!document) return;
    const int index = playbackModeRow->comboBox->currentIndex();
    // The combo box gives -1 when nothing is chosen, which must not be stored as a style. Choosing
    // the present mode again does not mark the document modified.
    if (index < 0 || index > 2 || index == document->animation.animationStyle) return;
    document->animation.animationStyle = index;
    document->markModified();
}
