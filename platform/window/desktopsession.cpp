#include "platform/window/desktopsession.h"

#include <QtGlobal>

QString DesktopSession::chooseX11Windows()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return QString();
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    if (!wayland || !qEnvironmentVariableIsSet("DISPLAY"))
        return QString();
    // Natively on Wayland a program can neither hold the keyboard nor see another program on top.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return QStringLiteral("a Wayland session: the windows go through Xwayland (X11) on %1")
        .arg(qEnvironmentVariable("DISPLAY"));
}
