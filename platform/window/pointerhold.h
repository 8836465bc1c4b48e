#ifndef POINTERHOLD_H
#define POINTERHOLD_H

#include "platform/window/keyboardhold.h"

class QWindow;

// Keeps the pointer's clicks with the program as a screen locker keeps them: while held, a press over one of the
// program's own windows goes to it as before (a question or the roll call over the locked window is clicked as ever),
// and one over any other program's window (come on top for a moment, or lying where the program shows nothing) goes to
// the holding window instead. The window manager's own clicks (its moves, its task bar) are held too. On X11 an active
// pointer grab with the owner's events; elsewhere (offscreen) nothing is held and the calls fail.
class PointerHold
{
public:
    // Holds the pointer for the window, or moves the hold to it; the outcomes are a keyboard hold's.
    static KeyboardHold::Result hold(QWindow *window);
    static void release();
};

#endif // POINTERHOLD_H
