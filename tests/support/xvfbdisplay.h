#ifndef XVFBDISPLAY_H
#define XVFBDISPLAY_H

#include <QByteArrayList>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Xvfb on a display number it finds free itself, for tests that need a real X window, with a window manager
// managing every X screen as on a user's desktop: openbox, xfwm4 (Xfce's, with a D-Bus session bus of its own
// for its settings, which it then reads as packaged, compositing off), metacity or mutter (GNOME's, likewise, their
// settings as packaged from GSettings' memory backend), kwin (KDE's, with its shortcut daemon on that bus), or, where
// a test needs it, none at all.
// TAVI_TEST_WM ("openbox", "xfwm4", "xfce", "metacity", "mutter", "kwin", "none") and TAVI_TEST_SCREEN ("1366x768") choose the manager
// and the desktop's size for the tests that take them from the environment, so that CTest runs one executable on
// several; "1366x768+1920x1080" is a desktop of two monitors side by side, which Xvfb cannot be: that one is Xorg with
// its dummy driver, one output for each monitor, as a graphics card with two monitors shows them to every client. Started without Qt (a test starts it before its QApplication, which then connects to it), stopped by the
// process ids when the object goes, and killed by the kernel should the test process die first.
//
// The queries below read what the window manager made of a window, over a connection of their own; the window
// ids are Qt's (QWidget::winId, the client window), never the frame the manager wraps around it.
class XvfbDisplay
{
public:
    enum class WindowManager {
        Openbox,
        Xfwm4,
        Metacity,
        None, // a bare server: windows are placed exactly where the program asks
        Xfce, // xfwm4 with an Xfce panel along the bottom of the first screen (its menu and task list), as a
              // school's Debian desktop has it
        Kwin, // KDE's (kwin_x11), its shortcuts through its own kglobalaccel on the display's bus, compositing off
        Mutter, // GNOME's on X11 (mutter --x11), as metacity, compositing as it always does
    };

    // The desktop session the display stands for, besides its window manager: what the session gives every program
    // it starts (TAVI_TEST_SESSION "kde" or "gnome"). A desktop's Qt theme and input method come with it: KDE
    // Plasma's theme (XDG_CURRENT_DESKTOP=KDE) and fcitx5 (QT_IM_MODULE=fcitx), running on the display with the
    // display's session bus, in a Chinese session (LANGUAGE zh_CN, TZ Asia/Shanghai); GNOME's Qt theme (GTK's, under
    // XDG_CURRENT_DESKTOP=GNOME).
    enum class Session {
        None,
        Kde,
        Gnome,
    };
    static Session sessionFromEnvironment();
    static bool knownSessionInEnvironment();
    static QByteArray sessionName(Session session);

    // TAVI_TEST_WM's manager, openbox when unset; None for a name it does not know (a test then fails to start
    // instead of running under another manager than the one asked for).
    static WindowManager managerFromEnvironment();
    static bool knownManagerInEnvironment();
    static QByteArray managerName(WindowManager manager);
    // TAVI_TEST_SCREEN's size, or the given one when unset or malformed.
    static QSize screenFromEnvironment(const QSize &fallback);
    // TAVI_TEST_SCREEN's monitors ("1366x768", "1366x768+1920x1080"), or the given size alone when unset or malformed.
    static QList<QSize> monitorsFromEnvironment(const QSize &fallback);

    explicit XvfbDisplay(WindowManager manager = WindowManager::Openbox, Session session = Session::None);
    ~XvfbDisplay();

