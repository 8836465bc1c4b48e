#ifndef LOCKDESKTOP_H
#define LOCKDESKTOP_H

#include <QString>

class QWindow;

// What a locked screen asks of the desktop and does to it: where the keyboard's focus lies and what lies on top
// (WindowStack), whether the window manager shows a window at all, the keyboard held (KeyboardHold), and a move the
// window manager carries out for a window ended. The system's answers are the X server's; a test gives its own window
// stack and grab, so that each rule of the lock is a case it can set.
class LockDesktop
{
public:
    // How a hold of the keyboard came out.
    enum class Hold {
        Held,
        TakenElsewhere, // another program holds the keyboard (a remote-desktop viewer, the manager amid its switcher)
        NotViewable, // the window is not on the screen (the manager hid or iconified it)
        Frozen, // another program froze the keyboard
        Unavailable, // no X server to ask (offscreen), or it refused
    };

    virtual ~LockDesktop() = default;

    // The program's own word that one of its windows is active (Qt's application state).
    virtual bool programActive() const = 0;
    virtual bool focusElsewhere() const = 0;
    virtual bool hasFocus(QWindow *window) const = 0;
    virtual bool otherProgramAbove(QWindow *window) const = 0;
    // Mapped and in sight: a window manager may keep a window the program shows out of sight (kwin hides the tool
    // windows of a program that is not active).
    virtual bool isShown(QWindow *window) const = 0;
    // renew: the hold may not have kept the keys (another program had the focus while it held): taken anew where
    // only a new hold asks the desktop again (on Xwayland, whose desktop may have ended it).
    virtual Hold holdKeyboard(QWindow *window, bool renew) = 0;
    virtual void releaseKeyboard() = 0;
    // Ends a move or resize the window manager carries out for the window (a title bar held in a drag), so that the
    // window takes the place asked of it next.
    virtual void cancelMove(QWindow *window) = 0;

    // The X server's answers (none is another program's without X11).
    static LockDesktop *system();
    static QString describe(Hold hold);
};

#endif // LOCKDESKTOP_H
