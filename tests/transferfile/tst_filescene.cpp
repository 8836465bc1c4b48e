// The sandbox's file scene with the client's own pieces: the classroom connection asks for the list, a file's
// address and deletions; the transfer jobs download and upload on the scene's file port.
#include "sandbox/classroomsandbox.h"
#include "sandbox/filescene.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "tests/transferfile/transfertestsupport.h"
#include "vrek/socketclientmanager.h"
#include "vrek/transferfile/algetfile.h"
#include "vrek/transferfile/alpostfile.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/networkengine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>

// Each test function uses one sandbox classroom server and one logged-in classroom connection,
// both made once in initTestCase; QtTest runs the slots in the order they are declared, so later
// tests see the files the earlier uploads shared.
class TestFileScene : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listAndDownload();
    void wholeUploadIsShared();
    void rangedUploadIsReported();
    void deletion();
    void killedDownloadResumesByRange();

private:
    // The next file-info line of the kind that arrives on the connection.
    QString waitForFileLine(const QString &kind);
    QJsonArray listed();
    // Runs one ALGetFile or ALPostFile job on its own thread and returns its status as an int, or
    // -1 when no result came within 20 seconds.
    int runJob(QObject *job, const std::function<void()> &start);

    // Created first and deleted last, because every transfer job is moved onto this thread.
    NetworkEngineThread *m_network = nullptr;
    TempWorkDir *m_dir = nullptr;
    ClassroomSandbox *m_sandbox = nullptr;
    FileScene *m_scene = nullptr;
    SocketClientManager *m_socket = nullptr;
    // Every file-info line the connection reports, in arrival order; waitForFileLine removes only
    // the line it returns, so lines of other kinds stay here for later checks.
    QStringList m_fileLines;
};

void TestFileScene::initTestCase()
{
    // The network engine and the classroom connection log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // The sandbox is started before its ports and account are read, and g_userId is set before any
    // job or request uses it.
    m_network = new NetworkEngineThread();
    m_dir = new TempWorkDir();
    m_sandbox = new ClassroomSandbox();
    QVERIFY(m_sandbox->start());
    m_scene = FileScene::of(m_sandbox);
    QVERIFY(m_scene);
    // The sandbox's announcement must carry "file=<port>" for the same port the scene serves on.
    QVERIFY(m_sandbox->announced().contains("file=" + QString::number(m_scene->filePort())));
    g_userId = m_sandbox->account().userId;
    m_socket = new SocketClientManager(GlobalEnum::User1);
    // Connected before login so that no file-info line can arrive unseen.
    connect(m_socket, &SocketClientManager::signalFileInfoProtocol, this,
        [this](const QString &line) { m_fileLines.append(line); });
    m_socket->setHostAndPort("127.0.0.1", m_sandbox->classroomPort());
    m_socket->connectServerAndLogin(m_sandbox->account().userCode, m_sandbox->account().password);
    // QTRY keeps the event loop running, so the connection can finish logging in within the 10
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(m_socket->isConnected(), 10000);
}

void TestFileScene::cleanupTestCase()
{
    // Deleted in the reverse order of creation: the connection before its server, and the network
    // thread last.
    delete m_socket;
    delete m_sandbox;
    delete m_dir;
    delete m_network;
}

// Polls for up to 10 seconds, and QTest::qWait lets the connection's signal append lines
// meanwhile. The kind is the second tab-separated field, so "4\t5\t..." is of kind "5". The oldest
// matching line is taken out and returned, and a null string comes back on timeout.
QString TestFileScene::waitForFileLine(const QString &kind)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        for (int i = 0; i < m_fileLines.size(); ++i) {
            if (m_fileLines.at(i).section('\t', 1, 1) == kind)
                return m_fileLines.takeAt(i);
        }
        QTest::qWait(10);
    }
    return QString();
}

QJsonArray TestFileScene::listed()
{
    // The reply is of kind "2". Everything from its third field on is the JSON array, since
    // section(sep, 2) keeps any tabs after it. Text that is no JSON array gives an empty array.
    m_socket->sendFileList();
    const QString line = waitForFileLine("2");
    return QJsonDocument::fromJson(line.section('\t', 2).toUtf8()).array();
}

