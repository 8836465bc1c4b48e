/*
 * Drives a ManualPullEngine over a fixture's pull-user table through a table of cases. Each case
 * gives the client's role, the users first put in the show queue, a list of choices, and the
 * expected signals, forwarded classroom texts and final table. choices() sets the global role,
 * builds the engine on the fixture's table, marks a user started whenever the engine asks to start
 * him, and queues the users before it starts recording. The actions are then applied in order and
 * the three results are compared at the end. The classroom link lives for the whole run, while
 * init() resets the globals and the link's forwards and builds a fresh fixture for each case.
 */
#include "tests/media/control/pulltablefixture.h"
#include "tests/support/classroomlink.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/threadlog.h"
#include "vrek/media/control/manualpullengine.h"
#include "vrek/utils/globalvalue.h"

#include <QtTest>

namespace {
// Builds the recorded text of one pullStreamChangeOut, with the flags written as true or false in
// the order isAuto, isMain. In the cases below an empty from means nobody is replaced and an empty
// to means nobody takes the place.
QString change(const QString &from, const QString &to, bool isAuto, bool isMain)
{
    return QString("pullStreamChangeOut(%1,%2,%3,%4)")
        .arg(from, to, isAuto ? "true" : "false", isMain ? "true" : "false");
}
// Recorded text of startPullStreamOut, and below it of stopPullStreamOut, for one user id.
QString start(const QString &id)
{
    return QString("startPullStreamOut(%1)").arg(id);
}
QString stop(const QString &id)
{
    return QString("stopPullStreamOut(%1)").arg(id);
}
// The class announcements of a lecturer's client: StartPullSubStream and StopPullSubStream.
QString announceStart(const QString &id)
{
    // The id fills every %1, once after the ps prefix. The stop form below differs in one field
    // and leaves the field after the id empty.
    return QString("11\t0\tc1\t3$5$L1$%1$ps%1$0$%1$\t0").arg(id);
}
QString announceStop(const QString &id)
{
    return QString("11\t0\tc1\t3$6$L1$%1$$0$%1$\t0").arg(id);
}
// Same text as announceStart, but the second field is 1 and the addressee takes the place of the
// class id.
QString tellLate(const QString &to, const QString &id)
{
    return QString("11\t1\t%1\t3$5$L1$%2$ps%2$0$%2$\t0").arg(to, id);
}
} // namespace

// The teacher's main and sub choice over a pull-user table, with the announcements the class is sent through
// the classroom connection.
class TestManualPullEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void choices_data();
    void choices();

private:
    // Created once in initTestCase and shared by all cases, so init() must clear its recorded
    // forwards before each case.
    ClassroomLink *m_link = nullptr;
    // Rebuilt by init() and deleted in cleanup(), so every case starts from an empty table.
    PullTableFixture *m_fixture = nullptr;
};

void TestManualPullEngine::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_link = new ClassroomLink;
    // If the connection fails, initTestCase fails and QtTest runs none of the cases.
    QVERIFY(m_link->connectToServer());
}

void TestManualPullEngine::cleanupTestCase()
{
    delete m_link;
}

void TestManualPullEngine::init()
{
    // The expected announcements carry L1 and c1, so these globals must match them in every case.
    g_userId = "L1";
    g_classId = "c1";
    m_link->clear();
    m_fixture = new PullTableFixture;
}

void TestManualPullEngine::cleanup()
{
    delete m_fixture;
    m_fixture = nullptr;
}

