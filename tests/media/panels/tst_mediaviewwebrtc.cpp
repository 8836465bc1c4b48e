/*
 * Drives a MediaViewWebrtc panel through QtTest cases. Each case builds a fresh Fixture for a
 * teacher (user type 0), a student (1) or a parent (5), on a fake classroom link and a fake sound
 * machine, and records every signal the panel emits as text. The cases then feed the panel
 * controller reports (slotMediaManagerInfo with a kind and an error code), main-button clicks,
 * slider drags and video frames. They compare the main button's "text|enabled|shown" string, the
 * video flag, the recorded signals and the fake machine's call log. cleanup unloads the WebRTC
 * library after every case, so only the one case that loads it runs with a library.
 */
#include "platform/soundcontrol/fakesoundcontrol.h"
#include "tests/media/streamcontrolscript.h"
#include "tests/support/classroomlink.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/threadlog.h"
#include "vrek/media/panels/mediaviewwebrtc.h"
#include "vrek/media/pull/pullenginefactory.h"
#include "vrek/media/panels/videoshowwebrtc.h"
#include "vrek/media/panels/videoviewfull.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/webrtcsdkinterface.h"
#include "vrek/window/titleview.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {
// The warning duration as text, because volumeSliders_data compares it with the seconds part of a
// formatted tip string.
const QString warning = QString::number(MediaViewWebrtc::warningTipSeconds);

// Builds the recorder's text for a tip signal, using resultTipSeconds unless told otherwise;
// tip("x") gives "sendMessageBoxTipOut(x,N)" with N that constant. Expected lists can then be
// written without repeating the format.
QString tip(const QString &text, uint seconds = MediaViewWebrtc::resultTipSeconds)
{
    return QString("sendMessageBoxTipOut(%1,%2)").arg(text).arg(seconds);
}

// Text of a state-change signal as the Fixture's formatter prints it, with the state as a bare
// integer.
QString state(int userState)
{
    return QString("signalUserStateChange(%1)").arg(userState);
}

// A controller report with only kind and error code set; an omitted code is 0, which the parent
// kind 4 rows expect to produce the general failure tip.
MediaManagerInfo info(int kind, int errorCode = 0)
{
    MediaManagerInfo record;
    record.setKind(kind);
    record.setErrorCode(errorCode);
    return record;
}

