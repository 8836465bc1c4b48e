// The recorder on a real X display (Xvfb, started by this test before its QApplication): a Qt window with the
// recorded title and a generated microphone, into real files, shared to a real RTMP server.
#include "tests/support/ffmpegreceiver.h"
#include "tests/support/rtmpserver.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/xvfbtestmain.h"

#include "platform/windowcapture/windowcaptureresolver.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/transferfiledao.h"
#include "vrek/record/recordscreenmanager.h"
#include "vrek/record/recordui.h"
#include "vrek/record/screenrecorder.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/threadfactory.h"
#include "vrek/viewui/classtipmessage.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTime>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {
// Each test gets a fresh working directory, transfer database, ThreadFactory and exposed
// TeacherWindow from init, which cleanup removes again. The tests drive a RecordUI or a bare
// RecordScreenManager through start, pause, share and stop. The helpers count a start only once
// signalRecordSuccess arrives and the manager reports StateRecording, and a stop only once
// signalRecordReleased hands back the file path. The finished files are then probed with
// FfmpegReceiver, and span reduces each stream's packet stamps to a first stamp, a last stamp and
// the largest gap. Those values are compared with wall-clock times the test measured itself.
const char *const microphone = "lavfi:sine=frequency=440:sample_rate=48000";

// The teacher program's window: a picture that changes ten times a second.
class TeacherWindow : public QWidget
{
public:
    // The title is the one WindowCaptureResolver looks for, so this window is what the recorder
    // captures. Each timer tick bumps m_count and repaints, so consecutive grabs differ.
    TeacherWindow()
    {
        setWindowTitle(WindowCaptureResolver::recordedWindowTitle);
        resize(640, 360);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_count;
            update();
        });
        // 100 ms gives the ten changes a second that the picture-count checks rely on.
        m_timer.start(100);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The hue steps 7 degrees per tick and wraps at 360: count 60 gives 420 % 360 = 60.
        painter.fillRect(rect(), QColor::fromHsv((m_count * 7) % 360, 200, 220));
        // An 80x80 black square moves 10 px per tick and wraps at the window width: at width 640,
        // count 70 gives 700 % 640 = 60.
        painter.fillRect(QRect((m_count * 10) % width(), 100, 80, 80), Qt::black);
    }

private:
    QTimer m_timer;
    int m_count = 0;
};

// A summary of one stream's packet stamps, which the tests compare with seconds; all fields stay
// zero when the stream or its packets are missing.
struct Span
{
    int packets = 0;
    double first = 0;
    double last = 0;
    double largestGap = 0;
};

Span span(const FfmpegReceiver::ProbeResult &probe, const QString &type)
{
    Span result;
    const FfmpegReceiver::StreamInfo *stream = probe.stream(type);
    // No stream of that type: packets stays 0, which the tests' "> 0" checks catch.
    if (!stream)
        return result;
    QList<double> pts;
    for (const FfmpegReceiver::PacketInfo &packet : probe.packetsOf(stream->index))
        pts << packet.pts;
    std::sort(pts.begin(), pts.end());
    result.packets = pts.size();
    // A stream without packets keeps first, last and the gap at zero.
    if (pts.isEmpty())
        return result;
    result.first = pts.first();
    result.last = pts.last();
    // Starting at 1 compares each stamp with the one before it; a single packet leaves largestGap
    // at 0.
    for (int i = 1; i < pts.size(); ++i)
        result.largestGap = qMax(result.largestGap, pts[i] - pts[i - 1]);
    return result;
}
} // namespace

class TestScreenRecorder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowIsFoundByItsTitle();
    void recordsWindowAndMicrophone();
    void pauseKeepsPictureAndSoundInStep();
    void shortRecordingIsKeptWithItsTrailer();
    void recordingWithoutDataIsRemoved();
    void containerFollowsTheFileName();
    void noWindowFailsWithItsCode();
    void noMicrophoneFailsWithItsCode();
    void stopWhileOpeningIsNotLost();
    void threadIsReleasedOnlyAfterTheRecordingEnded();
    void restartWhileTheLastRecordingEnds();
    void managerGoneWhileRecording();
    void sharesToRtmpServer();
    void shareThatFailsIsGivenUp();
    void endingTheShareKeepsTheRecording();
    void refusedShareLeavesTheFileRecording();
    void silentShareServerDoesNotHoldTheGuiThread();

