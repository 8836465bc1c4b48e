#ifndef WINDOWSTACK_H
#define WINDOWSTACK_H

#include <cstdint>
#include <initializer_list>

class QRect;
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
    // Mapped on the X server although the program holds it hidden: a window manager that took the map of a window the
    // program withdrew at once may map it all the same.
    static bool mappedWhileHidden(QWindow *window);
    // Withdraws the window again as a client withdraws one: unmapped, and the window manager told.
    static void withdraw(QWindow *window);
    // Raises the window over every other of its layer, asked of the window manager as a pager asks it
    // (_NET_RESTACK_WINDOW); without one, raised as the program raises its own.
    static void raiseOverOthers(QWindow *window);
    // The window's place on the root, as the X server has it, in Qt's pixels (its screen's scale); null without X11.
    static QRect placed(QWindow *window);
    // A client message about the window sent to the root window, where the window manager (or the X server) hears
    // it; false without X11 or when the message's name cannot be had.
    static bool tellRoot(uint32_t window, const char *message, std::initializer_list<uint32_t> data);
};

#endif // WINDOWSTACK_H