// Colour of the centre pixel of what a video widget's label shows. A label with no pixmap gives an
// invalid QColor, so it compares unequal to red, green or blue.
QColor middle(const VideoShowWebrtc *video)
{
    const QImage image = video->label()->pixmap(Qt::ReturnByValue).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// A solid 320x240 frame; the video checks read only the middle pixel, so the fill colour alone
// tells which frame reached which widget.
QImage frame(const QColor &colour)
{
    QImage image(320, 240, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// A panel of a user type in a type 4 lesson, on a fake classroom connection and a pretend sound card; its
// controller pulls nothing (its pull pool is detached). Every signal of the panel is recorded, the states by
// number.
struct Fixture
{
    // The order matters: session, link and sound factory are in place before the panel is built,
    // because startVolumes finds the sound calls already made once the Fixture exists, and
    // startByRole reads the role state right after construction.
    explicit Fixture(int userType, std::shared_ptr<FakeSoundControl::Machine> sound = nullptr)
        : link(true, GlobalEnum::UserType(userType))
        , machine(sound ? sound : std::make_shared<FakeSoundControl::Machine>())
    {
        // The user id follows the role: the teacher is T1, which teacherClassThroughTheController
        // expects in the forwarded class line; every other type is S1.
        const QString userId = userType == 0 ? "T1" : "S1";
        StreamControlScript::setSession(userType, userId, 4);
        // Reset for each Fixture, so teacherClassThroughTheController can count exactly one class
        // start from its single click.
        g_classStartCount = 0;
        QVERIFY(link.connectToServer());
        SoundControl::setFactory(FakeSoundControl::factory(machine));
        panel.reset(new MediaViewWebrtc(300));
        // With a zero interval, back-to-back clicks within one case reach the controller instead
        // of being refused as too frequent.
        panel->manager()->setClickInterval(0);
        // Dropping every connection from the controller to its pull engine factory keeps the panel
        // from pulling any stream during these cases.
        QObject::disconnect(panel->manager(), nullptr, panel->manager()->pullEngineFactory(), nullptr);
        recorder.reset(new SignalRecorder(panel.get()));
        // The formatter claims only UserState values and prints them as integers, so state rows
        // can be written as numbers. Every other argument is left to the recorder, which the empty
        // string with handled set to false signals.
        recorder->setFormatter([](const QVariant &value, bool &handled) {
            handled = value.userType() == qMetaTypeId<MediaViewWebrtc::UserState>();
            return handled ? QString::number(int(value.value<MediaViewWebrtc::UserState>())) : QString();
        });
        // Shown at 400x300, so mouse clicks land on a visible button and the layout sizes checked
        // in sizesForHeight300 are computed.
        panel->resize(400, 300);
        panel->show();
    }
    // The panel is destroyed while the fake factory is still installed. Clearing the factory
    // afterwards also undoes one a case installed itself, as muteButtons does.
    ~Fixture()
    {
        panel.reset();
        SoundControl::setFactory({});
    }
    // Lookups by object name; each returns null if the panel has no child of that type and name.
    QPushButton *button(const char *name) const { return panel->findChild<QPushButton *>(name); }
    QSlider *slider(const char *name) const { return panel->findChild<QSlider *>(name); }
    // The main button as the user sees it: "text|enabled|shown".
    QString mainButton() const
    {
        // isHidden rather than isVisible, so "shown" reports the button's own flag whatever its
        // parents' visibility.
        QPushButton *startOpen = button("startOpen");
        return QString("%1|%2|%3").arg(startOpen->text()).arg(startOpen->isEnabled()).arg(!startOpen->isHidden());
    }

    // The fake classroom connection; cases read what the panel sent through it with forwards().
    ClassroomLink link;
    // Shared with the case, so a test can preset devices before construction and read calls,
    // volumes and mute flags afterwards.
    std::shared_ptr<FakeSoundControl::Machine> machine;
    // Built in the constructor after link and machine exist, and reset explicitly in the
    // destructor before the sound factory is cleared.
    std::unique_ptr<MediaViewWebrtc> panel;
    // Records every panel signal in emission order; cases clear it so that only the step under
    // test is compared.
    std::unique_ptr<SignalRecorder> recorder;
};
} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies rows, and its namesake runs
// once per row.
class TestMediaViewWebrtc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startByRole_data();
    void startByRole();
    void statesByRole_data();
    void statesByRole();
    void managerInfo_data();
    void managerInfo();
    void stageResults_data();
    void stageResults();
    void stageClicksOnlyForTheTeacher();
    void controlsThatNeedTheClass_data();
    void controlsThatNeedTheClass();
    void teacherClassThroughTheController();
    void startVolumes_data();
    void startVolumes();
    void volumeSliders_data();
    void volumeSliders();
    void muteButtons();
    void framesOnlyWhileTheVideoIsOn();
    void fullScreenReusesOneVideoWidget();
    void sizesForHeight300();
    void relaysToTheController();
};

void TestMediaViewWebrtc::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

// Runs after every case, so only teacherClassThroughTheController, which sets both the library
// name and loads it, runs with a WebRTC library.
void TestMediaViewWebrtc::cleanup()
{
    WebrtcSdkInterface::unload();
    WebrtcSdkInterface::setLibraryName(QString());
}

void TestMediaViewWebrtc::startByRole_data()
{
    // Per role: the identity number and starting state the panel derives from the user type, and
    // the main button string. For the student that string is empty, disabled and hidden.
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("identity");
    QTest::addColumn<int>("userState");
    QTest::addColumn<QString>("mainButton");
    QTest::newRow("teacher") << 0 << 1 << 0 << "点击上课|1|1";
    QTest::newRow("student") << 1 << 2 << 100 << "|0|0";
    QTest::newRow("parent") << 5 << 3 << 200 << "开始旁听|1|1";
}

void TestMediaViewWebrtc::startByRole()
{
    QFETCH(int, userType);
    QFETCH(int, identity);
    QFETCH(int, userState);
    QFETCH(QString, mainButton);
    Fixture fixture(userType);
    QCOMPARE(fixture.panel->identity(), identity);
    QCOMPARE(int(fixture.panel->userState()), userState);
    QCOMPARE(fixture.mainButton(), mainButton);
    // No start state shows video: the default picture stands in the small widget.
    QVERIFY(!fixture.panel->isVideoOn());
    QCOMPARE(fixture.panel->currentVideo(), fixture.panel->smallVideo());
    // The push-stream interface the panel hands out is its own controller object.
    QCOMPARE(fixture.panel->getPushStreamInterface(), fixture.panel->manager());
}

// A script of reports and clicks, then the button, the video flag and the state signals. "info K [E]" is a
// report of the controller, "click" the main button, "recordEnd" the recording's end.
void TestMediaViewWebrtc::statesByRole_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("mainButton");
    QTest::addColumn<bool>("videoOn");
    QTest::addColumn<QStringList>("states");
    // Teacher states: 0 idle, 1 starting, 2 in class, 3 ending. A repeated info 0 emits no second
    // 2, a click while starting emits nothing, and recordEnd brings back 0.
    QTest::newRow("teacher starting") << 0 << QStringList { "click" } << "正在启动|0|1" << false << QStringList { "1" };
    QTest::newRow("teacher in class, twice told")
        << 0 << QStringList { "click", "info 0", "info 0" } << "点击下课|1|1" << true << QStringList { "1", "2" };
    QTest::newRow("teacher ending") << 0 << QStringList { "click", "info 0", "click" } << "正在退出|0|1" << false
                                    << QStringList { "1", "2", "3" };
    QTest::newRow("teacher back to the start") << 0 << QStringList { "click", "info 0", "click", "recordEnd" }
                                               << "点击上课|1|1" << false << QStringList { "1", "2", "3", "0" };
    QTest::newRow("teacher clicks while starting")
        << 0 << QStringList { "click", "click" } << "正在启动|0|1" << false << QStringList { "1" };
    // Students: 100 idle, 101 watching; kind 2 returns to 100 and turns the video off, and a click
    // does nothing because the button is disabled and hidden.
    QTest::newRow("student watching, twice told")
        << 1 << QStringList { "info 0", "info 0" } << "|0|0" << true << QStringList { "101" };
    QTest::newRow("student, teacher gone")
        << 1 << QStringList { "info 0", "info 2" } << "|0|0" << false << QStringList { "101", "100" };
    QTest::newRow("student clicks nothing") << 1 << QStringList { "click" } << "|0|0" << false << QStringList {};
    // Parents: 201 once the class is on, 202 watching the child, 204 while leaving. Kind 2 returns
    // to 200 and turns the video off, while leaving keeps it on.
    QTest::newRow("parent, class on") << 5 << QStringList { "info 0" } << "开始旁听|1|1" << true
                                      << QStringList { "201" };
    QTest::newRow("parent watching") << 5 << QStringList { "info 0", "info 3" } << "退出旁听|1|1" << true
                                     << QStringList { "201", "202" };
    QTest::newRow("parent leaving the child") << 5 << QStringList { "info 0", "info 3", "click" } << "正在退出|0|1"
                                              << true << QStringList { "201", "202", "204" };
    QTest::newRow("parent, class over") << 5 << QStringList { "info 0", "info 3", "info 2" } << "开始旁听|1|1" << false
                                        << QStringList { "201", "202", "200" };
}

