// The teacher's lock over the whole program, as a student meets it with another window of the program open and
// another program on the desktop: the program as built, started against the sandboxed school service, the lesson
// entered from the course list, keys and clicks through the X server (XTEST) under the window manager and the scale
// CTest chose. For each window open when the lock comes (the full-screen video, the leave box, a file dialog, an
// answer card) the locked window takes the whole screen and stays on top, nothing else of the program is left to
// click but what the lock keeps above it (the question, the roll call, answered there), the keyboard stays with the
// program whatever the desktop's switcher or a task bar does, and the student is still in the lesson after the
// unlock, where the other program is activated and raised as before. The program is watched through the probe it is
// started with (tests/support/probe), never driven by it.
#include "sandbox/classpanelscene.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/filescene.h"
#include "sandbox/screenlockscene.h"
#include "tests/class/probedinput.h"
#include "tests/support/clientprogram.h"
#include "tests/support/xvfbtestmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QtTest>

namespace {
using namespace ProbedInput;

constexpr int waitMs = 60000;
constexpr quint32 keyAlt = 0xffe9;
constexpr quint32 keyTab = 0xff09;
constexpr quint32 keyShift = 0xffe1;
constexpr quint32 keyReturn = 0xff0d;
const char *const teacher = "901";

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

bool hasManager()
{
    return display()->windowManager() != XvfbDisplay::WindowManager::None;
}

// Another program on the student's desktop: a plain window of this test process, an X client apart from the
// client's, that counts the keys it is given and the times the desktop activated it.
class OtherProgram : public QWidget
{
public:
    OtherProgram()
    {
        setWindowTitle(QStringLiteral("another program"));
        setGeometry(60, 60, 360, 240);
    }
    int keys() const { return m_keys; }
    int activations() const { return m_activations; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++m_keys;
        event->accept();
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            ++m_activations;
        QWidget::changeEvent(event);
    }

private:
    int m_keys = 0;
    int m_activations = 0;
};

// A small window of this process that counts the closes the window manager passes on and stays: a request to close
// it, sent after another request, marks when the manager has handled that one.
class ManagerMarker : public QWidget
{
public:
    ManagerMarker()
    {
        setWindowTitle(QStringLiteral("marker"));
        setGeometry(0, 0, 40, 40);
    }
    int closes() const { return m_closes; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++m_closes;
        event->ignore();
    }

private:
    int m_closes = 0;
};

bool waitUntil(const std::function<bool()> &test, int timeoutMs = waitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
} // namespace

class TestScreenLockWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void lockHoldsOverTheWindowOpen_data();
    void lockHoldsOverTheWindowOpen();

private:
    bool enterLesson();
    ClientProgram::Service service() const;
    ProbedWidget classWindow(ProbeSnapshot *seen = nullptr);
    // The window, come to rest where the window manager put it.
    ProbedWidget placed(const std::function<ProbedWidget(const ProbeSnapshot &)> &pick);
    bool locked(bool locked);
    // Activates the other program as the desktop does it: a task bar's request (_NET_ACTIVE_WINDOW), or, with no
    // window manager to take one, the program itself taking the focus. True once it was activated.
    bool activateOther();
    // The other program has the keyboard, the window manager's and its own word for it.
    bool otherActive();
    // Keys typed now: true once the client has taken them; the other program's count is then read.
    bool typedToTheClient(const QList<quint32> &keys);
    // kept: where the windows the lock keeps above it lie.
    bool keysStayWithTheLock(const ProbedWidget &window, const QList<QRect> &kept);

    ClassroomSandbox *m_sandbox = nullptr;
    QScopedPointer<ClientProgram> m_program;
    QScopedPointer<OtherProgram> m_other;
    QScopedPointer<ManagerMarker> m_marker;
};

