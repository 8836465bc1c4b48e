#ifndef DESKTOPOVERVIEW_H
#define DESKTOPOVERVIEW_H

// GNOME's overview (Super's: the activities, the search, the launcher) over the desktop's session bus. The X server
// does not see it: while it is shown the keys go to its search whatever the program holds, and the desktop's active
// window stays the same. Asked only on Xwayland with a session bus; elsewhere it is never shown.
class DesktopOverview
{
public:
    // By the shell's last word (its signal), so that asking costs nothing.
    static bool shown();
    // Asks the shell to close it; the answer comes later, as the shell's signal.
    static void close();
};

#endif // DESKTOPOVERVIEW_H
