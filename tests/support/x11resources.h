// Sets the X resource database of a test display (Xvfb), as xrdb would, so that what the desktop
// publishes there can be tested. Never used on a person's display.
#pragma once

#include <optional>
#include <string>

// The server must run with -noreset, or it forgets the database when this client disconnects.
// Replaces the RESOURCE_MANAGER text of the default screen's root window (nothing deletes it);
// false when no X display can be reached.
bool setRootResourceDatabase(const std::optional<std::string>& text);
