/*
 * Answers questions about this program's windows by asking the X server directly over Qt's xcb
 * connection, and each call waits on its replies. Windows are compared by their ancestor just
 * under the root, which is the manager's frame or the window itself. A window counts as this
 * program's when it is such a top for a shown Qt window, or when its ID lies in this connection's
 * resource range. Replies are held in Reply so that each is freed on every return path, and off
 * X11 nothing is sent to a server.
 */
#include "platform/window/windowstack.h"

#include "platform/window/xcbclient.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// xcb replies are malloc'd and must be released with std::free; holding them here frees each one
// on every early return.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's ancestor that is a child of the root: the window manager's frame around it, or the window itself.
xcb_window_t topOf(xcb_connection_t *connection, xcb_window_t window)
{
    // The walk is bounded at 16 steps; running out of steps, or a failed query, yields none, which
    // every caller treats as unknown.
    for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!tree)
            return XCB_WINDOW_NONE;
        // A parent of none means the window is the root itself, so the root is its own top;
        // focusElsewhere relies on this to spot focus on the root.
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

// A window this program's connection made, shown by Qt or not (a menu's, a tip's).
bool madeHere(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // A client's IDs are its resource base with bits set only inside the mask. With base 0x4000000
    // and mask 0x1fffff, 0x4000123 masks to 0x4000000 and matches, while a frame from another
    // client's base does not.
    return setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// The window with the keyboard's focus; none when nobody's, or whoever lies under the pointer.
xcb_window_t focusedWindow(xcb_connection_t *connection)
{
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    // PointerRoot means the keys follow the pointer, so no single window can be named; a focus of
    // None already comes back as none.
    if (!focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return XCB_WINDOW_NONE;
    return focus->focus;
}

// The root's children that hold this program's shown windows.
QSet<xcb_window_t> ownTops(xcb_connection_t *connection)
{
    QSet<xcb_window_t> tops;
    for (QWindow *window : QGuiApplication::allWindows()) {
        // Only visible top-levels with a native window count, and each is mapped to its frame so
        // that it can be compared with the root's children.
        if (window->isVisible() && window->handle() && window->isTopLevel())
            tops.insert(topOf(connection, xcb_window_t(window->winId())));
    }
    tops.remove(XCB_WINDOW_NONE);
    return tops;
}
} // namespace

bool WindowStack::focusElsewhere()
{
    if (!QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    // Nobody's, or whoever lies under the pointer: over a locked screen, this program.
    const xcb_window_t focus = focusedWindow(connection);
    if (focus == XCB_WINDOW_NONE)
        return false;
    const xcb_window_t top = topOf(connection, focus);
    if (top == XCB_WINDOW_NONE || top == QX11Info::appRootWindow())
        return false;
    // Both the focus window and its top are checked against this connection's IDs, which covers
    // windows Qt does not list as shown, such as a menu's; ownTops covers the frames of shown
    // windows.
    return !madeHere(connection, focus) && !madeHere(connection, top) && !ownTops(connection).contains(top);
}

bool WindowStack::hasFocus(QWindow *window)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    // The window itself or one inside it: a manager's frame around it with the focus passes no key on to it.
    const xcb_window_t own = xcb_window_t(window->winId());
    xcb_window_t at = focusedWindow(connection);
    // Walks up from the focus window toward the root and is true only if the window itself is met,
    // so focus on the manager's frame, which sits above it, never counts.
    for (int depth = 0; depth < 16 && at != XCB_WINDOW_NONE; ++depth) {
        if (at == own)
            return true;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr), &std::free);
        // The walk stops below the root. Focus on the root has a parent of none, so the loop ends
        // there with false.
        if (!tree || tree->parent == tree->root)
            return false;
        at = tree->parent;
    }
    return false;
}

bool WindowStack::otherProgramAbove(QWindow *window)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t top = topOf(connection, xcb_window_t(window->winId()));
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(QX11Info::appRootWindow())), nullptr),
        &std::free);
    if (!tree || top == XCB_WINDOW_NONE)
        return false;
    const QSet<xcb_window_t> own = ownTops(connection);
    Reply<xcb_get_geometry_reply_t> rootGeometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, tree->root), nullptr), &std::free);
    if (!rootGeometry)
        return false;
    const QRect screen(0, 0, rootGeometry->width, rootGeometry->height);
    // Bottom to top: what lies past the window, shown and drawn, and not this program's.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int index = 0;
    // Children come bottom to top. If the window's top is not among them, index ends at count and
    // the loop below checks nothing.
    while (index < count && children[index] != top)
        ++index;
    for (++index; index < count; ++index) {
        // The frames of this program's shown windows and any window its connection made (menus,
        // tips) never count against it.
        if (own.contains(children[index]) || madeHere(connection, children[index]))
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[index]), nullptr),
            &std::free);
        // Unmapped, unviewable and input-only windows draw nothing and are passed over.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // Where the screen shows it: a window manager keeps some of its own windows mapped out of sight.
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[index]), nullptr), &std::free);
        // The geometry is relative to the parent, here the root, so it compares directly with the
        // screen rectangle; a window parked wholly off the screen is ignored.
        if (geometry && screen.intersects(QRect(geometry->x, geometry->y, geometry->width, geometry->height)))
            return true;
    }
    return false;
}

