// The teacher's lock on GNOME's Wayland session, Debian 12's default desktop: the program as built, started as a
// student starts it there (it chooses Xwayland itself), against the sandboxed school service, with another program
// running natively on Wayland beside it. Keys go through the compositor's remote-desktop interface, as a keyboard's
// do: the desktop's own keys (Super, Alt+Tab, Super+Escape) reach the shell first. While the lock holds, Super opens
// no overview, and what is typed reaches neither the overview's search nor the other program, whose keys are read after
// a marker typed to it once the lock is gone. GNOME's Super+Escape ("restore shortcuts") gives the desktop its keys
// back: cleared, as a school may set it, the keys stay with the lock; at its default, another program Alt+Tab activates
// in that moment, or the overview Super opens, has them until the lock grabs them again, and the program's log says
// which it is, truthfully.
#include "tests/support/gnomewaylandsession.h"
#include "tests/support/programlesson.h"
#include "tests/support/threadlog.h"

#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {
using namespace ProbedInput;

constexpr int waitMs = ProgramLesson::waitMs;
constexpr quint32 keySuper = GnomeWaylandSession::keySuper;
constexpr quint32 keyAlt = GnomeWaylandSession::keyAlt;
constexpr quint32 keyTab = GnomeWaylandSession::keyTab;
constexpr quint32 keyEscape = GnomeWaylandSession::keyEscape;
const char *const restoreSchema = "org/gnome/mutter/wayland/keybindings";
const char *const notHeld = "the keyboard is not held";
const char *const heldAgain = "the lock holds the keyboard";
const char *const takeBack = "another program took the keyboard or came on top";
const char *const hasAgain = "the lock has the keyboard and the screen again";
// One key each, none of those typed during a lock: a key the desktop repeats while the press waits for its release
// (a busy machine) is the marker still.
const char *const markBefore = "q";
const char *const markAfter = "m";

GnomeWaylandSession *&session()
{
    static GnomeWaylandSession *running = nullptr;
    return running;
}

XvfbDisplay *&xwayland()
{
    static XvfbDisplay *display = nullptr;
    return display;
}

bool waitUntil(const std::function<bool()> &test, int timeoutMs = waitMs)
{
    return turnUntil(test, timeoutMs);
}
} // namespace

class TestScreenLockGnome : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void keysStayWithTheLock();
    void superEscapeAtTheDesktopsDefault();

private:
    bool locked(bool locked);
    // The other program made active with Alt+Tab, and a marker typed to it there.
    bool otherProgramTakes(const QString &marker);
    // A key typed now reached the program (pressed again until one does: the first key after a change of focus may go
    // to neither); the number of keys typed.
    bool typedToTheClient(const QString &text);
    // The overview is not shown, by the shell's word, after a key that went the same way reached the program.
    bool noOverview();
    // Super and Alt+Tab change nothing on the desktop, and a key typed after each reaches the program.
    bool desktopKeysStayWithTheLock();
    QString log() const { return m_program ? m_program->output() : QString(); }
    // The lock's last word on the keyboard: notHeld, takeBack or heldAgain (the hold, or the focus and the screen).
    QString lastWord() const;
    // For a failure's message: the overview, the desktop's active X window, the keys the program and the other took.
    QString describeDesktop();

    QScopedPointer<ProgramLesson> m_lesson;
    ClientProgram *m_program = nullptr;
    QScopedPointer<WaylandPeerProgram> m_other;
    bool m_failed = false;
};

