// The course video manager offscreen over a real 10 s clip played by libVLC, in a received-files folder of a
// temporary working directory: where a video starts, what the class is told and when, what a late joiner gets,
// and a player that cannot start.
#include "tests/support/classroomlink.h"
#include "tests/support/mediaclip.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/container/filegraphsethash.h"
#include "vrek/course/courseislect.h"
#include "vrek/course/videocoursemanager.h"
#include "vrek/utils/globalvalue.h"

#include <QDir>
#include <QFile>
#include <QStackedLayout>
#include <QtTest>

namespace {
// Generous: the machine may be busy.
constexpr int waitMs = 20000;
// How far a position read after a seek may lie from its target: the player moves on meanwhile.
constexpr int positionSlackMs = 1500;

// Two ids whose folders under fileRecv/S1 hold copies of the same 10 s clip. Switching between
// them exercises the state the manager stores per file.
const QString videoA = QStringLiteral("va001_1");
const QString videoB = QStringLiteral("vb002_1");

// Sleeps in 10 ms steps with qWait, so the event loop keeps running and player events can arrive.
// It returns the final check, so a timeout yields false instead of blocking the test.
bool waitForState(VideoCourseManager &manager, VlcPlayer::State state)
{
    QElapsedTimer clock;
    clock.start();
    while (manager.player()->state() != state && clock.elapsed() < waitMs)
        QTest::qWait(10);
    return manager.player()->state() == state;
}

// Same polling as waitForState, but for a position of at least the given number of milliseconds.
bool waitForPosition(VideoCourseManager &manager, qint64 atLeast)
{
    QElapsedTimer clock;
    clock.start();
    while (manager.player()->position() < atLeast && clock.elapsed() < waitMs)
        QTest::qWait(10);
    return manager.player()->position() >= atLeast;
}

// For example, with a target of 6000 any position from 4500 to 7500 passes.
bool isNear(qint64 value, qint64 target)
{
    return qAbs(value - target) <= positionSlackMs;
}
} // namespace

class TestVideoCourseManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstOpenStartsAtZero();
    void reopenResumesWherePaused();
    void missingFileOpensNothing_data();
    void missingFileOpensNothing();
    void openCommandToTheClass();
    void equalPauseSendsNothing();
    void seekIsClampedAndStoredAsAsked();
    void stateOfAnotherVideoAppliesAtItsOpen();
    void commandsFromElsewhereAreNeverSent_data();
    void commandsFromElsewhereAreNeverSent();
    void lateAnswerCarriesTimeLengthAndPause();
    void secondPlayIsRefused();
    void negativePositionStartsAtZero();
    void pauseStateFromTheOpenCommandHolds();
    void failedStartCrashesNothing();

private:
    // Expected text of a command forwarded to the whole class. C1 matches the g_classId set in
    // initTestCase.
    QString forwardToClass(const QString &data) const { return QString("11\t0\tC1\t%1\t0").arg(data); }

    // The directories and the clip made in initTestCase use relative paths, so they end up inside
    // this temporary working directory.
    TempWorkDir m_work;
    // Shared by every test for the whole run and emptied in init, so forwards() holds only what
    // the current test sent.
    ClassroomLink *m_link = nullptr;
    // Recreated for each test. It owns the layout, so deleting it in cleanup also removes anything
    // the manager placed there.
    QWidget *m_host = nullptr;
    QStackedLayout *m_layout = nullptr;
};

void TestVideoCourseManager::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    QVERIFY(m_work.isValid());
    // Selects the received-files folder fileRecv/S1. This is why "../S2/va001_1" in
    // missingFileOpensNothing points outside it.
    g_userId = "S1";
    g_classId = "C1";
    const QString folderA = QString("fileRecv/S1/%1").arg(videoA);
    const QString folderB = QString("fileRecv/S1/%1").arg(videoB);
    QVERIFY(QDir().mkpath(folderA));
    QVERIFY(QDir().mkpath(folderB));
    MediaClip clip;
    clip.seconds = 10;
    QVERIFY(clip.make(folderA + "/clip.mp4"));
    // The copy gives the second id a playable file without rendering the clip again.
    QVERIFY(QFile::copy(folderA + "/clip.mp4", folderB + "/other.mp4"));
    m_link = new ClassroomLink;
    QVERIFY(m_link->connectToServer());
}

