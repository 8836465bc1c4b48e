/*
 * Starts a headless GNOME Shell on Wayland inside a temporary folder, with its own system and
 * session D-Bus daemons, a key-file settings store and its own Xwayland display, and drives it
 * over the session bus. start() writes the settings, starts both buses, runs the shell with its
 * environment pointing into the folder, waits for the shell's Xwayland, then opens a
 * remote-desktop session through which pressKeys and typeText inject keysyms, and closes the
 * overview shown at start. WaylandPeerProgram runs a client in that session and reads its printed
 * lines.
 */
#include "tests/support/gnomewaylandsession.h"

#include "tests/support/clientprogram.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

namespace {
const char *const remoteDesktopService = "org.gnome.Mutter.RemoteDesktop";
const char *const remoteSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
const char *const shellService = "org.gnome.Shell";
const char *const propertiesInterface = "org.freedesktop.DBus.Properties";
// The remote-desktop session's calls answer at once; a shell that does not within this time is not going to.
constexpr int callTimeoutMs = 10000;

// The daemon listens on the given socket path and admits clients by the user they run as.
QString busConfiguration(const QString &type, const QString &socket)
{
    // Anyone of this user may own and call anything; nothing is started on demand (a service the shell asks for and
    // does not find is one a headless session goes without).
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><type>%1</type><listen>unix:path=%2</listen><auth>EXTERNAL</auth>"
                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        .arg(type, socket);
}

// Counts the shell's word that its overview is shown.
class OverviewShows : public QObject
{
    Q_OBJECT
public:
    // Rises by one each time the shell reports OverviewActive turning true, and is never reset
    // while the watch exists.
    int shows = 0;

public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // Only the shell's interface counts; a change without OverviewActive reads as false and is
        // ignored.
        if (interface == QLatin1String(shellService) && changed.value("OverviewActive").toBool())
            ++shows;
    }
};

// Interns the atom, then reads up to 256 32-bit units of the property; any failed reply gives an
// empty array.
QByteArray propertyOf(xcb_connection_t *connection, xcb_window_t window, const char *name, xcb_atom_t type)
{
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    QByteArray value;
    if (atom) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, type, 0, 256), nullptr);
        if (property)
            value = QByteArray(
                static_cast<const char *>(xcb_get_property_value(property)), xcb_get_property_value_length(property));
        // free of a null reply does nothing, so both frees are unconditional.
        std::free(property);
    }
    std::free(atom);
    return value;
}

// The window manager's name on the display, as it writes it on its check window: "GNOME Shell" on the shell's own
// Xwayland. Another server that answers the same display name (one of another test's, whose lock files lie elsewhere)
// names its own manager or none.
QByteArray windowManagerName(const QString &display)
{
    // xcb_connect returns a connection object even when it fails, marked as in error, so both are
    // checked and it is disconnected either way.
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    QByteArray name;
    if (connection && !xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const QByteArray check = propertyOf(connection, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        // The check property holds a window id; fewer bytes mean no manager announced itself.
        if (check.size() >= int(sizeof(xcb_window_t))) {
            const xcb_window_t window = *reinterpret_cast<const xcb_window_t *>(check.constData());
            name = propertyOf(connection, window, "_NET_WM_NAME", XCB_GET_PROPERTY_TYPE_ANY);
        }
    }
    if (connection)
        xcb_disconnect(connection);
    return name;
}
} // namespace

GnomeWaylandSession::GnomeWaylandSession()
{
    m_shell.setProcessChannelMode(QProcess::MergedChannels);
    // The shell's merged output and errors are gathered as they arrive, for the messages start()
    // prints when it fails.
    QObject::connect(&m_shell, &QProcess::readyRead, [this] { m_output += QString::fromLocal8Bit(m_shell.readAll()); });
}

GnomeWaylandSession::~GnomeWaylandSession()
{
    stop();
}

