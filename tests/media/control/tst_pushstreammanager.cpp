/*
 * Exercises PushStreamManager against a local RTMP server and a ClassroomLink that stands in for
 * the classroom connection. Before each test, init sets the session globals to a listener S1 in
 * class c1. Each test then builds a listener or lecturer manager and drives it, either with
 * request lines sent from the server side or with direct calls. It checks the lines the classroom
 * server receives, the pushStreamResultOut results, and what an ffmpeg probe finds on the RTMP
 * server under the push stream id. Pushes run on other threads, so results are awaited through
 * signal spies and timed waits, and tests that start a push wait for its end before returning.
 */
#include "tests/support/classroomlink.h"
#include "tests/support/ffmpegreceiver.h"
#include "tests/support/rtmpserver.h"
#include "tests/support/threadlog.h"
#include "tests/support/threadroundtrip.h"
#include "vrek/media/push/pushstreamengine.h"
#include "vrek/media/push/pushvideostream.h"
#include "vrek/media/control/pushstreammanager.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"

#include <QtTest>

#include <memory>

namespace {
// The lavfi: prefix selects ffmpeg's generated test sources, so no real camera or microphone is
// needed; the 160x120 size is the width the video probes check.
const QString camera = QStringLiteral("lavfi:testsrc=size=160x120:rate=10");
const QString microphone = QStringLiteral("lavfi:sine=frequency=440:sample_rate=44100");

// Builds the reply the listener's client is expected to send back to L1 for a push-id request:
// type is the result code the tests compare (7 after a started push, 4 after a refused one), and
// streamId is the push id, empty on a later refusal.
QString answer(int type, const QString &streamId)
{
    return QString("11\t1\tL1\t3$%1$S1$L1$%2$0$$\t0").arg(type).arg(streamId);
}
} // namespace

// One RTMP server lives for the whole run, while each test opens its own ClassroomLink and
// manager, so a test's lines never reach another.
class TestPushStreamManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pushStreamIdAndAddress();
    void pushSizes();
    void requestsNotForThisUser_data();
    void requestsNotForThisUser();
    void stopWhileIdleSendsNothing();
    void requestAnsweredWithThePushStreamId();
    void stopDuringTheStartIsNotDropped();
    void disabledMicrophoneRefusesLaterRequests();
    void lecturerAnnouncesHisStream();
    void previewIsMadeOnlyWhileShown();

private:
    // A listener's manager with the generated devices, whose requests come from the classroom connection.
    std::unique_ptr<PushStreamManager> makeListener(ClassroomLink &link);
    // Waits until the results recorded by the spy hold the end of a push.
    static bool waitForExit(QSignalSpy &results, int timeoutMs = 15000);

    // Started once in initTestCase; init copies its port into g_mediaPort, so every manager's push
    // URL points here.
    RtmpServer m_server;
};

// Log lines from engine and socket threads are kept out of QtTest's log before anything starts; a
// failed server start aborts the run and prints the server's log.
void TestPushStreamManager::initTestCase()
{
    keepOtherThreadsOffTheTestLog();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorLog()));
}

// Runs before every test, resetting globals that some tests change (user type, user id) back to a
// listener and pointing the media host at the local server.
void TestPushStreamManager::init()
{
    g_userId = "S1";
    g_userType = 1;
    g_lectId = "L1";
    g_classId = "c1";
    g_classType = 7;
    g_mediaHost = "127.0.0.1";
    g_mediaPort = m_server.port();
}

std::unique_ptr<PushStreamManager> TestPushStreamManager::makeListener(ClassroomLink &link)
{
    // The user id S1 matches g_userId from init, and the devices are the generated sources, so a
    // request addressed to S1 can start a real push.
    std::unique_ptr<PushStreamManager> manager(new PushStreamManager("S1", GlobalEnum::Group7));
    manager->setAudioDeviceName(microphone);
    manager->setVideoDeviceName(camera);
    PushStreamManager *raw = manager.get();
    // Only RequestPushStreamId messages are passed on; raw is the connection's context object, so
    // Qt drops the connection when the manager is destroyed, even though the link outlives it.
    connect(
        link.manager(), &SocketClientManager::readStreamMediaMessage, raw, [raw](const StreamMediaMessage &message) {
            if (message.getSmmType() == StreamMediaMessage::RequestPushStreamId)
                raw->receiveRequestPushStreamId(message);
        });
    return manager;
}

// Argument 0 of pushStreamResultOut being true marks a push's end; the matching entry is removed
// so a second call waits for the next end instead of finding this one again, e.g. results
// [(false,…),(true,…)] leaves [(false,…)] and returns true.
bool TestPushStreamManager::waitForExit(QSignalSpy &results, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (int i = 0; i < results.size(); ++i) {
            if (results.at(i).at(0).toBool()) {
                results.removeAt(i);
                return true;
            }
        }
        // wait returns early when a result arrives, so a new entry is scanned on the next pass
        // rather than after the full 100 ms.
        results.wait(100);
    }
    return false;
}