void TestVideoCourseManager::cleanupTestCase()
{
    delete m_link;
}

void TestVideoCourseManager::init()
{
    // Each test starts as a student. Tests that need forwarding set the flag themselves.
    courseIsLect = false;
    m_link->clear();
    m_host = new QWidget;
    m_layout = new QStackedLayout(m_host);
    m_layout->setStackingMode(QStackedLayout::StackAll);
}

void TestVideoCourseManager::cleanup()
{
    // The start-failure switch is static, so it is reset here to keep failedStartCrashesNothing
    // from affecting later tests.
    VlcPlayer::setStartFailureForTests(false);
    delete m_host;
    m_host = nullptr;
}

// The widget enters the layout as soon as the video opens, but isReady only turns true after
// initialVideoState, which this test calls once the playing signal arrives.
void TestVideoCourseManager::firstOpenStartsAtZero()
{
    VideoCourseManager manager(m_layout);
    QSignalSpy playing(&manager, &VideoCourseManager::signalMediaPlayerPlaying);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QCOMPARE(manager.currentFileIdAll(), videoA);
    QCOMPARE(m_layout->count(), 1);
    QCOMPARE(m_layout->widget(0), manager.videoWidget());
    QVERIFY(!manager.isReady());
    QVERIFY(playing.wait(waitMs));
    manager.initialVideoState();
    QVERIFY(manager.isReady());
    QVERIFY(!manager.isPause());
    QVERIFY(manager.player()->position() < 3000);
    QVERIFY(waitForPosition(manager, 500));
    QCOMPARE(manager.player()->state(), VlcPlayer::Playing);

    manager.stopVideo();
    QCOMPARE(m_layout->count(), 0);
    QVERIFY(!manager.videoWidget());
}

// The view records the position on every time report; reopening applies it with the pause state.
void TestVideoCourseManager::reopenResumesWherePaused()
{
    VideoCourseManager manager(m_layout);
    // Wires the signals as the view does, so that the state and time are applied and recorded
    // without the test doing it by hand.
    connect(&manager, &VideoCourseManager::signalMediaPlayerPlaying, &manager, &VideoCourseManager::initialVideoState);
    connect(&manager, &VideoCourseManager::signalMediaPlayerPaused, &manager, &VideoCourseManager::initialVideoState);
    connect(&manager, &VideoCourseManager::signalMediaPlayerTimeChanged, &manager, &VideoCourseManager::getVideoTime);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QVERIFY(waitForPosition(manager, 3000));
    QVERIFY(manager.setVideoPause(true, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Paused));
    const int left = manager.getVideoTime();
    QVERIFY(left >= 3000);
    QCOMPARE(manager.fileState().selectIsPause(videoA), true);

    manager.stopVideo();
    QVERIFY(manager.openVideoFile(videoB, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    manager.stopVideo();
    // Exactly the paused time, so playing and stopping the other video left this entry untouched.
    QCOMPARE(manager.fileState().selectTimeId(videoA), quint32(left));

    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Paused));
    QVERIFY(manager.isPause());
    QTRY_VERIFY_WITH_TIMEOUT(isNear(manager.player()->position(), left), waitMs);
    // It stays paused there.
    QTest::qWait(500);
    QCOMPARE(manager.player()->state(), VlcPlayer::Paused);
    QVERIFY(isNear(manager.player()->position(), left));
}

void TestVideoCourseManager::missingFileOpensNothing_data()
{
    QTest::addColumn<QString>("fileIdAll");
    QTest::newRow("not received") << "nope99_1";
    QTest::newRow("outside the user's folder") << "../S2/va001_1";
    QTest::newRow("empty") << "";
}