private:
    // Starts a recording of the manager and waits until it records.
    bool startRecording(RecordScreenManager *manager, const QString &name);
    // A recording shared to the address; the clock, when given, starts once the recording has.
    bool startSharedRecording(
        RecordScreenManager *manager, const QString &name, const QString &shareUrl, QElapsedTimer *recording);
    // Also gives back, through path when one is passed, the file path that signalRecordReleased
    // carried.
    bool stopRecording(RecordScreenManager *manager, QString *path = nullptr);

    // Created anew in init and deleted in cleanup; the relative "media" paths the tests use are
    // resolved from the current directory.
    TempWorkDir *m_dir = nullptr;
    TeacherWindow *m_window = nullptr;
    // Supplies the threads the recorders run in; threadCount tells how many are still held by
    // recordings.
    ThreadFactory *m_factory = nullptr;
};

void TestScreenRecorder::initTestCase()
{
    // Runs once for the whole test case, before any per-test data file is created.
    QVERIFY(DBManager::dbFileInitial());
    // These globals make up the recording's name and its transfer row: the name checked later is
    // "6_u100120240101080000_u1001_" plus 14 digits plus ".ts", and the lesson becomes the row's
    // class title.
    g_userId = "u1001";
    g_pushStreamId = "u100120240101080000";
    g_lessonName = "数学";
    g_classType = 6;
}

void TestScreenRecorder::init()
{
    m_dir = new TempWorkDir();
    // The data file and transfer table are set up again in each new working directory, so a test
    // sees only its own rows.
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
    QVERIFY(TransferFileDao::initial());
    // Recordings are written under media/, which must exist before a start.
    QVERIFY(QDir().mkpath("media"));
    m_factory = new ThreadFactory();
    m_window = new TeacherWindow();
    m_window->show();
    // The capture can only find a window that the X server has mapped and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A previous test may have left the error or share flag set; both are read by the code under
    // test.
    g_recordErrorFlag = false;
    g_shareRtmpFlag.store(false);
}

void TestScreenRecorder::cleanup()
{
    // Deleting the window first lets a recorder that is still running lose its source and end.
    delete m_window;
    m_window = nullptr;
    // Recorders of a failed test end on their own; their threads go with the factory once they have.
    QTest::qWait(50);
    delete m_dir;
    m_dir = nullptr;
}

// The spy is created before StartRecord, so a success emitted during the call itself is not
// missed.
bool TestScreenRecorder::startRecording(RecordScreenManager *manager, const QString &name)
{
    QSignalSpy success(manager, &RecordScreenManager::signalRecordSuccess);
    manager->setAudioDevice(microphone);
    manager->setRecordFile(QDir::current().filePath("media/" + name));
    manager->StartRecord();
    if (!success.wait(10000)) {
        qWarning() << "the recording did not start";
        return false;
    }
    // Success alone is not enough: the manager must also report StateRecording.
    return manager->getState() == RecordScreenManager::StateRecording;
}

bool TestScreenRecorder::startSharedRecording(
    RecordScreenManager *manager, const QString &name, const QString &shareUrl, QElapsedTimer *recording)
{
    // Spied before the recording starts, so no share result can come earlier unseen.
    QSignalSpy shared(manager, &RecordScreenManager::signalShareResult);
    if (!startRecording(manager, name))
        return false;
    // The clock starts only after the recording is confirmed, so recording->elapsed() never
    // exceeds the recorded time.
    recording->start();
    // onSloStartShare takes the address from this global, so it must be set first.
    g_shareRtmpUrl = shareUrl;
    manager->onSloStartShare();
    // The share counts only when the first signalShareResult carries true.
    return shared.wait(10000) && shared.first().first().toBool();
}

bool TestScreenRecorder::stopRecording(RecordScreenManager *manager, QString *path)
{
    // exitRecord may return before the file is released; the release signal marks the end.
    QSignalSpy released(manager, &RecordScreenManager::signalRecordReleased);
    manager->exitRecord();
    if (!released.wait(10000))
        return false;
    if (path)
        *path = released.first().first().toString();
    return true;
}

// Checks that the resolver matches the exact title, reports this window's id and size, and stops
// finding it once it is hidden.
void TestScreenRecorder::windowIsFoundByItsTitle()
{
    const WindowCaptureResolver::Window found
        = WindowCaptureResolver::findWindow(WindowCaptureResolver::recordedWindowTitle);
    QVERIFY(found.id != 0);
    QCOMPARE(found.id, quint32(m_window->winId()));
    QCOMPARE(found.geometry.size(), m_window->size());
    QCOMPARE(WindowCaptureResolver::findWindow("TaviTeacher").id, quint32(0)); // the whole title, not a part
    m_window->hide();
    // Hiding reaches the X server asynchronously, so the lookup is retried until it returns id 0.
    QTRY_COMPARE(WindowCaptureResolver::findWindow(WindowCaptureResolver::recordedWindowTitle).id, quint32(0));
}

