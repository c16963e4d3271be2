// Sets the X resource database of a test display (Xvfb), as xrdb would, so that what the desktop
// publishes there can be tested, and closes windows there as a window manager does. Never used on
// a person's display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The server must run with -noreset, or it forgets the database when this client disconnects.
// Replaces the RESOURCE_MANAGER text of the default screen's root window (nothing deletes it);
// false when no X display can be reached.
bool setRootResourceDatabase(const std::optional<std::string>& text);

// Asks the top-level X window windowId to close as a window manager's close button does: a
// WM_DELETE_WINDOW client message, which the toolkit turns into a spontaneous close event. False
// when no X display can be reached or the message could not be sent.
bool sendWindowManagerClose(std::uint32_t windowId);