void TestScreenLockGnome::initTestCase()
{
    // Cleared once it has come through: a start that fails leaves the shell's output to read.
    m_failed = true;
    QVERIFY(session() && session()->isRunning());
    m_lesson.reset(new ProgramLesson(xwayland()));
    QVERIFY(m_lesson->startService());
    // The other program first, natively on Wayland.
    m_other.reset(new WaylandPeerProgram(session()));
    QVERIFY2(m_other->start(), "the Wayland program starts");
    // The program as a student starts it on that desktop: the session's variables, no platform chosen for it.
    for (const QString &entry : session()->environment())
        m_lesson->setProgramEnvironment(entry.section('=', 0, 0), entry.section('=', 1));
    m_lesson->setProgramEnvironment("QT_QPA_PLATFORM", QString());
    const bool entered = m_lesson->enter();
    m_program = m_lesson->program();
    QVERIFY2(entered, "the student enters the lesson");
    QVERIFY2(log().contains("a Wayland session: the windows go through Xwayland (X11) on " + session()->x11Display()),
        qPrintable(log().right(2000)));
    m_failed = false;
}

void TestScreenLockGnome::cleanupTestCase()
{
    if (m_failed && m_program)
        qWarning().noquote() << "the program's output:" << log().right(3000);
    if (m_failed || qEnvironmentVariableIsSet("TAVI_TEST_SHELL_OUTPUT"))
        qWarning().noquote() << "the shell's output:" << session()->output().right(4000);
    m_lesson.reset();
    m_other.reset();
}

void TestScreenLockGnome::cleanup()
{
    // What the lock said, from the start, and what the other program took.
    const bool failed = QTest::currentTestFailed();
    m_failed = m_failed || failed;
    // The next function starts unlocked.
    if (m_program && m_program->isRunning()) {
        m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(false));
        locked(false);
    }
    if (!failed)
        return;
    for (const QString &line : log().split('\n')) {
        if (line.contains("ScreenLockGuard") || line.contains("slotSocketLockScreen"))
            qWarning().noquote() << line;
    }
    qWarning().noquote() << describeDesktop();
    // A failure leaves no overview over the next function.
    session()->setOverviewShown(false);
}

QString TestScreenLockGnome::lastWord() const
{
    // The latest of: not held, taking it back, held (the hold, or the focus and the screen with it).
    const QString said = log();
    QList<QPair<int, QString>> words { { said.lastIndexOf(notHeld), notHeld }, { said.lastIndexOf(takeBack), takeBack },
        { said.lastIndexOf(heldAgain), heldAgain }, { said.lastIndexOf(hasAgain), heldAgain } };
    std::sort(words.begin(), words.end());
    return words.last().first < 0 ? QString() : words.last().second;
}

QString TestScreenLockGnome::describeDesktop()
{
    bool answered = false;
    const bool overview = session()->overviewShown(&answered);
    QStringList heard;
    const ProbeSnapshot snapshot = m_program ? m_program->snapshot() : ProbeSnapshot();
    for (const QJsonValue &entry : snapshot.data().value("input").toArray()) {
        const QJsonObject object = entry.toObject();
        if (object.value("type").toInt() == QEvent::KeyPress)
            heard << QString::number(qint64(object.value("seq").toDouble()));
    }
    return QStringLiteral("the program running: %7; overview shown: %1 (answered %2); active X window: %3; "
                          "the program's windows: %4; keys the program took (numbers): %5; the other program: %6")
        .arg(overview)
        .arg(answered)
        .arg(xwayland()->activeWindow())
        .arg([&] {
            QStringList ids;
            for (const ProbedWidget &window : snapshot.shownWindows())
                ids << QStringLiteral("%1 %2 fullscreen %3 at %4")
                           .arg(window.windowId())
                           .arg(window.className())
                           .arg(hasState(window, "fullscreen"))
                           .arg([&] {
                               const QRect at = xwayland()->clientGeometry(window.windowId());
                               return QStringLiteral("%1,%2 %3x%4")
                                   .arg(at.x())
                                   .arg(at.y())
                                   .arg(at.width())
                                   .arg(at.height());
                           }());
            return ids.join(", ");
        }())
        .arg(heard.join(' '), m_other->lines().join(" | "))
        .arg(m_program && m_program->isRunning());
}

