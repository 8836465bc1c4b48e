#ifndef SCREENPLACEMENT_H
#define SCREENPLACEMENT_H

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// Where a window stands among the monitors, and the rules of the desktop that has more than one: which monitors a
// window that takes its own monitor's whole screen (the teacher's lock) leaves for covers, and where a window comes
// back to after a full screen, whatever monitors came or went meanwhile. Plain values, so that a test gives the
// monitors it wants.
class ScreenPlacement
{
public:
    struct Screen
    {
        QString name;
        QRect geometry;
        QRect available; // less the desktop's panels
    };

    // Where a window stood before its full screen.
    struct Place
    {
        QString screen; // the monitor's name, empty when unknown
        QRect screenGeometry;
        QRect normal; // its geometry when neither maximised nor full screen
        bool maximized = false;

        bool operator==(const Place &other) const
        {
            return screen == other.screen && screenGeometry == other.screenGeometry && normal == other.normal
                && maximized == other.maximized;
        }
    };

    // The monitors a window full screen on `own` leaves uncovered, each to get a cover: every one but those the
    // window's screen already holds whole (its own, a mirror of it), and none of no size.
    static QList<QRect> screensToCover(const QList<QRect> &screens, const QRect &own);

    // Where a box over a window that holds a monitor's whole screen stands: where it is when it lies on that screen,
    // else in the middle of it.
    static QRect boxOnScreen(const QRect &box, const QRect &screen);

    // Where the window comes back to: the monitor it stood on, at the same place of it, when that monitor is still
    // there (found by its name, else by its place); moved with it when it moved; else the first of the monitors (the
    // primary one). On a monitor that changed, the window is kept within what that monitor leaves to windows.
    static Place placeBack(const Place &before, const QList<Screen> &screens);

    // The application's monitors now, the primary one first.
    static QList<Screen> screens();
    // The window's place now (its normal geometry, maximised or not, on the monitor that holds it).
    static Place placeOf(const QWidget *window);
};

#endif // SCREENPLACEMENT_H
