// The monitor profile on X11: the "_ICC_PROFILE" property of the default screen's root window,
// which colour daemons and calibration tools set. Wayland without it, Xvfb and the offscreen
// platform have no such property, and the caller falls back to its standard profile.
#include "std_core/platform/monitorprofile.h"

#include "std_core/platform/xcbproperty_p.h"

#include <atomic>

namespace {

std::atomic<MonitorProfileProvider> provider{nullptr};

// The property is set by whoever runs on the display; real profiles stay far below this.
constexpr std::uint64_t kMaxProfileBytes = std::uint64_t(64) << 20;

} // namespace

std::vector<std::uint8_t> readDisplayMonitorProfile() {
    if (const MonitorProfileProvider p = provider.load()) return p();
    return readRootWindowProperty("_ICC_PROFILE", XCB_ATOM_CARDINAL, kMaxProfileBytes);
}

MonitorProfileProvider setMonitorProfileProvider(MonitorProfileProvider replacement) {
    return provider.exchange(replacement);
}