bool TestScreenLockGnome::locked(bool locked)
{
    // Locked: the whole monitor; unlocked: out of the full-screen state.
    const auto reached = [&](const ProbeSnapshot &snapshot) {
        const ProbedWidget window = snapshot.windowHolding("SchoolClassView");
        if (window.isNull() || hasState(window, "fullscreen") != locked || !m_program->isPlaced(window))
            return false;
        return !locked || xwayland()->clientGeometry(window.windowId()) == QRect(0, 0, 1920, 1080);
    };
    return reached(m_program->waitFor(reached, waitMs));
}

bool TestScreenLockGnome::otherProgramTakes(const QString &marker)
{
    for (int attempt = 0; attempt < 5 && !m_other->isActive(); ++attempt) {
        if (!session()->pressKeys({ keyAlt, keyTab }))
            return false;
        waitUntil([&] { return m_other->isActive(); }, 5000);
    }
    if (!m_other->isActive()) {
        qWarning() << "the other program is not activated by Alt+Tab:" << m_other->lines();
        return false;
    }
    // Typed until it comes whole: the first key after the switch may go to neither program.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int before = m_other->typed().size();
        if (!session()->typeText(marker))
            return false;
        if (waitUntil([&] { return m_other->typed().mid(before).contains(marker); }, 5000))
            return true;
    }
    qWarning().noquote() << "the other program did not take the marker:" << describeDesktop();
    return false;
}

bool TestScreenLockGnome::typedToTheClient(const QString &text)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const qint64 before = lastInput(m_program->snapshot());
        if (!session()->typeText(text))
            return false;
        const auto heard
            = [&](const ProbeSnapshot &snapshot) { return heardSince(snapshot, before, QEvent::KeyPress); };
        if (heard(m_program->waitFor(heard, waitMs / 20)))
            return true;
    }
    return false;
}

bool TestScreenLockGnome::noOverview()
{
    bool answered = false;
    const bool shown = session()->overviewShown(&answered);
    if (!answered)
        qWarning() << "the shell does not answer";
    return answered && !shown;
}

bool TestScreenLockGnome::desktopKeysStayWithTheLock()
{
    const int shows = session()->overviewShows();
    const int activations = m_other->lines().count("active");
    if (!session()->pressKeys({ keySuper }) || !typedToTheClient("s") || !session()->pressKeys({ keyAlt, keyTab })
        || !typedToTheClient("t"))
        return false;
    if (!noOverview() || session()->overviewShows() != shows || m_other->lines().count("active") != activations) {
        qWarning().noquote() << describeDesktop();
        return false;
    }
    return true;
}

