// Application-data folders from QStandardPaths, which follows the XDG base-directory rules;
// folder creation and the executable's own path through std::filesystem, which passes UTF-8 names
// to and from the kernel unchanged.
#include "std_core/platform/folders.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

std::string withSubFolder(const QString& folder, const std::string& subFolder) {
    if (folder.isEmpty()) return std::string();
    std::string path = folder.toUtf8().toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!subFolder.empty()) path += '/' + subFolder;
    return path;
}

} // namespace

// The per-user roaming application data of the desktop world becomes $XDG_DATA_HOME
// (~/.local/share); the all-users program data becomes the first entry of $XDG_DATA_DIRS after
// it (normally /usr/local/share), which only an administrator can write.
std::string appDataFolder(const std::string& subFolder, bool allUsers) {
    if (!allUsers) {
        return withSubFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                             subFolder);
    }
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (folders.size() < 2) return std::string();
    return withSubFolder(folders.at(1), subFolder);
}

std::string sharedDataFolder(const std::string& subFolder) {
    return appDataFolder(subFolder, true);
}

std::string executablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool createFolderPath(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    const std::filesystem::path folder(path);
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}