void TestScreenRecorder::recordsWindowAndMicrophone()
{
    // RecordUI builds its own RecordScreenManager; the microphone must be set on it before the
    // action is triggered.
    RecordUI controls(nullptr, m_factory);
    controls.recordManager()->setAudioDevice(microphone);
    QSignalSpy success(&controls, &RecordUI::signalRecordSuccess);
    QSignalSpy released(controls.recordManager(), &RecordScreenManager::signalRecordReleased);
    QSignalSpy errors(&controls, &RecordUI::signalRecordError);

    QElapsedTimer sinceStart;
    sinceStart.start();
    // Triggering the action flips the UI to recording at once, before signalRecordSuccess arrives.
    controls.recordAction()->trigger();
    QVERIFY(controls.isRecording());
    QCOMPARE(controls.recordAction()->text(), QString("结束录屏"));
    QVERIFY(controls.pauseButton()->isEnabled());
    QVERIFY(success.wait(10000));
    // g_recordFileName is filled in by the time success is signalled.
    const QString name = g_recordFileName;
    QVERIFY(QRegularExpression("^6_u100120240101080000_u1001_\\d{14}\\.ts$").match(name).hasMatch());

    // Its row waits for upload in the transfer table.
    TransferFile row;
    // A transfer row's id is the file name, "@" and the user id.
    row.setId(name + "@u1001");
    TransferFileDao dao;
    QVERIFY(dao.selectTransferFileById(row));
    QCOMPARE(row.getFileName(), "./media/" + name);
    // A fresh row starts with a file range of zero.
    QCOMPARE(row.getFileRange(), qint64(0));
    QCOMPARE(row.getClassTitle(), QString("数学"));

    // The label counts the recorded seconds: it gets to four, never ahead of the clock.
    auto shownSeconds = [&] {
        // A label that does not parse as hh:mm:ss gives -1, so the wait fails instead of passing.
        const QTime shown = QTime::fromString(controls.timeLabel()->text(), "hh:mm:ss");
        return shown.isValid() ? shown.msecsSinceStartOfDay() / 1000 : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds() >= 4, 30000);
    const int shown = shownSeconds();
    // For example, a label of 4 seconds requires at least 4000 ms since the trigger.
    QVERIFY2(shown * 1000 <= sinceStart.elapsed(), qPrintable(controls.timeLabel()->text()));

    // The upper bound is taken before the stop and adds 500 ms for the stop itself: 4300 ms
    // elapsed gives 4.8 s.
    const double recordedAtMost = (sinceStart.elapsed() + 500) / 1000.0;
    controls.recordAction()->trigger();
    QVERIFY(!controls.isRecording());
    QCOMPARE(controls.recordAction()->text(), QString("开始录屏"));
    // Stopping resets the label to zero at once, before the file is released.
    QCOMPARE(controls.timeLabel()->text(), QString("00:00:00"));
    QVERIFY(released.wait(10000));
    QCOMPARE(errors.count(), 0);
    const QString path = released.first().first().toString();
    QCOMPARE(path, QDir::current().filePath("media/" + name));

    // The second argument asks the probe for the packet list that span reads.
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    const FfmpegReceiver::StreamInfo *video = probe.stream("video");
    const FfmpegReceiver::StreamInfo *audio = probe.stream("audio");
    QVERIFY(video && audio);
    QCOMPARE(video->codec, QString("h264"));
    // The output is 1280x720, while the window is 640x360.
    QCOMPARE(video->width, 1280);
    QCOMPARE(video->height, 720);
    QCOMPARE(audio->codec, QString("aac"));
    // The 48 kHz sine source comes out as 32 kHz mono AAC.
    QCOMPARE(audio->sampleRate, 32000);
    QCOMPARE(audio->channels, 1);
    // Sound is stream 0 in the file, ahead of the pictures.
    QCOMPARE(audio->index, 0);
    const Span pictures = span(probe, "video");
    const Span sound = span(probe, "audio");
    qInfo() << "video" << pictures.packets << pictures.first << pictures.last << "audio" << sound.packets << sound.first
            << sound.last;
    // At least what the label showed, and no more than the time it ran (what a busy machine delays stays in
    // the stamps of the capture).
    const double recordedAtLeast = shown - 0.2;
    const QString bounds = QString(" in %1..%2").arg(recordedAtLeast).arg(recordedAtMost);
    QVERIFY2(pictures.last - pictures.first > recordedAtLeast && pictures.last - pictures.first < recordedAtMost,
        qPrintable(QString::number(pictures.last - pictures.first) + bounds));
    QVERIFY2(sound.last - sound.first > recordedAtLeast && sound.last - sound.first < recordedAtMost,
        qPrintable(QString::number(sound.last - sound.first) + bounds));
    // Ten a second; a busy machine may miss a few grabs, not half of them.
    QVERIFY2(pictures.packets >= 5 * shown, qPrintable(QString::number(pictures.packets)));
    // Both streams start within half a second of each other.
    QVERIFY(qAbs(pictures.first - sound.first) < 0.5);
    // No recorder is left ending once the release has come.
    QCOMPARE(controls.recordManager()->endingRecorders(), 0);
}