void TestPushStreamManager::pushStreamIdAndAddress()
{
    PushStreamManager manager("S1", GlobalEnum::Group7);
    const QString id = manager.getPushStreamId();
    // The id is the user id followed by 14 digits, and the constructor also publishes it in
    // g_pushStreamId.
    QVERIFY2(QRegularExpression("^S1\\d{14}$").match(id).hasMatch(), qPrintable(id));
    QCOMPARE(g_pushStreamId, id);
    // The URL is made from g_mediaHost and g_mediaPort set in init plus the id.
    QCOMPARE(manager.pushStreamUrl(), QString("rtmp://127.0.0.1:%1/live/%2").arg(m_server.port()).arg(id));
    QVERIFY(!manager.isPushingStream());
    // Two made in the same second by one user are one id.
    QString first, second;
    // Two calls can fall on either side of a second boundary, so the pair is retaken until their
    // last two characters agree, and only then are the whole ids compared.
    do {
        first = PushStreamManager::makePushStreamId("S1");
        second = PushStreamManager::makePushStreamId("S1");
    } while (first.right(2) != second.right(2));
    QCOMPARE(first, second);
}

void TestPushStreamManager::pushSizes()
{
    PushStreamManager listener("S1", GlobalEnum::Group7);
    // A listener starts at 160x120; a named quality sets its size, an unknown value 3 warns and
    // keeps the previous 640x480, and an explicit QSize is taken as given.
    QCOMPARE(listener.pushVideoSize(), QSize(160, 120));
    listener.setPushVideoSize(GlobalEnum::VQ640x480);
    QCOMPARE(listener.pushVideoSize(), QSize(640, 480));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the vqt type unknown error! vqt: 3"));
    listener.setPushVideoSize(GlobalEnum::VideoQualityType(3));
    QCOMPARE(listener.pushVideoSize(), QSize(640, 480));
    listener.setPushVideoSize(QSize(200, 100));
    QCOMPARE(listener.pushVideoSize(), QSize(200, 100));
    // Changed only after the listener exists, so just the lecturer is built with type 0, and it
    // starts at 320x240.
    g_userType = 0;
    PushStreamManager lecturer("L1", GlobalEnum::Group7);
    QCOMPARE(lecturer.pushVideoSize(), QSize(320, 240));
}

void TestPushStreamManager::requestsNotForThisUser_data()
{
    // Each row breaks one condition for acting on a request: the addressee is not S1, the sender
    // is empty, or the client is a lecturer's (type 0).
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("to another user") << 1 << "L1"
                                     << "S2";
    QTest::newRow("no sender") << 1 << ""
                               << "S1";
    QTest::newRow("on a lecturer's client") << 0 << "L1"
                                            << "S1";
}

void TestPushStreamManager::requestsNotForThisUser()
{
    QFETCH(int, userType);
    QFETCH(QString, from);
    QFETCH(QString, to);
    ClassroomLink link;
    QVERIFY(link.connectToServer());
    g_userType = userType;
    PushStreamManager manager("S1", GlobalEnum::Group7);
    StreamMediaMessage request;
    request.setSmmType(StreamMediaMessage::RequestPushStreamId);
    request.setFromUserId(from);
    request.setToUserId(to);
    // ignoreMessage also fails the test when that warning is not logged, so every refused request
    // must warn as well as do nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RequestPushStreamId "));
    // Called directly, not through the link, so any forward seen afterwards could only come from
    // the manager.
    manager.receiveRequestPushStreamId(request);
    QVERIFY(!manager.isPushingStream());
    QVERIFY(link.forwards().isEmpty());
}

void TestPushStreamManager::stopWhileIdleSendsNothing()
{
    ClassroomLink link(true, GlobalEnum::User0);
    QVERIFY(link.connectToServer());
    g_userType = 0;
    PushStreamManager manager("L1", GlobalEnum::Group7);
    // Drops the lines sent while connecting and building the manager, so only lines caused by the
    // two stops would be seen; with no push running both stops return false.
    link.clear();
    QVERIFY(!manager.stopPushStreamLect());
    QVERIFY(!manager.stopPushStreamListener());
    QVERIFY(link.sent().isEmpty());
}

