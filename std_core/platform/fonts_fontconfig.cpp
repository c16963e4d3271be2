// The installed-font list from fontconfig, whose configured font folders are nested and may be
// linked into each other; each listed file's faces are then named by FreeType.
#include "std_core/platform/fonts.h"

#include "std_core/data/checked.h"

#include <QDir>
#include <QStandardPaths>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The dot must come after the last slash, so a dot in a folder name does not count: /a.b/font has
// no extension, while /a/Font.TTF gives ttf. The cast to unsigned char keeps tolower defined for
// the bytes of non-ASCII UTF-8 names.
bool hasFontExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == "ttf" || extension == "ttc" || extension == "otf";
}

// Appends one record per face that opens, from the last face down to the first.
void readFaces(FT_Library library, const std::string& path, std::vector<FontRecord>& out) {
    FT_Face probe = nullptr;
    // Face index -1 loads no particular face: FreeType only checks that it can read the format and
    // reports how many faces the file holds.
    if (FT_New_Face(library, path.c_str(), -1, &probe) != 0) return;
    const int count = checked::fontFaceCount(probe->num_faces);
    FT_Done_Face(probe);
    for (int i = count - 1; i >= 0; --i) {
        FT_Face face = nullptr;
        // A face that fails to open is left out; the other faces of the same file are still
        // recorded.
        if (FT_New_Face(library, path.c_str(), i, &face) != 0) continue;
        // The names belong to the face, so they are copied into the record before FT_Done_Face
        // frees them. FreeType reports a missing name as null, which becomes an empty string here.
        out.push_back({face->family_name ? face->family_name : "",
                       face->style_name ? face->style_name : "", path});
        FT_Done_Face(face);
    }
}

// Regular files under the folders, recursively; unreadable folders are skipped. Links to
// folders are not followed, so a loop of links cannot make the walk endless.
std::vector<std::string> filesInFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            error);
        if (error) continue;
        for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
            if (error) break;
            std::error_code typeError;
            // This test follows links, so a link to a font file counts and a broken link does not.
            // Its separate error code keeps one bad entry from ending the walk.
            if (it->is_regular_file(typeError)) files.push_back(it->path().string());
        }
    }
    return files;
}

// Every file fontconfig lists, or nothing when fontconfig cannot start.
bool fontconfigFiles(std::vector<std::string>& files) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* properties = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = pattern && properties ? FcFontList(nullptr, pattern, properties) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            // The string belongs to the pattern inside the set, so it is copied before
            // FcFontSetDestroy. A file with several faces can be listed once per face;
            // readFontFiles drops the repeats.
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                files.emplace_back(reinterpret_cast<const char*>(file));
        }
        FcFontSetDestroy(set);
    }
    if (properties) FcObjectSetDestroy(properties);
    if (pattern) FcPatternDestroy(pattern);
    // An empty list still counts as success, so listInstalledFonts walks the default folders only
    // when fontconfig could produce no list at all.
    return set != nullptr;
}

// The usual system and per-user font folders, for machines without a font configuration.
std::vector<std::string> defaultFontFolders() {
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) folders.push_back((data + "/fonts").toStdString());
    folders.push_back((QDir::homePath() + "/.fonts").toStdString());
    return folders;
}

std::shared_ptr<const InstalledFontList> makeList(std::vector<FontRecord> fonts) {
    auto list = std::make_shared<InstalledFontList>();
    list->names.reserve(fonts.size());
    // The names are built before the records are moved away in the next step; both vectors keep
    // the same order, so one index fits both.
    for (const FontRecord& font : fonts) list->names.push_back(fontDisplayName(font));
    list->fonts = std::move(fonts);
    return list;
}

// Guards the cachedList pointer only. The list behind it is const once published, so holders read
// it without the lock.
std::mutex cacheMutex;
std::shared_ptr<const InstalledFontList> cachedList;

} // namespace

std::string fontDisplayName(const FontRecord& font) {
    return font.family + " " + font.style;
}

std::vector<FontRecord> readFontFiles(const std::vector<std::string>& paths) {
    std::vector<FontRecord> records;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fputs("COULDN'T INITIALIZE LIBRARY\n", stdout);
        return records;
    }
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        if (!hasFontExtension(path)) continue;
        std::error_code error;
        const fs::path canonical = fs::canonical(path, error);
        // A path that cannot be resolved, such as a broken link, is skipped without failing the
        // rest.
        if (error) continue;
        const std::string real = canonical.string();
        // The set holds resolved paths, so two links to one file give the same entry and the
        // second is not read again.
        if (!seen.insert(real).second) continue;
        readFaces(library, real, records);
    }
    FT_Done_FreeType(library);
    std::sort(records.begin(), records.end(), [](const FontRecord& a, const FontRecord& b) {
        if (a.family != b.family) return a.family < b.family;
        if (a.style != b.style) return a.style < b.style;
        return a.path < b.path;
    });
    return records;
}

std::vector<FontRecord> listFontsInFolders(const std::vector<std::string>& folders) {
    return readFontFiles(filesInFolders(folders));
}

std::vector<FontRecord> listInstalledFonts() {
    std::vector<std::string> files;
    if (!fontconfigFiles(files)) files = filesInFolders(defaultFontFolders());
    return readFontFiles(files);
}

std::shared_ptr<const InstalledFontList> installedFonts() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    // The lock is held during the scan, so threads that ask at the same time wait and share one
    // result instead of each scanning.
    if (!cachedList) cachedList = makeList(listInstalledFonts());
    return cachedList;
}

std::shared_ptr<const InstalledFontList> rescanInstalledFonts() {
    // The scan runs before the lock is taken, so installedFonts can go on handing out an already
    // cached list during the slow part.
    std::shared_ptr<const InstalledFontList> fresh = makeList(listInstalledFonts());
    std::lock_guard<std::mutex> lock(cacheMutex);
    cachedList = fresh;
    return fresh;
}