void TestMediaViewWebrtc::statesByRole()
{
    QFETCH(int, userType);
    QFETCH(QStringList, steps);
    QFETCH(QString, mainButton);
    QFETCH(bool, videoOn);
    QFETCH(QStringList, states);
    Fixture fixture(userType);
    for (const QString &step : steps) {
        // Steps are split on spaces. For "info 0", words.value(2) is an empty string whose toInt
        // is 0, so the report carries error code 0.
        const QStringList words = step.split(' ');
        if (words.first() == "info")
            fixture.panel->slotMediaManagerInfo(info(words.value(1).toInt(), words.value(2).toInt()));
        else if (words.first() == "click")
            QTest::mouseClick(fixture.button("startOpen"), Qt::LeftButton);
        else if (words.first() == "recordEnd")
            fixture.panel->onSlotRecordEnd();
    }
    QCOMPARE(fixture.mainButton(), mainButton);
    QCOMPARE(fixture.panel->isVideoOn(), videoOn);
    // Only state-change signals are collected, as integers, so tips and other signals between them
    // do not affect this comparison.
    QStringList emitted;
    for (const QVariantList &arguments : fixture.recorder->arguments("signalUserStateChange"))
        emitted.append(QString::number(int(arguments.value(0).value<MediaViewWebrtc::UserState>())));
    QCOMPARE(emitted, states);
}

