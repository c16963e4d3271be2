// Screen capture on X11 through XCB: the window's frame found by walking up to the root, the
// RandR monitor that shows it, pixels of the root through MIT-SHM (a plain GetImage in strips
// when the server lacks it) and the pointer from XFixes.
#include "std_core/platform/screencapture.h"

#include "std_core/graphics/intimage.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Frees what XCB hands out with malloc.
template <typename T> struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    // Not copyable, since two owners would free the same reply twice.
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A reply, with any error freed rather than left in the event queue nobody reads.
template <typename T, typename Cookie, typename Fn>
T* replyOf(xcb_connection_t* c, Fn fn, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    T* reply = fn(c, cookie, &error);
    std::free(error);
    return reply;
}

// How a 32-bit pixel of the root's visual holds its colours.
struct PixelLayout {
    // Shifts that bring each colour down to the low byte; the defaults fit 0x00RRGGBB.
    // findPixelLayout replaces them with the server's values, where -1 marks a mask that cannot be
    // used.
    int redShift = 16;
    int greenShift = 8;
    int blueShift = 0;
    bool msbFirst = false;
};

// The mask must be eight adjacent bits: 0xff0000 has eight bits set and sixteen zeros below them,
// which gives 16. A ten-bit mask such as 0x3ff00000 gives -1, because convertRows takes exactly
// one byte per colour.
int shiftOfByteMask(std::uint32_t mask) {
    if (std::popcount(mask) != 8) return -1;
    const int shift = std::countr_zero(mask);
    return (mask >> shift) == 0xffu ? shift : -1;
}

// Edges are compared as half-open ranges, so rectangles that merely touch do not overlap. A region
// from x -100, 800 wide, against a root starting at 0 gives x 0 and width 700.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Owns one display connection, and with it a shared memory segment that is kept between grabs. The
// constructor settles what the server offers; each grab then looks up the window's frame and the
// monitors afresh, so moves and changed screens are followed, copies the visible part of the root
// and draws the pointer last. Missing extensions are worked around, while an unusable pixel format
// makes every grab fail.
class XcbScreenCapture final : public ScreenCapture {
public:
    XcbScreenCapture(xcb_connection_t* connection, xcb_screen_t* screen, xcb_window_t window)
        : connection(connection), screen(screen), window(window) {
        pixelsUsable = findPixelLayout();
        // Extension data belongs to the connection's cache, so unlike the replies it must not be
        // freed.
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
        useShm = shm && shm->present;
        const xcb_query_extension_reply_t* fixes =
            xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (fixes && fixes->present) {
            // XFixes expects a client to announce its version before it uses other requests, so
            // this query is needed even though cursor images exist since version 1.
            Reply<xcb_xfixes_query_version_reply_t> version(
                replyOf<xcb_xfixes_query_version_reply_t>(
                    connection, xcb_xfixes_query_version_reply,
                    xcb_xfixes_query_version(connection, 4, 0)));
            useCursor = version && version->major_version >= 1;
        }
        const xcb_query_extension_reply_t* randr =
            xcb_get_extension_data(connection, &xcb_randr_id);
        if (randr && randr->present) {
            Reply<xcb_randr_query_version_reply_t> version(replyOf<xcb_randr_query_version_reply_t>(
                connection, xcb_randr_query_version_reply,
                xcb_randr_query_version(connection, 1, 5)));
            // Monitor objects came with RandR 1.5: a server answering 1.4 leaves useMonitors
            // false, and grab then treats the whole root as one monitor.
            useMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
        }
    }

    // The segment goes first, because detaching it sends a request over the connection.
    ~XcbScreenCapture() override {
        releaseShm();
        xcb_disconnect(connection);
    }