void TestVideoCourseManager::missingFileOpensNothing()
{
    QFETCH(QString, fileIdAll);
    // As a lecturer with a local origin, an open that succeeds would forward a command. An empty
    // forward list therefore shows that a failed open sends nothing, and the asked id is still
    // kept as current.
    courseIsLect = true;
    VideoCourseManager manager(m_layout);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^file not exists!"));
    QVERIFY(!manager.openVideoFile(fileIdAll, GlobalEnum::PPMLocal));
    QCOMPARE(manager.currentFileIdAll(), fileIdAll);
    QCOMPARE(m_layout->count(), 0);
    QVERIFY(m_link->forwards().isEmpty());
}

void TestVideoCourseManager::openCommandToTheClass()
{
    courseIsLect = true;
    VideoCourseManager manager(m_layout);
    // Stored before the open. The forwarded command therefore carries 4200 and pause 1, with a
    // length of 0 because the player has not reported one yet.
    manager.slotSetVideoState(videoA, 4200, true);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMLocal));
    // The stored position and pause state, and no length.
    QCOMPARE(m_link->forwards(), QStringList { forwardToClass(QString("5$0$%1:4200:0:1").arg(videoA)) });
}

void TestVideoCourseManager::equalPauseSendsNothing()
{
    courseIsLect = true;
    VideoCourseManager manager(m_layout);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMLocal));
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    manager.initialVideoState();
    manager.getVideoLength();
    m_link->clear();

    // Asking for the pause state the video already has returns false, forwards nothing and leaves
    // playback alone. Only a real change forwards the time and length current at that moment.
    QVERIFY(!manager.setVideoPause(false, GlobalEnum::PPMLocal));
    QVERIFY(m_link->forwards().isEmpty());
    QCOMPARE(manager.player()->state(), VlcPlayer::Playing);

    QVERIFY(manager.setVideoPause(true, GlobalEnum::PPMLocal));
    QCOMPARE(m_link->forwards(),
        QStringList {
            forwardToClass(QString("5$1$%1:%2:%3:1").arg(videoA).arg(manager.time()).arg(manager.length())) });
    QVERIFY(waitForState(manager, VlcPlayer::Paused));
    QVERIFY(!manager.setVideoPause(true, GlobalEnum::PPMLocal));
    QCOMPARE(m_link->forwards().size(), 1);
}

void TestVideoCourseManager::seekIsClampedAndStoredAsAsked()
{
    courseIsLect = true;
    VideoCourseManager manager(m_layout);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMLocal));
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    manager.initialVideoState();
    QTRY_VERIFY_WITH_TIMEOUT(manager.getVideoLength() > 9000, waitMs);
    const int length = manager.getVideoLength();
    m_link->clear();

    // With a length of 10000, asking for 15000 moves the player to 10000 but stores 15000. Asking
    // for -3000 both moves and stores 0. Each seek forwards the clamped time with the pause field
    // 0.
    QVERIFY(manager.setVideoRealTime(length + 5000, GlobalEnum::PPMLocal));
    QCOMPARE(manager.time(), qint64(length));
    QCOMPARE(manager.fileState().selectTimeId(videoA), quint32(length + 5000));
    QVERIFY(manager.setVideoRealTime(-3000, GlobalEnum::PPMLocal));
    QCOMPARE(manager.time(), qint64(0));
    QCOMPARE(manager.fileState().selectTimeId(videoA), quint32(0));
    QVERIFY(manager.setVideoRealTime(6000, GlobalEnum::PPMLocal));
    QCOMPARE(m_link->forwards(),
        QStringList({ forwardToClass(QString("5$1$%1:%2:%2:0").arg(videoA).arg(length)),
            forwardToClass(QString("5$1$%1:0:%2:0").arg(videoA).arg(length)),
            forwardToClass(QString("5$1$%1:6000:%2:0").arg(videoA).arg(length)) }));
    QTRY_VERIFY_WITH_TIMEOUT(isNear(manager.player()->position(), 6000), waitMs);
}

