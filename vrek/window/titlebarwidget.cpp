/*
 * Paints the bar in one colour and, when active, takes left-button double clicks as maximise
 * requests and left presses as the start of a drag of its top-level window, which CaptionDrag then
 * follows through moves and release.
 */
#include "vrek/window/titlebarwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TitleBarWidget::TitleBarWidget(QWidget *parent)
    : QWidget(parent)
{ }

void TitleBarWidget::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TitleBarWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_active && m_doubleClickMaximize && event->button() == Qt::LeftButton) {
        emit signalShowMax();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TitleBarWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_active && m_dragMove && event->button() == Qt::LeftButton) {
        // The drag is given window(), so it moves the whole top-level window and not the bar.
        m_drag.press(window(), event->globalPos());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleBarWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.move(event->globalPos(), event->buttons())) {
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBarWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Called on every release, even when no drag was pressed, so the drag cannot outlive the
    // button.
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

void TitleBarWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}
