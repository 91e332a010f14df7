// The start-up benchmark's stopwatch: waits on the display for a top-level
// window of a given name to be mapped, then prints the wall-clock time of that
// moment in milliseconds and ends. It says "ready" on standard output once it
// listens, so that the program it times can be started afterwards. Waiting on
// the server's notices instead of polling it leaves both processor cores to
// the program under test.
//   window_map_wait NAME [TIMEOUT_MS]   exit 0 when seen, 1 on time-out, 2 on error
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace
{
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

long long WallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's name as Qt sets it: _NET_WM_NAME in UTF-8, else WM_NAME.
std::string WindowName(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8)
{
    const xcb_atom_t plainName = XCB_ATOM_WM_NAME;
    const xcb_atom_t plainString = XCB_ATOM_STRING;
    for (const auto &[property, type] : {std::pair{netName, utf8}, std::pair{plainName, plainString}}) {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256),
                                   nullptr),
            &std::free);
        if (reply && reply->type != XCB_ATOM_NONE)
            return {static_cast<const char *>(xcb_get_property_value(reply.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
    }
    return {};
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: window_map_wait NAME [TIMEOUT_MS]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    const long long deadline = WallClockMs() + (argc == 3 ? std::atoll(argv[2]) : 10000);

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window_map_wait: cannot connect to the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    std::puts("ready");
    std::fflush(stdout);

    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const long long seen = WallClockMs();
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            std::free(event);
            if (mapped && WindowName(connection, window, netName, utf8) == wanted) {
                std::printf("%lld\n", seen);
                xcb_disconnect(connection);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection)) {
            std::fprintf(stderr, "window_map_wait: the display closed the connection\n");
            return 2;
        }
        const long long left = deadline - WallClockMs();
        if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) < 0) {
            xcb_disconnect(connection);
            return 1;
        }
    }
}
