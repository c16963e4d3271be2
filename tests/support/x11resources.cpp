// The root window's resource database and the window manager's close message over xcb.
#include "support/x11resources.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The 0 asks the server to create the atom if it doesn't exist yet. A failed request yields no
// reply and so XCB_ATOM_NONE; the reply is malloc'd by xcb and freed here, which is harmless for
// null.
xcb_atom_t internedAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// No value deletes the property, while an empty string still sets it, with zero length.
bool setRootResourceDatabase(const std::optional<std::string>& text) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    bool done = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // xcb_connect gives the default screen as an index, but screens can only be reached by
        // stepping. With index 1 of two screens, rem is 2 and one step is taken; the rem test
        // stops at the last screen.
        for (int i = 0; i < screenNumber && it.rem > 1; ++i) xcb_screen_next(&it);
        const xcb_atom_t atom = internedAtom(connection, "RESOURCE_MANAGER");
        if (it.rem > 0 && atom != XCB_ATOM_NONE) {
            const xcb_window_t root = it.data->root;
            const xcb_void_cookie_t cookie =
                text ? xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root, atom,
                                                   XCB_ATOM_STRING, 8, std::uint32_t(text->size()),
                                                   text->data())
                     : xcb_delete_property_checked(connection, root, atom);
            // Waiting for the server's verdict also ensures the request has been handled before
            // the connection closes.
            xcb_generic_error_t* error = xcb_request_check(connection, cookie);
            done = !error;
            std::free(error);
        }
    }
    // xcb_connect returns an object even when it fails, and that too must be released, so this
    // runs on both paths.
    xcb_disconnect(connection);
    return done;
}

bool sendWindowManagerClose(std::uint32_t windowId) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool sent = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_atom_t protocols = internedAtom(connection, "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = internedAtom(connection, "WM_DELETE_WINDOW");
        if (protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE) {
            // Sent as a window manager sends it: to the client window alone, no event mask.
            xcb_client_message_event_t message;
            // Clears the data words that are not set below, so no stray stack bytes are sent.
            std::memset(&message, 0, sizeof message);
            message.response_type = XCB_CLIENT_MESSAGE;
            // Format 32 makes the payload five 32-bit words, matching the use of data32.
            message.format = 32;
            message.window = windowId;
            message.type = protocols;
            message.data.data32[0] = deleteWindow;
            message.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the server delivers the event to the client that created
            // the window.
            const xcb_void_cookie_t cookie =
                xcb_send_event_checked(connection, 0, windowId, XCB_EVENT_MASK_NO_EVENT,
                                       reinterpret_cast<const char*>(&message));
            xcb_generic_error_t* error = xcb_request_check(connection, cookie);
            // True means the server accepted the event, not that the window has closed; an unknown
            // windowId gives an error and false.
            sent = !error;
            std::free(error);
        }
    }
    xcb_disconnect(connection);
    return sent;
}
