// The image file types the editor opens, as extension lists with their labels, for open dialogs
// in the interface and in the effects (which must not need Qt Widgets for it).
#pragma once

#include <string>
#include <vector>

// Appends pairs of an extension list (blank-separated) and its label. The list names exactly the
// types the image-file layer decodes.
void imageFileTypes(std::vector<std::string>& extensionLists, std::vector<std::string>& labels);
