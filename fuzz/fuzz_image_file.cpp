// Hands arbitrary bytes to the image-file layer, which picks PNG, TIFF, JPEG, HEIF or camera
// raw by the file's signature, as an import or a dropped file does.
#include "fuzzscratch.h"

#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::silenceStdout();
    const std::string path = fuzzscratch::writeInput("input.img", data, size);
    IntImage image;
    loadImageFile(path, &image);
    return 0;
}
