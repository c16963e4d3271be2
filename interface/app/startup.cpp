// The start-up steps in their fixed order: the scale must be chosen before any application
// object, the library path before the real one, the main window after style and palette.
#include "interface/app/startup.h"

#include "interface/app/darkpalette.h"
#include "interface/app/qtcustomapplication.h"
#include "interface/app/scaleprobe.h"
#include "std_core/platform/folders.h"
#include "std_core/qt/process.h"

#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStyleFactory>

#include <cstdlib>
#include <ctime>

QString bundledPluginFolder(const QString& executablePath) {
    if (executablePath.isEmpty()) return QString();
    const QString folder =
        QDir::cleanPath(QFileInfo(executablePath).absolutePath() + QStringLiteral("/../PlugIns"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

void addBundledPluginFolder(const QString& executablePath) {
    const QString folder = bundledPluginFolder(executablePath);
    if (!folder.isEmpty()) QCoreApplication::addLibraryPath(folder);
}

void applyEditorLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QPalette palette = QGuiApplication::palette();
    buildDarkPalette(palette, darkPaletteBaseColors());
    QApplication::setPalette(palette);
}

int runApplication(int argc, char** argv, const MainWindowFactory& makeMainWindow) {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // A factor already set is how users scale Qt programs on Linux: it is kept.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) probeInterfaceScale(argc, argv);
    // Temporary-folder names are made atomically elsewhere; the seed only serves other draws.
    std::srand(unsigned(std::time(nullptr)));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    addBundledPluginFolder(QString::fromStdString(executablePath()));

    qtCustomApplication application(argc, argv);
    initProcess();
    applyEditorLook();

    int result = 0;
    {
        StartedMainWindow main = makeMainWindow();
        application.fileOpenRouter().setReceiver(main.openDroppedFile);
        openLastPendingFile(application.takePendingFiles(), main.askToSaveChanges, main.openFile);
        main.window->show();
        result = QApplication::exec();
        if (main.shutDown) main.shutDown();
        // Nothing may reach the window once its destruction begins.
        application.fileOpenRouter().setReceiver(nullptr);
    }
    return result;
}
