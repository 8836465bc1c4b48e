/*
 * Checks the stream controller's decisions for the teacher, the student and the parent without
 * real streaming. Fixture builds the controller, cuts it off from its pull engine factory and, by
 * default, its WebRTC engine, and binds script words such as "push ok" or "pull fail T1" to the
 * controller's result slots, so a row plays the engines' reports itself. Each row lists steps, the
 * classroom lines expected, the signal texts expected and a last string, which a few rows fill
 * with a log message; rows with a clear step expect only what follows it. cleanup unloads the
 * WebRTC library after every test.
 */
#include "tests/media/streamcontrolscript.h"
#include "tests/support/classroomlink.h"
#include "tests/support/threadlog.h"
#include "vrek/media/control/lstreammediamanager.h"
#include "vrek/media/pull/pullenginefactory.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/webrtcsdkinterface.h"

#include <QtTest>

#include <memory>

namespace {
const auto C = &StreamControlScript::classLine;
const auto P = &StreamControlScript::personalLine;
const auto startPull = &StreamControlScript::startPull;

QString info(int kind, int code = 0)
{
    // info(4, 2) gives "signalMediaManagerInfo(4/0/2)"; the middle field is always 0.
    return QString("signalMediaManagerInfo(%1/0/%2)").arg(kind).arg(code);
}

QString interact(const QString &uid, int result)
{
    // interact("S2", 7) gives "signalInteractRequestResult(S2,7)".
    return QString("signalInteractRequestResult(%1,%2)").arg(uid).arg(result);
}

// The roles by user type: the teacher T1, the student S1, and S1's parent, who signs in with S1's account and
// has a server id of its own.
enum Role { Teacher = 0, Student = 1, Parent = 5 };

// A controller whose engines are not told anything: the tests play the engines' reports themselves.
struct Fixture
{
    explicit Fixture(Role role, int classType = 4, bool detachWebrtc = true)
        : link(true, role == Teacher ? GlobalEnum::User0 : GlobalEnum::User1)
    {
        const QString userId = role == Teacher ? "T1" : "S1";
        StreamControlScript::setSession(role, userId, classType);
        // The parent shares S1's session and user id, and only the account id set after setSession
        // marks it as pS1.
        if (role == Parent)
            g_accountId = "pS1";
        QVERIFY(link.connectToServer());
        manager.reset(new LStreamMediaManager(userId, GlobalEnum::GroupType(classType)));
        // No minimum gap between stage clicks, so rows may click several times at once;
        // stageClicks raises it.
        manager->setClickInterval(0);
        manager->setAudioDeviceName("mic0");
        manager->setVideoDeviceName("cam0");
        // Every connection from the controller to the factory goes, so the pulls it asks for are
        // only recorded and never run.
        QObject::disconnect(manager.get(), nullptr, manager->pullEngineFactory(), nullptr);
        // withoutTheLibrary passes false so the real engine is left to report its failure.
        if (detachWebrtc && manager->webRtcStreamEngine())
            QObject::disconnect(manager.get(), nullptr, manager->webRtcStreamEngine(), nullptr);
        // The push stream id is handed over so the script can match the $ID that rows write.
        script.reset(new StreamControlScript(manager.get(), link, manager->getPushStreamId()));
        LStreamMediaManager *m = manager.get();
        StreamControlScript *s = script.get();
        // Any second word other than "ok", or none, counts as a failure.
        script->on("push", [m](const QStringList &w) { m->slotPushWebrtcStreamResult(w.value(1) == "ok", QString()); });
        script->on("pushExit", [m](const QStringList &) { m->slotPushWebrtcStreamExit(true, QString()); });
        // "pull ok T1" reports the pull of the user in the third word.
        script->on("pull",
            [m, s](const QStringList &w) { m->slotPullStreamResult(w.value(1) == "ok", s->word(w, 2), QString()); });
        script->on("online", [m, s](const QStringList &w) { m->slotUserOnline(s->word(w, 1)); });
        script->on("offline", [m, s](const QStringList &w) { m->slotUserOffline(s->word(w, 1)); });
        script->on("relOffline", [m, s](const QStringList &w) { m->slotRelativeOffline(s->word(w, 1)); });
        script->on("avclose", [m, s](const QStringList &w) { m->slotUserAVClose(s->word(w, 1)); });
        script->on("startClass", [m](const QStringList &) { m->startClass(); });
        script->on("stopClass", [m](const QStringList &) { m->stopClass(); });
        script->on("interact", [m, s](const QStringList &w) { m->requestInteract(s->word(w, 1)); });
        script->on("startMonitor", [m](const QStringList &) { m->startMonitor(); });
        script->on("stopMonitor", [m](const QStringList &) { m->stopMonitor(); });
        script->on("close", [m](const QStringList &) { m->slotClientClose(); });
        script->on("clientOffline", [m](const QStringList &) { m->slotClientOffline(); });
        script->on("late", [m, s](const QStringList &w) { m->sendLateState(s->word(w, 1)); });
    }

