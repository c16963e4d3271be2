/*
 * Holds number parsing and printing to the C locale in both the C library and Qt, and brings
 * imaging failures from whichever thread reports them to one message box.
 */
#include "std_core/qt/process.h"

#include "std_core/platform/imaging.h"
#include "std_core/qt/dialogs.h"

#include <QCoreApplication>
#include <QThread>

#include <clocale>
#include <string>

namespace {

void showImagingError(const std::string& text, const std::string& title) {
    const std::string message = messageTextEscaped(text);
    const QString caption = QString::fromStdString(title);
    // Captures copies, because a queued call may run after text and title are gone.
    auto show = [message, caption] {
        showTitledMessageBox(nullptr, caption, QMString(message.c_str()), {});
    };
    const QCoreApplication* app = QCoreApplication::instance();
    // Widgets belong to the GUI thread, so another thread only queues the box.
    if (app && QThread::currentThread() == app->thread())
        show();
    else
        runOnGuiThread(show);
}

} // namespace

QLocale numberLocale() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

void initProcess() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(numberLocale());
}

void installImagingErrorReporter() {
    setImagingReporter(&showImagingError);
}