    // Returns once the server takes connections and the window manager has taken every screen; false when
    // either did not start within the time.
    bool start(int width = 1280, int height = 800, int timeoutMs = 10000);
    // One X screen per size, each a screen of its own to Qt (":N.0", ":N.1" ...).
    bool start(const QList<QSize> &screens, int timeoutMs = 10000);
    // Monitors side by side on one X screen, left to right along their top edges, each a QScreen of its own (the
    // first the primary one), the window manager told of them as of a desktop's monitors. One size starts Xvfb.
    bool startMonitors(const QList<QSize> &monitors, int timeoutMs = 15000);
    void stop();
    // The queries and XTEST input on a display another fixture runs (Xwayland under a Wayland desktop), which stays.
    void attach(const QString &name) { m_name = name; }
    bool isRunning() const { return m_pid > 0; }
    WindowManager windowManager() const { return m_manager; }
    Session session() const { return m_session; }
    // What the session puts in the environment of the programs it starts ("NAME=value"), the session bus's address
    // among them; empty without a session. A test puts them in its own before its application is made, and the
    // programs it starts inherit them.
    QByteArrayList sessionEnvironment() const;
    // Whether the session's input method has a program's input context in focus: the keys typed into that
    // program's focused window now go through it (a window's context is made a moment after the window is).
    bool inputMethodFocusedIn(const QByteArray &program) const;
    // ":N"
    QString name() const { return m_name; }
    // Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does; false when the
    // display cannot be reached.
    bool closeWindow(quint32 windowId) const;
    // Asks the window manager to activate the window (_NET_ACTIVE_WINDOW from a task bar or a pager, as
    // `xdotool windowactivate` and `wmctrl -a` ask it): raised and given the keyboard. False when the display cannot
    // be reached.
    bool requestActivation(quint32 windowId) const;
    // Gives the window the keyboard at once, with the server's present time, as a program that takes it without a
    // window manager to ask. False when the display cannot be reached or the window is not viewable.
    bool focusWindow(quint32 windowId) const;
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW, as a task bar's close): the manager passes it on
    // as WM_DELETE_WINDOW in the order of the requests it takes, so that a window that counts its closes tells when
    // the requests before have been handled. False when the display cannot be reached.
    bool requestClose(quint32 windowId) const;
    // Asks for the window to take the size, as another client (a pager, a tiling key) asks the window manager:
    // the request goes to the manager, which holds the window to its size hints as when the user drags its
    // border. False when the display cannot be reached.
    bool requestSize(quint32 windowId, const QSize &size) const;
    // Asks the window manager to take the window out of its maximised state (_NET_WM_STATE, as a pager's or a tiling
    // key's request), as a manager does of its own when it undoes the state. False when the display cannot be reached.
    bool requestUnmaximize(quint32 windowId) const;

    // The window raised as its own program raises it (a configure request, which a window manager decides on), over a
    // connection that is sent at once; false when the display cannot be reached.
    bool raiseWindow(quint32 windowId) const;

    // The window's own area in root coordinates; null when the window is unknown.
    QRect clientGeometry(quint32 windowId) const;
    // The area of the top-level the window manager put around the window (the window itself without one).
    QRect frameGeometry(quint32 windowId) const;
    // The window manager put a frame of its own around the window (metacity and mutter put none around a window
    // without decorations).
    bool isFramed(quint32 windowId) const;
    // Moves the frame the window manager put around the window, straight through the server: neither the program nor
    // the manager hears of it, as a place the program missed. False without a frame of a manager's.
    bool moveFrameUnheard(quint32 windowId, const QPoint &to) const;
    // The managed top-levels of the first screen (_NET_CLIENT_LIST), bottom to top as the server stacks them.
    QList<quint32> stackingOrder() const;
    // True when both are managed and `upper` lies above `lower`.
    bool isAbove(quint32 upper, quint32 lower) const;
    // The window the manager gave the focus (_NET_ACTIVE_WINDOW); 0 when none.
    quint32 activeWindow() const;
    // The window the window's WM_TRANSIENT_FOR names (its owner, which the manager keeps it above); 0 when none.
    quint32 transientFor(quint32 windowId) const;
    // The window's _NET_WM_STATE atoms by name ("_NET_WM_STATE_FULLSCREEN" ...).
    QByteArrayList windowStates(quint32 windowId) const;
    // True when a click at the point of the root window would go to the window or one of its children: the
    // server's own answer, with the windows above it and their input areas taken into account.
    bool receivesClickAt(quint32 windowId, const QPoint &rootPoint) const;
    // For a failure's message: the windows a click at the point goes through, from the top-level down, each with
    // its id, WM_CLASS, WM_NAME and area.
    QString describeWindowsAt(const QPoint &rootPoint) const;
    // For a failure's message: the shown top-levels as the server stacks them, top first, a manager's frame with the
    // program's window it holds.
    QString describeStacking() const;
    // A real left click at a point of the root window, through the server's XTEST input: it goes to whatever
    // window the server finds there, as a user's click does.
    bool clickAt(const QPoint &rootPoint) const;
    // The pointer moved to a point, and a click where it rests, without moving it: the server delivers it to the
    // window it last found under the pointer, as for a student whose hand waits on the mouse.
    bool movePointerTo(const QPoint &rootPoint) const;
    bool clickWherePointerRests() const;
    // The left button pressed or released where the pointer rests, apart: a drag is a press, moves and a release.
    bool pressButton() const;
    bool releaseButton() const;
    // The wheel turned over the point: steps down (positive) or up (negative).
    bool scrollAt(const QPoint &rootPoint, int steps) const;
    // Two clicks at the point, as quickly as a hand double-clicks.
    bool doubleClickAt(const QPoint &rootPoint) const;
    // Keys through XTEST as a keyboard types them: each character's key from the server's keyboard map, with Shift
    // where the character needs it (printable ASCII).
    bool typeText(const QString &text) const;
    // Keys held down in the order given and let go in the other (X keysyms: 0xffe9 Alt_L and 0xffc1 F4 for Alt+F4,
    // 0xff0d Return, 0xff1b Escape).
    bool pressKeys(const QList<quint32> &keysyms) const;
    // The area the manager leaves to windows (_NET_WORKAREA of the first desktop): the screen less its panels; the
    // whole first screen without a manager that names one.
    QRect workArea() const;
    // The first screen's size (the whole desktop, every monitor's area in it).
    QSize screenSize() const;
    // The monitors as started, in root coordinates (one of the whole first screen after start()).
    QList<QRect> monitors() const { return m_monitors; }
    // The monitors as the server tells its clients now (Xinerama's heads, RandR's outputs that are on).
    QList<QRect> monitorsShown() const;
    // A monitor switched off or on again, as a cable pulled out and plugged in (xrandr): the monitors left close up
    // to the desktop's left edge, and all are back where they were started once it is on again. False when the
    // server did not take it.
    bool setMonitorConnected(int index, bool connected);
    // The font resolution a desktop sets for its scale ("Xft.dpi" in the root window's resource database, as xrdb
    // leaves it), read by the programs that start afterwards; false when the display cannot be reached.
    bool setFontResolution(int dpi) const;
    // A panel of the height along the bottom of the first screen, as a desktop's task bar (a dock window whose strut
    // the window manager keeps free of windows, as Plasma's is); true once the work area leaves it out.
    bool addBottomPanel(int height, int timeoutMs = 10000);
    // What the first screen shows now (the root window's pixels, as a screenshot has them); null on failure.
    QImage grab(const QRect &area = QRect()) const;
    // True when the window or one of its children is where the server last found the pointer: the window a press
    // without a move goes to (it may differ from the one at the point until the pointer moves).
    bool pointerRestsIn(quint32 windowId) const;

