// A shown canvas for the tool tests: an 8 x 8 canvas on a 100 x 100 widget, fitted at (10, 10)
// with 10 window pixels per canvas unit, colour scheme 0, and every modal answered by a
// script (an unexpected warning fails the test). Mouse events carry explicit buttons.
#pragma once

#include "core/document.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/tools/qtpainttool.h"
#include "interface/tools/qttoolmanager.h"
#include "std_core/graphics/colormanager.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>

class ToolCanvasTest : public ::testing::Test {
protected:
    static constexpr int kCanvas = 8;
    DocumentList documents;
    std::unique_ptr<ScriptedDialogAnswerer> answerer = std::make_unique<ScriptedDialogAnswerer>();
    std::unique_ptr<qtCanvasWindow> canvas;

    void SetUp() override {
        canvasTilingMode = 0;
        currentPaintColor = QMRGBColor(255, 0, 0, 255);
        canvas = std::make_unique<qtCanvasWindow>(nullptr, &documents);
        canvas->setDisplayColorScheme(COLOR_SCHEME_NONE);
        canvas->resize(100, 100);
        canvas->show();
    }
    void TearDown() override {
        canvas.reset();
        canvasTilingMode = 0;
        currentPaintColor = QMRGBColor(0, 0, 0, 255);
    }

    // pixelSize 0 keeps the pixel size equal to the canvas size.
    Document& addDocument(int pixelSize = 0) {
        Document* d = documents.addDocument(kCanvas, kCanvas);
        d->pixelWidth = d->pixelHeight = pixelSize > 0 ? pixelSize : kCanvas;
        d->pixelPreview = false;
        canvas->adoptCurrentDocument();
        canvas->rebuildDisplay(false, nullptr);
        return *d;
    }
    qtToolManager& manager() { return *canvas->getToolManager(); }

    // The window point of canvas point (x, y).
    static QPointF at(float x, float y) { return QPointF(10.0 + 10.0 * x, 10.0 + 10.0 * y); }
    // The window point at the centre of canvas pixel (x, y).
    static QPointF pixel(int x, int y) { return at(float(x) + 0.5f, float(y) + 0.5f); }

    void send(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, position, canvas->mapToGlobal(position.toPoint()), button, buttons,
                          modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }
    void press(QPointF p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, button, button, modifiers);
    }
    void drag(QPointF p, Qt::MouseButtons buttons = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, buttons, modifiers);
    }
    void hover(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, modifiers);
    }
    void release(QPointF p, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
    }
    void click(QPointF p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(p, button, modifiers);
        release(p, button, modifiers);
    }

    // Every way the painting tools refuse a layer, in the order of their checks.
    struct RefusedCase {
        const char* name;
        PaintTargetRefusal refusal;
    };
    static constexpr RefusedCase kRefusedCases[] = {
        {"no layer", PAINT_TARGET_NO_LAYER}, {"master", PAINT_TARGET_MASTER},
        {"hidden", PAINT_TARGET_HIDDEN},     {"reference", PAINT_TARGET_REFERENCE},
        {"vector", PAINT_TARGET_NOT_BITMAP},
    };
    // A new current document whose current layer is refused as refusal says, without undo
    // steps, and a new answerer taking one message box with its first button. Returns the bitmap
    // layer holding image, or null where there is none (no layer, a vector layer). The hidden
    // layer is a reference layer too: hidden is checked first.
    DocumentLayer* addRefusedLayerDocument(PaintTargetRefusal refusal, const IntImage& image) {
        documents.clear();
        Document& d = addDocument();
        DocumentLayer* layer = nullptr;
        if (refusal != PAINT_TARGET_NO_LAYER && refusal != PAINT_TARGET_NOT_BITMAP)
            layer = testdoc::addBitmapLayer(d, image, "refused");
        if (refusal == PAINT_TARGET_MASTER) d.setCurrentLayer(&d.master);
        if (refusal == PAINT_TARGET_HIDDEN) layer->frames[0].visible = false;
        if (refusal == PAINT_TARGET_HIDDEN || refusal == PAINT_TARGET_REFERENCE)
            layer->reference = true;
        if (refusal == PAINT_TARGET_NOT_BITMAP) d.addVectorLayer(QMRGBColor(0, 0, 255, 255));
        d.undoStack.clear();
        canvas->adoptCurrentDocument();
        answerNextMessage();
        return layer;
    }
    // One answerer at a time: the old one uninstalls itself.
    void answerNextMessage() {
        answerer.reset();
        answerer = std::make_unique<ScriptedDialogAnswerer>();
        answerer->replyIndex(0);
    }

    // The layer's governing key image at its full size, wherever it is stored.
    static IntImage keyImage(const DocumentLayer& layer) { return testdoc::layerKeyImage(layer); }
};
