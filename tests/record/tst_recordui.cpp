// The recording controls offscreen: no X display here, so every recording they start ends at its opening.
#include "tests/support/tempworkdir.h"

#include "tests/support/threadlog.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/transferfiledao.h"
#include "vrek/record/recordscreenmanager.h"
#include "vrek/record/recordui.h"
#include "vrek/record/screenrecorder.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/threadfactory.h"
#include "vrek/viewui/classtipmessage.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Drives RecordUI, its RecordScreenManager and ScreenRecorder directly; globals set once in
// initTestCase and again in init give each test the same user, stream id, lesson and class type.
class TestRecordUI : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void errorTexts_data();
    void errorTexts();
    void showRecordTime_data();
    void showRecordTime();
    void recordIconStates();
    void errorTextStaysWhenTheControlsGoOff();
    void recordingIsNamedAndEnteredForUpload_data();
    void recordingIsNamedAndEnteredForUpload();
    void emptyRecordingTakesItsRowAlong_data();
    void emptyRecordingTakesItsRowAlong();
    void stopWhileStartingIsNotLost();
    void startWhileStartingIsRefused();
    void quitBeforeTheLoopStartsOpensNothing();
    void recordEndOnlyWhenAllowed();

private:
    // Starts from the controls; the recording fails at its microphone at once.
    QString startFailingRecording(RecordUI *controls);

    // Made new in each init and deleted in cleanup; the tests reach recordings and the database
    // through relative paths such as media/.
    TempWorkDir *m_dir = nullptr;
    // Made new in each init with this object as parent and never deleted in cleanup, so earlier
    // factories stay alive as children until the test object is destroyed.
    ThreadFactory *m_factory = nullptr;
};

void TestRecordUI::initTestCase()
{
    // The recording manager logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    QVERIFY(DBManager::dbFileInitial());
    // These three feed the recording name and its upload row: the name's second and third parts
    // are g_pushStreamId and g_userId, the row id ends in "@u7", and its class title is
    // g_lessonName.
    g_userId = "u7";
    g_pushStreamId = "u720240101080000";
    g_lessonName = "语文";
}

void TestRecordUI::init()
{
    m_dir = new TempWorkDir();
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
    QVERIFY(TransferFileDao::initial());
    m_factory = new ThreadFactory(this);
    // Reset because errorTextStaysWhenTheControlsGoOff sets the flag, and a leftover true would
    // keep an error text on the time label in later tests.
    g_recordErrorFlag = false;
    g_classType = 6;
}

void TestRecordUI::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

// Reads g_recordFileName right after the start call, then waits up to 5 s for exactly one release;
// an empty return makes the caller's isEmpty check fail.
QString TestRecordUI::startFailingRecording(RecordUI *controls)
{
    controls->recordManager()->setAudioDevice("禁用");
    QSignalSpy released(controls->recordManager(), &RecordScreenManager::signalRecordReleased);
    controls->OnStartStopRecord(true);
    const QString name = g_recordFileName;
    if (!QTest::qWaitFor([&] { return released.count() == 1; }, 5000))
        return QString();
    return name;
}

// Codes map to a label and a tip: 1, 5 and 9 give the audio texts, 10 and 12 the video texts, 28
// and 31 a label without a tip, and 13 and 27 leave the idle time "00:00:00" with no tip.
void TestRecordUI::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tip");
    const QString audio = "音频设备打开失败";
    const QString audioTip = "音频开启失败，请退出课堂进行设备检测。";
    const QString video = "视频设备打开失败";
    const QString videoTip = "视频开启失败，请退出课堂进行设备检测。";
    QTest::newRow("no microphone") << 1 << audio << audioTip;
    QTest::newRow("microphone stream") << 5 << audio << audioTip;
    QTest::newRow("audio encoder") << 9 << audio << audioTip;
    QTest::newRow("no window") << 10 << video << videoTip;
    QTest::newRow("window decoder") << 12 << video << videoTip;
    QTest::newRow("video encoder: no text") << 13 << "00:00:00" << QString();
    QTest::newRow("unknown: no text") << 27 << "00:00:00" << QString();
    QTest::newRow("output file") << 28 << "输出文件打开失败" << QString();
    QTest::newRow("output header") << 31 << "输出文件打开失败" << QString();
}

