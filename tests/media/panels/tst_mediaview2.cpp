/*
 * Exercises the spare classroom panel from the lecturer's and from a student's seat by feeding it
 * stream messages, clicking its buttons and calling its slots. The panel's effects are checked
 * through three outputs: the signals it declares through PullPushMediaView, as captured by a
 * SignalRecorder; the lines it forwards over the classroom link; and the state of its video views
 * and pull manager. Global user and class values are written before each panel is built, so
 * makePanel must run after init. The sound card behind the panel is a shared machine object that
 * init resets between tests.
 */
#include "platform/soundcontrol/fakesoundcontrol.h"
#include "tests/support/classroomlink.h"
#include "tests/support/messagecollector.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/threadlog.h"
#include "vrek/media/panels/firstreplyview.h"
#include "vrek/media/panels/mediaview2.h"
#include "vrek/media/control/pullstreammanager.h"
#include "vrek/media/panels/videoview2.h"
#include "vrek/media/panels/videoview3.h"
#include "vrek/media/panels/videoviewfull.h"
#include "vrek/message/tsprotocolanalysis.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/window/titleview.h"

#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {
// Builds a stream command from its type and user, stream and first-reply fields; empty strings
// stand for fields a case leaves out.
StreamMediaMessage message(int type, const QString &from, const QString &to = QString(),
    const QString &third = QString(), const QString &streamId = QString(), const QString &frId = QString())
{
    StreamMediaMessage result;
    result.setSmmType(quint32(type));
    result.setFromUserId(from);
    result.setToUserId(to);
    result.setTripartiteUserId(third);
    result.setStreamId(streamId);
    result.setFrId(frId);
    return result;
}

// The stream command of a forwarded line.
StreamMediaMessage readForward(const QString &line)
{
    // A forwarded line is tab-separated, and its fourth field (section index 3) holds the stream
    // command in the '$' form seen in the expected lines, where the type follows the first '$'.
    StreamMediaMessage read;
    TSProtocolAnalysis::readStreamMediaMessage(line.section('\t', 3, 3), read);
    return read;
}
} // namespace

// The spare classroom panel: its first-reply rounds, the stage messages it shares with the meeting panel, the
// switch between strip and picture-in-picture, and its sound controls over a pretend sound card.
class TestMediaView2 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void messagesThatAreRefused_data();
    void messagesThatAreRefused();
    void firstReplyRound();
    void studentAnswersAndIsPulled();
    void studentMessages();
    void participantsOnlineAreAsked();
    void stripAndPictureInPicture();
    void soundControls();
    void fullScreen();

private:
    std::unique_ptr<MediaView2> makePanel(bool lecturer);

    // The classroom link is shared by every test, and init clears it, so a test sees only what its
    // own panel sends or forwards.
    ClassroomLink *m_link = nullptr;
    // The same machine object is handed to the sound factory, so the test can set the card's state
    // before a panel is built and read it afterwards.
    std::shared_ptr<FakeSoundControl::Machine> m_sound;
};

void TestMediaView2::initTestCase()
{
    // Must run before the link and the sound factory are set up, so that no other thread writes to
    // the test log from the start.
    keepOtherThreadsOffTheTestLog();
    m_sound = std::make_shared<FakeSoundControl::Machine>();
    // Installed before any panel exists, so every MediaView2 built afterwards talks to the shared
    // machine instead of a real device.
    SoundControl::setFactory(FakeSoundControl::factory(m_sound));
    m_link = new ClassroomLink;
    QVERIFY(m_link->connectToServer());
}

void TestMediaView2::cleanupTestCase()
{
    delete m_link;
    // Removes the factory only after the link is deleted, at the end of the run.
    SoundControl::setFactory(nullptr);
}

void TestMediaView2::init()
{
    // These globals are read by the panel when it is built and when it handles messages, so init
    // writes them before each test; the media port of 1 is not connected to any server in this
    // file.
    g_classType = 7;
    g_classId = "class5";
    g_lectId = "L1";
    g_mediaHost = "127.0.0.1";
    g_mediaPort = 1;
    *m_sound = FakeSoundControl::Machine();
    m_link->clear();
}

