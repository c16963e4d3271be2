// The list of openable image types; it changes together with the decoders in
// std_core/platform/imaging.h (HEIF and camera-raw files have no decoder on Linux yet).
#include "std_core/data/imagefiletypes.h"

void imageFileTypes(std::vector<std::string>& extensionLists, std::vector<std::string>& labels) {
    static const char* const kTypes[][2] = {
        {"jpg jpeg", "JPEG Image"},
        {"png", "PNG Image"},
        {"tif tiff", "TIFF Image"},
    };
    for (const auto& type : kTypes) {
        extensionLists.emplace_back(type[0]);
        labels.emplace_back(type[1]);
    }
}