bool WindowStack::isShown(QWindow *window)
{
    if (!window || !window->handle() || !window->isVisible())
        return false;
    // Off X11, Qt's own visibility is the whole answer.
    if (!QX11Info::isPlatformX11())
        return true;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t own = xcb_window_t(window->winId());
    // Viewable: it and every window around it mapped (a manager that hides a window unmaps its frame).
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, own), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const char *const hiddenName = "_NET_WM_STATE_HIDDEN";
    const char *const stateName = "_NET_WM_STATE";
    Reply<xcb_intern_atom_reply_t> hidden(xcb_intern_atom_reply(connection,
                                              xcb_intern_atom(connection, 1, uint16_t(std::strlen(hiddenName)), hiddenName), nullptr),
        &std::free);
    Reply<xcb_intern_atom_reply_t> state(xcb_intern_atom_reply(connection,
                                             xcb_intern_atom(connection, 1, uint16_t(std::strlen(stateName)), stateName), nullptr),
        &std::free);
    // These atoms are asked for only if they exist. If either was never interned, no client set
    // that state, so the window cannot be marked hidden; a failed lookup also leaves it shown.
    if (!hidden || !state || hidden->atom == XCB_ATOM_NONE || state->atom == XCB_ATOM_NONE)
        return true;
    Reply<xcb_get_property_reply_t> states(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, own, state->atom, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (!states || states->format != 32)
        return true;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
    // At most 64 atoms are read. The value length counts bytes, hence the division by four.
    const int count = xcb_get_property_value_length(states.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == hidden->atom)
            return false;
    }
    return true;
}

bool WindowStack::mappedWhileHidden(QWindow *window)
{
    if (!window || !window->handle() || window->isVisible() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(window->winId())), nullptr),
        &std::free);
    // Any state but unmapped means the server still has it mapped, including unviewable under an
    // unmapped frame.
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

void WindowStack::withdraw(QWindow *window)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_window_t root = xcb_window_t(QX11Info::appRootWindow());
    xcb_unmap_window(connection, id);
    // The synthetic unmap a window manager waits for before it lets a window go.
    xcb_unmap_notify_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = root;
    event.window = id;
    event.from_configure = 0;
    // xcb_send_event always sends 32 bytes from its buffer, which is more than
    // xcb_unmap_notify_event_t holds, so the event is copied into a zeroed 32-byte block.
    char padded[32] = {};
    std::memcpy(padded, &event, sizeof(event));
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        padded);
    xcb_flush(connection);
}

void WindowStack::raiseOverOthers(QWindow *window)
{
    if (!window || !window->handle())
        return;
    // Qt's raise comes first and always happens. On X11 the restack request follows, with source
    // 2, no sibling and Above.
    window->raise();
    if (!QX11Info::isPlatformX11())
        return;
    // Asked as a pager asks, above every other.
    tellRoot(uint32_t(window->winId()), "_NET_RESTACK_WINDOW", { 2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE });
}

QRect WindowStack::placed(QWindow *window)
{
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return QRect();
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    // The geometry's x and y are relative to the parent, often a frame, so the position comes from
    // translating the window's origin to the root.
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(connection,
                                                          xcb_translate_coordinates(connection, id,
                                                              xcb_window_t(QX11Info::appRootWindow()), 0, 0),
                                                          nullptr),
        &std::free);
    if (!geometry || !at)
        return QRect();
    // Qt's scale maps a screen's pixels from its origin.
    const QScreen *screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // A ratio of zero or less would divide by zero or flip the rectangle, so one is used instead.
    const qreal ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0;
    // Native offsets from the screen's origin are divided by the ratio. With origin (1920, 0) and
    // ratio 2, a native x of 2920 gives 1920 + 500 = 2420; the size is divided the same way.
    return QRect(origin + QPoint(qRound((at->dst_x - origin.x()) / ratio), qRound((at->dst_y - origin.y()) / ratio)),
        QSize(qRound(geometry->width / ratio), qRound(geometry->height / ratio)));
}

bool WindowStack::tellRoot(uint32_t window, const char *message, std::initializer_list<uint32_t> data)
{
    if (!QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_atom_t type = XcbClient::atom(connection, message);
    // XcbClient::atom creates the atom if it is missing, so none here means the lookup itself
    // failed.
    if (type == XCB_ATOM_NONE)
        return false;
    // True means only that the message was sent and flushed, not that anyone acted on it; data
    // past five values is dropped.
    XcbClient::messageToRoot(connection, xcb_window_t(QX11Info::appRootWindow()), xcb_window_t(window), type, data);
    xcb_flush(connection);
    return true;
}
