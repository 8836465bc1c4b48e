#include "tests/support/xvfbdisplay.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMultiMap>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when the process has ended within the time (and is reaped).
bool waitForEnd(pid_t pid, int timeoutMs)
{
    const int64_t end = nowMs() + timeoutMs;
    for (;;) {
        const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD))
            return true;
        if (nowMs() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void endProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    if (!waitForEnd(pid, 3000)) {
        ::kill(pid, SIGKILL);
        waitForEnd(pid, 3000);
    }
}

// Everything the child needs is made before the fork (the environment's "NAME=value" entries too: putenv keeps
// the pointer); it dies with the test process.
pid_t spawn(
    std::vector<char *> &argv, const QByteArray &display, const QByteArrayList &environment = {}, int keepFd = -1)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
    if (keepFd >= 0)
        ::fcntl(keepFd, F_SETFD, 0);
    // The packaged configuration only, whatever the user running the tests has set up.
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    if (!display.isEmpty())
        ::setenv("DISPLAY", display.constData(), 1);
    for (const QByteArray &entry : environment)
        ::putenv(const_cast<char *>(entry.constData()));
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connectTo(const QString &name)
{
    if (name.isEmpty())
        return {};
    Connection connection(xcb_connect(name.toLocal8Bit().constData(), nullptr));
    if (connection && xcb_connection_has_error(connection.get()))
        connection.reset();
    return connection;
}

template<typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t *connection, xcb_atom_t value)
{
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr), &free);
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// The 32-bit items of a property (windows, atoms, cardinals).
QList<quint32> property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QList<quint32> values;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr),
        &free);
    if (!reply || reply->format != 32)
        return values;
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(items[i]);
    return values;
}

