// A client whose FFmpeg lacks a library (TAVI_TEST_FFMPEG_MISSING makes the loader look for a name that does not
// exist): it signs in and shows the course list as usual, and entering a lesson is refused with a box that names
// the library, owned by the course list, and a log line; nothing is sent to the classroom, nothing crashes, and
// the course list stays usable. Run with TAVI_TEST_FFMPEG_STUCK (the opening of a library never ends, as a load stuck
// in the dynamic loader), the same click waits for the load aside only so long and the box names the library still
// loading.
#include "platform/lazyffmpeg/ffmpegloader.h"
#include "sandbox/classroomsandbox.h"
#include "tests/support/fakeclassroomserver.h"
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
#include "vrek/viewui/ffmpegcheck.h"
#include "vrek/window/titleview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

class TestMissingFfmpeg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aLessonIsRefusedWithTheMissingLibraryNamed();

private:
    SandboxClient *m_client = nullptr;
};

void TestMissingFfmpeg::initTestCase()
{
    // The program's engines and connections log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    QVERIFY(!qEnvironmentVariableIsEmpty("TAVI_TEST_FFMPEG_MISSING")
        || !qEnvironmentVariableIsEmpty("TAVI_TEST_FFMPEG_STUCK"));
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
    g_logFileName = LogFileManager::fileNameFor(QDateTime::currentDateTime());
}

void TestMissingFfmpeg::cleanupTestCase()
{
    delete m_client;
}

void TestMissingFfmpeg::aLessonIsRefusedWithTheMissingLibraryNamed()
{
    const QString stuck = qEnvironmentVariable("TAVI_TEST_FFMPEG_STUCK");
    const QString library = stuck.isEmpty() ? qEnvironmentVariable("TAVI_TEST_FFMPEG_MISSING") : stuck;
    const QString boxText = stuck.isEmpty()
        ? QStringLiteral("缺少运行库 %1，无法进入课堂。请重新安装本程序。").arg(library)
        : QStringLiteral("运行库 %1 仍在加载，暂时无法进入课堂。请稍后再试。").arg(library);
    ClassroomSandbox *sandbox = m_client->sandbox();
    LogFileManager log;
    ZephApplication application;
    QVERIFY(application.run());
    SandboxClient::signIn(application, sandbox->account());
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), 10000);
    // The load after the login window's first paint has failed by itself, before any lesson is asked for, or stands
    // in the library that never opens.
    if (stuck.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(int(FfmpegLoader::status()), int(FfmpegLoader::Failed), 60000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(FfmpegLoader::loadingLibrary(), library, 60000);

    SelectClassView *courses = application.classManagerView()->selectClassView();
    ClassListWidget *all = courses->pages().first();
    QTRY_COMPARE_WITH_TIMEOUT(all->cards().size(), sandbox->lessons().size(), 10000);
    QTRY_VERIFY(courses->tabWidget()->isEnabled());
    QPushButton *enter = all->cards().at(0)->findChild<QPushButton *>("enterPushButton");
    QVERIFY(enter->isEnabled());

    FakeClassroomServer *classroom = sandbox->classroom();
    classroom->clearLines();
    // Each box that opens: its text and the window it belongs to; then it is accepted.
    QStringList texts;
    QList<QWidget *> owners;
    QTimer boxes;
    connect(&boxes, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            owners << (box->parentWidget() ? box->parentWidget()->window() : nullptr);
            box->accept();
        }
    });
    boxes.start(20);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(enter, Qt::LeftButton);
        // A load under way is waited for, and no longer than the entry's wait (the rest is a busy machine's).
        if (!stuck.isEmpty())
            QVERIFY2(clock.elapsed() >= FfmpegCheck::loadWaitMs && clock.elapsed() < 2 * FfmpegCheck::loadWaitMs,
                qPrintable(QString::number(clock.elapsed())));
        // The box is modal: the click returns once it has been answered.
        QCOMPARE(texts.size(), attempt);
        QCOMPARE(texts.last(), boxText);
        QCOMPARE(owners.last(), static_cast<QWidget *>(application.courseListWindow()));
        QCOMPARE(application.stage(), int(ZephApplication::StageCourseList));
        QVERIFY(application.courseListWindow()->isVisible());
        QVERIFY(courses->tabWidget()->isEnabled());
        QVERIFY(enter->isEnabled());
    }
    boxes.stop();
    // The refusal comes before the classroom connection is opened, in the click itself.
    QVERIFY(!g_socketClientManager->isConnected());
    QVERIFY2(classroom->lines().isEmpty(), qPrintable(classroom->lines().join(" | ")));
    QVERIFY(!application.classWindow());

    QFile file(g_logFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    if (stuck.isEmpty()) {
        QVERIFY2(text.contains("FFmpeg cannot be loaded: " + library), "no line of the loader in the log");
        QCOMPARE(text.count("the class is not entered: FFmpeg cannot be loaded: " + library), 2);
    } else {
        QCOMPARE(text.count(QString("the class is not entered: FFmpeg is still loading after %1 ms: %2")
                                .arg(FfmpegCheck::loadWaitMs)
                                .arg(library)),
            2);
    }
}

QTEST_MAIN(TestMissingFfmpeg)
#include "tst_missingffmpeg.moc"
