// Folders through QStandardPaths (XDG rules) and QTemporaryDir, whose atomic creation keeps two
// instances, or two operations of one instance, from ever sharing a temporary folder.
#include "interface/app/folders.h"

#include "std_core/platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace {

const char kApplicationFolder[] = "org.strenna.Strenna";

// The root of this process, or empty before the first use.
std::string& tempRoot() {
    static std::string root;
    return root;
}

bool isInside(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() + 1 &&
           path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A new folder from a QTemporaryDir template, kept after the QTemporaryDir goes; with '/'.
std::string makeTemporaryDir(const std::string& templatePath) {
    QTemporaryDir dir(QString::fromUtf8(templatePath.c_str()));
    if (!dir.isValid()) return std::string();
    dir.setAutoRemove(false);
    return dir.path().toUtf8().toStdString() + "/";
}

} // namespace

QMString appDataLocation() {
    const std::string folder = appDataFolder(kApplicationFolder, false);
    if (folder.empty() || !createFolderPath(folder)) return QMString("");
    return QMString(folder.c_str());
}

QMString appTempFolder() {
    const std::string data = appDataLocation().toStdString();
    if (data.empty()) return QMString("");
    std::string& root = tempRoot();
    if (!isInside(root, data) || !QDir(QString::fromUtf8(root.c_str())).exists()) {
        root.clear();
        const std::string temp = data + "/Temp";
        if (!createFolderPath(temp)) return QMString("");
        root = makeTemporaryDir(temp + "/" + std::to_string(QCoreApplication::applicationPid()) +
                                "-XXXXXX");
    }
    return QMString(root.c_str());
}

QMString makeUniqueTempFolder() {
    const std::string root = appTempFolder().toStdString();
    if (root.empty()) return QMString("");
    return QMString(makeTemporaryDir(root + "TEMP_XXXXXXXXXX").c_str());
}

QMString layerEffectPresetsFolder() {
    const std::string data = appDataLocation().toStdString();
    if (data.empty()) return QMString("");
    return QMString((data + "/Presets/LayerFX").c_str());
}

bool removeFolderRecursively(const QMString& path) {
    if (path.length() == 0) return false;
    return QDir(QString::fromUtf8(path.c_str())).removeRecursively();
}

void removeAppTempFolder() {
    std::string& root = tempRoot();
    const std::string data = appDataFolder(kApplicationFolder, false);
    if (isInside(root, data)) removeFolderRecursively(QMString(root.c_str()));
    root.clear();
}
