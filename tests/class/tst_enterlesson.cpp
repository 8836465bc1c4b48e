/*
 * Runs the real client against the sandboxed school service and classroom server, and checks what
 * it sends and records on the way into a lesson. One test signs in, lets the course list answer
 * that the session is over, and waits for the relogin window; the other signs in, checks the
 * cards, enters the first lesson and follows the login, join and heartbeat lines and the log file.
 * Both tests share the global socket manager and user globals, so cleanup() disconnects the
 * manager and resets g_userType between them.
 */
#include "sandbox/classroomsandbox.h"
#include "tests/support/fakeclassroomserver.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/sandboxclient.h"
#include "tests/support/threadlog.h"
#include "vrek/class/classinfowidget.h"
#include "vrek/class/classlistwidget.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/class/selectclassview.h"
#include "vrek/logfilemanager.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/window/titleview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

// From sign-in to the classroom: the running client against the sandboxed school service, with its log file.
class TestEnterLesson : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void expiredSessionOnTheCourseListStartsTheRelogin();
    void signInListEnterAndStayOnline();

private:
    void signIn(ZephApplication &application);

    SandboxClient *m_client = nullptr;
    ClassroomSandbox *m_sandbox = nullptr;
};

void TestEnterLesson::initTestCase()
{
    // The program's engines and connections log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
    m_sandbox = m_client->sandbox();
    // The log file name is fixed once for the whole run, and the second test opens the file by
    // this same global name.
    g_logFileName = LogFileManager::fileNameFor(QDateTime::currentDateTime());
}

void TestEnterLesson::cleanupTestCase()
{
    delete m_client;
}

void TestEnterLesson::cleanup()
{
    // Tests that reach a classroom leave the shared socket manager connected; disconnecting here
    // lets the next test start offline.
    if (g_socketClientManager->isConnected()) {
        g_socketClientManager->slotDisconnectFromServer();
        QTRY_VERIFY(!g_socketClientManager->isConnected());
    }
    g_userType = 1;
}

// A failed QVERIFY or QTRY check in this helper returns only from the helper, so each caller
// checks QTest::currentTestFailed() before going on.
void TestEnterLesson::signIn(ZephApplication &application)
{
    QVERIFY(application.run());
    SandboxClient::signIn(application, m_sandbox->account());
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), 10000);
}

void TestEnterLesson::expiredSessionOnTheCourseListStartsTheRelogin()
{
    ZephApplication application;
    signIn(application);
    if (QTest::currentTestFailed())
        return;
    SelectClassView *courses = application.ensureCourseList()->selectClassView();
    QTRY_COMPARE_WITH_TIMEOUT(courses->pages().first()->cards().size(), m_sandbox->lessons().size(), 10000);
    QTRY_VERIFY(courses->tabWidget()->isEnabled());
    // The course list endpoint is made to answer with loginStatus "1" and no courses.
    const QByteArray path = "/mobile/httpGetAttendCourseList";
    m_sandbox->http()->setJson(path, R"({"loginStatus":"1","requestStatus":"success","requestBody":[]})");
    // Switching to the second tab makes that page load and so get the canned reply; the relogin
    // window opens while the tabs stay usable and the page is left in the NetError state.
    courses->tabWidget()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(application.reloginWindow()->isVisible(), 10000);
    QVERIFY(courses->tabWidget()->isEnabled());
    QCOMPARE(courses->pages().at(1)->loadState(), int(ClassListWidget::NetError));
    // The handler goes back to the sandbox's own course lists, picked by the lessonType and
    // pageIndex form fields, so later tests see real pages again.
    m_sandbox->http()->setHandler(path, [this](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply;
        reply.body = m_sandbox->courseListReply(request.form.value("lessonType"), request.form.value("pageIndex"));
        return reply;
    });
}

void TestEnterLesson::signInListEnterAndStayOnline()
{
    LogFileManager log;
    ZephApplication application;
    signIn(application);
    if (QTest::currentTestFailed())
        return;
    const ClassroomSandbox::Account account = m_sandbox->account();

    // The course list shows the student's lessons: the first open now, the second opening an hour before its start.
    SelectClassView *courses = application.ensureCourseList()->selectClassView();
    QCOMPARE(courses->tabWidget()->count(), 3);
    ClassListWidget *all = courses->pages().first();
    QTRY_COMPARE_WITH_TIMEOUT(all->cards().size(), m_sandbox->lessons().size(), 10000);
    QTRY_VERIFY(courses->tabWidget()->isEnabled());
    QCOMPARE(all->footerText(), QString("没有更多了"));
    ClassInfoWidget *now = all->cards().at(0);
    ClassInfoWidget *later = all->cards().at(1);
    QCOMPARE(now->groupInfo().getTitle(), QString("分数的初步认识"));
    QCOMPARE(later->groupInfo().getTitle(), QString("英语口语练习"));
    QPushButton *enter = now->findChild<QPushButton *>("enterPushButton");
    QVERIFY(enter->isEnabled());
    QCOMPARE(enter->text(), QString("进入课堂"));
    QVERIFY(!later->findChild<QPushButton *>("enterPushButton")->isEnabled());
    QVERIFY(!g_socketClientManager->isConnected());

    FakeClassroomServer *classroom = m_sandbox->classroom();
    classroom->clearLines();
    // The spy keeps the interval the socket manager passes when it starts its heartbeat timer;
    // 2000 is checked against it below.
    QSignalSpy heartTimer(g_socketClientManager, &SocketClientManager::heartTimerStart);
    QList<qint64> beats;
    QElapsedTimer clock;
    clock.start();
    // Each line of the form "1<tab>userId" is counted as a heartbeat and stamped with the time
    // since the clock started.
    connect(classroom, &FakeClassroomServer::lineReceived, this, [&](const QString &line) {
        if (line == "1\t" + account.userId)
            beats.append(clock.elapsed());
    });

    QTest::mouseClick(enter, Qt::LeftButton);
    // The login line carries the user code and password, then a 1; the join line that follows
    // carries the user id and the lesson's ids and title.
    const QString loginLine = classroom->waitForLine("0\t");
    QCOMPARE(loginLine, QString("0\t%1\t%2\t1").arg(account.userCode, account.password));
    const QString joinLine = classroom->waitForLine("6\t");
    QCOMPARE(joinLine, QString("6\t%1\tclass3101\t分数的初步认识\t4\t3101\t分数的初步认识").arg(account.userId));
    QVERIFY(classroom->lines().indexOf(loginLine) < classroom->lines().indexOf(joinLine));
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageSchoolClass), 10000);
    QCOMPARE(g_classTitle, QString("分数的初步认识"));
    QCOMPARE(g_lectId, QString("901"));

    // The connection stays up: a heartbeat every 2000 ms, by a timer set to that, and the beats keep coming. The
    // clock between two beats says little on a busy machine, where one late beat is followed by one early.
    QVERIFY(!heartTimer.isEmpty());
    QCOMPARE(heartTimer.last().at(0).toInt(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(beats.size() >= 3, 10000);
    QVERIFY(g_socketClientManager->isConnected());

    QFile file(g_logFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    bool online = false;
    // The log is split on CRLF line ends, and a single line must hold both the online message and
    // the user id.
    for (const QString &line : text.split("\r\n"))
        online = online || (line.contains("the user is online! userId:") && line.contains(account.userId));
    QVERIFY2(online, "no line \"the user is online! userId:\" with the user id in the log");
}

QTEST_MAIN(TestEnterLesson)
#include "tst_enterlesson.moc"