    ClassroomLink link;
    // Members are destroyed in reverse order: the script first, then the controller, then the link
    // both point at.
    std::unique_ptr<LStreamMediaManager> manager;
    std::unique_ptr<StreamControlScript> script;
};
} // namespace

class TestLStreamMediaManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void roles_data();
    void roles();
    void teacherScripts_data();
    void teacherScripts();
    void studentScripts_data();
    void studentScripts();
    void parentScripts_data();
    void parentScripts();
    void watchingFailures_data();
    void watchingFailures();
    void stageClicks();
    void framesOfTheRoomOnTheStageOnly();
    void withoutTheLibrary();
    void meetingsHaveNoRoom();

private:
    void runScript(Role role);
};

void TestLStreamMediaManager::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

void TestLStreamMediaManager::cleanup()
{
    // Each test function thus starts with the library unloaded, whatever the previous one left.
    WebrtcSdkInterface::unload();
}

void TestLStreamMediaManager::runScript(Role role)
{
    Fixture fixture(role);
    // Runs the steps of the current data row and compares them with the row's expectations.
    fixture.script->runRow();
}

void TestLStreamMediaManager::roles_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("identity");
    QTest::addColumn<QSize>("pushSize");
    QTest::newRow("teacher") << 0 << 1 << QSize(320, 240);
    QTest::newRow("student") << 1 << 2 << QSize(160, 120);
    QTest::newRow("parent") << 5 << 3 << QSize(160, 120);
    // A user type with no role gets identity 0 but still the student's picture size.
    QTest::newRow("no role") << 3 << 0 << QSize(160, 120);
}

void TestLStreamMediaManager::roles()
{
    QFETCH(int, userType);
    QFETCH(int, identity);
    QFETCH(QSize, pushSize);
    StreamControlScript::setSession(userType, "U1", 4);
    LStreamMediaManager manager("U1", GlobalEnum::Group4);
    QCOMPARE(manager.userIdentity(), identity);
    QCOMPARE(manager.pushVideoSize(), pushSize);
    // The push stream id is the user id followed by 14 digits, and the same id goes into
    // g_pushStreamId.
    QVERIFY2(QRegularExpression("^U1\\d{14}$").match(manager.getPushStreamId()).hasMatch(),
        qPrintable(manager.getPushStreamId()));
    QCOMPARE(g_pushStreamId, manager.getPushStreamId());
    QVERIFY(!manager.isPushingStream());
    QCOMPARE(manager.pushStreamState(), LStreamMediaManager::PushStreamIdle);
    QCOMPARE(manager.pullStreamState(), LStreamMediaManager::PullStreamIdle);
    QVERIFY(manager.webRtcStreamEngine());
    QCOMPARE(manager.webRtcStreamEngine()->userId(), QString("U1"));
}

