#include "vrek/class/screenlockguard.h"

#include "vrek/class/boxkeyboard.h"
#include "vrek/class/lockcover.h"

#include "platform/window/lockdesktop.h"
#include "vrek/window/screenplacement.h"
#include "vrek/window/titleview.h"

#include <QApplication>
#include <algorithm>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
const char *const keptOverLocksProperty = "vrekKeptOverLocks";

// A pixel either way is Qt's scale rounding the X server's pixels, not a window off its screen.
bool coversScreen(const QRect &placed, const QRect &screen)
{
    return qAbs(placed.left() - screen.left()) <= 1 && qAbs(placed.top() - screen.top()) <= 1
        && qAbs(placed.right() - screen.right()) <= 1 && qAbs(placed.bottom() - screen.bottom()) <= 1;
}

QWidget *ownerOf(const QWidget *window)
{
    return window->parentWidget() ? window->parentWidget()->window() : nullptr;
}

// Reaches QWidget's own release of its native window, as a new parent does it.
class NativeWindow : public QWidget
{
public:
    static void drop(QWidget *window) { (window->*(&NativeWindow::destroy))(true, true); }
};

// A box that only tells something: nothing in it acts.
bool isNotice(const QWidget *window)
{
    const auto *box = qobject_cast<const QMessageBox *>(window);
    return box && box->buttons().size() <= 1;
}
} // namespace

ScreenLockGuard::ScreenLockGuard(QObject *parent)
    : QObject(parent)
    , m_desktop(LockDesktop::system())
{
    m_check.setInterval(defaultCheckMs);
    connect(&m_check, &QTimer::timeout, this, &ScreenLockGuard::keepKeyboard);
}

ScreenLockGuard::~ScreenLockGuard()
{
    // Going with its window: nothing put away comes back.
    if (!isEngaged())
        return;
    qApp->removeEventFilter(this);
    m_desktop->releaseKeyboard();
    m_desktop->releasePointer();
    dropCovers();
}

void ScreenLockGuard::keepAbove(QWidget *window)
{
    if (window && !isKeptAbove(window))
        m_keptAbove.append(window);
}

void ScreenLockGuard::setBoxKeyboard(BoxKeyboard *boxes)
{
    m_boxes = boxes;
}

void ScreenLockGuard::markKeptOverLocks(QWidget *window)
{
    if (window)
        window->setProperty(keptOverLocksProperty, true);
}

bool ScreenLockGuard::isKeptAbove(const QWidget *window) const
{
    for (const QPointer<QWidget> &kept : m_keptAbove) {
        if (kept && kept->window() == window)
            return true;
    }
    return false;
}

bool ScreenLockGuard::isKept(const QWidget *window) const
{
    if (window == m_locked || isKeptAbove(window) || window->property(keptOverLocksProperty).toBool()
        || qobject_cast<const LockCover *>(window))
        return true;
    // Tips and the lock's own notice take no keys and no clicks; a menu of a kept window closes with it.
    const Qt::WindowType type = window->windowType();
    if (type == Qt::ToolTip || type == Qt::Popup)
        return true;
    const QWidget *owner = ownerOf(window);
    if (!owner)
        return false;
    // A box of a box the lock keeps is answered with it; the locked window's notices only tell.
    return isKeptAbove(owner) || (owner == m_locked && isNotice(window));
}

void ScreenLockGuard::engage(QWidget *locked)
{
    if (!locked)
        return;
    const bool already = isEngaged();
    m_locked = locked;
    if (!already) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScreenLockGuard::keepKeyboard,
            Qt::QueuedConnection);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &ScreenLockGuard::keepKeyboard, Qt::QueuedConnection);
        // Monitors that come or go get or lose their cover; so does the one the locked window leaves.
        connect(qApp, &QGuiApplication::screenAdded, this, &ScreenLockGuard::keepKeyboard, Qt::QueuedConnection);
        connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenLockGuard::keepKeyboard, Qt::QueuedConnection);
        if (QWindow *handle = locked->windowHandle())
            connect(handle, &QWindow::screenChanged, this, &ScreenLockGuard::keepKeyboard, Qt::QueuedConnection);
        m_check.start();
        m_takingBack = m_holdFailing = m_pointerFailing = m_uncovered = false;
        // A title bar held in a drag when the lock comes: the manager's move ends, and the full screen is the lock's.
        if (QWindow *handle = locked->windowHandle())
            m_desktop->cancelMove(handle);
    }
    // A menu open anywhere holds the pointer and the keyboard: it goes first.
    for (int left = 16; left > 0 && QApplication::activePopupWidget(); --left)
        QApplication::activePopupWidget()->close();
    sweep();
    keepKeyboard();
}