void TestScreenRecorder::pauseKeepsPictureAndSoundInStep()
{
    RecordScreenManager manager(nullptr, m_factory);
    QVERIFY(startRecording(&manager, "paused.ts"));
    // Each stretch as long as it really lasted: a busy machine makes the waits longer.
    QElapsedTimer stretch;
    stretch.start();
    QTest::qWait(1500);
    // restart returns the time of the stretch that just ended and starts timing the next one.
    manager.PauseRecord(true);
    const double firstRun = stretch.restart() / 1000.0;
    QTest::qWait(1500);
    manager.PauseRecord(false);
    const double paused = stretch.restart() / 1000.0;
    QTest::qWait(1500);
    const double secondRun = stretch.elapsed() / 1000.0;
    QString path;
    QVERIFY(stopRecording(&manager, &path));

    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    const Span pictures = span(probe, "video");
    const Span sound = span(probe, "audio");
    qInfo() << "video" << pictures.first << pictures.last << pictures.largestGap << "audio" << sound.first << sound.last
            << sound.largestGap;
    // The paused stretch is in neither stream: both run as long as the two recorded stretches and end together.
    const double recorded = firstRun + secondRun;
    const QString expected = QString(" recorded %1 s, paused %2 s").arg(recorded).arg(paused);
    QVERIFY2(pictures.last - pictures.first < recorded + 0.8,
        qPrintable(QString::number(pictures.last - pictures.first) + expected));
    QVERIFY2(sound.last - sound.first < recorded + 0.8, qPrintable(QString::number(sound.last - sound.first) + expected));
    // More than 2.3 s shows that both stretches are present, since one alone lasts about 1.5 s.
    QVERIFY2(pictures.last - pictures.first > 2.3, qPrintable(QString::number(pictures.last - pictures.first) + expected));
    QVERIFY2(qAbs(pictures.last - sound.last) < 0.35, qPrintable(QString::number(pictures.last - sound.last)));
    // A pause that left a hole in the stamps would show a gap of about 1.5 s here.
    QVERIFY(pictures.largestGap < 0.6);
    QVERIFY(sound.largestGap < 0.2);
}

void TestScreenRecorder::shortRecordingIsKeptWithItsTrailer()
{
    RecordScreenManager manager(nullptr, m_factory);
    QVERIFY(startRecording(&manager, "short.ts"));
    // 800 ms is short enough that the output still holds everything in its buffer when the stop
    // begins.
    QTest::qWait(800);
    QString path;
    QVERIFY(stopRecording(&manager, &path));
    // Less than the output's buffer was written: a look at the file while it was still open found it empty.
    QVERIFY(QFileInfo(path).size() > 0);
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QVERIFY(span(probe, "video").packets > 0);
    QVERIFY(span(probe, "audio").packets > 0);
}

// A recording that never encodes anything has its file removed when it is released.
void TestScreenRecorder::recordingWithoutDataIsRemoved()
{
    RecordScreenManager manager(nullptr, m_factory);
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    manager.setAudioDevice(microphone);
    const QString path = QDir::current().filePath("media/empty.ts");
    manager.setRecordFile(path);
    manager.StartRecord();
    manager.PauseRecord(true); // paused from the start: nothing is ever encoded
    QVERIFY(success.wait(10000));
    // Leaves the recorder running while paused before it is stopped.
    QTest::qWait(300);
    QVERIFY(stopRecording(&manager));
    // Nothing was encoded, so release deletes the file instead of keeping an empty one.
    QVERIFY(!QFileInfo::exists(path));
}