// The teacher's request line is answered with the push stream id once the push runs, and the stream is on the
// server under that name.
void TestPushStreamManager::requestAnsweredWithThePushStreamId()
{
    ClassroomLink link;
    QVERIFY(link.connectToServer());
    std::unique_ptr<PushStreamManager> manager = makeListener(link);
    const QString id = manager->getPushStreamId();
    QSignalSpy results(manager.get(), &PushStreamManager::pushStreamResultOut);

    // A request from L1 to S1 as the classroom server would deliver it; the reply is read on the
    // server side, with a long timeout that covers the push starting.
    link.server().sendLine("11\t1\t3$2$L1$S1$$0$$");
    QCOMPARE(link.server().waitForLine("11\t1\tL1\t", 20000), answer(7, id));
    QVERIFY(manager->isPushingStream());
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(m_server.url(id));
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QVERIFY(probe.stream("video"));
    QVERIFY(probe.stream("audio"));
    QCOMPARE(probe.stream("video")->width, 160);

    // Asked again while pushing: the same id at once, and the push goes on.
    QSignalSpy starts(manager.get(), &PushStreamManager::startPushStreamOut);
    link.server().sendLine("11\t1\t3$2$L1$S1$$0$$");
    QCOMPARE(link.server().waitForLine("11\t1\tL1\t", 5000), answer(7, id));
    QCOMPARE(starts.size(), 0);

    QVERIFY(manager->stopPushStreamListener());
    QVERIFY(waitForExit(results));
    QVERIFY(!manager->isPushingStream());
    // A stop the listener asked for is no failure for the teacher.
    QCOMPARE(link.forwards().size(), 2);
}

// The teacher stops the push while it is still starting: it must never go live.
void TestPushStreamManager::stopDuringTheStartIsNotDropped()
{
    ClassroomLink link;
    QVERIFY(link.connectToServer());
    std::unique_ptr<PushStreamManager> manager = makeListener(link);
    const QString id = manager->getPushStreamId();
    QSignalSpy results(manager.get(), &PushStreamManager::pushStreamResultOut);

    // The push is started directly here rather than through a request line.
    manager->setRequestPushStream(true);
    QVERIFY(manager->startPushStream());
    // The stop comes while the start is still under way: the manager still reports pushing, and a
    // second start is refused until the first one ends.
    QVERIFY(manager->stopPushStreamListener());
    QVERIFY(manager->isPushingStream());
    QVERIFY(!manager->startPushStream());
    QVERIFY(waitForExit(results));
    QVERIFY(!manager->isPushingStream());
    QVERIFY(!manager->isRefused());
    // Argument 1 of each result tells whether the push went live; no result may say so.
    for (const QVariantList &arguments : qAsConst(results))
        QVERIFY2(!arguments.at(1).toBool(), "the push went live");
    // No forwarded reply carries type 7, so the teacher was never told the stream exists.
    QVERIFY(link.forwards().filter("3$7$").isEmpty());
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(m_server.url(id), false, 3000);
    // Either the short probe fails or it finds no streams, since nothing was published under the
    // id.
    QVERIFY(!probe.ok || probe.streams.isEmpty());

    // The next request pushes as usual.
    link.server().sendLine("11\t1\t3$2$L1$S1$$0$$");
    // Waits for a type 7 reply in particular, so any other reply line is passed over.
    QCOMPARE(link.server().waitForLine("11\t1\tL1\t3$7$", 20000), answer(7, id));
    QVERIFY(manager->stopPushStreamListener());
    QVERIFY(waitForExit(results));
}

void TestPushStreamManager::disabledMicrophoneRefusesLaterRequests()
{
    ClassroomLink link;
    QVERIFY(link.connectToServer());
    std::unique_ptr<PushStreamManager> manager = makeListener(link);
    // With this audio device name the push fails: the reply carries type 4 and the manager marks
    // itself refused.
    manager->setAudioDeviceName(QString::fromUtf8("禁用"));
    const QString id = manager->getPushStreamId();
    QSignalSpy results(manager.get(), &PushStreamManager::pushStreamResultOut);

    link.server().sendLine("11\t1\t3$2$L1$S1$$0$$");
    QCOMPARE(link.server().waitForLine("11\t1\tL1\t", 15000), answer(4, id));
    QVERIFY(waitForExit(results));
    QVERIFY(manager->isRefused());
    QVERIFY(results.size() >= 1);
    // After waitForExit has taken the end, the first remaining result must be a failure that never
    // went live and carries a non-empty message.
    QCOMPARE(results.at(0).at(0).toBool(), false);
    QCOMPARE(results.at(0).at(1).toBool(), false);
    QVERIFY(!results.at(0).at(2).toString().isEmpty());
    results.clear();

    // Later requests fail at once, without a push.
    QSignalSpy starts(manager.get(), &PushStreamManager::startPushStreamOut);
    link.server().sendLine("11\t1\t3$2$L1$S1$$0$$");
    // Once refused, the reply comes at once with an empty stream id, and no startPushStreamOut is
    // emitted.
    QCOMPARE(link.server().waitForLine("11\t1\tL1\t", 5000), answer(4, ""));
    QCOMPARE(starts.size(), 0);
}