// One report of the controller in a given state: the new state and what the panel says.
void TestMediaViewWebrtc::managerInfo_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<bool>("classOn"); // an "info 0" first
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("message"); // why a start failed
    QTest::addColumn<QStringList>("emitted");
    // Teacher: kind 0 moves to state 2, tips success and announces the class began. Kinds 1 and 2
    // tip and request the recording to stop, and kind 5 emits nothing.
    QTest::newRow("teacher 0") << 0 << false << 0 << 0 << QString()
                               << QStringList { state(2), tip("上课成功"), "signalClassBeginOrEnd(true)" };
    QTest::newRow("teacher 1") << 0 << false << 1 << 0 << QString()
                               << QStringList { tip("上课失败"), "signalRecordRequest(false)" };
    // A message carried in a failed report is appended to the failure tip after a full-width
    // colon.
    QTest::newRow("teacher 1, why") << 0 << false << 1 << 0 << QString("缺少WebRTC推流库 librtc_sdk.so")
                                    << QStringList { tip("上课失败：缺少WebRTC推流库 librtc_sdk.so"),
                                           "signalRecordRequest(false)" };
    QTest::newRow("teacher 2") << 0 << true << 2 << 0 << QString()
                               << QStringList { tip("下课成功"), "signalRecordRequest(false)" };
    QTest::newRow("teacher 5") << 0 << true << 5 << 0 << QString() << QStringList {};
    // Student: kinds 1, 2 and 5 return to state 100, with a tip only for 1 and 2; kind 3 emits
    // nothing.
    QTest::newRow("student 1") << 1 << true << 1 << 0 << QString()
                               << QStringList { state(100), tip("上课失败, 请重新登录") };
    QTest::newRow("student 2") << 1 << true << 2 << 0 << QString() << QStringList { state(100), tip("老师已下课") };
    QTest::newRow("student 3") << 1 << true << 3 << 0 << QString() << QStringList {};
    QTest::newRow("student 5") << 1 << true << 5 << 0 << QString() << QStringList { state(100) };
    // Parent kind 4 picks its tip by error code. Codes 1 and 2 also return to state 200 and code 4
    // moves to 204, while 3, 5 and 6 keep the state. Code 0 and an unknown code such as 9 share
    // the general failure tip.
    QTest::newRow("parent 1") << 5 << false << 1 << 0 << QString() << QStringList { state(201), tip("进入课堂失败") };
    QTest::newRow("parent 2") << 5 << true << 2 << 0 << QString() << QStringList { state(200), tip("课程结束") };
    QTest::newRow("parent 5") << 5 << true << 5 << 0 << QString() << QStringList { state(200) };
    QTest::newRow("parent 4/1") << 5 << true << 4 << 1 << QString() << QStringList { state(200), tip("课程未开始") };
    QTest::newRow("parent 4/2") << 5 << true << 4 << 2 << QString() << QStringList { state(200), tip("孩子未上线") };
    QTest::newRow("parent 4/3") << 5 << true << 4 << 3 << QString() << QStringList { tip("孩子设备繁忙") };
    QTest::newRow("parent 4/4") << 5 << true << 4 << 4 << QString()
                                << QStringList { state(204), tip("孩子进入老师房间") };
    QTest::newRow("parent 4/5") << 5 << true << 4 << 5 << QString() << QStringList { tip("孩子已经在老师房间") };
    QTest::newRow("parent 4/6") << 5 << true << 4 << 6 << QString() << QStringList { tip("孩子设备权限未开启") };
    QTest::newRow("parent 4/0") << 5 << true << 4 << 0 << QString() << QStringList { tip("旁听失败") };
    QTest::newRow("parent 4/9") << 5 << true << 4 << 9 << QString() << QStringList { tip("旁听失败") };
}

void TestMediaViewWebrtc::managerInfo()
{
    QFETCH(int, userType);
    QFETCH(bool, classOn);
    QFETCH(int, kind);
    QFETCH(int, errorCode);
    QFETCH(QString, message);
    QFETCH(QStringList, emitted);
    Fixture fixture(userType);
    if (classOn)
        fixture.panel->slotMediaManagerInfo(info(0));
    fixture.recorder->clear();
    MediaManagerInfo report = info(kind, errorCode);
    report.setMessage(message);
    fixture.panel->slotMediaManagerInfo(report);
    QCOMPARE(fixture.recorder->emitted(), emitted);
}

