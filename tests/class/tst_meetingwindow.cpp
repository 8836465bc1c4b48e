/*
 * Tests the teacher class window in meeting mode and the school window, and how each wires its
 * media panel, device panel, title, tip bar and menu. Every test builds a fresh window from
 * globals that init resets. The fake device catalog and the connected ClassroomLink come from
 * initTestCase and are shared by all tests, so they must exist before any window is constructed.
 * Tests drive a window through lines from the link's server, user-manager signals or direct panel
 * calls. They then check the panel state, the widget text and the lines the client sent.
 */
#include "platform/devicecatalog/fakedevicecatalog.h"
#include "tests/support/classroomlink.h"
#include "tests/support/messagecollector.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/class/schoolclassview.h"
#include "vrek/container/userinfohash.h"
#include "vrek/course/centerview.h"
#include "vrek/mainmenu/menuview.h"
#include "vrek/media/panels/mediaview3.h"
#include "vrek/media/control/mediaviewinterface.h"
#include "vrek/media/control/pullstreammanager.h"
#include "vrek/media/panels/videoview3.h"
#include "vrek/profession/teacherclassview.h"
#include "vrek/socketclientmanager.h"
#include "vrek/userinfo/userinfomanager.h"
#include "vrek/userinfo/userinfoview.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/settingconfig.h"
#include "vrek/viewui/devicesetmini.h"
#include "vrek/viewui/menubutton.h"
#include "vrek/viewui/tipwidget.h"
#include "vrek/window/titleview.h"

#include <QStackedWidget>
#include <QtTest>

namespace {
// A leading field, a tab, then a JSON array of three users with ids H, S1 and P1; tests wait for
// P1 to appear in g_userInfoHash to know the line has been processed.
const char *const participants = R"(3	[{"userId":"H","userName":"王老师","userType":"0"},)"
                                 R"({"userId":"S1","userName":"李小明","userType":"1"},)"
                                 R"({"userId":"P1","userName":"张小红","userType":"1"}])";

// Yields null when the window has no media view or one of another type; callers that dereference
// it rely on the meeting class type that init sets.
MediaView3 *meetingPanel(TeacherClassView &view)
{
    return dynamic_cast<MediaView3 *>(view.mediaView());
}

// Copies the user's entry out of the global hash into a local UserInfo, so callers first wait
// until that user is in the hash.
int cameraState(const QString &userId)
{
    UserInfo userInfo;
    g_userInfoHash.selectUserInfo(userId, userInfo);
    return userInfo.getCameraState();
}
} // namespace

// The meeting window builds the meeting panel in its courseware area and the device panel, and connects them to
// the participant list, the menu bar, the tip bar and the classroom connection.
class TestMeetingWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void meetingPanelTakesTheCourseArea();
    void cameraButtonsOfTheHostOnly_data();
    void cameraButtonsOfTheHostOnly();
    void menuStartsTheMeeting();
    void tipsReachTheTipBar();
    void lecturerLeavingOrConnectionLostStopsThePulls();
    void deviceQuestionsAnswered();
    void noMeetingNoPanels();
    void schoolWindowHandsItsPanelsPush_data();
    void schoolWindowHandsItsPanelsPush();

private:
    TempWorkDir *m_work = nullptr;
    ClassroomLink *m_link = nullptr;
    UserInfoManager *m_users = nullptr;
    // Shared with the factory handed to DeviceCatalog, and kept here so the fake machine outlives
    // every window built during the run.
    std::shared_ptr<FakeDeviceCatalog::Machine> m_machine;
};

void TestMeetingWindow::initTestCase()
{
    keepOtherThreadsOffTheTestLog();
    m_work = new TempWorkDir;
    SettingConfig::getSetting();
    m_machine = std::make_shared<FakeDeviceCatalog::Machine>();
    m_machine->inputs = { FakeDeviceCatalog::audio("USB Mic") };
    m_machine->cameras = { FakeDeviceCatalog::camera("USB Cam") };
    // Installed before any window exists, so every device panel in these tests sees exactly one
    // microphone and one camera.
    DeviceCatalog::setFactory(FakeDeviceCatalog::factory(m_machine));
    m_link = new ClassroomLink;
    // A failed connection aborts the whole test case, because every test relies on this link.
    QVERIFY(m_link->connectToServer());
    m_users = m_link->users();
}

