// Reads arbitrary bytes as a palette file (snp).
#include "fuzzscratch.h"

#include "core/palettefile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzscratch::writeInput("input.snp", data, size);
    QMArray<QMRGBColor> palette;
    loadPaletteFile(path, &palette);
    return 0;
}