void TestScreenRecorder::containerFollowsTheFileName()
{
    // An MP4 file is readable only with its trailer.
    RecordScreenManager manager(nullptr, m_factory);
    // The .mp4 ending alone selects the container.
    QVERIFY(startRecording(&manager, "lesson.mp4"));
    // A second by the recorder's own clock (its sound's stamps), however late a busy machine began it: 31 packets
    // of sound and ten pictures a second.
    QTRY_VERIFY_WITH_TIMEOUT(manager.recorder() && manager.recorder()->getRecordPts() >= 1, 20000);
    QString path;
    QVERIFY(stopRecording(&manager, &path));
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QVERIFY(probe.stream("video") && probe.stream("audio"));
    QCOMPARE(probe.stream("video")->width, 1280);
    // Thresholds well under the ten pictures and 31 sound packets of a second leave room for a
    // busy machine.
    QVERIFY(span(probe, "video").packets >= 5);
    QVERIFY(span(probe, "audio").packets >= 20);
}

void TestScreenRecorder::noWindowFailsWithItsCode()
{
    // The start must see no window, so the test waits until the resolver no longer finds it.
    m_window->hide();
    QTRY_COMPARE(WindowCaptureResolver::findWindow(WindowCaptureResolver::recordedWindowTitle).id, quint32(0));
    RecordUI controls(nullptr, m_factory);
    controls.recordManager()->setAudioDevice(microphone);
    QSignalSpy codes(controls.recordManager(), &RecordScreenManager::signalRecordError);
    QSignalSpy released(controls.recordManager(), &RecordScreenManager::signalRecordReleased);
    // Calling the slot directly starts the recording as the record action would.
    controls.OnStartStopRecord(true);
    QVERIFY(codes.wait(10000));
    // A missing window fails as a video open failure, which the UI turns into the label and tip
    // texts below.
    QCOMPARE(codes.first().first().toInt(), int(ScreenRecorder::VideoOpenFail));
    QCOMPARE(controls.timeLabel()->text(), QString("视频设备打开失败"));
    QCOMPARE(controls.tipMessage()->text(), QString("视频开启失败，请退出课堂进行设备检测。"));
    QVERIFY(!controls.isRecording());
    // The failure returns the manager to idle; the file is still released once.
    QCOMPARE(controls.recordManager()->getState(), int(RecordScreenManager::StateIdle));
    QTRY_COMPARE_WITH_TIMEOUT(released.count(), 1, 5000);
}

void TestScreenRecorder::noMicrophoneFailsWithItsCode()
{
    RecordUI controls(nullptr, m_factory);
    // This device name leads to AudioDeviceNameEmpty, not to an attempt to open a device.
    controls.recordManager()->setAudioDevice("禁用");
    QSignalSpy codes(controls.recordManager(), &RecordScreenManager::signalRecordError);
    QSignalSpy released(controls.recordManager(), &RecordScreenManager::signalRecordReleased);
    controls.OnStartStopRecord(true);
    QVERIFY(codes.wait(10000));
    QCOMPARE(codes.first().first().toInt(), int(ScreenRecorder::AudioDeviceNameEmpty));
    QCOMPARE(controls.timeLabel()->text(), QString("音频设备打开失败"));
    QCOMPARE(controls.tipMessage()->text(), QString("音频开启失败，请退出课堂进行设备检测。"));
    QTRY_COMPARE_WITH_TIMEOUT(released.count(), 1, 5000);
    // A start that failed on its microphone leaves no file behind.
    QVERIFY(!QFileInfo::exists(released.first().first().toString()));
}

void TestScreenRecorder::stopWhileOpeningIsNotLost()
{
    RecordScreenManager manager(nullptr, m_factory);
    manager.setAudioDevice(microphone);
    manager.setRecordFile(QDir::current().filePath("media/opening.ts"));
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy errors(&manager, &RecordScreenManager::signalRecordError);
    QSignalSpy released(&manager, &RecordScreenManager::signalRecordReleased);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    manager.StartRecord();
    // The recorder exists as soon as StartRecord returns; the QPointer turns null when it is
    // deleted.
    QPointer<ScreenRecorder> recorder = manager.recorder();
    QVERIFY(recorder);
    // Caught while it opens the devices (the window takes a picture or two).
    QElapsedTimer waited;
    waited.start();
    // Polls without running the event loop, so the stop below reaches the recorder while it still
    // opens its devices.
    while (recorder->getState() != ScreenRecorder::StateOpening && waited.elapsed() < 5000)
        QThread::usleep(100);
    QCOMPARE(recorder->getState(), int(ScreenRecorder::StateOpening));
    // Stopping here must still count as a stop and must not let the opening run on into a
    // recording.
    manager.exitRecord();
    // exitRecord makes the manager idle and emits signalRecordFinished before it returns; the
    // release follows later.
    QCOMPARE(manager.getState(), int(RecordScreenManager::StateIdle));
    QCOMPARE(finished.count(), 1);
    QVERIFY(released.wait(10000));
    // A recording stopped while opening reports neither success nor error.
    QCOMPARE(success.count(), 0);
    QCOMPARE(errors.count(), 0);
    QVERIFY(recorder.isNull() || recorder->hasEnded());
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("media/opening.ts")));
}

