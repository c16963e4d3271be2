// Drives the real editor on a test X server as a desktop would: starts it, waits for its mapped
// top-level window, takes a screenshot, asks it to close through WM_DELETE_WINDOW and reports
// what it saw. Used only under xvfb-run by strenna_xvfb_test.cmake.
//   strenna_driver <strenna> <stdout file> <screenshot.png> <Xft.dpi, 0 for none>
#include "support/x11resources.h"

#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The 0 asks the server to create the atom if it does not exist yet. A failed request gives
// XCB_ATOM_NONE; the reply is the caller's to free, and free accepts null.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

// Reads at most 256 four-byte units, 1024 bytes, which is ample for a title. A property that is
// absent has format 0 and gives an empty string, as does one not made of bytes.
std::string textProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string text;
    if (reply && reply->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// The first viewable child of the root titled "Strenna", or none.
xcb_window_t findEditorWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netName) {
    // Looks only at direct children of the root, so it relies on no window manager having put the
    // editor inside a frame window.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    xcb_window_t found = XCB_WINDOW_NONE;
    // The array lies inside the tree reply, which therefore stays allocated until the loop is
    // done.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        // A window can vanish between the tree query and this one; its null reply counts as not
        // viewable.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable && (textProperty(c, children[i], netName) == "Strenna" ||
                         textProperty(c, children[i], XCB_ATOM_WM_NAME) == "Strenna"))
            found = children[i];
    }
    std::free(tree);
    return found;
}

// The child's exit code, or -1 when it did not end within the time (it is then killed).
int waitForExit(pid_t child, std::chrono::seconds limit) {
    // Polls with WNOHANG every 50 ms, because a blocking waitpid could not keep the time limit.
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
        // A death by signal is reported as a shell does, 128 plus the signal number: SIGSEGV, 11,
        // gives 139.
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends soon, and it reaps the child.
    waitpid(child, &status, 0);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <strenna> <stdout file> <screenshot> <dpi>\n", argv[0]);
        return 2;
    }
    const int dpi = std::atoi(argv[4]);
    // The resource has to be on the server before the fork, so that the editor finds the scale
    // when it starts. A dpi that is 0 or not a number passes no text.
    if (!setRootResourceDatabase(
            dpi > 0 ? std::optional<std::string>("Xft.dpi:\t" + std::to_string(dpi) + "\n")
                    : std::optional<std::string>())) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // Taken before the fork, so the reported time to the mapped window includes loading the
    // program.
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        // Returns only on failure. _exit then leaves without running exit handlers or flushing
        // buffers copied from the parent, and 127 is the shell's code for a command that could not
        // be run.
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error query is the test, not a null
    // check.
    if (xcb_connection_has_error(c)) {
        kill(child, SIGKILL);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    xcb_window_t window = XCB_WINDOW_NONE;
    while (!window && Clock::now() - start < std::chrono::seconds(60)) {
        int status = 0;
        // Checked on each turn, so an editor that ends early is reported at once rather than after
        // 60 s. The number printed is the raw wait status: exit code 127 shows as 32512.
        if (waitpid(child, &status, WNOHANG) == child) {
            std::printf("ended before a window was mapped (status %d)\n", status);
            return 1;
        }
        window = findEditorWindow(c, root, netName);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!window) {
        std::printf("no window titled Strenna within 60 s\n");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    const long long mappedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("mapped after %lld ms\n", mappedMs);

    // The first paint follows the map; a review screenshot of an unpainted window shows nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry) std::printf("window %d x %d\n", geometry->width, geometry->height);
    std::free(geometry);
    const std::string shot = std::string("import -window root '") + argv[3] + "'";
    // A failed screenshot is printed but does not change the driver's exit code.
    if (std::system(shot.c_str()) != 0) std::printf("screenshot failed\n");

    xcb_client_message_event_t message{};
    // The form ICCCM gives a close request: type WM_PROTOCOLS, 32-bit data, the protocol's atom
    // first and a timestamp second.
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c, "WM_PROTOCOLS");
    message.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server sends the event to the client that created the window,
    // which is the editor.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // xcb buffers requests; without the flush the close message could sit unsent while waitForExit
    // runs out its 20 s.
    xcb_flush(c);
    const int code = waitForExit(child, std::chrono::seconds(20));
    xcb_disconnect(c);
    std::printf("exit code %d\n", code);
    // Any result but a normal exit with 0 becomes 1, including the -1 of a timeout.
    return code == 0 ? 0 : 1;
}
