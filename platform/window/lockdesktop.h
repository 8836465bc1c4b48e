#ifndef LOCKDESKTOP_H
#define LOCKDESKTOP_H

#include <QList>
#include <QRect>
#include <QString>

class QWindow;

// What a locked screen asks of the desktop and does to it: where the keyboard's focus lies and what lies on top
// (WindowStack), whether the window manager shows a window at all, the keyboard and the pointer held (KeyboardHold,
// PointerHold), the monitors and the one a window is on, and a move the window manager carries out for a window ended. The system's answers are the X server's; a test gives its own window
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
        DesktopElsewhere, // held on Xwayland, but the Wayland desktop gives the keys to another program's window
        DesktopOverview, // held, but the desktop's overview (GNOME's, Super's) is shown and takes the keys: closed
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
    // Mapped on the screen although the program holds it hidden: a window manager that took the map of a window the
    // lock closed as it opened (xfwm4, slow) shows it all the same, with nothing of the program's own to close it.
    virtual bool mappedWhileHidden(QWindow *window) const = 0;
    virtual void withdraw(QWindow *window) = 0;
    // Shown by the program, but not yet put on the screen by the window manager, which is still to take the map.
    virtual bool mapPending(QWindow *window) const = 0;
    // renew: the hold may not have kept the keys (another program had the focus while it held): taken anew where
    // only a new hold asks the desktop again (on Xwayland, whose desktop may have ended it).
    virtual Hold holdKeyboard(QWindow *window, bool renew) = 0;
    virtual void releaseKeyboard() = 0;
    virtual Hold holdPointer(QWindow *window) = 0;
    virtual void releasePointer() = 0;
    // The window over every other program's window of its layer, asked of the window manager as a pager or a task
    // bar asks it: a program's own request may be held to its own windows (kwin's focus stealing prevention).
    virtual void raiseOverOthers(QWindow *window) = 0;
    // The monitors' areas, and the area of the one that holds the window (its screen).
    virtual QList<QRect> screens() const = 0;
    virtual QRect screenOf(QWindow *window) const = 0;
    // Where the X server has the window, in Qt's pixels; null where there is none to ask. Qt takes a geometry it asked
    // for as granted, and a desktop that keeps the window elsewhere (GNOME's, under its top bar) may never say so.
    virtual QRect placed(QWindow *window) const = 0;
    // Ends a move or resize the window manager carries out for the window (a title bar held in a drag), so that the
    // window takes the place asked of it next.
    virtual void cancelMove(QWindow *window) = 0;

    // The X server's answers (none is another program's without X11).
    static LockDesktop *system();
    static QString describe(Hold hold);
};

#endif // LOCKDESKTOP_H
