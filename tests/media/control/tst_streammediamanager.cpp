/*
 * Tests the stream controller on its own, with no media flowing. The fixture builds a controller
 * for the lecturer "L1" or the listener "S1" on a ClassroomLink and cuts its connections to the
 * engines. A StreamControlScript then stands in for the engines and the classroom: it feeds
 * reports and incoming messages to the controller's input methods, and records the classroom lines
 * and signals the controller sends out. Data-driven tests run a whole script per row through
 * runRow. Other tests call the controller directly and check its return codes and texts.
 * Process-wide state (the WebRTC library, the stream flag) is reset after every test function.
 */
#include "tests/media/streamcontrolscript.h"
#include "tests/support/classroomlink.h"
#include "tests/support/threadlog.h"
#include "vrek/media/pull/pullenginefactory.h"
#include "vrek/media/control/streamcontrol.h"
#include "vrek/media/control/streammediamanager.h"
#include "vrek/utils/globalfunc.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/webrtcsdkinterface.h"

#include <SDL2/SDL.h>

#include <QtTest>

#include <QTcpServer>

#include <limits>
#include <memory>

namespace {
// Short aliases keep the rows readable. C builds an expected class-wide line and P a personal line
// to the user named first. Expected lines write $ID where the controller's own push stream id
// goes, which the script was given when it was built.
const auto C = &StreamControlScript::classLine;
const auto P = &StreamControlScript::personalLine;
// Builds the signal text a row expects when the controller starts pulling a user's stream under a
// given stream id.
const auto startPull = &StreamControlScript::startPull;

// A controller whose engines are not told anything: the tests play the engines' reports themselves.
struct Fixture
{
    // detachWebrtc and detachPull are cleared only by tests that need a real engine behind the
    // controller. The push engine is always detached.
    Fixture(bool lecturer, int classType = 7, bool detachWebrtc = true, bool detachPull = true)
        : link(true, lecturer ? GlobalEnum::User0 : GlobalEnum::User1)
    {
        const QString userId = lecturer ? "L1" : "S1";
        // The session globals are set before the controller is constructed, the same order the
        // live rig uses in its makeClient.
        StreamControlScript::setSession(lecturer ? 0 : 1, userId, classType);
        QVERIFY(link.connectToServer());
        // The int is cast as it stands, so the rows with class types -1 and 9 reach the controller
        // unchanged.
        manager.reset(new StreamMediaManager(userId, GlobalEnum::GroupType(classType)));
        // A zero interval keeps scripted clicks that come back to back from being refused as too
        // frequent. clickSpacing sets a real interval itself.
        manager->setClickInterval(0);
        // These names reappear in the expected signal texts, e.g.
        // startPushStreamOut(2,mic0,cam0,160x120).
        manager->setAudioDeviceName("mic0");
        manager->setVideoDeviceName("cam0");
        // Removing every connection from the controller to the push engine means its start and
        // stop signals still fire and are recorded, but nothing acts on them. The script words
        // "push" and "pushExit" then play the engine's answers.
        QObject::disconnect(manager.get(), nullptr, manager->pushStreamEngine(), nullptr);
        if (detachPull)
            QObject::disconnect(manager.get(), nullptr, manager->pullEngineFactory(), nullptr);
        // Meeting classes (type 5) build no WebRTC engine, so the pointer is checked before
        // disconnecting.
        if (detachWebrtc && manager->webRtcStreamEngine())
            QObject::disconnect(manager.get(), nullptr, manager->webRtcStreamEngine(), nullptr);
        // Built only after the disconnections, so that every signal the script records was meant
        // for a detached engine.
        script.reset(new StreamControlScript(manager.get(), link, manager->getPushStreamId()));
        StreamMediaManager *m = manager.get();
        StreamControlScript *s = script.get();
        // "push ok busy" reports success with text "busy". Any second word other than "ok", or
        // none at all, reports failure: "push fail busy" gives
        // pushStreamResultOut(false,false,busy).
        script->on("push", [m, s](const QStringList &w) { m->pushStreamResultIn(w.value(1) == "ok", s->word(w, 2)); });
        script->on("pushExit", [m](const QStringList &) { m->pushStreamExitIn(); });
        script->on(
            "webrtc", [m, s](const QStringList &w) { m->pushWebrtcStreamResultIn(w.value(1) == "ok", s->word(w, 2)); });
        script->on("webrtcExit", [m](const QStringList &) { m->pushWebRtcStreamExitIn(true, QString()); });
        // The third word names the pulled user and the fourth is the text. For example, "pull fail
        // S2 gone" makes a lecturer emit pullStreamResultOut(false,false,S2,gone).
        script->on("pull",
            [m, s](const QStringList &w) { m->pullStreamResultIn(w.value(1) == "ok", s->word(w, 2), s->word(w, 3)); });
        script->on("startLect", [m](const QStringList &) { m->startPushStreamLect(); });
        script->on("stopLect", [m](const QStringList &) { m->stopPushStreamLect(); });
        // "click" asks a student onto the RTMP sub stream and "stage" onto the WebRTC stage.
        // Scripts drop the return code and text; tests that check them call the methods directly.
        script->on("click", [m, s](const QStringList &w) {
            QString text;
            m->sendStudentRequest(s->word(w, 1), text);
        });
        script->on("stage", [m, s](const QStringList &w) {
            QString text;
            m->sendStuReqInteract(s->word(w, 1), text);
        });
        // Has the lecturer bring a student who joined late up to date. Expected lines for it are
        // personal lines to that student.
        script->on("late", [m, s](const QStringList &w) { m->sendLateState(s->word(w, 1)); });
        script->on("stopAll", [m](const QStringList &) { m->stopAllPullStream(); });
        script->on("stopPull", [m, s](const QStringList &w) { m->stopPullStream(s->word(w, 1)); });
    }