std::unique_ptr<MediaView2> TestMediaView2::makePanel(bool lecturer)
{
    // User type 0 is the lecturer and 1 a student; the user id decides whether a message is meant
    // for this side, for example L1 for the lecturer role.
    g_userType = lecturer ? 0 : 1;
    g_userId = lecturer ? "L1" : "S1";
    auto panel = std::make_unique<MediaView2>();
    // An interval of 0 lets each click through, whatever the time since the one before.
    panel->setClickInterval(0);
    return panel;
}

// Each row is a message that the panel must drop, together with the log text that the drop should
// produce; an empty warning means the drop happens without any warning of the panel's own.
void TestMediaView2::messagesThatAreRefused_data()
{
    QTest::addColumn<bool>("lecturer");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("third");
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<QString>("frId");
    QTest::addColumn<QString>("warning");
    // A first-reply request reaches the lecturer's own side, which does not answer it, and the row
    // checks only its warning.
    QTest::newRow("10 on the lecturer's side") << true << 10 << "L2" << QString() << QString() << QString() << "f1"
                                               << "RequestFirstReply ";
    QTest::newRow("10 without an id") << false << 10 << "L1" << QString() << QString() << QString() << QString()
                                      << "RequestFirstReply ";
    QTest::newRow("11 on the lecturer's side") << true << 11 << "L2" << QString() << QString() << QString() << "f1"
                                               << "RequestStopReply ";
    QTest::newRow("11 without a sender") << false << 11 << QString() << QString() << QString() << QString() << "f1"
                                         << "RequestStopReply ";
    // Type 12 rows have no warning, because a reply addressed to another lecturer, or arriving on
    // a student's side, is dropped silently.
    QTest::newRow("12 for another lecturer") << true << 12 << "S1"
                                             << "L2" << QString() << QString() << "f1" << QString();
    QTest::newRow("12 on a student's side") << false << 12 << "S2"
                                            << "S1" << QString() << QString() << "f1" << QString();
    QTest::newRow("13 on a student's side") << false << 13 << "S2"
                                            << "L1" << QString() << QString() << "f1"
                                            << "ResponseFRStop ";
    QTest::newRow("13 without an id") << true << 13 << "S1"
                                      << "L1" << QString() << QString() << QString() << "ResponseFRStop ";
    QTest::newRow("14 on the lecturer's side") << true << 14 << "L2" << QString() << "S1"
                                               << "s1" << QString() << "PullFRStart ";
    QTest::newRow("14 without a stream") << false << 14 << "L1" << QString() << "S2" << QString() << QString()
                                         << "PullFRStart ";
    QTest::newRow("15 without a third user")
        << false << 15 << "L1" << QString() << QString() << QString() << QString() << "PullFRStop ";
    QTest::newRow("15 on the lecturer's side")
        << true << 15 << "L2" << QString() << "S1" << QString() << QString() << "PullFRStop ";
    QTest::newRow("4 not for this lecturer")
        << true << 4 << "S1"
        << "L2" << QString() << QString() << QString() << "ResponsePushStreamFail ";
    QTest::newRow("7 on a student's side") << false << 7 << "S2"
                                           << "S1" << QString() << "s2" << QString() << "ResponsePushStreamId ";
    // Type 16 falls outside the types the panel handles, and the expected warning carries that
    // number.
    QTest::newRow("16") << true << 16 << "S1"
                        << "L1" << QString() << QString() << QString() << "the smmType unknown error! smmType: 16";
}