// The menu's "答题" and "点名" need the class on: before it runs the teacher is told to start it.
void TestMediaViewWebrtc::controlsThatNeedTheClass_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("before"); // a report of the controller first, or none
    QTest::addColumn<QStringList>("emitted");
    // Only the teacher is told to start first, whether there was no attempt yet or the start
    // failed; students and parents are never told.
    QTest::newRow("teacher, no class") << 0 << QString() << QStringList { tip("请先点击上课") };
    QTest::newRow("teacher, start failed") << 0 << "info 1" << QStringList { tip("请先点击上课") };
    QTest::newRow("teacher, class on") << 0 << "info 0" << QStringList {};
    QTest::newRow("student") << 1 << QString() << QStringList {};
    QTest::newRow("parent") << 5 << QString() << QStringList {};
}

void TestMediaViewWebrtc::controlsThatNeedTheClass()
{
    QFETCH(int, userType);
    QFETCH(QString, before);
    QFETCH(QStringList, emitted);
    Fixture fixture(userType);
    if (before == "info 0") {
        fixture.panel->slotMediaManagerInfo(info(0));
        // Asserting the in-class state here shows that the empty expected list comes from that
        // state.
        QCOMPARE(int(fixture.panel->userState()), int(MediaViewWebrtc::TeacherInClass));
    } else if (before == "info 1") {
        // A failed start, and the end of its recording: the button is back.
        fixture.panel->slotMediaManagerInfo(info(1));
        fixture.panel->onSlotRecordEnd();
    }
    fixture.recorder->clear();
    // Stands in for the menu entries named above; the result is read only from the recorded
    // signals.
    fixture.panel->slotClassControlClicked();
    QCOMPARE(fixture.recorder->emitted(), emitted);
}

void TestMediaViewWebrtc::stageResults_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("emitted");
    // Each InteractResult value for student S2 as the teacher receives it. Results 0, 2, 6 and 7
    // also report S2's camera state in the user list, on only for 0, and 7 comes without a tip.
    QTest::newRow("0") << 0 << QStringList { "sendUserListCamState(S2,true)", tip("学生正在上讲台") };
    QTest::newRow("1") << 1 << QStringList { tip("学生上讲台成功") };
    QTest::newRow("2") << 2 << QStringList { "sendUserListCamState(S2,false)", tip("学生上讲台失败") };
    QTest::newRow("3") << 3 << QStringList { tip("请先点击上课") };
    QTest::newRow("4") << 4 << QStringList { tip("点击频繁，请稍后") };
    QTest::newRow("5") << 5 << QStringList { tip("互动人数不能超过四个") };
    QTest::newRow("6") << 6 << QStringList { "sendUserListCamState(S2,false)", tip("学生设备繁忙") };
    QTest::newRow("7") << 7 << QStringList { "sendUserListCamState(S2,false)" };
}

void TestMediaViewWebrtc::stageResults()
{
    QFETCH(int, result);
    QFETCH(QStringList, emitted);
    Fixture fixture(0);
    // The row's int is cast straight to the enum, so the rows follow the enum's declared order.
    fixture.panel->slotInteractRequestResult("S2", LStreamMediaManager::InteractResult(result));
    QCOMPARE(fixture.recorder->emitted(), emitted);
}

void TestMediaViewWebrtc::stageClicksOnlyForTheTeacher()
{
    // The teacher's click reaches the controller, which refuses it before the class.
    Fixture teacher(0);
    // No class has started, so the controller answers with the same tip as result 3 of
    // stageResults.
    teacher.panel->onStartPullStream("S2");
    QCOMPARE(teacher.recorder->emitted(), QStringList { tip("请先点击上课") });

    Fixture student(1);
    // The student's request stops in the panel: no tip is recorded and nothing is forwarded over
    // the link.
    student.panel->onStartPullStream("S2");
    QVERIFY(student.recorder->emitted().isEmpty());
    QVERIFY(student.link.forwards().isEmpty());
}

