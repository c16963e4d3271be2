// Whole properties of the X display's root window, which the xcb backends read for settings the
// desktop publishes there (the monitor profile, the resource database).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

// The bytes of the 8-bit property name of type on the default screen's root window, read in
// bounded pieces over a connection of its own. Empty when the display cannot be reached, the
// property is missing, has another type or format, or would exceed maxBytes.
std::vector<std::uint8_t> readRootWindowProperty(const char* name, xcb_atom_t type,
                                                 std::uint64_t maxBytes);
