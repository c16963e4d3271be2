// The root window's resource database over xcb.
#include "support/x11resources.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

bool setRootResourceDatabase(const std::optional<std::string>& text) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    bool done = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && it.rem > 1; ++i) xcb_screen_next(&it);
        const char* name = "RESOURCE_MANAGER";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
            nullptr);
        if (it.rem > 0 && atom) {
            const xcb_window_t root = it.data->root;
            const xcb_void_cookie_t cookie =
                text ? xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root,
                                                   atom->atom, XCB_ATOM_STRING, 8,
                                                   std::uint32_t(text->size()), text->data())
                     : xcb_delete_property_checked(connection, root, atom->atom);
            xcb_generic_error_t* error = xcb_request_check(connection, cookie);
            done = !error;
            std::free(error);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return done;
}
