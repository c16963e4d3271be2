// The desktop's interface-scaling setting, read from the display system at start-up before Qt
// decides how large to draw.
#pragma once

#include <optional>
#include <string_view>

// The dots per inch at which the desktop asks programs to draw, or nothing when it sets none or
// the display cannot be reached. 96 is the unscaled desktop.
std::optional<double> readDesktopDpi();

// The "Xft.dpi" entry of an X resource database in its text form ("name:\tvalue" lines, as in
// the root window's RESOURCE_MANAGER property), when it holds a finite positive number. The last
// usable entry counts, as when xrdb merges.
std::optional<double> xResourceDpi(std::string_view resources);
