// Reads arbitrary bytes as an SVG file and rasterises what comes out, as an import does.
#include "fuzzscratch.h"

#include "std_core/graphics/intimage.h"
#include "std_core/graphics/vectorshape.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzscratch::writeInput("input.svg", data, size);
    std::vector<VectorShape> shapes;
    int width = 0, height = 0;
    if (!loadSvgShapes(path.c_str(), &shapes, &width, &height)) return 0;
    IntImage target;
    if (target.create(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8))
        rasterizeVectorShapes(&target, shapes);
    return 0;
}
