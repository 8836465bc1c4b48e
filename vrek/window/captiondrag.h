#ifndef CAPTIONDRAG_H
#define CAPTIONDRAG_H

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// A press on a frame's caption or border, handed to the window manager as a move or a resize only once the
// pointer has gone past the drag distance: a tap (press and release in place, as a touchpad sends) leaves the window
// where and as it is, and a second tap makes a double click. The manager is given the point of the press, so the
// point grabbed stays under the pointer. A maximised window is restored first, under the pointer at the same place
// along its caption. Without a manager that takes it, the window follows the pointer by hand.
class CaptionDrag
{
public:
    // Restores a maximised window before it moves (the frame's own restore, which also updates its buttons); the
    // window's showNormal when not set.
    void setRestore(std::function<void()> restore) { m_restore = std::move(restore); }

    // edges: Qt::Edges of a resize, 0 for a move.
    void press(QWidget *window, const QPoint &globalPos, int edges = 0);
    // True while this press drags (the caller takes the event).
    bool move(const QPoint &globalPos, Qt::MouseButtons buttons);
    // True when the press had become a drag.
    bool release();
    bool isPressed() const { return m_state != Idle; }
    bool isDragging() const { return m_state == Handed || m_state == ByHand; }

private:
    void start(const QPoint &globalPos);

    enum State { Idle, Pressed, Handed, ByHand };
    State m_state = Idle;
    QPointer<QWidget> m_window;
    int m_edges = 0;
    QPoint m_pressed;
    QRect m_startGeometry;
    std::function<void()> m_restore;
};

#endif // CAPTIONDRAG_H
