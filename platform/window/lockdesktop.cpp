/*
 * Binds the LockDesktop interface to the real display. SystemLockDesktop forwards each query and
 * action to WindowStack, KeyboardHold, PointerHold, WindowMover and DesktopOverview, and
 * translates their results into LockDesktop::Hold. system hands out one shared instance, and
 * describe turns a Hold into text.
 */
#include "platform/window/lockdesktop.h"

#include "platform/window/desktopoverview.h"
#include "platform/window/keyboardhold.h"
#include "platform/window/pointerhold.h"
#include "platform/window/windowmover.h"
#include "platform/window/windowstack.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {
LockDesktop::Hold holdOf(KeyboardHold::Result result)
{
    // Any result that no case matches falls through to Unavailable.
    switch (result) {
    case KeyboardHold::Held:
        return LockDesktop::Hold::Held;
    case KeyboardHold::TakenElsewhere:
        return LockDesktop::Hold::TakenElsewhere;
    case KeyboardHold::NotViewable:
        return LockDesktop::Hold::NotViewable;
    case KeyboardHold::Frozen:
        return LockDesktop::Hold::Frozen;
    case KeyboardHold::DesktopElsewhere:
        return LockDesktop::Hold::DesktopElsewhere;
    case KeyboardHold::Unavailable:
        break;
    }
    return LockDesktop::Hold::Unavailable;
}

class SystemLockDesktop : public LockDesktop
{
public:
    bool programActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    bool focusElsewhere() const override { return WindowStack::focusElsewhere(); }
    bool hasFocus(QWindow *window) const override { return WindowStack::hasFocus(window); }
    bool otherProgramAbove(QWindow *window) const override { return WindowStack::otherProgramAbove(window); }
    bool isShown(QWindow *window) const override { return WindowStack::isShown(window); }
    bool mappedWhileHidden(QWindow *window) const override { return WindowStack::mappedWhileHidden(window); }
    void withdraw(QWindow *window) override { WindowStack::withdraw(window); }
    // Pending means Qt has a native window it treats as visible while the window stack does not
    // yet report it shown.
    bool mapPending(QWindow *window) const override
    {
        return window && window->handle() && window->isVisible() && !WindowStack::isShown(window);
    }
    Hold holdKeyboard(QWindow *window, bool renew) override
    {
        // Let go for a moment on X11 proper, it would let the keys of that moment go to the other program.
        if (renew && KeyboardHold::onXwayland())
            KeyboardHold::release();
        // Without renew, or on X11 proper, the grab is asked for over any hold already in place.
        const KeyboardHold::Result held = KeyboardHold::hold(window);
        // Shown, GNOME's overview takes the keys over any hold and any window: it is closed, and the keys come back.
        if (held == KeyboardHold::Held && DesktopOverview::shown()) {
            // The grab succeeded and is kept; the caller sees DesktopOverview rather than Held
            // until a later call finds the overview gone.
            DesktopOverview::close();
            return Hold::DesktopOverview;
        }
        return holdOf(held);
    }
    void releaseKeyboard() override { KeyboardHold::release(); }
    Hold holdPointer(QWindow *window) override { return holdOf(PointerHold::hold(window)); }
    void releasePointer() override { PointerHold::release(); }
    void raiseOverOthers(QWindow *window) override { WindowStack::raiseOverOthers(window); }
    QList<QRect> screens() const override
    {
        QList<QRect> areas;
        // One rectangle per screen, in QGuiApplication's order; the list is empty when no screen
        // is known.
        for (const QScreen *screen : QGuiApplication::screens())
            areas.append(screen->geometry());
        return areas;
    }
    QRect screenOf(QWindow *window) const override
    {
        // A null window, or one without a screen, gives an empty QRect.
        return window && window->screen() ? window->screen()->geometry() : QRect();
    }
    QRect placed(QWindow *window) const override { return WindowStack::placed(window); }
    void cancelMove(QWindow *window) override { WindowMover::cancelMove(window); }
};
} // namespace

LockDesktop *LockDesktop::system()
{
    // A function-local static, made on the first call and shared by every caller for the rest of
    // the process.
    static SystemLockDesktop desktop;
    return &desktop;
}

QString LockDesktop::describe(Hold hold)
{
    switch (hold) {
    case Hold::Held:
        return QStringLiteral("held");
    case Hold::TakenElsewhere:
        return QStringLiteral("another program holds it");
    case Hold::NotViewable:
        return QStringLiteral("the window is not on the screen");
    case Hold::Frozen:
        return QStringLiteral("another program froze it");
    case Hold::DesktopElsewhere:
        return QStringLiteral("the desktop gives the keys to another program's window");
    case Hold::DesktopOverview:
        return QStringLiteral("the desktop's overview has them; it is closed");
    case Hold::Unavailable:
        break;
    }
    // Unavailable, and any value outside the listed cases, gets this text.
    return QStringLiteral("the display gives no hold");
}
