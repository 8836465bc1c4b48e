/*
 * Runs the student client as a child process for tests and reads its windows through a probe.
 * start gives the program a temporary data folder, a private runtime folder, the probe's socket
 * path and the preloaded probe library, and points it at loopback ports. ask opens one local
 * socket per request, writes a newline-terminated request and waits for a newline-terminated JSON
 * reply; snapshot, paintedLabels and paintedTextBoxes build on it. ProbeSnapshot and ProbedWidget
 * read that JSON, and each widget carries its top-level's object so the window id and device pixel
 * ratio are at hand. Screen points and clicks join those logical rectangles with the X display's
 * geometry, waitFor polls snapshots, and enterLesson chains these steps into sign-in, scrolling
 * and entering a lesson.
 */
#include "tests/support/clientprogram.h"

#include "tests/support/childprocess.h"
#include "tests/support/xvfbdisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSettings>
#include <QTimer>

#include <cmath>
#include <csignal>

namespace {
QRect rectOf(const QJsonObject &rect)
{
    // Missing keys read as 0, so an absent rect gives QRect(0,0,0,0), which is invalid because its
    // width is 0.
    return QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("w").toInt(), rect.value("h").toInt());
}

} // namespace

// The test is checked before the deadline, so a test that already holds returns true even with
// timeoutMs 0. Each turn processes events for at most 20 ms, so a false return comes at most that
// long after the deadline, plus the test's own time.
bool turnUntil(const std::function<bool()> &test, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QRect ProbedWidget::rect() const
{
    return rectOf(m_data.value("rect").toObject());
}

QList<QPair<QString, QRect>> ProbedWidget::tabs() const
{
    QList<QPair<QString, QRect>> tabs;
    // Each tab's text is read from the tab's object, and its rectangle from the tab's nested
    // "rect".
    for (const QJsonValue &tab : m_data.value("tabs").toArray())
        tabs.append({ tab.toObject().value("text").toString(), rectOf(tab.toObject().value("rect").toObject()) });
    return tabs;
}

QList<ProbedWidget> ProbeSnapshot::windows() const
{
    QList<ProbedWidget> windows;
    for (const QJsonValue &window : m_data.value("windows").toArray())
        windows.append(ProbedWidget(window.toObject(), window.toObject()));
    return windows;
}

QList<ProbedWidget> ProbeSnapshot::shownWindows() const
{
    QList<ProbedWidget> shown;
    for (const ProbedWidget &window : windows()) {
        if (window.isVisible())
            shown.append(window);
    }
    return shown;
}

ProbedWidget ProbeSnapshot::windowHolding(const QString &className) const
{
    // The window's own class is checked first, then widgets whose "parent" is the window's id, so
    // only direct children count. The first matching shown window in the probe's order wins.
    for (const ProbedWidget &window : shownWindows()) {
        if (window.className() == className)
            return window;
        for (const QJsonValue &widget : window.data().value("widgets").toArray()) {
            const QJsonObject object = widget.toObject();
            if (object.value("class").toString() == className && object.value("parent").toString() == window.id())
                return window;
        }
    }
    // A default ProbedWidget has empty data, so isNull is true when nothing matches.
    return {};
}

ProbedWidget ProbeSnapshot::windowTitled(const QString &title) const
{
    for (const ProbedWidget &window : shownWindows()) {
        if (window.data().value("title").toString() == title)
            return window;
    }
    return {};
}

QList<ProbedWidget> ProbeSnapshot::widgets(const std::function<bool(const ProbedWidget &)> &test) const
{
    QList<ProbedWidget> found;
    for (const ProbedWidget &window : shownWindows()) {
        for (const QJsonValue &widget : window.data().value("widgets").toArray()) {
            // Each widget is paired with the data of the window it came from, so screen placement
            // uses that window. Hidden widgets inside shown windows still reach the test, which is
            // why named and withText check isVisible themselves.
            const ProbedWidget probed(widget.toObject(), window.data());
            if (test(probed))
                found.append(probed);
        }
    }
    return found;
}

ProbedWidget ProbeSnapshot::named(const QString &name, const QString &className, const ProbedWidget &window) const
{
    const QList<ProbedWidget> found = widgets([&](const ProbedWidget &widget) {
        return widget.isVisible() && widget.name() == name && (className.isEmpty() || widget.className() == className)
            && (window.isNull() || widget.windowId() == window.windowId());
    });
    // value(0) yields a null ProbedWidget when the list is empty.
    return found.value(0);
}

ProbedWidget ProbeSnapshot::withText(const QString &text, const QString &className, const ProbedWidget &window) const
{
    const QList<ProbedWidget> found = widgets([&](const ProbedWidget &widget) {
        return widget.isVisible() && widget.text() == text && (className.isEmpty() || widget.className() == className)
            && (window.isNull() || widget.windowId() == window.windowId());
    });
    return found.value(0);
}

bool ProbeSnapshot::isInside(const ProbedWidget &widget, const ProbedWidget &ancestor) const
{
    if (widget.isNull() || ancestor.isNull())
        return false;
    QHash<QString, QString> parents;
    // Parents come only from the widget's own top-level's list, so an ancestor in another
    // top-level is never found.
    for (const QJsonValue &entry : widget.window().value("widgets").toArray())
        parents.insert(entry.toObject().value("id").toString(), entry.toObject().value("parent").toString());
    QString id = widget.id();
    // The depth cap ends a walk over parent links that form a loop. An unknown id maps to an empty
    // string, which also ends the walk. The widget counts as inside itself because the first step
    // compares its own id.
    for (int depth = 0; depth < 256 && !id.isEmpty(); ++depth) {
        if (id == ancestor.id())
            return true;
        id = parents.value(id);
    }
    return false;
}

ClientProgram::ClientProgram(XvfbDisplay *display)
    : m_display(display)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Standard error lands in the same buffer as standard output. The text is appended only when
    // readyRead is delivered, that is, while some event loop turns.
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_process.readAll()); });
    // The device check is done, as for a student who has used the client before.
    QSettings settings(m_data.filePath("config.ini"), QSettings::IniFormat);
    // This is written before start. The QSettings object writes its changes when it goes out of
    // scope, so the file is on disk once the constructor returns.
    settings.setValue("DeviceSet/initial", "1");
}

