// The selection mask, one row scan of the polygons per mask row.
#include "interface/tools/selectionmask.h"

#include "core/document.h"
#include "interface/tools/selectionarea.h"
#include "std_core/platform/parallel.h"

#include <cstdint>
#include <vector>

// Each row fills its own part of the buffer from one containsRow call, so the image is created
// once up front and the rows share only data they read.
IntImage selectionMask(const SelectionArea& selection, const Document& document) {
    IntImage mask;
    bool any = false;
    for (const SelectionPolygon& polygon : selection.polygons) any = any || polygon.size() >= 3;
    const int width = document.pixelPreview ? document.pixelWidth : document.canvasWidth;
    const int height = document.pixelPreview ? document.pixelHeight : document.canvasHeight;
    // The tests run left to right, so create is tried only with a usable polygon and a positive
    // size.
    if (!any || width < 1 || height < 1 ||
        !mask.create(width, height, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8)) {
        mask.create(0, 0, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8);
        return mask;
    }
    const double toCanvasX = double(document.canvasWidth) / double(width);
    const double toCanvasY = double(document.canvasHeight) / double(height);
    std::vector<float> xs(static_cast<std::size_t>(width));
    // Pixel centres in canvas units: with a canvas 100 wide and a mask 50 wide the factor is 2, so
    // column 0 samples x = 1.
    for (int j = 0; j < width; ++j) xs[std::size_t(j)] = float((j + 0.5) * toCanvasX);
    std::uint8_t* const bytes = mask.getData8();
    // The scratch vector is local to the call, so rows running at once never share it.
    parallelFor(height, [&](int i) {
        std::vector<std::uint8_t> inside;
        selection.containsRow(float((i + 0.5) * toCanvasY), xs, inside);
        std::uint8_t* row = bytes + std::size_t(i) * std::size_t(width);
        for (int j = 0; j < width; ++j) row[j] = inside[std::size_t(j)] ? 255 : 0;
    });
    return mask;
}