void TestVideoCourseManager::stateOfAnotherVideoAppliesAtItsOpen()
{
    VideoCourseManager manager(m_layout);
    connect(&manager, &VideoCourseManager::signalMediaPlayerPlaying, &manager, &VideoCourseManager::initialVideoState);
    connect(&manager, &VideoCourseManager::signalMediaPlayerPaused, &manager, &VideoCourseManager::initialVideoState);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    // The lecturer's state of the other video changes only what is stored for it.
    manager.slotSetVideoState(videoB, 5000, true);
    QCOMPARE(manager.currentFileIdAll(), videoA);
    QCOMPARE(manager.player()->state(), VlcPlayer::Playing);
    QCOMPARE(manager.fileState().selectTimeId(videoB), quint32(5000));

    manager.stopVideo();
    QVERIFY(manager.openVideoFile(videoB, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Paused));
    QTRY_VERIFY_WITH_TIMEOUT(isNear(manager.player()->position(), 5000), waitMs);
}

// Only a lecturer's own control is forwarded. Commands from the server or the pad, and any command
// given by a student, are applied locally but never sent.
void TestVideoCourseManager::commandsFromElsewhereAreNeverSent_data()
{
    QTest::addColumn<bool>("lecturer");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("sent");
    QTest::newRow("lecturer, own control") << true << int(GlobalEnum::PPMLocal) << true;
    QTest::newRow("lecturer, from the server") << true << int(GlobalEnum::PPMServer) << false;
    QTest::newRow("lecturer, from the pad") << true << int(GlobalEnum::PPMPad) << false;
    QTest::newRow("student, own control") << false << int(GlobalEnum::PPMLocal) << false;
}

void TestVideoCourseManager::commandsFromElsewhereAreNeverSent()
{
    QFETCH(bool, lecturer);
    QFETCH(int, from);
    QFETCH(bool, sent);
    courseIsLect = lecturer;
    const auto origin = GlobalEnum::PPMFromType(from);
    VideoCourseManager manager(m_layout);
    QVERIFY(manager.openVideoFile(videoA, origin));
    QVERIFY(manager.setVideoPause(true, origin));
    QVERIFY(manager.setVideoRealTime(2000, origin));
    // Open, pause and seek forward one command each, hence three or none.
    QCOMPARE(m_link->forwards().size(), sent ? 3 : 0);
}

void TestVideoCourseManager::lateAnswerCarriesTimeLengthAndPause()
{
    // Whatever the flag and however the video came.
    courseIsLect = false;
    VideoCourseManager manager(m_layout);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    manager.initialVideoState();
    QVERIFY(waitForPosition(manager, 1000));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getVideoLength() > 9000, waitMs);
    QVERIFY(manager.setVideoPause(true, GlobalEnum::PPMServer));
    QVERIFY(waitForState(manager, VlcPlayer::Paused));
    const int time = manager.getVideoTime();
    QVERIFY(time >= 1000);
    QVERIFY(m_link->forwards().isEmpty());

    // The answer goes to student S9 rather than the class, with time, length and pause 1. It is
    // sent although this client is not a lecturer and has forwarded nothing before.
    manager.slotSendVideoLate("S9");
    QCOMPARE(m_link->forwards(),
        QStringList { QString("11\t1\tS9\t5$0$%1:%2:%3:1\t0").arg(videoA).arg(time).arg(manager.length()) });
}

void TestVideoCourseManager::secondPlayIsRefused()
{
    VideoCourseManager manager(m_layout);
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QWidget *widget = manager.videoWidget();
    // Starting playback again while a video plays logs a warning but returns true, and keeps the
    // same widget with no second one in the layout. Stopping twice warns the same way.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^play or stop error b: true videoWidget:"));
    QVERIFY(manager.setVideoPlay(true));
    QCOMPARE(manager.videoWidget(), widget);
    QCOMPARE(m_layout->count(), 1);
    manager.stopVideo();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^play or stop error b: false videoWidget:"));
    QVERIFY(manager.setVideoPlay(false));
}

