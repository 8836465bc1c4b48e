/*
 * Runs the course file panel end to end against a classroom sandbox: once its video is made, the
 * sandbox's course file scene shares three files, and a real classroom connection, logged in with
 * the sandbox account, brings the offers to a CourseFileView, which downloads them into
 * fileRecv/<user>/<id> and the database. The tests run in order and share that state: the first
 * waits for all three downloads, and the other two inspect what it left on disk (the unpacked
 * deck, the picture pages and the clip), picking each file by its position in the scene's id list.
 */
#include "sandbox/classroomsandbox.h"
#include "sandbox/coursefilescene.h"
#include "tests/course/storeduserfile.h"
#include "tests/support/sandboxlesson.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "tests/transferfile/transfertestsupport.h"
#include "vrek/course/coursefileview.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/transferfiledao.h"
#include "vrek/dao/userfiledao.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"

#include <QImage>
#include <QProcess>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace {
// Formatter for the recorder: a CtrlMessage::LateCtrlType value is written as its unsigned number,
// which is how a late count is matched below as signalLateCountInc(0); for any other type, handled
// is false and an empty string is returned.
QString formatRecord(const QVariant &value, bool &handled)
{
    handled = value.userType() == qMetaTypeId<CtrlMessage::LateCtrlType>();
    return handled ? QString::number(quint32(value.value<CtrlMessage::LateCtrlType>())) : QString();
}

// Reads g_userId on each call, relative to the working directory: with g_userId "17" and id "41_1"
// it gives "fileRecv/17/41_1".
QString folderOf(const QString &fileIdAll)
{
    return QString("fileRecv/%1/%2").arg(g_userId, fileIdAll);
}
} // namespace

// The sandbox's teacher shares the course files after the join; the course file panel with its transfer list
// downloads them over a real classroom connection into the user's folder and the database.
class TestCourseFileScene : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // The two tests after this one read files that this one waits for, so they only pass when run
    // after it.
    void sharedFilesArriveAfterTheJoin();
    void deckScriptAnswers();
    void pictureDeckAndClip();

private:
    // Deleted last in cleanupTestCase, after everything that may still write into it.
    TempWorkDir *m_dir = nullptr;
    NetworkEngineThread *m_network = nullptr;
    ClassroomSandbox *m_sandbox = nullptr;
    CourseFileScene *m_scene = nullptr;
    SocketClientManager *m_connection = nullptr;
    CourseFileView *m_view = nullptr;
    SignalRecorder *m_recorder = nullptr;
};

void TestCourseFileScene::initTestCase()
{
    // The network engine and the classroom connection log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_dir = new TempWorkDir();
    m_network = new NetworkEngineThread();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
    QVERIFY(UserFileDao::initial());
    QVERIFY(TransferFileDao::initial());

    m_sandbox = new ClassroomSandbox;
    QVERIFY(m_sandbox->start());
    m_scene = m_sandbox->findChild<CourseFileScene *>();
    QVERIFY(m_scene);
    // With no share delay, the first test's only wait before the offers is for the scene to be
    // ready.
    m_scene->setShareDelay(0);

    const ClassroomSandbox::Account account = m_sandbox->account();
    enterSandboxLesson(*m_sandbox);

    m_connection = new SocketClientManager(GlobalEnum::User1);
    g_socketClientManager = m_connection;
    m_connection->setHostAndPort("127.0.0.1", m_sandbox->classroomPort());
    m_view = new CourseFileView();
    m_recorder = new SignalRecorder(m_view);
    m_recorder->setFormatter(formatRecord);
    // Status signals come once per progress step, in no fixed number, so they are left out and the
    // recorded list holds only what the tests look for or count.
    m_recorder->ignore({ "signalCourseFileStatus" });
    m_connection->connectServerAndLogin(account.userCode, account.password);
    // The join request needs a live connection, so it waits up to 10 s for one before sending.
    QTRY_VERIFY_WITH_TIMEOUT(m_connection->isConnected(), 10000);
    m_connection->sendJoinGroupRequest();
}

void TestCourseFileScene::cleanupTestCase()
{
    // The recorder goes before the view it watches, and g_socketClientManager is cleared before
    // the connection it points at is deleted, so nothing reaches a freed object through the
    // global.
    delete m_recorder;
    delete m_view;
    g_socketClientManager = nullptr;
    delete m_connection;
    delete m_sandbox;
    delete m_network;
    delete m_dir;
}