void TestMediaView2::messagesThatAreRefused()
{
    QFETCH(bool, lecturer);
    QFETCH(int, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, third);
    QFETCH(QString, streamId);
    QFETCH(QString, frId);
    QFETCH(QString, warning);
    std::unique_ptr<MediaView2> panel = makePanel(lecturer);
    // Records only the signals declared on PullPushMediaView, and each one is written as
    // name(arguments).
    SignalRecorder signalsOut(panel.get(), &PullPushMediaView::staticMetaObject);
    // Messages are counted from this point on, so anything logged while the panel was built is not
    // counted.
    MessageCollector messages;
    // Cleared after the panel is built, so anything the construction itself forwarded does not
    // count against the empty check below.
    m_link->clear();
    panel->readSocketMessageIn(message(type, from, to, third, streamId, frId));
    if (warning.isEmpty())
        QCOMPARE(messages.ownWarnings(), QStringList());
    else
        QCOMPARE(messages.count(warning), 1);
    // A refused message must leave no visible trace: no signal, no prompt, no forwarded line and
    // no sub picture.
    QVERIFY(signalsOut.emitted().isEmpty());
    QVERIFY(panel->firstReplyView()->isHidden());
    QVERIFY(m_link->forwards().isEmpty());
    QVERIFY(panel->videoView3()->subUserId().isEmpty());
}

// The lecturer asks for a first reply, a student answers, the lecturer's side pulls him, then lets him go.
void TestMediaView2::firstReplyRound()
{
    std::unique_ptr<MediaView2> panel = makePanel(true);
    // A type 7 message gives S1's push stream id, S1s, before the round starts; without it the
    // pull forwarded after S1 answers would have no stream to name.
    panel->readSocketMessageIn(message(7, "S1", "L1", QString(), "S1s"));
    QVERIFY(panel->pullStreamManager()->verifyUserStreamId("S1"));
    m_link->clear();

    panel->findChild<QPushButton *>("firstReply")->click();
    QVERIFY(panel->isFirstReplyRunning());
    QCOMPARE(m_link->forwards().size(), 1);
    // The click forwards exactly one line, and its command is the request of type 10 that carries
    // the new round's id.
    const StreamMediaMessage request = readForward(m_link->forwards().first());
    QCOMPARE(request.getSmmType(), 10u);
    const QString frId = request.getFrId();
    // The round id is expected to be 30 characters long, and every later message of the round must
    // carry the same id.
    QCOMPARE(frId.size(), 30);

    m_link->clear();
    // S1's answer (type 12) makes the lecturer's side tell the whole class, with 0 and the class
    // id as the line's target, to pull S1's stream S1s as a first reply of type 14.
    panel->readSocketMessageIn(message(12, "S1", "L1", QString(), QString(), frId));
    QCOMPARE(m_link->forwards(), QStringList { "11\t0\tclass5\t3$14$L1$S1$S1s$0$S1$\t0" });
    m_link->clear();
    // S1's stop response (type 13) is turned into a class-wide type 15, which names S1 as the
    // third user and leaves the stream empty.
    panel->readSocketMessageIn(message(13, "S1", "L1", QString(), QString(), frId));
    QCOMPARE(m_link->forwards(), QStringList { "11\t0\tclass5\t3$15$L1$$$0$S1$\t0" });

    m_link->clear();
    // Ending the round by the button's slot forwards a type 11 stop request.
    panel->firstReplyClickedIn();
    QVERIFY(!panel->isFirstReplyRunning());
    QCOMPARE(readForward(m_link->forwards().value(0)).getSmmType(), 11u);
}