void TestMeetingWindow::cleanupTestCase()
{
    delete m_link;
    // The factory is cleared after the link is gone and before the work directory is removed.
    DeviceCatalog::setFactory(nullptr);
    delete m_work;
}

// Each test overrides these globals before constructing its window, because the window reads them
// while it is being built.
void TestMeetingWindow::init()
{
    g_userInfoHash.clear();
    g_userId = "S1";
    g_userType = 3;
    g_lectId = "H";
    g_classType = 5;
    g_classId = "class3104";
    g_webrtcHost = "127.0.0.1";
    g_webrtcPort = 1;
    // Cleared so that meetingPanelTakesTheCourseArea can see the host and port copied from the
    // WebRTC values set above.
    g_mediaHost.clear();
    g_mediaPort = 0;
    // Empties both the record of sent lines and the server's received lines, so that sent() and
    // waitForLine only see this test's traffic.
    m_link->clear();
    m_link->server().clearLines();
}

void TestMeetingWindow::meetingPanelTakesTheCourseArea()
{
    TeacherClassView view;
    MediaView3 *panel = meetingPanel(view);
    QVERIFY(panel);
    // On the courseware area's meeting page, which a meeting starts on.
    QStackedWidget *pages = view.centerView()->pageStackedWidget();
    QCOMPARE(panel->parentWidget(), pages->widget(CenterView::PageConference));
    QCOMPARE(pages->currentIndex(), int(CenterView::PageConference));
    QCOMPARE(g_mediaHost, QString("127.0.0.1"));
    QCOMPARE(g_mediaPort, quint16(1));
    QVERIFY(m_link->sent().contains("18\tS1\t\t3"));

    QVERIFY(view.deviceSetMini());
    QCOMPARE(view.deviceSetMini()->pushStreamInterface(), panel->getPushStreamInterface());
    QCOMPARE(view.deviceTitle()->title(), QString("设备检测"));
    QCOMPARE(view.deviceTitle()->titleFlags(), 70);
    QVERIFY(view.deviceTitle()->isHidden());
}

void TestMeetingWindow::cameraButtonsOfTheHostOnly_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("state");
    // In both rows, P1's camera state is checked only after P1's stream id has been registered by
    // the pull manager.
    QTest::newRow("host") << 2 << 3;
    QTest::newRow("participant") << 3 << 0;
}

void TestMeetingWindow::cameraButtonsOfTheHostOnly()
{
    QFETCH(int, userType);
    QFETCH(int, state);
    g_userType = userType;
    // Acting as host requires the local id to match g_lectId, which is H.
    g_userId = userType == 2 ? "H" : "S1";
    TeacherClassView view;
    m_link->server().sendLine(participants);
    // The stream line is sent only after the list is in, so that it refers to a known user.
    QTRY_VERIFY(g_userInfoHash.containsUserInfo("P1"));
    m_link->server().sendLine("18\tP1\tP1s\t1");
    QTRY_VERIFY(meetingPanel(view)->pullStreamManager()->verifyUserStreamId("P1"));
    QCOMPARE(cameraState("P1"), state);
}

void TestMeetingWindow::menuStartsTheMeeting()
{
    g_userType = 2;
    g_userId = "H";
    TeacherClassView view;
    auto *start = view.menuView()->findChild<MenuButton *>("startButton");
    QVERIFY(start->isVisibleTo(view.menuView()));
    start->click();
    MediaView3 *panel = meetingPanel(view);
    QCOMPARE(panel->classState(), 0);
    QCOMPARE(panel->videoView3()->mainUserId(), QString("H"));
    QCOMPARE(start->buttonText(), QString("结束会议"));
    // While the push to the unreachable media port is pending, the button shows the end text but
    // cannot be pressed.
    QVERIFY(!start->isEnabled());
    // The push to a server that is not there fails: the meeting ends and can be started again.
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);
    QCOMPARE(start->buttonText(), QString("开始会议"));
    QCOMPARE(panel->classState(), 1);
}