void TestScreenLockWindows::initTestCase()
{
    QVERIFY(display());
    m_sandbox = new ClassroomSandbox;
    QVERIFY(m_sandbox->start());
    // Nothing of the classroom's own script: the lock and the boxes come when the test sends them.
    constexpr int tenMinutesMs = 10 * 60 * 1000;
    m_sandbox->findChild<ClassPanelScene *>()->setStep(tenMinutesMs);
    ScreenLockScene::Timing late;
    late.firstLockMs = late.secondLockMs = tenMinutesMs;
    m_sandbox->findChild<ScreenLockScene *>()->setTiming(late);
}

void TestScreenLockWindows::cleanupTestCase()
{
    m_program.reset();
    delete m_sandbox;
}

void TestScreenLockWindows::cleanup()
{
    if (m_program && QTest::currentTestFailed()) {
        dump(m_program->snapshot(), QString::fromUtf8(QTest::currentTestFunction()));
        qWarning().noquote() << "the program's output:" << m_program->output().right(3000);
        // What the lock did, from the start.
        const QStringList lines = m_program->output().split('\n');
        for (const QString &line : lines) {
            if (line.contains("ScreenLockGuard") || line.contains("slotSocketLockScreen")
                || line.contains("DEBUGCOVER"))
                qWarning().noquote() << line;
        }
    }
    m_program.reset();
    m_other.reset();
    m_marker.reset();
    QTest::qWait(0);
}

ClientProgram::Service TestScreenLockWindows::service() const
{
    ClientProgram::Service service;
    service.httpPort = m_sandbox->httpPort();
    service.classroomPort = m_sandbox->classroomPort();
    if (FileScene *files = FileScene::of(m_sandbox))
        service.filePort = files->filePort();
    return service;
}

bool TestScreenLockWindows::enterLesson()
{
    m_program.reset(new ClientProgram(display()));
    const ClassroomSandbox::Account account = m_sandbox->accounts().value(0);
    m_program->rememberAccount(account.userCode, account.password);
    const QString scale = qEnvironmentVariable("TAVI_TEST_SCALE");
    if (scale.startsWith("qt"))
        m_program->setEnvironment("QT_SCALE_FACTOR", scale.mid(2));
    if (!m_program->start(service()))
        return false;
    if (!m_program->enterLesson(QString::fromUtf8("分数的初步认识"), "SchoolClassView", waitMs))
        return false;
    return !placed([](const ProbeSnapshot &snapshot) {
        const ProbedWidget window = snapshot.windowHolding("SchoolClassView");
        return hasState(window, "maximized") ? window : ProbedWidget();
    }).isNull();
}

ProbedWidget TestScreenLockWindows::classWindow(ProbeSnapshot *seen)
{
    const ProbeSnapshot snapshot = m_program->snapshot();
    if (seen)
        *seen = snapshot;
    return snapshot.windowHolding("SchoolClassView");
}

ProbedWidget TestScreenLockWindows::placed(const std::function<ProbedWidget(const ProbeSnapshot &)> &pick)
{
    QRect last;
    const ProbeSnapshot seen = m_program->waitFor(
        [&](const ProbeSnapshot &snapshot) {
            const ProbedWidget window = pick(snapshot);
            const QRect now = window.isNull() ? QRect() : display()->clientGeometry(window.windowId());
            const bool still = now.isValid() && now == last && m_program->isPlaced(window);
            last = now;
            return still;
        },
        waitMs);
    const ProbedWidget window = pick(seen);
    return m_program->isPlaced(window) ? window : ProbedWidget();
}

bool TestScreenLockWindows::locked(bool locked)
{
    // Locked: the whole screen; unlocked: out of the full-screen state and placed where the program has it.
    const auto reached = [&](const ProbeSnapshot &snapshot) {
        const ProbedWidget window = snapshot.windowHolding("SchoolClassView");
        if (window.isNull() || hasState(window, "fullscreen") != locked || !m_program->isPlaced(window))
            return false;
        return !locked || display()->clientGeometry(window.windowId()) == QRect(QPoint(0, 0), display()->screenSize());
    };
    return reached(m_program->waitFor(reached, waitMs));
}