// A student is asked, answers from the prompt, is pulled by the lecturer and let go.
void TestMediaView2::studentAnswersAndIsPulled()
{
    std::unique_ptr<MediaView2> panel = makePanel(false);
    FirstReplyView *prompt = panel->firstReplyView();
    // The request arrives from the lecturer with round id f1, which the student's answer must
    // echo.
    panel->readSocketMessageIn(message(10, "L1", QString(), QString(), QString(), "f1"));
    QVERIFY(prompt->isVisible());
    m_link->clear();
    QSignalSpy answers(prompt, &FirstReplyView::sendResponseFRStartOut);
    prompt->findChild<QPushButton *>("responseButton")->click();
    QCOMPARE(answers.size(), 1);
    QVERIFY(prompt->isHidden());
    // The answer goes only to the lecturer, with 1 and his user id as the line's target, and it is
    // a type 12 from S1 to L1 that carries f1.
    QCOMPARE(m_link->forwards(), QStringList { "11\t1\tL1\t3$12$S1$L1$$0$$f1\t0" });

    // The lecturer pulls him: his own video goes into the sub picture, twice is once.
    panel->readSocketMessageIn(message(0, "L1", QString(), QString(), "L1s"));
    panel->readSocketMessageIn(message(14, "L1", "S1", "S1", "S1s"));
    QVERIFY(panel->isPushShow());
    QCOMPARE(panel->videoView3()->subUserId(), QString("S1"));
    MessageCollector messages;
    // A second type 14 for the same student is logged once with the isPushShow state, and it
    // changes nothing.
    panel->readSocketMessageIn(message(14, "L1", "S1", "S1", "S1s"));
    QCOMPARE(messages.count("PullFRStart isPushShow:"), 1);
    // Type 15 that names S1 as the third user ends his own sub picture.
    panel->readSocketMessageIn(message(15, "L1", QString(), "S1"));
    QVERIFY(!panel->isPushShow());
    QVERIFY(panel->videoView3()->subUserId().isEmpty());
    // On stage again afterwards.
    panel->readSocketMessageIn(message(5, "L1", "S1", "S1", "S1s"));
    QVERIFY(panel->isPushShow());

    // The round ends: the prompt, shown again, closes; closing it by hand sends nothing.
    panel->readSocketMessageIn(message(11, "L1", QString(), QString(), QString(), "f1"));
    QVERIFY(prompt->isHidden());
    // The prompt is shown by hand so that the close button can be tested while no round is
    // running.
    prompt->show();
    m_link->clear();
    prompt->findChild<QPushButton *>("closeButton")->click();
    QVERIFY(prompt->isHidden());
    QCOMPARE(answers.size(), 1);
    QVERIFY(m_link->forwards().isEmpty());
}

void TestMediaView2::studentMessages()
{
    std::unique_ptr<MediaView2> panel = makePanel(false);
    SignalRecorder signalsOut(panel.get(), &PullPushMediaView::staticMetaObject);
    // The lecturer's main stream starts the class on the student's side, and class state 0 is the
    // running state in these checks.
    panel->readSocketMessageIn(message(0, "L1", QString(), QString(), "L1s"));
    QCOMPARE(panel->classState(), 0);
    QCOMPARE(panel->videoView3()->mainUserId(), QString("L1"));
    QCOMPARE(panel->pictureWidget(), static_cast<QWidget *>(panel->videoView3()));
    // A classmate's first reply is pulled by his push stream id as the sub stream.
    panel->readSocketMessageIn(message(14, "L1", "S2", "S2", "S2s"));
    QCOMPARE(panel->videoView3()->subUserId(), QString("S2"));
    QVERIFY(panel->pullStreamManager()->getPullUserState("S2"));
    panel->readSocketMessageIn(message(15, "L1", QString(), "S2"));
    QVERIFY(panel->videoView3()->subUserId().isEmpty());

    // Type 1 from the lecturer ends the class, sets class state 1 and emits a single tip.
    panel->readSocketMessageIn(message(1, "L1"));
    QCOMPARE(panel->classState(), 1);
    QCOMPARE(signalsOut.emitted(), QStringList { "messageBoxTipOut(老师已下课,5)" });
    // Only a lecturer lets a first reply go.
    MessageCollector messages;
    m_link->clear();
    panel->sendPullFRStopIn("S2");
    QCOMPARE(messages.count("isLect:"), 1);
    QVERIFY(m_link->forwards().isEmpty());
}

