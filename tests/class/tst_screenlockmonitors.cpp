// The teacher's lock on a desktop of two monitors side by side (1366x768 and 1920x1080, as CTest names them), as a
// student meets it: the program as built against the sandboxed school service, the class window on either monitor,
// maximised there or placed by hand, another program on the other monitor, clicks and keys through the X server
// (XTEST) under the window manager CTest chose. Locked, every monitor is covered: the class window takes its own
// monitor's whole screen and a cover lies over the other, painted over the other program, which no click reaches, not
// even one that comes while the other program has just come on top; the keys stay with the lock; a question and the
// roll call over the lock are answered there with clicks and keys. A monitor switched off and on again during the lock
// loses and gets back its cover. Unlocked, the class window is back on its monitor, where it was, maximised or not,
// and the other program is in sight again.
#include "tests/support/otherprogram.h"
#include "tests/support/programlesson.h"
#include "tests/support/xvfbtestmain.h"
#include "vrek/class/lockcover.h"

#include <QtTest>

namespace {
using namespace ProbedInput;

constexpr int waitMs = ProgramLesson::waitMs;
constexpr quint32 keyShift = 0xffe1;
constexpr quint32 keyReturn = 0xff0d;
const char *const teacher = "901";
// The other program's paint: a colour nothing of the client paints.
const QColor otherColor(255, 0, 255);

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

bool hasManager()
{
    return display()->windowManager() != XvfbDisplay::WindowManager::None;
}

// The monitor (as started) that holds the point.
QRect monitorAt(const QPoint &point)
{
    for (const QRect &monitor : display()->monitors()) {
        if (monitor.contains(point))
            return monitor;
    }
    return QRect();
}

// How many of the area's pixels are of the colour, as the screen shows them now.
int pixelsOf(const QRect &area, const QColor &color)
{
    if (area.isEmpty())
        return 0;
    const QImage image = display()->grab(area);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xffffff) == (color.rgb() & 0xffffff);
    }
    return count;
}

QString text(const QRect &rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

QList<QPoint> pointsOf(const QRect &area)
{
    const QRect inside = area.adjusted(3, 3, -3, -3);
    return { inside.center(), inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight() };
}
} // namespace

class TestScreenLockMonitors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void lockCoversEveryMonitor_data();
    void lockCoversEveryMonitor();

private:
    ProbedWidget classWindow(ProbeSnapshot *seen = nullptr);
    // The class window, come to rest (the same on two looks), maximised when asked.
    ProbedWidget classWindowAtRest(bool maximized);
    // The student drags the class window by its title bar until it lies on the monitor, and maximises it there with a
    // double click on the title bar when asked.
    bool moveClassWindowTo(const QRect &monitor, bool maximize);
    // Every monitor the server shows is covered: a click anywhere goes to the class window or a cover (where no kept
    // window of the lock lies), a cover lies on each monitor the class window does not hold, and nothing of the other
    // program is painted. The reason when it is not.
    QString everyMonitorCovered();
    bool waitUntilEveryMonitorCovered();
    // The other program takes the click or the key the test sends it now: what the server sends it comes before the
    // marker's close.
    void markerRoundTrip();

    QScopedPointer<ProgramLesson> m_lesson;
    ClientProgram *m_program = nullptr;
    QScopedPointer<OtherProgram> m_other;
    QScopedPointer<ManagerMarker> m_marker;
    bool m_paused = false;
};

void TestScreenLockMonitors::initTestCase()
{
    QVERIFY(display());
    QVERIFY2(display()->monitors().size() == 2, "two monitors side by side (TAVI_TEST_SCREEN)");
    m_lesson.reset(new ProgramLesson(display()));
    QVERIFY(m_lesson->startService());
}

void TestScreenLockMonitors::cleanupTestCase()
{
    m_lesson.reset();
}

void TestScreenLockMonitors::cleanup()
{
    if (m_paused && m_program)
        m_program->resume();
    m_paused = false;
    if (display()->monitorsShown().size() < display()->monitors().size()) {
        for (int i = 0; i < display()->monitors().size(); ++i)
            display()->setMonitorConnected(i, true);
    }
    m_lesson->cleanup({ "ScreenLockGuard", "slotSocketLockScreen", "FramelessWindow" });
    m_program = nullptr;
    m_other.reset();
    m_marker.reset();
    QTest::qWait(0);
}

