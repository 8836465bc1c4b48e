/*
 * Tests the course-list window. The stored "DeviceSet/initial" setting, written before the
 * window's initial() and show(), decides whether the window opens held on the device check with
 * its left tab column disabled, or opens on the courses. initTestCase installs fake device
 * catalog, sound control and system info factories once, so the device check runs without
 * hardware. The network engine thread and a temporary working directory live for the whole run.
 * Tests that count requests create a ReviewHttp, whose server counts requests per path, and call
 * waitForAnswers before every count, so each comparison sees a settled number.
 */
#include "platform/devicecatalog/fakedevicecatalog.h"
#include "platform/soundcontrol/fakesoundcontrol.h"
#include "platform/systeminfo/fakesysteminfo.h"
#include "tests/class/reviewtestsupport.h"
#include "tests/support/namedchild.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/class/devicesetview.h"
#include "vrek/class/homeworkwidget.h"
#include "vrek/class/selectclassview.h"
#include "vrek/class/videobackview.h"
#include "vrek/userinfo/bindtipview.h"
#include "vrek/utils/settingconfig.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {
// Paths whose request counts the tests read from the review server; a count grows only once a
// request for that path has reached it.
const QByteArray coursePath = "/mobile/httpGetAttendCourseList";
const QByteArray reviewPath = "/mobile/courseReview";
const QByteArray homeworkPath = "/homework/pc_s_course_list.html";
} // namespace

// The course-list window: a first run is held on the device check until it is finished; each tab shows its page,
// and only the live courses, the recorded lessons and the personal centre are filled again on every switch.
class TestClassManagerView : public QObject
{
    Q_OBJECT
private slots:
    // Runs before any test builds a window, so every window the tests build sees the fakes and the
    // settings installed here.
    void initTestCase();
    void cleanupTestCase();
    void firstRunIsHeldOnTheDeviceCheck_data();
    void firstRunIsHeldOnTheDeviceCheck();
    void laterRunOpensOnTheCourses();
    void finishingTheFirstCheckReloadsTheCourses();
    void tabsAndWhatTheyReload();

private:
    // Polls the shared client manager until nothing is pending. A timeout aborts the whole run
    // through qFatal, because a count read with requests still in flight would be wrong.
    static void waitForAnswers();

    // Owned by the test object and deleted in cleanupTestCase, before the network engine, in the
    // reverse of the order they were made.
    TempWorkDir *m_work = nullptr;
    NetworkEngineThread *m_network = nullptr;
};

void TestClassManagerView::initTestCase()
{
    // The network engine logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // A student: the course pages and the recorded lessons have their tabs.
    g_userType = 1;
    m_network = new NetworkEngineThread;
    m_work = new TempWorkDir;
    // Runs after the temporary working directory exists, so the settings are first touched inside
    // it.
    SettingConfig::getSetting();
    // Each fake gets its own default Machine.
    DeviceCatalog::setFactory(FakeDeviceCatalog::factory(std::make_shared<FakeDeviceCatalog::Machine>()));
    SoundControl::setFactory(FakeSoundControl::factory(std::make_shared<FakeSoundControl::Machine>()));
    SystemInfo::setFactory(FakeSystemInfo::factory(std::make_shared<FakeSystemInfo::Machine>()));
}

void TestClassManagerView::cleanupTestCase()
{
    // Empty factories undo the fakes installed in initTestCase.
    DeviceCatalog::setFactory({});
    SoundControl::setFactory({});
    SystemInfo::setFactory({});
    delete m_work;
    delete m_network;
}

// Both an empty value and "0" hold the window on the check; "1", used by the next test, opens on
// the courses instead.
void TestClassManagerView::firstRunIsHeldOnTheDeviceCheck_data()
{
    QTest::addColumn<QString>("initial");
    QTest::newRow("never checked") << QString();
    QTest::newRow("another value") << "0";
}