void TestManualPullEngine::choices_data()
{
    // isLect picks the client's role. users are added and queued before recording starts. actions
    // are kind:id pairs applied in order. emitted, forwards and table are compared after the last
    // action.
    QTest::addColumn<bool>("isLect");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("forwards");
    QTest::addColumn<QStringList>("table");

    QTest::newRow("a main user on a listener's client")
        << false << QStringList { "u1" } << QStringList { "main:u1" }
        << QStringList { change("", "u1", false, true), start("u1") } << QStringList() << QStringList { "u1=2.1.1" };
    QTest::newRow("a sub user on a lecturer's client is announced")
        << true << QStringList { "u1" } << QStringList { "sub:u1" }
        << QStringList { change("", "u1", false, false), start("u1") } << QStringList { announceStart("u1") }
        << QStringList { "u1=3.1.1" };
    QTest::newRow("a main user is not announced as a sub stream")
        << true << QStringList { "u1" } << QStringList { "main:u1" }
        << QStringList { change("", "u1", false, true), start("u1") } << QStringList() << QStringList { "u1=2.1.1" };
    // A main choice forwards nothing, so the replaced main user's stop shows only in the signals.
    QTest::newRow("a second main user stops the first without a stop announcement")
        << true << QStringList { "u1", "u2" } << QStringList { "main:u1", "main:u2" }
        << QStringList { change("", "u1", false, true), start("u1"), change("u1", "", false, true), stop("u1"),
               change("", "u2", false, true), start("u2") }
        << QStringList() << QStringList { "u2=2.1.1" };
    QTest::newRow("a second sub user replaces the first")
        << true << QStringList { "u1", "u2" } << QStringList { "sub:u1", "sub:u2" }
        << QStringList { change("", "u1", false, false), start("u1"), change("u1", "", false, false), stop("u1"),
               change("", "u2", false, false), start("u2") }
        << QStringList { announceStart("u1"), announceStart("u2") } << QStringList { "u2=3.1.1" };
    // pullStreamNoneOut follows the stop only when no chosen user is left; compare the case below,
    // where u1 remains as main.
    QTest::newRow("stopping the last sub user on a lecturer's client")
        << true << QStringList { "u1" } << QStringList { "sub:u1", "stop:u1" }
        << QStringList { change("", "u1", false, false), start("u1"), change("u1", "", false, false), stop("u1"),
               "pullStreamNoneOut()" }
        << QStringList { announceStart("u1"), announceStop("u1") } << QStringList();
    QTest::newRow("stopping a sub user while a main user remains")
        << true << QStringList { "u1", "u2" } << QStringList { "main:u1", "sub:u2", "stop:u2" }
        << QStringList { change("", "u1", false, true), start("u1"), change("", "u2", false, false), start("u2"),
               change("u2", "", false, false), stop("u2") }
        << QStringList { announceStart("u2"), announceStop("u2") } << QStringList { "u1=2.1.1" };
    QTest::newRow("stopping on a listener's client announces nothing")
        << false << QStringList { "u1" } << QStringList { "sub:u1", "stop:u1" }
        << QStringList { change("", "u1", false, false), start("u1"), change("u1", "", false, false), stop("u1") }
        << QStringList() << QStringList();
    // stopKind:sub calls stopManualPullIn(false), so only the sub user u2 stops. Unlike a stop by
    // id, it forwards no stop announcement.
    QTest::newRow("stopping every sub user")
        << true << QStringList { "u1", "u2" } << QStringList { "main:u1", "sub:u2", "stopKind:sub" }
        << QStringList { change("", "u1", false, true), start("u1"), change("", "u2", false, false), start("u2"),
               change("u2", "", false, false), stop("u2") }
        << QStringList { announceStart("u2") } << QStringList { "u1=2.1.1" };
    // The text after = gives the user's starting state, in the same form as the table column. The
    // engine takes him over without a startPullStreamOut, only switching his audio on and emitting
    // autoToManualOut.
    QTest::newRow("an automatic user is taken over without a new pull")
        << true << QStringList { "u1=1.1.1" } << QStringList { "sub:u1" }
        << QStringList { "playAudioChangeOut(u1,true)", "autoToManualOut(u1)" } << QStringList { announceStart("u1") }
        << QStringList { "u1=3.1.1+audio" };
    // > and < link u1 to his successor u2. Choosing u1 first emits the automatic change from u1 to
    // u2, then the manual change to u1, and u2 keeps his automatic state.
    QTest::newRow("an automatic user whose successor is on his way hands him the place")
        << false << QStringList { "u1=1.1.2>u2", "u2=1.1.1<u1" } << QStringList { "sub:u1" }
        << QStringList { "playAudioChangeOut(u1,true)", change("u1", "", true, false), change("", "u2", true, false),
               change("", "u1", false, false) }
        << QStringList() << QStringList { "u1=3.1.1+audio", "u2=1.1.1" };
    // Choosing the successor emits a single change, and u1 falls back to 1.1.1 instead of leaving.
    QTest::newRow("a successor chosen by hand leaves the replaced user in his place")
        << false << QStringList { "u1=1.1.2>u2", "u2=1.1.1<u1" } << QStringList { "sub:u2" }
        << QStringList { change("", "u2", false, false) } << QStringList() << QStringList { "u1=1.1.1", "u2=3.1.1" };
    // Unlike the sub choice above, the table keeps u1's leading 1 and only adds +audio.
    QTest::newRow("a main choice of an automatic user keeps his origin")
        << false << QStringList { "u1=1.1.1" } << QStringList { "main:u1" }
        << QStringList { "playAudioChangeOut(u1,true)", "autoToManualOut(u1)" } << QStringList()
        << QStringList { "u1=1.1.1+audio" };
    // late:x calls sendLateState(x). Only the sub user u2 is forwarded to x; the main user u1 is
    // not.
    QTest::newRow("a late joiner is told the sub users")
        << true << QStringList { "u1", "u2" } << QStringList { "main:u1", "sub:u2", "late:x" }
        << QStringList { change("", "u1", false, true), start("u1"), change("", "u2", false, false), start("u2") }
        << QStringList { announceStart("u2"), tellLate("x", "u2") } << QStringList { "u1=2.1.1", "u2=3.1.1" };
    QTest::newRow("a late joiner on a listener's client is told nothing")
        << false << QStringList { "u1" } << QStringList { "sub:u1", "late:x" }
        << QStringList { change("", "u1", false, false), start("u1") } << QStringList() << QStringList { "u1=3.1.1" };
    // Users never added change nothing: no signal, no forward and no table entry.
    QTest::newRow("an unknown user") << true << QStringList() << QStringList { "main:nobody", "stop:nobody" }
                                     << QStringList() << QStringList() << QStringList();
}