xcb_window_t firstRoot(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_window_t rootOf(xcb_connection_t *connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// XTEST's FakeInput, of which libxcb has no header on this system.
struct FakeInputRequest
{
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint8_t type;
    uint8_t detail;
    uint8_t pad0[2];
    uint32_t time;
    xcb_window_t root;
    uint8_t pad1[8];
    int16_t rootX;
    int16_t rootY;
    uint8_t pad2[7];
    uint8_t deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36, "XTEST FakeInput is 36 bytes");

xcb_extension_t xtestExtension = { "XTEST", 0 };

void fakeInput(xcb_connection_t *connection, uint8_t type, uint8_t detail, xcb_window_t root, int x, int y)
{
    static const xcb_protocol_request_t request = { 1, &xtestExtension, 2 /* FakeInput */, 1 };
    FakeInputRequest out {};
    out.type = type;
    out.detail = detail;
    out.root = root;
    out.rootX = int16_t(x);
    out.rootY = int16_t(y);
    struct iovec parts[3];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof(out);
    xcb_send_request(connection, 0, parts + 2, &request);
}

struct FakeEvent
{
    uint8_t type;
    uint8_t detail;
    int x;
    int y;
};

// A connection of its own to the display, with XTEST on it; none without.
Connection xtestConnection(const QString &name)
{
    Connection connection = connectTo(name);
    if (!connection)
        return connection;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection.get(), &xtestExtension);
    if (!xtest || !xtest->present)
        connection.reset();
    return connection;
}

// Sends the events through XTEST on a connection of its own; true once the server has taken them all.
bool sendFakeInput(const QString &name, std::initializer_list<FakeEvent> events)
{
    Connection connection = xtestConnection(name);
    if (!connection)
        return false;
    xcb_connection_t *c = connection.get();
    const xcb_window_t root = firstRoot(c);
    for (const FakeEvent &event : events)
        fakeInput(c, event.type, event.detail, root, event.x, event.y);
    // A round trip: the server has taken every event once it answers.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}
} // namespace

XvfbDisplay::WindowManager XvfbDisplay::managerFromEnvironment()
{
    const QByteArray name = qgetenv("TAVI_TEST_WM").trimmed().toLower();
    if (name.isEmpty() || name == "openbox")
        return WindowManager::Openbox;
    if (name == "xfwm4")
        return WindowManager::Xfwm4;
    if (name == "metacity")
        return WindowManager::Metacity;
    if (name == "xfce")
        return WindowManager::Xfce;
    if (name == "kwin")
        return WindowManager::Kwin;
    if (name == "mutter")
        return WindowManager::Mutter;
    return WindowManager::None;
}

bool XvfbDisplay::knownManagerInEnvironment()
{
    const QByteArray name = qgetenv("TAVI_TEST_WM").trimmed().toLower();
    return name.isEmpty() || name == "openbox" || name == "xfwm4" || name == "xfce" || name == "metacity"
        || name == "kwin" || name == "mutter" || name == "none";
}

QByteArray XvfbDisplay::managerName(WindowManager manager)
{
    switch (manager) {
    case WindowManager::Openbox:
        return "openbox";
    case WindowManager::Xfwm4:
        return "xfwm4";
    case WindowManager::Xfce:
        return "xfce";
    case WindowManager::Metacity:
        return "metacity";
    case WindowManager::Kwin:
        return "kwin";
    case WindowManager::Mutter:
        return "mutter";
    case WindowManager::None:
        break;
    }
    return "none";
}

QSize XvfbDisplay::screenFromEnvironment(const QSize &fallback)
{
    const QList<QByteArray> parts = qgetenv("TAVI_TEST_SCREEN").trimmed().toLower().split('x');
    if (parts.size() != 2)
        return fallback;
    bool wide = false;
    bool high = false;
    const QSize size(parts.at(0).toInt(&wide), parts.at(1).toInt(&high));
    return wide && high && size.width() >= 640 && size.height() >= 480 ? size : fallback;
}

XvfbDisplay::XvfbDisplay(WindowManager manager)
    : m_manager(manager)
{ }

XvfbDisplay::~XvfbDisplay()
{
    stop();
}

bool XvfbDisplay::start(int width, int height, int timeoutMs)
{
    return start(QList<QSize> { QSize(width, height) }, timeoutMs);
}

bool XvfbDisplay::start(const QList<QSize> &screens, int timeoutMs)
{
    stop();
    if (screens.isEmpty())
        return false;
    const int64_t end = nowMs() + timeoutMs;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // The write end stays open across exec: Xvfb writes the display number it took to it.
    ::fcntl(fds[1], F_SETFD, 0);
    const QByteArray fd = QByteArray::number(fds[1]);
    QList<QByteArray> arguments { "Xvfb", "-displayfd", fd };
    for (int i = 0; i < screens.size(); ++i) {
        const QSize &size = screens.at(i);
        arguments << "-screen" << QByteArray::number(i)
                  << QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    }
    arguments << "-nolisten"
              << "tcp"
              << "-noreset";
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = spawn(argv, QByteArray());
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    ::close(fds[1]);
    m_pid = pid;
    QByteArray number;
    bool done = false;
    while (!done && nowMs() < end) {
        pollfd readable { fds[0], POLLIN, 0 };
        const int ready = ::poll(&readable, 1, int(qMax<int64_t>(1, end - nowMs())));
        if (ready <= 0)
            continue;
        char buffer[32];
        const ssize_t count = ::read(fds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break; // the server ended
        number.append(buffer, int(count));
        done = number.contains('\n');
    }
    ::close(fds[0]);
    number = number.trimmed();
    if (!done || number.isEmpty()) {
        stop();
        return false;
    }
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
    m_screenCount = screens.size();
    if (m_manager == WindowManager::None)
        return true;
    for (int screen = 0; screen < m_screenCount; ++screen) {
        if (!startWindowManager(screen, int(qMax<int64_t>(1, end - nowMs())))) {
            stop();
            return false;
        }
    }
    if (m_manager == WindowManager::Xfce && !startPanel(int(qMax<int64_t>(1, end - nowMs())))) {
        stop();
        return false;
    }
    m_watchingManagers = true;
    m_managerWatch = std::thread([this] { watchManagers(); });
    return true;
}

void XvfbDisplay::watchManagers()
{
    while (m_watchingManagers.load()) {
        restartEndedManagers();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void XvfbDisplay::restartEndedManagers()
{
    std::vector<std::pair<ManagerStart, int>> ended;
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        for (int i = m_managerPids.size() - 1; i >= 0; --i) {
            int status = 0;
            // A manager paused on purpose is stopped, not ended: waitpid does not report it without WUNTRACED.
            if (::waitpid(m_managerPids[i], &status, WNOHANG) != m_managerPids[i])
                continue;
            // Reaped here: its number may soon be another process's, and is signalled no more.
            ended.emplace_back(m_managerStarts[size_t(i)], status);
            m_managerPids.removeAt(i);
            m_managerStarts.erase(m_managerStarts.begin() + i);
        }
    }
    for (auto &[start, status] : ended) {
        // One whose screen another manages still (xfwm4 started for a second screen, which its first instance
        // manages already, ends with status 1) is left ended. Otherwise the screen lost its manager (metacity ends
        // with status 1 on an X error too): started again, a few times at most, so that a manager that cannot live
        // on this display is not spawned in a loop. The server forgets the ended one's windows a moment after.
        bool unmanaged = false;
        for (int look = 0; look < 50 && !unmanaged && m_watchingManagers.load(); ++look) {
            unmanaged = !windowManagerReady(start.screen);
            if (!unmanaged)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_t pid = -1;
        if (unmanaged && start.restarts < maxManagerRestarts && m_watchingManagers.load()) {
            pid = spawnManager(start);
            if (pid > 0)
                ++start.restarts;
        }
        // Written straight to the standard error: this thread is not the test's, and QtTest's log is not for it.
        const QByteArray line = "the window manager " + start.arguments.value(0) + " on " + start.display + " ended ("
            + (WIFSIGNALED(status) ? "signal " + QByteArray::number(WTERMSIG(status))
                                   : "exit " + QByteArray::number(WEXITSTATUS(status)))
            + "); " + (pid > 0 ? "started again" : unmanaged ? "not started again" : "the screen has another") + "\n";
        if (::write(STDERR_FILENO, line.constData(), size_t(line.size())) < 0) {
            // nothing more to tell it with
        }
        if (pid > 0) {
            std::lock_guard<std::mutex> lock(m_managerMutex);
            m_managerPids.append(pid);
            m_managerStarts.push_back(start);
        }
    }
}

pid_t XvfbDisplay::spawnManager(ManagerStart &start)
{
    std::vector<char *> argv;
    for (QByteArray &argument : start.arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return spawn(argv, start.display, start.environment);
}

bool XvfbDisplay::startSessionBus(int timeoutMs)
{
    if (m_busPid > 0)
        return true;
    const int64_t end = nowMs() + timeoutMs;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    QList<QByteArray> arguments { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
        "--print-address=" + QByteArray::number(fds[1]) };
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The settings daemon the bus starts for the panel reads the panel's own configuration.
    QByteArrayList environment;
    if (m_manager == WindowManager::Xfce) {
        if (!writePanelConfiguration()) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        environment.append("XDG_CONFIG_HOME=" + m_configHome);
    }
    // The shortcut daemon the bus starts for kwin takes the keys on this display, a Qt program on X11 too.
    if (m_manager == WindowManager::Kwin)
        environment << "DISPLAY=" + m_name.toLocal8Bit() << "QT_QPA_PLATFORM=xcb" << "QT_SCALE_FACTOR=1";
    const pid_t pid = spawn(argv, QByteArray(), environment, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    m_busPid = pid;
    QByteArray address;
    while (!address.contains('\n') && nowMs() < end) {
        pollfd readable { fds[0], POLLIN, 0 };
        if (::poll(&readable, 1, int(qMax<int64_t>(1, end - nowMs()))) <= 0)
            continue;
        char buffer[256];
        const ssize_t count = ::read(fds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break; // the bus ended
        address.append(buffer, int(count));
    }
    ::close(fds[0]);
    m_busAddress = address.trimmed();
    return address.contains('\n') && !m_busAddress.isEmpty();
}

bool XvfbDisplay::startWindowManager(int screen, int timeoutMs)
{
    const int64_t end = nowMs() + timeoutMs;
    const QByteArray display = m_name.toLocal8Bit() + '.' + QByteArray::number(screen);
    QList<QByteArray> arguments;
    QByteArrayList environment;
    if (m_manager == WindowManager::Xfwm4 || m_manager == WindowManager::Xfce) {
        // xfwm4 ends at once without its settings daemon, which it reaches over the session bus: one of its own,
        // that goes with the display. Without a compositor, as on a plain X server; no accessibility bus.
        if (!startSessionBus(timeoutMs))
            return false;
        arguments = { "xfwm4", "--compositor=off", "--sm-client-disable" };
        environment = { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "NO_AT_BRIDGE=1", "GTK_A11Y=none" };
    } else if (m_manager == WindowManager::Metacity) {
        // GNOME's habits (focus-stealing prevention, transients kept above their parents) without a session: its
        // settings come from GSettings' memory backend, with a bus of its own as xfwm4's.
        if (!startSessionBus(timeoutMs))
            return false;
        arguments = { "metacity", "--sm-disable", "--no-composite" };
        environment = { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1",
            "GTK_A11Y=none" };
    } else if (m_manager == WindowManager::Mutter) {
        // The GNOME desktop's own on X11: metacity's habits, its settings likewise from memory.
        if (!startSessionBus(timeoutMs))
            return false;
        arguments = { "mutter", "--x11", "--sm-disable" };
        environment = { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1",
            "GTK_A11Y=none" };
    } else if (m_manager == WindowManager::Kwin) {
        // KDE's, as packaged: a Qt program (on X11 whatever the tests' own platform), its global shortcuts (Alt+Tab)
        // through the kglobalaccel the bus starts for it. Compositing off, as xfwm4's.
        if (!startSessionBus(timeoutMs))
            return false;
        arguments = { "kwin_x11" };
        environment = { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "QT_QPA_PLATFORM=xcb", "KWIN_COMPOSE=N",
            "QT_SCALE_FACTOR=1", "QT_AUTO_SCREEN_SCALE_FACTOR=0", "NO_AT_BRIDGE=1" };
    } else {
        arguments = { "openbox", "--sm-disable" };
    }
    ManagerStart start { screen, display, arguments, environment };
    const pid_t pid = spawnManager(start);
    if (pid < 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        m_managerPids.append(pid);
        m_managerStarts.push_back(start);
    }
    // The manager has the screen once it names its check window on the root and that window names itself.
    while (nowMs() < end) {
        if (windowManagerReady(screen))
            return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            std::lock_guard<std::mutex> lock(m_managerMutex);
            m_managerPids.removeLast();
            m_managerStarts.pop_back();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

namespace {
// One panel along the bottom of the screen, with the applications menu and the task list, on every start: without a
// configuration of its own the panel asks on its first start which one to take.
const char *const panelConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="33"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="applicationsmenu"/>
    <property name="plugin-2" type="string" value="tasklist"/>
  </property>
</channel>
)";
} // namespace

bool XvfbDisplay::writePanelConfiguration()
{
    if (!m_configHome.isEmpty())
        return true;
    char folder[] = "/tmp/tavi-xfce-XXXXXX";
    if (!::mkdtemp(folder))
        return false;
    m_configHome = folder;
    const QString channels = QString::fromLocal8Bit(m_configHome) + "/xfce4/xfconf/xfce-perchannel-xml";
    if (!QDir().mkpath(channels))
        return false;
    QFile file(channels + "/xfce4-panel.xml");
    return file.open(QIODevice::WriteOnly) && file.write(panelConfiguration) > 0;
}

bool XvfbDisplay::startPanel(int timeoutMs)
{
    const int64_t end = nowMs() + timeoutMs;
    if (!writePanelConfiguration())
        return false;
    QList<QByteArray> arguments { "xfce4-panel", "--sm-client-disable" };
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = spawn(argv, m_name.toLocal8Bit() + ".0",
        { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "XDG_CONFIG_HOME=" + m_configHome, "NO_AT_BRIDGE=1",
            "GTK_A11Y=none" });
    if (pid < 0)
        return false;
    m_panelPid = pid;
    // In place once the manager keeps its strip from the windows.
    while (nowMs() < end) {
        const QRect area = workArea();
        if (area.isValid() && area.height() < screenSize().height())
            return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            m_panelPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

QSize XvfbDisplay::screenSize() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

QRect XvfbDisplay::workArea() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    xcb_connection_t *c = connection.get();
    const QList<quint32> area = property32(c, firstRoot(c), atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    if (area.size() >= 4)
        return QRect(int(area.at(0)), int(area.at(1)), int(area.at(2)), int(area.at(3)));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

bool XvfbDisplay::setFontResolution(int dpi) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return false;
    xcb_connection_t *c = connection.get();
    const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(dpi) + "\n";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, firstRoot(c), atom(c, "RESOURCE_MANAGER"), XCB_ATOM_STRING, 8,
        uint32_t(resources.size()), resources.constData());
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}

bool XvfbDisplay::addBottomPanel(int height, int timeoutMs)
{
    if (m_panelConnection || m_manager == WindowManager::None)
        return false;
    xcb_connection_t *c = xcb_connect(m_name.toLocal8Bit().constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    m_panelConnection = c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels;
    const int top = screen->height_in_pixels - height;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { screen->white_pixel };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, int16_t(top), uint16_t(width), uint16_t(height),
        0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const uint32_t strut[] = { 0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1) };
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    // Placed by the program, of its own size (WM_NORMAL_HINTS: USPosition, USSize, PMinSize, PMaxSize).
    uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 16 | 32;
    hints[1] = 0;
    hints[2] = uint32_t(top);
    hints[3] = hints[5] = hints[7] = uint32_t(width);
    hints[4] = hints[6] = hints[8] = uint32_t(height);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const int64_t end = nowMs() + timeoutMs;
    // A manager still settling after its start may miss the map: mapped again until the work area shows it.
    while (nowMs() < end) {
        xcb_unmap_window(c, window);
        xcb_map_window(c, window);
        xcb_flush(c);
        const int64_t retry = std::min(end, nowMs() + 2000);
        while (nowMs() < retry) {
            const QRect area = workArea();
            if (area.isValid() && area.bottom() < top)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

QImage XvfbDisplay::grab(const QRect &area) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const QRect rect = area.isNull() ? whole : area.intersected(whole);
    if (rect.isEmpty() || screen->root_depth != 24)
        return {};
    QImage image(rect.size(), QImage::Format_RGB32);
    // In bands: one reply holds at most what the server's request length allows.
    const int band = qMax(1, int(4u * 1024 * 1024 / (4u * uint(rect.width()))));
    for (int top = 0; top < rect.height(); top += band) {
        const int rows = qMin(band, rect.height() - top);
        Reply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()), int16_t(rect.y() + top),
                    uint16_t(rect.width()), uint16_t(rows), ~0u),
                nullptr),
            &free);
        if (!reply || xcb_get_image_data_length(reply.get()) < rect.width() * rows * 4)
            return {};
        const uint8_t *data = xcb_get_image_data(reply.get());
        for (int row = 0; row < rows; ++row)
            memcpy(image.scanLine(top + row), data + row * rect.width() * 4, size_t(rect.width()) * 4);
    }
    return image;
}

bool XvfbDisplay::windowManagerReady(int screen) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return false;
    const xcb_window_t root = rootOf(connection.get(), screen);
    if (root == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t check = atom(connection.get(), "_NET_SUPPORTING_WM_CHECK");
    const QList<quint32> rootCheck = property32(connection.get(), root, check, XCB_ATOM_WINDOW);
    if (rootCheck.isEmpty() || rootCheck.first() == 0)
        return false;
    const QList<quint32> ownCheck = property32(connection.get(), rootCheck.first(), check, XCB_ATOM_WINDOW);
    return !ownCheck.isEmpty() && ownCheck.first() == rootCheck.first();
}

bool XvfbDisplay::pauseWindowManager()
{
    std::lock_guard<std::mutex> lock(m_managerMutex);
    if (m_managerPids.isEmpty())
        return false;
    for (pid_t pid : qAsConst(m_managerPids)) {
        if (::kill(pid, SIGSTOP) != 0)
            return false;
    }
    // Stopped once the kernel says so: a signal is delivered on the process's next scheduling, not at the call.
    for (pid_t pid : qAsConst(m_managerPids)) {
        const int64_t end = nowMs() + 5000;
        for (;;) {
            QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
            if (status.open(QIODevice::ReadOnly)) {
                const QByteArray stat = status.readAll();
                const int close = stat.lastIndexOf(')');
                if (close > 0 && close + 2 < stat.size() && stat.at(close + 2) == 'T')
                    break;
            }
            if (nowMs() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    m_managerPaused = true;
    return true;
}

bool XvfbDisplay::resumeWindowManager()
{
    std::lock_guard<std::mutex> lock(m_managerMutex);
    bool ok = !m_managerPids.isEmpty();
    for (pid_t pid : qAsConst(m_managerPids))
        ok = ::kill(pid, SIGCONT) == 0 && ok;
    m_managerPaused = false;
    return ok;
}

bool XvfbDisplay::keyboardHeld() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return false;
    xcb_connection_t *c = connection.get();
    // A grab of its own, let go at once, is refused while another client holds the keyboard.
    Reply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(c,
                                              xcb_grab_keyboard(c, 0, rootOf(c, 0), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                              nullptr),
        &free);
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

bool XvfbDisplay::isMapped(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windowId), nullptr), &free);
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

QList<quint32> XvfbDisplay::clientList() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    xcb_connection_t *c = connection.get();
    return property32(c, firstRoot(c), atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

void XvfbDisplay::stop()
{
    m_watchingManagers = false;
    if (m_managerWatch.joinable())
        m_managerWatch.join();
    if (m_panelConnection) {
        xcb_disconnect(m_panelConnection);
        m_panelConnection = nullptr;
    }
    // A stopped manager would not see the end it is sent.
    if (m_managerPaused)
        resumeWindowManager();
    // The managers first: they leave on their own once the server goes, but not always quietly.
    if (m_panelPid > 0)
        endProcess(m_panelPid);
    m_panelPid = -1;
    for (pid_t pid : qAsConst(m_managerPids))
        endProcess(pid);
    m_managerPids.clear();
    m_managerStarts.clear();
    // The settings daemon it started leaves with it.
    if (m_busPid > 0)
        endProcess(m_busPid);
    m_busPid = -1;
    m_busAddress.clear();
    if (!m_configHome.isEmpty())
        QDir(QString::fromLocal8Bit(m_configHome)).removeRecursively();
    m_configHome.clear();
    if (m_pid <= 0)
        return;
    endProcess(m_pid);
    m_pid = -1;
    m_screenCount = 0;
    m_name.clear();
}

QRect XvfbDisplay::clientGeometry(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return {};
    xcb_connection_t *c = connection.get();
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, windowId), nullptr), &free);
    if (!geometry)
        return {};
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windowId, geometry->root, 0, 0), nullptr),
        &free);
    if (!origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QRect XvfbDisplay::frameGeometry(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return {};
    xcb_connection_t *c = connection.get();
    // Up to the child of the root: the manager's frame, or the window itself when it has none.
    xcb_window_t top = windowId;
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &free);
        if (!tree)
            return {};
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        top = tree->parent;
    }
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr), &free);
    if (!geometry)
        return {};
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

QList<quint32> XvfbDisplay::stackingOrder() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_window_t root = firstRoot(c);
    // The server's own order of the root's children, each managed window by the frame around it: the managers'
    // lists lag (xfwm4 names no stacking at all while it has a single window).
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &free);
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    QList<xcb_window_t> tops;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        tops.append(children[i]);
    QMultiMap<int, quint32> byPlace;
    for (quint32 client : property32(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        xcb_window_t top = client;
        for (int depth = 0; depth < 16; ++depth) {
            Reply<xcb_query_tree_reply_t> up(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &free);
            if (!up || up->parent == root || up->parent == XCB_WINDOW_NONE)
                break;
            top = up->parent;
        }
        const int place = tops.indexOf(top);
        if (place >= 0)
            byPlace.insert(place, client);
    }
    return byPlace.values();
}

bool XvfbDisplay::isAbove(quint32 upper, quint32 lower) const
{
    const QList<quint32> order = stackingOrder();
    const int upperIndex = order.indexOf(upper);
    const int lowerIndex = order.indexOf(lower);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

quint32 XvfbDisplay::activeWindow() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return 0;
    xcb_connection_t *c = connection.get();
    const QList<quint32> active = property32(c, firstRoot(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

quint32 XvfbDisplay::transientFor(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return 0;
    const QList<quint32> owner = property32(connection.get(), windowId, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return owner.isEmpty() ? 0 : owner.first();
}

QByteArrayList XvfbDisplay::windowStates(quint32 windowId) const
{
    QByteArrayList states;
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return states;
    xcb_connection_t *c = connection.get();
    for (quint32 value : property32(c, windowId, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM))
        states.append(atomName(c, value).toLatin1());
    return states;
}

namespace {
// The windows a click at the point goes through: the root, then each level's topmost child there, down to the
// deepest. False when the server gives no answer on the way (the walk so far is left in windows).
bool windowsAtPoint(xcb_connection_t *c, const QPoint &rootPoint, std::vector<xcb_window_t> *windows)
{
    const xcb_window_t root = firstRoot(c);
    windows->assign(1, root);
    for (int depth = 0; depth < 64; ++depth) {
        Reply<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(c,
                xcb_translate_coordinates(c, root, windows->back(), int16_t(rootPoint.x()), int16_t(rootPoint.y())),
                nullptr),
            &free);
        if (!reply)
            return false;
        if (reply->child == XCB_WINDOW_NONE)
            break;
        windows->push_back(reply->child);
    }
    return true;
}
} // namespace

bool XvfbDisplay::receivesClickAt(quint32 windowId, const QPoint &rootPoint) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    std::vector<xcb_window_t> windows;
    if (!windowsAtPoint(connection.get(), rootPoint, &windows))
        return false;
    return std::find(windows.begin(), windows.end(), windowId) != windows.end();
}

QString XvfbDisplay::describeWindowsAt(const QPoint &rootPoint) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return QStringLiteral("(the display cannot be reached)");
    xcb_connection_t *c = connection.get();
    const auto text = [c](xcb_window_t window, xcb_atom_t name) {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_ATOM_ANY, 0, 256), nullptr), &free);
        if (!reply || reply->format != 8)
            return QString();
        const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get()));
        return QString::fromUtf8(bytes).replace(QChar('\0'), QChar(' ')).trimmed();
    };
    std::vector<xcb_window_t> windows;
    windowsAtPoint(c, rootPoint, &windows);
    QStringList chain;
    for (size_t i = 1; i < windows.size(); ++i) {
        const xcb_window_t window = windows[i];
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
        QString item = QStringLiteral("0x%1").arg(window, 0, 16);
        const QString wmClass = text(window, XCB_ATOM_WM_CLASS);
        const QString wmName = text(window, atom(c, "_NET_WM_NAME"));
        if (!wmClass.isEmpty())
            item += QStringLiteral(" [%1]").arg(wmClass);
        if (!wmName.isEmpty())
            item += QStringLiteral(" \"%1\"").arg(wmName);
        if (geometry)
            item += QStringLiteral(" %1x%2+%3+%4").arg(geometry->width).arg(geometry->height).arg(geometry->x).arg(geometry->y);
        chain.append(item);
    }
    return chain.isEmpty() ? QStringLiteral("the root window") : chain.join(QStringLiteral(" > "));
}

