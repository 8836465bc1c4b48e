/*
 * Returns the keyboard to the modal box that Qt's focus has left for a window that box blocks. An
 * application-wide event filter records each modal top-level window as it shows, and focus changes
 * queue a check. A check runs once the event queue empties and again after defaultRecheckMs. It
 * picks the most recently shown box that is still visible and blocks Qt's active window, and asks
 * that box's QWindow to activate. rescue counts these requests, up to maxTakes per box showing,
 * and its caller from the lock shares the same count.
 */
#include "vrek/class/boxkeyboard.h"

#include "platform/window/lockdesktop.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {
// Whether the box keeps input from the window, as Qt's modality does.
bool blocks(const QWidget *box, const QWidget *window)
{
    // A missing window, or the box itself, is never blocked. An application-modal box blocks every
    // other window.
    if (!window || window == box)
        return false;
    if (box->windowModality() == Qt::ApplicationModal)
        return true;
    if (box->windowModality() != Qt::WindowModal)
        return false;
    // For a window-modal box, walks up the owners: each owner's top-level window is compared, and
    // then the search climbs from that window's parent. For example, a box parented to a widget
    // inside window W gives W and returns true.
    for (const QWidget *owner = box->parentWidget(); owner;) {
        owner = owner->window();
        if (owner == window)
            return true;
        owner = owner->parentWidget();
    }
    return false;
}
} // namespace

BoxKeyboard::BoxKeyboard(QObject *parent)
    : QObject(parent)
    , m_desktop(LockDesktop::system())
{
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(defaultRecheckMs);
    connect(&m_recheck, &QTimer::timeout, this, &BoxKeyboard::check);
}

bool BoxKeyboard::keysAstray(const QWidget *box) const
{
    // Only a shown box with a native window counts, and only while the desktop reports this
    // program as active.
    if (!box || !box->isVisible() || !box->windowHandle() || !m_desktop->programActive())
        return false;
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus || focus == box->windowHandle())
        return false;
    return blocks(box, QApplication::activeWindow()) || m_desktop->hasFocus(box->windowHandle());
}

bool BoxKeyboard::rescue(QWidget *box)
{
    if (!keysAstray(box) || m_takes >= maxTakes)
        return false;
    // The count rises on every take, but only the first take since the last showing is logged.
    if (m_takes++ == 0)
        qInfo() << "the keys go to a window the box blocks; the box takes them:" << box->windowTitle();
    // Asked through Qt, which takes the box as its focus once the window manager answers.
    box->windowHandle()->requestActivate();
    return true;
}

void BoxKeyboard::watch()
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &BoxKeyboard::queueCheck, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &BoxKeyboard::queueCheck, Qt::QueuedConnection);
}

bool BoxKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed. Every event continues to the base filter unchanged.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->windowModality() != Qt::NonModal) {
            // Moves the box to the end so the list stays in order of last showing. Boxes already
            // destroyed leave as null QPointers.
            m_boxes.removeAll(widget);
            m_boxes.removeAll(nullptr);
            m_boxes.append(widget);
            // A new showing gets a fresh allowance of maxTakes.
            m_takes = 0;
            queueCheck();
        }
    }
    return QObject::eventFilter(watched, event);
}

void BoxKeyboard::queueCheck()
{
    // Once Qt has heard the rest of what the window manager did, and again a little later.
    if (!m_checkQueued) {
        m_checkQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_checkQueued = false;
            check();
        });
    }
    m_recheck.start();
}

void BoxKeyboard::check()
{
    // The last box shown that still stands and blocks the window with Qt's focus.
    QWidget *focused = QApplication::activeWindow();
    // Searches from newest to oldest, and only the first box that blocks the active window is
    // handled. After a successful take the recheck is restarted to see whether the focus held.
    for (int i = m_boxes.size() - 1; i >= 0; --i) {
        QWidget *box = m_boxes.at(i);
        if (!box || !box->isVisible() || !blocks(box, focused))
            continue;
        if (rescue(box))
            m_recheck.start();
        return;
    }
}
