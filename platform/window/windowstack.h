#ifndef WINDOWSTACK_H
#define WINDOWSTACK_H

class QWindow;

// What the X server says of this program's windows among those of other programs: where the keyboard's focus lies
// and which window lies on top. What a locked window needs to see that a window manager, a task bar or another
// program took either away, whatever the program's own idea of being active. Without X11 (offscreen) nothing is
// another program's and both answers are false.
class WindowStack
{
public:
    // The keyboard's focus lies with a window of another program.
    static bool focusElsewhere();
    // The keyboard's focus lies with the window (its frame or a window inside it).
    static bool hasFocus(QWindow *window);
    // A shown window of another program lies above the window, anywhere on the screen.
    static bool otherProgramAbove(QWindow *window);
    // The window is mapped where the screen shows it and the window manager does not call it hidden.
    static bool isShown(QWindow *window);
};

#endif // WINDOWSTACK_H
