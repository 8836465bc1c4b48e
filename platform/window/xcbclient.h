#ifndef XCBCLIENT_H
#define XCBCLIENT_H

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// What the window layer asks of the X server over Qt's connection, written once: an atom by its name, and a client
// message about a window sent to the root, where the window manager (or Xwayland's desktop) takes it.
namespace XcbClient {
inline xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Not flushed: the caller flushes once it has sent what it sends.
inline void messageToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int index = 0;
    for (const uint32_t value : data) {
        if (index < 5)
            event.data.data32[index++] = value;
    }
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
}
} // namespace XcbClient

#endif // XCBCLIENT_H