// The whole cycle with a WebRTC library that answers from a thread of its own; the recording is granted as the class
// window grants it.
void TestMediaViewWebrtc::teacherClassThroughTheController()
{
    // The library is named and loaded before the Fixture builds the panel, and cleanup unloads it
    // after this case.
    WebrtcSdkInterface::setLibraryName(QStringLiteral(FAKE_RTC_THREADED));
    WebrtcSdkInterface::onRtcInit();
    QVERIFY(WebrtcSdkInterface::isLoaded());
    Fixture fixture(0);
    MediaViewWebrtc *panel = fixture.panel.get();
    // Answers recording requests directly: a start is granted at once, and a stop ends the
    // recording. This lets the panel go from starting to in class and from ending back to idle.
    connect(panel, &MediaViewWebrtc::signalRecordRequest, panel, [panel](bool start) {
        if (start)
            panel->slotRecordSuccess();
        else
            panel->onSlotRecordEnd();
    });
    QTest::mouseClick(fixture.button("startOpen"), Qt::LeftButton);
    QCOMPARE(g_classStartCount, 1);
    // Polled, because the library replies from its own thread and the state changes only once that
    // reply reaches the panel.
    QTRY_COMPARE(int(panel->userState()), int(MediaViewWebrtc::TeacherInClass));
    QTRY_VERIFY(fixture.recorder->emitted().contains("signalClassBeginOrEnd(true)"));
    QCOMPARE(fixture.mainButton(), QString("点击下课|1|1"));
    const QString pushId = panel->getPushStreamInterface()->getPushStreamId();
    // The forwarded class line embeds the controller's push-stream id, so the id is read back from
    // the panel rather than written into the expected text.
    QVERIFY(fixture.link.forwards().contains(StreamControlScript::classLine(QString("3$0$T1$$%1$0$$").arg(pushId))));

    fixture.recorder->clear();
    QTest::mouseClick(fixture.button("startOpen"), Qt::LeftButton);
    QTRY_COMPARE(int(panel->userState()), int(MediaViewWebrtc::TeacherIdle));
    // Ending emits state 3, the tip, the recording stop, the class-end signal, and finally state 0
    // once the connected handler has ended the recording.
    QCOMPARE(fixture.recorder->emitted(),
        QStringList(
            { state(3), tip("下课成功"), "signalRecordRequest(false)", "signalClassBeginOrEnd(false)", state(0) }));
    QCOMPARE(fixture.mainButton(), QString("点击上课|1|1"));
}

void TestMediaViewWebrtc::startVolumes_data()
{
    // Every row starts with the microphone at 30 and the speaker at 90; the panel brings the
    // speaker, and a present microphone, to 60.
    QTest::addColumn<bool>("microphonePresent");
    QTest::addColumn<bool>("microphoneMuted");
    QTest::addColumn<int>("microphoneSlider");
    QTest::addColumn<int>("microphoneVolume");
    QTest::addColumn<QStringList>("calls");
    // A muted microphone gets an extra set to -2 before its set to 60, and its muted flag ends
    // false.
    QTest::newRow("muted microphone") << true << true << 60 << 60
                                      << QStringList { "getMicrophoneMute", "setMicrophone(-2)", "setMicrophone(60)",
                                             "getSpeakerMute", "setSpeaker(60)" };
    QTest::newRow("unmuted microphone") << true << false << 60 << 60
                                        << QStringList { "getMicrophoneMute", "setMicrophone(60)", "getSpeakerMute",
                                               "setSpeaker(60)" };
    // A device that cannot be read is left as it is, with its controls.
    QTest::newRow("no microphone") << false << true << 0 << 30
                                   << QStringList { "getMicrophoneMute", "getSpeakerMute", "setSpeaker(60)" };
}

void TestMediaViewWebrtc::startVolumes()
{
    QFETCH(bool, microphonePresent);
    QFETCH(bool, microphoneMuted);
    QFETCH(int, microphoneSlider);
    QFETCH(int, microphoneVolume);
    QFETCH(QStringList, calls);
    auto machine = std::make_shared<FakeSoundControl::Machine>();
    machine->microphone.present = microphonePresent;
    machine->microphone.muted = microphoneMuted;
    machine->microphone.volume = 30;
    machine->speaker.volume = 90;
    Fixture fixture(1, machine);
    QCOMPARE(machine->calls, calls);
    QCOMPARE(machine->microphone.volume, microphoneVolume);
    // The mute flag ends true only for an absent microphone that started muted; a present one is
    // unmuted at start.
    QCOMPARE(machine->microphone.muted, microphoneMuted && !microphonePresent);
    QCOMPARE(fixture.slider("micSlider")->value(), microphoneSlider);
    QCOMPARE(machine->speaker.volume, 60);
    QCOMPARE(fixture.slider("spkSlider")->value(), 60);
    // Neither mute button starts checked, even when the absent microphone is still muted.
    QVERIFY(!fixture.button("micBtn")->isChecked());
    QVERIFY(!fixture.button("spkBtn")->isChecked());
}