ClientProgram::~ClientProgram()
{
    stop();
}

void ClientProgram::rememberAccount(const QString &userCode, const QString &password)
{
    QSettings settings(m_data.filePath("config.ini"), QSettings::IniFormat);
    settings.setValue("isread/flag", "1");
    settings.setValue("userinfo/usercode", userCode);
    settings.setValue("userinfo/password", password);
}

bool ClientProgram::start(const Service &service, int timeoutMs)
{
    // The socket path lies in the runtime folder; the program learns it through TAVI_TEST_PROBE.
    m_socketPath = m_runtime.filePath("probe");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display->name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("TAVI_APPDATA", m_data.path());
    environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
    environment.insert("TAVI_TEST_PROBE", m_socketPath);
    environment.insert("LD_PRELOAD", QStringLiteral(TAVI_PROBE_LIBRARY));
    // The default of -1 leaves the variable out altogether.
    if (m_userType >= 0)
        environment.insert("TAVI_TEST_USER_TYPE", QString::number(m_userType));
    // These entries are applied last, so they override anything set above, DISPLAY and LD_PRELOAD
    // included; a null value removes the variable instead.
    for (auto it = m_environment.constBegin(); it != m_environment.constEnd(); ++it) {
        if (it.value().isNull())
            environment.remove(it.key());
        else
            environment.insert(it.key(), it.value());
    }
    // The XDG base-directory rules ask for a runtime folder that only its owner can use.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process.setProcessEnvironment(environment);
    // TAVI_TEST_PROGRAM runs another build of the program under the same test (an older one, to see a test fail).
    const QString program = qEnvironmentVariableIsSet("TAVI_TEST_PROGRAM") ? qEnvironmentVariable("TAVI_TEST_PROGRAM")
                                                                           : QStringLiteral(TAVI_STUDENT_PROGRAM);
    // Every host address is loopback; only the three ports come from the service.
    m_process.start(program,
        { "--host-socket-addr", "127.0.0.1", "--host-socket-port", QString::number(service.classroomPort),
            "--host-http-addr", "127.0.0.1", "--host-http-port", QString::number(service.httpPort), "--host-file-addr",
            "127.0.0.1", "--host-file-port", QString::number(service.filePort) });
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // A started process is not enough: the result is true only once the probe answers with
    // "windows". The same timeoutMs applies again here, so start can take up to about twice it.
    return waitFor([](const ProbeSnapshot &snapshot) { return snapshot.isValid(); }, timeoutMs).isValid();
}