ProbedWidget TestScreenLockMonitors::classWindow(ProbeSnapshot *seen)
{
    const ProbeSnapshot snapshot = m_program->snapshot();
    if (seen)
        *seen = snapshot;
    return snapshot.windowHolding("SchoolClassView");
}

ProbedWidget TestScreenLockMonitors::classWindowAtRest(bool maximized)
{
    QRect last;
    const auto atRest = [&](const ProbeSnapshot &snapshot) {
        const ProbedWidget window = snapshot.windowHolding("SchoolClassView");
        if (window.isNull() || hasState(window, "fullscreen") || hasState(window, "maximized") != maximized)
            return false;
        const QRect now = display()->clientGeometry(window.windowId());
        const bool same = now.isValid() && now == last && m_program->isPlaced(window);
        last = now;
        return same;
    };
    const ProbeSnapshot seen = m_program->waitFor(atRest, waitMs);
    const ProbedWidget window = seen.windowHolding("SchoolClassView");
    return m_program->isPlaced(window) && !hasState(window, "fullscreen") && hasState(window, "maximized") == maximized
        ? window
        : ProbedWidget();
}

bool TestScreenLockMonitors::moveClassWindowTo(const QRect &monitor, bool maximize)
{
    const QRect wanted = monitor.adjusted(60, 40, -60, -40);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ProbeSnapshot seen;
        const ProbedWidget window = classWindow(&seen);
        const QRect frame = display()->frameGeometry(window.windowId());
        if (!hasState(window, "maximized") && wanted.contains(frame))
            break;
        // On the bare part of the title bar, left of its buttons; pressed, moved in small steps as a hand moves it,
        // let go.
        const ProbedWidget bar = seen.named("titleWidget", "TitleBarWidget", window);
        if (bar.isNull())
            return false;
        const QRect area = m_program->screenRect(bar);
        const QPoint grip(area.left() + area.width() / 3, area.center().y());
        // A maximised window comes out of it at its normal size under the hand: the first drag takes it across, the
        // next ones where it fits.
        const QPoint shift = hasState(window, "maximized")
            ? QPoint(monitor.left() + 400 - grip.x(), monitor.top() + 120 - grip.y())
            : wanted.topLeft() + QPoint(40, 30) - frame.topLeft();
        if (!display()->movePointerTo(grip) || !display()->pressButton())
            return false;
        for (int step = 1; step <= 12; ++step) {
            if (!display()->movePointerTo(grip + shift * step / 12))
                return false;
            QTest::qWait(30);
        }
        if (!display()->releaseButton())
            return false;
        if (classWindowAtRest(false).isNull()) {
            const ProbedWidget now = classWindow();
            qWarning() << "the class window is not at rest after the drag:" << now.window().value("states")
                       << text(display()->clientGeometry(now.windowId()));
            return false;
        }
    }
    ProbeSnapshot seen;
    ProbedWidget window = classWindow(&seen);
    if (!wanted.contains(display()->frameGeometry(window.windowId()))) {
        qWarning() << "the class window is not on the monitor" << monitor << "but at"
                   << display()->frameGeometry(window.windowId());
        return false;
    }
    if (!maximize)
        return true;
    const ProbedWidget bar = seen.named("titleWidget", "TitleBarWidget", window);
    const QRect area = m_program->screenRect(bar);
    if (!display()->doubleClickAt(QPoint(area.left() + area.width() / 3, area.center().y())))
        return false;
    window = classWindowAtRest(true);
    return !window.isNull() && monitor.contains(display()->clientGeometry(window.windowId()));
}

