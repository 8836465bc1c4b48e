#include "vrek/class/lockcover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

const QColor LockCover::color(32, 36, 42);

LockCover::LockCover(const QRect &screen)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_screen(screen)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QString());
    setCursor(Qt::ArrowCursor);
    // On its monitor before it is mapped: the window manager makes a window full screen on the monitor it stands on.
    create();
    for (QScreen *candidate : QGuiApplication::screens()) {
        if (candidate->geometry() == screen)
            windowHandle()->setScreen(candidate);
    }
    setGeometry(screen);
    setWindowState(Qt::WindowFullScreen);
    show();
}

void LockCover::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), color);
}