    // Works on a local image and moves it into the caller's at the very end, so each early return
    // leaves the caller's image untouched.
    bool grab(IntImage& image, bool cropToWindow) override {
        if (!pixelsUsable || xcb_connection_has_error(connection)) return false;
        PixelRect frame;
        if (!frameRect(frame)) return false;
        const PixelRect root{0, 0, screen->width_in_pixels, screen->height_in_pixels};
        const std::vector<PixelRect> monitorList = monitors();
        const int index = monitorForWindow(monitorList, frame);
        // An empty monitor list gives index -1, and the root's full size stands in for the
        // monitor.
        const PixelRect monitor = index >= 0 ? monitorList[std::size_t(index)] : root;
        const PixelRect region = captureRegion(frame, monitor, cropToWindow);
        if (region.width <= 0 || region.height <= 0) return false;

        IntImage grabbed(region.width, region.height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        if (grabbed.isEmpty()) return false;
        // Starts as opaque black, which remains wherever the region reaches past the desktop; the
        // copy below overwrites the visible part alone.
        std::memset(grabbed.getData8(), 0, grabbed.getByteCount());
        for (std::size_t i = 3; i < grabbed.getByteCount(); i += 4) grabbed.getData8()[i] = 255;
        // The server rejects an image request that reaches outside the root, so just the overlap
        // is asked for. Without any overlap the copy is skipped and the grab still succeeds, all
        // black.
        const PixelRect visible = intersect(region, root);
        if (visible.width > 0 &&
            !(useShm ? copyShm(grabbed, region, visible) : copyPlain(grabbed, region, visible)))
            return false;
        // Must follow the copy, which would otherwise paint over the pointer.
        if (useCursor) drawCursor(grabbed, region);
        image = std::move(grabbed);
        return true;
    }

private:
    // Accepts a root of depth 24 or 32 stored in 32 bits per pixel with a true-colour visual of
    // byte-wide colours. The copying code relies on this when it takes four bytes per pixel.
    bool findPixelLayout() {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        bool thirtyTwoBits = false;
        // Depth and storage size differ: depth 24 may be packed in three bytes, so the size is
        // looked up among the server's pixmap formats.
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
             xcb_format_next(&f))
            if (f.data->depth == screen->root_depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
        if (!thirtyTwoBits || (screen->root_depth != 24 && screen->root_depth != 32)) return false;
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem;
             xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
                 xcb_visualtype_next(&v)) {
                // Several visuals can share a depth with different masks; the root's own one
                // describes the pixels read from it.
                if (v.data->visual_id != screen->root_visual) continue;
                if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return false;
                layout.redShift = shiftOfByteMask(v.data->red_mask);
                layout.greenShift = shiftOfByteMask(v.data->green_mask);
                layout.blueShift = shiftOfByteMask(v.data->blue_mask);
                return layout.redShift >= 0 && layout.greenShift >= 0 && layout.blueShift >= 0;
            }
        }
        return false;
    }

    // The window manager's frame around the window (or the window itself without one) in
    // root coordinates, border included; false while the window is not shown.
    bool frameRect(PixelRect& out) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            replyOf<xcb_get_window_attributes_reply_t>(
                connection, xcb_get_window_attributes_reply,
                xcb_get_window_attributes(connection, window)));
        // Viewable means that the window and all its ancestors are mapped, so a window hidden
        // through its frame fails here too.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
        xcb_window_t top = window;
        // Reparenting window managers nest a few levels deep; the bound guards a broken tree.
        for (int depth = 0; depth < 64; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(replyOf<xcb_query_tree_reply_t>(
                connection, xcb_query_tree_reply, xcb_query_tree(connection, top)));
            if (!tree) return false;
            // Stops at the child of the root, which is the frame. A parent of none means that top
            // is itself the root.
            if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
            top = tree->parent;
        }
        Reply<xcb_get_geometry_reply_t> geometry(replyOf<xcb_get_geometry_reply_t>(
            connection, xcb_get_geometry_reply, xcb_get_geometry(connection, top)));
        if (!geometry) return false;
        // Translating (0, 0) gives the corner inside the border, and the geometry's size leaves
        // the border out. With a border of 2, an origin at 100 and a width of 800, the frame
        // starts at 98 and is 804 wide.
        Reply<xcb_translate_coordinates_reply_t> origin(replyOf<xcb_translate_coordinates_reply_t>(
            connection, xcb_translate_coordinates_reply,
            xcb_translate_coordinates(connection, top, screen->root, 0, 0)));
        if (!origin) return false;
        const int border = geometry->border_width;
        out = {origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
               geometry->height + 2 * border};
        return out.width > 0 && out.height > 0;
    }

    // An empty list, whether from an old server or a failed request, is no error: grab falls back
    // to the root.
    std::vector<PixelRect> monitors() {
        std::vector<PixelRect> list;
        if (!useMonitors) return list;
        // The last argument asks for active monitors only.
        Reply<xcb_randr_get_monitors_reply_t> reply(replyOf<xcb_randr_get_monitors_reply_t>(
            connection, xcb_randr_get_monitors_reply,
            xcb_randr_get_monitors(connection, screen->root, 1)));
        if (!reply) return list;
        for (xcb_randr_monitor_info_iterator_t it =
                 xcb_randr_get_monitors_monitors_iterator(reply.p);
             it.rem; xcb_randr_monitor_info_next(&it))
            if (it.data->width > 0 && it.data->height > 0)
                list.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
        return list;
    }

    // Builds the value from single bytes in the server's order, so the byte order of this machine
    // does not matter. Least significant first, the bytes 30 20 10 00 (hex) become 0x00102030,
    // whose red is 0x10 under the default layout.
    std::uint32_t readPixel(const std::uint8_t* p) const {
        return layout.msbFirst ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                     (std::uint32_t(p[2]) << 8) | p[3]
                               : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[1]) << 8) | p[0];
    }

    // Rows of 32-bit pixels, rowBytes apart, into image at (dx, dy).
    void convertRows(IntImage& image, const std::uint8_t* src, int width, int rows,
                     std::size_t rowBytes, int dx, int dy) const {
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* s = src + std::size_t(y) * rowBytes;
            std::uint8_t* d = image.getData8() + image.sampleIndex(dx, dy + y);
            for (int x = 0; x < width; ++x, s += 4, d += 4) {
                const std::uint32_t p = readPixel(s);
                // The cast drops everything above the low byte, so no mask is needed after the
                // shift.
                d[0] = std::uint8_t(p >> layout.redShift);
                d[1] = std::uint8_t(p >> layout.greenShift);
                d[2] = std::uint8_t(p >> layout.blueShift);
                // The pixel's remaining byte need not hold an alpha, so the result is made opaque.
                d[3] = 255;
            }
        }
    }

    // Keeps a segment that is large enough and replaces a smaller one, so grabs of a steady size
    // allocate once. On failure nothing stays attached and shmAddress is null.
    bool ensureShm(std::size_t bytes) {
        if (shmAddress && shmBytes >= bytes) return true;
        releaseShm();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* address = shmat(id, nullptr, 0);
        // shmat reports failure as -1, not as null.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(connection);
        // The check waits for the server's answer, so the segment is marked for removal below
        // after the server has attached it or refused. The final 0 leaves it writable for the
        // server, which puts the pixels there.
        xcb_generic_error_t* error =
            xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 0));
        // Marked for removal at once: the segment then goes with the last detach, even after a
        // crash.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return false;
        }
        // Recorded after both sides are attached, so a non-null shmAddress stands for a complete
        // segment in ensureShm and releaseShm.
        shmAddress = address;
        shmBytes = bytes;
        shmSegment = segment;
        return true;
    }

    void releaseShm() {
        if (!shmAddress) return;
        // The request would otherwise wait in XCB's output buffer, and the server would hold the
        // memory until something else flushed it.
        xcb_shm_detach(connection, shmSegment);
        xcb_flush(connection);
        shmdt(shmAddress);
        shmAddress = nullptr;
        shmBytes = 0;
    }

    // The server writes the pixels into the segment, and the reply carries just their size. Rows
    // are packed without gaps, since 32-bit pixels already meet the widest scanline padding of X.
    bool copyShm(IntImage& image, const PixelRect& region, const PixelRect& visible) {
        const std::size_t rowBytes = std::size_t(visible.width) * 4;
        if (!ensureShm(rowBytes * std::size_t(visible.height))) {
            // A server on another machine shares no memory with us.
            useShm = false;
            return copyPlain(image, region, visible);
        }
        Reply<xcb_shm_get_image_reply_t> reply(replyOf<xcb_shm_get_image_reply_t>(
            connection, xcb_shm_get_image_reply,
            xcb_shm_get_image(connection, screen->root, std::int16_t(visible.x),
                              std::int16_t(visible.y), std::uint16_t(visible.width),
                              std::uint16_t(visible.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              shmSegment, 0)));
        // The size is checked before the segment is read; 1920 × 1080 pixels need 8,294,400 bytes.
        if (!reply || reply->size < rowBytes * std::size_t(visible.height)) return false;
        // The offset places the visible part within the region: a region at x -100 with visible x
        // 0 starts at column 100.
        convertRows(image, static_cast<const std::uint8_t*>(shmAddress), visible.width,
                    visible.height, rowBytes, visible.x - region.x, visible.y - region.y);
        return true;
    }

    // Reads the area from top to bottom, one request and one reply per strip. The screen may
    // change between strips, so a grab can mix slightly different moments.
    bool copyPlain(IntImage& image, const PixelRect& region, const PixelRect& visible) {
        const std::size_t rowBytes = std::size_t(visible.width) * 4;
        // A reply must stay under the server's request length (in 4-byte units).
        const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(connection)) * 4;
        // Half the limit leaves ample room for the reply's header. With 262,140 bytes and rows of
        // 7,680 a strip has 17 rows, so 1,080 rows take 64 requests, the last for 9 rows. At least
        // 1 keeps the loop advancing, and 65535 is the most the request's 16-bit height can hold.
        // The division needs a positive width, which grab checks first.
        const int strip = int(std::clamp<std::size_t>(maxBytes / 2 / rowBytes, 1, 65535));
        for (int y = 0; y < visible.height; y += strip) {
            const int rows = std::min(strip, visible.height - y);
            Reply<xcb_get_image_reply_t> reply(replyOf<xcb_get_image_reply_t>(
                connection, xcb_get_image_reply,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                              std::int16_t(visible.x), std::int16_t(visible.y + y),
                              std::uint16_t(visible.width), std::uint16_t(rows), ~0u)));
            // A short reply would make convertRows read past its end.
            if (!reply || std::size_t(xcb_get_image_data_length(reply.p)) < rowBytes * rows)
                return false;
            convertRows(image, xcb_get_image_data(reply.p), visible.width, rows, rowBytes,
                        visible.x - region.x, visible.y + y - region.y);
        }
        return true;
    }

    // The pointer is optional: without a usable reply the grab goes on and succeeds without it.
    void drawCursor(IntImage& image, const PixelRect& region) {
        Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
            replyOf<xcb_xfixes_get_cursor_image_reply_t>(connection,
                                                         xcb_xfixes_get_cursor_image_reply,
                                                         xcb_xfixes_get_cursor_image(connection)));
        if (!cursor) return;
        const int count = xcb_xfixes_get_cursor_image_cursor_image_length(cursor.p);
        // blendPremultipliedCursor trusts width and height, so the reply must really hold that
        // many pixels.
        if (count < int(cursor->width) * int(cursor->height)) return;
        blendPremultipliedCursor(image, xcb_xfixes_get_cursor_image_cursor_image(cursor.p),
                                 cursor->width, cursor->height, cursor->x - region.x,
                                 cursor->y - region.y);
    }

    xcb_connection_t* connection;
    // Points into the connection's setup data, so it is valid until the connection is closed.
    xcb_screen_t* screen;
    xcb_window_t window;
    PixelLayout layout;
    bool pixelsUsable = false;
    bool useShm = false;
    bool useCursor = false;
    bool useMonitors = false;
    // Null while no segment is attached; shmBytes and shmSegment have meaning only when it is set.
    void* shmAddress = nullptr;
    std::size_t shmBytes = 0;
    xcb_shm_seg_t shmSegment = 0;
};

} // namespace

// The connection belongs to this function until the capture is built, so both failure paths close
// it; afterwards the capture's destructor does.
std::unique_ptr<ScreenCapture> openScreenCapture(std::uint32_t windowId) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that one has to be disconnected as
    // well.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_screen_t* screen = nullptr;
    // Takes the first screen as a fallback and replaces it when the display's default number comes
    // up: with number 1, screen 0 is held until screen 1 is reached.
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == screenNumber || !screen) screen = it.data;
    if (!screen) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<XcbScreenCapture>(connection, screen, windowId);
}
