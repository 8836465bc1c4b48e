#include "platform/window/keyboardhold.h"

#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
xcb_connection_t *connectionFor(QWindow *window)
{
    if (!window || !window->handle() || !window->isVisible() || !QX11Info::isPlatformX11())
        return nullptr;
    return QX11Info::connection();
}
} // namespace

KeyboardHold::Result KeyboardHold::hold(QWindow *window)
{
    xcb_connection_t *connection = connectionFor(window);
    if (!connection)
        return Unavailable;
    // The program's own windows keep their keys (owner events): a question or the roll call over the holding window
    // is answered with the keyboard as before.
    const xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(
        connection, 1, xcb_window_t(window->winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(connection, cookie, nullptr);
    Result result = Unavailable;
    if (reply) {
        switch (reply->status) {
        case XCB_GRAB_STATUS_SUCCESS:
            result = Held;
            break;
        case XCB_GRAB_STATUS_ALREADY_GRABBED:
            result = TakenElsewhere;
            break;
        case XCB_GRAB_STATUS_NOT_VIEWABLE:
            result = NotViewable;
            break;
        case XCB_GRAB_STATUS_FROZEN:
            result = Frozen;
            break;
        default:
            break;
        }
    }
    std::free(reply);
    return result;
}

void KeyboardHold::release()
{
    if (!QX11Info::isPlatformX11())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
}