int TestFileScene::runJob(QObject *job, const std::function<void()> &start)
{
    int result = -1;
    // The stack object is the receiver, so both connections die when this returns and a late
    // result can no longer write to the dead local result.
    QObject context;
    if (auto *get = qobject_cast<ALGetFile *>(job)) {
        connect(
            get, &ALGetFile::signalGetFileResult, &context,
            [&result](const QString &, ALGetFile::GetFileStatus status) { result = status; }, Qt::QueuedConnection);
    } else if (auto *post = qobject_cast<ALPostFile *>(job)) {
        connect(
            post, &ALPostFile::signalPostFileResult, &context,
            [&result](const QString &, ALPostFile::PostFileStatus status) { result = status; }, Qt::QueuedConnection);
    }
    // Queued, so start runs on the thread the job was moved to rather than on the test thread.
    QMetaObject::invokeMethod(job, start, Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    // A job that is neither type never sets result, and the loop then waits the full 20 seconds.
    while (result < 0 && waited.elapsed() < 20000)
        QTest::qWait(10);
    // deleteLater hands the job to its own thread's event loop to delete, even when it timed out.
    job->deleteLater();
    return result;
}

void TestFileScene::listAndDownload()
{
    // The first row is the sandbox's own worksheet.
    const QJsonArray files = listed();
    QVERIFY(!files.isEmpty());
    const QJsonObject worksheet = files.first().toObject();
    QCOMPARE(worksheet.value("fileName").toString(), QStringLiteral("课堂练习.png"));
    QCOMPARE(worksheet.value("courseType").toInt(), 1);
    // For example, a row with id 12 gives "12_1".
    const QString fileIdAll = QString::number(worksheet.value("id").toInt()) + "_1";

    // The window asks with the file-list row's id.
    m_socket->sendWebFile(fileIdAll + "@" + g_userId);
    // The offer has six fields: kind "1", the name, the requested id, the download URL, and "1"
    // where the file exists ("0" for an unknown id).
    const QStringList offer = waitForFileLine("1").split('\t');
    QCOMPARE(offer.size(), 6);
    QCOMPARE(offer.at(2), QStringLiteral("课堂练习.png"));
    QCOMPARE(offer.at(3), fileIdAll);
    QCOMPARE(offer.at(5), QString("1"));

    auto *job = new ALGetFile(g_userId, g_networkEngine->networkManager());
    // Moved before runJob queues start, so the download runs on the network engine's thread.
    job->moveThread(m_network->thread());
    const QString url = offer.at(4);
    QCOMPARE(runJob(job, [=] { job->start(fileIdAll, offer.at(2), url); }), int(ALGetFile::Done));
    // The finished download lands under fileRecv/<user>/<id>/<name>. Decoding it as an 800 by 600
    // image checks the bytes, not only the size.
    QImage picture(QString("fileRecv/%1/%2/课堂练习.png").arg(g_userId, fileIdAll));
    QCOMPARE(picture.size(), QSize(800, 600));

    // No "@user" part and an unknown id. value() gives empty strings instead of asserting if the
    // reply is short.
    m_socket->sendWebFile("9999_1");
    const QStringList missing = waitForFileLine("1").split('\t');
    QCOMPARE(missing.value(3), QString("9999_1"));
    QCOMPARE(missing.value(5), QString("0"));
}

void TestFileScene::wholeUploadIsShared()
{
    m_dir->writeFile(QStringLiteral("我的作业.docx"), QByteArray(40000, 'd'));
    auto *job = new ALPostFile(g_userId, g_networkEngine->networkManager());
    // The upload goes straight to the scene's file port and upload path, not through the classroom
    // connection.
    job->setServerAddrBase(QString("http://127.0.0.1:%1%2").arg(m_scene->filePort()).arg(FileScene::uploadPath.data()));
    job->moveThread(m_network->thread());
    const QString path = m_dir->filePath(QStringLiteral("我的作业.docx"));
    QCOMPARE(runJob(job, [=] { job->start("LOCAL1", path, 1, 0); }), int(ALPostFile::Done));
    // Converted and shared: the server's id and course type for the local id.
    const QStringList result = waitForFileLine("6").split('\t');
    QCOMPARE(result.size(), 8);
    QCOMPARE(result.at(2), QString("LOCAL1"));
    QCOMPARE(result.at(5), QString("1"));
    QCOMPARE(result.at(6), QStringLiteral("我的作业.docx"));
    QCOMPARE(result.at(7), QString("1"));
    bool found = false;
    // The server id from the share line must name a listed row with the same name and the size as
    // the text "40000". A later matching row overwrites found.
    for (const QJsonValue &value : listed()) {
        const QJsonObject file = value.toObject();
        if (QString::number(file.value("id").toInt()) == result.at(3))
            found = file.value("fileName").toString() == QStringLiteral("我的作业.docx")
                && file.value("fileSize").toString() == "40000";
    }
    QVERIFY(found);
}

void TestFileScene::rangedUploadIsReported()
{
    // 2621440 bytes, so the upload goes in more than one range. The i % 253 pattern makes a chunk
    // stored at the wrong offset show in the comparison.
    QByteArray content(2621440, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    m_dir->writeFile("media/1_3101_20001_20201208153000.ts", content);
    // Exactly one uploadFinished for all the ranges: argument 3 is the type 2 given to start, and
    // argument 4 is the whole assembled content.
    QSignalSpy finished(m_scene, &FileScene::uploadFinished);
    auto *job = new ALPostFile(g_userId, g_networkEngine->networkManager());
    job->setServerAddrBase(QString("http://127.0.0.1:%1%2").arg(m_scene->filePort()).arg(FileScene::uploadPath.data()));
    job->moveThread(m_network->thread());
    const QString path = m_dir->filePath("media/1_3101_20001_20201208153000.ts");
    QCOMPARE(runJob(job, [=] { job->start("1_3101_20001_20201208153000.ts", path, 2, 0); }), int(ALPostFile::Done));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(3).toUInt(), 2u);
    QVERIFY(finished.first().at(4).toByteArray() == content);
    // A recording is no course file of the class. The sandbox shares a network disk's file 300 ms after its upload,
    // by a timer of its thread: one set now for longer fires after it, whatever the load, and the list asked for
    // then comes over the connection behind any share line.
    bool due = false;
    // m_scene is the context, so the 600 ms timer runs on the scene's thread and comes after its
    // 300 ms share timer.
    QTimer::singleShot(600, m_scene, [&due] { due = true; });
    QTRY_VERIFY_WITH_TIMEOUT(due, 10000);
    m_socket->sendFileList();
    QVERIFY(!waitForFileLine("2").isNull());
    // waitForFileLine removed only the list line, so any share line sent before it would still be
    // here.
    for (const QString &line : qAsConst(m_fileLines))
        QVERIFY(line.section('\t', 1, 1) != "6");
}

void TestFileScene::deletion()
{
    // A shared file's id ends in "_3"; the part before the underscore is what a deletion names.
    const QString fileIdAll = m_scene->addSharedFile("extra.mp4", "movie");
    QCOMPARE(fileIdAll.section('_', 1), QString("3"));
    const QString serverId = fileIdAll.section('_', 0, 0);
    m_socket->sendDeleteFile(serverId, "1");
    // The second delete of the same id gets "0" and "2" in place of "3" and "1", and the row is
    // gone from the list afterwards.
    QCOMPARE(waitForFileLine("5"), QStringList({ "4", "5", serverId, "3", "1" }).join('\t'));
    m_socket->sendDeleteFile(serverId, "1");
    QCOMPARE(waitForFileLine("5"), QStringList({ "4", "5", serverId, "0", "2" }).join('\t'));
    for (const QJsonValue &value : listed())
        QVERIFY(QString::number(value.toObject().value("id").toInt()) != serverId);
}

void TestFileScene::killedDownloadResumesByRange()
{
    // 900000 bytes in a (i * 7) % 251 pattern, so bytes resumed at a wrong offset would not match.
    QByteArray content(900000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 7) % 251);
    const QString fileIdAll = m_scene->addSharedFile(QStringLiteral("课堂视频.mp4"), content);
    m_socket->sendWebFile(fileIdAll + "@" + g_userId);
    const QStringList offer = waitForFileLine("1").split('\t');
    QCOMPARE(offer.value(3), fileIdAll);
    const QString url = offer.value(4);
    // Handlers are keyed by the percent-encoded path, which the non-ASCII file name needs.
    const QByteArray path = QUrl(url).path(QUrl::FullyEncoded).toLatin1();
    FakeHttpServer *files = m_scene->fileServer();

    // The first answer stops part-way and the client is killed while it waits for the rest.
    const FakeHttpServer::Handler serve = files->handler(path);
    QVERIFY(serve);
    constexpr qint64 cut = 300000;
    // The wrapper keeps the original reply but stalls it after 300000 bytes, so the download can
    // neither finish nor fail by itself.
    files->setHandler(path, [serve](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply = serve(request);
        reply.fault = FakeHttpServer::StallAfter;
        reply.faultAfter = cut;
        return reply;
    });
    // Cleared so the counts below see only the child processes' requests.
    files->clearRequests();
    const QString tempPath = QString("fileRecv/%1/%2.mp4_tmp").arg(g_userId, fileIdAll);
    // argv for runDownloadChild: flag, working folder, user id, file id, name, URL; with the
    // program name that makes the seven it checks for.
    const QStringList arguments = { "--download-child", QDir::currentPath(), g_userId, fileIdAll, offer.value(2), url };
    {
        ChildProcess first;
        QVERIFY(first.startProgram(QCoreApplication::applicationFilePath(), arguments));
        // The .mp4_tmp file reaching exactly the cut size means every byte sent before the stall
        // has been written.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(tempPath).size(), cut, 20000);
        // SIGKILL lets no cleanup run in the child, so only what is already on disk survives. The
        // block scope ends the first ChildProcess before the second starts.
        QCOMPARE(::kill(pid_t(first.pid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!first.isRunning(), 10000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    }
    QCOMPARE(files->requests(path).size(), 1);
    // The first request asks for the whole file, with no range.
    QVERIFY(files->requests(path).first().header("range").isEmpty());

    // A new start asks for the rest only, and gets the same file whole.
    files->setHandler(path, serve);
    ChildProcess second;
    QVERIFY(second.startProgram(QCoreApplication::applicationFilePath(), arguments));
    // The server runs in this thread: the wait keeps its event loop going.
    QTRY_VERIFY_WITH_TIMEOUT(!second.isRunning(), 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // The child's exit code is the download status it got.
    QCOMPARE(second.exitCode(), int(ALGetFile::Done));
    const QList<FakeHttpServer::Request> asked = files->requests(path);
    QCOMPARE(asked.size(), 2);
    // The range starts at 300000, the size of the temporary file the killed child left behind. An
    // if-range header goes with it.
    QCOMPARE(asked.last().header("range"), QByteArray("bytes=300000-"));
    QVERIFY(!asked.last().header("if-range").isEmpty());
    QFile stored(QString("fileRecv/%1/%2/课堂视频.mp4").arg(g_userId, fileIdAll));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(stored.readAll() == content);
}

namespace {
// The download alone, as a client that is started, killed and started again would run it; the exit code is the
// download's result.
int runDownloadChild(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Returns 100 when the arguments are too few or the working folder cannot be entered.
    if (arguments.size() < 7 || !QDir::setCurrent(arguments.at(2)))
        return 100;
    // A manager of its own and no network engine thread, so the job runs on this process's main
    // thread.
    QNetworkAccessManager manager;
    ALGetFile job(arguments.at(3), &manager);
    QObject::connect(&job, &ALGetFile::signalGetFileResult, &application,
        [](const QString &, ALGetFile::GetFileStatus status) { QCoreApplication::exit(int(status)); });
    // Started by a zero timer so that the result, and with it QCoreApplication::exit, comes only
    // once exec is running.
    QTimer::singleShot(0, &job, [&] { job.start(arguments.at(4), arguments.at(5), arguments.at(6)); });
    return application.exec();
}
} // namespace

int main(int argc, char **argv)
{
    // Checked before any application object exists, so the child never enters the test runner.
    if (argc > 1 && qstrcmp(argv[1], "--download-child") == 0)
        return runDownloadChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestFileScene test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filescene.moc"