bool XvfbDisplay::clickAt(const QPoint &rootPoint) const
{
    return sendFakeInput(m_name,
        { { XCB_MOTION_NOTIFY, 0, rootPoint.x(), rootPoint.y() }, { XCB_BUTTON_PRESS, 1, 0, 0 },
            { XCB_BUTTON_RELEASE, 1, 0, 0 } });
}

bool XvfbDisplay::pressButton() const
{
    return sendFakeInput(m_name, { { XCB_BUTTON_PRESS, 1, 0, 0 } });
}

bool XvfbDisplay::releaseButton() const
{
    return sendFakeInput(m_name, { { XCB_BUTTON_RELEASE, 1, 0, 0 } });
}

bool XvfbDisplay::scrollAt(const QPoint &rootPoint, int steps) const
{
    if (!sendFakeInput(m_name, { { XCB_MOTION_NOTIFY, 0, rootPoint.x(), rootPoint.y() } }))
        return false;
    const uint8_t button = steps > 0 ? 5 : 4;
    for (int i = 0; i < qAbs(steps); ++i) {
        if (!sendFakeInput(m_name, { { XCB_BUTTON_PRESS, button, 0, 0 }, { XCB_BUTTON_RELEASE, button, 0, 0 } }))
            return false;
    }
    return true;
}