void TestPushStreamManager::lecturerAnnouncesHisStream()
{
    // The link is made as a lecturer's (User0) connection, and the globals are changed to match so
    // the manager acts as the lecturer L1 of classes k1.
    ClassroomLink link(true, GlobalEnum::User0);
    QVERIFY(link.connectToServer());
    g_userType = 0;
    g_userId = "L1";
    g_classesId = "k1";
    PushStreamManager manager("L1", GlobalEnum::Group7);
    manager.setAudioDeviceName(microphone);
    manager.setVideoDeviceName(camera);
    const QString id = manager.getPushStreamId();
    QSignalSpy results(&manager, &PushStreamManager::pushStreamResultOut);
    link.clear();

    // initialLater alone does not start a push; the announcements below come only from
    // startPushStream.
    manager.initialLater();
    QVERIFY(!manager.isPushingStream());
    QVERIFY(manager.startPushStream());
    // Starting announces the push twice: a line beginning with 8 to the server with class c1, type
    // 7 and the id, and a class-wide forward to c1.
    QCOMPARE(link.server().waitForLine("8\t", 20000), QString("8\tL1\t0\tc1\t7\t%1\t1").arg(id));
    QCOMPARE(link.forwards(), QStringList { QString("11\t0\tc1\t3$0$L1$$%1$0$$\t0").arg(id) });
    // Repeats the start forward personally to one user, S9, with the same fields.
    manager.sendLateState("S9");
    QCOMPARE(link.forwards().last(), QString("11\t1\tS9\t3$0$L1$$%1$0$$\t0").arg(id));

    // Stopping sends the matching class-wide forward (3$1$ instead of 3$0$) and a stop line to the
    // server naming the classes id k1.
    QVERIFY(manager.stopPushStreamLect());
    QCOMPARE(link.forwards().last(), QString("11\t0\tc1\t3$1$L1$$%1$0$$\t0").arg(id));
    QCOMPARE(link.sent().last(), QString("8\tL1\t1\tc1\tk1\t%1").arg(id));
    QVERIFY(waitForExit(results));
}

// The pictures are pushed whether or not the panel shows them; the preview of each is made only while it does.
void TestPushStreamManager::previewIsMadeOnlyWhileShown()
{
    ClassroomLink link;
    QVERIFY(link.connectToServer());
    std::unique_ptr<PushStreamManager> manager = makeListener(link);
    QSignalSpy results(manager.get(), &PushStreamManager::pushStreamResultOut);
    // The engine emits its previews on the video stage's thread: counted here, in this one.
    int made = 0;
    connect(
        manager->pushStreamEngine(), &PushStreamEngine::showVideoImageOut, this, [&made] { ++made; },
        Qt::QueuedConnection);
    QSignalSpy shown(manager.get(), &PushStreamManager::showVideoImageOut);

    manager->setRequestPushStream(true);
    QVERIFY(manager->startPushStream());
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 20000);
    // The first result must report the push live before pictures are counted.
    QVERIFY(results.first().at(1).toBool());
    // Once the stage has counted a picture, its preview, if one was made, is on its way here through the engine's
    // thread, ahead of a round trip through that thread.
    const PushVideoStream *video = manager->pushStreamEngine()->videoStream();
    QThread *engineThread = manager->pushStreamEngine()->thread();
    // Returns false if either the picture count is not reached within 20 s or the round trip
    // through the engine's thread fails.
    const auto taken = [&](quint64 count) {
        return QTest::qWaitFor([&] { return video->picturesTaken() >= count; }, 20000)
            && roundTripThrough(engineThread);
    };
    QVERIFY(taken(10));
    // While the panel is hidden the engine emits no preview at all, not merely previews the
    // manager drops.
    QCOMPARE(made, 0);

    manager->setShowPushVideo(true);
    // Showing the panel makes previews flow again through the manager's own signal.
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 3, 5000);

    manager->setShowPushVideo(false);
    // The picture under way may still bring its preview; the one after it starts once the preview is given up.
    QVERIFY(taken(video->picturesTaken() + 1));
    const int madeWhileShown = made;
    QVERIFY(taken(video->picturesTaken() + 10));
    // After hiding, ten more pictures bring no further previews, while the probe shows the stream
    // still on the server.
    QCOMPARE(made, madeWhileShown);
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(m_server.url(manager->getPushStreamId()));
    QVERIFY2(probe.ok && probe.stream("video"), qPrintable(probe.error));

    QVERIFY(manager->stopPushStreamListener());
    QVERIFY(waitForExit(results));
}

QTEST_GUILESS_MAIN(TestPushStreamManager)
#include "tst_pushstreammanager.moc"
