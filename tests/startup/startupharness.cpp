// A stand-in for the editor's main: the real start-up steps with a window that reports what it
// was handed and what start-up set, then ends the event loop with a code of its own. The
// start-up test runs it as a process, since start-up builds two application objects.
#include "interface/app/scaleprobe.h"
#include "interface/app/startup.h"
#include "std_core/qt/leaksuppressions.h"
#include "support/x11resources.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QLibraryInfo>
#include <QStyle>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>

extern "C" const char* __lsan_default_suppressions() {
    return kLeakSuppressions;
}

namespace {

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString text(const QMString& path) {
    return QString::fromUtf8(path.c_str());
}

struct HarnessWindow : QWidget {
    int askToSaveChanges() {
        report(QStringLiteral("ask"));
        return 1;
    }
    void openFile(const QMString& path, bool addToCurrent) {
        report("open " + text(path) + (addToCurrent ? " add" : " replace"));
    }
    void openDroppedFile(const QMString& path) { report("drop " + text(path)); }
};

void reportState(HarnessWindow* window) {
    report("shown " + QString::number(window->isVisible()));
    report("scale factor " + qEnvironmentVariable("QT_SCALE_FACTOR") + " set by probe " +
           QString::number(scaleFactorSetByProbe()));
    report("name " + QCoreApplication::applicationName());
    report("style " + QApplication::style()->objectName());
    report("alternate base " + QApplication::palette().color(QPalette::AlternateBase).name());
    report("system plug-ins " + QString::number(QCoreApplication::libraryPaths().contains(
                                    QLibraryInfo::location(QLibraryInfo::PluginsPath))));
    report("numeric " + QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr)));
    report("drawn at " + QString::number(window->devicePixelRatioF()));
}

} // namespace

int main(int argc, char** argv) {
    // The Xvfb pass publishes a desktop scale on its own server, as a desktop would.
    if (qEnvironmentVariableIsSet("HARNESS_XFT_DPI") &&
        !setRootResourceDatabase("Xft.dpi:\t" +
                                 qEnvironmentVariable("HARNESS_XFT_DPI").toStdString() + "\n"))
        return 1;
    return runApplication(argc, argv, [] {
        if (qEnvironmentVariableIsSet("HARNESS_EARLY_FILE")) {
            // The desktop hands over one more file while the window is being built.
            QFileOpenEvent early(qEnvironmentVariable("HARNESS_EARLY_FILE"));
            QCoreApplication::sendEvent(qApp, &early);
        }
        auto window = std::make_unique<HarnessWindow>();
        HarnessWindow* w = window.get();
        QTimer::singleShot(0, w, [w] {
            reportState(w);
            QFileOpenEvent late(QStringLiteral("/late/dropped.png"));
            QCoreApplication::sendEvent(qApp, &late);
            QCoreApplication::exit(3);
        });
        StartedMainWindow started = startedMainWindow(std::move(window));
        started.shutDown = [w] {
            report("shut down while shown " + QString::number(w->isVisible()));
        };
        return started;
    });
}