    // The window manager as a slow one on a busy machine: stopped (SIGSTOP), it answers nothing, and every map
    // request waits for it; continued, it handles them in the order they came. False without a manager.
    bool pauseWindowManager();
    bool resumeWindowManager();
    bool isWindowManagerPaused() const { return m_managerPaused; }
    // True while a client holds the keyboard (an active grab: a screen locker's, a window manager's amid a move).
    bool keyboardHeld() const;
    // Whether another client holds the pointer (a window manager's move under way).
    bool pointerHeld() const;
    // True while the window is mapped (the server's map state, whatever the manager made of it).
    bool isMapped(quint32 windowId) const;
    // The windows the manager manages now (_NET_CLIENT_LIST of the first screen), in its order.
    QList<quint32> clientList() const;

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

private:
    // The server (Xvfb or Xorg) with the arguments, on a display number it finds free; false when it did not start.
    bool startServer(QList<QByteArray> arguments, int64_t end);
    // The window managers on every screen, and the panel.
    bool startDesktop(int64_t end);
    bool startWindowManager(int screen, int timeoutMs);
    bool startSessionBus(int timeoutMs);
    bool writeGtkSettings();
    bool startInputMethod(int timeoutMs);
    // dbus-send's printed reply to a call on the display's session bus; empty when it could not be made.
    QByteArray busReply(const QByteArrayList &call) const;
    bool busNameOwned(const QByteArray &name) const;
    bool windowManagerReady(int screen) const;

    WindowManager m_manager;
    Session m_session;
    pid_t m_pid = -1;
    pid_t m_inputMethodPid = -1;
    QByteArray m_sessionHome; // the session's own configuration (fcitx5's, GTK's)
    pid_t m_busPid = -1;
    QByteArray m_busAddress;
    bool writePanelConfiguration();
    bool startPanel(int timeoutMs);

    // A manager that ends while the display runs (metacity exits on an X error when a window it is handling goes
    // under it, which a busy machine brings about) is started again, as a desktop session does, and says so on the
    // standard error: without it every later check of that display would fail for the manager, not the program.
    struct ManagerStart
    {
        int screen = 0;
        QByteArray display;
        QList<QByteArray> arguments;
        QByteArrayList environment;
        int restarts = 0;
    };
    static constexpr int maxManagerRestarts = 5;
    void watchManagers();
    void restartEndedManagers();
    pid_t spawnManager(ManagerStart &start);

    QList<pid_t> m_managerPids; // guarded by m_managerMutex once the watch runs
    std::vector<ManagerStart> m_managerStarts; // one for each of m_managerPids
    std::mutex m_managerMutex;
    std::thread m_managerWatch;
    std::atomic<bool> m_watchingManagers { false };
    pid_t m_panelPid = -1;
    QByteArray m_configHome;
    bool m_managerPaused = false;
    int m_screenCount = 0;
    QList<QRect> m_monitors;
    QList<int> m_monitorsOff;
    QByteArray m_serverFolder; // Xorg's configuration and log
    QString m_name;
    struct xcb_connection_t *m_panelConnection = nullptr; // holds the bottom panel's window
};

#endif // XVFBDISPLAY_H
