// The extension lists and the classification of files by extension.
#include "interface/app/filekinds.h"

#include "std_core/data/files.h"

#include <initializer_list>

namespace {

// Sorts files by extension alone, without opening them. The three extension lists are the single
// source for both the dialogs' filters and fileKindOf, so an extension added to a list is offered
// and recognised alike. The lists are built anew on each call.
QMArray<QMString> listOf(std::initializer_list<const char*> extensions) {
    QMArray<QMString> list;
    for (const char* extension : extensions) list.append(QMString(extension));
    return list;
}

bool listHolds(const QMArray<QMString>& list, const std::string& extension) {
    for (const QMString& entry : list)
        if (equalsIgnoringAsciiCase(entry.toStdString(), extension)) return true;
    return false;
}

} // namespace

// Order matters: saving takes element 0 as the proposed extension.
QMArray<QMString> nativeProjectExtensions() {
    return listOf({"snf", "pad"});
}

QMArray<QMString> importImageExtensions() {
    return listOf({"jpg", "jpeg", "png", "tif", "tiff", "gif"});
}

QMArray<QMString> vectorImportExtensions() {
    return listOf({"svg"});
}

// The project and SVG lists give "snf pad" and "svg"; an empty list still gives an empty element,
// so positions match the input.
std::vector<std::string> extensionWordLists(const std::vector<QMArray<QMString>>& lists) {
    std::vector<std::string> words;
    for (const QMArray<QMString>& list : lists) {
        std::string line;
        for (const QMString& extension : list) {
            if (!line.empty()) line += ' ';
            line += extension.toStdString();
        }
        words.push_back(line);
    }
    return words;
}

// "photo.JPG" is an image, since listHolds ignores case.
FileKind fileKindOf(const QMString& path) {
    const std::string extension = fileExtension(path.toStdString());
    if (extension.empty()) return FILE_KIND_NONE;
    if (listHolds(nativeProjectExtensions(), extension)) return FILE_KIND_PROJECT;
    if (listHolds(vectorImportExtensions(), extension)) return FILE_KIND_SVG;
    if (listHolds(importImageExtensions(), extension)) return FILE_KIND_IMAGE;
    return FILE_KIND_NONE;
}

// Expects a bare name: the search does not stop at '/', so "a.b/c" would become "a".
QMString projectBaseName(const QMString& name) {
    const std::string text = name.toStdString();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return QMString(text.substr(0, dot).c_str());
}
