#ifndef WINDOWMOVER_H
#define WINDOWMOVER_H

#include <QRect>

class QWindow;

// Hands a move or a resize of a frameless window to the window manager. Where none takes it (no window manager,
// the offscreen platform), the caller moves or resizes the window itself; newGeometry computes the resize.
class WindowMover
{
public:
    // pressed: where the button went down, in global (logical) coordinates. The manager moves the window by how far
    // the pointer has gone from there, so the point grabbed stays under the pointer even when the drag is handed
    // over only once the pointer has moved.
    static bool startMove(QWindow *window, const QPoint &pressed);
    static bool startResize(QWindow *window, int edges, const QPoint &pressed);
    // Ends a move or a resize the window manager carries out for the window, where one is under way.
    static void cancelMove(QWindow *window);
    // Whether a window manager sizes the window's maximised and full-screen states (on X11 one that names them among
    // what it supports; other platforms size them themselves). Without one, the window sizes itself.
    static bool managerSizesStates(QWindow *window);
    // Whether the window manager's own word on the window (_NET_WM_STATE, read from the X server) is the normal state:
    // neither full screen nor maximised. Qt hears a state only when told it changed, and one already gone by when it
    // looks is never heard. False off X11.
    static bool managerShowsNormal(QWindow *window);
    static QRect newGeometry(
        const QRect &start, int edges, const QPoint &delta, const QSize &minimum, const QSize &maximum);
};

#endif // WINDOWMOVER_H
