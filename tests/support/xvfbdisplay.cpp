/*
 * Runs a disposable X display for tests and drives it over XCB. start() launches Xvfb with one X
 * screen per size; startMonitors() launches Xorg with the dummy driver, one screen holding several
 * monitors. Both learn the display number through -displayfd. startDesktop() then adds the chosen
 * window manager on each screen, the Xfce panel, a session bus, GTK settings or fcitx5, and a
 * watcher thread that restarts managers that die. Each query and each input opens a short-lived
 * XCB connection of its own; XTEST and Xinerama requests are built by hand, and stop() tears
 * everything down in order.
 */
#include "tests/support/xvfbdisplay.h"

#include "tests/support/childprocess.h"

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
    // Uses the steady clock, so changes to the wall clock do not move deadlines.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when the process has ended within the time (and is reaped).
bool waitForEnd(pid_t pid, int timeoutMs)
{
    const int64_t end = nowMs() + timeoutMs;
    for (;;) {
        const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
        // ECHILD means the process is no longer a child this one can wait for (already reaped),
        // which counts as ended.
        if (result == pid || (result < 0 && errno == ECHILD))
            return true;
        if (nowMs() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Sends SIGTERM and allows 3 s, then SIGKILL and up to 3 s more; the process is reaped if it ends
// within that time.
void endProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    if (!waitForEnd(pid, 3000)) {
        ::kill(pid, SIGKILL);
        waitForEnd(pid, 3000);
    }
}

// exec's argument vector over the given arguments, which must outlive it.
std::vector<char *> argvOf(QList<QByteArray> &arguments)
{
    // The pointers go into each QByteArray's buffer, so the list must stay unchanged and alive
    // while argv is used; the trailing null ends the vector, as exec requires.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// A folder of the display's own under /tmp (PATTERN ends in XXXXXX), made at the first call.
bool makeFolderOnce(QByteArray &folder, QByteArray pattern)
{
    // Later calls keep the folder already made, so several setup steps share one folder.
    if (!folder.isEmpty())
        return true;
    // mkdtemp rewrites the XXXXXX of this copy in place; the caller's pattern is untouched.
    if (!::mkdtemp(pattern.data()))
        return false;
    folder = pattern;
    return true;
}

// Everything the child needs is made before the fork (the environment's "NAME=value" entries too: putenv keeps
// the pointer); it dies with the test process.
pid_t spawn(
    std::vector<char *> &argv, const QByteArray &display, const QByteArrayList &environment = {}, int keepFd = -1)
{
    const pid_t parent = ::getpid();
    // A failed fork returns -1 here, and every caller checks for pid < 0.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect; in that case the child exits instead of
    // living on without the death signal.
    if (::getppid() != parent)
        ::_exit(127);
    // The child's standard streams go to /dev/null, so a tool's output does not mix into the
    // test's log.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
    // The pipes are made close-on-exec; here, in the child only, the flag is cleared on the
    // descriptor given, so that descriptor survives exec.
    if (keepFd >= 0)
        ::fcntl(keepFd, F_SETFD, 0);
    // The packaged configuration only, whatever the user running the tests has set up.
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    if (!display.isEmpty())
        ::setenv("DISPLAY", display.constData(), 1);
    // putenv keeps the pointer, not a copy, so the entries must live until exec; they belong to
    // the caller's list, which is still alive in the child.
    for (const QByteArray &entry : environment)
        ::putenv(const_cast<char *>(entry.constData()));
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

struct Disconnect
{
    // Lets a Connection close its XCB connection on every return path.
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connectTo(const QString &name)
{
    // An empty name (no display running) gives no connection at all.
    if (name.isEmpty())
        return {};
    Connection connection(xcb_connect(name.toLocal8Bit().constData(), nullptr));
    // xcb_connect returns an object even on failure; one in error is dropped, so callers see null.
    if (connection && xcb_connection_has_error(connection.get()))
        connection.reset();
    return connection;
}

template<typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so a name the server does not know yet is created instead of returning
    // none.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
        &free);
    // XCB_ATOM_NONE when the server gave no reply.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t *connection, xcb_atom_t value)
{
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr), &free);
    if (!reply)
        return {};
    // Atom names in the reply are Latin-1 and not null-terminated, so the explicit length is used.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// The 32-bit items of a property (windows, atoms, cardinals).
QList<quint32> property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QList<quint32> values;
    // Reads at most 4096 items from offset 0. A property of another type comes back with no value,
    // so it yields no items.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr),
        &free);
    // A property stored in 8- or 16-bit items is not read as 32-bit ones.
    if (!reply || reply->format != 32)
        return values;
    const auto *items = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, 4 per item here.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(items[i]);
    return values;
}

xcb_window_t firstRoot(xcb_connection_t *connection)
{
    // Screen 0's root, the first in the setup's list.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_window_t rootOf(xcb_connection_t *connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A screen number past the last one empties the iterator, and the result is XCB_WINDOW_NONE.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// XTEST's FakeInput, of which libxcb has no header on this system.
struct FakeInputRequest
{
    // xcb_send_request fills in the header (opcodes and length) from the extension and the
    // request's size.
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
// 36 bytes is 9 four-byte units, the length the server expects for this request.
static_assert(sizeof(FakeInputRequest) == 36, "XTEST FakeInput is 36 bytes");

// Looked up by name; libxcb caches the server's opcode for it on first use.
xcb_extension_t xtestExtension = { "XTEST", 0 };

void fakeInput(xcb_connection_t *connection, uint8_t type, uint8_t detail, xcb_window_t root, int x, int y)
{
    // One part, XTEST's minor opcode 2, and isvoid 1: the request has no reply, so nothing waits
    // for one here.
    static const xcb_protocol_request_t request = { 1, &xtestExtension, 2 /* FakeInput */, 1 };
    FakeInputRequest out {};
    out.type = type;
    out.detail = detail;
    out.root = root;
    out.rootX = int16_t(x);
    out.rootY = int16_t(y);
    // xcb_send_request needs two spare iovec slots before the ones it is given, for its own
    // header; hence three slots and parts + 2.
    struct iovec parts[3];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof(out);
    // Only queued in XCB's buffer; the caller's round trip sends and settles it.
    xcb_send_request(connection, 0, parts + 2, &request);
}

// One XTEST event: type is an X event code (motion, button or key), detail is the button or key,
// and x and y count only for motion.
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
    // XTEST is checked once on this connection; a display without it gives no connection, rather
    // than requests the server would reject.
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
    // Events are aimed at screen 0's root, and motion coordinates are taken relative to it.
    const xcb_window_t root = firstRoot(c);
    for (const FakeEvent &event : events)
        fakeInput(c, event.type, event.detail, root, event.x, event.y);
    // A round trip: the server has taken every event once it answers.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    // Also false when the connection broke on the way.
    return sync != nullptr && !xcb_connection_has_error(c);
}
} // namespace

namespace {
// XINERAMA's QueryScreens, of which libxcb has no header on this system either.
struct QueryScreensRequest
{
    // Only the 4-byte header, all filled in by xcb_send_request, because QueryScreens takes no
    // arguments.
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
};
struct QueryScreensReply
{
    // The fixed 32-byte reply; the ScreenInfo entries follow it, and length counts them in 4-byte
    // units.
    uint8_t responseType;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;
    uint32_t number;
    uint8_t pad1[20];
};
struct ScreenInfo
{
    // One monitor's rectangle, 8 bytes on the wire.
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};
static_assert(sizeof(QueryScreensReply) == 32 && sizeof(ScreenInfo) == 8, "XINERAMA's wire sizes");

xcb_extension_t xineramaExtension = { "XINERAMA", 0 };

// A tool of the X distribution run against the display to its end; true when it ended well.
bool runTool(const QList<QByteArray> &arguments, const QString &display, int timeoutMs)
{
    // A copy, because argv points into the buffers and the caller's list is const.
    QList<QByteArray> copy = arguments;
    std::vector<char *> argv;
    for (QByteArray &argument : copy)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // spawn sends the tool's output to /dev/null.
    const pid_t pid = spawn(argv, display.toLocal8Bit());
    if (pid < 0)
        return false;
    const int64_t end = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        // The status is checked only for how the run ended: a signal or a non-zero exit counts as
        // failure.
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // A wait error or the end of the time ends the tool, so it does not linger on the display.
        if (result < 0 || nowMs() >= end) {
            endProcess(pid);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
} // namespace

QList<QSize> XvfbDisplay::monitorsFromEnvironment(const QSize &fallback)
{
    // Sizes are joined by '+': "1920x1080+1280x1024" gives two monitors. An unset variable splits
    // into one empty part, which falls back.
    const QList<QByteArray> names = qgetenv("TAVI_TEST_SCREEN").trimmed().toLower().split('+');
    QList<QSize> monitors;
    for (const QByteArray &name : names) {
        const QList<QByteArray> parts = name.split('x');
        bool wide = false;
        bool high = false;
        // toInt clears wide or high for text that is not a number.
        const QSize size(parts.value(0).toInt(&wide), parts.value(1).toInt(&high));
        // One malformed entry, or one under 640x480, replaces the whole list with the fallback
        // alone, not just that entry.
        if (parts.size() != 2 || !wide || !high || size.width() < 640 || size.height() < 480)
            return { fallback };
        monitors.append(size);
    }
    return monitors;
}

QList<QRect> XvfbDisplay::monitorsShown() const
{
    // A connection of its own, closed on return; the same holds for each query below.
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_query_extension_reply_t *xinerama = xcb_get_extension_data(c, &xineramaExtension);
    // Without Xinerama, the screen is taken as a single monitor that covers it.
    if (!xinerama || !xinerama->present)
        return { QRect(QPoint(0, 0), screenSize()) };
    // Minor opcode 5 with a reply (isvoid 0), so the reply to its sequence number is awaited
    // below.
    static const xcb_protocol_request_t request = { 1, &xineramaExtension, 5 /* QueryScreens */, 0 };
    QueryScreensRequest out {};
    struct iovec parts[3];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof(out);
    const unsigned int sequence = xcb_send_request(c, 0, parts + 2, &request);
    Reply<QueryScreensReply> reply(
        static_cast<QueryScreensReply *>(xcb_wait_for_reply(c, sequence, nullptr)), &free);
    if (!reply)
        return {};
    // The entries start right after the 32-byte fixed reply.
    const auto *screens = reinterpret_cast<const ScreenInfo *>(reply.get() + 1);
    QList<QRect> monitors;
    // Bounded both by the count and by what the reply's length holds: length is in 4-byte units,
    // two per ScreenInfo, so a length of 4 allows two entries.
    for (uint32_t i = 0; i < reply->number && i < reply->length * 4 / sizeof(ScreenInfo); ++i)
        monitors.append(QRect(screens[i].x, screens[i].y, screens[i].width, screens[i].height));
    return monitors;
}

bool XvfbDisplay::setMonitorConnected(int index, bool connected)
{
    // Refused for a single monitor and for an index outside those started.
    if (index < 0 || index >= m_monitors.size() || m_monitors.size() < 2)
        return false;
    // removeAll comes first, so marking a monitor off twice does not list it twice.
    m_monitorsOff.removeAll(index);
    if (!connected)
        m_monitorsOff.append(index);
    // Off, the others close up to the desktop's left edge, as xrandr and a desktop's settings lay them out; on again,
    // every monitor back where it was started.
    QList<QByteArray> arguments { "xrandr" };
    // On disconnect, only the outputs that are off are named, and the others are left to xrandr.
    // On connect, each output that is not off gets its started mode and position, e.g. "--mode
    // 1280x1024 --pos 1920x0" for the second of 1920x1080 and 1280x1024.
    for (int i = 0; i < m_monitors.size(); ++i) {
        const QRect &monitor = m_monitors.at(i);
        // DUMMY<i> matches the Monitor-DUMMY<i> option written by dummyConfiguration.
        const QByteArray output = "DUMMY" + QByteArray::number(i);
        if (m_monitorsOff.contains(i))
            arguments << "--output" << output << "--off";
        else if (connected)
            arguments << "--output" << output << "--mode"
                      << QByteArray::number(monitor.width()) + 'x' + QByteArray::number(monitor.height()) << "--pos"
                      << QByteArray::number(monitor.x()) + 'x' + QByteArray::number(monitor.y());
    }
    // xrandr gets up to 10 s, and its exit code decides the result.
    return runTool(arguments, m_name, 10000);
}

XvfbDisplay::WindowManager XvfbDisplay::managerFromEnvironment()
{
    const QByteArray name = qgetenv("TAVI_TEST_WM").trimmed().toLower();
    // Unset means openbox. An unknown name maps to None just as "none" does, so
    // knownManagerInEnvironment is what tells them apart.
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

XvfbDisplay::Session XvfbDisplay::sessionFromEnvironment()
{
    const QByteArray name = qgetenv("TAVI_TEST_SESSION").trimmed().toLower();
    // Only kde and gnome are recognised; anything else, unset included, means no session.
    if (name == "kde")
        return Session::Kde;
    if (name == "gnome")
        return Session::Gnome;
    return Session::None;
}

bool XvfbDisplay::knownSessionInEnvironment()
{
    // Unset is accepted; a set value must name a known session.
    return qgetenv("TAVI_TEST_SESSION").trimmed().isEmpty() || sessionFromEnvironment() != Session::None;
}

QByteArray XvfbDisplay::sessionName(Session session)
{
    switch (session) {
    case Session::Kde:
        return "kde";
    case Session::Gnome:
        return "gnome";
    case Session::None:
        break;
    }
    return "none";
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
    // Accepts a single WxH only: "1920x1080+1280x1024" splits into three parts and falls back, and
    // sizes under 640x480 fall back too.
    const QList<QByteArray> parts = qgetenv("TAVI_TEST_SCREEN").trimmed().toLower().split('x');
    if (parts.size() != 2)
        return fallback;
    bool wide = false;
    bool high = false;
    const QSize size(parts.at(0).toInt(&wide), parts.at(1).toInt(&high));
    return wide && high && size.width() >= 640 && size.height() >= 480 ? size : fallback;
}

XvfbDisplay::XvfbDisplay(WindowManager manager, Session session)
    : m_manager(manager)
    , m_session(session)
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
    // Any display already running is torn down first, so start can be called again.
    stop();
    if (screens.isEmpty())
        return false;
    const int64_t end = nowMs() + timeoutMs;
    QList<QByteArray> arguments { "Xvfb" };
    for (int i = 0; i < screens.size(); ++i) {
        const QSize &size = screens.at(i);
        // One 24-bit X screen per size: 1024x768 as the first gives "-screen 0 1024x768x24".
        arguments << "-screen" << QByteArray::number(i)
                  << QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    }
    if (!startServer(arguments, end))
        return false;
    // m_monitors holds only the first screen's area; the other screens are separate X screens,
    // each given its own manager by startDesktop.
    m_screenCount = screens.size();
    m_monitors = { QRect(QPoint(0, 0), screens.first()) };
    // The same deadline covers both the server and the desktop.
    return startDesktop(end);
}

namespace {
// A mode of the size for the dummy driver: any timing the server takes will do, at 60 Hz, or less where the driver's
// pixel clock (300 MHz) would not reach it.
QByteArray modeline(const QSize &size)
{
    // Adds 160 pixels and 30 lines of blanking. For 1920x1080, htotal is 2080 and vtotal 1110,
    // 2,308,800 pixels a frame, and 60 Hz needs 138.53 MHz, which is kept. For 3840x2160 (4000 x
    // 2190 = 8,760,000), 60 Hz would need 525.6 MHz, so the refresh drops to 290e6 / 8,760,000 =
    // 33.1 Hz and the clock to 290.00.
    const int htotal = size.width() + 160;
    const int vtotal = size.height() + 30;
    const double refresh = qMin(60.0, 290e6 / (double(htotal) * vtotal));
    const QByteArray clock = QByteArray::number(double(htotal) * vtotal * refresh / 1e6, 'f', 2);
    const auto n = [](int value) { return QByteArray::number(value); };
    // The sync pulse runs from width+48 to width+80 and from height+3 to height+8, inside the
    // blanking.
    return "    Modeline \"" + n(size.width()) + 'x' + n(size.height()) + "\" " + clock + ' ' + n(size.width()) + ' '
        + n(size.width() + 48) + ' ' + n(size.width() + 80) + ' ' + n(htotal) + ' ' + n(size.height()) + ' '
        + n(size.height() + 3) + ' ' + n(size.height() + 8) + ' ' + n(vtotal) + " +hsync +vsync\n";
}

// An X server with the dummy driver's outputs, one enabled for each monitor at its place: RandR and Xinerama then
// tell every client (Qt, the window managers) the monitors as a desktop's graphics card tells them.
QByteArray dummyConfiguration(const QList<QRect> &monitors)
{
    // The union of all monitors. Side by side, 1920x1080 and 1280x1024 make a 3200x1080 desktop,
    // for which VideoRam is 3200*1080*4/1024 + 4096 = 17596.
    QRect desktop;
    for (const QRect &monitor : monitors)
        desktop |= monitor;
    // Automatic adding of devices and GPUs is off, and so is VT switching, so the server uses only
    // what this configuration names.
    QByteArray text = "Section \"ServerFlags\"\n"
                      "    Option \"AutoAddDevices\" \"false\"\n"
                      "    Option \"AutoEnableDevices\" \"false\"\n"
                      "    Option \"AutoAddGPU\" \"false\"\n"
                      "    Option \"DontVTSwitch\" \"true\"\n"
                      "EndSection\n"
                      "Section \"Device\"\n"
                      "    Identifier \"dummy\"\n"
                      "    Driver \"dummy\"\n";
    // Room for the whole desktop's pixels, and a little more.
    text += "    VideoRam " + QByteArray::number(desktop.width() * desktop.height() * 4 / 1024 + 4096) + "\n";
    // Each output DUMMY<i> is bound to the Monitor section monitor<i> written below.
    for (int i = 0; i < monitors.size(); ++i)
        text += "    Option \"Monitor-DUMMY" + QByteArray::number(i) + "\" \"monitor" + QByteArray::number(i) + "\"\n";
    text += "EndSection\n";
    // Each monitor gets a wide sync range, its own modeline, that mode as preferred, its position,
    // and Enable; monitor 0 is also primary.
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect &monitor = monitors.at(i);
        text += "Section \"Monitor\"\n"
                "    Identifier \"monitor"
            + QByteArray::number(i)
            + "\"\n"
              "    HorizSync 5.0 - 1000.0\n"
              "    VertRefresh 5.0 - 200.0\n"
            + modeline(monitor.size()) + "    Option \"PreferredMode\" \"" + QByteArray::number(monitor.width()) + 'x'
            + QByteArray::number(monitor.height()) + "\"\n    Option \"Position\" \"" + QByteArray::number(monitor.x())
            + ' ' + QByteArray::number(monitor.y()) + "\"\n    Option \"Enable\" \"true\"\n"
            + (i == 0 ? "    Option \"Primary\" \"true\"\n" : "") + "EndSection\n";
    }
    // One screen whose virtual size is the whole desktop, so every monitor's area fits in it.
    text += "Section \"Screen\"\n"
            "    Identifier \"screen\"\n"
            "    Device \"dummy\"\n"
            "    Monitor \"monitor0\"\n"
            "    DefaultDepth 24\n"
            "    SubSection \"Display\"\n"
            "        Depth 24\n"
            "        Virtual "
        + QByteArray::number(desktop.width()) + ' ' + QByteArray::number(desktop.height())
        + "\n"
          "    EndSubSection\n"
          "EndSection\n";
    return text;
}
} // namespace

bool XvfbDisplay::startMonitors(const QList<QSize> &monitors, int timeoutMs)
{
    // One monitor does not need Xorg and goes to plain Xvfb; an empty list fails.
    if (monitors.size() <= 1)
        return !monitors.isEmpty() && start(monitors, timeoutMs);
    stop();
    const int64_t end = nowMs() + timeoutMs;
    QList<QRect> areas;
    // Monitors are placed left to right on one row at y = 0: 1920x1080 then 1280x1024 gives
    // origins (0,0) and (1920,0).
    int left = 0;
    for (const QSize &size : monitors) {
        areas.append(QRect(QPoint(left, 0), size));
        left += size.width();
    }
    // A writable array, because mkdtemp writes the random part into it.
    char folder[] = "/tmp/tavi-xorg-XXXXXX";
    if (!::mkdtemp(folder))
        return false;
    // Kept so stop() removes the folder, including when this function fails below.
    m_serverFolder = folder;
    QFile configuration(QString::fromLocal8Bit(m_serverFolder) + "/xorg.conf");
    // A failed or empty write ends the start before Xorg runs.
    if (!configuration.open(QIODevice::WriteOnly) || configuration.write(dummyConfiguration(areas)) <= 0) {
        stop();
        return false;
    }
    configuration.close();
    // -logfile puts Xorg's log in the same folder, which stop() deletes.
    if (!startServer({ "Xorg", "-config", configuration.fileName().toLocal8Bit(), "-logfile",
                         m_serverFolder + "/xorg.log", "-novtswitch" },
            end))
        return false;
    // One X screen holds all the monitors, so startDesktop starts a single manager.
    m_screenCount = 1;
    m_monitors = areas;
    // As the server tells its clients.
    if (monitorsShown() != areas) {
        // The server does not report the layout that was configured, so the display is dropped
        // rather than used with another layout.
        stop();
        return false;
    }
    return startDesktop(end);
}

bool XvfbDisplay::startServer(QList<QByteArray> arguments, int64_t end)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // The write end stays open across exec: the server writes the display number it took to it.
    ::fcntl(fds[1], F_SETFD, 0);
    // -displayfd makes the server choose a free display number and write it to that descriptor;
    // -nolisten tcp keeps it on local sockets only; -noreset stops it resetting when its last
    // client leaves.
    arguments << "-displayfd" << QByteArray::number(fds[1]) << "-nolisten"
              << "tcp"
              << "-noreset";
    std::vector<char *> argv = argvOf(arguments);
    const pid_t pid = spawn(argv, QByteArray());
    // On failure both ends of the pipe are closed here.
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    ::close(fds[1]);
    // Recorded before the number arrives, so stop() ends the server on a timeout.
    m_pid = pid;
    QByteArray number;
    bool done = false;
    while (!done && nowMs() < end) {
        pollfd readable { fds[0], POLLIN, 0 };
        // At least 1 ms, so poll never gets 0 (return at once) or a negative timeout (wait
        // forever) near the deadline.
        const int ready = ::poll(&readable, 1, int(qMax<int64_t>(1, end - nowMs())));
        // Nothing yet, or interrupted: the loop condition checks the deadline again.
        if (ready <= 0)
            continue;
        char buffer[32];
        const ssize_t count = ::read(fds[0], buffer, sizeof(buffer));
        // End of file: with the parent's copy closed, no write end is left, so the server has
        // exited.
        if (count <= 0)
            break; // the server ended
        number.append(buffer, int(count));
        // The number ends with a newline and may arrive over several reads.
        done = number.contains('\n');
    }
    ::close(fds[0]);
    number = number.trimmed();
    if (!done || number.isEmpty()) {
        stop();
        return false;
    }
    // "99" gives the display name ":99".
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

bool XvfbDisplay::startDesktop(int64_t end)
{
    // A bare server: no manager, no bus and no watcher thread.
    if (m_manager == WindowManager::None && m_session == Session::None)
        return true;
    // One manager process per X screen, each given the time left, at least 1 ms.
    for (int screen = 0; screen < m_screenCount && m_manager != WindowManager::None; ++screen) {
        if (!startWindowManager(screen, int(qMax<int64_t>(1, end - nowMs())))) {
            stop();
            return false;
        }
    }
    if (m_manager == WindowManager::Xfce && !startPanel(int(qMax<int64_t>(1, end - nowMs())))) {
        stop();
        return false;
    }
    // A session needs the bus; startSessionBus returns at once if a manager's start has already
    // made one.
    if (m_session != Session::None && !startSessionBus(int(qMax<int64_t>(1, end - nowMs())))) {
        stop();
        return false;
    }
    if (m_session == Session::Gnome && !writeGtkSettings()) {
        stop();
        return false;
    }
    if (m_session == Session::Kde && !startInputMethod(int(qMax<int64_t>(1, end - nowMs())))) {
        stop();
        return false;
    }
    // The watcher starts only once everything is up; a manager that ends during its own start is
    // handled by startWindowManager, not restarted.
    m_watchingManagers = true;
    // The thread uses this object; stop() joins it before anything it touches is cleared.
    m_managerWatch = std::thread([this] { watchManagers(); });
    return true;
}

void XvfbDisplay::watchManagers()
{
    // Runs every 100 ms until stop() clears the flag; a pass in progress checks the flag again
    // before it restarts anything.
    while (m_watchingManagers.load()) {
        restartEndedManagers();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void XvfbDisplay::restartEndedManagers()
{
    // Collected under the lock and handled after it: the checks and restarts below take time and
    // must not hold up pausing, resuming or a manager's start.
    std::vector<std::pair<ManagerStart, int>> ended;
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        // Walks backwards, so removeAt does not shift the indices still to visit.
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
    // start is a copy taken out of the lists, so its restart count is raised here and goes back
    // into the lists with it.
    for (auto &[start, status] : ended) {
        // One whose screen another manages still (xfwm4 started for a second screen, which its first instance
        // manages already, ends with status 1) is left ended. Otherwise the screen lost its manager (metacity ends
        // with status 1 on an X error too): started again, a few times at most, so that a manager that cannot live
        // on this display is not spawned in a loop. The server forgets the ended one's windows a moment after.
        bool unmanaged = false;
        // Up to 50 looks 20 ms apart, about 1 s, for the screen to lose its manager's check
        // window; clearing the watch flag ends the looks early.
        for (int look = 0; look < 50 && !unmanaged && m_watchingManagers.load(); ++look) {
            unmanaged = !windowManagerReady(start.screen);
            if (!unmanaged)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_t pid = -1;
        // Restarted only while the screen stays unmanaged, fewer than maxManagerRestarts times,
        // and not during stop().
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
        // The new process joins the watched lists, with its restart count.
        if (pid > 0) {
            std::lock_guard<std::mutex> lock(m_managerMutex);
            m_managerPids.append(pid);
            m_managerStarts.push_back(start);
        }
    }
}

pid_t XvfbDisplay::spawnManager(ManagerStart &start)
{
    // argv points into start.arguments, and the child's putenv into start.environment; both stay
    // alive through spawn.
    std::vector<char *> argv = argvOf(start.arguments);
    return spawn(argv, start.display, start.environment);
}

bool XvfbDisplay::startSessionBus(int timeoutMs)
{
    // One bus per display, shared by every manager start, the panel, the input method and the
    // session's programs.
    if (m_busPid > 0)
        return true;
    const int64_t end = nowMs() + timeoutMs;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // --print-address writes the bus address, ended by a newline, to that descriptor; --nofork
    // makes the pid the bus's own, for stop() to end.
    QList<QByteArray> arguments { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
        "--print-address=" + QByteArray::number(fds[1]) };
    std::vector<char *> argv = argvOf(arguments);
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
    // fds[1] stays open in the child across exec and is then closed here, so end of file means the
    // bus has exited.
    const pid_t pid = spawn(argv, QByteArray(), environment, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    // Recorded before the address is read, so stop() ends a bus that never printed one.
    m_busPid = pid;
    QByteArray address;
    // Reads until the address's newline, the bus's exit, or the deadline.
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
    // Fails when the address was never finished; m_busPid stays set, so stop() still ends the bus.
    return address.contains('\n') && !m_busAddress.isEmpty();
}

namespace {
// The input methods of a Chinese KDE desktop: the keyboard, and pinyin where it is installed, switched with
// Ctrl+Space (fcitx5's trigger).
const char *const inputMethodProfile = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
)";
} // namespace

bool XvfbDisplay::writeGtkSettings()
{
    // Shared with startInputMethod through makeFolderOnce, and removed by stop().
    if (!makeFolderOnce(m_sessionHome, "/tmp/tavi-session-XXXXXX"))
        return false;
    const QString folder = QString::fromLocal8Bit(m_sessionHome) + "/gtk-3.0";
    QFile settings(folder + "/settings.ini");
    // GTK reads gtk-3.0/settings.ini under the folders of XDG_CONFIG_DIRS, and sessionEnvironment
    // points that variable at this folder for GNOME.
    return QDir().mkpath(folder) && settings.open(QIODevice::WriteOnly)
        && settings.write("[Settings]\ngtk-font-name = Cantarell 11\n") > 0;
}

bool XvfbDisplay::startInputMethod(int timeoutMs)
{
    const int64_t end = nowMs() + timeoutMs;
    if (!makeFolderOnce(m_sessionHome, "/tmp/tavi-session-XXXXXX"))
        return false;
    // fcitx5 reads fcitx5/profile under XDG_CONFIG_HOME, which is set below to the session folder.
    const QString config = QString::fromLocal8Bit(m_sessionHome) + "/fcitx5";
    QFile profile(config + "/profile");
    if (!QDir().mkpath(config) || !profile.open(QIODevice::WriteOnly) || profile.write(inputMethodProfile) <= 0)
        return false;
    profile.close();
    // The Wayland frontends and the panel integrations are turned off; this display is X11 only.
    QList<QByteArray> arguments { "fcitx5", "--disable=wayland,waylandim,notificationitem,kimpanel" };
    std::vector<char *> argv = argvOf(arguments);
    // Runs on screen 0 of the display, with the display's bus.
    const pid_t pid = spawn(argv, m_name.toLocal8Bit() + ".0",
        { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "XDG_CONFIG_HOME=" + m_sessionHome, "NO_AT_BRIDGE=1" });
    if (pid < 0)
        return false;
    // Recorded at once, so stop() ends it if the wait below times out.
    m_inputMethodPid = pid;
    // Ready once it answers on the bus, where the programs' Qt module finds it.
    while (nowMs() < end) {
        // Polled every 50 ms; each poll runs dbus-send to the end.
        if (busNameOwned("org.fcitx.Fcitx5"))
            return true;
        // Ended while starting: forgotten, so stop() does not signal a pid that has already been
        // reaped.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            m_inputMethodPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

QByteArray XvfbDisplay::busReply(const QByteArrayList &call) const
{
    int fds[2];
    // No bus yet, or no pipe: an empty reply.
    if (m_busAddress.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // Made before the fork: the child of a process with threads only calls what is safe there.
    QByteArrayList arguments { "dbus-send", "--bus=" + m_busAddress, "--print-reply" };
    arguments += call;
    std::vector<char *> argv = argvOf(arguments);
    // A plain fork instead of spawn, because the child's stdout must go to the pipe, not to
    // /dev/null.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0)
            ::dup2(devNull, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is already closed, so the read below sees end of file once dbus-send
    // exits.
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    QByteArray reply;
    char buffer[256];
    ssize_t count = 0;
    // Reads to end of file with no deadline, then reaps the child.
    while ((count = ::read(fds[0], buffer, sizeof(buffer))) > 0)
        reply.append(buffer, int(count));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return reply;
}

bool XvfbDisplay::busNameOwned(const QByteArray &name) const
{
    // Asks the bus daemon NameHasOwner; --print-reply prints "boolean true" when some connection
    // owns the name.
    return busReply({ "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:" + name })
        .contains("boolean true");
}

bool XvfbDisplay::inputMethodFocusedIn(const QByteArray &program) const
{
    // No input method was started, or it ended during its start.
    if (m_inputMethodPid <= 0)
        return false;
    // fcitx5 lists each input context it holds, a line each: "IC [...] program:NAME frontend:... focus:1".
    const QByteArray listed
        = busReply({ "--dest=org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1.DebugInfo" });
    for (const QByteArray &line : listed.split('\n')) {
        // The trailing space keeps "program:foo " from matching a line about "program:foobar".
        if (line.contains(" program:" + program + ' ') && line.contains(" focus:1"))
            return true;
    }
    return false;
}

QByteArrayList XvfbDisplay::sessionEnvironment() const
{
    // Entries for the test's programs to add to their environment; none without a session.
    if (m_session == Session::None)
        return {};
    QByteArrayList environment { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress };
    if (m_session == Session::Kde) {
        // KDE: the Plasma session markers, fcitx as the input method for Qt, GTK and X, and a
        // Chinese language with the Shanghai time zone.
        environment << "XDG_CURRENT_DESKTOP=KDE"
                    << "XDG_SESSION_DESKTOP=KDE"
                    << "DESKTOP_SESSION=plasma"
                    << "KDE_FULL_SESSION=true"
                    << "KDE_SESSION_VERSION=5"
                    << "QT_IM_MODULE=fcitx"
                    << "GTK_IM_MODULE=fcitx"
                    << "XMODIFIERS=@im=fcitx"
                    << "LANGUAGE=zh_CN:zh"
                    << "TZ=Asia/Shanghai";
    } else {
        // GNOME's settings as packaged, from memory, as its window manager here reads them; GTK's font is GNOME's
        // (Cantarell 11), which its settings daemon would hand to the programs.
        environment << "XDG_CURRENT_DESKTOP=GNOME"
                    << "XDG_SESSION_DESKTOP=gnome"
                    << "DESKTOP_SESSION=gnome"
                    << "GSETTINGS_BACKEND=memory"
                    << "XDG_CONFIG_DIRS=" + m_sessionHome + ":/etc/xdg";
    }
    return environment;
}

bool XvfbDisplay::startWindowManager(int screen, int timeoutMs)
{
    const int64_t end = nowMs() + timeoutMs;
    // ":99" and screen 1 give ":99.1", so the manager takes that X screen.
    const QByteArray display = m_name.toLocal8Bit() + '.' + QByteArray::number(screen);
    QList<QByteArray> arguments;
    QByteArrayList environment;
    if (m_manager == WindowManager::Xfwm4 || m_manager == WindowManager::Xfce) {
        // xfwm4 ends at once without its settings daemon, which it reaches over the session bus: one of its own,
        // that goes with the display. Without a compositor, as on a plain X server; no accessibility bus.
        if (!startSessionBus(timeoutMs))
            return false;
        // Session management is off, so xfwm4 does not try to register with a session manager.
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
    // Kept so the watcher can start the same command on the same screen again.
    ManagerStart start { screen, display, arguments, environment };
    const pid_t pid = spawnManager(start);
    if (pid < 0)
        return false;
    {
        // Listed before the wait, so pause and stop() see the manager; removed below if it dies
        // while starting.
        std::lock_guard<std::mutex> lock(m_managerMutex);
        m_managerPids.append(pid);
        m_managerStarts.push_back(start);
    }
    // The manager has the screen once it names its check window on the root and that window names itself.
    while (nowMs() < end) {
        if (windowManagerReady(screen))
            return true;
        // It was just appended and the watcher is not running yet, so the last entry belongs to
        // this manager.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            std::lock_guard<std::mutex> lock(m_managerMutex);
            m_managerPids.removeLast();
            m_managerStarts.pop_back();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On a timeout the manager stays listed, and stop() ends it.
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
    // Written once per display; stop() clears m_configHome, so the next display writes it afresh.
    if (!m_configHome.isEmpty())
        return true;
    if (!makeFolderOnce(m_configHome, "/tmp/tavi-xfce-XXXXXX"))
        return false;
    // xfconf reads each channel's XML from xfce4/xfconf/xfce-perchannel-xml under XDG_CONFIG_HOME,
    // which is set to this folder for the bus and the panel.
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
    std::vector<char *> argv = argvOf(arguments);
    const pid_t pid = spawn(argv, m_name.toLocal8Bit() + ".0",
        { "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "XDG_CONFIG_HOME=" + m_configHome, "NO_AT_BRIDGE=1",
            "GTK_A11Y=none" });
    if (pid < 0)
        return false;
    // Recorded at once, so stop() ends the panel if the wait times out.
    m_panelPid = pid;
    // In place once the manager keeps its strip from the windows.
    while (nowMs() < end) {
        // The manager has taken the panel's strip out of _NET_WORKAREA once the area is shorter
        // than the screen.
        const QRect area = workArea();
        if (area.isValid() && area.height() < screenSize().height())
            return true;
        // Ended while starting: forgotten, so stop() does not signal a pid that has already been
        // reaped.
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
    // Screen 0's size, or an empty QSize without a display.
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
    // _NET_WORKAREA holds x, y, width and height for each desktop; the first desktop's four values
    // are used.
    const QList<quint32> area = property32(c, firstRoot(c), atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    if (area.size() >= 4)
        return QRect(int(area.at(0)), int(area.at(1)), int(area.at(2)), int(area.at(3)));
    // No work area published (no manager): the whole screen.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

bool XvfbDisplay::setFontResolution(int dpi) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return false;
    xcb_connection_t *c = connection.get();
    // Replaces the whole resource database with this one line; 96 gives "Xft.dpi:\t96\n".
    const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(dpi) + "\n";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, firstRoot(c), atom(c, "RESOURCE_MANAGER"), XCB_ATOM_STRING, 8,
        uint32_t(resources.size()), resources.constData());
    // The round trip ensures the property is set before clients started afterwards read it.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}

bool XvfbDisplay::addBottomPanel(int height, int timeoutMs)
{
    // One panel at a time, and only when a manager is running to honour its strut.
    if (m_panelConnection || m_manager == WindowManager::None)
        return false;
    // A raw connection rather than a Connection, because it must outlive this call.
    xcb_connection_t *c = xcb_connect(m_name.toLocal8Bit().constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    // Held open until stop(): the window lasts only as long as this connection does.
    m_panelConnection = c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels;
    // A 1920x1080 screen and a height of 40 put the window at y = 1040.
    const int top = screen->height_in_pixels - height;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { screen->white_pixel };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, int16_t(top), uint16_t(width), uint16_t(height),
        0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    // Typed as a dock, as panels are.
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // The EWMH strut lists left, right, top and bottom, then the start and end for each side; only
    // bottom is set, to height over x from 0 to width-1, e.g. 40 over 0..1919.
    const uint32_t strut[] = { 0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1) };
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    // The older _NET_WM_STRUT takes the first four of the same values.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    // Placed by the program, of its own size (WM_NORMAL_HINTS: USPosition, USSize, PMinSize, PMaxSize).
    uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 16 | 32;
    hints[1] = 0;
    hints[2] = uint32_t(top);
    // Slots 1-4 are position and size, 5-6 the minimum size and 7-8 the maximum, so the window is
    // fixed at width by height.
    hints[3] = hints[5] = hints[7] = uint32_t(width);
    hints[4] = hints[6] = hints[8] = uint32_t(height);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const int64_t end = nowMs() + timeoutMs;
    // A manager still settling after its start may miss the map: mapped again until the work area shows it.
    while (nowMs() < end) {
        // Unmapped and mapped again, so a manager that missed the first map is sent a new one.
        xcb_unmap_window(c, window);
        xcb_map_window(c, window);
        xcb_flush(c);
        // Each map gets up to 2 s to show in the work area before it is repeated.
        const int64_t retry = std::min(end, nowMs() + 2000);
        while (nowMs() < retry) {
            const QRect area = workArea();
            // The work area must end above the panel: for top 1040, its bottom must be 1039 or
            // less.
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
    // A null area means the whole screen; any other area is clipped to the screen.
    const QRect rect = area.isNull() ? whole : area.intersected(whole);
    // Only 24-bit roots are read, copied at 4 bytes per pixel into RGB32.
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
        // A short reply fails the whole grab instead of returning a partial image.
        if (!reply || xcb_get_image_data_length(reply.get()) < rect.width() * rows * 4)
            return {};
        const uint8_t *data = xcb_get_image_data(reply.get());
        // Copied row by row into the image's scan lines; in the reply, rows lie width*4 bytes
        // apart.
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
    // A screen past the display's last one has no manager.
    const xcb_window_t root = rootOf(connection.get(), screen);
    if (root == XCB_WINDOW_NONE)
        return false;
    // EWMH check: the manager names a check window on the root, and that window names itself in
    // the same property. A root property left behind by a dead manager fails the second read once
    // its window is gone.
    const xcb_atom_t check = atom(connection.get(), "_NET_SUPPORTING_WM_CHECK");
    const QList<quint32> rootCheck = property32(connection.get(), root, check, XCB_ATOM_WINDOW);
    if (rootCheck.isEmpty() || rootCheck.first() == 0)
        return false;
    const QList<quint32> ownCheck = property32(connection.get(), rootCheck.first(), check, XCB_ATOM_WINDOW);
    return !ownCheck.isEmpty() && ownCheck.first() == rootCheck.first();
}

bool XvfbDisplay::pauseWindowManager()
{
    // Held throughout, so the watcher cannot add or drop a manager between the stops and the
    // waits.
    std::lock_guard<std::mutex> lock(m_managerMutex);
    if (m_managerPids.isEmpty())
        return false;
    // Every manager is sent SIGSTOP before any is waited on.
    for (pid_t pid : qAsConst(m_managerPids)) {
        if (::kill(pid, SIGSTOP) != 0)
            return false;
    }
    for (pid_t pid : qAsConst(m_managerPids)) {
        // Returns true only after waitUntilStopped has confirmed each one.
        if (!waitUntilStopped(pid))
            return false;
    }
    m_managerPaused = true;
    return true;
}

bool XvfbDisplay::resumeWindowManager()
{
    std::lock_guard<std::mutex> lock(m_managerMutex);
    // False with no managers at all.
    bool ok = !m_managerPids.isEmpty();
    // Every manager is sent SIGCONT even after one fails; ok then stays false.
    for (pid_t pid : qAsConst(m_managerPids))
        ok = ::kill(pid, SIGCONT) == 0 && ok;
    // Cleared whatever the result, so stop() does not resume them again.
    m_managerPaused = false;
    return ok;
}

namespace {
// A grab of its own, let go at once, is refused while another client holds the device.
bool heldByAnother(xcb_connection_t *c, bool pointer)
{
    // Tried on screen 0's root; the grab fails with AlreadyGrabbed only while another client
    // actively holds the device.
    const xcb_window_t root = rootOf(c, 0);
    uint8_t status = XCB_GRAB_STATUS_INVALID_TIME;
    if (pointer) {
        Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(c,
                                                 xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                                 nullptr),
            &free);
        status = grab ? grab->status : status;
        // A successful grab is released at once, so checking does not leave the device held.
        if (status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    } else {
        Reply<xcb_grab_keyboard_reply_t> grab(
            xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr),
            &free);
        status = grab ? grab->status : status;
        if (status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    }
    // Sends the release before the connection closes.
    xcb_flush(c);
    // No reply counts as not held.
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}
} // namespace

bool XvfbDisplay::keyboardHeld() const
{
    Connection connection = connectTo(m_name);
    return connection && heldByAnother(connection.get(), false);
}

bool XvfbDisplay::pointerHeld() const
{
    Connection connection = connectTo(m_name);
    return connection && heldByAnother(connection.get(), true);
}

bool XvfbDisplay::isMapped(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windowId), nullptr), &free);
    // Both viewable and unviewable (mapped under an unmapped ancestor) count; a window that is
    // gone gives no reply and false.
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

QList<quint32> XvfbDisplay::clientList() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return {};
    xcb_connection_t *c = connection.get();
    // The manager's list of client windows on screen 0; empty without a manager.
    return property32(c, firstRoot(c), atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

void XvfbDisplay::stop()
{
    // The watcher is joined first, so no manager is restarted during teardown and only this thread
    // touches the lists below.
    m_watchingManagers = false;
    if (m_managerWatch.joinable())
        m_managerWatch.join();
    // Closing the panel's connection destroys its window.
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
    // Reset in every case, so a second stop() does not signal a pid that may now belong to another
    // process.
    m_panelPid = -1;
    for (pid_t pid : qAsConst(m_managerPids))
        endProcess(pid);
    // endProcess has reaped each one, so the lists are emptied.
    m_managerPids.clear();
    m_managerStarts.clear();
    if (m_inputMethodPid > 0)
        endProcess(m_inputMethodPid);
    m_inputMethodPid = -1;
    // The session folder holds the GTK settings and fcitx5's profile, so it is removed after
    // fcitx5 has ended.
    if (!m_sessionHome.isEmpty())
        QDir(QString::fromLocal8Bit(m_sessionHome)).removeRecursively();
    m_sessionHome.clear();
    // The settings daemon it started leaves with it.
    if (m_busPid > 0)
        endProcess(m_busPid);
    m_busPid = -1;
    m_busAddress.clear();
    // The Xfce configuration folder, removed after the bus whose settings daemon reads it.
    if (!m_configHome.isEmpty())
        QDir(QString::fromLocal8Bit(m_configHome)).removeRecursively();
    m_configHome.clear();
    if (m_pid > 0)
        endProcess(m_pid);
    m_pid = -1;
    m_screenCount = 0;
    m_monitors.clear();
    m_monitorsOff.clear();
    // Cleared so queries after stop() fail on the empty name instead of reaching some other
    // display.
    m_name.clear();
    // The server's configuration and log, once it has gone.
    if (!m_serverFolder.isEmpty())
        QDir(QString::fromLocal8Bit(m_serverFolder)).removeRecursively();
    m_serverFolder.clear();
}

QRect XvfbDisplay::clientGeometry(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return {};
    xcb_connection_t *c = connection.get();
    // The size comes from the window's own geometry; the origin is translated to root coordinates,
    // so a reparented window's position is absolute.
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

namespace {
// Up to the child of the root: the manager's frame, or the window itself when it has none.
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t window)
{
    // Climbs parent by parent; a window that no longer exists gives none.
    for (xcb_window_t top = window;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &free);
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return top;
        top = tree->parent;
    }
}
} // namespace

bool XvfbDisplay::isFramed(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    const xcb_window_t top = topLevelOf(connection.get(), windowId);
    // Framed when a manager has reparented the window, so its top-level window differs from it.
    return top != XCB_WINDOW_NONE && top != windowId;
}

QRect XvfbDisplay::frameGeometry(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_window_t top = topLevelOf(c, windowId);
    if (top == XCB_WINDOW_NONE)
        return {};
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr), &free);
    if (!geometry)
        return {};
    const int border = geometry->border_width;
    // The border is added on both sides: 800x600 with a 1-pixel border gives 802x602.
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

bool XvfbDisplay::moveFrameUnheard(quint32 windowId, const QPoint &to) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    const xcb_window_t top = topLevelOf(c, windowId);
    // Unframed windows are not moved; the method acts on a manager's frame only.
    if (top == XCB_WINDOW_NONE || top == windowId)
        return false;
    // Override-redirect for the move alone: the request is carried out, not handed to the manager.
    const uint32_t redirect[] = { 1 };
    // The server redirects configure requests to the manager only for windows without
    // override-redirect, so while it is set the move happens directly.
    xcb_change_window_attributes(c, top, XCB_CW_OVERRIDE_REDIRECT, redirect);
    const uint32_t values[] = { uint32_t(to.x()), uint32_t(to.y()) };
    xcb_configure_window(c, top, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    const uint32_t managed[] = { 0 };
    // Set back to managed right after, in the same batch, before the round trip.
    xcb_change_window_attributes(c, top, XCB_CW_OVERRIDE_REDIRECT, managed);
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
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
    // The server lists children bottom to top, so a higher index is higher in the stack.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        tops.append(children[i]);
    QMultiMap<int, quint32> byPlace;
    for (quint32 client : property32(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        xcb_window_t top = client;
        // Climbs at most 16 levels to the child of the root that holds the client.
        for (int depth = 0; depth < 16; ++depth) {
            Reply<xcb_query_tree_reply_t> up(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &free);
            if (!up || up->parent == root || up->parent == XCB_WINDOW_NONE)
                break;
            top = up->parent;
        }
        // Clients whose top-level window is not among the root's children are left out.
        const int place = tops.indexOf(top);
        if (place >= 0)
            byPlace.insert(place, client);
    }
    // QMultiMap keeps keys in ascending order, so the list runs bottom to top.
    return byPlace.values();
}

bool XvfbDisplay::isAbove(quint32 upper, quint32 lower) const
{
    const QList<quint32> order = stackingOrder();
    const int upperIndex = order.indexOf(upper);
    const int lowerIndex = order.indexOf(lower);
    // Both must be listed, with upper later (higher) in the bottom-to-top order.
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

quint32 XvfbDisplay::activeWindow() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return 0;
    xcb_connection_t *c = connection.get();
    // 0 when no manager sets _NET_ACTIVE_WINDOW.
    const QList<quint32> active = property32(c, firstRoot(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

quint32 XvfbDisplay::transientFor(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return 0;
    // WM_TRANSIENT_FOR names the owner window; 0 when it is unset.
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
    // The atoms' names, e.g. "_NET_WM_STATE_MAXIMIZED_VERT".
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
    // The walk starts with the root alone, so windows[0] is always the root.
    windows->assign(1, root);
    for (int depth = 0; depth < 64; ++depth) {
        // Translating the point into the deepest window so far gives the child under the point,
        // which the walk then enters; at most 64 levels.
        Reply<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(c,
                xcb_translate_coordinates(c, root, windows->back(), int16_t(rootPoint.x()), int16_t(rootPoint.y())),
                nullptr),
            &free);
        if (!reply)
            return false;
        // No child there: the last window is the deepest one under the point.
        if (reply->child == XCB_WINDOW_NONE)
            break;
        windows->push_back(reply->child);
    }
    return true;
}

// The window's id, WM_CLASS, _NET_WM_NAME and area, for a failure's message.
QString describeWindow(xcb_connection_t *c, xcb_window_t window)
{
    const auto text = [c, window](xcb_atom_t name) {
        // Reads only 8-bit properties of any type, up to 256 four-byte units (1024 bytes).
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_ATOM_ANY, 0, 256), nullptr), &free);
        if (!reply || reply->format != 8)
            return QString();
        const QByteArray bytes(
            static_cast<const char *>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
        // WM_CLASS holds instance and class, each ended by a NUL; the NULs become spaces, so "app"
        // and "App" read as "app App".
        return QString::fromUtf8(bytes).replace(QChar('\0'), QChar(' ')).trimmed();
    };
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
    // A hex id, followed by class, name and size+position when they are known.
    QString item = QStringLiteral("0x%1").arg(window, 0, 16);
    const QString wmClass = text(XCB_ATOM_WM_CLASS);
    const QString wmName = text(atom(c, "_NET_WM_NAME"));
    if (!wmClass.isEmpty())
        item += QStringLiteral(" [%1]").arg(wmClass);
    if (!wmName.isEmpty())
        item += QStringLiteral(" \"%1\"").arg(wmName);
    if (geometry)
        item += QStringLiteral(" %1x%2+%3+%4")
                    .arg(geometry->width)
                    .arg(geometry->height)
                    .arg(geometry->x)
                    .arg(geometry->y);
    return item;
}

// The first window with a WM_CLASS in the tree under the window, itself first, down to the depth.
xcb_window_t clientIn(xcb_connection_t *c, xcb_window_t window, int depth)
{
    // Length 0 reads no data: the reply's type alone shows whether WM_CLASS is set.
    Reply<xcb_get_property_reply_t> wmClass(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 0, 0), nullptr),
        &free);
    if (wmClass && wmClass->type != XCB_ATOM_NONE)
        return window;
    // depth counts the levels still allowed below; 0 stops the search.
    if (depth == 0)
        return XCB_WINDOW_NONE;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // Depth first, with children in the server's bottom-to-top order.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (const xcb_window_t found = clientIn(c, children[i], depth - 1); found != XCB_WINDOW_NONE)
            return found;
    }
    return XCB_WINDOW_NONE;
}
} // namespace

bool XvfbDisplay::receivesClickAt(quint32 windowId, const QPoint &rootPoint) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    std::vector<xcb_window_t> windows;
    // A walk cut off by a missing reply counts as not receiving the click.
    if (!windowsAtPoint(connection.get(), rootPoint, &windows))
        return false;
    // True when the window is anywhere on the path: the deepest window or one of its ancestors.
    return std::find(windows.begin(), windows.end(), windowId) != windows.end();
}

QString XvfbDisplay::describeWindowsAt(const QPoint &rootPoint) const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return QStringLiteral("(the display cannot be reached)");
    std::vector<xcb_window_t> windows;
    // A partial walk is still described.
    windowsAtPoint(connection.get(), rootPoint, &windows);
    QStringList chain;
    // Starts at 1, because the root itself is not described.
    for (size_t i = 1; i < windows.size(); ++i)
        chain.append(describeWindow(connection.get(), windows[i]));
    return chain.isEmpty() ? QStringLiteral("the root window") : chain.join(QStringLiteral(" > "));
}

QString XvfbDisplay::describeStacking() const
{
    Connection connection = connectTo(m_name);
    if (!connection)
        return QStringLiteral("(the display cannot be reached)");
    xcb_connection_t *c = connection.get();
    // The server's own order: without a window manager no client list names it.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, firstRoot(c)), nullptr), &free);
    if (!tree)
        return QStringLiteral("(the root's windows cannot be read)");
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    QStringList shown;
    // From the top of the stack down, and only viewable windows.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        QString item = describeWindow(c, children[i]);
        // A manager's frame is named by the program's window it holds.
        const xcb_window_t client = clientIn(c, children[i], 3);
        if (client != XCB_WINDOW_NONE && client != children[i])
            item += QStringLiteral(" holding ") + describeWindow(c, client);
        shown.append(item);
    }
    return shown.isEmpty() ? QStringLiteral("nothing shown") : shown.join(QStringLiteral("\n  "));
}

bool XvfbDisplay::clickAt(const QPoint &rootPoint) const
{
    // A move, then a press and release of button 1 where the pointer landed, all in one round
    // trip.
    return sendFakeInput(m_name,
        { { XCB_MOTION_NOTIFY, 0, rootPoint.x(), rootPoint.y() }, { XCB_BUTTON_PRESS, 1, 0, 0 },
            { XCB_BUTTON_RELEASE, 1, 0, 0 } });
}

bool XvfbDisplay::pressButton() const
{
    // Press only; the button stays down until releaseButton.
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
    // X's wheel uses button 4 to scroll up and 5 to scroll down, so positive steps scroll down; 0
    // steps only moves the pointer.
    const uint8_t button = steps > 0 ? 5 : 4;
    for (int i = 0; i < qAbs(steps); ++i) {
        // One round trip per step, so each notch reaches the server before the next.
        if (!sendFakeInput(m_name, { { XCB_BUTTON_PRESS, button, 0, 0 }, { XCB_BUTTON_RELEASE, button, 0, 0 } }))
            return false;
    }
    return true;
}

bool XvfbDisplay::doubleClickAt(const QPoint &rootPoint) const
{
    // Both clicks go out in one batch, with no delay between them.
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
    // Keycodes run from the setup's min_keycode to max_keycode, and the whole map is fetched in
    // one request.
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, uint8_t(first), uint8_t(count)), nullptr), &free);
    if (!map)
        return { 0, false };
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    // Column 0 (unshifted) is searched across every key before column 1 (shifted), so a keysym
    // found unshifted anywhere needs no Shift; 'A' is found only in column 1 and takes Shift.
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
    // 0 when the keyboard has no Shift key; shifted keys are then pressed without it.
    const uint8_t shift = keyFor(c, shiftKeysym).first;
    for (const QList<quint32> &chord : chords) {
        QList<uint8_t> down;
        for (quint32 keysym : chord) {
            const QPair<uint8_t, bool> key = keyFor(c, keysym);
            // A keysym with no key fails the whole call at once.
            if (key.first == 0)
                return false;
            if (key.second && shift != 0) {
                fakeInput(c, XCB_KEY_PRESS, shift, root, 0, 0);
                down.append(shift);
            }
            fakeInput(c, XCB_KEY_PRESS, key.first, root, 0, 0);
            down.append(key.first);
        }
        // Released in reverse order, so in a chord of Ctrl then Space, Space goes up before Ctrl.
        for (int i = down.size() - 1; i >= 0; --i)
            fakeInput(c, XCB_KEY_RELEASE, down.at(i), root, 0, 0);
    }
    // One round trip after all the chords.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}
} // namespace

bool XvfbDisplay::typeText(const QString &text) const
{
    QList<QList<quint32>> chords;
    for (const QChar character : text) {
        // Printable ASCII only, whose keysyms equal their codes: 'a' is keysym 0x61.
        if (character.unicode() < 0x20 || character.unicode() > 0x7e)
            return false;
        // Each character is its own chord, pressed and released before the next one.
        chords.append({ quint32(character.unicode()) });
    }
    return sendKeys(m_name, chords);
}

bool XvfbDisplay::pressKeys(const QList<quint32> &keysyms) const
{
    // All the keysyms form one chord: held down together, then released in reverse order.
    return sendKeys(m_name, { keysyms });
}

bool XvfbDisplay::movePointerTo(const QPoint &rootPoint) const
{
    return sendFakeInput(m_name, { { XCB_MOTION_NOTIFY, 0, rootPoint.x(), rootPoint.y() } });
}

bool XvfbDisplay::clickWherePointerRests() const
{
    // No motion: the click lands wherever the pointer already is.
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
        // The pointer is in no child here, so the deepest window reached is not the one asked for.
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
    // WM_DELETE_WINDOW in WM_PROTOCOLS asks the program to close, as a frame's close button does.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = windowId;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the window with an empty event mask, so it goes to the client that created the
    // window.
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
    // Up to five 32-bit data items fit; the callers here pass at most four.
    for (quint32 value : data)
        event.data.data32[i++] = value;
    // Sent to the root with SubstructureRedirect and SubstructureNotify, the masks EWMH gives for
    // client messages meant for the manager.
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
    // A checked request, so an X error, such as a window that is not viewable, comes back here
    // rather than in the event stream.
    xcb_generic_error_t *error
        = xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, windowId, XCB_CURRENT_TIME));
    const bool focused = !error;
    // Frees the error XCB allocated, if there was one.
    free(error);
    return focused;
}

bool XvfbDisplay::requestClose(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    // The data is the timestamp, then source 2 (a pager or task bar).
    return askWindowManager(connection.get(), windowId, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
}

bool XvfbDisplay::requestUnmaximize(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    // 0: remove; 2: from a pager or a task bar.
    return askWindowManager(c, windowId, "_NET_WM_STATE",
        { 0, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2 });
}

bool XvfbDisplay::raiseWindow(quint32 windowId) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    const uint32_t above[] = { XCB_STACK_MODE_ABOVE };
    // The server raises an unmanaged window directly; for a managed window the request is
    // redirected to its manager, which decides.
    xcb_configure_window(c, windowId, XCB_CONFIG_WINDOW_STACK_MODE, above);
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}

bool XvfbDisplay::requestSize(quint32 windowId, const QSize &size) const
{
    Connection connection = connectTo(m_name);
    if (!connection || windowId == 0)
        return false;
    xcb_connection_t *c = connection.get();
    // At least 1 pixel each, because X rejects a zero width or height.
    const uint32_t values[] = { uint32_t(qMax(1, size.width())), uint32_t(qMax(1, size.height())) };
    xcb_configure_window(c, windowId, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // A round trip: the server has passed the request on once it answers.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    return sync != nullptr && !xcb_connection_has_error(c);
}