// Holding outputLock stalls the recorder so that the force-exit time passes first. The manager
// must then go idle and report finished, but keep the recorder and its thread until the recording
// really ends.
void TestScreenRecorder::threadIsReleasedOnlyAfterTheRecordingEnded()
{
    RecordScreenManager manager(nullptr, m_factory);
    // The shortest force-exit interval, so the manager gives up waiting almost at once.
    manager.setForceExitInterval(1);
    QVERIFY(startRecording(&manager, "forced.ts"));
    QTest::qWait(500);
    QPointer<ScreenRecorder> recorder = manager.recorder();
    // The thread is kept to show that it still runs after the manager has let go of the recorder.
    QThread *thread = recorder->thread();
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    QSignalSpy released(&manager, &RecordScreenManager::signalRecordReleased);
    // The recorder's loop is held up the way a slow write would hold it: the force-exit time passes first.
    const std::shared_ptr<Media> media = manager.media();
    // Held on the GUI thread, this lock stalls the recorder's output until it is unlocked.
    media->outputLock.lock();
    manager.exitRecord();
    QVERIFY(finished.wait(2000));
    QCOMPARE(manager.getState(), int(RecordScreenManager::StateIdle));
    QCOMPARE(released.count(), 0);
    // The stopped recorder is counted as ending while its thread still runs.
    QCOMPARE(manager.endingRecorders(), 1);
    QVERIFY(!recorder.isNull());
    QVERIFY(thread->isRunning());
    // A new recording may start meanwhile.
    QVERIFY(startRecording(&manager, "next.ts"));
    media->outputLock.unlock();
    QVERIFY(released.wait(10000));
    // The release that follows the unlock belongs to the first file, not the new one.
    QCOMPARE(released.first().first().toString(), QDir::current().filePath("media/forced.ts"));
    QCOMPARE(manager.endingRecorders(), 0);
    QTRY_VERIFY(recorder.isNull());
    // Without a packet list; only a readable file is required.
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(QDir::current().filePath("media/forced.ts"));
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QVERIFY(stopRecording(&manager));
}

void TestScreenRecorder::restartWhileTheLastRecordingEnds()
{
    RecordUI controls(nullptr, m_factory);
    RecordScreenManager *manager = controls.recordManager();
    manager->setAudioDevice(microphone);
    // 5000 keeps the forced exit from ending the first recording while the test holds it.
    manager->setForceExitInterval(5000);
    QSignalSpy success(&controls, &RecordUI::signalRecordSuccess);
    QSignalSpy finished(&controls, &RecordUI::signRecordFinishedOut);
    QSignalSpy released(manager, &RecordScreenManager::signalRecordReleased);
    controls.OnStartStopRecord(true);
    QVERIFY(success.wait(10000));
    QTest::qWait(300);
    const std::shared_ptr<Media> first = manager->media();
    first->outputLock.lock(); // the first recording takes its time to end
    controls.OnStartStopRecord(false);
    QVERIFY(!controls.isRecording());
    // The first recording is still held, so RecordUI has not reported its end yet.
    QCOMPARE(finished.count(), 0);
    QTest::qWait(1100); // a new name a second later

    controls.OnStartStopRecord(true);
    // Starting again reports the previous recording's end first.
    QCOMPARE(finished.count(), 1); // the first one's end
    QVERIFY(controls.isRecording());
    QCOMPARE(controls.recordAction()->text(), QString("结束录屏"));
    QVERIFY(controls.pauseButton()->isEnabled());
    QVERIFY(success.wait(10000));
    first->outputLock.unlock();
    // Only the first file is released; the second recording goes on untouched.
    QTRY_COMPARE_WITH_TIMEOUT(released.count(), 1, 10000);
    QVERIFY(controls.isRecording());
    QCOMPARE(manager->getState(), int(RecordScreenManager::StateRecording));
    QTest::qWait(1000);
    controls.OnStartStopRecord(false);
    QTRY_COMPARE_WITH_TIMEOUT(released.count(), 2, 10000);
    // The second start a second later gets a different timestamped name.
    QVERIFY(released.at(0).first().toString() != released.at(1).first().toString());
    for (const QList<QVariant> &file : qAsConst(released))
        QVERIFY(FfmpegReceiver::probe(file.first().toString()).ok);
}