void TestScreenLockGnome::keysStayWithTheLock()
{
    // Super+Escape cleared, as the session started.
    QVERIFY2(otherProgramTakes(markBefore), "the other program takes keys before the lock");
    const QString seen = m_other->typed();
    const int lockedAt = log().size();
    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY2(locked(true), "the locked window takes the whole monitor");
    QVERIFY2(waitUntil([&] { return !m_other->isActive(); }), "the lock takes the keyboard from the other program");
    QVERIFY2(typedToTheClient("a"), "keys reach the lock");
    // The lock came while the desktop gave the keys to the other program: the log says so first, then that it has them.
    QVERIFY2(waitUntil([&] { return lastWord() == heldAgain; }), "the lock says it has the keyboard");
    const QString said = log().mid(lockedAt);
    QVERIFY2(said.contains(QStringLiteral("%1: the desktop gives the keys to another program's window").arg(notHeld)),
        qPrintable(said));
    QVERIFY2(said.indexOf(heldAgain) > said.indexOf(notHeld), qPrintable(said));

    // From here on the desktop never shows its overview, never activates the other program, and the lock never lets go
    // of the keyboard: the shell's own signal, the other program's word and the log, read after the last key.
    const int shows = session()->overviewShows();
    const int activations = m_other->lines().count("active");
    const int notHeldSaid = log().count(notHeld);

    // Super: no overview, and what is typed after it reaches the lock.
    QVERIFY(session()->pressKeys({ keySuper }));
    QVERIFY(typedToTheClient("b"));
    QVERIFY2(noOverview(), "Super opens no overview over the lock");
    QVERIFY(typedToTheClient("search"));
    QVERIFY(noOverview());
    // Alt+Tab: the other program is not activated, and typing goes on reaching the lock.
    QVERIFY(session()->pressKeys({ keyAlt, keyTab }));
    QVERIFY(typedToTheClient("c"));
    QVERIFY(session()->typeText("typed"));
    QVERIFY(typedToTheClient("d"));
    QVERIFY2(!m_other->isActive(), "Alt+Tab activates no other program over the lock");
    // Super+Escape, then the desktop's keys: still the lock's.
    QVERIFY(session()->pressKeys({ keySuper, keyEscape }));
    QVERIFY(session()->pressKeys({ keySuper }));
    QVERIFY(session()->pressKeys({ keyAlt, keyTab }));
    QVERIFY(typedToTheClient("e"));
    QVERIFY2(noOverview(), "Super after Super+Escape opens no overview over the lock");
    QVERIFY2(!m_other->isActive(), "Alt+Tab after Super+Escape activates no other program over the lock");
    QCOMPARE(m_other->typed(), seen);
    QCOMPARE(session()->overviewShows(), shows);
    QCOMPARE(m_other->lines().count("active"), activations);
    QCOMPARE(log().count(notHeld), notHeldSaid);

    // After the unlock the other program takes keys again: nothing came to it between the two markers.
    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(false));
    QVERIFY2(locked(false), "the unlock gives the window back");
    QVERIFY2(otherProgramTakes(markAfter), "the other program takes keys after the unlock");
    QString between = m_other->typed().mid(seen.size());
    QVERIFY2(
        between.remove(markAfter).isEmpty(), qPrintable("keys the other program took during the lock: " + between));
}

