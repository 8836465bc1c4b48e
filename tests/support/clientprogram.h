#ifndef CLIENTPROGRAM_H
#define CLIENTPROGRAM_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class XvfbDisplay;

// Turns the event loop (a sandbox or a window in the test's process goes on serving) until the test holds or the time
// is out.
bool turnUntil(const std::function<bool()> &test, int timeoutMs);

// A widget or a window of the client as the probe last saw it (see tests/support/probe). Rectangles are in logical
// pixels of the widget's top-level; the window's X geometry and its device pixel ratio place them on the screen.
class ProbedWidget
{
public:
    ProbedWidget() = default;
    ProbedWidget(const QJsonObject &data, const QJsonObject &window)
        : m_data(data)
        , m_window(window)
    { }

    bool isNull() const { return m_data.isEmpty(); }
    QString id() const { return m_data.value("id").toString(); }
    QString parentId() const { return m_data.value("parent").toString(); }
    QString className() const { return m_data.value("class").toString(); }
    QString name() const { return m_data.value("name").toString(); }
    QString text() const { return m_data.value("text").toString(); }
    bool isVisible() const { return m_data.value("visible").toBool(); }
    bool isEnabled() const { return m_data.value("enabled").toBool(); }
    bool isChecked() const { return m_data.value("checked").toBool(); }
    bool hasFocus() const { return m_data.value("focus").toBool(); }
    int current() const { return m_data.value("current").toInt(-1); }
    QRect rect() const;
    // A tab bar's tabs: text and rectangle, in the bar's top-level's coordinates.
    QList<QPair<QString, QRect>> tabs() const;
    QJsonObject data() const { return m_data; }
    // The top-level the widget lies in.
    QJsonObject window() const { return m_window; }
    quint32 windowId() const { return quint32(m_window.value("winId").toDouble()); }
    double devicePixelRatio() const { return m_window.value("dpr").toDouble(1.0); }

private:
    QJsonObject m_data;
    QJsonObject m_window;
};

// One answer of the probe: every top-level of the client and the widgets of the shown ones.
class ProbeSnapshot
{
public:
    ProbeSnapshot() = default;
    explicit ProbeSnapshot(const QJsonObject &data)
        : m_data(data)
    { }

    bool isValid() const { return m_data.contains("windows"); }
    QList<ProbedWidget> windows() const;
    QList<ProbedWidget> shownWindows() const;
    // The shown top-level whose direct or framed view (the first widget of its class list) is of the class, or
    // whose title is the text; null when none.
    ProbedWidget windowHolding(const QString &className) const;
    ProbedWidget windowTitled(const QString &title) const;
    // Every widget of the shown windows, in tree order, for which the test holds.
    QList<ProbedWidget> widgets(const std::function<bool(const ProbedWidget &)> &test) const;
    // The first shown widget of the name (and of the class, when given) in the window, or anywhere; null when none.
    ProbedWidget named(
        const QString &name, const QString &className = QString(), const ProbedWidget &window = {}) const;
    // The first shown widget of the class whose text is the text, in the window or anywhere.
    ProbedWidget withText(
        const QString &text, const QString &className = QString(), const ProbedWidget &window = {}) const;
    // True when the widget lies inside the ancestor (the widget itself included).
    bool isInside(const ProbedWidget &widget, const ProbedWidget &ancestor) const;
    // Native windows inside windows: none in a client whose widgets are drawn in their top-level's window.
    QJsonArray childWindows() const { return m_data.value("childWindows").toArray(); }
    QJsonObject application() const { return m_data.value("app").toObject(); }
    QJsonObject data() const { return m_data; }

private:
    QJsonObject m_data;
};

// The TaviStudent program as built, started as a person starts it, on an X display, against a school service on
// loopback (the sandbox), with the probe preloaded so that the test can see what its windows show. Its data folder
// is a temporary one; signed in before, it holds the account (the login window shows it filled in) and the device
// check done, as for a student who has used the client before.
class ClientProgram
{
public:
    struct Service
    {
        quint16 httpPort = 0;
        quint16 classroomPort = 0;
        quint16 filePort = 0;
    };

