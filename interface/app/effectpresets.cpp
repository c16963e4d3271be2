// The built-in presets come from a resource that the build generates; everything else here works
// on the preset folder as it is on disk at the moment of the call.
#include "interface/app/effectpresets.h"

#include "core/document.h"
#include "interface/app/folders.h"
#include "std_core/data/files.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

void initEffectPresetResources() {
    Q_INIT_RESOURCE(effectpresets);
}

namespace {

std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Read and write for the user, read for everyone else: the copies are parsed by the editor, so
// no other local user may rewrite them. Qt's "User" flags mean the owner here too.
constexpr QFileDevice::Permissions kPresetPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Runs operation on a new temporary folder (with its trailing '/'), removed whatever the result.
bool inFreshTempFolder(const std::function<bool(const std::string&)>& operation) {
    const QMString temp = makeUniqueTempFolder();
    if (temp.length() == 0) return false;
    const bool ok = operation(temp.toStdString());
    removeFolderRecursively(temp);
    return ok;
}

} // namespace

int installDefaultPresets(const std::string& folder, int storedVersion,
                          const std::function<void(int)>& storeVersion) {
    const std::string base = withoutTrailingSlash(folder);
    const bool missing = !QDir(QString::fromUtf8(base.c_str())).exists();
    if (storedVersion >= kDefaultPresetsVersion && !missing) return 0;

    int copied = 0;
    if (!base.empty() && ensureDirectory(base)) {
        initEffectPresetResources();
        const QDir resources(QString::fromUtf8(kDefaultPresetsResource));
        for (const QString& name : resources.entryList()) {
            const std::string destination = base + "/" + name.toUtf8().toStdString();
            if (isRegularFile(destination)) continue;
            std::printf("copying in preset %s\n", destination.c_str());
            const QString target = QString::fromUtf8(destination.c_str());
            // QFile::copy never replaces an existing file, not even one that appears meanwhile.
            if (!QFile::copy(resources.filePath(name), target)) continue;
            QFile::setPermissions(target, kPresetPermissions);
            ++copied;
        }
    }
    if (storeVersion) storeVersion(kDefaultPresetsVersion);
    return copied;
}

QString effectPresetMenuText(const std::string& fileName) {
    std::string name = fileName;
    toForwardSlashes(name);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return QString::fromUtf8(name.c_str()).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::vector<EffectPresetEntry> effectPresetEntries(const std::string& folder) {
    // Without a data folder there is no preset folder, and "" + "/" would list the root.
    if (folder.empty()) return {};
    const std::string base = withoutTrailingSlash(folder) + "/";
    std::vector<EffectPresetEntry> entries;
    for (const std::string& name : listFilesInFolder(base))
        if (fileExtension(name) == kEffectPresetExtension)
            entries.push_back({effectPresetMenuText(name), base + name});
    return entries;
}

std::string effectPresetSavePath(const std::string& folder) {
    return withoutTrailingSlash(folder) + "/Effect." + kEffectPresetExtension;
}

QUrl effectPresetsFolderUrl(const std::string& folder) {
    if (folder.empty()) return QUrl();
    return QUrl::fromLocalFile(QString::fromUtf8((withoutTrailingSlash(folder) + "/").c_str()));
}

bool applyLayerEffectsFile(Document& document, const std::string& path) {
    return inFreshTempFolder(
        [&](const std::string& temp) { return document.loadLayerEffectsPreset(temp, path); });
}

bool writeLayerEffectsFile(Document& document, const std::string& path) {
    return inFreshTempFolder(
        [&](const std::string& temp) { return document.saveLayerEffectsPreset(temp, path); });
}