void GnomeWaylandSession::setSetting(const QString &schemaPath, const QString &key, const QString &value)
{
    // Only recorded here; it reaches the shell when writeKeyFile runs, in start() or
    // changeSetting().
    m_settings[schemaPath][key] = value;
}

bool GnomeWaylandSession::changeSetting(const QString &schemaPath, const QString &key, const QString &value)
{
    // An empty value removes the key from the file rather than writing an empty one.
    if (value.isEmpty())
        m_settings[schemaPath].remove(key);
    else
        m_settings[schemaPath][key] = value;
    return writeKeyFile();
}

QString GnomeWaylandSession::keyFile() const
{
    return m_folder.filePath("home/.config/glib-2.0/settings/keyfile");
}

// Example: key "x" set to "true" under schema path "org/gnome/a" is written as a line
// "[org/gnome/a]" followed by "x=true".
bool GnomeWaylandSession::writeKeyFile()
{
    // GSettings' key file backend: a group per schema path, GVariant texts; the shell watches the file.
    QByteArray text;
    for (auto schema = m_settings.cbegin(); schema != m_settings.cend(); ++schema) {
        text += '[' + schema.key().toUtf8() + "]\n";
        for (auto entry = schema->cbegin(); entry != schema->cend(); ++entry)
            text += entry.key().toUtf8() + '=' + entry.value().toUtf8() + '\n';
    }
    QDir().mkpath(QFileInfo(keyFile()).path());
    // Written beside the target and renamed over it, so the watching shell never reads a
    // half-written file.
    QFile file(keyFile() + ".new");
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        return false;
    file.close();
    return ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(keyFile()).constData()) == 0;
}

QString GnomeWaylandSession::waylandDisplay() const
{
    return m_folder.filePath("run/wayland-0");
}

QString GnomeWaylandSession::sessionBusAddress() const
{
    return QStringLiteral("unix:path=") + m_folder.filePath("session-bus");
}

QStringList GnomeWaylandSession::environment() const
{
    // For programs run in the session: the Xwayland display and key found by waitForXwayland, with
    // the folder's Wayland socket and session bus.
    return { "DISPLAY=" + m_x11Display, "XAUTHORITY=" + m_xauthority, "WAYLAND_DISPLAY=" + waylandDisplay(),
        "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME", "DBUS_SESSION_BUS_ADDRESS=" + sessionBusAddress() };
}

QString GnomeWaylandSession::output()
{
    // Takes what arrived but was not yet read by the readyRead slot, as when no event loop has
    // turned.
    if (m_shell.isRunning())
        m_output += QString::fromLocal8Bit(m_shell.readAll());
    return m_output;
}

bool GnomeWaylandSession::startBus(ChildProcess &bus, const QString &type, const QString &socket, int timeoutMs)
{
    const QString configuration = m_folder.filePath(type + "-bus.conf");
    QFile file(configuration);
    // A write of no bytes counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(busConfiguration(type, socket).toUtf8()) <= 0)
        return false;
    file.close();
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus.setStandardOutputFile(QProcess::nullDevice());
    // --nofork keeps the daemon a child that stop() can end; its errors go to the test's own error
    // stream.
    if (!bus.startProgram("dbus-daemon", { "--config-file=" + configuration, "--nofork", "--nopidfile", "--nosyslog" }))
        return false;
    // The socket file appearing means the bus listens; a daemon that exits ends the wait early and
    // still fails through isRunning().
    return turnUntil([&] { return QFileInfo::exists(socket) || !bus.isRunning(); }, timeoutMs) && bus.isRunning();
}