    // Declared first, so the link is built before the controller and script, and destroyed after
    // both of them.
    ClassroomLink link;
    std::unique_ptr<StreamMediaManager> manager;
    std::unique_ptr<StreamControlScript> script;
};
} // namespace

class TestStreamMediaManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { keepOtherThreadsOffTheTestLog(); }
    void cleanup();
    void pushStreamIdSizeAndAddress();
    void mediaLibrariesStayUp();
    void deviceNames_data();
    void deviceNames();
    void listenerScripts_data();
    void listenerScripts();
    void lecturerScripts_data();
    void lecturerScripts();
    void announcementByClassType_data();
    void announcementByClassType();
    void unknownTypes_data();
    void unknownTypes();
    void subStreamClicks();
    void clickSpacing();
    void webrtcStage();
    void lecturerStreamFlag();
    void webrtcWithoutLibrary();
    void noWebrtcEngineInMeetings();
    void lecturerStreamThatCannotBeHadIsTriedOn();
};

// Runs after each test function. webrtcWithoutLibrary unloads the WebRTC library and lecturer
// tests raise the stream flag, and neither state may carry over into the next test.
void TestStreamMediaManager::cleanup()
{
    WebrtcSdkInterface::unload();
    GlobalFunc::setStreamFlag(false);
}

void TestStreamMediaManager::pushStreamIdSizeAndAddress()
{
    Fixture listener(false);
    const QString id = listener.manager->getPushStreamId();
    // The id is the user id followed by exactly fourteen digits. It is also published in the
    // global g_pushStreamId.
    QVERIFY2(QRegularExpression("^S1\\d{14}$").match(id).hasMatch(), qPrintable(id));
    QCOMPARE(g_pushStreamId, id);
    // Pushes go to the push host of the panel, pulls come from the login reply's RTMP host.
    QCOMPARE(listener.manager->pushStreamUrl(), "rtmp://127.0.0.2:8443/live/" + id);
    // A listener pushes at 160x120 by default, the lecturer at 320x240.
    QCOMPARE(listener.manager->pushVideoSize(), QSize(160, 120));
    QVERIFY(!listener.manager->isPushingStream());
    listener.manager->setPushVideoSize(GlobalEnum::VQ640x480);
    QCOMPARE(listener.manager->pushVideoSize(), QSize(640, 480));
    // ignoreMessage also fails the test if the warning never comes. An unknown quality therefore
    // must both warn and leave the previous 640x480 size in place.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the vqt type unknown error! vqt: 5"));
    listener.manager->setPushVideoSize(GlobalEnum::VideoQualityType(5));
    QCOMPARE(listener.manager->pushVideoSize(), QSize(640, 480));

    Fixture lecturer(true);
    QCOMPARE(lecturer.manager->pushVideoSize(), QSize(320, 240));
    QVERIFY(lecturer.manager->isLect());
}

// Both controllers set FFmpeg and SDL up when they are built, and going never takes the sound output down.
void TestStreamMediaManager::mediaLibrariesStayUp()
{
    {
        // Two controllers live at once; destroying both at the end of the scope must not shut SDL
        // audio down.
        Fixture first(false);
        Fixture second(true);
        QVERIFY(SDL_WasInit(SDL_INIT_AUDIO) != 0);
    }
    QVERIFY(SDL_WasInit(SDL_INIT_AUDIO) != 0);
}

void TestStreamMediaManager::deviceNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("microphone");
    // Each row gives a stored device setting and the camera and microphone names pushed from it.
    // Real device names and lavfi sources pass through unchanged.
    QTest::newRow("a device's name") << "dev0"
                                     << "dev0"
                                     << "dev0";
    // The stored "off" setting yields empty camera and microphone names, so nothing is captured.
    QTest::newRow("off") << QString::fromUtf8("禁用") << ""
                         << "";
    QTest::newRow("a generated source") << "lavfi:sine"
                                        << "lavfi:sine"
                                        << "lavfi:sine";
}

void TestStreamMediaManager::deviceNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, camera);
    QFETCH(QString, microphone);
    QCOMPARE(StreamControl::pushCameraName(stored), camera);
    QCOMPARE(StreamControl::pushMicrophoneName(stored), microphone);
    // No camera named is no camera, not the default one.
    QCOMPARE(StreamControl::pushCameraName(QString()), QString());
}