void TestLStreamMediaManager::teacherScripts_data()
{
    StreamControlScript::addColumns();
    // The teacher pushes 320x240 on its own $ID with the flag true; the student's stage push uses
    // 160x120 on the teacher's TS and false.
    const QString push = "startPushWebrtcStreamOut(0,cam0,mic0,320x240,$ID,true,NameT1)";
    const QStringList running { "startClass", "push ok" };

    QTest::newRow("the class starts") << running << QStringList { C("3$0$T1$$$ID$0$$"), "8\tT1\t0\tc1\t4\t$ID\t1" }
                                      << QStringList { push, info(0) } << QString();
    QTest::newRow("the class fails to start")
        << QStringList { "startClass", "push fail" } << QStringList() << QStringList { push, info(1) } << QString();
    // A second start while the first is pending fails at once with info(1) and asks for no second
    // push.
    QTest::newRow("a second start while starting")
        << QStringList { "startClass", "startClass" } << QStringList() << QStringList { push, info(1) } << QString();
    // Ending the class takes S2 off the stage (result 7) and stops the push; info(2) waits for the
    // push's exit.
    QTest::newRow("the class ends") << (running + QStringList { "interact S2", "clear", "stopClass", "pushExit" })
                                    << QStringList { C("3$1$T1$$$0$$"), "8\tT1\t1\tc1\tcs1\t$ID" }
                                    << QStringList { interact("S2", 7), "stopPushWebrtcStreamOut()", info(2) }
                                    << QString();
    // Stopping before the push answers sends no class line; the stop is asked only once the push
    // succeeds.
    QTest::newRow("ended while starting: stopped on success, not announced")
        << QStringList { "startClass", "stopClass", "push ok", "pushExit" } << QStringList()
        << QStringList { push, "stopPushWebrtcStreamOut()", info(2) } << QString();
    // A failed push during the stop reports info(1), and a later start pushes afresh.
    QTest::newRow("ended while starting: a failure simply ends it")
        << QStringList { "startClass", "stopClass", "push fail", "startClass" } << QStringList()
        << QStringList { push, info(1), push } << QString();
    // Closing stops the push but sends no info(2).
    QTest::newRow("closing the class window ends the class")
        << (running + QStringList { "interact S2", "clear", "close" })
        << QStringList { C("3$1$T1$$$0$$"), "8\tT1\t1\tc1\tcs1\t$ID" } << QStringList { "stopPushWebrtcStreamOut()" }
        << QString();
    QTest::newRow("a stage click before the class")
        << QStringList { "interact S2" } << QStringList() << QStringList { interact("S2", 3) } << QString();
    QTest::newRow("three on the stage at most")
        << (running + QStringList { "clear", "interact S2", "interact S3", "interact S4", "interact S5" })
        << QStringList { P("S2", "3$16$T1$S2$$ID$0$$"), P("S3", "3$16$T1$S3$$ID$0$$"), P("S4", "3$16$T1$S4$$ID$0$$") }
        << QStringList { interact("S2", 0), interact("S3", 0), interact("S4", 0), interact("S5", 5) } << QString();
    QTest::newRow("a second click takes the student off the stage")
        << (running + QStringList { "interact S2", "clear", "interact S2" })
        << QStringList { P("S2", "3$18$T1$S2$$0$$") } << QStringList { interact("S2", 7) } << QString();
    // A 19 from the student asked onto the stage gives result 1; one from S9, never asked, gives
    // nothing.
    QTest::newRow("19: the student is on the stage")
        << (running + QStringList { "interact S2", "clear", "smm 19 S2 - S2s", "smm 19 S9 - S9s" }) << QStringList()
        << QStringList { interact("S2", 1) } << QString();
    // A 17 with code 1 gives result 6 for each report and frees S2, so the next click is accepted
    // and asks again.
    QTest::newRow("17 busy: off the stage")
        << (running + QStringList { "interact S2", "clear", "smm 17 S2 - - 1", "smm 17 S2 - - 1", "interact S2" })
        << QStringList { P("S2", "3$16$T1$S2$$ID$0$$") } << QStringList { interact("S2", 6), interact("S2", 0) }
        << QString();
    QTest::newRow("17 failed") << (running + QStringList { "interact S2", "clear", "smm 17 S2 - - 0" }) << QStringList()
                               << QStringList { interact("S2", 2) } << QString();
    // The offline student is freed for a new click, and the row expects the "!funcEvent" log
    // message.
    QTest::newRow("a stage student going offline is sent out of the room")
        << (running + QStringList { "interact S2", "clear", "offline S2", "interact S2" })
        << QStringList { P("S2", "3$16$T1$S2$$ID$0$$") } << QStringList { interact("S2", 0) } << "!funcEvent";
    QTest::newRow("the user list closing a student's picture")
        << (running + QStringList { "interact S2", "clear", "avclose S2", "interact S2" })
        << QStringList { P("S2", "3$16$T1$S2$$ID$0$$") } << QStringList { interact("S2", 0) } << QString();
    // A late joiner gets a personal type 0 line with the push id, but only once the class runs.
    QTest::newRow("the late joiner") << (running + QStringList { "clear", "late S9" })
                                     << QStringList { P("S9", "3$0$T1$$$ID$0$$") } << QStringList() << QString();
    QTest::newRow("the late joiner before the class")
        << QStringList { "late S9" } << QStringList() << QStringList() << QString();
    // Types 2, 5 and 24 reach the controller and change nothing.
    QTest::newRow("other types pass silently")
        << QStringList { "smm 2 T1 S1", "smm 5 S1 - x", "smm 24 S1" } << QStringList() << QStringList() << QString();
}