void TestManualPullEngine::choices()
{
    QFETCH(bool, isLect);
    QFETCH(QStringList, users);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, forwards);
    QFETCH(QStringList, table);

    // Maps isLect onto the global role: 0 for a lecturer's client, 1 for a listener's.
    g_userType = isLect ? 0 : 1;
    ManualPullEngine policy(&m_fixture->table, 1);
    // Marks each user the engine asks to start as started at once, so later choices and the table
    // see him as pulled.
    connect(&policy, &ManualPullEngine::startPullStreamOut, &policy,
        [this](const QString &id) { m_fixture->user(id)->setPullStreamState(PullUserInfo::PullStreamStarted); });
    for (const QString &user : users)
        policy.insertShowQueueIn(m_fixture->add(user)->getUserId());
    // Recording starts only after queueing, so nothing insertShowQueueIn emits is counted in
    // emitted.
    SignalRecorder recorder(&policy);

    for (const QString &action : actions) {
        // section(':', 1) keeps everything after the first colon as the id. Without a colon the
        // whole text becomes the kind and the id is empty, and an unknown kind is skipped.
        const QString kind = action.section(':', 0, 0);
        const QString id = action.section(':', 1);
        if (kind == "main" || kind == "sub")
            policy.startPullStreamIn(id, kind == "main");
        else if (kind == "stop")
            policy.stopPullStreamIn(id);
        else if (kind == "stopKind")
            policy.stopManualPullIn(id == "main");
        else if (kind == "late")
            policy.sendLateState(id);
    }
    QCOMPARE(recorder.emitted(), emitted);
    // Holds every forward of this case, because init() cleared the link first.
    QCOMPARE(m_link->forwards(), forwards);
    QCOMPARE(m_fixture->busy(), table);
}

QTEST_GUILESS_MAIN(TestManualPullEngine)
#include "tst_manualpullengine.moc"