bool TestScreenLockWindows::activateOther()
{
    const int before = m_other->activations();
    if (hasManager()) {
        // Handled once the manager has carried out a request sent after it; whether the keyboard then went to the
        // other program is for the lock to decide.
        const int closes = m_marker->closes();
        if (!display()->requestActivation(windowIdOf(m_other.data()))
            || !display()->requestClose(windowIdOf(m_marker.data()))
            || !waitUntil([&] { return m_marker->closes() > closes; })) {
            qWarning() << "the window manager did not handle the activate";
            return false;
        }
        return true;
    }
    // Without a manager nobody takes the focus from it but the client: it may have it still.
    m_other->raise();
    if (!display()->focusWindow(windowIdOf(m_other.data())))
        return false;
    return waitUntil([&] { return m_other->activations() > before || m_other->isActiveWindow(); });
}

bool TestScreenLockWindows::otherActive()
{
    const bool active = waitUntil([&] {
        return m_other->isActiveWindow() && (!hasManager() || display()->activeWindow() == windowIdOf(m_other.data()));
    });
    if (!active) {
        const quint32 manager = display()->activeWindow();
        qWarning() << "the other program" << windowIdOf(m_other.data()) << "active by its own word:"
                   << m_other->isActiveWindow() << "; the manager's active window" << manager
                   << display()->describeWindowsAt(display()->clientGeometry(manager).center()) << "; stacking"
                   << display()->stackingOrder();
    }
    return active;
}