// A seek before the start (the back button within the first 15 s) is kept as the start.
void TestVideoCourseManager::negativePositionStartsAtZero()
{
    VideoCourseManager manager(m_layout);
    connect(&manager, &VideoCourseManager::signalMediaPlayerPlaying, &manager, &VideoCourseManager::initialVideoState);
    // A negative position is stored as 0, both from a state message and from a seek, so playback
    // begins near the start.
    manager.slotSetVideoState(videoA, -4000, false);
    QCOMPARE(manager.fileState().selectTimeId(videoA), quint32(0));
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    QVERIFY(manager.setVideoRealTime(-2500, GlobalEnum::PPMServer));
    QCOMPARE(manager.fileState().selectTimeId(videoA), quint32(0));
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    QVERIFY(manager.isReady());
    QVERIFY(waitForPosition(manager, 200));
    QVERIFY(manager.player()->position() < 4000);
}

// An open command that says "playing" for a video this client left paused: the video plays.
void TestVideoCourseManager::pauseStateFromTheOpenCommandHolds()
{
    VideoCourseManager manager(m_layout);
    connect(&manager, &VideoCourseManager::signalMediaPlayerPlaying, &manager, &VideoCourseManager::initialVideoState);
    connect(&manager, &VideoCourseManager::signalMediaPlayerPaused, &manager, &VideoCourseManager::initialVideoState);
    manager.slotSetVideoState(videoA, 1000, true);
    // As the courseware dispatch hands on the lecturer's open: open, pause state, position.
    QVERIFY(manager.openVideoFile(videoA, GlobalEnum::PPMServer));
    // The call reports no change, yet the stored pause state ends up false and playback runs past
    // 2500.
    QVERIFY(!manager.setVideoPause(false, GlobalEnum::PPMServer));
    QVERIFY(manager.setVideoRealTime(1000, GlobalEnum::PPMServer));
    QCOMPARE(manager.fileState().selectIsPause(videoA), false);
    QVERIFY(waitForState(manager, VlcPlayer::Playing));
    QVERIFY(waitForPosition(manager, 2500));
    QCOMPARE(manager.player()->state(), VlcPlayer::Playing);
    QVERIFY(!manager.isPause());
}

void TestVideoCourseManager::failedStartCrashesNothing()
{
    courseIsLect = true;
    VlcPlayer::setStartFailureForTests(true);
    // The exact critical message logged when the manager's player fails to start.
    QTest::ignoreMessage(QtCriticalMsg, "VideoCourseManager::VideoCourseManager libvlcInitial failed!");
    // Allocated on the heap and deleted at the end, so the destructor runs inside this test with a
    // player that never started.
    auto *manager = new VideoCourseManager(m_layout);
    QVERIFY(!manager->player()->isValid());
    // Even as a lecturer with a local origin, the open fails and nothing enters the layout or is
    // forwarded. The later commands from the server still return true, and time and length read 0.
    QVERIFY(!manager->openVideoFile(videoA, GlobalEnum::PPMLocal));
    QCOMPARE(m_layout->count(), 0);
    QVERIFY(m_link->forwards().isEmpty());
    QVERIFY(manager->setVideoPause(true, GlobalEnum::PPMServer));
    QVERIFY(manager->setVideoRealTime(3000, GlobalEnum::PPMServer));
    manager->initialVideoState();
    QCOMPARE(manager->getVideoTime(), 0);
    QCOMPARE(manager->getVideoLength(), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^play or stop error b: false"));
    QVERIFY(manager->stopVideo());
    QVERIFY(manager->clearVideoState());
    delete manager;
}

// QTEST_MAIN is used because the manager puts widgets into the layout, which needs a GUI
// application object.
QTEST_MAIN(TestVideoCourseManager)
#include "tst_videocoursemanager.moc"