void TestMeetingWindow::tipsReachTheTipBar()
{
    TeacherClassView view;
    // Called directly instead of through a real pull, which is enough to check that the panel's
    // tip is routed to the window's tip bar.
    meetingPanel(view)->pullStreamResultIn(true, true, "H", QString());
    QCOMPARE(view.tipWidget()->text(), QString("参会成功"));
}

void TestMeetingWindow::lecturerLeavingOrConnectionLostStopsThePulls()
{
    TeacherClassView view;
    MediaView3 *panel = meetingPanel(view);
    m_link->server().sendLine("11\t0\t3$0$H$$Hs$0$$");
    QTRY_COMPARE(panel->classState(), 0);
    // The first half ends the meeting through the lecturer going offline, and the second half
    // repeats the same start but ends it through the client losing its connection.
    emit m_users->signalLectIdOffline("H");
    QCOMPARE(panel->classState(), 1);
    QVERIFY(!panel->pullStreamManager()->getPullUserState("H"));

    m_link->server().sendLine("11\t0\t3$0$H$$Hs$0$$");
    QTRY_COMPARE(panel->classState(), 0);
    view.clientOffline();
    QCOMPARE(panel->classState(), 1);
}

void TestMeetingWindow::deviceQuestionsAnswered()
{
    TeacherClassView view;
    // The lecturer shows up in the first list: he is told the devices.
    m_link->server().sendLine(participants);
    // waitForLine takes a prefix and returns the whole line, so the trailing fields are compared
    // exactly.
    QCOMPARE(m_link->server().waitForLine("11\t1\tH\t4$"), QString("11\t1\tH\t4$1$S1$1$1\t0"));
    // And asked again, answered again.
    m_link->server().sendLine("11\t0\t4$0$H$1$1");
    QCOMPARE(m_link->server().waitForLine("11\t1\tH\t4$"), QString("11\t1\tH\t4$1$S1$1$1\t0"));
}

void TestMeetingWindow::noMeetingNoPanels()
{
    // The teacher window rejects class type 4, logging exactly one message and building neither
    // panel, while the school window below accepts the same type.
    g_classType = 4;
    MessageCollector messages;
    TeacherClassView view;
    QCOMPARE(messages.count("classType unknown error! classType: 4"), 1);
    QVERIFY(!view.mediaView());
    QVERIFY(!view.deviceSetMini());
    QVERIFY(view.centerView()
                ->pageStackedWidget()
                ->widget(CenterView::PageConference)
                ->findChildren<QWidget *>()
                .isEmpty());
    // A school window without a media panel has no device panel either.
    g_userType = 1;
    // Type 9 gives the school window no media panel, unlike types 4 and 6 in
    // schoolWindowHandsItsPanelsPush.
    g_classType = 9;
    SchoolClassView school;
    QVERIFY(!school.mediaView());
    QVERIFY(!school.deviceSetMini());
}

void TestMeetingWindow::schoolWindowHandsItsPanelsPush_data()
{
    QTest::addColumn<int>("classType");
    QTest::newRow("WebRTC lesson") << 4;
    QTest::newRow("RTMP lesson") << 6;
}

void TestMeetingWindow::schoolWindowHandsItsPanelsPush()
{
    QFETCH(int, classType);
    g_userType = 1;
    g_classType = classType;
    SchoolClassView school;
    QVERIFY(school.mediaView());
    QVERIFY(school.deviceSetMini());
    // The device panel pushes through the same interface as the media panel, so device tests run
    // on the stream that is actually sent.
    QCOMPARE(school.deviceSetMini()->pushStreamInterface(), school.mediaView()->getPushStreamInterface());
    QCOMPARE(school.deviceTitle()->title(), QString("设备检测"));
    QVERIFY(school.deviceTitle()->isHidden());
}

QTEST_MAIN(TestMeetingWindow)
#include "tst_meetingwindow.moc"