bool GnomeWaylandSession::start(const QSize &monitor, int timeoutMs)
{
    if (!m_folder.isValid())
        return false;
    const QString runtime = m_folder.filePath("run");
    const QString home = m_folder.filePath("home");
    if (!QDir().mkpath(runtime) || !QDir().mkpath(home + "/.config") || !QDir().mkpath(home + "/.cache")
        || !QDir().mkpath(home + "/.local/share"))
        return false;
    // The runtime folder is made readable only by its owner, as XDG_RUNTIME_DIR is expected to be.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!writeKeyFile())
        return false;
    const QString systemSocket = m_folder.filePath("system-bus");
    // The system bus comes first; when it fails the session bus is not tried.
    if (!startBus(m_systemBus, "system", systemSocket, timeoutMs)
        || !startBus(m_sessionBus, "session", m_folder.filePath("session-bus"), timeoutMs)) {
        qWarning() << "the session's buses did not start";
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Display and session variables of the test's own desktop are removed, so nothing of it
    // reaches the shell.
    for (const char *name : { "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SESSION_MANAGER",
             "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN" })
        environment.remove(name);
    environment.insert("HOME", home);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionBusAddress());
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + systemSocket);
    // Settings come from the key file that writeKeyFile produced.
    environment.insert("GSETTINGS_BACKEND", "keyfile");
    // No sound server started on its behalf, no accessibility bus asked for.
    environment.insert("PULSE_SERVER", "unix:" + m_folder.filePath("no-sound"));
    environment.insert("NO_AT_BRIDGE", "1");
    m_shell.setProcessEnvironment(environment);
    m_shell.setWorkingDirectory(home);
    if (!m_shell.startProgram("gnome-shell",
            { "--headless", "--wayland", "--wayland-display", "wayland-0", "--virtual-monitor",
                QStringLiteral("%1x%2").arg(monitor.width()).arg(monitor.height()) })) {
        qWarning() << "gnome-shell did not start";
        return false;
    }
    if (!waitForXwayland(timeoutMs)) {
        qWarning().noquote() << "gnome-shell gave no Xwayland of its own (last seen" << m_x11Display
                             << ", whose window manager is"
                             << windowManagerName(m_x11Display) + "):" << output().right(3000);
        return false;
    }

    // The pointer makes the connection name unique to this object, since named connections are
    // shared across the process.
    m_busName = QStringLiteral("gnome-wayland-session-%1").arg(quintptr(this));
    QDBusConnection bus = QDBusConnection::connectToBus(sessionBusAddress(), m_busName);
    if (!bus.isConnected())
        return false;
    // m_overviewWatch owns the counter, which the bus connection's PropertiesChanged signal feeds.
    auto *shows = new OverviewShows;
    m_overviewWatch.reset(shows);
    bus.connect(shellService, "/org/gnome/Shell", propertiesInterface, "PropertiesChanged", shows,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // The shell up on the bus, its overview (open at every start) closed, and input going through.
    bool answered = false;
    // The shell counts as up once a read of OverviewActive gets any reply, whatever its value; a
    // shell that exits ends the wait, which then fails on answered.
    if (!turnUntil(
            [&] {
                overviewShown(&answered);
                return answered || !m_shell.isRunning();
            },
            timeoutMs)
        || !answered) {
        qWarning().noquote() << "the shell did not answer:" << output().right(3000);
        return false;
    }
    if (!startRemoteDesktop()) {
        qWarning().noquote() << "no remote-desktop session:" << output().right(3000);
        return false;
    }
    // The shell shows its overview once its start is over: closed after that, for good.
    if (!turnUntil([&] { return overviewShows() > 0 || overviewShown() || !m_shell.isRunning(); }, timeoutMs)
        || !turnUntil([&] { return (setOverviewShown(false) && !overviewShown()) || !m_shell.isRunning(); }, timeoutMs)
        || !m_shell.isRunning()) {
        qWarning().noquote() << "the shell did not show its overview at its start:" << output().right(3000);
        return false;
    }
    return true;
}

