#ifndef KEYBOARDHOLD_H
#define KEYBOARDHOLD_H

class QWindow;

// Keeps the keyboard with the program as a screen locker keeps it. While held, what is typed goes to the program's
// own window that has the focus, or to the holding window when the focus lies with another program's window (one
// that a task bar or a pager activated); the window manager's own keys (Alt+Tab, its menus) reach the program too,
// so that its switcher cannot hand the keyboard on. On X11 an active keyboard grab; elsewhere (offscreen) nothing is
// held and the calls fail.
class KeyboardHold
{
public:
    enum Result {
        Held,
        TakenElsewhere, // another program holds it (a window manager amid its own switcher or a move)
        NotViewable, // the window is not on the screen
        Frozen,
        Unavailable, // no X server (offscreen), or it did not answer
    };

    // Holds the keyboard for the window, or moves the hold to it. Anything but Held leaves the keyboard where it
    // was: the caller tries again.
    static Result hold(QWindow *window);
    static void release();
    // The X server is Xwayland: a hold there asks the Wayland desktop, which may end it by itself.
    static bool onXwayland();
};

#endif // KEYBOARDHOLD_H