void ScreenLockGuard::release()
{
    if (!isEngaged())
        return;
    if (QWindow *handle = m_locked->windowHandle())
        disconnect(handle, nullptr, this, nullptr);
    m_locked.clear();
    m_check.stop();
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    m_desktop->releaseKeyboard();
    m_desktop->releasePointer();
    dropCovers();
    for (const QPointer<QWidget> &window : qAsConst(m_liftedOverLock)) {
        if (auto *frame = qobject_cast<TitleView *>(window.data()))
            frame->setTitleFlags(frame->titleFlags());
        else if (window)
            window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    }
    m_liftedOverLock.clear();
    m_serverPlaces.clear();
    // What had no close of its own comes back as it was.
    const QList<QPointer<QWidget>> putAway = m_putAway;
    m_putAway.clear();
    for (const QPointer<QWidget> &window : putAway) {
        if (auto *frame = qobject_cast<TitleView *>(window.data()))
            frame->show();
        else if (window)
            window->show();
    }
    withdrawStrays();
}

bool ScreenLockGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched->isWindowType()
        && std::any_of(m_closed.cbegin(), m_closed.cend(),
            [&](const QPointer<QWidget> &closed) { return closed && closed->windowHandle() == watched; }))
        withdrawStrays();
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Once its show has run its course (a frame sizes and places itself in it), the next look brings it onto
        // the lock's monitor.
        if (widget->isWindow() && isKeptAbove(widget))
            QMetaObject::invokeMethod(this, &ScreenLockGuard::keepKeyboard, Qt::QueuedConnection);
        if (widget->isWindow() && !isKept(widget))
            queueSweep();
        else if (widget->isWindow() && widget->property(keptOverLocksProperty).toBool())
            queueSweep();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenLockGuard::queueSweep()
{
    // After the show has run its course: a window is closed once it stands, its exec() loop running.
    if (m_sweepQueued)
        return;
    m_sweepQueued = true;
    QTimer::singleShot(0, this, &ScreenLockGuard::sweep);
}

void ScreenLockGuard::sweep()
{
    m_sweepQueued = false;
    if (!isEngaged())
        return;
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : qAsConst(windows)) {
        if (!window || !window->isVisible())
            continue;
        if (window->property(keptOverLocksProperty).toBool()) {
            // Over the locked window, which stays on top, or it would wait unseen beneath it.
            if (!m_liftedOverLock.contains(window)) {
                m_liftedOverLock.append(window);
                if (auto *frame = qobject_cast<FramelessWindow *>(window.data()))
                    frame->setStayOnTop(true);
                window->raise();
            }
            continue;
        }
        if (isKept(window))
            continue;
        qInfo() << "the lock closes the window:" << window->windowTitle();
        // Closed before the window manager took its map, a window may be put on the screen all the same once it does
        // (xfwm4, slow), and given the keyboard Qt asked for it at its show.
        QWindow *handle = window->windowHandle();
        const bool mapPending = handle && m_desktop->mapPending(handle);
        auto *frame = qobject_cast<TitleView *>(window.data());
        if (auto *dialog = qobject_cast<QDialog *>(window.data()))
            dialog->reject();
        else if (frame && (frame->titleFlags() & TitleView::NoExitButton))
            putAway(window); // nothing of its own closes it: it waits for the release
        else
            window->close();
        // A window that refused to close waits hidden.
        if (window && window->isVisible())
            putAway(window);
        // Its native window let go, the map finds nothing to show; a new one is made at the next show.
        if (window && mapPending && !window->isVisible())
            NativeWindow::drop(window);
        if (window)
            watchClosed(window);
    }
}

void ScreenLockGuard::watchClosed(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle || m_closed.contains(window))
        return;
    m_closed.append(window);
    handle->installEventFilter(this);
}

