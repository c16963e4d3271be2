// The display-independent half of screen capture: which monitor shows a window, what a grab
// covers, and drawing the pointer into a grab.
#include "std_core/platform/screencapture.h"

#include "std_core/graphics/intimage.h"

#include <algorithm>
#include <limits>

namespace {

// Distance from a point to a rectangle along one axis; 0 inside.
std::int64_t axisDistance(std::int64_t p, std::int64_t start, std::int64_t length) {
    // The far edge is the last pixel inside, not the one after it: a monitor at 0 with length 1920
    // ends at 1919, so 1920 is at distance 1 and belongs to its right-hand neighbour. A length
    // below 1 counts as one pixel.
    if (p < start) return start - p;
    const std::int64_t last = start + std::max<std::int64_t>(length, 1) - 1;
    return p > last ? p - last : 0;
}

} // namespace

// Compares squared distances from the window's centre to each rectangle; a centre inside gives 0.
// A window at x 1900, 100 wide, has its centre at 1950: 31 pixels past a monitor covering 0 to
// 1919, but inside one that starts at 1920, which wins.
int monitorForWindow(const std::vector<PixelRect>& monitors, const PixelRect& window) {
    const std::int64_t cx = std::int64_t(window.x) + window.width / 2;
    const std::int64_t cy = std::int64_t(window.y) + window.height / 2;
    int best = -1;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const PixelRect& m = monitors[i];
        const std::int64_t dx = axisDistance(cx, m.x, m.width);
        const std::int64_t dy = axisDistance(cy, m.y, m.height);
        const std::int64_t distance = dx * dx + dy * dy;
        // Strictly less, so the earlier of two equally near or overlapping monitors stays chosen.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

PixelRect captureRegion(const PixelRect& window, const PixelRect& monitor, bool cropToWindow) {
    if (!cropToWindow) return monitor;
    return {window.x, window.y, std::min(window.width, monitor.width),
            std::min(window.height, monitor.height)};
}

void blendPremultipliedCursor(IntImage& image, const std::uint32_t* argb, int width, int height,
                              int x, int y) {
    if (!argb || image.isEmpty() || image.getChannels() != 4 ||
        image.getBitDepth() != IntImage::INT_IMG_8)
        return;
    // Clips in the cursor's own coordinates: with x = -5 drawing starts at its column 5. A cursor
    // wholly outside leaves an empty range, and the loops do nothing.
    const int x0 = std::max(0, -x);
    const int y0 = std::max(0, -y);
    const int x1 = std::min(width, image.getWidth() - x);
    const int y1 = std::min(height, image.getHeight() - y);
    std::uint8_t* pixels = image.getData8();
    for (int cy = y0; cy < y1; ++cy) {
        const std::uint32_t* src = argb + std::size_t(cy) * std::size_t(width);
        for (int cx = x0; cx < x1; ++cx) {
            const std::uint32_t p = src[cx];
            const std::uint32_t a = p >> 24;
            // Zero colour and zero alpha would leave the pixel as it is.
            if (a == 0 && (p & 0xffffffu) == 0) continue;
            std::uint8_t* d = pixels + image.sampleIndex(x + cx, y + cy);
            // Red 128 with alpha 128 over 200 keeps 127 parts: (200 × 127 + 127) / 255 = 100, and
            // 128 + 100 = 228. The cap at 255 matters when a colour exceeds its alpha.
            const std::uint32_t keep = 255 - a;
            // Premultiplied source over the grab: out = src + dst × (1 − alpha), rounded.
            d[0] = std::uint8_t(
                std::min<std::uint32_t>(255, ((p >> 16) & 0xff) + (d[0] * keep + 127) / 255));
            d[1] = std::uint8_t(
                std::min<std::uint32_t>(255, ((p >> 8) & 0xff) + (d[1] * keep + 127) / 255));
            d[2] =
                std::uint8_t(std::min<std::uint32_t>(255, (p & 0xff) + (d[2] * keep + 127) / 255));
            d[3] = 255;
        }
    }
}