    explicit ClientProgram(XvfbDisplay *display);
    ~ClientProgram();
    ClientProgram(const ClientProgram &) = delete;
    ClientProgram &operator=(const ClientProgram &) = delete;

    // The account remembered in the settings, as after an earlier sign-in; the lecturer's side with userType 0.
    void rememberAccount(const QString &userCode, const QString &password);
    void setUserType(int userType) { m_userType = userType; }
    // A null value leaves the variable out (QT_QPA_PLATFORM: the program chooses its platform itself).
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    QString dataFolder() const { return m_data.path(); }

    // Starts the program; true once its probe answers (its windows are made and its event loop turns).
    bool start(const Service &service, int timeoutMs = 30000);
    // Ends it as a logout does (SIGTERM), then for good.
    void stop();
    // Stops it where it stands (SIGSTOP) and lets it go on (SIGCONT), as a machine too busy to run it for a moment:
    // what the X server does for it meanwhile (its grabs, its windows' places) stands, nothing of its own code runs.
    bool pause();
    bool resume();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString output() const { return m_output; }

    // What the windows show now; an invalid snapshot when the program does not answer within the time.
    ProbeSnapshot snapshot(int timeoutMs = 10000);
    // The one-line labels of plain text in the shown windows, each with the ink it paints and the ink of its text
    // painted whole ("painted", "whole", in device pixels; "isWhole"; see tests/support/paintedtext.h), by widget id;
    // empty when the program does not answer.
    QHash<QString, QJsonObject> paintedLabels(int timeoutMs = 10000);
    // The read-only text boxes of the shown windows (a chat's bubbles), likewise: the ink each paints and the ink of
    // its text painted whole ("isWhole": the same across and down), by widget id.
    QHash<QString, QJsonObject> paintedTextBoxes(int timeoutMs = 10000);
    // Snapshots until the test holds; the last one, whatever it held.
    ProbeSnapshot waitFor(const std::function<bool(const ProbeSnapshot &)> &test, int timeoutMs = 30000);
    // Where a point of the widget (its centre by default) lies on the screen, as the X server has its window.
    QPoint screenPoint(const ProbedWidget &widget, const QPoint &local = QPoint(-1, -1)) const;
    QRect screenRect(const ProbedWidget &widget) const;
    QPoint screenPoint(const ProbedWidget &window, const QRect &rectInWindow) const;
    // True when the window is where the program has heard it is (the X server's geometry is the program's): shown
    // and placed for good, not on its way.
    bool isPlaced(const ProbedWidget &window) const;
    // Snapshots until the top-level the test picks is shown and placed; that snapshot, or the last one.
    ProbeSnapshot waitForPlaced(
        const std::function<ProbedWidget(const ProbeSnapshot &)> &window, int timeoutMs = 30000);
    // A click through the X server at the widget's centre (or at a point of it). False, with what lies over it, when
    // the widget's window does not come to take a click there.
    bool click(const ProbedWidget &widget, const QPoint &local = QPoint(-1, -1)) const;
    // Signs in with the remembered account and enters the lesson of the title from the course list, as a person
    // does: each window clicked once it has come to rest, the lesson's card scrolled to with the wheel. True once a
    // window holding the class view shows.
    bool enterLesson(const QString &title, const QString &viewClass, int timeoutMs = 30000);

private:
    // The probe's answer to one request; empty when the program does not answer within the time.
    QJsonObject ask(const QByteArray &request, int timeoutMs);

    XvfbDisplay *m_display;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    QProcess m_process;
    QString m_output;
    QString m_socketPath;
    int m_userType = -1;
    QMap<QString, QString> m_environment;
};

#endif // CLIENTPROGRAM_H