void ScreenLockGuard::withdrawStrays()
{
    for (int i = m_closed.size() - 1; i >= 0; --i) {
        const QPointer<QWidget> window = m_closed.at(i);
        // Shown again by the program, it is its own once more.
        if (!window || window->isVisible() || !window->windowHandle()) {
            if (window && window->windowHandle())
                window->windowHandle()->removeEventFilter(this);
            m_closed.removeAt(i);
            continue;
        }
        if (!m_desktop->mappedWhileHidden(window->windowHandle()))
            continue;
        qInfo() << "the window manager shows a window the lock closed; it is withdrawn again:" << window->windowTitle();
        m_desktop->withdraw(window->windowHandle());
    }
}

void ScreenLockGuard::putAway(QWidget *window)
{
    window->hide();
    if (!m_putAway.contains(window))
        m_putAway.append(window);
}

QWidget *ScreenLockGuard::keyboardWindow() const
{
    // A box that blocks the rest (the roll call) first: nothing else could take a key.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && isKept(modal))
        return modal;
    // A cover takes no keys, were it given the focus all the same.
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible() && !qobject_cast<LockCover *>(active) && (active == m_locked || isKept(active)))
        return active;
    for (const QPointer<QWidget> &kept : m_keptAbove) {
        if (kept && kept->window()->isVisible())
            return kept->window();
    }
    return m_locked;
}

void ScreenLockGuard::keepKeyboard()
{
    if (!isEngaged() || !m_locked->isVisible())
        return;
    withdrawStrays();
    keepCovering();
    keepCovers();
    for (const QPointer<QWidget> &kept : qAsConst(m_keptAbove)) {
        if (kept && kept->window()->isVisible())
            placeOnLockScreen(kept->window());
    }
    // A menu of the locked window holds the keyboard itself until it closes.
    if (QApplication::activePopupWidget())
        return;
    QWidget *target = keyboardWindow();
    // A box the window manager keeps out of sight takes neither the focus nor the hold (kwin hides the tool windows
    // of a program that is not active): the locked window takes them, and with the program active again the
    // manager shows the box, which then takes them.
    const bool boxOutOfSight = target != m_locked && !m_desktop->isShown(target->windowHandle());
    if (boxOutOfSight)
        target = m_locked;
    // The program's own word, and the server's: without a window manager, or with one that hands the focus on by
    // itself, the program may not hear that another took the focus or came on top.
    const bool inactive = !m_desktop->programActive();
    const bool focusElsewhere = m_desktop->focusElsewhere();
    const bool covered = otherProgramOnTop();
    // A box that blocks the window under it takes the keys a click on that window would leave there for nothing.
    QWidget *modal = QApplication::activeModalWidget();
    const bool modalWithout = modal == target && modal != m_locked && !m_desktop->hasFocus(modal->windowHandle());
    // Keys Qt sends to the window the box blocks, the X focus being with the box, are the box's again.
    if (!inactive && !modalWithout && modal == target && modal != m_locked && m_boxes)
        m_boxes->rescue(target);
    // A cover Qt gave the focus to all the same (a platform that activates whatever it shows) would drop the keys.
    const bool onCover = qobject_cast<LockCover *>(QApplication::activeWindow()) != nullptr;
    const bool takeBack = inactive || focusElsewhere || covered || modalWithout || boxOutOfSight || onCover;
    if (takeBack) {
        if (!m_takingBack)
            qInfo() << "another program took the keyboard or came on top; the lock takes it back to:"
                    << target->windowTitle() << "inactive:" << inactive << "focus elsewhere:" << focusElsewhere
                    << "covered:" << covered << "box without it:" << modalWithout
                    << "box out of sight:" << boxOutOfSight << "on a cover:" << onCover;
        m_takingBack = true;
        takeFocusBack(target);
    }
    // A hold that did not keep the keys is taken anew: on Xwayland the desktop may have ended it (GNOME's
    // Super+Escape), and only a new grab asks it again. Held for the locked window whoever has the focus: the
    // server ends a hold the moment its window is hidden (kwin hides a box of a program not active), and the keys
    // would go elsewhere until the next look; the program's own windows keep their keys all the same.
    holdKeyboard(m_locked, takeBack && !m_holdFailing);
    holdPointer();
    // Said only when it is so: the focus with the program, nothing over it, and the keyboard held.
    if (!takeBack && !m_holdFailing && m_takingBack) {
        qInfo() << "the lock has the keyboard and the screen again";
        m_takingBack = false;
    }
}