void TestMediaViewWebrtc::volumeSliders_data()
{
    QTest::addColumn<QString>("sliderName");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("tipText");
    QTest::addColumn<QString>("seconds");
    // By position: 0 mutes and warns, and values below 20 warn as too quiet but stay unmuted. From
    // 20 the tip reports normal volume with normalTipSeconds, so 19 and 20 fall on opposite sides.
    QTest::newRow("microphone 0") << "micSlider" << 0 << true << "当前已静音" << warning;
    QTest::newRow("microphone 19") << "micSlider" << 19 << false << "音量过小，可能影响通话质量" << warning;
    QTest::newRow("microphone 20") << "micSlider" << 20 << false << "音量正常"
                                   << QString::number(MediaViewWebrtc::normalTipSeconds);
    QTest::newRow("speaker 0") << "spkSlider" << 0 << true << "当前已静音" << warning;
    QTest::newRow("speaker 99") << "spkSlider" << 99 << false << "音量正常"
                                << QString::number(MediaViewWebrtc::normalTipSeconds);
}

void TestMediaViewWebrtc::volumeSliders()
{
    QFETCH(QString, sliderName);
    QFETCH(int, position);
    QFETCH(bool, muted);
    QFETCH(QString, tipText);
    QFETCH(QString, seconds);
    Fixture fixture(1);
    const bool microphone = sliderName == "micSlider";
    FakeSoundControl::Device &device = microphone ? fixture.machine->microphone : fixture.machine->speaker;
    QPushButton *button = fixture.button(microphone ? "micBtn" : "spkBtn");
    // Muted by its button first: the slider unmutes.
    button->click();
    QVERIFY(device.muted);
    fixture.recorder->clear();
    QSlider *slider = fixture.slider(qPrintable(sliderName));
    // Press, move and release simulate a user drag rather than a programmatic setValue.
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
    QCOMPARE(device.volume, position);
    QCOMPARE(device.muted, muted);
    // The button's checked state follows the device's mute after the drag, so a drag above 0 also
    // unchecks the button pressed before it.
    QCOMPARE(button->isChecked(), muted);
    // Exactly one tip is recorded for the whole drag.
    QCOMPARE(fixture.recorder->emitted(), QStringList { QString("sendMessageBoxTipOut(%1,%2)").arg(tipText, seconds) });
}

void TestMediaViewWebrtc::muteButtons()
{
    Fixture fixture(1);
    // Each click toggles its device. Muting warns with warningTipSeconds, while unmuting the
    // microphone sends an empty tip with normalTipSeconds.
    fixture.button("micBtn")->click();
    QVERIFY(fixture.machine->microphone.muted);
    fixture.button("spkBtn")->click();
    QVERIFY(fixture.machine->speaker.muted);
    fixture.button("micBtn")->click();
    QVERIFY(!fixture.machine->microphone.muted);
    QCOMPARE(fixture.recorder->emitted(),
        QStringList({ tip("当前麦克风关闭", MediaViewWebrtc::warningTipSeconds),
            tip("当前扬声器关闭", MediaViewWebrtc::warningTipSeconds), tip("", MediaViewWebrtc::normalTipSeconds) }));

    // Without a sound control the buttons still show the choice and say it; nothing else changes.
    SoundControl::setFactory([] { return std::make_unique<NullSoundControl>(); });
    // Built directly rather than through Fixture, so it gets the NullSoundControl factory; the
    // Fixture's destructor clears that factory at the end of the case.
    MediaViewWebrtc silent(300);
    auto *slider = silent.findChild<QSlider *>("micSlider");
    auto *button = silent.findChild<QPushButton *>("micBtn");
    // Without a sound control the slider starts at 0 and stays there after the click, which
    // changes only the button.
    QCOMPARE(slider->value(), 0);
    button->click();
    QVERIFY(button->isChecked());
    QCOMPARE(slider->value(), 0);
}

void TestMediaViewWebrtc::framesOnlyWhileTheVideoIsOn()
{
    Fixture fixture(1);
    VideoShowWebrtc *video = fixture.panel->smallVideo();
    // The idle picture is kept to show that a frame arriving before info 0 leaves the label
    // unchanged.
    const QImage idle = video->label()->pixmap(Qt::ReturnByValue).toImage();
    fixture.panel->onStream(frame(Qt::red));
    QCOMPARE(video->label()->pixmap(Qt::ReturnByValue).toImage(), idle);

    // Info 0 turns the student's video on; later frames are shown scaled to the widget's size.
    fixture.panel->slotMediaManagerInfo(info(0));
    fixture.panel->onStream(frame(Qt::red));
    QCOMPARE(middle(video), QColor(Qt::red));
    QCOMPARE(video->label()->pixmap(Qt::ReturnByValue).size(), video->size());

    // The teacher leaves: the default picture comes back and later frames are dropped.
    fixture.panel->slotMediaManagerInfo(info(2));
    QVERIFY(middle(video) != QColor(Qt::red));
    const QImage after = video->label()->pixmap(Qt::ReturnByValue).toImage();
    fixture.panel->onStream(frame(Qt::green));
    QCOMPARE(video->label()->pixmap(Qt::ReturnByValue).toImage(), after);
}

