// Reads arbitrary bytes both as a raw layer image (tsr) and as a compressed one (tsrz), so one
// corpus of real files of either kind serves both readers.
#include "fuzzscratch.h"

#include "core/layerimagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::silenceStdout();
    fuzzscratch::writeInput("input.tsr", data, size);
    fuzzscratch::writeInput("input.tsrz", data, size);
    IntImage raw, compressed;
    readRawImage(fuzzscratch::folder() + "input.tsr", &raw);
    loadLayerImage(fuzzscratch::folder(), "input.tsrz", compressed);
    return 0;
}