// The columns are the script, the expected classroom lines, the expected signal texts, and a
// warning the row expects, which is empty when none is. "clear" drops what was recorded so far, so
// a row checks only what follows it.
void TestStreamMediaManager::listenerScripts_data()
{
    StreamControlScript::addColumns();
    const QString pullL1 = startPull("L1", "LS");
    const QString pushRtmp = "startPushStreamOut(2,mic0,cam0,160x120)";
    const QString pushStage = "startPushWebrtcStreamOut(0,cam0,mic0,160x120,LS,false,NameS1)";

    // The lecturer's main stream.
    QTest::newRow("0 pulls the lecturer")
        << QStringList { "smm 0 L1 - LS" } << QStringList() << QStringList { pullL1 } << QString();
    // A second 0 from the lecturer, even with another stream id, starts no second pull. Only the
    // first pull's signal is seen.
    QTest::newRow("0 twice pulls once") << QStringList { "smm 0 L1 - LS", "smm 0 L1 - LS2" } << QStringList()
                                        << QStringList { pullL1 } << QString();
    // A 0 with no stream id is refused with a warning and starts nothing.
    QTest::newRow("0 without a stream id")
        << QStringList { "smm 0 L1" } << QStringList() << QStringList() << "^StartPullMainStream";
    QTest::newRow("the lecturer's stream plays")
        << QStringList { "smm 0 L1 - LS", "clear", "pull ok L1" } << QStringList()
        << QStringList { QString::fromUtf8("pullStreamResultOut(true,true,L1,开始上课)") } << QString();
    QTest::newRow("the lecturer's stream fails")
        << QStringList { "smm 0 L1 - LS", "clear", "pull fail L1" } << QStringList()
        << QStringList { QString::fromUtf8("pullStreamResultOut(true,false,L1,上课失败,请重新登录)") } << QString();
    // A 1 from the lecturer stops the main pull and also any sub stream pull of a classmate. Each
    // stop is followed by its result with an empty text.
    QTest::newRow("1 stops both pulls") << QStringList { "smm 0 L1 - LS", "smm 2 L1 S2", "smm 5 S2 - S2s", "clear",
        "smm 1 L1" } << QStringList()
                                        << QStringList { "stopPullStreamOut(L1)", "pullStreamResultOut(true,false,L1,)",
                                               "stopPullStreamOut(S2)", "pullStreamResultOut(false,false,S2,)" }
                                        << QString();
    // A 1 from someone other than the pulled lecturer changes nothing.
    QTest::newRow("1 of another user") << QStringList { "smm 0 L1 - LS", "clear", "smm 1 X9" } << QStringList()
                                       << QStringList() << QString();
    QTest::newRow("a stop of everything")
        << QStringList { "smm 0 L1 - LS", "clear", "stopAll" } << QStringList()
        << QStringList { "stopPullStreamOut(L1)", "pullStreamResultOut(true,false,L1,)" } << QString();

    // A classmate's sub stream.
    QTest::newRow("5 of an asked classmate") << QStringList { "smm 2 L1 S2", "smm 5 S2 - S2s" } << QStringList()
                                             << QStringList { startPull("S2", "S2s") } << QString();
    QTest::newRow("19 of an asked classmate") << QStringList { "smm 2 L1 S2", "smm 19 S2 - S2s" } << QStringList()
                                              << QStringList { startPull("S2", "S2s") } << QString();
    // A 5 is taken only from a classmate the lecturer has asked up with a 2 beforehand.
    QTest::newRow("5 of one never asked") << QStringList { "smm 5 S2 - S2s" } << QStringList() << QStringList()
                                          << "^fromUserId: \"S2\" pullSubStreamFlag: false";
    // While one sub stream is pulled, the 5 of a second asked classmate is refused, with a warning
    // that the sub pull flag is set.
    QTest::newRow("one sub pull at a time")
        << QStringList { "smm 2 L1 S2", "smm 2 L1 S3", "smm 5 S2 - S2s", "clear", "smm 5 S3 - S3s" } << QStringList()
        << QStringList() << "pullSubStreamFlag: true";
    // A 4 from the asked classmate clears the ask, so that classmate's later 5 is refused.
    QTest::newRow("4 of a classmate") << QStringList { "smm 2 L1 S2", "smm 4 S2", "smm 5 S2 - S2s" } << QStringList()
                                      << QStringList() << "^fromUserId: \"S2\"";
    QTest::newRow("3 for a classmate") << QStringList { "smm 2 L1 S2", "smm 5 S2 - S2s", "clear", "smm 3 L1 S2" }
                                       << QStringList() << QStringList { "stopPullStreamOut(S2)" } << QString();
    // After a 6 ends the sub pull, the classmate can be asked again, and the new stream id S2t is
    // the one that gets pulled.
    QTest::newRow("6 ends the sub pull, a later 5 is taken")
        << QStringList { "smm 2 L1 S2", "smm 5 S2 - S2s", "pull ok S2", "clear", "smm 6 S2 - S2s", "smm 2 L1 S2",
               "smm 5 S2 - S2t" }
        << QStringList()
        << QStringList { "stopPullStreamOut(S2)", "pullStreamResultOut(false,false,S2,)", startPull("S2", "S2t") }
        << QString();
    QTest::newRow("6 of one not asked") << QStringList { "smm 6 S2 - S2s" } << QStringList() << QStringList()
                                        << "^fromUserId \"S2\"";

    // The own RTMP sub stream.
    QTest::newRow("2 pushes, 5 announces it")
        << QStringList { "smm 2 L1 S1", "push ok" } << QStringList { C("3$5$S1$$$ID$0$$") }
        << QStringList { pushRtmp, "pushStreamResultOut(false,true,)" } << QString();
    QTest::newRow("a failed push answers 4")
        << QStringList { "smm 2 L1 S1", "push fail busy" } << QStringList { C("3$4$S1$$$ID$0$$") }
        << QStringList { pushRtmp, "pushStreamResultOut(false,false,busy)" } << QString();
    // A second 2 while already pushing answers 4 with the busy form, which has no stream id and a
    // final 1. The running push is then stopped.
    QTest::newRow("2 while pushing answers 4 busy")
        << QStringList { "smm 2 L1 S1", "push ok", "clear", "smm 2 L1 S1" } << QStringList { C("3$4$S1$$$1$$") }
        << QStringList { "stopPushStreamOut()" } << QString();
    // A 3 that comes before the push engine reports success suppresses the 5 announcement. The
    // push is stopped, and its exit is reported as the end of the push.
    QTest::newRow("3 while starting: no 5, the push stops")
        << QStringList { "smm 2 L1 S1", "smm 3 L1 S1", "push ok", "pushExit" } << QStringList()
        << QStringList { pushRtmp, "stopPushStreamOut()", "pushStreamResultOut(false,true,)",
               "pushStreamResultOut(true,false,)" }
        << QString();
    QTest::newRow("a push that ends by itself answers 6")
        << QStringList { "smm 2 L1 S1", "push ok", "clear", "pushExit" } << QStringList { C("3$6$S1$$$ID$0$$") }
        << QStringList { "pushStreamResultOut(true,false,)" } << QString();
    // Once a push has ended, a new 2 starts and announces a fresh push, so the first push leaves
    // no busy state behind.
    QTest::newRow("pushes again after its push ended")
        << QStringList { "smm 2 L1 S1", "push ok", "smm 3 L1 S1", "pushExit", "clear", "smm 2 L1 S1", "push ok" }
        << QStringList { C("3$5$S1$$$ID$0$$") } << QStringList { pushRtmp, "pushStreamResultOut(false,true,)" }
        << QString();
    // After a failed push has exited, a new 2 starts a new push rather than answering busy.
    QTest::newRow("pushes again after its push failed")
        << QStringList { "smm 2 L1 S1", "push fail", "pushExit", "clear", "smm 2 L1 S1" } << QStringList()
        << QStringList { pushRtmp } << QString();
    QTest::newRow("1 during the sub push: the pulls stop, 3 stops the push")
        << QStringList { "smm 0 L1 - LS", "smm 2 L1 S1", "push ok", "clear", "smm 1 L1", "smm 3 L1 S1", "pushExit" }
        << QStringList()
        << QStringList { "stopPullStreamOut(L1)", "pullStreamResultOut(true,false,L1,)", "stopPushStreamOut()",
               "pushStreamResultOut(true,false,)" }
        << QString();

    // The WebRTC stage.
    QTest::newRow("16 for another user") << QStringList { "smm 16 L1 S2 LS" } << QStringList() << QStringList()
                                         << QString();
    QTest::newRow("16 without a target") << QStringList { "smm 16 L1 - LS" } << QStringList() << QStringList()
                                         << "^RequestPushStreamId";
    // Taking the WebRTC stage first stops the lecturer's main pull. Success is answered to the
    // lecturer personally with 19, and reported through sendPushStreamResult.
    QTest::newRow("16 takes the stage, 19 answers")
        << QStringList { "smm 0 L1 - LS", "pull ok L1", "clear", "smm 16 L1 S1 LS", "webrtc ok" }
        << QStringList { P("L1", "3$19$S1$$$ID$0$$") }
        << QStringList { pushStage, "stopPullStreamOut(L1)", "pullStreamResultOut(true,false,L1,)",
               "sendPushStreamResult(false,true,)" }
        << QString();
    // A second 16 while already on the stage answers 17 in the busy form and starts nothing.
    QTest::newRow("16 on the stage answers 17 busy")
        << QStringList { "smm 16 L1 S1 LS", "webrtc ok", "clear", "smm 16 L1 S1 LS" }
        << QStringList { P("L1", "3$17$S1$$$1$$") } << QStringList() << "^ResponsePushWebRtcStreamFail";
    QTest::newRow("a failed stage push answers 17")
        << QStringList { "smm 16 L1 S1 LS", "webrtc fail" } << QStringList { P("L1", "3$17$S1$$$ID$0$$") }
        << QStringList { pushStage, "sendPushStreamResult(false,false,)" } << QString();
    // An 18 that comes before the stage push is up suppresses the 19. The push is stopped, and the
    // later exit logs a warning that stopping the student's stage push failed.
    QTest::newRow("18 while starting: no 19, the push stops")
        << QStringList { "smm 16 L1 S1 LS", "smm 18 L1 S1", "webrtc ok", "webrtcExit" } << QStringList()
        << QStringList { pushStage, "stopPushWebrtcStreamOut()", "sendPushStreamResult(false,true,)",
               "sendPushStreamResult(true,true,)" }
        << "stopPushWebrtcStreamStu fail";
    // Leaving the stage with 18 pulls the lecturer's main stream again. The stage push is then
    // stopped.
    QTest::newRow("18 pulls the lecturer, then the stage ends")
        << QStringList { "smm 0 L1 - LS", "pull ok L1", "smm 16 L1 S1 LS", "webrtc ok", "clear", "smm 18 L1 S1",
               "pull ok L1", "webrtcExit" }
        << QStringList()
        << QStringList { pullL1, QString::fromUtf8("pullStreamResultOut(true,true,L1,开始上课)"),
               "stopPushWebrtcStreamOut()", "sendPushStreamResult(true,true,)" }
        << QString();
    // A 1 while on the stage ends the stage push, and reports a main pull result with an empty
    // user id.
    QTest::newRow("1 on the stage leaves it")
        << QStringList { "smm 16 L1 S1 LS", "webrtc ok", "clear", "smm 1 L1" } << QStringList()
        << QStringList { "stopPushWebrtcStreamOut()", "pullStreamResultOut(true,false,,)" } << QString();
    // A 0 while on the stage ends the stage push before the main stream is pulled.
    QTest::newRow("0 on the stage leaves it and pulls")
        << QStringList { "smm 16 L1 S1 LS", "webrtc ok", "clear", "smm 0 L1 - LS" } << QStringList()
        << QStringList { "stopPushWebrtcStreamOut()", pullL1 } << QString();
    // A 17 is a lecturer's answer; a listener logs it as coming from an invalid sender.
    QTest::newRow("17 at a listener") << QStringList { "smm 17 S2" } << QStringList() << QStringList()
                                      << "^the fromUserId is invalid error! fromUserId: \"S2\"";
    QTest::newRow("17 without a sender") << QStringList { "smm 17" } << QStringList() << QStringList()
                                         << "^smm.getFromUserId is empty";
}