void ClientProgram::stop()
{
    // A second call, such as the destructor's after an explicit stop, does nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGCONT); // a stopped program does not see SIGTERM
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // The program gets 10 s to exit on SIGTERM while this process's events are served; after that
    // it is killed, with up to 5 s more to be reaped.
    if (!turnUntil([this] { return m_process.state() == QProcess::NotRunning; }, 10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QJsonObject ClientProgram::ask(const QByteArray &request, int timeoutMs)
{
    // A program stopped by pause still counts as Running here.
    if (m_process.state() != QProcess::Running)
        return {};
    QLocalSocket socket;
    // connectToServer is asynchronous, so the loop below waits until the socket has either
    // connected or given up.
    socket.connectToServer(m_socketPath);
    QByteArray answer;
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] { answer += socket.readAll(); });
    // Both a timeout and a failed connection, such as no listener yet during start, give an empty
    // object; that makes the snapshot invalid, so waitFor tries again.
    if (!turnUntil(
            [&] {
                return socket.state() == QLocalSocket::ConnectedState
                    || socket.state() == QLocalSocket::UnconnectedState;
            },
            timeoutMs)
        || socket.state() != QLocalSocket::ConnectedState)
        return {};
    socket.write(request + '\n');
    // A trailing newline marks a complete reply. If the probe closes early, the partial answer is
    // parsed, and JSON that does not parse yields an empty object.
    if (!turnUntil([&] { return answer.endsWith('\n') || socket.state() != QLocalSocket::ConnectedState; }, timeoutMs))
        return {};
    return QJsonDocument::fromJson(answer).object();
}

bool ClientProgram::pause()
{
    // pause and resume check isRunning first, so a finished program gets no signal and both return
    // false.
    return isRunning() && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0
        && waitUntilStopped(m_process.processId());
}

bool ClientProgram::resume()
{
    return isRunning() && ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

ProbeSnapshot ClientProgram::snapshot(int timeoutMs)
{
    return ProbeSnapshot(ask("snapshot", timeoutMs));
}

QHash<QString, QJsonObject> ClientProgram::paintedLabels(int timeoutMs)
{
    QHash<QString, QJsonObject> labels;
    // Without an answer "labels" is missing, which gives an empty array and an empty hash. If an
    // id repeats, the last entry for it is kept.
    for (const QJsonValue &value : ask("painted", timeoutMs).value("labels").toArray())
        labels.insert(value.toObject().value("id").toString(), value.toObject());
    return labels;
}

QHash<QString, QJsonObject> ClientProgram::paintedTextBoxes(int timeoutMs)
{
    QHash<QString, QJsonObject> boxes;
    for (const QJsonValue &value : ask("boxes", timeoutMs).value("boxes").toArray())
        boxes.insert(value.toObject().value("id").toString(), value.toObject());
    return boxes;
}

ProbeSnapshot ClientProgram::waitFor(const std::function<bool(const ProbeSnapshot &)> &test, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    ProbeSnapshot last;
    for (;;) {
        // Each snapshot gets at least 1000 ms, even when the deadline is nearly out, so one
        // waitFor can overrun timeoutMs by about a second. A snapshot taken at the very end is
        // still tested before giving up.
        last = snapshot(int(qMax<qint64>(1000, deadline.remainingTime())));
        if (last.isValid() && test(last))
            return last;
        // If the process has ended, the last snapshot is returned, and it may be invalid.
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return last;
        // A look every tenth of a second; the sandbox serves in between.
        turnUntil([] { return false; }, 100);
    }
}

QPoint ClientProgram::screenPoint(const ProbedWidget &widget, const QPoint &local) const
{
    const QRect rect = widget.rect();
    // Only x is checked: any negative x means the centre. For example, a 200x40 rect gives
    // (100,20), even for (-1,5).
    const QPoint inWidget = local.x() < 0 ? QPoint(rect.width() / 2, rect.height() / 2) : local;
    return screenPoint(widget, QRect(rect.topLeft() + inWidget, QSize(1, 1)));
}

QPoint ClientProgram::screenPoint(const ProbedWidget &window, const QRect &rectInWindow) const
{
    // The origin is the X server's client geometry in device pixels, and the logical offset is
    // scaled by the ratio. Example: origin (100,50), point (10,7) at ratio 1.5 gives (100+15,
    // 50+qRound(10.5)) = (115,61).
    const QPoint origin = m_display->clientGeometry(window.windowId()).topLeft();
    const double ratio = window.devicePixelRatio();
    return origin + QPoint(qRound(rectInWindow.x() * ratio), qRound(rectInWindow.y() * ratio));
}

QRect ClientProgram::screenRect(const ProbedWidget &widget) const
{
    const QRect rect = widget.rect();
    const double ratio = widget.devicePixelRatio();
    // Size and position are scaled and rounded separately, so at a fractional ratio an edge may
    // differ by a pixel from the program's own rounding.
    return QRect(screenPoint(widget, QRect(rect.topLeft(), QSize(1, 1))),
        QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
}

bool ClientProgram::isPlaced(const ProbedWidget &window) const
{
    if (window.isNull() || !window.isVisible())
        return false;
    // The program's own "geometry" is in logical pixels; scaled by the ratio, it should equal what
    // the X server reports.
    const QJsonObject geometry = window.window().value("geometry").toObject();
    const double ratio = window.devicePixelRatio();
    const QRect logical = rectOf(geometry);
    const QRect expected(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
        QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    const QRect actual = m_display->clientGeometry(window.windowId());
    // Qt rounds a geometry scaled by a fraction its own way: half a pixel may go either side (455 logical pixels at
    // 1.5 are 682).
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    const auto near = [slack](int a, int b) { return qAbs(a - b) <= slack; };
    // An invalid server geometry, for an unknown window or one of zero size, counts as not placed.
    return actual.isValid() && near(actual.x(), expected.x()) && near(actual.y(), expected.y())
        && near(actual.width(), expected.width()) && near(actual.height(), expected.height());
}

ProbeSnapshot ClientProgram::waitForPlaced(
    const std::function<ProbedWidget(const ProbeSnapshot &)> &window, int timeoutMs)
{
    const ProbeSnapshot last
        = waitFor([&](const ProbeSnapshot &snapshot) { return isPlaced(window(snapshot)); }, timeoutMs);
    // On timeout, a window that was found but never placed is reported with both geometries; the
    // last snapshot is returned either way.
    const ProbedWidget seen = window(last);
    if (!seen.isNull() && !isPlaced(seen))
        qWarning() << "a window not where the program has it: the program's"
                   << rectOf(seen.window().value("geometry").toObject()) << "the server's"
                   << m_display->clientGeometry(seen.windowId());
    return last;
}

bool ClientProgram::click(const ProbedWidget &widget, const QPoint &local) const
{
    if (widget.isNull())
        return false;
    // A person clicks what is on top where they click: a window just shown may still be on its way there. One that
    // stays under another is not clicked at all: the click would go to whatever covers it. Where it is is looked at
    // again each time, as a person does: a window the manager frames anew stands elsewhere for a moment (said, so a
    // box that jumps shows in the log).
    QPoint point = screenPoint(widget, local);
    // The point is recomputed on each turn, because the window's X geometry can change while it
    // settles.
    const QPoint first = point;
    const bool onTop = turnUntil(
        [&] {
            point = screenPoint(widget, local);
            // The wait is a fixed 10 s, independent of any timeout the caller holds.
            return m_display->receivesClickAt(widget.windowId(), point);
        },
        10000);
    if (point != first)
        qWarning().noquote() << "the" << widget.className() << widget.name() << widget.text() << "moved from" << first
                             << "to" << point << "while the click waited";
    if (!onTop) {
        qWarning().noquote() << "not clicked: the" << widget.className() << widget.name() << widget.text() << "of"
                             << QStringLiteral("0x%1").arg(widget.windowId(), 0, 16) << "at" << point << "lies under"
                             << m_display->describeWindowsAt(point) << "\nthe shown windows, top first:\n "
                             << m_display->describeStacking();
        return false;
    }
    // The click goes to the last point that was checked.
    return m_display->clickAt(point);
}

bool ClientProgram::enterLesson(const QString &title, const QString &viewClass, int timeoutMs)
{
    ProbeSnapshot seen
        = waitForPlaced([](const ProbeSnapshot &snapshot) { return snapshot.named("loginButton"); }, timeoutMs);
    if (!click(seen.named("loginButton")))
        return false;
    const auto enterButton = [&title](const ProbeSnapshot &snapshot) {
        // withText returns only the first label with the title, so a title shown twice matches
        // only the first label's card. A null label is inside no card, so the result is null.
        const ProbedWidget label = snapshot.withText(title, "QLabel");
        for (const ProbedWidget &card :
            snapshot.widgets([](const ProbedWidget &widget) { return widget.className() == "ClassInfoWidget"; })) {
            if (!snapshot.isInside(label, card))
                continue;
            for (const ProbedWidget &button :
                snapshot.widgets([](const ProbedWidget &widget) { return widget.name() == "enterPushButton"; })) {
                if (snapshot.isInside(button, card) && button.isEnabled())
                    return button;
            }
        }
        return ProbedWidget();
    };
    // The list has come to rest: the button where it was a look before (its cards come and are laid out again as
    // the course list's replies arrive).
    QRect last;
    seen = waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget button = enterButton(snapshot);
            const QRect now = button.isNull() ? QRect() : button.rect();
            // The button counts as settled only when two consecutive snapshots show the same valid
            // rectangle; the first look can never pass, because last starts invalid.
            const bool still = now.isValid() && now == last && isPlaced(button);
            last = now;
            return still;
        },
        timeoutMs);
    // There are at most 20 wheel steps. Both rectangles are in the same top-level's coordinates,
    // so contains compares them directly; the viewport kept is the last one in the probe's order
    // that holds the button.
    for (int turn = 0; turn < 20; ++turn) {
        const ProbedWidget button = enterButton(seen);
        ProbedWidget viewport;
        for (const ProbedWidget &candidate :
            seen.widgets([](const ProbedWidget &widget) { return widget.name() == "qt_scrollarea_viewport"; })) {
            if (seen.isInside(button, candidate))
                viewport = candidate;
        }
        if (button.isNull() || viewport.isNull() || viewport.rect().contains(button.rect()))
            break;
        // The wheel turns at the viewport's centre; the sign depends on whether the button's top
        // lies below or above the viewport's top.
        m_display->scrollAt(screenPoint(viewport), button.rect().top() > viewport.rect().top() ? 3 : -3);
        // This snapshot is not checked. An invalid one has no button, so the next turn ends the
        // loop.
        seen = snapshot();
    }
    // click returns false for a null button, so a card that cannot be found ends here.
    if (!click(enterButton(seen)))
        return false;
    // waitFor returns its last snapshot whether or not the test held, so the test is checked again
    // on that snapshot to tell success from timeout.
    return !waitFor([&](const ProbeSnapshot &snapshot) { return !snapshot.windowHolding(viewClass).isNull(); },
        timeoutMs)
                .windowHolding(viewClass)
                .isNull();
}