void TestRecordUI::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QFETCH(QString, tip);
    RecordUI controls(nullptr, m_factory);
    QSignalSpy errors(&controls, &RecordUI::signalRecordError);
    QSignalSpy states(&controls, &RecordUI::signalRecordState);
    // Each error emits signalRecordError once and signalRecordState once with false, leaves the
    // controls not recording, and sets the action's text back to its start text; the tip shows
    // only when its text is not empty.
    controls.OnRecordError(code);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(controls.timeLabel()->text(), label);
    QCOMPARE(controls.tipMessage()->text(), tip);
    QCOMPARE(controls.tipMessage()->isVisible(), !tip.isEmpty());
    QVERIFY(!controls.isRecording());
    QCOMPARE(controls.recordAction()->text(), QString("开始录屏"));
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().first().toBool(), false);
}

// Seconds are shown as hh:mm:ss, for example 3661 = 1 h 1 min 1 s gives "01:01:01". For 360005 =
// 100 h 0 min 5 s only two hour digits remain, so 100 shows as "00".
void TestRecordUI::showRecordTime_data()
{
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0LL << "00:00:00";
    QTest::newRow("seconds") << 59LL << "00:00:59";
    QTest::newRow("a minute") << 61LL << "00:01:01";
    QTest::newRow("an hour") << 3661LL << "01:01:01";
    QTest::newRow("a long lesson") << 36000LL << "10:00:00";
    QTest::newRow("hours past 99 keep two digits") << 360005LL << "00:00:05";
}

void TestRecordUI::showRecordTime()
{
    QFETCH(qlonglong, seconds);
    QFETCH(QString, text);
    RecordUI controls(nullptr, m_factory);
    controls.ShowRecordTime(seconds);
    QCOMPARE(controls.timeLabel()->text(), text);
}

void TestRecordUI::recordIconStates()
{
    RecordUI controls(nullptr, m_factory);
    QPushButton *pause = controls.pauseButton();
    QVERIFY(!pause->isEnabled());
    QCOMPARE(controls.timeLabel()->text(), QString("00:00:00"));
    QCOMPARE(controls.timeLabel()->styleSheet(), RecordUI::timeOffStyle);

    // Switching on makes the pause button enabled, checkable and unchecked, and gives the time
    // label its recording style.
    controls.setRecordIcon(true);
    QVERIFY(pause->isEnabled());
    QVERIFY(pause->isCheckable());
    QVERIFY(!pause->isChecked());
    QCOMPARE(pause->toolTip(), QString("暂停"));
    QCOMPARE(pause->styleSheet(), RecordUI::pauseStyle);
    QCOMPARE(controls.timeLabel()->styleSheet(), RecordUI::timeStyle);

    // Checked and showing "00:01:15" before the switch off, so the test proves that going off
    // unchecks the pause button and resets the time.
    pause->setChecked(true); // paused when the recording goes off
    controls.ShowRecordTime(75);
    controls.setRecordIcon(false);
    QVERIFY(!pause->isChecked());
    QVERIFY(!pause->isEnabled());
    QCOMPARE(pause->styleSheet(), RecordUI::pauseOffStyle);
    QCOMPARE(controls.timeLabel()->text(), QString("00:00:00"));
}

void TestRecordUI::errorTextStaysWhenTheControlsGoOff()
{
    RecordUI controls(nullptr, m_factory);
    controls.OnRecordError(10);
    // While g_recordErrorFlag is true, switching the controls off leaves the error text in place;
    // only once the flag is false does it reset to "00:00:00".
    g_recordErrorFlag = true;
    controls.setRecordIcon(false);
    QCOMPARE(controls.timeLabel()->text(), QString("视频设备打开失败"));
    g_recordErrorFlag = false;
    controls.setRecordIcon(false);
    QCOMPARE(controls.timeLabel()->text(), QString("00:00:00"));
}

