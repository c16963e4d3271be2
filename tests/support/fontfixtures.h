// Font files for the text tests: the DejaVu faces the set-up installs, and a font collection
// assembled from them, so that multi-face files are tested without shipping one.
#pragma once

#include <string>
#include <vector>

namespace testfonts {

// The path of a DejaVu file, e.g. dejaVu("DejaVuSans.ttf").
std::string dejaVu(const char* fileName);

// Writes a collection (ttc) holding the faces of the given single-face TrueType files in
// order. False when a file cannot be read or is not a plain TrueType font.
bool writeCollection(const std::string& path, const std::vector<std::string>& fonts);

} // namespace testfonts
