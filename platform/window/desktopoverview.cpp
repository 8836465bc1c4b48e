/*
 * Mirrors GNOME Shell's OverviewActive property in one lazily made OverviewWatch. Its constructor
 * subscribes to PropertiesChanged and sends one asynchronous Get, and both update a cached flag.
 * shown reads that flag without a bus call. close sends an asynchronous Set to false, whose effect
 * comes back only through the signal.
 */
#include "platform/window/desktopoverview.h"

#include "platform/window/keyboardhold.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace {
const char *const shellService = "org.gnome.Shell";
const char *const shellPath = "/org/gnome/Shell";
const char *const propertiesInterface = "org.freedesktop.DBus.Properties";
const char *const overviewProperty = "OverviewActive";

// Follows the shell's property as it says it changed; asked once at the start.
class OverviewWatch : public QObject
{
    Q_OBJECT
public:
    OverviewWatch()
    {
        // Without a session bus named in the environment there is no shell to ask (nor one to start).
        if (!KeyboardHold::onXwayland() || !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        bus.connect(shellService, shellPath, propertiesInterface, "PropertiesChanged", this,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        QDBusMessage get = QDBusMessage::createMethodCall(shellService, shellPath, propertiesInterface, "Get");
        get.setArguments({ QString(shellService), QString(overviewProperty) });
        // Until this reply arrives shown stays false; an error reply leaves it as it is.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusMessage reply = call->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                shown = reply.arguments().first().value<QDBusVariant>().variant().toBool();
            call->deleteLater();
        });
        // Set as soon as the subscription and the Get are sent, without waiting for the reply,
        // which is all close checks.
        connected = true;
    }

    bool connected = false;
    bool shown = false;

private slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // Only changed values count: an OverviewActive listed only as invalidated, or a change on
        // another interface, leaves shown as it was.
        if (interface == QLatin1String(shellService) && changed.contains(overviewProperty))
            shown = changed.value(overviewProperty).toBool();
    }
};

// Made at the first ask, it goes with the application (and its bus connection before the bus goes).
OverviewWatch *watch()
{
    static QPointer<OverviewWatch> overview;
    // Without an application no watch is made and null is returned, so shown is false and close
    // does nothing. Once the application deletes the watch, the QPointer goes null and a later ask
    // makes a new one.
    if (!overview && QCoreApplication::instance()) {
        overview = new OverviewWatch;
        overview->setParent(QCoreApplication::instance());
    }
    return overview;
}
} // namespace

bool DesktopOverview::shown()
{
    OverviewWatch *overview = watch();
    return overview && overview->shown;
}

void DesktopOverview::close()
{
    OverviewWatch *overview = watch();
    if (!overview || !overview->connected)
        return;
    QDBusMessage set = QDBusMessage::createMethodCall(shellService, shellPath, propertiesInterface, "Set");
    // The value goes out wrapped in QDBusVariant because the Properties interface's Set takes a
    // variant.
    set.setArguments({ QString(shellService), QString(overviewProperty), QVariant::fromValue(QDBusVariant(false)) });
    QDBusConnection::sessionBus().asyncCall(set);
}

#include "desktopoverview.moc"
