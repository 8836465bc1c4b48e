#ifndef GNOMEWAYLANDSESSION_H
#define GNOMEWAYLANDSESSION_H

#include "tests/support/childprocess.h"

#include <QDBusConnection>
#include <QList>
#include <QScopedPointer>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A GNOME session on Wayland of a test's own, as Debian's default desktop runs it: gnome-shell as the Wayland
// compositor (headless, one virtual monitor) with Xwayland for X11 programs, on a session bus and a system bus of its
// own, in a runtime folder and a home of its own, its settings in a key file there (read as packaged unless a test sets
// one). Nothing of it is shared with another test running at once: the X display is the next free one, the sockets
// lie in the session's folder. Every process it starts is stopped by its id when the object goes, and dies with the
// test process.
//
// Input goes through the compositor's remote-desktop interface (org.gnome.Mutter.RemoteDesktop), as a remote-desktop
// viewer or a keyboard sends it: the desktop's own keys (Super, Alt+Tab, Super+Escape) reach the shell, and typed keys
// the window the shell gives them to, Wayland's or Xwayland's.
class GnomeWaylandSession
{
public:
    static constexpr quint32 keySuper = 0xffeb;
    static constexpr quint32 keyAlt = 0xffe9;
    static constexpr quint32 keyTab = 0xff09;
    static constexpr quint32 keyEscape = 0xff1b;

    GnomeWaylandSession();
    ~GnomeWaylandSession();
    GnomeWaylandSession(const GnomeWaylandSession &) = delete;
    GnomeWaylandSession &operator=(const GnomeWaylandSession &) = delete;

    // A setting as the session starts with it (a GVariant text, "[]" for an empty list), before start().
    void setSetting(const QString &schemaPath, const QString &key, const QString &value);
    // A setting changed while the session runs; the shell reads the key file again. An empty value is the packaged one.
    bool changeSetting(const QString &schemaPath, const QString &key, const QString &value);

    // True once the shell draws its monitor, Xwayland takes X11 programs, the remote-desktop session sends input and
    // the overview the shell opens at its start is closed again.
    bool start(const QSize &monitor = QSize(1920, 1080), int timeoutMs = 90000);
    void stop();
    bool isRunning() const { return m_shell.isRunning(); }

    // Xwayland's display (":N") and the key it asks of X11 programs.
    QString x11Display() const { return m_x11Display; }
    QString xauthority() const { return m_xauthority; }
    // The compositor's socket, as a path (a Wayland program finds it whatever its runtime folder).
    QString waylandDisplay() const;
    QString sessionBusAddress() const;
    // What a program of the session finds in its environment: the displays, the buses, the session type.
    QStringList environment() const;
    // What the shell and its Xwayland wrote.
    QString output();

    // Keys held down in the order given and let go in the other (X keysyms), one stroke.
    bool pressKeys(const QList<quint32> &keysyms);
    // Printable ASCII typed key by key.
    bool typeText(const QString &text);

    // The shell's overview (Super's): shown or not, by the shell's own word; false when the shell does not answer.
    bool overviewShown(bool *answered = nullptr);
    bool setOverviewShown(bool shown);
    // The times the shell said it showed its overview since the start (its signal: none is missed, however short).
    int overviewShows() const;

private:
    bool startBus(ChildProcess &bus, const QString &type, const QString &socket, int timeoutMs);
    bool waitForXwayland(int timeoutMs);
    bool startRemoteDesktop();
    bool notify(const QString &method, const QVariantList &arguments);
    QString keyFile() const;
    bool writeKeyFile();

    QTemporaryDir m_folder;
    ChildProcess m_systemBus;
    ChildProcess m_sessionBus;
    ChildProcess m_shell;
    QString m_output;
    QString m_x11Display;
    QString m_xauthority;
    QString m_busName;
    QString m_remoteSession;
    QScopedPointer<QObject> m_overviewWatch;
    // schema path -> key -> value
    QMap<QString, QMap<QString, QString>> m_settings;
};

// Another program beside the ones under test, natively on the session's Wayland (tests/support/waylandpeer.cpp): what
// keys it was given, in order, and whether the desktop has it active, as it says.
class WaylandPeerProgram
{
public:
    explicit WaylandPeerProgram(GnomeWaylandSession *session);
    bool start(int timeoutMs = 30000);
    // The text of every key it took, in order ("-" for a key without text).
    QString typed();
    bool isActive();
    // Lines it wrote ("active", "key a" ...).
    QStringList lines();

private:
    void read();

    GnomeWaylandSession *m_session;
    QTemporaryDir m_runtime;
    ChildProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

#endif // GNOMEWAYLANDSESSION_H