void TestStreamMediaManager::listenerScripts()
{
    Fixture fixture(false);
    fixture.script->runRow();
}

void TestStreamMediaManager::lecturerScripts_data()
{
    // In these rows, asked starts the class, lets its push succeed, and asks S2 onto the sub
    // stream.
    StreamControlScript::addColumns();
    const QString push = "startPushStreamOut(2,mic0,cam0,320x240)";
    const QStringList asked { "startLect", "push ok", "click S2" };

    // A running push sends the class a 0 with the push stream id. It also sends a line starting
    // with 8 that carries the class id, class type 7, the same id and a final 1.
    QTest::newRow("the push runs: 0 and the class start")
        << QStringList { "startLect", "push ok" } << QStringList { C("3$0$L1$$$ID$0$$"), "8\tL1\t0\tc1\t7\t$ID\t1" }
        << QStringList { push, "pushStreamResultOut(false,true,)" } << QString();
    // A second start while the first is still pending emits no second push signal.
    QTest::newRow("one start at a time") << QStringList { "startLect", "startLect" } << QStringList()
                                         << QStringList { push } << QString();
    QTest::newRow("the push fails: 1") << QStringList { "startLect", "push fail down" }
                                       << QStringList { C("3$1$L1$$$ID$0$$") }
                                       << QStringList { push, "pushStreamResultOut(false,false,down)" } << QString();
    QTest::newRow("the push ends by itself: 1")
        << QStringList { "startLect", "push ok", "clear", "pushExit" } << QStringList { C("3$1$L1$$$ID$0$$") }
        << QStringList { "pushStreamResultOut(true,false,)" } << QString();
    // Ending the class with a sub stream up stops that pull and the push. Once the push exits, the
    // class gets a 1, a line starting with 8 (with 1 and cs1 where the start had 0 and the class
    // type), and a 3 telling S2 to leave.
    QTest::newRow("the class ends with the sub stream")
        << (asked + QStringList { "smm 5 S2 - S2s", "clear", "stopLect", "pushExit" })
        << QStringList { C("3$1$L1$$$0$$"), "8\tL1\t1\tc1\tcs1\t$ID", C("3$3$L1$S2$$0$$") }
        << QStringList { "stopPullStreamOut(S2)", "stopPushStreamOut()", "pushStreamResultOut(true,false,)" }
        << QString();
    // A stop requested before the push engine has reported success does nothing beyond the start
    // already recorded.
    QTest::newRow("no stop before the push runs")
        << QStringList { "startLect", "stopLect" } << QStringList() << QStringList { push } << QString();
    QTest::newRow("5 of the asked student")
        << (asked + QStringList { "clear", "smm 5 S2 - S2s", "pull ok S2" }) << QStringList()
        << QStringList { startPull("S2", "S2s"), "pullStreamResultOut(false,true,S2,)" } << QString();
    QTest::newRow("5 of another student") << (asked + QStringList { "clear", "smm 5 S3 - S3s" }) << QStringList()
                                          << QStringList() << "^fromUserId: \"S3\" currentPullUserId: \"S2\"";
    // A repeated 5 from the student already being pulled starts no second pull, and warns that the
    // list pull has started.
    QTest::newRow("5 twice pulls once") << (asked + QStringList { "smm 5 S2 - S2s", "clear", "smm 5 S2 - S2s" })
                                        << QStringList() << QStringList() << "pullListStreamStart: true";
    // The last word of a 4 is its error kind: 1 gives the device-busy text, 0 the push-failed
    // text, and any other value only a warning.
    QTest::newRow("4 device busy") << (asked + QStringList { "clear", "smm 4 S2 - - 1" }) << QStringList()
                                   << QStringList { QString::fromUtf8("pullStreamResultOut(false,false,S2,设备繁忙)") }
                                   << QString();
    QTest::newRow("4 push failed") << (asked + QStringList { "clear", "smm 4 S2 - - 0" }) << QStringList()
                                   << QStringList { QString::fromUtf8(
                                          "pullStreamResultOut(false,false,S2,上讲台失败)") }
                                   << QString();
    QTest::newRow("4 of an unknown kind") << (asked + QStringList { "clear", "smm 4 S2 - - 7" }) << QStringList()
                                          << QStringList() << "the errorType unknown error! errorType: 7";
    QTest::newRow("4 of another student") << (asked + QStringList { "clear", "smm 4 S3" }) << QStringList()
                                          << QStringList() << "the fromUserId != currentPullUserId error!";
    QTest::newRow("6 of the pulled student") << (asked + QStringList { "smm 5 S2 - S2s", "clear", "smm 6 S2 - S2s" })
                                             << QStringList() << QStringList { "stopPullStreamOut(S2)" } << QString();
    QTest::newRow("the sub pull fails") << (asked + QStringList { "smm 5 S2 - S2s", "clear", "pull fail S2 gone" })
                                        << QStringList() << QStringList { "pullStreamResultOut(false,false,S2,gone)" }
                                        << QString();
    QTest::newRow("a stop of the pulled student")
        << (asked + QStringList { "smm 5 S2 - S2s", "clear", "stopPull S2" }) << QStringList()
        << QStringList { "stopPullStreamOut(S2)", "pullStreamResultOut(false,false,S2,)" } << QString();
    QTest::newRow("19 of a stage student")
        << QStringList { "startLect", "push ok", "stage S2", "clear", "smm 19 S2 - S2s" } << QStringList()
        << QStringList { QString::fromUtf8("interactReqResultOut(true,S2,学生上讲台成功)") } << QString();
    // After a busy 17 the lecturer drops the student from the stage. The next "stage S2" therefore
    // asks again with a 16 instead of stopping.
    QTest::newRow("17 busy of a stage student, who leaves the stage")
        << QStringList { "startLect", "push ok", "stage S2", "clear", "smm 17 S2 - - 1", "stage S2" }
        << QStringList { P("S2", "3$16$L1$S2$$ID$0$$") }
        << QStringList { QString::fromUtf8("interactReqResultOut(false,S2,设备繁忙)") } << QString();
    QTest::newRow("17 failed of a stage student")
        << QStringList { "startLect", "push ok", "stage S2", "clear", "smm 17 S2 - - 0" } << QStringList()
        << QStringList { QString::fromUtf8("interactReqResultOut(false,S2,上讲台失败)") } << QString();
    QTest::newRow("17 of one not on the stage")
        << QStringList { "smm 17 S2 - - 1" } << QStringList() << QStringList() << "the fromUserId is invalid error!";
    QTest::newRow("0 at the lecturer") << QStringList { "smm 0 L9 - LS" } << QStringList() << QStringList()
                                       << "^StartPullMainStream";
    QTest::newRow("2 at the lecturer") << QStringList { "smm 2 L9 L1" } << QStringList() << QStringList()
                                       << "^RequestPushStreamId";
    // A late joiner gets, personally, the class start 0, the pending ask 2 and the running sub
    // stream 5 with its stream id.
    QTest::newRow("the late joiner, with the sub stream")
        << (asked + QStringList { "smm 5 S2 - S2s", "clear", "late S9" })
        << QStringList { P("S9", "3$0$L1$$$ID$0$$"), P("S9", "3$2$L1$S2$$0$$"), P("S9", "3$5$S2$$S2s$0$$") }
        << QStringList() << QString();
    QTest::newRow("the late joiner, a sub stream asked for only")
        << (asked + QStringList { "clear", "late S9" }) << QStringList { P("S9", "3$0$L1$$$ID$0$$") } << QStringList()
        << QString();
    // Before the class has started, a late joiner is sent nothing.
    QTest::newRow("the late joiner before the class")
        << QStringList { "late S9" } << QStringList() << QStringList() << QString();
}