bool XvfbDisplay::doubleClickAt(const QPoint &rootPoint) const
{
    return sendFakeInput(m_name,
        { { XCB_MOTION_NOTIFY, 0, rootPoint.x(), rootPoint.y() }, { XCB_BUTTON_PRESS, 1, 0, 0 },
            { XCB_BUTTON_RELEASE, 1, 0, 0 }, { XCB_BUTTON_PRESS, 1, 0, 0 }, { XCB_BUTTON_RELEASE, 1, 0, 0 } });
}

namespace {
constexpr quint32 shiftKeysym = 0xffe1;

// The key that types the keysym, and whether it takes Shift; key 0 when the keyboard has none.
QPair<uint8_t, bool> keyFor(xcb_connection_t *c, quint32 keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, uint8_t(first), uint8_t(count)), nullptr), &free);
    if (!map)
        return { 0, false };
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    for (int column = 0; column < qMin(perKey, 2); ++column) {
        for (int key = 0; key < count; ++key) {
            if (symbols[key * perKey + column] == keysym)
                return { uint8_t(first + key), column == 1 };
        }
    }
    return { 0, false };
}

// Sends the keys down in order and up in the other, each with Shift around it where needed.
bool sendKeys(const QString &display, const QList<QList<quint32>> &chords)
{
    Connection connection = xtestConnection(display);
    if (!connection)
        return false;
    xcb_connection_t *c = connection.get();
    const xcb_window_t root = firstRoot(c);
    const uint8_t shift = keyFor(c, shiftKeysym).first;
    for (const QList<quint32> &chord : chords) {
        QList<uint8_t> down;
        for (quint32 keysym : chord) {
            const QPair<uint8_t, bool> key = keyFor(c, keysym);
            if (key.first == 0)
                return false;
            if (key.second && shift != 0) {
                fakeInput(c, XCB_KEY_PRESS, shift, root, 0, 0);
                down.append(shift);
            }
            fakeInput(c, XCB_KEY_PRESS, key.first, root, 0, 0);
            down.append(key.first);
        }
        for (int i = down.size() - 1; i >= 0; --i)
            fakeInput(c, XCB_KEY_RELEASE, down.at(i), root, 0, 0);
    }
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}
} // namespace

