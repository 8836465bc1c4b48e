// The teacher's lock over the whole program, as a student meets it with another window of the program open and
// another program on the desktop: the program as built, started against the sandboxed school service, the lesson
// entered from the course list, keys and clicks through the X server (XTEST) under the window manager and the scale
// CTest chose. For each window open or thing done when the lock comes (the full-screen video, the leave box, a file
// dialog, an answer card with another program active, the title bar held in a drag, the video window open when the
// first question came) the locked window takes the whole screen and stays on top, nothing else of the program is left to
// click but what the lock keeps above it (the question, the roll call, answered there), the keyboard stays with the
// program whatever the desktop's switcher or a task bar does, and the student is still in the lesson after the
// unlock, where the other program is activated and raised as before. The teacher's call onto the stage, with the
// lock and without, leaves the roll call above the class window and in reach. The program is watched through the
// probe it is started with (tests/support/probe), never driven by it.
#include "sandbox/stagescene.h"
#include "tests/support/otherprogram.h"
#include "tests/support/programlesson.h"
#include "tests/support/xvfbtestmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QtTest>

namespace {
using namespace ProbedInput;

constexpr int waitMs = ProgramLesson::waitMs;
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

bool waitUntil(const std::function<bool()> &test, int timeoutMs = waitMs)
{
    return turnUntil(test, timeoutMs);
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
    void boxStaysOverTheStageCall_data();
    void boxStaysOverTheStageCall();
    void boxPlaceTheProgramMissedIsTaken();

private:
    bool enterLesson();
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
    // The student's hand holds the class window's title bar in a drag: pressed, moved past the drag distance, held.
    bool holdTitleBarInADrag();
    // A question comes and stands where the student sees it: above the program's other windows and under nothing.
    ProbedWidget questionInSight();
    // The roll call, come to rest above the class window (where a window manager stacks them); null, with what was
    // seen of it told, when it does not.
    ProbedWidget rollCallAbove();

    QScopedPointer<ProgramLesson> m_lesson;
    ClientProgram *m_program = nullptr;
    QScopedPointer<OtherProgram> m_other;
    QScopedPointer<ManagerMarker> m_marker;
    bool m_buttonHeld = false;
};

void TestScreenLockWindows::initTestCase()
{
    QVERIFY(display());
    m_lesson.reset(new ProgramLesson(display()));
    QVERIFY(m_lesson->startService());
}

void TestScreenLockWindows::cleanupTestCase()
{
    m_lesson.reset();
}

void TestScreenLockWindows::cleanup()
{
    // What the lock did, from the start.
    if (m_buttonHeld)
        display()->releaseButton();
    m_buttonHeld = false;
    m_lesson->cleanup({ "ScreenLockGuard", "slotSocketLockScreen" });
    m_program = nullptr;
    m_other.reset();
    m_marker.reset();
    QTest::qWait(0);
}

bool TestScreenLockWindows::enterLesson()
{
    const bool entered = m_lesson->enter();
    m_program = m_lesson->program();
    return entered;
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
    // Without a manager the program itself takes the focus: the server's word that it did. Whether it heard of it
    // before a lock took the focus back is the lock's race, not the activate's.
    m_other->raise();
    return display()->focusWindow(windowIdOf(m_other.data()));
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
    // The keyboard is held, as a screen locker holds it.
    if (!waitUntil([] { return display()->keyboardHeld(); })) {
        qWarning() << "nobody holds the keyboard";
        return false;
    }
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

bool TestScreenLockWindows::holdTitleBarInADrag()
{
    // On the bare part of the title bar, left of its buttons.
    const ProbeSnapshot seen = m_program->snapshot();
    const ProbedWidget window = seen.windowHolding("SchoolClassView");
    const ProbedWidget bar = seen.named("titleWidget", "TitleBarWidget", window);
    if (bar.isNull())
        return false;
    const QRect area = m_program->screenRect(bar);
    const QPoint grip(area.left() + area.width() / 3, area.center().y());
    if (!display()->movePointerTo(grip) || !display()->pressButton())
        return false;
    m_buttonHeld = true;
    // Past the drag distance in small steps, as a hand moves; held there.
    for (int step = 1; step <= 8; ++step) {
        if (!display()->movePointerTo(grip + QPoint(12 * step, 8 * step)))
            return false;
        QTest::qWait(30);
    }
    // The window moves with the hand: the drag is under way (a window manager's move, or the frame's own).
    return waitUntil([&] {
        return display()->clientGeometry(window.windowId()).topLeft() != QPoint(0, 0)
            || display()->clientGeometry(window.windowId()).size() != display()->workArea().size();
    });
}

ProbedWidget TestScreenLockWindows::questionInSight()
{
    // Above every other shown window of the program, and the click on its options lands on it.
    const auto inSight = [&](const ProbeSnapshot &snapshot) {
        const ProbedWidget card = snapshot.windowHolding("AnswerCard");
        if (card.isNull() || !m_program->isPlaced(card))
            return false;
        for (const ProbedWidget &window : snapshot.shownWindows()) {
            const QString type = window.className();
            if (window.windowId() == card.windowId() || type == "PopUp" || type == "PraiseView" || type == "QTipLabel")
                continue;
            if (hasManager() && !display()->isAbove(card.windowId(), window.windowId()))
                return false;
        }
        const ProbedWidget option = snapshot.withText("B", "QPushButton", card);
        return !option.isNull() && display()->receivesClickAt(card.windowId(), m_program->screenPoint(option));
    };
    const ProbeSnapshot seen = m_program->waitFor(inSight, waitMs);
    if (!inSight(seen)) {
        const ProbedWidget card = seen.windowHolding("AnswerCard");
        qWarning() << "the question is not in sight:" << (card.isNull() ? QString("not shown") : display()->describeWindowsAt(m_program->screenPoint(card)))
                   << "stacking" << display()->stackingOrder();
        return ProbedWidget();
    }
    return seen.windowHolding("AnswerCard");
}

ProbedWidget TestScreenLockWindows::rollCallAbove()
{
    // What the last look found while the box was up: the roll call ends by itself before the wait does.
    QString lastSeen = QStringLiteral("never shown");
    const auto hex = [](quint32 id) { return QString::number(id, 16); };
    const auto describe = [&](const ProbedWidget &box, const ProbedWidget &classWindow) {
        QStringList stack;
        for (const quint32 id : display()->stackingOrder())
            stack.append(hex(id));
        const quint32 owner = display()->transientFor(box.windowId());
        QString text;
        QDebug(&text).noquote() << "the roll call" << hex(box.windowId()) << "placed:" << m_program->isPlaced(box)
                                << "the program has it at" << box.window().value("geometry").toObject()
                                << "the server at" << display()->clientGeometry(box.windowId()) << "its owner"
                                << hex(owner) << "whose owner" << hex(display()->transientFor(owner)) << "states"
                                << display()->windowStates(box.windowId()) << "; the class window"
                                << hex(classWindow.windowId()) << display()->windowStates(classWindow.windowId())
                                << "; active" << hex(display()->activeWindow())
                                << "; stacking, bottom first:" << stack.join(' ');
        return text;
    };
    const ProbedWidget rollCall = placed([&](const ProbeSnapshot &snapshot) {
        const ProbedWidget box = snapshot.windowHolding("CallRoll");
        const ProbedWidget classWindow = snapshot.windowHolding("SchoolClassView");
        if (box.isNull())
            return ProbedWidget();
        lastSeen = describe(box, classWindow);
        if (hasManager() && !display()->isAbove(box.windowId(), classWindow.windowId()))
            return ProbedWidget();
        return box;
    });
    if (rollCall.isNull())
        qWarning().noquote() << "the roll call did not come to rest above the class window; last seen:" << lastSeen;
    return rollCall;
}

void TestScreenLockWindows::lockHoldsOverTheWindowOpen_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("video window") << "video";
    QTest::newRow("leave box") << "leave";
    QTest::newRow("file dialog") << "file";
    // The question came while another program was active: the card is a tool window of a program that is not.
    QTest::newRow("answer card, another program active") << "card";
    QTest::newRow("title bar held in a drag") << "drag";
    QTest::newRow("question over the video window") << "video card";
}

void TestScreenLockWindows::lockHoldsOverTheWindowOpen()
{
    QFETCH(QString, open);
    QVERIFY(enterLesson());
    const QString question
        = QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq7\t0").arg(teacher);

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
    } else if (open == "drag") {
        openWindow = [](const ProbeSnapshot &) { return ProbedWidget(); };
    } else if (open == "video card") {
        // The video window up, then the first question: the question comes over it, in sight and in reach.
        QVERIFY(m_program->click(seen.named("fullScreen", "QPushButton", window)));
        QVERIFY(!placed([](const ProbeSnapshot &snapshot) {
            return snapshot.windowTitled(QString::fromUtf8("视频"));
        }).isNull());
        m_lesson->sandbox()->classroom()->sendLine(question);
        QVERIFY2(!questionInSight().isNull(), "the question comes over the video window");
        openWindow = [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("AnswerCard"); };
    } else {
        m_lesson->sandbox()->classroom()->sendLine(question);
        openWindow = [](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("AnswerCard"); };
    }
    const bool card = open.endsWith("card");
    ProbedWidget other;
    if (open == "drag") {
        QVERIFY2(holdTitleBarInADrag(), "the title bar is held in a drag");
    } else {
        other = placed(openWindow);
        QVERIFY2(!other.isNull(), "the window is open before the lock");
    }
    if (open == "card") {
        // The student goes back to the other program while the question waits (a window manager may give the new card
        // the keyboard): the card is a tool window of a program that is not active as the lock comes.
        QVERIFY(activateOther());
        QVERIFY(otherActive());
    }
    if (open == "leave") {
        // The student's hand rests on "确定" as the lock comes.
        seen = m_program->snapshot();
        restingOn = m_program->screenPoint(seen.withText(QString::fromUtf8("确定"), "QPushButton", other));
        QVERIFY(display()->movePointerTo(restingOn));
    }

    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(true));
    if (m_buttonHeld) {
        // The hand goes on moving as the lock comes: the lock is not dragged along.
        const auto lockSeen = [](const ProbeSnapshot &snapshot) {
            return hasState(snapshot.windowHolding("SchoolClassView"), "fullscreen");
        };
        QVERIFY(lockSeen(m_program->waitFor(lockSeen, waitMs)));
        const QPoint from = display()->clientGeometry(classWindow().windowId()).center();
        for (int step = 1; step <= 10; ++step) {
            QVERIFY(display()->movePointerTo(from + QPoint(15 * step, 10 * step)));
            QTest::qWait(50);
        }
    }
    // Also while the hand still holds the title bar.
    QVERIFY2(locked(true), "the locked window takes the whole screen");
    if (m_buttonHeld) {
        QVERIFY(display()->releaseButton());
        m_buttonHeld = false;
        QVERIFY2(locked(true), "the locked window keeps the whole screen once the title bar is let go");
    }
    const auto othersGone = [&](const ProbeSnapshot &snapshot) {
        return snapshot.isValid() && openWindow(snapshot).isNull()
            && snapshot.windowTitled(QString::fromUtf8("视频")).isNull();
    };
    if (card) {
        // The question stays above the lock, in sight and in reach, and is answered there; the video window went.
        other = questionInSight();
        QVERIFY2(!other.isNull(), "the card is still up, in sight above the locked window");
        const auto videoGone = [](const ProbeSnapshot &snapshot) {
            return snapshot.isValid() && snapshot.windowTitled(QString::fromUtf8("视频")).isNull();
        };
        QVERIFY2(videoGone(m_program->waitFor(videoGone, waitMs)), "the video window went with the lock");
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
            || (card && shownWindow.windowId() == other.windowId());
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

    if (card) {
        ClassPanelScene *panel = m_lesson->panel();
        // A roll call during the lock comes above it and the card, and is answered there: with Enter on its default
        // button, or with a click.
        const auto answerRollCall = [&](bool byEnter, const QString &over) {
            const int answered = panel->rollCallAnswers().size();
            const QString id = QStringLiteral("r%1").arg(7 + answered);
            m_lesson->sandbox()->classroom()->sendLine(QStringLiteral("11\t9\t%1@0@%2@60000").arg(teacher, id));
            const ProbedWidget rollCall = rollCallAbove();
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
        QVERIFY(m_lesson->answerCard("B"));
        // Over the answered card, still open.
        for (const bool byEnter : { true, false }) {
            answerRollCall(byEnter, "the answered card");
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(m_other->keys(), 0);
    }

    // After the unlock the student is in the lesson, the window as it was among the desktop's windows.
    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(false));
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

void TestScreenLockWindows::boxStaysOverTheStageCall_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("card");
    QTest::addColumn<bool>("rollCallFirst");
    QTest::newRow("locked, the call, then a roll call over the card") << true << true << false;
    QTest::newRow("locked, a roll call over the card, then the call") << true << true << true;
    QTest::newRow("locked, the call, then a roll call") << true << false << false;
    QTest::newRow("the call, then a roll call over the card") << false << true << false;
}

void TestScreenLockWindows::boxStaysOverTheStageCall()
{
    // The teacher calls the student onto the stage while a box is up or just before it comes: the student's push
    // starts (and fails here, with no camera, microphone or WebRTC library) and the teacher is answered; the roll
    // call stays above the class window and takes the click.
    QFETCH(bool, lock);
    QFETCH(bool, card);
    QFETCH(bool, rollCallFirst);
    StageScene *stage = m_lesson->sandbox()->findChild<StageScene *>();
    StreamTeacherScene *stream = m_lesson->sandbox()->findChild<StreamTeacherScene *>();
    QVERIFY(stage && stream);
    // The call comes when the test sends it, not at the script's own time.
    stage->setStep(10 * 60 * 1000);
    const QScopedPointer<QObject, QScopedPointerDeleteLater> restore(new QObject);
    QObject::connect(restore.data(), &QObject::destroyed, stage, [stage] { stage->setStep(StageScene::stepMs); });
    QVERIFY(enterLesson());
    FakeClassroomServer *classroom = m_lesson->sandbox()->classroom();
    if (card) {
        classroom->sendLine(
            QStringLiteral("9\t%1\t0\t[{\"type\":0,\"title\":\"Q\",\"Ace\":\"B\",\"Options\":4}]\tq8\t0").arg(teacher));
        QVERIFY(!placed([](const ProbeSnapshot &snapshot) { return snapshot.windowHolding("AnswerCard"); }).isNull());
    }
    if (lock) {
        classroom->sendLine(ScreenLockScene::lockLine(true));
        QVERIFY(locked(true));
    }
    // The student's answer to the call is the marker that the client has handled it.
    int answers = 0;
    QObject listener;
    QObject::connect(classroom, &FakeClassroomServer::lineReceived, &listener, [&](const QString &line) {
        StreamTeacherScene::StreamCommand command;
        if (StreamTeacherScene::readStreamCommand(line, command) && (command.type == 17 || command.type == 19))
            ++answers;
    });
    const QString student = m_lesson->sandbox()->joinedUserId();
    const QString pushId = stream->lecturerPushId(m_lesson->sandbox()->joinedLesson());
    const auto call = [&] { stream->sendStreamCommand(16, teacher, student, pushId); };
    const auto rollCall = [&] { classroom->sendLine(QStringLiteral("11\t9\t%1@0@s1@60000").arg(teacher)); };
    if (rollCallFirst) {
        rollCall();
        QVERIFY2(!rollCallAbove().isNull(), "the roll call comes above the class window before the call");
        call();
    } else {
        call();
        rollCall();
    }
    QVERIFY2(turnUntil([&] { return answers > 0; }, waitMs), "the student answers the call");
    const ProbedWidget box = rollCallAbove();
    QVERIFY2(!box.isNull(), "the roll call stays above the class window through the call");
    const ProbeSnapshot seen = m_program->snapshot();
    const ProbedWidget button = seen.named("callRollResButton", "QPushButton", box);
    QVERIFY(!button.isNull());
    QVERIFY2(display()->receivesClickAt(box.windowId(), m_program->screenPoint(button)),
        qPrintable("the roll call takes the click: " + display()->describeWindowsAt(m_program->screenPoint(button))));
    const int answered = m_lesson->panel()->rollCallAnswers().size();
    QVERIFY(m_program->click(button));
    QTRY_VERIFY_WITH_TIMEOUT(m_lesson->panel()->rollCallAnswers().size() > answered, waitMs);
    QVERIFY2(m_lesson->panel()->rollCallAnswers().last().contains("@s1"),
        qPrintable(m_lesson->panel()->rollCallAnswers().last()));
}

void TestScreenLockWindows::boxPlaceTheProgramMissedIsTaken()
{
    // The roll call stands where the program never heard it went (openbox, under load, once held a box shown again
    // at 0,0 while it stood centred): what the program says of it, where its button is, comes to be true during the
    // lock, and the student's click on it is answered.
    if (!hasManager())
        QSKIP("without a window manager every move of a window is the program's own to hear");
    QVERIFY(enterLesson());
    FakeClassroomServer *classroom = m_lesson->sandbox()->classroom();
    classroom->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY(locked(true));
    classroom->sendLine(QStringLiteral("11\t9\t%1@0@m1@60000").arg(teacher));
    const ProbedWidget box = rollCallAbove();
    QVERIFY2(!box.isNull(), "the roll call comes above the lock");
    if (!display()->isFramed(box.windowId()))
        QSKIP("the window manager puts no frame of its own around the box: a move of it is the program's to hear");
    const QPoint to = display()->frameGeometry(box.windowId()).topLeft() + QPoint(-90, 60);
    QVERIFY2(display()->moveFrameUnheard(box.windowId(), to), "the manager's frame is moved behind its back");
    const ProbedWidget moved = rollCallAbove();
    QVERIFY2(!moved.isNull(), "the program has the roll call where it stands");
    QCOMPARE(display()->frameGeometry(moved.windowId()).topLeft(), to);
    const ProbedWidget button = m_program->snapshot().named("callRollResButton", "QPushButton", moved);
    const int answered = m_lesson->panel()->rollCallAnswers().size();
    QVERIFY(m_program->click(button));
    QTRY_VERIFY_WITH_TIMEOUT(m_lesson->panel()->rollCallAnswers().size() > answered, waitMs);
    QVERIFY2(m_lesson->panel()->rollCallAnswers().last().contains("@m1"),
        qPrintable(m_lesson->panel()->rollCallAnswers().last()));
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestScreenLockWindows)
#include "tst_screenlockwindows.moc"