void TestStreamMediaManager::lecturerScripts()
{
    Fixture fixture(true);
    fixture.script->runRow();
}

void TestStreamMediaManager::announcementByClassType_data()
{
    QTest::addColumn<int>("classType");
    QTest::addColumn<QString>("announcement");
    // Every known class type except 3 is announced with its own number and a final 1. Type 3 is
    // announced with r1 and a final 0. Types -1 and 9 get no announcement.
    for (int type : { 0, 1, 2, 4, 5, 6, 7, 8 })
        QTest::addRow("class type %d", type) << type << QString("8\tL1\t0\tc1\t%1\t$ID\t1").arg(type);
    QTest::newRow("class type 3: an RTMP class") << 3 << "8\tL1\t0\tc1\tr1\t$ID\t0";
    QTest::newRow("unknown class type") << -1 << QString();
    QTest::newRow("class type 9") << 9 << QString();
}

void TestStreamMediaManager::announcementByClassType()
{
    QFETCH(int, classType);
    QFETCH(QString, announcement);
    Fixture fixture(true, classType);
    if (announcement.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the classType unknown error! classType: -?\\d"));
    // "clear" sits between the start and its success, so only the lines sent once the push runs
    // are compared.
    QVERIFY(fixture.script->run({ "startLect", "clear", "push ok" }));
    QStringList expected { C("3$0$L1$$$ID$0$$") };
    if (!announcement.isEmpty())
        expected << announcement;
    QCOMPARE(fixture.script->lines(), fixture.script->expand(expected));
    // The push stays up either way.
    QVERIFY(fixture.manager->isPushingStream());
}

void TestStreamMediaManager::unknownTypes_data()
{
    QTest::addColumn<bool>("lecturer");
    QTest::addColumn<int>("type");
    // Each of these message types is unhandled at both roles. Every one must log the unknown-type
    // warning and send neither a line nor a signal.
    for (int type : { 7, 8, 10, 15, 20, 21, 22, 23, 24 }) {
        QTest::addRow("%d at a listener", type) << false << type;
        QTest::addRow("%d at the lecturer", type) << true << type;
    }
}

void TestStreamMediaManager::unknownTypes()
{
    QFETCH(bool, lecturer);
    QFETCH(int, type);
    Fixture fixture(lecturer);
    QTest::ignoreMessage(QtWarningMsg, QString("the smmType unknown error! smmType: %1").arg(type).toUtf8());
    QVERIFY(fixture.script->run({ QString("smm %1 L1 S1 X").arg(type) }));
    QVERIFY(fixture.script->lines().isEmpty());
    QVERIFY(fixture.script->signalTexts().isEmpty());
}

void TestStreamMediaManager::subStreamClicks()
{
    Fixture fixture(true);
    StreamMediaManager &manager = *fixture.manager;
    QString text;
    // Before the class push runs, a click is refused, and the text asks the lecturer to start the
    // class first.
    QCOMPARE(manager.sendStudentRequest("S2", text), StreamMediaManager::PushNotRunning);
    QCOMPARE(text, QString::fromUtf8("请先点击上课"));
    QVERIFY(fixture.script->run({ "startLect", "push ok", "clear" }));

    QCOMPARE(manager.sendStudentRequest("S2", text), StreamMediaManager::SubStreamRequested);
    QCOMPARE(text, QString::fromUtf8("正在上讲台"));
    // Only one student may be on the sub stream: asking S3 while S2 is up is refused, and no line
    // is sent.
    QCOMPARE(manager.sendStudentRequest("S3", text), StreamMediaManager::StageRefused);
    QCOMPARE(text, QString::fromUtf8("不能多人同时上讲台"));
    // Preset, so that the comparison below shows a stop leaves the text untouched.
    text = "kept";
    QCOMPARE(manager.sendStudentRequest("S2", text), StreamMediaManager::SubStreamStopped);
    QCOMPARE(text, QString("kept"));
    // Free again: another student may be asked.
    QCOMPARE(manager.sendStudentRequest("S3", text), StreamMediaManager::SubStreamRequested);
    QCOMPARE(fixture.script->lines(), QStringList({ C("3$2$L1$S2$$0$$"), C("3$3$L1$S2$$0$$"), C("3$2$L1$S3$$0$$") }));
}

// A click too soon after the last accepted one is refused, and the refused click does not start the interval
// again: the next click counts from the accepted one.
void TestStreamMediaManager::clickSpacing()
{
    Fixture fixture(true);
    StreamMediaManager &manager = *fixture.manager;
    QVERIFY(fixture.script->run({ "startLect", "push ok", "clear" }));
    QString text;
    QCOMPARE(manager.sendStudentRequest("S2", text), StreamMediaManager::SubStreamRequested);
    QElapsedTimer sinceAccepted;
    sinceAccepted.start();
    // The interval is what the manager compares with at each click: a long one makes every click too soon, however
    // late the machine gets to it, and one just shorter than the time since the accepted click lets the next pass,
    // unless the refused clicks started it again.
    manager.setClickInterval(std::numeric_limits<int>::max());
    // The wait makes the refused clicks come clearly later than the accepted one. If
    // clickIntervalMs were 1000, refusedAt would be about 500.
    QTest::qWait(StreamMediaManager::clickIntervalMs / 2);
    const qint64 refusedAt = sinceAccepted.elapsed();
    QCOMPARE(manager.sendStudentRequest("S2", text), StreamMediaManager::ClickedTooOften);
    QCOMPARE(text, QString::fromUtf8("点击频繁,请稍后"));
    QCOMPARE(manager.sendStuReqInteract("S3", text), StreamMediaManager::ClickedTooOften);

    const qint64 spacing = sinceAccepted.elapsed();
    // With the interval set to the time already elapsed since the accepted click, the next click
    // is at least that long after it. In the example above, the spacing is about 501 ms, but the
    // refused clicks are only about 1 ms before this click.
    manager.setClickInterval(int(spacing));
    const StreamMediaManager::UserListCtrlType accepted = manager.sendStudentRequest("S2", text);
    // Had the refused clicks started the interval again, this click would have come too soon after them.
    QVERIFY2(sinceAccepted.elapsed() - refusedAt < spacing,
        qPrintable(QString("refused at %1 ms, spaced %2 ms").arg(refusedAt).arg(spacing)));
    QCOMPARE(accepted, StreamMediaManager::SubStreamStopped);
    QCOMPARE(fixture.script->lines(), QStringList({ C("3$2$L1$S2$$0$$"), C("3$3$L1$S2$$0$$") }));
}

// The WebRTC stage of the lecturer (reached by name only in the client): at most four students.
void TestStreamMediaManager::webrtcStage()
{
    Fixture fixture(true);
    StreamMediaManager &manager = *fixture.manager;
    QString text;
    QCOMPARE(manager.sendStuReqInteract("S1", text), StreamMediaManager::PushNotRunning);
    QCOMPARE(text, QString::fromUtf8("请先点击上课"));
    bool started = false;
    // Called through the meta-object system, with the bool return value captured. The start signal
    // carries true where a student's stage push carries false.
    QVERIFY(QMetaObject::invokeMethod(&manager, "startPushWebrtcStreamLect", Q_RETURN_ARG(bool, started)));
    QVERIFY(started);
    QCOMPARE(fixture.script->signalTexts(),
        fixture.script->expand({ "startPushWebrtcStreamOut(0,cam0,mic0,320x240,$ID,true,NameL1)" }));
    QVERIFY(fixture.script->run({ "webrtc ok" }));
    QCOMPARE(fixture.script->lines(), fixture.script->expand({ C("3$0$L1$$$ID$0$$"), "8\tL1\t0\tc1\t7\t$ID\t1" }));
    QVERIFY(fixture.script->run({ "clear" }));

    QStringList expected;
    // Up to four students are accepted, and each is sent a personal 16 carrying the push stream
    // id.
    for (const QString &student : QStringList { "S1", "S2", "S3", "S4" }) {
        QCOMPARE(manager.sendStuReqInteract(student, text), StreamMediaManager::InteractRequested);
        QCOMPARE(text, QString::fromUtf8("学生正在上讲台"));
        expected << P(student, QString("3$16$L1$%1$$ID$0$$").arg(student));
    }
    QCOMPARE(manager.sendStuReqInteract("S5", text), StreamMediaManager::StageRefused);
    QCOMPARE(text, QString::fromUtf8("不能多于4个人同时上讲台"));
    // Clicking a student who is already on the stage takes them off with an 18, which frees a seat
    // for S5.
    QCOMPARE(manager.sendStuReqInteract("S3", text), StreamMediaManager::InteractStopped);
    expected << P("S3", "3$18$L1$S3$$0$$");
    QCOMPARE(manager.sendStuReqInteract("S5", text), StreamMediaManager::InteractRequested);
    expected << P("S5", "3$16$L1$S5$$ID$0$$");
    QCOMPARE(fixture.script->lines(), fixture.script->expand(expected));
    QCOMPARE(manager.interactUserIds(), QSet<QString>({ "S1", "S2", "S4", "S5" }));

    // Ending the class tells the class and the classroom server, but leaves the stage as it is.
    bool stopped = false;
    // After the push exits, the controller is no longer pushing, while the stage set checked above
    // is left alone.
    QVERIFY(QMetaObject::invokeMethod(&manager, "stopPushWebrtcStreamLect", Q_RETURN_ARG(bool, stopped)));
    QVERIFY(stopped);
    QVERIFY(fixture.script->run({ "webrtcExit" }));
    QVERIFY(!manager.isPushingStream());
}

void TestStreamMediaManager::lecturerStreamFlag()
{
    Fixture fixture(true);
    QVERIFY(fixture.script->run({ "startLect", "push ok" }));
    // The flag is raised once the push runs, and it stays raised after the stop request until the
    // engine reports its exit.
    QVERIFY(GlobalFunc::streamFlag());
    QVERIFY(fixture.manager->stopPushStreamLect());
    QVERIFY(GlobalFunc::streamFlag());
    QVERIFY(fixture.script->run({ "pushExit" }));
    QVERIFY(!GlobalFunc::streamFlag());
    QVERIFY(!fixture.manager->isPushingStream());
    // And the class may start again.
    QVERIFY(fixture.manager->startPushStreamLect());
}

// Without the WebRTC library a call onto the stage is answered at once with a failure, and the student is free
// for the next call.
void TestStreamMediaManager::webrtcWithoutLibrary()
{
    // Here the WebRTC engine stays connected (the third argument is false), so without the library
    // it warns that it found no start function.
    WebrtcSdkInterface::unload();
    Fixture fixture(false, 7, false);
    const QString failed = fixture.script->expand({ P("L1", "3$17$S1$$$ID$0$$") }).first();
    QTest::ignoreMessage(QtWarningMsg, "!funcStartPush");
    QVERIFY(fixture.script->run({ "smm 16 L1 S1 LS" }));
    // The controller counts as pushing from the moment the command arrives. The failure comes
    // later, which is why the comparison below keeps retrying for up to ten seconds.
    QVERIFY(fixture.manager->isPushingStream());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.script->lines(), QStringList { failed }, 10000);
    QVERIFY(!fixture.manager->isPushingStream());

    // The repeat proves the failed attempt left the student free. A second start signal goes out,
    // and a second failure line is sent.
    QTest::ignoreMessage(QtWarningMsg, "!funcStartPush");
    QVERIFY(fixture.script->run({ "smm 16 L1 S1 LS" }));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.script->lines(), QStringList({ failed, failed }), 10000);
    QCOMPARE(fixture.script->signalTexts().count("startPushWebrtcStreamOut(0,cam0,mic0,160x120,LS,false,NameS1)"), 2);
}