void TestLStreamMediaManager::teacherScripts()
{
    runScript(Teacher);
}

void TestLStreamMediaManager::studentScripts_data()
{
    StreamControlScript::addColumns();
    const QString pullT1 = startPull("T1", "TS");
    const QString stagePush = "startPushWebrtcStreamOut(0,cam0,mic0,160x120,TS,false,NameS1)";
    const QString parentPush = "startPushWebrtcStreamOut(0,cam0,mic0,160x120,$ID,false,NameS1)";
    // A type 0 from T1 carries the teacher's stream TS; onStage then accepts a 16, pushes, and
    // plays the teacher's pull ending.
    const QStringList inClass { "smm 0 T1 - TS", "pull ok T1" };
    const QStringList onStage = inClass + QStringList { "smm 16 T1 S1 TS", "push ok", "pull fail T1" };
    const QStringList forParent { "smm 20 pS1", "push ok" };

    QTest::newRow("0 pulls the teacher") << QStringList { "smm 0 T1 - TS" } << QStringList() << QStringList { pullT1 }
                                         << QString();
    QTest::newRow("the teacher's stream plays")
        << inClass << QStringList() << QStringList { pullT1, info(0) } << QString();
    QTest::newRow("the teacher's stream fails") << QStringList { "smm 0 T1 - TS", "pull fail T1" } << QStringList()
                                                << QStringList { pullT1, info(1) } << QString();
    // info(2) comes before the teacher's pull is stopped.
    QTest::newRow("1 ends the class") << (inClass + QStringList { "clear", "smm 1 T1" }) << QStringList()
                                      << QStringList { info(2), "stopPullStreamOut(T1)" } << QString();
    // A pull that ended by itself leaves no state behind: the next type 0 pulls again.
    QTest::newRow("a stream gone by itself does not block the next class")
        << (inClass + QStringList { "pull fail T1", "clear", "smm 1 T1", "smm 0 T1 - TS" }) << QStringList()
        << QStringList { info(2), pullT1 } << QString();
    // The 19 to T1 and the stop of the teacher's pull both wait for the stage push to succeed.
    QTest::newRow("16: onto the stage, then the teacher's stream stops")
        << (inClass + QStringList { "clear", "smm 16 T1 S1 TS", "push ok" })
        << QStringList { P("T1", "3$19$S1$$$ID$0$$") } << QStringList { stagePush, "stopPullStreamOut(T1)" }
        << QString();
    // A second 16 while the stage push is pending answers 17 with code 1 and no push id.
    QTest::newRow("16 while starting answers 17 busy")
        << (inClass + QStringList { "smm 16 T1 S1 TS", "clear", "smm 16 T1 S1 TS" })
        << QStringList { P("T1", "3$17$S1$$$1$$") } << QStringList() << QString();
    QTest::newRow("16 on the stage: nothing")
        << (onStage + QStringList { "clear", "smm 16 T1 S1 TS" }) << QStringList() << QStringList() << QString();
    // With no type 0 seen the teacher is unknown, so the 17 has no target and only the log message
    // appears.
    QTest::newRow("no answer to an unknown teacher goes to the whole class")
        << QStringList { "smm 16 T1 S1 TS", "clear", "smm 16 T1 S1 TS" } << QStringList() << QStringList()
        << "the targetId is empty, nothing sent! smmType: 17";
    QTest::newRow("a failed stage push answers 17")
        << (inClass + QStringList { "smm 16 T1 S1 TS", "clear", "push fail" })
        << QStringList { P("T1", "3$17$S1$$$ID$0$$") } << QStringList() << QString();
    QTest::newRow("18: off the stage, the teacher plays again")
        << (onStage + QStringList { "clear", "smm 18 T1 S1", "pushExit", "pull ok T1" }) << QStringList()
        << QStringList { "stopPushWebrtcStreamOut()", pullT1, info(0) } << QString();
    // A push asked to stop while starting is stopped on success, and the teacher is not told 19.
    QTest::newRow("18 while the stage push starts: stopped on success, no 19")
        << (inClass + QStringList { "smm 16 T1 S1 TS", "clear", "smm 18 T1 S1", "push ok", "pushExit" })
        << QStringList() << QStringList { "stopPushWebrtcStreamOut()" } << QString();
    QTest::newRow("1 on the stage") << (onStage + QStringList { "clear", "smm 1 T1" }) << QStringList()
                                    << QStringList { info(2), "stopPushWebrtcStreamOut()" } << QString();
    // The parent's push uses the student's own $ID; success answers 22 to pS1, failure 23 with
    // code 1.
    QTest::newRow("20 pushes for the parent")
        << forParent << QStringList { P("pS1", "3$22$S1$$$ID$0$$") } << QStringList { parentPush } << QString();
    QTest::newRow("a failed push for the parent answers 23")
        << QStringList { "smm 20 pS1", "push fail" } << QStringList { P("pS1", "3$23$S1$$$ID$1$$") }
        << QStringList { parentPush } << QString();
    // The 23 codes for a refused parent request: 2 on the stage, 3 while any push starts, 4 when a
    // stage call ends the parent's push.
    QTest::newRow("20 on the stage answers 23 code 2")
        << (onStage + QStringList { "clear", "smm 20 pS1" }) << QStringList { P("pS1", "3$23$S1$$$2$$") }
        << QStringList() << QString();
    QTest::newRow("20 while a push starts answers 23 code 3")
        << QStringList { "smm 16 T1 S1 TS", "clear", "smm 20 pS1" } << QStringList { P("pS1", "3$23$S1$$$3$$") }
        << QStringList() << QString();
    QTest::newRow("20 while pushing for the parent: nothing")
        << (forParent + QStringList { "clear", "smm 20 pS1" }) << QStringList() << QStringList() << QString();
    // The stage push waits for the parent's push to exit; the 19 and the teacher's pull stop then
    // wait for the stage push's success.
    QTest::newRow("16 while pushing for the parent: 23 code 4, then the stage")
        << (inClass + forParent + QStringList { "clear", "smm 16 T1 S1 TS", "pushExit", "push ok" })
        << QStringList { P("pS1", "3$23$S1$$$4$$"), P("T1", "3$19$S1$$$ID$0$$") }
        << QStringList { "stopPushWebrtcStreamOut()", stagePush, "stopPullStreamOut(T1)" } << QString();
    // A second 21 finds nothing to stop.
    QTest::newRow("21 stops the push for the parent")
        << (forParent + QStringList { "clear", "smm 21 pS1", "smm 21 pS1" }) << QStringList()
        << QStringList { "stopPushWebrtcStreamOut()" } << QString();
    QTest::newRow("21 leaves the stage alone")
        << (onStage + QStringList { "clear", "smm 21 pS1" }) << QStringList() << QStringList() << QString();
    QTest::newRow("the parent leaving stops the push for it")
        << (forParent + QStringList { "clear", "relOffline pS1" }) << QStringList()
        << QStringList { "stopPushWebrtcStreamOut()" } << QString();
    // A second offline of the teacher repeats nothing.
    QTest::newRow("the teacher going offline")
        << (inClass + QStringList { "clear", "offline T1", "offline T1" }) << QStringList()
        << QStringList { info(2), "stopPullStreamOut(T1)" } << QString();
    // A dropped connection stops the push without any info signal.
    QTest::newRow("the connection dropping") << (onStage + QStringList { "clear", "clientOffline" }) << QStringList()
                                             << QStringList { "stopPushWebrtcStreamOut()" } << QString();
    // Results for users the controller did not pull are ignored.
    QTest::newRow("a pull result for another user")
        << QStringList { "smm 0 T1 - TS", "clear", "pull ok S7" } << QStringList() << QStringList() << QString();
}

