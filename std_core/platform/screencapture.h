// Grabs of the editor's window, or of the monitor that shows it, with the pointer drawn in, for
// the time-lapse recorder. A capture talks to the display on a connection of its own and never
// touches Qt, so that it can run on the recorder's thread.
#pragma once

#include "std_core/graphics/intimage.h"

#include <cstdint>
#include <memory>
#include <vector>

// Rectangles here are PixelRects in root-window (desktop) pixels.

// The index of the monitor that contains the window's centre, else of the one nearest to that
// centre (the first of equals); -1 when there are no monitors.
int monitorForWindow(const std::vector<PixelRect>& monitors, const PixelRect& window);

// What a grab covers: the window at its place, no larger than its monitor, or the monitor.
PixelRect captureRegion(const PixelRect& window, const PixelRect& monitor, bool cropToWindow);

// Blends a premultiplied ARGB cursor image (one 32-bit value per pixel, rows width apart) onto
// an 8-bit RGBA image with the cursor's top-left at (x, y); what falls outside is dropped.
void blendPremultipliedCursor(IntImage& image, const std::uint32_t* argb, int width, int height,
                              int x, int y);

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // One grab into image, which becomes 8-bit RGBA of the region's size; parts of the region
    // outside the desktop are black. False, leaving image unchanged, when the target is not
    // shown or the display cannot deliver the pixels.
    virtual bool grab(IntImage& image, bool cropToWindow) = 0;
};

// A capture of the top-level window with this X11 id, on a new display connection; null when
// no X display can be reached. Open it on the thread that grabs.
std::unique_ptr<ScreenCapture> openScreenCapture(std::uint32_t windowId);