// previousType sets the label of a first recording, and classType is in force for the second.
// Types 0 and 1 give "1", 2 and 8 give their own number, and 9 or -1 keep the earlier label: 3
// then 9 stays "3".
void TestRecordUI::recordingIsNamedAndEnteredForUpload_data()
{
    QTest::addColumn<int>("previousType");
    QTest::addColumn<int>("classType");
    QTest::addColumn<QString>("label");
    QTest::newRow("type 0") << 5 << 0 << "1";
    QTest::newRow("type 1") << 5 << 1 << "1";
    QTest::newRow("type 2") << 5 << 2 << "2";
    QTest::newRow("type 8") << 5 << 8 << "8";
    QTest::newRow("type 9 keeps the label") << 3 << 9 << "3";
    QTest::newRow("no lesson keeps the label") << 7 << -1 << "7";
}

void TestRecordUI::recordingIsNamedAndEnteredForUpload()
{
    QFETCH(int, previousType);
    QFETCH(int, classType);
    QFETCH(QString, label);
    RecordUI controls(nullptr, m_factory);
    g_classType = previousType;
    // g_classType is changed only after this first recording, so the rows that keep the label have
    // a label to keep.
    QVERIFY(!startFailingRecording(&controls).isEmpty());
    g_classType = classType;
    controls.recordManager()->setAudioDevice("禁用");
    QSignalSpy released(controls.recordManager(), &RecordScreenManager::signalRecordReleased);
    controls.OnStartStopRecord(true);
    const QString name = g_recordFileName;
    QVERIFY(!name.isEmpty());
    QCOMPARE(controls.classTypeLabel(), label);

    // What the list of recordings expects: four parts, the first one character, the user's id third.
    QVERIFY(name.endsWith(".ts"));
    // chopped(3) drops ".ts" before the split, so "1_u720240101080000_u7_<14 digits>.ts" gives
    // four parts.
    const QStringList parts = name.chopped(3).split('_');
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0], label);
    QCOMPARE(parts[1], g_pushStreamId);
    QCOMPARE(parts[2], g_userId);
    QVERIFY(QRegularExpression("^\\d{14}$").match(parts[3]).hasMatch());

    // The row id is the file name plus "@" and the user id. A new row starts with range 0 and
    // progress 0, and its path is under ./media/.
    TransferFile row;
    row.setId(name + "@u7");
    TransferFileDao dao;
    QVERIFY(dao.selectTransferFileById(row));
    QCOMPARE(row.getFileName(), "./media/" + name);
    QCOMPARE(row.getFileRange(), qint64(0));
    QCOMPARE(row.getFileProgress(), 0);
    QCOMPARE(row.getClassTitle(), QString("语文"));
    QVERIFY(QDir("media").exists());
    // Waits for the failing recording's release, so it has ended before cleanup deletes the
    // folder.
    QTRY_COMPARE(released.count(), 1);
}

void TestRecordUI::emptyRecordingTakesItsRowAlong_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty: removed with its row") << QByteArray() << false;
    QTest::newRow("recorded: both stay") << QByteArray("ts") << true;
}

void TestRecordUI::emptyRecordingTakesItsRowAlong()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    RecordUI controls(nullptr, m_factory);
    controls.recordManager()->setAudioDevice("禁用");
    QSignalSpy released(controls.recordManager(), &RecordScreenManager::signalRecordReleased);
    controls.OnStartStopRecord(true);
    const QString name = g_recordFileName;
    // What the recording leaves in its file by the time it is released.
    QVERIFY(m_dir->writeFile("media/" + name, content));
    TransferFile row;
    row.setId(name + "@u7");
    TransferFileDao dao;
    QVERIFY(dao.selectTransferFileById(row));
    QTRY_COMPARE(released.count(), 1);
    QCOMPARE(QFile::exists("media/" + name), kept);
    QCOMPARE(dao.selectTransferFileById(row), kept);
}