void TestLStreamMediaManager::studentScripts()
{
    runScript(Student);
}

void TestLStreamMediaManager::parentScripts_data()
{
    StreamControlScript::addColumns();
    const QString pullT1 = startPull("T1", "TS");
    const QString pullChild = startPull("S1", "CS");
    // The parent's inClass includes S1 online, as watching needs the child online.
    const QStringList inClass { "smm 0 T1 - TS", "pull ok T1", "online S1" };
    const QStringList watching = inClass + QStringList { "smm 22 S1 - CS", "pull fail T1", "pull ok S1" };
    // The 21 line the parent sends the child when it stops watching.
    const QString stopWatching = P("S1", "3$21$S1$S1$$0$$");

    QTest::newRow("the teacher's stream plays")
        << inClass << QStringList() << QStringList { pullT1, info(0) } << QString();
    // Before the class watching fails with code 1; with the child not online, with code 2.
    QTest::newRow("watching before the class")
        << QStringList { "online S1", "startMonitor" } << QStringList() << QStringList { info(4, 1) } << QString();
    QTest::newRow("watching a child not online") << QStringList { "smm 0 T1 - TS", "clear", "startMonitor" }
                                                 << QStringList() << QStringList { info(4, 2) } << QString();
    QTest::newRow("watching asks the child")
        << (inClass + QStringList { "clear", "startMonitor" }) << QStringList { P("S1", "3$20$pS1$S1$$0$$") }
        << QStringList() << QString();
    // The child's pull is asked only once the teacher's pull ended, and info(3) follows its
    // success.
    QTest::newRow("22: over to the child once the teacher's pull ended")
        << (inClass + QStringList { "clear", "smm 22 S1 - CS", "pull fail T1", "pull ok S1" }) << QStringList()
        << QStringList { "stopPullStreamOut(T1)", pullChild, info(3) } << QString();
    QTest::newRow("22 with nothing pulled") << QStringList { "smm 22 S1 - CS", "pull ok S1" } << QStringList()
                                            << QStringList { pullChild, info(3) } << QString();
    // A second 22 while the child's pull starts tells the child to stop with a 21.
    QTest::newRow("22 while the child's pull starts") << QStringList { "smm 22 S1 - CS", "clear", "smm 22 S1 - CS" }
                                                      << QStringList { stopWatching } << QStringList() << QString();
    QTest::newRow("the child's stream fails")
        << QStringList { "smm 22 S1 - CS", "clear", "pull fail S1" } << QStringList { stopWatching }
        << QStringList { info(4, 0) } << QString();
    // The teacher is pulled again only after the child's pull ends.
    QTest::newRow("stop watching: back to the teacher")
        << (watching + QStringList { "clear", "stopMonitor", "pull fail S1", "pull ok T1" })
        << QStringList { stopWatching } << QStringList { "stopPullStreamOut(S1)", pullT1, info(0) } << QString();
    QTest::newRow("stop watching while the child's pull starts")
        << QStringList { "smm 22 S1 - CS", "clear", "stopMonitor" } << QStringList() << QStringList() << QString();
    // A 23 with code 4 reports info(4, 4) at once; the teacher's pull again waits for the child's
    // to end.
    QTest::newRow("23 code 4: back to the teacher")
        << (watching + QStringList { "clear", "smm 23 S1 - - 4", "pull fail S1" }) << QStringList()
        << QStringList { "stopPullStreamOut(S1)", info(4, 4), pullT1 } << QString();
    QTest::newRow("the teacher going offline") << (inClass + QStringList { "clear", "offline T1" }) << QStringList()
                                               << QStringList { info(2), "stopPullStreamOut(T1)" } << QString();
    // After the child went offline, a new request to watch fails with code 2.
    QTest::newRow("the child going offline")
        << (watching + QStringList { "clear", "offline S1", "startMonitor" }) << QStringList()
        << QStringList { info(2), "stopPullStreamOut(S1)", info(4, 2) } << QString();
    QTest::newRow("1 ends the class") << (watching + QStringList { "clear", "smm 1 T1", "startMonitor" })
                                      << QStringList() << QStringList { info(2), "stopPullStreamOut(S1)", info(4, 1) }
                                      << QString();
}

