#include "platform/window/keyboardhold.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
// Xwayland passes a grab on to the Wayland desktop, which lets it hold the desktop's own shortcuts (GNOME's Super,
// Alt+Tab) only for a window that asked first with this message to the root, as remote-desktop viewers ask.
void mayGrabOnXwayland(xcb_connection_t *connection, xcb_window_t window)
{
    if (!KeyboardHold::onXwayland())
        return;
    const char *const type = "_XWAYLAND_MAY_GRAB_KEYBOARD";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(type)), type), nullptr);
    if (!atom)
        return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom->atom;
    event.data.data32[0] = 1;
    std::free(atom);
    xcb_send_event(connection, 0, xcb_window_t(QX11Info::appRootWindow()),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
}

xcb_connection_t *connectionFor(QWindow *window)
{
    if (!window || !window->handle() || !window->isVisible() || !QX11Info::isPlatformX11())
        return nullptr;
    return QX11Info::connection();
}
} // namespace

bool KeyboardHold::onXwayland()
{
    if (!QX11Info::isPlatformX11())
        return false;
    static const bool xwayland = [] {
        // Xwayland names its outputs XWAYLAND0, XWAYLAND1 ... (Debian 12's has no extension of that name yet).
        for (const QScreen *screen : QGuiApplication::screens()) {
            if (screen->name().startsWith(QLatin1String("XWAYLAND")))
                return true;
        }
        xcb_connection_t *connection = QX11Info::connection();
        const char *const name = "XWAYLAND";
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(std::strlen(name)), name), nullptr);
        const bool present = reply && reply->present;
        std::free(reply);
        return present;
    }();
    return xwayland;
}

KeyboardHold::Result KeyboardHold::hold(QWindow *window)
{
    xcb_connection_t *connection = connectionFor(window);
    if (!connection)
        return Unavailable;
    mayGrabOnXwayland(connection, xcb_window_t(window->winId()));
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
