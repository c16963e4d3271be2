// The list of openable image types; it changes together with the decoders in
// std_core/platform/imaging.h (libheif for HEIF, LibRaw for camera raw files).
#include "std_core/data/imagefiletypes.h"

void imageFileTypes(std::vector<std::string>& extensionLists, std::vector<std::string>& labels) {
    static const char* const kTypes[][2] = {
        {"jpg jpeg", "JPEG Image"},
        {"png", "PNG Image"},
        {"tif tiff", "TIFF Image"},
        {"heic heif", "High Efficiency Image"},
        {"crw cr2 cr3 nef nrw dng arw sr2 raf mrw pef rw2 orf rwl", "Raw Photo"},
    };
    for (const auto& type : kTypes) {
        extensionLists.emplace_back(type[0]);
        labels.emplace_back(type[1]);
    }
}