void TestLStreamMediaManager::parentScripts()
{
    runScript(Parent);
}

void TestLStreamMediaManager::watchingFailures_data()
{
    // errorType of a 23 to the info code: 2 to 5, 3 to 3, 4 to 4, 5 to 6; 1 and unknown types to
    // 0.
    QTest::addColumn<int>("errorType");
    QTest::addColumn<int>("code");
    QTest::newRow("child in the teacher's room") << 2 << 5;
    QTest::newRow("child's device busy") << 3 << 3;
    QTest::newRow("child went into the teacher's room") << 4 << 4;
    QTest::newRow("no device permission") << 5 << 6;
    QTest::newRow("the push for the parent failed") << 1 << 0;
    QTest::newRow("an unknown error") << 9 << 0;
}

void TestLStreamMediaManager::watchingFailures()
{
    QFETCH(int, errorType);
    QFETCH(int, code);
    Fixture fixture(Parent);
    QVERIFY(
        fixture.script->run({ "smm 0 T1 - TS", "pull ok T1", "clear", QString("smm 23 S1 - - %1").arg(errorType) }));
    // The teacher's stream plays on: only a child's stream is given up.
    QCOMPARE(fixture.script->signalTexts(), QStringList { info(4, code) });
    QVERIFY(fixture.script->lines().isEmpty());
}