void ScreenLockGuard::holdKeyboard(QWidget *target, bool renew)
{
    // Failed, the hold is asked again at the next look: another program's hold (a switcher, a move, a viewer that
    // holds the keyboard) ends, and the lock's comes.
    noteHold(m_desktop->holdKeyboard(target->windowHandle(), renew), "keyboard", m_holdFailing);
}

void ScreenLockGuard::holdPointer()
{
    // The locked window takes the clicks that would reach another program; the program's own windows keep theirs.
    noteHold(m_desktop->holdPointer(m_locked->windowHandle()), "pointer", m_pointerFailing);
}

void ScreenLockGuard::noteHold(LockDesktop::Hold hold, const char *what, bool &failing)
{
    // Said once as it fails and once as it holds again, not at every look.
    if (hold == LockDesktop::Hold::Held) {
        if (failing)
            qInfo().noquote() << "the lock holds the" << what;
        failing = false;
        return;
    }
    if (!failing)
        qWarning().noquote() << "the" << what << "is not held:" << LockDesktop::describe(hold) << "; asked again every"
                             << m_check.interval() << "ms";
    failing = true;
}

QList<LockCover *> ScreenLockGuard::covers() const
{
    QList<LockCover *> covers;
    for (const QPointer<LockCover> &cover : m_covers) {
        if (cover)
            covers.append(cover);
    }
    return covers;
}

void ScreenLockGuard::keepCovers()
{
    const QList<QRect> wanted
        = ScreenPlacement::screensToCover(m_desktop->screens(), m_desktop->screenOf(m_locked->windowHandle()));
    for (int i = m_covers.size() - 1; i >= 0; --i) {
        LockCover *cover = m_covers.at(i);
        // A cover the window manager moved along with a monitor that moved (another came back before it) is laid
        // anew where it belongs.
        const bool inPlace = cover && m_desktop->screenOf(cover->windowHandle()) == cover->screenArea();
        if (cover && inPlace && wanted.contains(cover->screenArea()))
            continue;
        if (cover) {
            if (inPlace)
                qInfo() << "the lock's cover goes with its screen:" << cover->screenArea();
            else
                qInfo() << "the lock's cover left its screen:" << cover->screenArea() << "is laid anew";
            cover->hide();
            cover->deleteLater();
        }
        m_covers.removeAt(i);
    }
    for (const QRect &screen : wanted) {
        const QList<LockCover *> now = covers();
        if (std::any_of(now.cbegin(), now.cend(), [&](const LockCover *cover) { return cover->screenArea() == screen; }))
            continue;
        qInfo() << "the lock covers another screen:" << screen;
        m_covers.append(new LockCover(screen));
    }
}

void ScreenLockGuard::dropCovers()
{
    for (const QPointer<LockCover> &cover : qAsConst(m_covers)) {
        if (!cover)
            continue;
        cover->hide();
        cover->deleteLater();
    }
    m_covers.clear();
}

void ScreenLockGuard::placeOnLockScreen(QWidget *window)
{
    takeServersPlace(window);
    const QRect frame = window->frameGeometry();
    const QRect placed = ScreenPlacement::boxOnScreen(frame, m_desktop->screenOf(m_locked->windowHandle()));
    if (placed == frame)
        return;
    qInfo() << "the lock brings a box onto its screen:" << window->windowTitle() << frame << "->" << placed;
    window->move(placed.topLeft());
}