bool GnomeWaylandSession::waitForXwayland(int timeoutMs)
{
    // Mutter takes the display numbers itself (one public, one for its own services), each with a lock file naming it.
    // Looked for anew each time: a number mutter tries and gives up (another server answers it, one of another test's
    // whose lock files lie elsewhere) has its lock file for a moment; the shell's own display is the one where the
    // shell is the window manager.
    const pid_t shell = pid_t(m_shell.pid());
    return turnUntil(
               [&] {
                   if (!m_shell.isRunning())
                       return true;
                   int lowest = -1;
                   const QStringList locks = QDir("/tmp").entryList({ ".X*-lock" }, QDir::Files | QDir::Hidden);
                   for (const QString &lock : locks) {
                       QFile file("/tmp/" + lock);
                       if (!file.open(QIODevice::ReadOnly) || file.readAll().trimmed().toInt() != shell)
                           continue;
                       // Example: ".X12-lock" has 9 characters, and mid(2, 9 - 7) gives "12".
                       const int number = lock.mid(2, lock.size() - 7).toInt();
                       // The lowest of the shell's numbers is taken as its public display.
                       if (lowest < 0 || number < lowest)
                           lowest = number;
                   }
                   // The key files mutter writes for Xwayland clients in the runtime folder; the
                   // first one found is used.
                   const QStringList keys = QDir(m_folder.filePath("run"))
                                                .entryList({ ".mutter-Xwaylandauth.*" }, QDir::Files | QDir::Hidden);
                   if (lowest < 0 || keys.isEmpty())
                       return false;
                   m_x11Display = QStringLiteral(":%1").arg(lowest);
                   m_xauthority = m_folder.filePath("run/" + keys.first());
                   // Set in this process too, so the connection windowManagerName opens
                   // authenticates with that key.
                   qputenv("XAUTHORITY", m_xauthority.toLocal8Bit());
                   // A number the shell locked where another server answers fails this check, and
                   // the search is repeated.
                   return windowManagerName(m_x11Display) == "GNOME Shell";
               },
               timeoutMs)
        && m_shell.isRunning();
}

bool GnomeWaylandSession::startRemoteDesktop()
{
    QDBusConnection bus = QDBusConnection(m_busName);
    QDBusMessage create = QDBusMessage::createMethodCall(
        remoteDesktopService, "/org/gnome/Mutter/RemoteDesktop", remoteDesktopService, "CreateSession");
    // A blocking call with a timeout, so a stuck shell makes start() fail after callTimeoutMs
    // instead of hanging.
    const QDBusMessage created = bus.call(create, QDBus::Block, callTimeoutMs);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        return false;
    // The reply's object path names the session that notify() addresses.
    m_remoteSession = created.arguments().first().value<QDBusObjectPath>().path();
    return notify("Start", {});
}

bool GnomeWaylandSession::notify(const QString &method, const QVariantList &arguments)
{
    // Without a session (none created, or after stop()) nothing is sent.
    if (m_remoteSession.isEmpty())
        return false;
    QDBusMessage message
        = QDBusMessage::createMethodCall(remoteDesktopService, m_remoteSession, remoteSessionInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(m_busName).call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "remote desktop" << method << reply.errorMessage();
        return false;
    }
    return true;
}

bool GnomeWaylandSession::pressKeys(const QList<quint32> &keysyms)
{
    // All keys go down in order, then come up in reverse, as a chord such as a modifier and a
    // letter does.
    for (const quint32 keysym : keysyms) {
        if (!notify("NotifyKeyboardKeysym", { keysym, true }))
            return false;
    }
    for (auto key = keysyms.crbegin(); key != keysyms.crend(); ++key) {
        if (!notify("NotifyKeyboardKeysym", { *key, false }))
            return false;
    }
    return true;
}

bool GnomeWaylandSession::typeText(const QString &text)
{
    // Printable ASCII keysyms are the characters themselves.
    for (const QChar character : text) {
        // Example: 'a' is 0x61 and goes as keysym 0x61; a newline (0x0a) or any non-ASCII
        // character returns false, leaving the earlier characters typed.
        if (character.unicode() < 0x20 || character.unicode() > 0x7e || !pressKeys({ character.unicode() }))
            return false;
    }
    return true;
}

