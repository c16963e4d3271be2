// The ICC profile the display system holds for the primary monitor, read on every request so
// that a recalibration shows at the next colour configuration.
#pragma once

#include <cstdint>
#include <vector>

// Stands in for the display system (tests, headless runs); returns the profile bytes or nothing.
using MonitorProfileProvider = std::vector<std::uint8_t> (*)();

// The primary monitor's profile bytes, empty when the display has none or cannot be reached.
// Goes to the provider instead when one is set.
std::vector<std::uint8_t> readDisplayMonitorProfile();

// Installs provider for readDisplayMonitorProfile (nullptr restores the display system) and
// returns the one it replaces. Not to be called while a colour configuration runs.
MonitorProfileProvider setMonitorProfileProvider(MonitorProfileProvider provider);
