#ifndef SCREENLOCKGUARD_H
#define SCREENLOCKGUARD_H

#include "platform/window/lockdesktop.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>

class BoxKeyboard;
class LockCover;
class QWidget;

// The teacher's lock over the whole program, not the locked window alone. Engaged, it closes every other window of
// the program as its own cancel or close would (the full-screen video back into its panel, the leave box as
// "取消", a file dialog as cancelled), puts away those without a close of their own until the release, and does the
// same to any such window that opens while the lock holds; and it keeps the keyboard with the program as a screen
// locker does, taking the focus back from any other program the desktop's switcher or a task bar activates. The
// windows it keeps above the lock (a question, the roll call) and their notices stay, and are answered there.
class ScreenLockGuard : public QObject
{
    Q_OBJECT
public:
    // How often the keyboard is looked after while the lock holds: a hold the window manager broke (its switcher
    // was open when the lock came) or a focus another program took comes back within this time.
    static constexpr int defaultCheckMs = 250;

    explicit ScreenLockGuard(QObject *parent = nullptr);
    ~ScreenLockGuard() override;

    // A box the lock leaves above it, with the notices it opens.
    void keepAbove(QWidget *window);
    // A window of the program's own run that outlives the lesson (the reconnection, the sign-in again): never closed
    // by a lock, and kept above it while shown.
    static void markKeptOverLocks(QWidget *window);
    void setCheckInterval(int ms) { m_check.setInterval(ms); }
    // The desktop asked and acted on; the system's unless a test gives its own window stack and grab.
    void setDesktop(LockDesktop *desktop) { m_desktop = desktop; }
    // Where the keys of a box that went astray are given back, within its count of takes.
    void setBoxKeyboard(BoxKeyboard *boxes);

    void engage(QWidget *locked);
    void release();
    bool isEngaged() const { return !m_locked.isNull(); }
    QWidget *lockedWindow() const { return m_locked; }
    // The covers over the other monitors now.
    QList<LockCover *> covers() const;
    // One look after the keyboard and the screen, as the timer makes it.
    void check() { keepKeyboard(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isKept(const QWidget *window) const;
    bool isKeptAbove(const QWidget *window) const;
    void queueSweep();
    void sweep();
    void putAway(QWidget *window);
    // A window the lock closed or put away is watched until the program shows it again: a window manager that took its
    // map after the close (the lock closes a window as it opens) shows it all the same, also after the unlock, above
    // the class window and with the keyboard. It is withdrawn again as soon as it is seen.
    void watchClosed(QWidget *window);
    void withdrawStrays();
    void keepKeyboard();
    // The program's window that is to have the keyboard now: the one of ours that has it, else a box kept above the
    // lock, else the locked window.
    QWidget *keyboardWindow() const;
    void takeFocusBack(QWidget *target);
    // The locked window covers its whole screen while it is full screen; a move the manager was making when the lock
    // came (a title bar held in a drag) is ended and the full screen asked for again.
    void keepCovering();
    // A cover over each monitor the locked window does not hold, as the monitors are now.
    void keepCovers();
    void dropCovers();
    // A box kept above the lock stands on the locked window's monitor, not over a cover.
    void placeOnLockScreen(QWidget *window);
    // Qt's place of a box made the server's where the two part for good.
    void takeServersPlace(QWidget *window);
    // Another program lies on top of the locked window or of a cover.
    bool otherProgramOnTop() const;
    void holdKeyboard(QWidget *target, bool renew);
    void holdPointer();
    // What a hold came to, logged when it changes.
    void noteHold(LockDesktop::Hold hold, const char *what, bool &failing);

    QPointer<QWidget> m_locked;
    QList<QPointer<QWidget>> m_keptAbove;
    QList<QPointer<QWidget>> m_putAway;
    QList<QPointer<QWidget>> m_closed;
    // Windows kept over locks that the lock put on top, to be let down again at the release.
    QList<QPointer<QWidget>> m_liftedOverLock;
    QList<QPointer<LockCover>> m_covers;
    // Where the server had each box kept above at the last look.
    QList<QPair<QPointer<QWidget>, QRect>> m_serverPlaces;
    QTimer m_check;
    LockDesktop *m_desktop;
    BoxKeyboard *m_boxes = nullptr; // the class window's, which outlives the guard
    bool m_sweepQueued = false;
    bool m_takingBack = false;
    bool m_holdFailing = false;
    bool m_pointerFailing = false;
    bool m_uncovered = false;
};

#endif // SCREENLOCKGUARD_H
