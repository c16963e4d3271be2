// Dialog answerers for tests; see dialoganswerer.h.
#include "support/dialoganswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

ScriptedDialogAnswerer::ScriptedDialogAnswerer() {
    // The installed callback holds this, so it must not outlive the object; the destructor
    // replaces it with an empty one.
    setDialogAnswerer([this](const DialogRequest& request) {
        // Recorded before anything can fail, so requests() also lists the unexpected dialogs.
        requests_.push_back(request);
        if (request.shown && whenShown_) {
            if (QTest::qWaitForWindowExposed(request.shown))
                whenShown_(request);
            else
                ADD_FAILURE() << "dialog never shown: " << request.title.toStdString();
        }
        if (replies_.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << request.text.toStdString();
            return DialogReply{-1, std::string()};
        }
        // The reply leaves the queue before it runs, so a dialog opened from inside it takes the
        // next reply and not the same one again.
        const auto reply = std::move(replies_.front());
        replies_.pop_front();
        return reply(request);
    });
}

ScriptedDialogAnswerer::~ScriptedDialogAnswerer() {
    setDialogsShown(false);
    setDialogAnswerer(DialogAnswerer());
}

void ScriptedDialogAnswerer::showRealDialogs(std::function<void(const DialogRequest&)> whenShown) {
    whenShown_ = std::move(whenShown);
    setDialogsShown(true);
}

void ScriptedDialogAnswerer::replyIndex(int index) {
    replyBy([index](const DialogRequest&) { return DialogReply{index, std::string()}; });
}

void ScriptedDialogAnswerer::replyPath(const std::string& path) {
    replyBy([path](const DialogRequest&) { return DialogReply{0, path}; });
}

void ScriptedDialogAnswerer::replyBy(std::function<DialogReply(const DialogRequest&)> reply) {
    replies_.push_back(std::move(reply));
}

// Returns at once, so call it before opening the dialog: the polling timer then fires inside the
// dialog's own event loop.
void clickButtonWhenModal(const QString& label, int timeoutMs) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, label, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) {
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (button->text() == label && button->isVisible()) {
                    // Polling ends and the clock is freed before the click, because click() may
                    // run handlers that spin the event loop, and another tick would use the
                    // deleted clock.
                    timer->stop();
                    timer->deleteLater();
                    delete clock;
                    button->click();
                    return;
                }
            }
        }
        // Reached only when this tick found no matching visible button. modal may be null here,
        // and qobject_cast then yields null, so nothing is closed.
        if (clock->elapsed() > timeoutMs) {
            ADD_FAILURE() << "no modal dialog with a button " << label.toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start();
}
