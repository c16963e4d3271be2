// Root-window properties over xcb. Each read opens and closes its own connection: the callers run
// rarely (start-up, a colour configuration) and must not depend on Qt's platform being xcb.
#include "std_core/platform/xcbproperty_p.h"

#include <cstdlib>
#include <cstring>

namespace {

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

std::vector<std::uint8_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_atom_t atom, xcb_atom_t type, std::uint64_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offsetUnits = 0;
    for (;;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, atom, type, offsetUnits, kChunkUnits), nullptr);
        if (!reply) return {};
        const bool usable = reply->type == type && reply->format == 8;
        const int length = usable ? xcb_get_property_value_length(reply) : 0;
        const std::uint32_t after = reply->bytes_after;
        if (!usable || length < 0 ||
            std::uint64_t(bytes.size()) + std::uint64_t(length) + after > maxBytes) {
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

} // namespace

std::vector<std::uint8_t> readRootWindowProperty(const char* name, xcb_atom_t type,
                                                 std::uint64_t maxBytes) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::vector<std::uint8_t> bytes;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t* screen = screenOf(connection, screenNumber);
        const xcb_atom_t atom = existingAtom(connection, name);
        if (screen && atom != XCB_ATOM_NONE)
            bytes = readProperty(connection, screen->root, atom, type, maxBytes);
    }
    xcb_disconnect(connection);
    return bytes;
}