void TestScreenLockGnome::superEscapeAtTheDesktopsDefault()
{
    QVERIFY(session()->changeSetting(restoreSchema, "restore-shortcuts", QString()));
    QVERIFY2(otherProgramTakes(markBefore), "the other program takes keys before the lock");
    const QString seen = m_other->typed();
    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(true));
    QVERIFY2(locked(true), "the locked window takes the whole monitor");
    QVERIFY2(waitUntil([&] { return !m_other->isActive(); }), "the lock takes the keyboard from the other program");
    QVERIFY2(typedToTheClient("a"), "keys reach the lock");
    QVERIFY2(waitUntil([&] { return lastWord() == heldAgain; }), "the lock says it has the keyboard");

    // Super+Escape and at once Alt+Tab: the desktop hands the keys to the other program (once the shell has read its
    // default again); the lock sees it and takes them back, and says that it has them only once it has.
    const auto activations = [&] { return m_other->lines().count("active"); };
    int before = activations();
    const int handedAt = log().size();
    bool handed = false;
    for (int attempt = 0; attempt < 20 && !handed; ++attempt) {
        QVERIFY(session()->pressKeys({ keySuper, keyEscape }));
        QVERIFY(session()->pressKeys({ keyAlt, keyTab }));
        handed = waitUntil([&] { return activations() > before; }, 2000);
    }
    QVERIFY2(handed, "Super+Escape, Alt+Tab activates the other program");
    // The student goes on typing into it: within a few keys the lock has them, though the desktop's last key was the
    // other program's (a task bar's request with the server's time, not the program's own with an older one).
    const QString tookBefore = m_other->typed();
    bool lockTook = false;
    for (int key = 0; key < 60 && !lockTook; ++key) {
        const qint64 input = lastInput(m_program->snapshot());
        const int taken = m_other->typed().size();
        QVERIFY(session()->typeText("x"));
        const auto took = [&](const ProbeSnapshot &snapshot) { return heardSince(snapshot, input, QEvent::KeyPress); };
        // Taken by one of the two: the next key comes after it.
        waitUntil([&] { return m_other->typed().size() > taken || took(m_program->snapshot()); }, 5000);
        lockTook = took(m_program->snapshot());
    }
    QVERIFY2(lockTook,
        qPrintable(
            "the other program kept the keys while the student typed on: " + m_other->typed().mid(tookBefore.size())));
    QVERIFY2(waitUntil([&] { return !m_other->isActive() && lastWord() == heldAgain; }),
        "the lock takes the keyboard back from the other program, and says so");
    // Told truthfully: taken or not held while the other program had them (held once the lock has them again, above).
    const QString said = log().mid(handedAt);
    QVERIFY2(said.contains(takeBack) || said.contains(notHeld), qPrintable(said));
    // Grabbed again: the desktop's keys are the lock's once more.
    QVERIFY2(desktopKeysStayWithTheLock(), "Super and Alt+Tab go to the lock again after the lock took the keys back");
    const QString gap = m_other->typed().mid(seen.size());
    QVERIFY2(
        QString(gap).remove('x').isEmpty(), qPrintable("the other program took more than the keys of the gap: " + gap));
    const QString seenAfterGap = m_other->typed();

    // Super+Escape and at once Super: the overview opens for a moment; the lock says the keyboard is not held (the
    // overview has it, or the desktop's active window is none of the program's: as the desktop tells it first), closes
    // it, and has the keys again.
    const int shows = session()->overviewShows();
    const int openedAt = log().size();
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
        QVERIFY(session()->pressKeys({ keySuper, keyEscape }));
        QVERIFY(session()->pressKeys({ keySuper }));
        opened = waitUntil([&] { return session()->overviewShows() > shows; }, 2000);
    }
    QVERIFY2(opened, "Super+Escape, Super opens the overview");
    QVERIFY2(waitUntil([&] {
        const QString said = log().mid(openedAt);
        return said.contains(notHeld) || said.contains(takeBack);
    }),
        "the log says the keyboard is not held while the overview is shown");
    QVERIFY2(waitUntil([&] { return noOverview() && lastWord() == heldAgain; }), "the lock closes the overview");
    QVERIFY(typedToTheClient("c"));
    QVERIFY(noOverview());
    QVERIFY2(desktopKeysStayWithTheLock(), "Super and Alt+Tab go to the lock again after the overview closed");
    QCOMPARE(m_other->typed(), seenAfterGap);

    m_lesson->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(false));
    QVERIFY2(locked(false), "the unlock gives the window back");
    QVERIFY2(otherProgramTakes(markAfter), "the other program takes keys after the unlock");
    QString between = m_other->typed().mid(seenAfterGap.size());
    QVERIFY2(
        between.remove(markAfter).isEmpty(), qPrintable("keys the other program took during the lock: " + between));
}

// The session first, with Super+Escape cleared as a school may set it; this process's own windows (none) offscreen.
int main(int argc, char *argv[])
{
    GnomeWaylandSession gnome;
    gnome.setSetting(restoreSchema, "restore-shortcuts", "[]");
    if (!gnome.start()) {
        std::fprintf(stderr, "the GNOME Wayland session did not start:\n%s\n", qPrintable(gnome.output().right(4000)));
        return 1;
    }
    std::fprintf(
        stderr, "Desktop: gnome-shell on Wayland, 1920x1080, Xwayland on %s\n", qPrintable(gnome.x11Display()));
    XvfbDisplay display(XvfbDisplay::WindowManager::None);
    display.attach(gnome.x11Display());
    session() = &gnome;
    xwayland() = &display;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        TestScreenLockGnome test;
        QTest::qInit(&test, argc, argv);
        keepOtherThreadsOffTheTestLog();
        result = QTest::qRun();
        QTest::qCleanup();
    }
    session() = nullptr;
    xwayland() = nullptr;
    gnome.stop();
    return result;
}

#include "tst_screenlockgnome.moc"
