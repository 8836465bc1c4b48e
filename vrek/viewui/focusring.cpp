/*
 * Puts a child widget over its control that matches the control's rectangle and draws a ring while
 * the control has focus and its window's last focus change came from the keyboard. An event filter
 * on the control recomputes size and visibility on each focus, resize and show event.
 */
#include "vrek/viewui/focusring.h"

#include <QEvent>
#include <QPainter>
#include <QPen>

namespace {
constexpr int darkWidth = 2;
const QColor dark(0x00, 0x26, 0x4d);
} // namespace

FocusRing::FocusRing(QWidget *control, Look look)
    : QWidget(control)
    , m_control(control)
    , m_look(look)
{
    setObjectName("focusRing");
    // Clicks pass through to the control and the ring never takes focus, so it cannot take the
    // input it marks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    follow();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::Show:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::follow()
{
    setGeometry(m_control->rect());
    const bool shown = m_control->hasFocus() && m_control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    // Raised over siblings created after it, which would otherwise cover it.
    if (shown)
        raise();
    setVisible(shown);
}

void FocusRing::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    const QRectF edge(rect());
    if (m_look == OnDarkBar) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(edge.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    QPen pen(dark, darkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // A pen is centred on its line: half its width in from the edge keeps it whole.
    painter.drawRect(edge.adjusted(darkWidth / 2.0, darkWidth / 2.0, -darkWidth / 2.0, -darkWidth / 2.0));
    painter.setPen(QPen(Qt::white, 1));
    // With darkWidth 2, the dark pen is centred 1 px in and covers pixels 0 to 1; the white line
    // is centred at 2.5 and fills the third pixel, just inside it.
    painter.drawRect(edge.adjusted(darkWidth + 0.5, darkWidth + 0.5, -darkWidth - 0.5, -darkWidth - 0.5));
}