void TestCourseFileScene::sharedFilesArriveAfterTheJoin()
{
    // The video is made at start; the teacher waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(m_scene->isReady(), 90000);
    const QStringList ids = m_scene->fileIds();
    // The checks below pair ids by index with names and file counts, so they hold only if fileIds
    // lists the deck, the picture pages and the clip in that order.
    QCOMPARE(ids.size(), 3);
    for (const QString &id : ids)
        QTRY_VERIFY_WITH_TIMEOUT(
            m_recorder->emitted().contains(QString("signalFileDownloadFinish(%1)").arg(id)), 30000);

    const QStringList names { "分数的初步认识.pptx", "分数练习题.pdf", "分数动画.mp4" };
    // The picture file is stored as three pages (page_1 to page_3, as pictureDeckAndClip reads),
    // the deck and the clip as one file each.
    const QList<int> counts { 1, 3, 1 };
    for (int i = 0; i < ids.size(); ++i) {
        QVERIFY(m_recorder->emitted().contains(QString("signalAddCourseFileOut(%1,%2)").arg(ids.at(i), names.at(i))));
        QVERIFY(QFileInfo(folderOf(ids.at(i))).isDir());
        // The row key is the id, an at sign and the user id; status 2 is the value a finished
        // download leaves.
        const StoredUserFile row = storedUserFile(ids.at(i) + "@" + g_userId);
        QCOMPARE(row.status, 2);
        QCOMPARE(row.fileCount, counts.at(i));
    }
    // Stored files offered again count only for a late joiner.
    m_recorder->clear();
    // Replaying the scene's share lines offers all three files again; each one already stored
    // gives one signalLateCountInc(0), so the count must reach exactly 3.
    m_sandbox->classroom()->sendLines(m_scene->shareLines());
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->emitted().count("signalLateCountInc(0)"), 3, 10000);
}

void TestCourseFileScene::deckScriptAnswers()
{
    // The deck is the first id, unpacked to an index.html with its data/pres folder beside it.
    const QString folder = folderOf(m_scene->fileIds().value(0));
    QVERIFY(QFileInfo::exists(folder + "/data/pres/outline.xml"));
    QCOMPARE(QImage(folder + "/data/pres/sb1.jpg").size(), QSize(960, 540));
    QWebPage page;
    QSignalSpy loaded(&page, &QWebPage::loadFinished);
    page.mainFrame()->load(QUrl::fromLocalFile(QFileInfo(folder + "/index.html").absoluteFilePath()));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QVERIFY(loaded.first().first().toBool());
    QWebFrame *frame = page.mainFrame();
    // Each step is checked by the string CurrentStatus returns: it starts at 1:0, JumpToAnim(2, 2)
    // gives 2:2, Prev gives 2:1, and JumpToAnim(0, 9) gives 3:0.
    QCOMPARE(frame->evaluateJavaScript("Presentation.CurrentStatus()").toString(), QString("1:0"));
    QCOMPARE(frame->evaluateJavaScript("Presentation.ClickCount()").toInt(), 1);
    frame->evaluateJavaScript("Presentation.JumpToAnim(2, 2)");
    QCOMPARE(frame->evaluateJavaScript("Presentation.CurrentStatus()").toString(), QString("2:2"));
    frame->evaluateJavaScript("Presentation.Prev()");
    QCOMPARE(frame->evaluateJavaScript("Presentation.CurrentStatus()").toString(), QString("2:1"));
    frame->evaluateJavaScript("Presentation.JumpToAnim(0, 9)");
    QCOMPARE(frame->evaluateJavaScript("Presentation.CurrentStatus()").toString(), QString("3:0"));
}

void TestCourseFileScene::pictureDeckAndClip()
{
    const QString pictures = folderOf(m_scene->fileIds().value(1));
    QImage first;
    // Every page must be 800x1100, and pages 2 and 3 must differ from page 1, so one image copied
    // three times fails.
    for (int page = 1; page <= 3; ++page) {
        const QImage image(QString("%1/page_%2.jpg").arg(pictures).arg(page));
        QCOMPARE(image.size(), QSize(800, 1100));
        if (page == 1)
            first = image;
        else
            QVERIFY(image != first);
    }

    QProcess probe;
    // Needs ffprobe on the PATH; it prints codec_name= and duration= lines for the first video
    // stream of the clip.
    probe.start("ffprobe",
        { "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name:format=duration", "-of",
            "default=noprint_wrappers=1", folderOf(m_scene->fileIds().value(2)) + "/clip.mp4" });
    QVERIFY(probe.waitForFinished(30000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(output.contains("codec_name=h264"), qPrintable(output));
    // Takes the text after "duration=" up to the line's end: "duration=10.010000" gives 10.01,
    // inside the 0.5 s tolerance around 10.
    const double seconds = output.section("duration=", 1).section('\n', 0, 0).toDouble();
    QVERIFY2(qAbs(seconds - 10.0) < 0.5, qPrintable(output));
}

QTEST_MAIN(TestCourseFileScene)
#include "tst_coursefilescene.moc"
