// The sandbox's recorded lessons with the client's own pages: every tab of both demo accounts has series, the
// long series pages and sorts, a lesson's recordings play the scene's clip, and the recording the scene leaves in
// a data folder goes up to the file scene and comes back converted.
#include "sandbox/classroomsandbox.h"
#include "sandbox/filescene.h"
#include "sandbox/reviewscene.h"
#include "tests/class/reviewtestsupport.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/class/classinfowidget.h"
#include "vrek/class/classlistwidget.h"
#include "vrek/class/transferrecordview.h"
#include "vrek/class/videobackview.h"
#include "vrek/class/videoplayview.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/transferfiledao.h"
#include "vrek/socketclientmanager.h"
#include "vrek/transferfile/transfertreeview.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {
// Parses the reply as JSON and returns the "requestBody" array of its top-level object; a reply
// that is not a JSON object, or has no such key, also gives an empty array.
QJsonArray bodyOf(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object().value("requestBody").toArray();
}
} // namespace

// One sandbox, review scene and HTTP client serve every slot; the last slot starts sandboxes of
// its own with a data folder.
class TestReviewScene : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyTabOfBothAccountsHasSeries_data();
    void everyTabOfBothAccountsHasSeries();
    void longSeriesPagesAndSorts();
    void recordingsPlayTheClip();
    void recordingIsLeftOnceAndUploads();

private:
    // Created before everything else in initTestCase and deleted last in cleanupTestCase.
    NetworkEngineThread *m_network = nullptr;
    ClassroomSandbox *m_sandbox = nullptr;
    ReviewScene *m_scene = nullptr;
    // Its client is pointed at m_sandbox's HTTP server; the last slot points it at another sandbox
    // for a while and then back.
    ReviewHttp *m_http = nullptr;
};

void TestReviewScene::initTestCase()
{
    // The network engine and the classroom connection log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_network = new NetworkEngineThread;
    QVERIFY(DBManager::dbFileInitial());
    m_sandbox = new ClassroomSandbox;
    QVERIFY(m_sandbox->start());
    m_scene = ReviewScene::of(m_sandbox);
    QVERIFY(m_scene);
    // This sandbox is started without a data folder, and its scene reports no seeded recording.
    QVERIFY(m_scene->seededRecording().isEmpty());
    m_http = new ReviewHttp;
    m_http->client->setDnsUrl(m_sandbox->http()->hostAndPort());
    // The user id "901" is what the last slot expects in the stored row's "@901" id and in
    // recordFileTime.
    g_userId = "901";
    g_loginSignId = "sandbox-901";
}

void TestReviewScene::cleanupTestCase()
{
    // Deleted in the reverse order of creation, so the sandbox goes before the network engine it
    // talks through.
    delete m_http;
    delete m_sandbox;
    delete m_network;
}

void TestReviewScene::everyTabOfBothAccountsHasSeries_data()
{
    QTest::addColumn<int>("userType");
    // The row's value is written to g_userType before the view is built, so each row runs as a
    // different account kind.
    QTest::newRow("lecturer's side") << 0;
    QTest::newRow("student") << 1;
}

void TestReviewScene::everyTabOfBothAccountsHasSeries()
{
    QFETCH(int, userType);
    g_userType = userType;
    VideobackView view;
    // Each tab is selected and refreshed in turn. The test waits for its cards and for the tab
    // widget to be enabled again before it checks the footer and each card's planned start.
    for (int i = 0; i < view.tabWidget()->count(); ++i) {
        view.tabWidget()->setCurrentIndex(i);
        view.refreshCurrentTab();
        ClassListWidget *page = view.pages().at(i);
        // The lesson type is the failure message, so a failing run names the tab that stayed
        // empty.
        QTRY_VERIFY2(!page->cards().isEmpty(), qPrintable(page->lessonType()));
        QTRY_VERIFY(view.tabWidget()->isEnabled());
        QCOMPARE(page->footerText(), QString("没有更多了"));
        for (auto *card : page->cards())
            QVERIFY(!card->groupInfo().getPlanBeginTime().isEmpty());
    }
    // The scene's "all" reply for "2" carries no body.
    QVERIFY(bodyOf(m_scene->courseReviewReply("all", "2")).isEmpty());
}

void TestReviewScene::longSeriesPagesAndSorts()
{
    // Series 801 with "0" gives the lessons oldest first and "1" newest first. Both hold
    // ReviewScene::longSeriesLessons lessons, and the newest-first list starts where the
    // oldest-first list ends.
    const QJsonArray oldestFirst = bodyOf(m_scene->lessonListReply(801, 1, 0, "0"));
    QCOMPARE(oldestFirst.size(), ReviewScene::longSeriesLessons);
    const QJsonArray newestFirst = bodyOf(m_scene->lessonListReply(801, 1, 0, "1"));
    QCOMPARE(newestFirst.size(), ReviewScene::longSeriesLessons);
    QVERIFY(oldestFirst.first().toObject().value("beginTime").toString()
        < oldestFirst.last().toObject().value("beginTime").toString());
    QCOMPARE(newestFirst.first().toObject().value("beginTime"), oldestFirst.last().toObject().value("beginTime"));
    // A later page follows what the client has.
    QVERIFY(bodyOf(m_scene->lessonListReply(801, 2, 35, "0")).isEmpty());
    // Paging uses the count the client already holds. With 20 held, page 2 returns the remaining
    // 15; with 35 held, it returns none.
    QCOMPARE(bodyOf(m_scene->lessonListReply(801, 2, 20, "0")).size(), 15);
    // An unknown series id gives an empty body.
    QVERIFY(bodyOf(m_scene->lessonListReply(999, 1, 0, "0")).isEmpty());
    // Some lessons have no recording to watch.
    int unrecorded = 0;
    for (const QJsonValue &lesson : oldestFirst)
        unrecorded += lesson.toObject().value("videoId").toString().isEmpty() ? 1 : 0;
    QCOMPARE(unrecorded, 5);
}