void ScreenLockGuard::takeServersPlace(QWidget *window)
{
    // Qt holds the place it last heard of. A box shown again right after its hide under a reparenting window manager
    // (openbox, under load) has been seen held at 0,0 while it stood centred: clicks still reach it, but the
    // program's word on its place (which monitor, where its buttons are) is wrong until it moves. The server's place
    // is taken once it held over two looks: a box the manager is still placing, or one in a drag, is left alone.
    QWindow *handle = window->windowHandle();
    const QRect server = handle && m_desktop->isShown(handle) ? m_desktop->placed(handle) : QRect();
    m_serverPlaces.erase(std::remove_if(m_serverPlaces.begin(), m_serverPlaces.end(),
                             [](const QPair<QPointer<QWidget>, QRect> &seen) { return !seen.first; }),
        m_serverPlaces.end());
    auto seen = std::find_if(m_serverPlaces.begin(), m_serverPlaces.end(),
        [&](const QPair<QPointer<QWidget>, QRect> &place) { return place.first == window; });
    if (seen == m_serverPlaces.end())
        seen = m_serverPlaces.insert(m_serverPlaces.end(), qMakePair(QPointer<QWidget>(window), QRect()));
    const bool steady = server.isValid() && server == seen->second;
    seen->second = server;
    const QPoint held = window->geometry().topLeft();
    // A pixel either way is Qt's scale rounding the server's pixels.
    if (!steady || (qAbs(server.x() - held.x()) <= 1 && qAbs(server.y() - held.y()) <= 1))
        return;
    qInfo() << "the program's place of a box is not the server's; it takes the server's:" << window->windowTitle()
            << window->geometry() << "->" << server;
    window->move(window->pos() + server.topLeft() - held);
}

bool ScreenLockGuard::otherProgramOnTop() const
{
    if (m_desktop->otherProgramAbove(m_locked->windowHandle()))
        return true;
    const QList<LockCover *> now = covers();
    return std::any_of(now.cbegin(), now.cend(),
        [&](LockCover *cover) { return cover->isVisible() && m_desktop->otherProgramAbove(cover->windowHandle()); });
}

void ScreenLockGuard::keepCovering()
{
    // Only once the lock's full screen was asked for (while a full-screen video is ending, it comes after).
    auto *frame = qobject_cast<FramelessWindow *>(m_locked.data());
    QWindow *handle = m_locked->windowHandle();
    if (!frame || !frame->isFullScreenFlag() || !handle || !handle->screen())
        return;
    const QRect screen = handle->screen()->geometry();
    // The X server's word where there is one: Qt's own is what was last asked of the window manager.
    const QRect placed = m_desktop->placed(handle);
    const bool uncovered = placed.isNull() ? m_locked->frameGeometry() != screen && m_locked->geometry() != screen
                                           : !coversScreen(placed, screen);
    if (!uncovered) {
        if (m_uncovered)
            qInfo() << "the lock covers its screen again";
        m_uncovered = false;
        return;
    }
    // Once asked, the window manager may take a moment: asked again at the next look that still finds it off.
    if (!m_uncovered) {
        qInfo() << "the lock does not cover its screen:" << (placed.isNull() ? m_locked->geometry() : placed) << "of"
                << screen
                << "; the window manager's move ends and the full screen is asked again";
        m_uncovered = true;
        return;
    }
    m_desktop->cancelMove(handle);
    if (!m_locked->windowState().testFlag(Qt::WindowFullScreen))
        m_locked->setWindowState(m_locked->windowState() | Qt::WindowFullScreen);
    m_locked->setGeometry(screen);
    // A geometry set by hand ends the state for the widget (without a window manager nobody tells it otherwise):
    // it is full screen still.
    if (!m_locked->windowState().testFlag(Qt::WindowFullScreen))
        m_locked->overrideWindowState(m_locked->windowState() | Qt::WindowFullScreen);
}

void ScreenLockGuard::takeFocusBack(QWidget *target)
{
    // The covers over the program that took the focus, the locked window over them (should one still lie on its
    // monitor), the kept boxes over it, the keyboard to the one due.
    for (LockCover *cover : covers())
        m_desktop->raiseOverOthers(cover->windowHandle());
    m_locked->raise();
    for (const QPointer<QWidget> &kept : m_keptAbove) {
        if (kept && kept->window()->isVisible())
            kept->window()->raise();
    }
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible() && isKept(modal))
        modal->raise();
    // Asked of the window manager, which may keep the focus where it is: the hold gives the keys to the program all
    // the same. Never set with the server's time by hand: a focus so set would stand against the manager's next
    // requests, the student's own after the unlock too.
    target->raise();
    target->activateWindow();
}