// The teacher's stage clicks are at least the click interval apart; a refused click leaves the interval running
// from the accepted one.
void TestLStreamMediaManager::stageClicks()
{
    Fixture fixture(Teacher);
    QVERIFY(fixture.script->run({ "startClass", "push ok", "clear", "interact S2" }));
    // Raised after one accepted click, so the interval runs from that click.
    fixture.manager->setClickInterval(60000);
    QVERIFY(fixture.script->run({ "interact S2", "interact S3" }));
    // S2's second click is refused with 4 rather than taken off the stage with 7, and S3's is
    // refused as well.
    QCOMPARE(fixture.script->signalTexts(), QStringList({ interact("S2", 0), interact("S2", 4), interact("S3", 4) }));
    QCOMPARE(fixture.script->lines(), fixture.script->expand({ P("S2", "3$16$T1$S2$$ID$0$$") }));
}

void TestLStreamMediaManager::framesOfTheRoomOnTheStageOnly()
{
    Fixture fixture(Student);
    QSignalSpy frames(fixture.manager.get(), &LStreamMediaManager::sendRemoteStream);
    QImage picture(4, 4, QImage::Format_RGB32);
    // A picture shown for T1 before any class; the next forwarded frame is still emitted.
    fixture.manager->showVideoImageIn("T1", picture);
    fixture.manager->slotSendRemoteStream(picture);
    QCOMPARE(frames.size(), 1);
    QVERIFY(fixture.script->run({ "smm 0 T1 - TS", "smm 16 T1 S1 TS", "push ok" }));
    fixture.manager->slotSendRemoteStream(picture);
    QCOMPARE(frames.size(), 2);
    // Off the stage and pushing for the parent, frames are no longer emitted: the count stays at
    // 2.
    QVERIFY(fixture.script->run({ "smm 18 T1 S1", "pushExit", "smm 20 pS1", "push ok" }));
    fixture.manager->slotSendRemoteStream(picture);
    QCOMPARE(frames.size(), 2);
}

