#include "platform/window/windowmover.h"

#include "platform/window/xcbclient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// _NET_WM_MOVERESIZE's directions.
constexpr uint32_t moveDirection = 8;
constexpr uint32_t cancelDirection = 11;

uint32_t directionOf(int edges)
{
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if (top && left)
        return 0;
    if (top && right)
        return 2;
    if (bottom && right)
        return 4;
    if (bottom && left)
        return 6;
    if (top)
        return 1;
    if (right)
        return 3;
    if (bottom)
        return 5;
    return 7;
}

// Whether the window manager names the atom among what it supports (none does without a manager).
bool managerSupports(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t moveResize)
{
    const xcb_atom_t supported = XcbClient::atom(connection, "_NET_SUPPORTED");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == moveResize;
    }
    std::free(reply);
    return found;
}

bool leftButtonHeld(xcb_connection_t *connection, xcb_window_t root)
{
    xcb_query_pointer_reply_t *reply
        = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const bool held = reply && (reply->mask & XCB_BUTTON_MASK_1);
    std::free(reply);
    return held;
}

// The point in the X server's pixels: Qt's own scale factor maps a screen's logical pixels from its origin.
QPoint nativePoint(const QWindow *window, const QPoint &logical)
{
    const QScreen *screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = window->devicePixelRatio();
    return origin + QPoint(qRound((logical.x() - origin.x()) * ratio), qRound((logical.y() - origin.y()) * ratio));
}

// As Qt's own startSystemMove, but from the point of the press rather than from where the pointer is now.
bool sendMoveResize(QWindow *window, uint32_t direction, const QPoint &pressed)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t root = xcb_window_t(QX11Info::appRootWindow());
    const xcb_atom_t moveResize = XcbClient::atom(connection, "_NET_WM_MOVERESIZE");
    if (moveResize == XCB_ATOM_NONE || !managerSupports(connection, root, moveResize))
        return false;
    // Let go already (a busy machine heard the drag late): the release was ours, and a manager given the move now
    // would never see it and keep the window on the pointer, eating the next click. The caller goes on by hand.
    if (direction != cancelDirection && !leftButtonHeld(connection, root))
        return false;
    const QPoint point = nativePoint(window, pressed);
    // The press's implicit grab is the client's: the manager can take the pointer only once it is let go. A cancel
    // leaves the pointer alone (a click on one of the program's boxes may be under way).
    if (direction != cancelDirection)
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // The last word: a normal application asks.
    XcbClient::messageToRoot(connection, root, xcb_window_t(window->winId()), moveResize,
        { uint32_t(point.x()), uint32_t(point.y()), direction, XCB_BUTTON_INDEX_1, 1 });
    xcb_flush(connection);
    return true;
}
} // namespace

bool WindowMover::startMove(QWindow *window, const QPoint &pressed)
{
    if (sendMoveResize(window, moveDirection, pressed))
        return true;
    return window && !QX11Info::isPlatformX11() && window->startSystemMove();
}

void WindowMover::cancelMove(QWindow *window)
{
    // The press of a drag is long past: where the pointer is counts for nothing in a cancel.
    sendMoveResize(window, cancelDirection, QPoint());
}

bool WindowMover::startResize(QWindow *window, int edges, const QPoint &pressed)
{
    if (edges == 0)
        return false;
    if (sendMoveResize(window, directionOf(edges), pressed))
        return true;
    return window && !QX11Info::isPlatformX11() && window->startSystemResize(Qt::Edges(edges));
}

bool WindowMover::managerSizesStates(QWindow *window)
{
    if (!window || !QX11Info::isPlatformX11())
        return true;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_atom_t fullScreen = XcbClient::atom(connection, "_NET_WM_STATE_FULLSCREEN");
    return managerSupports(connection, xcb_window_t(QX11Info::appRootWindow()), fullScreen);
}

bool WindowMover::managerShowsNormal(QWindow *window)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_atom_t state = XcbClient::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t fullScreen = XcbClient::atom(connection, "_NET_WM_STATE_FULLSCREEN");
    const xcb_atom_t vertical = XcbClient::atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = XcbClient::atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!reply)
        return false;
    bool full = false;
    bool tall = false;
    bool wide = false;
    const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
    for (int i = 0; i < count; ++i) {
        full = full || atoms[i] == fullScreen;
        tall = tall || atoms[i] == vertical;
        wide = wide || atoms[i] == horizontal;
    }
    std::free(reply);
    return !full && !(tall && wide);
}

QRect WindowMover::newGeometry(
    const QRect &start, int edges, const QPoint &delta, const QSize &minimum, const QSize &maximum)
{
    QRect r = start;
    const auto clampWidth = [&](int w) { return qBound(minimum.width(), w, maximum.width()); };
    const auto clampHeight = [&](int h) { return qBound(minimum.height(), h, maximum.height()); };
    if (edges & Qt::LeftEdge)
        r.setLeft(start.right() + 1 - clampWidth(start.width() - delta.x()));
    if (edges & Qt::RightEdge)
        r.setWidth(clampWidth(start.width() + delta.x()));
    if (edges & Qt::TopEdge)
        r.setTop(start.bottom() + 1 - clampHeight(start.height() - delta.y()));
    if (edges & Qt::BottomEdge)
        r.setHeight(clampHeight(start.height() + delta.y()));
    return r;
}