void TestReviewScene::recordingsPlayTheClip()
{
    // The clip is made asynchronously. The spy waits only when the clip is not yet ready, because
    // a signal already emitted would never reach it.
    if (!m_scene->clipReady()) {
        QSignalSpy made(m_scene, &ReviewScene::clipMade);
        QVERIFY(made.wait(30000));
    }
    QVERIFY(bodyOf(m_scene->videoUrlReply("nothing")).isEmpty());
    VideoPlayView player;
    // Connected before the request is sent, so the video-list reply fills the player's playlist.
    connect(m_http->client, &HttpClientManager::signalGetVideoList, &player, &VideoPlayView::slotGetVideoLists);
    player.show();
    m_http->client->sendGetVideoUrl("review-801-2", g_userId, g_loginSignId);
    QTRY_COMPARE(player.playListLayout()->count(), 2);
    QCOMPARE(player.url(), m_scene->clipUrl());
    // Playing state alone is not enough: the check also waits for decoded frames and their 640 by
    // 360 size.
    QTRY_COMPARE_WITH_TIMEOUT(player.player()->state(), VlcPlayer::Playing, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(player.player()->imageCount() > 0, 20000);
    QCOMPARE(player.player()->currentImage().size(), QSize(640, 360));
}

void TestReviewScene::recordingIsLeftOnceAndUploads()
{
    TempWorkDir data;
    QString name;
    {
        ClassroomSandbox sandbox;
        sandbox.setDataDir(data.path());
        QVERIFY(sandbox.start());
        name = ReviewScene::of(&sandbox)->seededRecording();
    }
    QVERIFY(!name.isEmpty());
    QVERIFY(TransferRecordView::recordFileTime(name, "901"));
    QVERIFY(QFile::exists(data.filePath("media/" + name)));
    // Starting the sandbox makes the data folder the working directory, so the relative "media/"
    // paths below resolve inside it.
    QCOMPARE(QDir::currentPath(), data.path());

    // A second run leaves no second recording.
    ClassroomSandbox sandbox;
    sandbox.setDataDir(data.path());
    QVERIFY(sandbox.start());
    QCOMPARE(ReviewScene::of(&sandbox)->seededRecording(), name);
    QCOMPARE(QDir("media").entryList(QDir::Files).size(), 1);
    TransferFile stored;
    stored.setId(name + "@901");
    QVERIFY(TransferFileDao().selectTransferFileById(stored));
    QCOMPARE(stored.getClassTitle(), sandbox.lessons().first().title);

    // The lecturer signs in on the classroom connection; the recordings window uploads to the file scene.
    SocketClientManager socket(GlobalEnum::User0);
    socket.setHostAndPort("127.0.0.1", sandbox.classroomPort());
    const ClassroomSandbox::Account lecturer = sandbox.accounts().value(1);
    socket.connectServerAndLogin(lecturer.userCode, lecturer.password);
    QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
    // The global socket manager is swapped for this one and restored after the records window is
    // gone.
    SocketClientManager *previous = g_socketClientManager;
    g_socketClientManager = &socket;
    g_fileHost = "127.0.0.1";
    g_filePort = QString::number(FileScene::of(&sandbox)->filePort());
    g_userName = lecturer.userName;
    QSignalSpy uploaded(FileScene::of(&sandbox), &FileScene::uploadFinished);
    FakeHttpServer *files = FileScene::of(&sandbox)->fileServer();
    {
        TransferRecordView records;
        records.refreshRecordList(true);
        TransferInfo row;
        row.setId(name);
        QVERIFY(records.recordTreeView()->selectRow(row));
        // The first range waits until the lecturer asks for the recorded lessons, where the progress shows.
        QTRY_COMPARE_WITH_TIMEOUT(files->heldCount(), 1, 20000);
        QVERIFY(uploaded.isEmpty());
        m_http->client->setDnsUrl(sandbox.http()->hostAndPort());
        m_http->client->sendCourseReview("all", 1);
        QVERIFY(uploaded.wait(60000));
        QCOMPARE(files->heldCount(), 0);
        // The client is pointed back at m_sandbox, which the other slots use.
        m_http->client->setDnsUrl(m_sandbox->http()->hostAndPort());
        QCOMPARE(uploaded.first().at(1).toString(), name);
        // The fifth argument carries the received bytes, and their size must equal the whole local
        // file.
        QCOMPARE(uploaded.first().at(4).toByteArray().size(), int(QFileInfo("media/" + name).size()));
        // selectRow refills row on each try, so the status is re-read until it turns Uploaded.
        QTRY_VERIFY_WITH_TIMEOUT(
            records.recordTreeView()->selectRow(row) && row.getStatus() == TransferInfo::Uploaded, 20000);
        QVERIFY(!QFile::exists("media/" + name));
    }
    g_socketClientManager = previous;
    // Flushed before the local sandbox is destroyed at the end of the function.
    NetworkEngineThread::flush();
}

QTEST_MAIN(TestReviewScene)
#include "tst_reviewscene.moc"
