// The monitor profile on X11: the "_ICC_PROFILE" property of the default screen's root window,
// which colour daemons and calibration tools set. Wayland without it, Xvfb and the offscreen
// platform have no such property, and the caller falls back to its standard profile.
#include "std_core/platform/monitorprofile.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<MonitorProfileProvider> provider{nullptr};

// The property is set by whoever runs on the display; real profiles stay far below this.
constexpr std::uint64_t kMaxProfileBytes = std::uint64_t(64) << 20;
// Read in pieces of 1 MiB (the request counts 32-bit units).
constexpr std::uint32_t kChunkUnits = 256 * 1024;

xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_screen_t* first = it.rem > 0 ? it.data : nullptr;
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == number) return it.data;
    return first;
}

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name),
        nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The whole 8-bit CARDINAL property, or nothing when it is missing, of another type or too big.
std::vector<std::uint8_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_atom_t atom) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offsetUnits = 0;
    for (;;) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL,
                                                    offsetUnits, kChunkUnits),
                                   nullptr);
        if (!reply) return {};
        const bool usable = reply->type == XCB_ATOM_CARDINAL && reply->format == 8;
        const int length = usable ? xcb_get_property_value_length(reply) : 0;
        const std::uint32_t after = reply->bytes_after;
        if (!usable || length < 0 ||
            std::uint64_t(bytes.size()) + std::uint64_t(length) + after > kMaxProfileBytes) {
            std::free(reply);
            return {};
        }
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        bytes.insert(bytes.end(), value, value + length);
        std::free(reply);
        if (after == 0) return bytes;
        // Every piece but the last fills the request, so it is a whole number of units long.
        if (length == 0 || length % 4 != 0) return {};
        offsetUnits += std::uint32_t(length / 4);
    }
}

std::vector<std::uint8_t> readX11Profile() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::vector<std::uint8_t> bytes;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t* screen = screenOf(connection, screenNumber);
        const xcb_atom_t atom = existingAtom(connection, "_ICC_PROFILE");
        if (screen && atom != XCB_ATOM_NONE) bytes = readProperty(connection, screen->root, atom);
    }
    xcb_disconnect(connection);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> readDisplayMonitorProfile() {
    if (const MonitorProfileProvider p = provider.load()) return p();
    return readX11Profile();
}

MonitorProfileProvider setMonitorProfileProvider(MonitorProfileProvider replacement) {
    return provider.exchange(replacement);
}
