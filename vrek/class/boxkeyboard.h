#ifndef BOXKEYBOARD_H
#define BOXKEYBOARD_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class LockDesktop;
class QWidget;

// Keeps the keys with the box that blocks the window under it (the roll call and the answer card over the class
// window). Qt's own idea of the focus may stay with, or come back to, the window a box blocks: a blocked window given
// the focus has Qt ask for it for the owner of a window-modal box, not the box, and Qt takes its own request as the
// focus (xfwm4 moves the focus through the answer card as the roll call comes). The keys then go to the blocked
// window, which drops them; asked through Qt, the box takes them again.
class BoxKeyboard : public QObject
{
    Q_OBJECT
public:
    // How long after a box shows or the focus moves the keys are looked at once more: the window manager's last word
    // on the focus may come after Qt's.
    static constexpr int defaultRecheckMs = 300;

    // At most this many takes of the keys a box showing: a window manager that keeps giving the focus back is not
    // fought for ever.
    static constexpr int maxTakes = 8;

    explicit BoxKeyboard(QObject *parent = nullptr);

    // The desktop asked where the X focus lies; the system's unless a test gives its own.
    void setDesktop(LockDesktop *desktop) { m_desktop = desktop; }

    // The box is up and ours is the focus, but the keys go elsewhere: to a window the box blocks, or, the X focus
    // being with the box, to another window Qt thinks has it.
    bool keysAstray(const QWidget *box) const;
    // Gives the box its keys again when they went astray, within the takes left since a box last showed; true when
    // it gave them. The lock's keyboard check comes here too: one count for both.
    bool rescue(QWidget *box);
    int takes() const { return m_takes; }

    // Looks after the keys from now on: at every move of Qt's focus and every window shown.
    void watch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queueCheck();
    void check();

    // The boxes in the order they last showed.
    QList<QPointer<QWidget>> m_boxes;
    QTimer m_recheck;
    bool m_checkQueued = false;
    // Takes since the last box showed.
    int m_takes = 0;
    LockDesktop *m_desktop;
};

#endif // BOXKEYBOARD_H
