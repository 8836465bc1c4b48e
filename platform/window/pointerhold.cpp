/*
 * Takes and releases an active X pointer grab over Qt's xcb connection, waiting on the grab's
 * reply so that its status becomes a keyboard hold's outcome; a window that is hidden, has no
 * native handle, or runs off X11 is never grabbed.
 */
#include "platform/window/pointerhold.h"

#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

KeyboardHold::Result PointerHold::hold(QWindow *window)
{
    if (!window || !window->handle() || !window->isVisible() || !QX11Info::isPlatformX11())
        return KeyboardHold::Unavailable;
    xcb_connection_t *connection = QX11Info::connection();
    // The presses it takes from others are the holding window's; the program's own windows ask for theirs as ever.
    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    // Owner events on: the program's own windows still get their presses; there is no confine
    // window and the cursor is left unchanged.
    const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(connection, 1, xcb_window_t(window->winId()), events,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(connection, cookie, nullptr);
    const KeyboardHold::Result result = reply ? KeyboardHold::resultOf(reply->status) : KeyboardHold::Unavailable;
    std::free(reply);
    return result;
}

void PointerHold::release()
{
    if (!QX11Info::isPlatformX11())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
}