bool GnomeWaylandSession::overviewShown(bool *answered)
{
    // answered tells a reply of false from no reply at all, since both return false.
    if (answered)
        *answered = false;
    if (m_busName.isEmpty())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(shellService, "/org/gnome/Shell", propertiesInterface, "Get");
    get.setArguments({ QString(shellService), QStringLiteral("OverviewActive") });
    const QDBusMessage reply = QDBusConnection(m_busName).call(get, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    if (answered)
        *answered = true;
    // The property comes wrapped as a D-Bus variant inside the reply's argument.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

int GnomeWaylandSession::overviewShows() const
{
    // The watch is only ever an OverviewShows, set in start(); it is null before that and after
    // stop().
    const auto *shows = static_cast<const OverviewShows *>(m_overviewWatch.data());
    return shows ? shows->shows : 0;
}

bool GnomeWaylandSession::setOverviewShown(bool shown)
{
    QDBusMessage set = QDBusMessage::createMethodCall(shellService, "/org/gnome/Shell", propertiesInterface, "Set");
    set.setArguments(
        { QString(shellService), QStringLiteral("OverviewActive"), QVariant::fromValue(QDBusVariant(shown)) });
    // Only whether the call was accepted is returned; callers read the property back to see its
    // effect.
    return QDBusConnection(m_busName).call(set, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void GnomeWaylandSession::stop()
{
    // The remote session and the bus connection are closed before the shell is ended, while it can
    // still answer.
    if (!m_busName.isEmpty()) {
        if (!m_remoteSession.isEmpty())
            notify("Stop", {});
        QDBusConnection::disconnectFromBus(m_busName);
    }
    m_overviewWatch.reset();
    m_remoteSession.clear();
    m_busName.clear();
    // Xwayland leaves with the compositor it draws through.
    if (m_shell.isRunning())
        m_output += QString::fromLocal8Bit(m_shell.readAll());
    // The output was drained just before, so output() still shows it after the shell is gone.
    m_shell.stop(5000);
    m_sessionBus.stop();
    m_systemBus.stop();
    m_x11Display.clear();
}

WaylandPeerProgram::WaylandPeerProgram(GnomeWaylandSession *session)
    : m_session(session)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

bool WaylandPeerProgram::start(int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's DISPLAY is removed; the session's own comes in from environment().
    environment.remove("DISPLAY");
    for (const QString &entry : m_session->environment())
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    environment.insert("QT_QPA_PLATFORM", "wayland");
    // A runtime folder of its own; the shell is still reached, since WAYLAND_DISPLAY from
    // environment() is an absolute path to its socket.
    environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process.setProcessEnvironment(environment);
    if (!m_process.startProgram(QStringLiteral(TAVI_WAYLAND_PEER), {}))
        return false;
    // The program prints "platform wayland" once it runs on Wayland; its exit ends the wait as a
    // failure.
    return turnUntil([&] { return lines().contains("platform wayland") || !m_process.isRunning(); }, timeoutMs)
        && m_process.isRunning();
}

void WaylandPeerProgram::read()
{
    // Bytes after the last newline stay in m_partial until the rest of their line arrives.
    m_partial += m_process.readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

QStringList WaylandPeerProgram::lines()
{
    read();
    return m_lines;
}

QString WaylandPeerProgram::typed()
{
    QString text;
    for (const QString &line : lines()) {
        // Example: the lines "key a" and "key b" give "ab".
        if (line.startsWith("key "))
            text += line.mid(4);
    }
    return text;
}

bool WaylandPeerProgram::isActive()
{
    const QStringList all = lines();
    // The latest "active" or "inactive" line is the current state; when neither was seen, it
    // counts as inactive.
    for (auto line = all.crbegin(); line != all.crend(); ++line) {
        if (*line == "active" || *line == "inactive")
            return *line == "active";
    }
    return false;
}

#include "gnomewaylandsession.moc"