void TestMediaView2::participantsOnlineAreAsked()
{
    std::unique_ptr<MediaView2> panel = makePanel(true);
    SignalRecorder signalsOut(panel.get(), &PullPushMediaView::staticMetaObject);
    m_link->clear();
    // The lecturer's own id coming online is left alone, so only S1 gets a signal and a forwarded
    // line.
    panel->userOnline("S1");
    panel->userOnline("L1");
    QCOMPARE(signalsOut.emitted(), QStringList { "setCameraBtnStateOut(S1,false)" });
    // S1's camera button starts disabled, and S1 is sent a type 2 from L1 to him.
    QCOMPARE(m_link->forwards(), QStringList { "11\t1\tS1\t3$2$L1$S1$$0$$\t0" });
    MessageCollector messages;
    // Starting a first-reply prompt is refused on the lecturer's side: it is logged with isLect:
    // and the prompt stays hidden.
    panel->showFRStartIn();
    QCOMPARE(messages.count("isLect:"), 1);
    QVERIFY(panel->firstReplyView()->isHidden());
}

// The lecturer's own video moves to the strip when nobody is pulled by hand, and back when he pulls someone.
void TestMediaView2::stripAndPictureInPicture()
{
    std::unique_ptr<MediaView2> panel = makePanel(true);
    SignalRecorder signalsOut(panel.get(), &PullPushMediaView::staticMetaObject);
    // Tips and camera-button changes are not part of this check, so the recorder drops them.
    signalsOut.ignore({ "messageBoxTipOut", "onCameraBtnChangedOut" });
    // Pressing start puts the button into its starting text and the lecturer's own video into the
    // main picture of videoView3.
    panel->startOpenIn();
    QCOMPARE(signalsOut.emitted(), QStringList { "classesBeginOrEndOut(false,false,正在启动)" });
    QCOMPARE(panel->findChild<QPushButton *>("startOpen")->text(), QString("正在启动"));
    QCOMPARE(panel->videoView3()->mainUserId(), QString("L1"));
    QCOMPARE(panel->pictureWidget(), static_cast<QWidget *>(panel->videoView3()));

    // With no one pulled by hand, the panel switches to automatic video, and the lecturer moves
    // out of the main picture into the strip.
    panel->manualPullStreamNoneIn();
    QVERIFY(panel->isAutoVideo());
    QVERIFY(panel->videoView3()->mainUserId().isEmpty());
    // Starts at 9 so that the check proves the lookup overwrote it with L1's tile index, which is
    // 0.
    uint index = 9;
    QVERIFY(panel->videoView2()->selectUserIdHash("L1", index));
    QCOMPARE(index, 0u);
    QCOMPARE(panel->pictureWidget(), static_cast<QWidget *>(panel->videoView2()));

    panel->readSocketMessageIn(message(7, "S1", "L1", QString(), "S1s"));
    // S1's stream id is known from the type 7 message just before, so pulling him by hand is
    // accepted, ends automatic video and brings L1 back.
    panel->startPullStreamIn("S1");
    QVERIFY(!panel->isAutoVideo());
    QCOMPARE(panel->videoView3()->mainUserId(), QString("L1"));
    QVERIFY(!panel->videoView2()->containsUserId("L1"));
    QCOMPARE(panel->pictureWidget(), static_cast<QWidget *>(panel->videoView3()));

    // The end of the class; the push's end makes the button start it again.
    signalsOut.clear();
    // Push results are (finished, succeeded, message): first the push is running, then the button
    // is pressed to close it, then it finishes.
    panel->pushStreamResultIn(false, true, QString());
    panel->startOpenIn();
    panel->pushStreamResultIn(true, false, QString());
    QCOMPARE(signalsOut.emitted(),
        QStringList({ "classesBeginOrEndOut(false,true,点击下课)", "classesBeginOrEndOut(true,false,正在关闭)",
            "classesBeginOrEndOut(true,true,点击上课)" }));
    // After the push has finished, the class is ended (state 1) and the picture area no longer
    // holds videoView3.
    QCOMPARE(panel->classState(), 1);
    QVERIFY(panel->pictureWidget() != panel->videoView3());
}