void TestClassManagerView::firstRunIsHeldOnTheDeviceCheck()
{
    QFETCH(QString, initial);
    // Written before the window is built and initial() runs, since the first page depends on it.
    SettingConfig::getSetting().setValue("DeviceSet/initial", initial);
    ClassManagerView window;
    window.initial();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The Page enum is cast to int to compare it with the stack's index.
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::DevicePage));
    QVERIFY(window.deviceButton()->isChecked());
    QVERIFY(!window.leftWidget()->isEnabled());
    DeviceSetView *check = window.deviceSetView();
    QVERIFY(check->isVisible());
    // A first run opens the check's inner stack at index 0; a later run opens it at index 1.
    QCOMPARE(check->findChild<QStackedWidget *>("mainStackedWidget")->currentIndex(), 0);

    // Through the steps to "检测完成".
    for (const char *name : { "okButton_0", "okButton_1", "okButton_2", "okButton_3", "okButton_4" })
        QTest::mouseClick(check->findChild<QPushButton *>(name), Qt::LeftButton);
    // Walking every step is not enough: the tab column stays disabled until the last step's
    // cancelButton_5 is clicked.
    QVERIFY(!window.leftWidget()->isEnabled());
    QTest::mouseClick(check->findChild<QPushButton *>("cancelButton_5"), Qt::LeftButton);
    QVERIFY(window.leftWidget()->isEnabled());
    QVERIFY(window.classButton()->isChecked());
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::ClassPage));
    QVERIFY(!check->isVisible());
    // Once finished, the check stores "1", so the next run opens on the courses.
    QCOMPARE(SettingConfig::getSetting().getValue("DeviceSet/initial"), QString("1"));
}

void TestClassManagerView::laterRunOpensOnTheCourses()
{
    SettingConfig::getSetting().setValue("DeviceSet/initial", "1");
    ClassManagerView window;
    window.initial();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::ClassPage));
    QVERIFY(window.leftWidget()->isEnabled());
    for (QPushButton *button : { window.classButton(), window.playButton(), window.homeworkButton(),
             window.personButton(), window.deviceButton() })
        QVERIFY(button->isVisible());
    QCOMPARE(window.deviceButton()->accessibleName(), QString("设备检测"));
    QTest::mouseClick(window.deviceButton(), Qt::LeftButton);
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::DevicePage));
    // The check opens on its steps now.
    QCOMPARE(window.deviceSetView()->findChild<QStackedWidget *>("mainStackedWidget")->currentIndex(), 1);
    // Finishing it leads back to the courses.
    QTest::mouseClick(window.deviceSetView()->findChild<QPushButton *>("okButton_1"), Qt::LeftButton);
    // Sets the left choice and emits signalTestFinish directly instead of clicking through the
    // remaining steps; that is enough to return to the course page.
    window.deviceSetView()->findChild<QPushButton *>("systemLeftButton")->setChecked(true);
    emit window.deviceSetView()->signalTestFinish();
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::ClassPage));
}

void TestClassManagerView::finishingTheFirstCheckReloadsTheCourses()
{
    // The review server lives only for this test, so its counts start at zero.
    ReviewHttp http;
    SettingConfig::getSetting().setValue("DeviceSet/initial", "");
    ClassManagerView window;
    window.initial();
    window.show();
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::DevicePage));
    QVERIFY(!window.leftWidget()->isEnabled());
    // Draining first makes the zero meaningful: a course request sent while the check was held
    // would already have been counted.
    waitForAnswers();
    QCOMPARE(http.server.requestCount(coursePath), 0);
    emit window.deviceSetView()->signalTestFinish();
    QVERIFY(window.leftWidget()->isEnabled());
    QVERIFY(window.classButton()->isChecked());
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::ClassPage));
    waitForAnswers();
    // Finishing the check sends exactly one course-list request.
    QCOMPARE(http.server.requestCount(coursePath), 1);
}

void TestClassManagerView::waitForAnswers()
{
    // Once every request is answered, each has reached the server.
    if (!QTest::qWaitFor([] { return g_httpClientManager->pendingCount() == 0; }, 10000))
        qFatal("a request was not answered");
}