void TestStreamMediaManager::noWebrtcEngineInMeetings()
{
    // With class type 5, a listener has no WebRTC engine, so a 16 is answered at once with a
    // busy-form 17 and no push starts.
    Fixture listener(false, 5);
    QVERIFY(!listener.manager->webRtcStreamEngine());
    QTest::ignoreMessage(QtWarningMsg, "ResponsePushWebRtcStreamFail");
    QVERIFY(listener.script->run({ "smm 16 L1 S1 LS" }));
    QCOMPARE(listener.script->lines(), QStringList { P("L1", "3$17$S1$$$1$$") });
    QVERIFY(!listener.manager->isPushingStream());

    Fixture lecturer(true, 5);
    QVERIFY(!lecturer.manager->webRtcStreamEngine());
    // The lecturer's stage start likewise returns false and emits nothing.
    QVERIFY(!lecturer.manager->startPushWebrtcStreamLect());
    QVERIFY(lecturer.script->signalTexts().isEmpty());
}

void TestStreamMediaManager::lecturerStreamThatCannotBeHadIsTriedOn()
{
    // The student pulls the lecturer's stream with real engines from a server that is not there.
    Fixture fixture(false, 7, true, false);
    // Listening on a free local port and then closing it leaves a port that refuses connections.
    // Pulls use g_rtmpPort, so every attempt fails.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    g_rtmpPort = closed.serverPort();
    closed.close();
    // Shortens the pull engines' timings, so that many attempts fit within the timeouts below.
    fixture.manager->pullEngineFactory()->setEngineTimes(0, 0, 100, 20);
    QVERIFY(fixture.script->run({ "smm 0 L1 - LS", "clear" }));
    // Well beyond the fast attempts and the longest wait, the pull is still tried: no result is told, and the
    // panel keeps its waiting picture rather than asking to log in again.
    PullEngineFactory *pool = fixture.manager->pullEngineFactory();
    // One engine that is not idle means the pool has handed its engine to the lecturer's pull.
    QTRY_VERIFY_WITH_TIMEOUT(pool->engineCount() == 1 && pool->idleEngineCount() == 0, 10000);
    PullStreamEngine *engine = pool->pullEngineOf("L1");
    QVERIFY(engine);
    // More starts than the fast attempts plus five shows the engine keeps retrying past its fast
    // phase, while the checks below show nothing was reported and the engine was never returned to
    // the pool.
    QTRY_VERIFY_WITH_TIMEOUT(engine->startCount() > PullStreamEngine::fastAttempts + 5, 30000);
    QVERIFY(fixture.script->signalTexts().isEmpty());
    QCOMPARE(pool->idleEngineCount(), 0);
}

QTEST_MAIN(TestStreamMediaManager)
#include "tst_streammediamanager.moc"
