// What the editor makes of a file by its name: the extension lists of the open, import and save
// dialogs, and the kind of a file handed over by a dialog, a drop or the desktop.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"

#include <string>
#include <vector>

// Extensions without the dot. Projects: "snf", "pad" (saving proposes the first).
QMArray<QMString> nativeProjectExtensions();
// "jpg", "jpeg", "png", "tif", "tiff", "gif".
QMArray<QMString> importImageExtensions();
// "svg".
QMArray<QMString> vectorImportExtensions();
// The lists as the open dialogs take them, one blank-separated list per element.
std::vector<std::string> extensionWordLists(const std::vector<QMArray<QMString>>& lists);

enum FileKind {
    FILE_KIND_NONE = 0,
    FILE_KIND_PROJECT = 1,
    FILE_KIND_SVG = 2,
    FILE_KIND_IMAGE = 3,
};

// By the text after the last '.', ASCII case ignored; anything else is no file of ours.
FileKind fileKindOf(const QMString& path);

// The name without its extension: the text before the last '.' when the name has a '.' that is
// not its first character, else the whole name ("a.b.snf" gives "a.b", ".hidden" stays).
QMString projectBaseName(const QMString& name);
