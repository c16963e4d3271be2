// qtAnimationTimeline: the panel under the canvas that shows the current document's frames and
// keys as a grid (a row per layer, a column per frame), edits keys and frames through the
// document's undoable operations, and holds the animation settings panel. All of it is painted
// here; the clickable rectangles are those of the latest paint (timelinelayout.h).
#pragma once

#include "interface/panels/keyframeclipboard.h"
#include "interface/panels/timelinelayout.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <unordered_map>

class Document;
class QAction;
class QMenu;
class QScrollBar;
class qtImageButton;
class qtStackableWidgetDropdown;
class qtStackableWidgetInput;

class qtAnimationTimeline : public QWidget {
    Q_OBJECT
public:
    explicit qtAnimationTimeline(QWidget* parent);
    // The settings panel and the click catcher may have moved to the top-level window.
    ~qtAnimationTimeline() override;

    // Null shows an empty timeline. Resyncs the selected frame and repaints.
    void setDocument(Document* document);
    Document* getDocument() const { return document; }
    // Follows the document's current frame between presses; drops the selected cell when it
    // changed.
    void syncCurrentFrame();

    // The cell picked by the latest press, kept as (layer, frame) so scrolling cannot move it.
    struct SelectedCell {
        DocumentLayer* layer = nullptr;
        int frame = -1;
        bool valid() const { return layer != nullptr; }
    };
    const SelectedCell& getSelectedCell() const { return selectedCell; }
    int getSelectedFrame() const { return selectedFrame; }
    int getDragTarget() const { return dragTarget; }
    const TimelineHitLists& getHitLists() const { return hits; }
    const TimelineLayout& getLayout() const { return layout; }
    KeyframeClipboard& getClipboard() { return clipboard; }

    QScrollBar* verticalScrollBar = nullptr;
    QScrollBar* horizontalScrollBar = nullptr;
    qtImageButton* addFrameButton = nullptr;
    qtImageButton* deleteFrameButton = nullptr;
    qtImageButton* duplicateFrameButton = nullptr;
    qtImageButton* playButton = nullptr;
    qtImageButton* settingsButton = nullptr;

    QMenu* keyMenu = nullptr;
    QAction* transformKeyAction = nullptr;
    QAction* visibilityKeyAction = nullptr;
    QAction* imageKeyAction = nullptr;
    QAction* effectsKeyAction = nullptr;
    QAction* copyKeyAction = nullptr;
    QAction* pasteKeyAction = nullptr;
    QMenu* frameMenu = nullptr;
    QAction* duplicateFrameAction = nullptr;
    QAction* clearKeysAction = nullptr;
    QAction* deleteFrameAction = nullptr;

    QWidget* getSettingsPanel() const { return settingsPanel; }
    QWidget* getClickCatcher() const { return clickCatcher; }
    qtStackableWidgetInput* fpsRow = nullptr;
    qtStackableWidgetInput* rangeRow = nullptr;
    qtStackableWidgetDropdown* playbackModeRow = nullptr;
    qtImageButton* settingsCloseButton = nullptr;

    void openSettingsPanel();
    void closeSettingsPanel();

signals:
    void changedFrame();
    void playPauseClicked();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMenus();
    void buildButtons();
    void buildSettingsPanel();
    // Lays out the grid for the current size and scroll position, places the bars and the
    // header buttons and rebuilds the hit lists; false without a document.
    bool updateLayout();
    int longestNameRight(const std::vector<TimelineRow>& rows);

    const TimelineCell* findSelectedKeyCell() const;
    const TimelineCell* findFrameCell(int frame) const;
    QPoint menuPosition(const QRect& cell) const;
    void openKeyMenu();
    void openFrameMenu();

    void setKeyOnCell(KeyKind kind, bool on);
    void copyKey();
    void pasteKey();
    void duplicateCurrentFrame();
    void deleteSelectedFrame();
    void clearKeys();
    void addFrame();
    bool toggleTween(DocumentLayer* layer);
    bool toggleImageKeys(DocumentLayer* layer);

    void applyFramesPerSecond();
    void applyRange();
    void applyPlaybackMode();

    Document* document = nullptr;
    SelectedCell selectedCell;
    int selectedFrame = -1;
    int dragTarget = -1;
    TimelineLayout layout;
    TimelineHitLists hits;
    std::vector<TimelineRow> rows;
    KeyframeClipboard clipboard;
    // Name text widths by layer, remeasured only when a name changes.
    std::unordered_map<const DocumentLayer*, std::pair<QString, int>> nameWidths;

    QPointer<QWidget> settingsPanel;
    QPointer<QWidget> clickCatcher;
};