// Without the WebRTC library a call onto the stage, or a parent's wish to watch, is answered at once with a
// failure, and the student is free again.
void TestLStreamMediaManager::withoutTheLibrary()
{
    // Unloaded before the fixture is built, and the WebRTC engine stays connected so it reports
    // the failure itself.
    WebrtcSdkInterface::unload();
    Fixture fixture(Student, 4, false);
    QVERIFY(fixture.script->run({ "smm 0 T1 - TS", "pull ok T1", "clear" }));
    QTest::ignoreMessage(QtWarningMsg, "!funcStartPush");
    QVERIFY(fixture.script->run({ "smm 16 T1 S1 TS" }));
    // Right after the 16 the controller counts as pushing; the failure arrives later, hence the 10
    // s wait.
    QVERIFY(fixture.manager->isPushingStream());
    const QString stageFailed = fixture.script->expand({ P("T1", "3$17$S1$$$ID$0$$") }).first();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.script->lines(), QStringList { stageFailed }, 10000);
    QVERIFY(!fixture.manager->isPushingStream());
    // The teacher's stream was left playing.
    QVERIFY(!fixture.script->signalTexts().contains("stopPullStreamOut(T1)"));

    QTest::ignoreMessage(QtWarningMsg, "!funcStartPush");
    QVERIFY(fixture.script->run({ "smm 20 pS1" }));
    const QString watchFailed = fixture.script->expand({ P("pS1", "3$23$S1$$$ID$1$$") }).first();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.script->lines(), QStringList({ stageFailed, watchFailed }), 10000);
    QVERIFY(!fixture.manager->isPushingStream());
}

void TestLStreamMediaManager::meetingsHaveNoRoom()
{
    // Class type 5 has no WebRTC engine: a 16 answers 17 with code 1 and a 20 answers 23 with code
    // 3, with no push.
    Fixture student(Student, 5);
    QVERIFY(!student.manager->webRtcStreamEngine());
    QVERIFY(student.script->run({ "smm 0 T1 - TS", "clear", "smm 16 T1 S1 TS", "smm 20 pS1" }));
    QCOMPARE(student.script->lines(), QStringList({ P("T1", "3$17$S1$$$1$$"), P("pS1", "3$23$S1$$$3$$") }));
    QVERIFY(!student.manager->isPushingStream());

    Fixture teacher(Teacher, 5);
    // The teacher's start fails at once with info(1).
    QVERIFY(teacher.script->run({ "startClass" }));
    QCOMPARE(teacher.script->signalTexts(), QStringList { info(1) });
}

QTEST_MAIN(TestLStreamMediaManager)
#include "tst_lstreammediamanager.moc"