void TestMediaViewWebrtc::fullScreenReusesOneVideoWidget()
{
    Fixture fixture(1);
    MediaViewWebrtc *panel = fixture.panel.get();
    panel->slotMediaManagerInfo(info(0));
    QPushButton *fullScreen = fixture.button("fullScreen");
    // Opening full screen while the video is on gives a separate full-screen video widget.
    fullScreen->click();
    VideoShowWebrtc *full = panel->fullVideo();
    QVERIFY(full);
    // Polled, because the title window may not be visible at the moment the click returns.
    QTRY_VERIFY(panel->fullTitle()->isVisible());
    QCOMPARE(panel->videoViewFull()->hostedWidget(), full);
    QCOMPARE(panel->currentVideo(), full);
    QCOMPARE(panel->fullTitle()->title(), QString("视频"));
    // Frames go only to the current widget, so the small one keeps its own picture while full
    // screen is open.
    panel->onStream(frame(Qt::red));
    QCOMPARE(middle(full), QColor(Qt::red));
    QVERIFY(middle(panel->smallVideo()) != QColor(Qt::red));

    // Closing the title window makes the small widget current again, and the next frame goes
    // there.
    panel->fullTitle()->close();
    QCOMPARE(panel->currentVideo(), panel->smallVideo());
    panel->onStream(frame(Qt::blue));
    QCOMPARE(middle(panel->smallVideo()), QColor(Qt::blue));

    // Every later click uses the same widget, the first picture is the default one again.
    for (int round = 0; round < 3; ++round) {
        fullScreen->click();
        QCOMPARE(panel->fullVideo(), full);
        QVERIFY(middle(full) != QColor(Qt::red));
        panel->fullTitle()->close();
    }
    // Four openings in all, one before the loop and three in it. That gives four full-screen and
    // four hind signals, still with a single full video widget.
    QCOMPARE(panel->videoViewFull()->findChildren<VideoShowWebrtc *>().size(), 1);
    QCOMPARE(fixture.recorder->arguments("sendFullScreen").size(), 4);
    QCOMPARE(fixture.recorder->arguments("sendHind").size(), 4);
}

void TestMediaViewWebrtc::sizesForHeight300()
{
    Fixture fixture(0);
    fixture.panel->resize(400, 300);
    // Polled, because Qt applies layout changes from a posted event after the resize.
    QTRY_COMPARE(fixture.panel->findChild<QWidget *>("toolWidget")->height(), 30);
    QCOMPARE(fixture.button("startOpen")->size(), QSize(90, 30));
    for (const char *name : { "micBtn", "spkBtn", "fullScreen" })
        QCOMPARE(fixture.button(name)->size(), QSize(30, 30));
    // The full-screen view's minimum size is 618x450 here, larger than the 400x300 panel itself.
    QCOMPARE(fixture.panel->videoViewFull()->minimumSize(), QSize(618, 450));
}

void TestMediaViewWebrtc::relaysToTheController()
{
    Fixture fixture(1);
    UserInfo relative("P1", "Parent", "5");
    // The relatives' signals carry the account id set here, not the user id P1.
    relative.setAccountId("acc-P1");
    fixture.panel->userOnline("S2");
    fixture.panel->userOffline("S2");
    fixture.panel->slotRelativeInfoOnline(relative);
    fixture.panel->slotRelativeInfoOffline(relative);
    QCOMPARE(fixture.recorder->emitted(),
        QStringList({ "signalUserOnline(S2)", "signalUserOffline(S2)", "signalRelativeOnline(acc-P1)",
            "signalRelativeOffline(acc-P1)" }));
    // The lesson start and end of the classroom only concern those who are not lecturers.
    fixture.panel->onSlotStudentStartClass();
    // The classroom's start and end only toggle isClassStarted for this student panel.
    QVERIFY(fixture.panel->isClassStarted());
    fixture.panel->onSlotStudentEndClass();
    QVERIFY(!fixture.panel->isClassStarted());
}

QTEST_MAIN(TestMediaViewWebrtc)
#include "tst_mediaviewwebrtc.moc"
