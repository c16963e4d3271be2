// The fonts installed on this machine: one record per face of every TrueType/OpenType file the
// system's font configuration knows, with the family and style names that text settings store.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One installed font face.
struct FontRecord {
    std::string family; // UTF-8, as the face reports it
    std::string style;  // e.g. "Regular", "Bold"
    std::string path;   // canonical path of the font file (UTF-8)

    bool operator==(const FontRecord&) const = default;
};

// "family style": the name under which project files store a font choice.
std::string fontDisplayName(const FontRecord& font);

// The list every text effect shares: the records and their display names, index for index.
struct InstalledFontList {
    std::vector<FontRecord> fonts;
    std::vector<std::string> names;
};

// The installed fonts, scanned on the first call and cached for the life of the process, so
// that every copy of a text effect sees the same list (a font index means the same font in
// each). Safe to call from any thread.
std::shared_ptr<const InstalledFontList> installedFonts();
// Scans again and replaces the cached list; holders of the old list keep it unchanged.
std::shared_ptr<const InstalledFontList> rescanInstalledFonts();

// An uncached scan of every font file the system's font configuration lists (the system and
// the user's font folders), falling back to walking the usual font folders when that is not
// available. Sorted by family, then style, then path, each compared as bytes.
std::vector<FontRecord> listInstalledFonts();
// The same scan over the given folders and their sub-folders only.
std::vector<FontRecord> listFontsInFolders(const std::vector<std::string>& folders);
// Records for the given files: only names ending in ttf, ttc or otf (any case) are opened;
// every face of each file from the last down to the first; files that cannot be read add
// nothing; files reached through several paths count once. Sorted as above.
std::vector<FontRecord> readFontFiles(const std::vector<std::string>& paths);