// Starting on the course page with no course request, leaving it and coming back raises the course
// count. Step 1 takes it to 1, step 4 to 2 and step 8 to 3. The recorded-lesson count rises on the
// play page, to 1 at step 0 and 2 at step 9. Device, homework and personal-centre clicks leave
// both counts as they were.
void TestClassManagerView::tabsAndWhatTheyReload()
{
    ReviewHttp http;
    FakeHttpServer::Reply page;
    // The homework page is served as HTML by the review server, so its request is counted like the
    // others.
    page.body = "<html><body>homework</body></html>";
    page.contentType = "text/html";
    http.server.setReply(homeworkPath, page);
    // The web host and port point the homework page at the local server.
    g_webHost = "127.0.0.1";
    g_webPort = QString::number(http.server.port());
    // Read back from the personal centre's nameLabel after the loop.
    g_userName = QStringLiteral("李小明");
    SettingConfig::getSetting().setValue("DeviceSet/initial", "1");
    ClassManagerView window;
    window.initial();
    window.show();
    const struct
    {
        QPushButton *button;
        ClassManagerView::Page page;
        QWidget *view;
        // Cumulative totals, compared after each click once requests are drained.
        int courses; // course-list requests so far
        int reviews; // recorded-lesson requests so far
    } steps[] = {
        { window.playButton(), ClassManagerView::PlayPage, window.videobackView(), 0, 1 },
        { window.classButton(), ClassManagerView::ClassPage, window.selectClassView(), 1, 1 },
        { window.deviceButton(), ClassManagerView::DevicePage, window.deviceSetView(), 1, 1 },
        { window.homeworkButton(), ClassManagerView::HomeworkPage, window.homeworkWidget(), 1, 1 },
        { window.classButton(), ClassManagerView::ClassPage, window.selectClassView(), 2, 1 },
        { window.personButton(), ClassManagerView::PersonPage, window.bindTipView(), 2, 1 },
        { window.homeworkButton(), ClassManagerView::HomeworkPage, window.homeworkWidget(), 2, 1 },
        { window.deviceButton(), ClassManagerView::DevicePage, window.deviceSetView(), 2, 1 },
        { window.classButton(), ClassManagerView::ClassPage, window.selectClassView(), 3, 1 },
        { window.playButton(), ClassManagerView::PlayPage, window.videobackView(), 3, 2 },
    };
    waitForAnswers();
    // Opening on the course page sends no course-list request by itself; the first comes when the
    // tab is chosen again.
    QCOMPARE(http.server.requestCount(coursePath), 0);
    int step = 0;
    for (const auto &to : steps) {
        // A label made of the button's object name and the step index, shown when a check inside
        // the loop fails.
        const QByteArray name = to.button->objectName().toLatin1() + " step " + QByteArray::number(step++);
        QTest::mouseClick(to.button, Qt::LeftButton);
        QVERIFY2(to.button->isChecked(), name.constData());
        QCOMPARE(window.stackedWidget()->currentIndex(), int(to.page));
        QVERIFY2(to.view->isVisible(), name.constData());
        waitForAnswers();
        QVERIFY2(http.server.requestCount(coursePath) == to.courses, name.constData());
        QVERIFY2(http.server.requestCount(reviewPath) == to.reviews, name.constData());
    }
    // The homework page was loaded on its first show only.
    QCOMPARE(http.server.requestCount(homeworkPath), 1);
    // The loaded address is the homework widget's own page URL.
    QCOMPARE(window.homeworkWidget()->homeworkUrl(), HomeworkWidget::pageUrl());
    // The personal centre was filled when it was chosen.
    QCOMPARE(namedChild<QLabel>(*window.bindTipView(), "nameLabel")->text(), QString("李小明"));
}

QTEST_MAIN(TestClassManagerView)
#include "tst_classmanagerview.moc"