QString TestScreenLockMonitors::everyMonitorCovered()
{
    const ProbeSnapshot seen = m_program->snapshot();
    const ProbedWidget locked = seen.windowHolding("SchoolClassView");
    if (locked.isNull() || !hasState(locked, "fullscreen"))
        return "the class window is not full screen";
    const QRect lockedArea = display()->clientGeometry(locked.windowId());
    QList<quint32> lockWindows { locked.windowId() };
    QList<QRect> covers;
    QList<QRect> kept;
    for (const ProbedWidget &window : seen.shownWindows()) {
        if (window.className() == "LockCover") {
            lockWindows.append(window.windowId());
            covers.append(display()->clientGeometry(window.windowId()));
        } else if (window.windowId() != locked.windowId()) {
            kept.append(display()->frameGeometry(window.windowId()));
        }
    }
    const QList<QRect> monitors = display()->monitorsShown();
    QList<QRect> uncovered = monitors;
    uncovered.removeAll(lockedArea);
    if (uncovered.size() != monitors.size() - 1)
        return QStringLiteral("the class window covers %1, no monitor's screen").arg(text(lockedArea));
    std::sort(uncovered.begin(), uncovered.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    std::sort(covers.begin(), covers.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    if (covers != uncovered) {
        QStringList areas;
        for (const QRect &cover : covers)
            areas << text(cover);
        return "the covers lie at " + areas.join(", ") + " for " + QString::number(uncovered.size()) + " monitors";
    }
    for (const QRect &monitor : monitors) {
        for (const QPoint &point : pointsOf(monitor)) {
            if (std::any_of(kept.cbegin(), kept.cend(), [&](const QRect &rect) { return rect.contains(point); }))
                continue;
            if (std::none_of(lockWindows.cbegin(), lockWindows.cend(),
                    [&](quint32 id) { return display()->receivesClickAt(id, point); }))
                return QStringLiteral("a click at %1,%2 goes to ").arg(point.x()).arg(point.y())
                    + display()->describeWindowsAt(point);
        }
    }
    // Nothing of the other program in sight: none of its paint on a cover's monitor, and, on the class window's (the
    // lesson's video may show any colour), not where the other program lies.
    const QRect otherArea = display()->clientGeometry(windowIdOf(m_other.data()));
    for (const QRect &monitor : monitors) {
        const QRect seen = monitor == lockedArea ? monitor.intersected(otherArea) : monitor;
        const int painted = pixelsOf(seen, otherColor);
        if (monitor == lockedArea ? painted > seen.width() * seen.height() / 2 : painted > 0)
            return "the other program is in sight on " + text(monitor) + " (" + QString::number(painted)
                + " pixels of it; it lies at " + text(otherArea) + ", "
                + display()->describeWindowsAt(otherArea.center()) + ")";
    }
    for (const QRect &cover : qAsConst(covers)) {
        // Painted over the whole monitor, but where the lock's notice slides in at its corner.
        if (pixelsOf(cover, LockCover::color) < cover.width() * cover.height() * 3 / 4)
            return "the cover on " + text(cover) + " is not painted";
    }
    return QString();
}

bool TestScreenLockMonitors::waitUntilEveryMonitorCovered()
{
    QString reason;
    if (turnUntil([&] { return (reason = everyMonitorCovered()).isEmpty(); }, waitMs))
        return true;
    qWarning().noquote() << "not every monitor is covered:" << reason << "; stacking" << display()->stackingOrder();
    return false;
}

void TestScreenLockMonitors::markerRoundTrip()
{
    const int closes = m_marker->closes();
    QVERIFY(display()->closeWindow(windowIdOf(m_marker.data())));
    QVERIFY(turnUntil([&] { return m_marker->closes() > closes; }, waitMs));
}

void TestScreenLockMonitors::lockCoversEveryMonitor_data()
{
    QTest::addColumn<int>("monitor"); // the monitor the class window stands on: 0 the first, 1 the second
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("monitorGoesAndComes"); // the other monitor is switched off and on during the lock

    QTest::newRow("maximised on the first monitor") << 0 << true << false;
    QTest::newRow("maximised on the second monitor") << 1 << true << false;
    QTest::newRow("placed on the second monitor") << 1 << false << false;
    QTest::newRow("on the first monitor, the second goes and comes back") << 0 << true << true;
    QTest::newRow("maximised on the second monitor, which goes and comes back") << 1 << true << true;
}

void TestScreenLockMonitors::lockCoversEveryMonitor()
{
    QFETCH(int, monitor);
    QFETCH(bool, maximized);
    QFETCH(bool, monitorGoesAndComes);
    const QList<QRect> monitors = display()->monitors();
    const QRect own = monitors.at(monitor);
    const QRect beside = monitors.at(1 - monitor);

    QVERIFY(m_lesson->enter());
    m_program = m_lesson->program();
    if (monitor != 0 || !maximized)
        QVERIFY2(moveClassWindowTo(own, maximized), "the student puts the class window on its monitor");
    ProbedWidget window = classWindowAtRest(maximized);
    QVERIFY(!window.isNull());
    const QRect before = display()->clientGeometry(window.windowId());
    QVERIFY(own.contains(before));

    // Another program on the other monitor, on top of its windows, with the keyboard.
    m_marker.reset(new ManagerMarker);
    m_marker->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_marker.data(), waitMs));
    m_other.reset(new OtherProgram);
    m_other->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_other->setAutoFillBackground(true);
    QPalette palette = m_other->palette();
    palette.setColor(QPalette::Window, otherColor);
    m_other->setPalette(palette);
    m_other->setGeometry(QRect(beside.center() - QPoint(240, 160), QSize(480, 320)));
    m_other->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_other.data(), waitMs));
    if (hasManager())
        QVERIFY(display()->requestActivation(windowIdOf(m_other.data())));
    else
        QVERIFY(display()->focusWindow(windowIdOf(m_other.data())));
    QVERIFY(turnUntil([&] { return m_other->isActiveWindow(); }, waitMs));
    const QRect otherArea = display()->clientGeometry(windowIdOf(m_other.data()));
    QVERIFY2(beside.contains(otherArea), qPrintable(text(otherArea)));
    // What the test reads off the screen sees it where it is.
    QVERIFY2(turnUntil([&] { return pixelsOf(otherArea, otherColor) > otherArea.width() * otherArea.height() / 2; },
                 waitMs),
        qPrintable("the other program is not in sight before the lock: " + display()->describeWindowsAt(otherArea.center())
            + "; stacking " + QString::number(display()->stackingOrder().size()) + " windows"));

    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY2(waitUntilEveryMonitorCovered(), "the lock covers every monitor");
    window = classWindow();
    QCOMPARE(display()->clientGeometry(window.windowId()), own);

    // A click on the other monitor where the other program lies lands on the cover.
    QVERIFY(display()->clickAt(otherArea.center()));
    markerRoundTrip();
    QCOMPARE(m_other->presses(), 0);

    // The other program comes on top for a moment (the lock has not yet put it back: the client is stopped there): a
    // click on it and a key go to the lock all the same.
    QVERIFY(m_program->pause());
    m_paused = true;
    if (hasManager())
        QVERIFY(display()->requestActivation(windowIdOf(m_other.data())));
    QVERIFY(display()->raiseWindow(windowIdOf(m_other.data())));
    const QPoint onOther = otherArea.center() + QPoint(40, 20);
    const bool onTop
        = turnUntil([&] { return display()->receivesClickAt(windowIdOf(m_other.data()), onOther); }, waitMs / 6);
    if (!onTop) {
        // A window manager that keeps the lock's windows above every other layer: nothing to click through.
        QVERIFY2(hasManager(),
            qPrintable("without a window manager the other program comes on top when it raises itself; there lies "
                + display()->describeWindowsAt(onOther)));
        qInfo("the window manager keeps the other program under the cover");
    }
    QVERIFY(display()->clickAt(onOther));
    QVERIFY(display()->pressKeys({ keyShift }));
    markerRoundTrip();
    QCOMPARE(m_other->presses(), 0);
    QCOMPARE(m_other->keys(), 0);
    QVERIFY(m_program->resume());
    m_paused = false;
    QVERIFY2(waitUntilEveryMonitorCovered(), "the lock puts the other program back under its cover");

    // The keys stay with the lock: a question and the roll call come over it, on its monitor, and are answered there.
    const QString question
        = QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq7\t0").arg(teacher);
    m_lesson->sandbox()->classroom()->sendLine(question);
    const ProbeSnapshot cardSeen = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("AnswerCard"); }, waitMs);
    const ProbedWidget card = cardSeen.windowHolding("AnswerCard");
    QVERIFY(!card.isNull());
    QVERIFY2(own.contains(display()->frameGeometry(card.windowId())), "the question comes on the lock's monitor");
    QVERIFY2(m_lesson->answerCard("B"), "the question is answered with clicks over the lock");
    ClassPanelScene *panel = m_lesson->panel();
    const int answered = panel->rollCallAnswers().size();
    m_lesson->sandbox()->classroom()->sendLine(QStringLiteral("11\t9\t%1@0@r7@60000").arg(teacher));
    const ProbeSnapshot rollSeen = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("CallRoll"); }, waitMs);
    const ProbedWidget rollCall = rollSeen.windowHolding("CallRoll");
    QVERIFY(!rollCall.isNull());
    QVERIFY2(own.contains(display()->frameGeometry(rollCall.windowId())), "the roll call comes on the lock's monitor");
    const auto rollCallActive
        = [](const ProbeSnapshot &snapshot) { return hasState(snapshot.windowHolding("CallRoll"), "active"); };
    QVERIFY2(rollCallActive(m_program->waitFor(rollCallActive, waitMs)), "the roll call has the keyboard");
    QVERIFY(display()->pressKeys({ keyReturn }));
    QTRY_VERIFY_WITH_TIMEOUT(panel->rollCallAnswers().size() > answered, waitMs);
    const auto rollCallGone
        = [](const ProbeSnapshot &snapshot) { return snapshot.isValid() && snapshot.windowHolding("CallRoll").isNull(); };
    QVERIFY(rollCallGone(m_program->waitFor(rollCallGone, waitMs)));
    // Once more, with a click.
    m_lesson->sandbox()->classroom()->sendLine(QStringLiteral("11\t9\t%1@0@r8@60000").arg(teacher));
    const ProbeSnapshot again = m_program->waitForPlaced(
        [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("CallRoll"); }, waitMs);
    QVERIFY(m_program->click(again.named("callRollResButton", "QPushButton", again.windowHolding("CallRoll"))));
    QTRY_VERIFY_WITH_TIMEOUT(panel->rollCallAnswers().size() > answered + 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->rollCallAnswers().last().contains("@r8"), waitMs);
    QCOMPARE(m_other->keys(), 0);

    if (monitorGoesAndComes) {
        // The other monitor goes: its cover goes with it, the lock holds what is left; it comes back: covered again.
        const int other = 1 - monitor;
        QVERIFY(display()->setMonitorConnected(other, false));
        QVERIFY(turnUntil([&] { return display()->monitorsShown().size() == 1; }, waitMs));
        QVERIFY2(waitUntilEveryMonitorCovered(), "the lock covers the monitor left");
        QVERIFY(display()->setMonitorConnected(other, true));
        QVERIFY(turnUntil([&] { return display()->monitorsShown().size() == 2; }, waitMs));
        QVERIFY2(waitUntilEveryMonitorCovered(), "the monitor that came back is covered");
    }

    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(false));
    // Back on its monitor, where it was, maximised or not; the covers gone, the other program in sight.
    window = classWindowAtRest(maximized);
    QVERIFY2(!window.isNull(), "the unlock gives the class window back as it was, maximised or not");
    // At its size, or at its least size on that monitor, should that be more (its panels follow their monitor).
    const QJsonObject least = window.window().value("minimumSize").toObject();
    const QSize leastSize(qRound(least.value("w").toInt() * window.devicePixelRatio()),
        qRound(least.value("h").toInt() * window.devicePixelRatio()));
    const QRect expected(before.topLeft(), before.size().expandedTo(leastSize));
    // Qt reports the state the program asked for at once; the window manager's own size for it may follow later (xfwm4,
    // busy, kept the full screen's for two looks), and a window that never gets it still fails here.
    turnUntil([&] { return display()->clientGeometry(window.windowId()) == expected; }, waitMs);
    QVERIFY2(display()->clientGeometry(window.windowId()) == expected,
        qPrintable(text(display()->clientGeometry(window.windowId())) + " instead of " + text(expected)
            + "; the manager's states: " + QString::fromLatin1(display()->windowStates(window.windowId()).join(' '))));
    const auto coversGone = [](const ProbeSnapshot &snapshot) {
        const QList<ProbedWidget> shown = snapshot.shownWindows();
        return snapshot.isValid()
            && std::none_of(shown.cbegin(), shown.cend(), [](const ProbedWidget &w) { return w.className() == "LockCover"; });
    };
    QVERIFY(coversGone(m_program->waitFor(coversGone, waitMs)));
    // Where it is now: a window manager may have moved it when its monitor went.
    const QRect otherNow = display()->clientGeometry(windowIdOf(m_other.data()));
    QVERIFY2(turnUntil([&] { return pixelsOf(otherNow, otherColor) > otherNow.width() * otherNow.height() / 2; },
                 waitMs),
        "the other program is in sight again");
    // And in reach again: a click reaches it, and the keys once it is active.
    QVERIFY(display()->clickAt(otherNow.center()));
    QVERIFY2(turnUntil([&] { return m_other->presses() > 0; }, waitMs), "a click reaches the other program again");
    if (hasManager())
        QVERIFY(display()->requestActivation(windowIdOf(m_other.data())));
    else
        QVERIFY(display()->focusWindow(windowIdOf(m_other.data())));
    QVERIFY(turnUntil([&] { return m_other->isActiveWindow(); }, waitMs));
    QVERIFY(display()->pressKeys({ keyShift }));
    QVERIFY2(turnUntil([&] { return m_other->keys() > 0; }, waitMs), "the keys reach the other program again");
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestScreenLockMonitors)
#include "tst_screenlockmonitors.moc"