void TestRecordUI::stopWhileStartingIsNotLost()
{
    // One recording thread, held busy until the second click: however slow this thread is, the recorder has
    // opened nothing when the stop comes.
    m_factory->initThreadType(ThreadFactory::FixedPool, 1);
    // The pool's only thread gets a queued task that blocks on the semaphore, so any work the
    // manager queues to that thread waits until hold.release().
    const unsigned int heldId = m_factory->allocThreadId();
    QSemaphore hold;
    QObject holder;
    holder.moveToThread(m_factory->getThread(heldId));
    QMetaObject::invokeMethod(
        &holder, [&hold] { hold.acquire(); }, Qt::QueuedConnection);
    RecordUI controls(nullptr, m_factory);
    RecordScreenManager *manager = controls.recordManager();
    manager->setAudioDevice("lavfi:sine=frequency=440:sample_rate=48000");
    QSignalSpy errors(manager, &RecordScreenManager::signalRecordError);
    QSignalSpy released(manager, &RecordScreenManager::signalRecordReleased);
    // The first click only reaches StateStarting, since the recorder's work cannot run on the
    // blocked thread.
    controls.slotRecordActionClicked();
    QCOMPARE(manager->getState(), int(RecordScreenManager::StateStarting));
    QVERIFY(controls.isRecording());
    // The second click comes before the recorder has opened anything: it stops the recording all the same.
    controls.slotRecordActionClicked();
    QVERIFY(!controls.isRecording());
    QCOMPARE(controls.recordAction()->text(), QString("开始录屏"));
    QCOMPARE(manager->getState(), int(RecordScreenManager::StateIdle));
    // Unblocked, the recorder is released exactly once without an error, and the manager keeps no
    // recorder, ending or current.
    hold.release();
    QTRY_COMPARE(released.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(manager->endingRecorders(), 0);
    QVERIFY(!manager->recorder());
    // holder is destroyed when this function returns, so it is moved back to this thread before
    // its pool thread id is given back.
    holder.moveToThread(thread());
    m_factory->releaseThreadId(heldId);
}

void TestRecordUI::startWhileStartingIsRefused()
{
    RecordScreenManager manager(nullptr, m_factory);
    manager.setAudioDevice("禁用");
    QSignalSpy released(&manager, &RecordScreenManager::signalRecordReleased);
    manager.setRecordFile(QDir::current().filePath("media/a.ts"));
    manager.StartRecord();
    ScreenRecorder *first = manager.recorder();
    manager.setRecordFile(QDir::current().filePath("media/b.ts"));
    // A second start while the first is still starting keeps the same recorder, and the extra 100
    // ms wait checks that no second release follows.
    manager.StartRecord();
    QCOMPARE(manager.recorder(), first);
    QTRY_COMPARE(released.count(), 1);
    QTest::qWait(100);
    QCOMPARE(released.count(), 1);
}

void TestRecordUI::quitBeforeTheLoopStartsOpensNothing()
{
    ScreenRecorder recorder(nullptr);
    recorder.setAudioDevice("lavfi:sine");
    QSignalSpy exits(&recorder, &ScreenRecorder::signalRecordExit);
    QSignalSpy failures(&recorder, &ScreenRecorder::signalRecordFail);
    QSignalSpy success(&recorder, &ScreenRecorder::signalRecordSuccess);
    // A quit before the recording loop has run leaves the state idle and makes recordFileOrRtmp
    // return 0 without opening the audio input, with one exit signal and neither a failure nor a
    // success.
    recorder.QuitRecord();
    QCOMPARE(recorder.getState(), int(ScreenRecorder::StateIdle));
    QVERIFY(recorder.isQuitRequested());
    QCOMPARE(recorder.recordFileOrRtmp(), 0);
    QCOMPARE(exits.count(), 1);
    QCOMPARE(failures.count(), 0);
    QCOMPARE(success.count(), 0);
    QVERIFY(recorder.hasEnded());
    QVERIFY(!recorder.media()->audioInput.isOpen());
}

void TestRecordUI::recordEndOnlyWhenAllowed()
{
    RecordUI controls(nullptr, m_factory);
    QSignalSpy ends(&controls, &RecordUI::signalRecordEnd);
    // Ending is allowed on fresh controls; after setRecordEndAllowed(false), slotRecordEnd emits
    // nothing more.
    controls.slotRecordEnd();
    QCOMPARE(ends.count(), 1);
    controls.setRecordEndAllowed(false);
    controls.slotRecordEnd();
    QCOMPARE(ends.count(), 1);
}

QTEST_MAIN(TestRecordUI)
#include "tst_recordui.moc"