bool XvfbDisplay::typeText(const QString &text) const
{
    QList<QList<quint32>> chords;
    for (const QChar character : text) {
        if (character.unicode() < 0x20 || character.unicode() > 0x7e)
            return false;
        chords.append({ quint32(character.unicode()) });
    }
    return sendKeys(m_name, chords);
}

bool XvfbDisplay::pressKeys(const QList<quint32> &keysyms) const
{
    return sendKeys(m_name, { keysyms });
}

bool XvfbDisplay::movePointerTo(const QPoint &rootPoint) const
{
    return sendFakeInput(m_name, { { XCB_MOTION_NOTIFY, 0, rootPoint.x(), rootPoint.y() } });
}

bool XvfbDisplay::clickWherePointerRests() const
{
    return sendFakeInput(m_name, { { XCB_BUTTON_PRESS, 1, 0, 0 }, { XCB_BUTTON_RELEASE, 1, 0, 0 } });
}

bool XvfbDisplay::pointerRestsIn(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    // Down the server's own record of the pointer's window, level by level.
    xcb_window_t window = firstRoot(c);
    for (int depth = 0; depth < 64; ++depth) {
        if (window == windowId)
            return true;
        Reply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr), &free);
        if (!reply || reply->child == XCB_WINDOW_NONE)
            return false;
        window = reply->child;
    }
    return false;
}

