#include "platform/window/keyboardhold.h"

#include "platform/window/xcbclient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
// The desktop's active window (the root's _NET_ACTIVE_WINDOW) is one of this program's. A Wayland desktop gives the
// keys to its active window alone, and names none there while a Wayland program's window is active; the X server's
// own focus may stay on a window of the program all the while.
bool activeHere(xcb_connection_t *connection)
{
    const xcb_atom_t active = XcbClient::atom(connection, "_NET_ACTIVE_WINDOW");
    xcb_get_property_reply_t *property = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, xcb_window_t(QX11Info::appRootWindow()), active, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (property && property->format == 32 && xcb_get_property_value_length(property) >= 4)
        window = *static_cast<const xcb_window_t *>(xcb_get_property_value(property));
    std::free(property);
    const xcb_setup_t *setup = xcb_get_setup(connection);
    return window != XCB_WINDOW_NONE && setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Asks the desktop to make the window active as a task bar asks it, with the server's present time: the program's own
// request carries the time of the last key it was given, older than the student's switch to the other program, and a
// Wayland desktop keeps the focus where it is for such a request (GNOME shows that the program is "ready" instead).
void activateOnXwayland(xcb_connection_t *connection, xcb_window_t window)
{
    XcbClient::messageToRoot(connection, xcb_window_t(QX11Info::appRootWindow()), window,
        XcbClient::atom(connection, "_NET_ACTIVE_WINDOW"), { 2, uint32_t(QX11Info::getTimestamp()) });
    xcb_flush(connection);
}

// Xwayland passes a grab on to the Wayland desktop, which lets it hold the desktop's own shortcuts (GNOME's Super,
// Alt+Tab) only for a window that asked first with this message to the root, as remote-desktop viewers ask.
void mayGrabOnXwayland(xcb_connection_t *connection, xcb_window_t window)
{
    if (!KeyboardHold::onXwayland())
        return;
    const xcb_atom_t type = XcbClient::atom(connection, "_XWAYLAND_MAY_GRAB_KEYBOARD");
    if (type == XCB_ATOM_NONE)
        return;
    XcbClient::messageToRoot(connection, xcb_window_t(QX11Info::appRootWindow()), window, type, { 1 });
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
    Result result = reply ? resultOf(reply->status) : Unavailable;
    std::free(reply);
    if (result == Held && onXwayland() && !activeHere(connection)) {
        activateOnXwayland(connection, xcb_window_t(window->winId()));
        result = DesktopElsewhere;
    }
    return result;
}

KeyboardHold::Result KeyboardHold::resultOf(int grabStatus)
{
    switch (grabStatus) {
    case XCB_GRAB_STATUS_SUCCESS:
        return Held;
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return TakenElsewhere;
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return NotViewable;
    case XCB_GRAB_STATUS_FROZEN:
        return Frozen;
    default:
        break;
    }
    return Unavailable;
}

void KeyboardHold::release()
{
    if (!QX11Info::isPlatformX11())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
}
