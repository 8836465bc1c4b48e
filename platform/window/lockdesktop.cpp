#include "platform/window/lockdesktop.h"

#include "platform/window/keyboardhold.h"
#include "platform/window/windowmover.h"
#include "platform/window/windowstack.h"

#include <QGuiApplication>

namespace {
class SystemLockDesktop : public LockDesktop
{
public:
    bool programActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    bool focusElsewhere() const override { return WindowStack::focusElsewhere(); }
    bool hasFocus(QWindow *window) const override { return WindowStack::hasFocus(window); }
    bool otherProgramAbove(QWindow *window) const override { return WindowStack::otherProgramAbove(window); }
    bool isShown(QWindow *window) const override { return WindowStack::isShown(window); }
    Hold holdKeyboard(QWindow *window, bool renew) override
    {
        // Let go for a moment on X11 proper, it would let the keys of that moment go to the other program.
        if (renew && KeyboardHold::onXwayland())
            KeyboardHold::release();
        switch (KeyboardHold::hold(window)) {
        case KeyboardHold::Held:
            return Hold::Held;
        case KeyboardHold::TakenElsewhere:
            return Hold::TakenElsewhere;
        case KeyboardHold::NotViewable:
            return Hold::NotViewable;
        case KeyboardHold::Frozen:
            return Hold::Frozen;
        case KeyboardHold::Unavailable:
            break;
        }
        return Hold::Unavailable;
    }
    void releaseKeyboard() override { KeyboardHold::release(); }
    void cancelMove(QWindow *window) override { WindowMover::cancelMove(window); }
};
} // namespace

LockDesktop *LockDesktop::system()
{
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
    case Hold::Unavailable:
        break;
    }
    return QStringLiteral("the display gives no hold");
}
