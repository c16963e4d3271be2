// qtAnimationPreviewWindow: a separate window that plays the current document's animation in a
// loop at its frames per second while the user edits, on the background colour, at 1X, 2X,
// fitted or zoomed about the pointer. Its timer runs as long as it exists; paused, it shows the
// document's current frame, so it follows the editing.
#pragma once

#include "interface/panels/previewplayback.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <array>

class Document;
class DocumentList;
class QTimer;

class qtAnimationPreviewWindow : public QDialog {
public:
    // colorScheme: the working colour scheme the window converts with (0 none).
    qtAnimationPreviewWindow(QWidget* parent, DocumentList* documentList, int colorScheme = 0);
    ~qtAnimationPreviewWindow() override;

    // Restarts the timer at 1000 / the current document's frames per second when that changed.
    void updateTimerInterval();
    // One tick's frame: the next of the playback range while playing, else the current frame,
    // rendered, converted to the monitor and shown.
    void renderFrame();
    void tick();
    // The scheme of an open window; it repaints with it at once.
    void setColorScheme(int scheme);
    // Applies or removes the keep-in-front flag and shows the window.
    void setStayOnTop(bool onTop);

    QRect imageRect() const;
    const std::array<QRect, 4>& getButtonRects() const { return buttonRects; }
    const QImage& getFrameImage() const { return frameImage; }
    const ColorManager& getColorManager() const { return colorManager; }
    QTimer* getTimer() const { return timer; }

    DocumentList* documentList = nullptr; // not owned
    int intervalMs = 1000;
    int shownFrame = -1;
    bool playing = true;
    PreviewView view;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor displayedBackground() const;
    // Renders frame of d into the shown image, converted to the monitor.
    void drawFrame(Document& d, int frame);

    QTimer* timer = nullptr;
    QImage frameImage;
    IntImage renderImage;
    QPointF lastMousePos;
    std::array<QRect, 4> buttonRects{}; // play, "1X", "2X", fit: written by each paint
    ColorManager colorManager;
};
