/*
 * Turns a press into a move or resize in steps: press records the window, edges and point as
 * Pressed; a move past the drag distance calls start, which hands the drag to WindowMover or else
 * moves the window itself on each later move; release returns to Idle. The window is held by a
 * QPointer, so after it is destroyed move does nothing.
 */
#include "vrek/window/captiondrag.h"

#include "platform/window/windowmover.h"
#include "vrek/window/framelesswindow.h"

#include <QApplication>
#include <QWindow>

void CaptionDrag::press(QWidget *window, const QPoint &globalPos, int edges)
{
    m_window = window;
    m_edges = edges;
    m_pressed = globalPos;
    m_state = window ? Pressed : Idle;
}

bool CaptionDrag::move(const QPoint &globalPos, Qt::MouseButtons buttons)
{
    if (m_state == Idle || !m_window)
        return false;
    if (!(buttons & Qt::LeftButton)) {
        // The release went to the window manager, which had the pointer.
        m_state = Idle;
        return false;
    }
    // A window put in full screen meanwhile (the teacher's lock) stays over its screen: the drag is over.
    if (m_state != Pressed && m_window->windowState().testFlag(Qt::WindowFullScreen)) {
        m_state = Idle;
        return false;
    }
    switch (m_state) {
    case Pressed:
        // The distance is Manhattan: with a drag distance of 10, 6 px right and 5 px down (11)
        // starts the drag.
        if ((globalPos - m_pressed).manhattanLength() < QApplication::startDragDistance())
            return false;
        start(globalPos);
        return true;
    case ByHand: {
        const QPoint delta = globalPos - m_pressed;
        // Each move by hand is measured from the press and the geometry at the start, not from the
        // last move, so no error adds up.
        if (m_edges == 0)
            m_window->move(m_startGeometry.topLeft() + delta);
        else
            m_window->setGeometry(WindowMover::newGeometry(
                m_startGeometry, m_edges, delta, m_window->minimumSize(), m_window->maximumSize()));
        return true;
    }
    case Handed:
        // The manager moves the window; the events are still reported as taken, so the caller does
        // not act on them.
        return true;
    case Idle:
        break;
    }
    return false;
}

bool CaptionDrag::release()
{
    const bool dragged = isDragging();
    m_state = Idle;
    return dragged;
}

void CaptionDrag::start(const QPoint &globalPos)
{
    QWidget *window = m_window;
    if (m_edges == 0 && (window->isMaximized() || window->isFullScreen())) {
        // Restored under the pointer, at the same place along the caption, as a maximised window a desktop drags.
        const QRect maximized = window->frameGeometry();
        const auto *frame = qobject_cast<const FramelessWindow *>(window);
        QRect normal = frame ? frame->restoredGeometry() : window->normalGeometry();
        if (!normal.isValid())
            normal = maximized;
        // Example: a press 480 px into a 1920 px wide caption gives along 0.25; a normal width of
        // 800 puts the left edge 200 px left of the pointer, which keeps its distance below the
        // top.
        const qreal along = maximized.width() > 0 ? qreal(m_pressed.x() - maximized.x()) / maximized.width() : 0.5;
        const int x = globalPos.x() - qRound(along * normal.width());
        const int y = globalPos.y() - (m_pressed.y() - maximized.y());
        if (m_restore)
            m_restore();
        else
            window->showNormal();
        window->setGeometry(QRect(QPoint(x, y), normal.size()));
        m_pressed = globalPos;
    }
    m_startGeometry = window->geometry();
    QWindow *handle = window->windowHandle();
    const bool handed = m_edges == 0 ? WindowMover::startMove(handle, m_pressed)
                                     : WindowMover::startResize(handle, m_edges, m_pressed);
    if (handed) {
        m_state = Handed;
        return;
    }
    m_state = ByHand;
    // The first step by hand is taken at once, so the window catches up with a pointer already
    // past the drag distance.
    move(globalPos, Qt::LeftButton);
}
