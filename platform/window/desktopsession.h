#ifndef DESKTOPSESSION_H
#define DESKTOPSESSION_H

#include <QString>

// The kind of desktop session the program starts in. Its window handling (the lock's keyboard hold, the window stack,
// handing moves to the window manager) is X11's: on a Wayland session it runs under Xwayland, whatever Qt platform
// plugins are installed, unless QT_QPA_PLATFORM says otherwise.
class DesktopSession
{
public:
    // Before the application is made. Returns what was chosen, for the log once it is open (empty when nothing was).
    static QString chooseX11Windows();
};

#endif // DESKTOPSESSION_H