// Deleting the manager mid-recording must let the recorder finish its file and give its thread
// back to the factory.
void TestScreenRecorder::managerGoneWhileRecording()
{
    auto *manager = new RecordScreenManager(nullptr, m_factory);
    QVERIFY(startRecording(manager, "orphan.ts"));
    QTest::qWait(800);
    QPointer<ScreenRecorder> recorder = manager->recorder();
    // One thread is held by the running recording.
    QCOMPARE(m_factory->threadCount(), 1);
    delete manager;
    // The recorder ends by itself; the factory takes its thread back then.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.isNull(), 10000);
    // The factory's count drops to zero only after the recorder is gone.
    QTRY_COMPARE(m_factory->threadCount(), 0);
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(QDir::current().filePath("media/orphan.ts"), true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QVERIFY(span(probe, "video").packets > 0);
}

void TestScreenRecorder::sharesToRtmpServer()
{
    RtmpServer server;
    QVERIFY(server.start());
    RecordUI controls(nullptr, m_factory);
    RecordScreenManager *manager = controls.recordManager();
    manager->setAudioDevice(microphone);
    QSignalSpy success(&controls, &RecordUI::signalRecordSuccess);
    QSignalSpy shared(manager, &RecordScreenManager::signalShareResult);
    controls.OnStartStopRecord(true);
    QVERIFY(success.wait(10000));
    // The share takes its address from this global when signalRecordShareRtmp fires.
    g_shareRtmpUrl = server.url("share");
    // Emitting the UI signal is what starts the share on the manager.
    emit controls.signalRecordShareRtmp();
    QVERIFY(shared.wait(10000));
    QCOMPARE(shared.first().first().toBool(), true);
    // A successful share sets g_shareRtmpFlag.
    QVERIFY(g_shareRtmpFlag.load());

    FfmpegReceiver receiver;
    // The receiver plays the stream back from the server into its own file, which is probed below.
    QVERIFY(receiver.start(server.url("share"), 3));
    QVERIFY2(receiver.waitForFinished(15000), qPrintable(receiver.errorOutput()));
    const FfmpegReceiver::ProbeResult received = FfmpegReceiver::probe(receiver.filePath(), true);
    QVERIFY2(received.ok, qPrintable(received.error + receiver.errorOutput()));
    const FfmpegReceiver::StreamInfo *video = received.stream("video");
    const FfmpegReceiver::StreamInfo *audio = received.stream("audio");
    QVERIFY(video && audio);
    QCOMPARE(video->codec, QString("h264"));
    QCOMPARE(video->width, 1280);
    QCOMPARE(audio->codec, QString("aac"));
    // At least ten pictures and 30 sound packets must have come through the server.
    QVERIFY(span(received, "video").packets >= 10);
    QVERIFY(span(received, "audio").packets >= 30);

    QSignalSpy released(manager, &RecordScreenManager::signalRecordReleased);
    controls.OnStartStopRecord(false);
    QVERIFY(released.wait(10000));
    // Ending the recording also clears the share flag.
    QVERIFY(!g_shareRtmpFlag.load());
    // While shared, the recording still went into its own file.
    const FfmpegReceiver::ProbeResult file = FfmpegReceiver::probe(released.first().first().toString(), true);
    QVERIFY2(file.ok, qPrintable(file.error));
    QVERIFY(span(file, "video").packets > 0);
}

void TestScreenRecorder::shareThatFailsIsGivenUp()
{
    RtmpServer server;
    QVERIFY(server.start());
    RecordScreenManager manager(nullptr, m_factory);
    QElapsedTimer recording;
    QVERIFY(startSharedRecording(&manager, "dropped.ts", server.url("share"), &recording));
    QTest::qWait(500);
    // With the server gone, the recorder's next write to the share fails.
    server.stop();
    // The next write fails: the share is given up rather than tried again for every packet.
    QTRY_VERIFY_WITH_TIMEOUT(!g_shareRtmpFlag.load(), 8000);
    // The recording runs another second without the share before the state is checked.
    QTest::qWait(1000);
    QCOMPARE(manager.getState(), int(RecordScreenManager::StateRecording));
    const double recorded = recording.elapsed() / 1000.0;
    QElapsedTimer stopping;
    stopping.start();
    QString path;
    QVERIFY(stopRecording(&manager, &path));
    // Stopping must not wait on the dead share: under 2 s.
    QVERIFY(stopping.elapsed() < 2000);
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    // Pictures went on into the file after the share was gone.
    const Span pictures = span(probe, "video");
    // The last picture comes from near the end: after 2.9 s of recording it must be later than
    // 2.3.
    QVERIFY2(pictures.last > recorded - 0.6, qPrintable(QString("%1 %2").arg(pictures.last).arg(recorded)));
    // No hole is left where the share failed.
    QVERIFY(pictures.largestGap < 0.6);
}

void TestScreenRecorder::endingTheShareKeepsTheRecording()
{
    RtmpServer server;
    QVERIFY(server.start());
    RecordScreenManager manager(nullptr, m_factory);
    QSignalSpy released(&manager, &RecordScreenManager::signalRecordReleased);
    QElapsedTimer recording;
    QVERIFY(startSharedRecording(&manager, "unshared.ts", server.url("share"), &recording));
    QTest::qWait(500);

    ScreenRecorder *recorder = manager.recorder();
    QSignalSpy shareEnded(recorder, &ScreenRecorder::signalShareRtmpExit);
    // exitShareThread returns after signalShareRtmpExit has been emitted and the flag cleared, so
    // both are checked at once.
    recorder->exitShareThread();
    QCOMPARE(shareEnded.count(), 1);
    QVERIFY(!g_shareRtmpFlag.load());
    // Only the share ended: the recording goes on into its file.
    QTest::qWait(1000);
    QCOMPARE(released.count(), 0);
    QCOMPARE(manager.getState(), int(RecordScreenManager::StateRecording));
    // The same recorder is still the manager's current one.
    QCOMPARE(manager.recorder(), recorder);
    const double recorded = recording.elapsed() / 1000.0;
    QString path;
    QVERIFY(stopRecording(&manager, &path));
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    const Span pictures = span(probe, "video");
    QVERIFY2(pictures.last > recorded - 0.6, qPrintable(QString("%1 %2").arg(pictures.last).arg(recorded)));
}

void TestScreenRecorder::refusedShareLeavesTheFileRecording()
{
    // Binding port 0 gets a free port; closing it leaves a port that refuses connections.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    RecordScreenManager manager(nullptr, m_factory);
    QSignalSpy shared(&manager, &RecordScreenManager::signalShareResult);
    QVERIFY(startRecording(&manager, "refused.ts"));
    g_shareRtmpUrl = QString("rtmp://127.0.0.1:%1/live/share").arg(port);
    manager.onSloStartShare();
    QVERIFY(shared.wait(10000));
    // A refused connection reports false and leaves the flag cleared.
    QCOMPARE(shared.first().first().toBool(), false);
    QVERIFY(!g_shareRtmpFlag.load());
    // The failed share does not touch the recording, which still writes its file.
    QCOMPARE(manager.getState(), int(RecordScreenManager::StateRecording));
    QTest::qWait(1000);
    QString path;
    QVERIFY(stopRecording(&manager, &path));
    const FfmpegReceiver::ProbeResult probe = FfmpegReceiver::probe(path, true);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QVERIFY(span(probe, "video").packets > 0);
}

void TestScreenRecorder::silentShareServerDoesNotHoldTheGuiThread()
{
    // Takes the connection and never answers: the handshake would wait for ever.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    RecordScreenManager manager(nullptr, m_factory);
    // The first limit is the connect limit the timing check below refers to.
    const int connectLimitMs = 700;
    manager.setShareLimits(connectLimitMs, connectLimitMs, 300);
    QSignalSpy shared(&manager, &RecordScreenManager::signalShareResult);
    QVERIFY(startRecording(&manager, "silent.ts"));
    g_shareRtmpUrl = QString("rtmp://127.0.0.1:%1/live/share").arg(silent.serverPort());
    int ticks = 0;
    QTimer ticker;
    // Counts GUI event-loop turns every 20 ms while the share is tried.
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QElapsedTimer took;
    took.start();
    manager.onSloStartShare();
    // A start that waited for the handshake would have taken the connect limit.
    QVERIFY2(took.elapsed() < connectLimitMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(shared.wait(5000));
    QCOMPARE(shared.first().first().toBool(), false);
    // The false result must still arrive within 2.5 s.
    QVERIFY2(took.elapsed() < 2500, qPrintable(QString::number(took.elapsed())));
    // Ten ticks mean at least 200 ms in which the GUI thread ran events while the handshake
    // waited.
    QVERIFY(ticks >= 10); // the GUI thread went on meanwhile
    QVERIFY(!g_shareRtmpFlag.load());
    QVERIFY(stopRecording(&manager));
}

VREK_XVFB_TEST_MAIN(TestScreenRecorder)

#include "tst_screenrecorder.moc"