bool XvfbDisplay::closeWindow(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return false;
    xcb_connection_t *c = connection.get();
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = windowId;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, windowId, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // A round trip: the server has passed the message on once it answers.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}

namespace {
// A request to the window manager about a window, as a pager or a task bar sends it to the root; true once the
// server has passed it on.
bool askWindowManager(xcb_connection_t *c, quint32 windowId, const char *type, std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = windowId;
    event.type = atom(c, type);
    int i = 0;
    for (quint32 value : data)
        event.data.data32[i++] = value;
    xcb_send_event(c, 0, firstRoot(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}
} // namespace

bool XvfbDisplay::requestActivation(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    // 2: from a pager or a task bar, the user's own request.
    return askWindowManager(connection.get(), windowId, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
}

bool XvfbDisplay::focusWindow(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    xcb_generic_error_t *error
        = xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, windowId, XCB_CURRENT_TIME));
    const bool focused = !error;
    free(error);
    return focused;
}

bool XvfbDisplay::requestClose(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    return askWindowManager(connection.get(), windowId, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
}

bool XvfbDisplay::requestSize(quint32 windowId, const QSize &size) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    const uint32_t values[] = { uint32_t(qMax(1, size.width())), uint32_t(qMax(1, size.height())) };
    xcb_configure_window(c, windowId, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // A round trip: the server has passed the request on once it answers.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}