bool TestScreenLockWindows::typedToTheClient(const QList<quint32> &keys)
{
    // A key that comes while the keyboard is on its way between two windows of the client (from a window a box
    // blocks to the box) is dropped there: pressed again until the client takes one, each press a key that went
    // to one client only.
    for (int press = 0; press < 20; ++press) {
        const qint64 before = lastInput(m_program->snapshot());
        if (!display()->pressKeys(keys))
            return false;
        const auto heard
            = [&](const ProbeSnapshot &snapshot) { return heardSince(snapshot, before, QEvent::KeyPress); };
        if (heard(m_program->waitFor(heard, waitMs / 20))) {
            // Whatever this process was sent meanwhile is taken before the other program's count is read.
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

bool TestScreenLockWindows::keysStayWithTheLock(const ProbedWidget &window, const QList<QRect> &kept)
{
    const auto onTop = [&] {
        if (!hasManager())
            return display()->receivesClickAt(window.windowId(), m_other->geometry().center());
        return display()->isAbove(window.windowId(), windowIdOf(m_other.data()));
    };
    // A task bar's activate: the keys typed afterwards are the client's, the locked window still on top.
    if (!activateOther()) {
        qWarning() << "the other program was not activated";
        return false;
    }
    if (!typedToTheClient({ keyShift })) {
        qWarning() << "the key after the activate did not reach the client";
        return false;
    }
    if (m_other->keys() != 0 || !waitUntil(onTop)) {
        qWarning() << "after the activate: keys in the other program" << m_other->keys() << "on top" << onTop();
        return false;
    }
    // The desktop's switcher, then a key.
    if (!display()->pressKeys({ keyAlt, keyTab }) || !typedToTheClient({ keyShift })) {
        qWarning() << "the key after Alt+Tab did not reach the client";
        return false;
    }
    if (m_other->keys() != 0 || !waitUntil(onTop)) {
        qWarning() << "after Alt+Tab: keys in the other program" << m_other->keys() << "on top" << onTop();
        return false;
    }
    // A click where the other program's window lies lands on the lock (where no kept window lies over it).
    const QRect area = display()->clientGeometry(windowIdOf(m_other.data())).adjusted(10, 10, -10, -10);
    QPoint where = area.center();
    for (const QPoint point :
        { area.center(), area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight() }) {
        if (std::none_of(kept.cbegin(), kept.cend(), [&](const QRect &rect) { return rect.contains(point); })) {
            where = point;
            break;
        }
    }
    if (!display()->receivesClickAt(window.windowId(), where)) {
        qWarning() << "a click where the other program lies would not land on the lock:" << where << kept;
        return false;
    }
    // A window the card blocks hands the keyboard on to the card: the key waits until one of the client's windows
    // has it.
    const auto ownActive = [](const ProbeSnapshot &snapshot) {
        const QList<ProbedWidget> shown = snapshot.shownWindows();
        return std::any_of(shown.cbegin(), shown.cend(), [](const ProbedWidget &w) { return hasState(w, "active"); });
    };
    if (!display()->clickAt(where) || !ownActive(m_program->waitFor(ownActive, waitMs))
        || !typedToTheClient({ keyShift })) {
        qWarning() << "the key after the click where the other program lies did not reach the client";
        return false;
    }
    return m_other->keys() == 0;
}

void TestScreenLockWindows::lockHoldsOverTheWindowOpen_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("video window") << "video";
    QTest::newRow("leave box") << "leave";
    QTest::newRow("file dialog") << "file";
    QTest::newRow("answer card") << "card";
}

void TestScreenLockWindows::lockHoldsOverTheWindowOpen()
{
    QFETCH(QString, open);
    QVERIFY(enterLesson());

    // The other program beside the lesson, with the keyboard.
    if (hasManager()) {
        m_marker.reset(new ManagerMarker);
        m_marker->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_marker.data(), waitMs));
    }
    m_other.reset(new OtherProgram);
    m_other->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_other.data(), waitMs));
    // A window manager gives a new window the keyboard; on a bare server the program takes it.
    if (!hasManager())
        QVERIFY(activateOther());
    QVERIFY(otherActive());

    // The window of the program open when the lock comes.
    ProbeSnapshot seen;
    ProbedWidget window = classWindow(&seen);
    std::function<ProbedWidget(const ProbeSnapshot &)> openWindow;
    QPoint restingOn;
    if (open == "video") {
        QVERIFY(m_program->click(seen.named("fullScreen", "QPushButton", window)));
        openWindow = [](const ProbeSnapshot &snapshot) { return snapshot.windowTitled(QString::fromUtf8("视频")); };
    } else if (open == "leave") {
        QVERIFY(m_program->click(seen.named("exitButton", "QPushButton", window)));
        openWindow = [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("LogoutView"); };
    } else if (open == "file") {
        const ProbedWidget tabs = seen.named("userChatWidget", "QTabWidget", window);
        if (tabs.current() != 1) {
            const ProbedWidget bar = seen.named("qt_tabwidget_tabbar", "QTabBar", window);
            const QRect tab = bar.tabs().value(1).second;
            QVERIFY(display()->clickAt(m_program->screenPoint(window, QRect(tab.center(), QSize(1, 1)))));
            seen = m_program->waitFor(
                [](const ProbeSnapshot &snapshot) { return !snapshot.named("pictureButton", "QPushButton").isNull(); },
                waitMs);
        }
        QVERIFY(m_program->click(seen.named("pictureButton", "QPushButton")));
        openWindow = [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("QFileDialog"); };
    } else {
        m_sandbox->classroom()->sendLine(
            QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq7\t0").arg(teacher));
        openWindow = [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("AnswerCard"); };
    }
    ProbedWidget other = placed(openWindow);
    QVERIFY2(!other.isNull(), "the window is open before the lock");
    if (open == "leave") {
        // The student's hand rests on "确定" as the lock comes.
        seen = m_program->snapshot();
        restingOn = m_program->screenPoint(seen.withText(QString::fromUtf8("确定"), "QPushButton", other));
        QVERIFY(display()->movePointerTo(restingOn));
    }

    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY2(locked(true), "the locked window takes the whole screen");
    const auto othersGone
        = [&](const ProbeSnapshot &snapshot) { return snapshot.isValid() && openWindow(snapshot).isNull(); };
    if (open == "card") {
        // The question stays above the lock, and is answered there.
        seen = m_program->waitFor(
            [&](const ProbeSnapshot &snapshot) {
                const ProbedWidget card = openWindow(snapshot);
                return !card.isNull()
                    && (!hasManager()
                        || display()->isAbove(card.windowId(), snapshot.windowHolding("SchoolClassView").windowId()));
            },
            waitMs);
        other = openWindow(seen);
        QVERIFY2(!other.isNull(), "the card is still up, above the locked window");
        if (hasManager())
            QVERIFY(display()->isAbove(other.windowId(), seen.windowHolding("SchoolClassView").windowId()));
    } else {
        QVERIFY2(othersGone(m_program->waitFor(othersGone, waitMs)), "the window went with the lock");
    }
    seen = m_program->snapshot();
    window = seen.windowHolding("SchoolClassView");
    QVERIFY(hasState(window, "fullscreen"));
    if (open == "leave") {
        // The hand's click on where "确定" was lands on the lock: the student stays.
        QVERIFY(display()->clickWherePointerRests());
    }
    // Nothing of the program but the lock and what it keeps above it is left to click.
    const QList<ProbedWidget> shown = seen.shownWindows();
    QList<QRect> keptAbove;
    for (const ProbedWidget &shownWindow : shown) {
        const QString type = shownWindow.className();
        if (shownWindow.windowId() == window.windowId())
            continue;
        const bool kept = type == "PopUp" || type == "PraiseView" || type == "QTipLabel"
            || (open == "card" && shownWindow.windowId() == other.windowId());
        QVERIFY2(kept,
            qPrintable("still open under the lock: " + type + " " + shownWindow.data().value("title").toString()));
        keptAbove.append(display()->frameGeometry(shownWindow.windowId()));
    }
    // The whole screen is the lock's, the desktop's panel too, but where a kept window (the lock's notice at its
    // corner) lies.
    const QSize screen = display()->screenSize();
    for (const QPoint corner : { QPoint(2, 2), QPoint(screen.width() - 3, 2), QPoint(2, screen.height() - 3),
             QPoint(screen.width() - 3, screen.height() - 3), QPoint(screen.width() / 2, screen.height() - 3) }) {
        if (std::any_of(keptAbove.cbegin(), keptAbove.cend(), [&](const QRect &rect) { return rect.contains(corner); }))
            continue;
        QVERIFY2(display()->receivesClickAt(window.windowId(), corner),
            qPrintable(QStringLiteral("the lock covers the screen at %1,%2").arg(corner.x()).arg(corner.y())));
    }

    // The keyboard stays with the lock.
    QVERIFY2(keysStayWithTheLock(window, keptAbove),
        "keys after a task bar's activate, Alt+Tab or a click reach no other program");
    QCOMPARE(m_other->keys(), 0);

    if (open == "video") {
        // Asked for again during the lock, the video window goes as it comes, and the title bar stays locked.
        seen = m_program->snapshot();
        window = seen.windowHolding("SchoolClassView");
        const qint64 before = lastInput(seen);
        QVERIFY(m_program->click(seen.named("fullScreen", "QPushButton", window)));
        const auto pressed = [&](const ProbeSnapshot &snapshot) {
            return heardSince(snapshot, before, QEvent::MouseButtonRelease);
        };
        QVERIFY(pressed(m_program->waitFor(pressed, waitMs)));
        QVERIFY2(othersGone(m_program->waitFor(othersGone, waitMs)), "the video window went at once");
        // It did open: the lock took it a second time.
        const QString taken = QString::fromUtf8("the lock closes the window: \"视频\"");
        QTRY_COMPARE_WITH_TIMEOUT(m_program->output().count(taken), 2, waitMs);
        QVERIFY(locked(true));
        seen = m_program->snapshot();
        QVERIFY2(seen.named("exitButton", "QPushButton", seen.windowHolding("SchoolClassView")).isNull(),
            "the locked title bar has no close");
    }

    if (open == "card") {
        ClassPanelScene *panel = m_sandbox->findChild<ClassPanelScene *>();
        // A roll call during the lock comes above it and the card, and is answered there: with Enter on its default
        // button, or with a click.
        const auto answerRollCall = [&](bool byEnter, const QString &over) {
            const int answered = panel->rollCallAnswers().size();
            const QString id = QStringLiteral("r%1").arg(7 + answered);
            m_sandbox->classroom()->sendLine(QStringLiteral("11\t9\t%1@0@%2@60000").arg(teacher, id));
            const ProbedWidget rollCall = placed([](const ProbeSnapshot &snapshot) {
                const ProbedWidget box = snapshot.windowHolding("CallRoll");
                const ProbedWidget locked = snapshot.windowHolding("SchoolClassView");
                if (box.isNull() || (hasManager() && !display()->isAbove(box.windowId(), locked.windowId())))
                    return ProbedWidget();
                return box;
            });
            QVERIFY2(!rollCall.isNull(), qPrintable("the roll call comes above the lock, over " + over));
            if (byEnter) {
                // The box the program calls active takes the key, not a window beneath it that the box blocks.
                const auto active = [](const ProbeSnapshot &snapshot) {
                    return hasState(snapshot.windowHolding("CallRoll"), "active");
                };
                QVERIFY2(active(m_program->waitFor(active, waitMs)),
                    qPrintable("the roll call has the keyboard, over " + over));
                QVERIFY(display()->pressKeys({ keyReturn }));
            } else {
                const ProbeSnapshot now = m_program->snapshot();
                QVERIFY(m_program->click(now.named("callRollResButton", "QPushButton", rollCall)));
            }
            QTRY_VERIFY_WITH_TIMEOUT(panel->rollCallAnswers().size() > answered, waitMs);
            QVERIFY2(panel->rollCallAnswers().last().contains("@" + id), qPrintable(panel->rollCallAnswers().last()));
        };
        // Over the card still waiting for its answer.
        answerRollCall(true, "the card waiting for its answer");
        if (QTest::currentTestFailed())
            return;
        seen = m_program->snapshot();
        other = seen.windowHolding("AnswerCard");
        QVERIFY(m_program->click(seen.withText("B", "QPushButton", other)));
        seen = m_program->waitFor(
            [&](const ProbeSnapshot &snapshot) { return snapshot.withText("B", "QPushButton").isChecked(); }, waitMs);
        QVERIFY(m_program->click(seen.named("button_submit", "QPushButton", other)));
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel->answers().isEmpty() && panel->answers().last().split('\t').value(3) == "B", waitMs);
        // Over the answered card, still open.
        for (const bool byEnter : { true, false }) {
            answerRollCall(byEnter, "the answered card");
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(m_other->keys(), 0);
    }

    // After the unlock the student is in the lesson, the window as it was among the desktop's windows.
    m_sandbox->classroom()->sendLine(ScreenLockScene::lockLine(false));
    QVERIFY2(locked(false), "the unlock gives the window back");
    seen = m_program->snapshot();
    QVERIFY2(!seen.windowHolding("SchoolClassView").isNull(), "still in the lesson");
    QVERIFY(seen.windowHolding("ClassManagerView").isNull());
    window = seen.windowHolding("SchoolClassView");
    QVERIFY(activateOther());
    QVERIFY2(otherActive(), "the other program is activated again");
    if (hasManager()) {
        const bool raised
            = waitUntil([&] { return display()->isAbove(windowIdOf(m_other.data()), window.windowId()); });
        if (!raised)
            qWarning() << "the class window's states" << display()->windowStates(window.windowId()) << "stacking"
                       << display()->stackingOrder() << "the class window" << window.windowId() << "the other"
                       << windowIdOf(m_other.data());
        QVERIFY2(raised, "the other program comes above the class window again");
    }
    const int before = m_other->keys();
    QVERIFY(display()->pressKeys({ keyShift }));
    QVERIFY2(waitUntil([&] { return m_other->keys() > before; }), "the other program has the keyboard again");
    QVERIFY(!m_program->snapshot().windowHolding("SchoolClassView").isNull());
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestScreenLockWindows)
#include "tst_screenlockwindows.moc"
