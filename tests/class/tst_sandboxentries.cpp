/*
 * Enters each kind of lesson in the sandbox twice from the course list and leaves through the exit
 * dialog each time. A fake device catalog supplies one microphone and one camera. Each data row
 * sets the lesson type, the stage the application must reach, the media panel kind and the
 * dialog's text. panelOf classifies the open window's panel by casts, and the sandbox must report
 * no joined lesson before the next entry.
 */
#include "platform/devicecatalog/fakedevicecatalog.h"
#include "sandbox/classroomsandbox.h"
#include "tests/support/sandboxclient.h"
#include "tests/support/threadlog.h"
#include "vrek/class/classinfowidget.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/class/schoolclassview.h"
#include "vrek/media/panels/mediaview.h"
#include "vrek/media/panels/mediaview3.h"
#include "vrek/media/panels/mediaviewwebrtc.h"
#include "vrek/profession/teacherclassview.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/viewui/logoutview.h"
#include "vrek/window/titleview.h"

#include <QPushButton>
#include <QtTest>

namespace {
// Generous, because each wait covers signing in, entering or leaving a lesson.
constexpr int waitMs = 60000;

// The kind of media panel the open class window holds: "webrtc", "rtmp", "meeting", or empty.
QString panelOf(QWidget *view)
{
    // Stays null for any other window, so every cast fails and the result is empty.
    MediaViewInterface *media = nullptr;
    if (auto *school = qobject_cast<SchoolClassView *>(view))
        media = school->mediaView();
    else if (auto *teacher = qobject_cast<TeacherClassView *>(view))
        media = teacher->mediaView();
    // The first cast that succeeds decides the name, so the order of these checks matters.
    if (dynamic_cast<MediaViewWebrtc *>(media))
        return "webrtc";
    if (dynamic_cast<MediaView *>(media))
        return "rtmp";
    if (dynamic_cast<MediaView3 *>(media))
        return "meeting";
    return QString();
}

} // namespace

// Every kind of lesson the sandbox holds, from the course list in, out through the leave dialog and in again.
class TestSandboxEntries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void enterLeaveEnterAgain_data();
    void enterLeaveEnterAgain();

private:
    SandboxClient *m_client = nullptr;
};

void TestSandboxEntries::initTestCase()
{
    keepOtherThreadsOffTheTestLog();
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
    m_client->keepClassroomQuiet();
    // Shared with the factory, so it lives as long as the catalog may create devices from it.
    auto machine = std::make_shared<FakeDeviceCatalog::Machine>();
    machine->inputs = { FakeDeviceCatalog::audio("USB Mic") };
    machine->cameras = { FakeDeviceCatalog::camera("USB Cam") };
    DeviceCatalog::setFactory(FakeDeviceCatalog::factory(machine));
}

void TestSandboxEntries::cleanupTestCase()
{
    // The factory is reset before the client is deleted.
    DeviceCatalog::setFactory(nullptr);
    delete m_client;
}

void TestSandboxEntries::enterLeaveEnterAgain_data()
{
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("leaveText");
    // Lesson types 4 and 6 open the school-class stage; type 5 opens the teacher-class stage. Each
    // has its own expected leave text.
    QTest::newRow("WebRTC lesson") << 4 << int(ZephApplication::StageSchoolClass) << "webrtc"
                                   << "确定退出课堂吗?";
    QTest::newRow("RTMP lesson") << 6 << int(ZephApplication::StageSchoolClass) << "rtmp"
                                 << "确定退出会议吗?";
    QTest::newRow("meeting") << 5 << int(ZephApplication::StageTeacherClass) << "meeting"
                             << "确定退出会议吗?";
}

void TestSandboxEntries::enterLeaveEnterAgain()
{
    QFETCH(int, lessonType);
    QFETCH(int, stage);
    QFETCH(QString, panel);
    QFETCH(QString, leaveText);
    const QString title = m_client->sandbox()->firstLessonOfType(lessonType).title;
    // firstLessonOfType gives an empty title when the sandbox holds no lesson of that type.
    QVERIFY2(!title.isEmpty(), "the sandbox holds a lesson of the type");

    ZephApplication application;
    QVERIFY(application.run());
    SandboxClient::signIn(application, m_client->sandbox()->account());
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), waitMs);
    // The second pass checks that a lesson can be entered again after leaving it.
    for (int entry = 0; entry < 2; ++entry) {
        // The card is looked up again on every try, and the course list must be enabled before the
        // click.
        QTRY_VERIFY_WITH_TIMEOUT(SandboxClient::courseCard(application, title) && application.classManagerView()->isEnabled(), waitMs);
        QTest::mouseClick(SandboxClient::courseCard(application, title)->findChild<QPushButton *>("enterPushButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(application.stage(), stage, waitMs);
        QCOMPARE(g_classType, lessonType);
        QWidget *view = application.classWindow()->centerWidget();
        QVERIFY(view);
        QCOMPARE(panelOf(view), panel);
        QVERIFY(view->isEnabled());

        QTest::mouseClick(application.classWindow()->findChild<QPushButton *>("exitButton"), Qt::LeftButton);
        LogoutView *leave = SandboxClient::leaveDialogOf(view);
        QTRY_VERIFY_WITH_TIMEOUT(leave->window()->isVisible(), waitMs);
        QCOMPARE(leave->text(), leaveText);
        // Opening the dialog does not leave the lesson; only its own exit button does.
        QCOMPARE(application.stage(), stage);
        QTest::mouseClick(leave->findChild<QPushButton *>("exitButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), waitMs);
        // The sandbox must also have dropped the joined lesson, or the second entry would start
        // from a lesson already joined.
        QTRY_VERIFY_WITH_TIMEOUT(m_client->sandbox()->joinedLesson().title.isEmpty(), waitMs);
    }
}

QTEST_MAIN(TestSandboxEntries)
#include "tst_sandboxentries.moc"