void TestMediaView2::soundControls()
{
    // The card starts with the microphone muted and no readable speaker, and the panel is built
    // afterwards so that it starts from this state.
    m_sound->microphone.muted = true;
    m_sound->speaker.present = false;
    std::unique_ptr<MediaView2> panel = makePanel(false);
    // The built panel's style sheet uses the microphone-off image.
    QVERIFY(panel->styleSheet().contains("microOff2.png"));
    // Started at 60, unmuted first; a speaker that cannot be read is left as it is.
    QCOMPARE(m_sound->microphone.volume, 60);
    QVERIFY(!m_sound->microphone.muted);
    QVERIFY(panel->isMicOn());
    QVERIFY(!panel->isSpkOn());
    auto *micSlider = panel->findChild<QSlider *>("micSlider");
    // The slider shows the card's volume of 60 and tops out at 80.
    QCOMPARE(micSlider->value(), 60);
    QCOMPARE(micSlider->maximum(), 80);

    // Recording starts only now, so the tips emitted while the panel started up are not in the
    // list below.
    SignalRecorder signalsOut(panel.get(), &PullPushMediaView::staticMetaObject);
    micSlider->setValue(10);
    // Lowering the slider to 0 mutes the card and checks the microphone button.
    micSlider->setValue(0);
    QVERIFY(m_sound->microphone.muted);
    QVERIFY(panel->findChild<QPushButton *>("micBtn")->isChecked());
    // With the volume at 0 the button keeps the microphone muted.
    panel->openMicrophoneIn();
    QVERIFY(m_sound->microphone.muted);
    micSlider->setValue(40);
    // The speaker that cannot be read: muted by a click, and unmuted by the next one with a warning.
    panel->findChild<QSlider *>("spkSlider")->setValue(30);
    panel->openSpeakerIn();
    panel->openSpeakerIn();
    // The recorder holds every tip emitted since it started, from the slider moves and clicks
    // above, in the order they came; the numbers are passed through as the panel emits them.
    QCOMPARE(signalsOut.emitted(),
        QStringList({ "messageBoxTipOut(音量过小，可能影响通话质量,1065320319)",
            "messageBoxTipOut(当前已静音,1065320319)", "messageBoxTipOut(当前已静音,1065320319)",
            "messageBoxTipOut(音量正常,1)", "messageBoxTipOut(音量正常,1)", "messageBoxTipOut(当前已静音,1065320319)",
            "messageBoxTipOut(扬声器设备异常,1065320319)" }));
    // Moving the slider back to 40 unmuted the microphone and set the card's volume to 40.
    QVERIFY(!m_sound->microphone.muted);
    QCOMPARE(m_sound->microphone.volume, 40);
}

// Full screen before the class shows the default picture there; the class's video moves in when it starts, and
// back into the panel when the frame closes.
void TestMediaView2::fullScreen()
{
    std::unique_ptr<MediaView2> panel = makePanel(true);
    // The widget in the panel's picture area before full screen, which the frame must leave in
    // place while the class has not started.
    QWidget *areaPicture = panel->pictureWidget();
    panel->findChild<QPushButton *>("fullScreen")->click();
    QVERIFY(panel->fullTitle()->isVisible());
    QWidget *fullPicture = panel->videoViewFull()->hostedWidget();
    // Before the class the frame hosts a picture of its own, not the panel's area widget.
    QVERIFY(fullPicture && fullPicture != areaPicture);
    QCOMPARE(panel->pictureWidget(), areaPicture);

    panel->startOpenIn();
    // Starting the class hands videoView3 itself to the full-screen frame and hides the frame's
    // own picture.
    QCOMPARE(panel->videoViewFull()->hostedWidget(), static_cast<QWidget *>(panel->videoView3()));
    QVERIFY(panel->videoView3()->isVisible());
    QVERIFY(fullPicture->isHidden());
    QCOMPARE(panel->pictureWidget(), areaPicture);

    // Closing the title bar empties the frame and gives videoView3 back to the panel as its child
    // and as the picture area.
    emit panel->fullTitle()->signalClose();
    QVERIFY(!panel->videoViewFull()->hostedWidget());
    QCOMPARE(panel->pictureWidget(), static_cast<QWidget *>(panel->videoView3()));
    QCOMPARE(panel->videoView3()->parentWidget(), panel.get());
}

QTEST_MAIN(TestMediaView2)
#include "tst_mediaview2.moc"
