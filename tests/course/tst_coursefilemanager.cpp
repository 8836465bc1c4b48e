/*
 * Exercises the course file manager by playing a local classroom server through ClassroomLink,
 * sending it tab-separated lines and comparing what the manager emits (recorded by SignalRecorder
 * as "signal(args)" strings) and what it sends back with expected lists. Each test also checks the
 * manager's side effects: rows in the user file table, entries in g_courseFileHash, and folders
 * and partial files under fileRecv/17. init builds a temporary work directory, the data file, the
 * link, the manager and the recorder, and cleanup tears them down again. feed follows every line
 * with a sentinel and waits for the sentinel's own result, so all earlier lines are known to be
 * handled. The helpers build the rows and folders a download or an earlier lesson leaves behind.
 */
#include "tests/course/storeduserfile.h"
#include "tests/support/classroomlink.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/container/coursefilehash.h"
#include "vrek/course/coursefilemanager.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/userfiledao.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {
// Doubles as g_userId, as the user folder name in fileRecv/17 and as the "@17" suffix of stored
// row keys.
const QString userId = QStringLiteral("17");
// Ends every fed line: once its signal is out, the lines before it have been read.
const QString sentinel = QStringLiteral("4\t5\tend\t0\t0");

// The course file table lives for the whole run, so every test names files of its own.
QString freshId(const QString &suffix = QStringLiteral("_1"))
{
    // Shared by every test in the run and never reset, so ids stay unique even though rows outlive
    // each test: the first call gives "101_1".
    static int next = 100;
    // The suffix after '_' is the part the manager treats as the course type: "_0" marks the
    // user's own file in fileList, and "" and "_1_2" give the one-part and three-part ids of the
    // lecturer test.
    return QString::number(++next) + suffix;
}

// Sets handled to false for any type it does not render itself. A LateCtrlType becomes its plain
// number, which gives "signalLateCountInc(0)". A UserFile list becomes one comma-joined record per
// file (id, name, size, date, course type), with records joined by '|'.
QString formatRecord(const QVariant &value, bool &handled)
{
    handled = true;
    if (value.userType() == qMetaTypeId<CtrlMessage::LateCtrlType>())
        return QString::number(quint32(value.value<CtrlMessage::LateCtrlType>()));
    if (value.userType() == qMetaTypeId<QList<UserFile>>()) {
        QStringList files;
        for (const UserFile &file : value.value<QList<UserFile>>())
            files << QStringList { file.getId(), file.getFileName(), file.getFileSize(), file.getUploadDate(),
                QString::number(file.getCourseType()) }
                         .join(',');
        return files.join('|');
    }
    handled = false;
    return QString();
}

// Each prefix is escaped and anchored at the start, so a warning only has to begin with it. Each
// ignoreMessage call covers one occurrence, which is why a prefix is listed once for every warning
// it must absorb.
void expectWarnings(const QStringList &prefixes)
{
    for (const QString &prefix : prefixes)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

// A relative path, which makeFolder, m_dir->writeFile and QFileInfo all resolve against the same
// working directory: for example "101_1" gives "fileRecv/17/101_1".
QString folderOf(const QString &fileIdAll)
{
    return QString("fileRecv/%1/%2").arg(userId, fileIdAll);
}

// Rows are keyed as fileIdAll@userId, for example "101_1@17". A status of -1 in the result means
// no row exists.
StoredUserFile storedRow(const QString &fileIdAll)
{
    return storedUserFile(fileIdAll + "@" + userId);
}

// Writes the row straight through the DAO, with no manager involved. The tests use status 0 for a
// forgotten row, 1 for a download in progress and 2 for a stored file.
bool storeRow(const QString &fileIdAll, int status, int fileCount, const QString &name = "deck.pptx")
{
    UserFile file;
    file.setId(fileIdAll, userId);
    file.setFileName(name);
    file.setFileUrl("http://files/" + fileIdAll + ".zip");
    file.setFileCount(fileCount);
    file.setStatus(quint8(status));
    return UserFileDao().saveUserFile(file);
}
} // namespace

class TestCourseFileManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void malformedLines_data();
    void malformedLines();
    void offeredFile_data();
    void offeredFile();
    void fileList_data();
    void fileList();
    void fileListWithRefusedEntriesDropsNothing_data();
    void fileListWithRefusedEntriesDropsNothing();
    void webFileAndResults();
    void downloadStartAndEnd();
    void failedDownloadRemovesEverything();
    void refusedIdsTouchNothing_data();
    void refusedIdsTouchNothing();
    void purge_data();
    void purge();
    void purgeCreatesAMissingUserFolder();
    void purgeLeavesADownloadAlone();
    void lecturerRegistersTwoPartIds();

private:
    void startLink(GlobalEnum::UserType userType);
    // Sends the line from the classroom server and returns what the manager emitted for it.
    QStringList feed(const QString &line);
    bool makeFolder(const QString &fileIdAll, int files);

    // All four objects are rebuilt for every test. They are deleted recorder first, since the
    // recorder watches the manager and the manager talks over the link.
    TempWorkDir *m_dir = nullptr;
    ClassroomLink *m_link = nullptr;
    CourseFileManager *m_manager = nullptr;
    SignalRecorder *m_recorder = nullptr;
};

void TestCourseFileManager::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // Runs once per run. init then creates the data file and the DAO's table before each test.
    QVERIFY(DBManager::dbFileInitial());
}

void TestCourseFileManager::init()
{
    m_dir = new TempWorkDir();
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
    QVERIFY(UserFileDao::initial());
    // These globals are set before startLink builds the manager. g_classId shows up in the
    // lecturer's registration line as "class9".
    g_userId = userId;
    g_userType = 1;
    g_classId = "class9";
    startLink(GlobalEnum::User1);
}

void TestCourseFileManager::cleanup()
{
    delete m_recorder;
    m_recorder = nullptr;
    delete m_manager;
    m_manager = nullptr;
    delete m_link;
    m_link = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

// Can be called again in the middle of a test (the lecturer test does) to switch the link's user
// type. Old objects are dropped in the same order cleanup uses.
void TestCourseFileManager::startLink(GlobalEnum::UserType userType)
{
    delete m_recorder;
    delete m_manager;
    delete m_link;
    m_link = new ClassroomLink(true, userType);
    QVERIFY(m_link->connectToServer());
    m_manager = new CourseFileManager();
    m_recorder = new SignalRecorder(m_manager);
    m_recorder->setFormatter(formatRecord);
    // Starts each test with an empty record of the lines the client sent, so sent() only shows
    // what the test itself triggered.
    m_link->clear();
}

QStringList TestCourseFileManager::feed(const QString &line)
{
    // Clears the recorder first, so the result holds only what this line and the sentinel caused.
    m_recorder->clear();
    // Both lines go out in one call, so the sentinel's "end_0,0" deletion result can only arrive
    // after the test line has been read.
    m_link->server().sendLines({ line, sentinel });
    const QString end = "signalDeleteFileResult(end_0,0)";
    // Returns "no sentinel" after 10 s instead of an empty list, so a stalled manager fails the
    // comparison rather than passing it.
    if (!QTest::qWaitFor([&] { return m_recorder->emitted().contains(end); }, 10000))
        return { "no sentinel" };
    QStringList emitted = m_recorder->emitted();
    emitted.removeAll(end);
    return emitted;
}

// Writes page_1.jpg to page_N.jpg with placeholder content. N matters: purge compares it with the
// row's fileCount, and slotGetFileResult stores it as fileCount.
bool TestCourseFileManager::makeFolder(const QString &fileIdAll, int files)
{
    bool ok = QDir().mkpath(folderOf(fileIdAll));
    for (int i = 0; i < files; ++i)
        ok = ok && m_dir->writeFile(QString("%1/page_%2.jpg").arg(folderOf(fileIdAll)).arg(i + 1), "x");
    return ok;
}

// Each row pairs a line with the single warning its bad shape must raise. "4\t0" has only two
// fields, so the "< 3" check is the one that fires.
void TestCourseFileManager::malformedLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("warning");
    QTest::newRow("two fields") << "4\t0"
                                << "the msgListSize < 3 error! ";
    QTest::newRow("offer of five") << "4\t0\ta.ppt\t7_1\turl"
                                   << "the msgListSize < 6 error! ";
    QTest::newRow("offer without id") << "4\t1\ta.ppt\t\turl\t1"
                                      << "fileIdAll or fileFlag is empty!";
    QTest::newRow("offer without flag") << "4\t0\ta.ppt\t7_1\turl\t"
                                        << "fileIdAll or fileFlag is empty!";
    QTest::newRow("web file of five") << "4\t3\ta\tb\tc"
                                      << "the msgListSize != 6 error! ";
    QTest::newRow("deletion of four") << "4\t5\ta\tb"
                                      << "the msgListSize < 5 error!";
    QTest::newRow("upload of seven") << "4\t6\ta\tb\tc\td\te"
                                     << "the msgListSize < 8 error! ";
    QTest::newRow("upload without name") << "4\t6\t\tb\tc\td\te\t1"
                                         << "the fileName or fileId is empty! ";
    QTest::newRow("upload without result") << "4\t6\ta\tb\tc\td\te\t"
                                           << "the fileName or fileId is empty! ";
    QTest::newRow("unknown kind") << "4\t9\tx"
                                  << "the msgType unknown error! ";
}

void TestCourseFileManager::malformedLines()
{
    QFETCH(QString, line);
    QFETCH(QString, warning);
    expectWarnings({ warning });
    // A rejected line emits nothing and sends nothing back to the server.
    QCOMPARE(feed(line), QStringList());
    QVERIFY(m_link->sent().isEmpty());
}

void TestCourseFileManager::offeredFile_data()
{
    // -1 means no row at all. startedHere has the manager start the download itself, instead of
    // writing a status-1 row.
    QTest::addColumn<int>("storedStatus");
    QTest::addColumn<bool>("startedHere"); // the row is this manager's own download
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("offered");
    // An offered file yields signalGetFileResult. A file that is not offered yields only
    // signalLateCountInc(0).
    QTest::newRow("new file") << -1 << false << "0" << true;
    QTest::newRow("new file, kind 1") << -1 << false << "1" << true;
    QTest::newRow("forgotten row") << 0 << false << "0" << true;
    QTest::newRow("downloading") << 1 << true << "0" << false;
    // An earlier lesson's download that never ended (its row could not be deleted): no copy, fetched again.
    QTest::newRow("left by an earlier lesson") << 1 << false << "0" << true;
    QTest::newRow("stored") << 2 << false << "0" << false;
}

void TestCourseFileManager::offeredFile()
{
    QFETCH(int, storedStatus);
    QFETCH(bool, startedHere);
    QFETCH(QString, kind);
    QFETCH(bool, offered);
    const QString id = freshId();
    // Only this path makes the download this manager's own, which is what separates "downloading"
    // from "left by an earlier lesson".
    if (startedHere)
        m_manager->slotGetFileStart(id, "分数.pptx", "http://h/x.zip");
    else if (storedStatus >= 0)
        QVERIFY(storeRow(id, storedStatus, 3));
    // Adds a one-page folder and both kinds of _tmp partial files, as an unfinished download
    // leaves them.
    if (storedStatus == 1) {
        // What a download leaves on its way.
        QVERIFY(makeFolder(id, 1));
        QVERIFY(m_dir->writeFile(folderOf(id) + ".zip_tmp", "part"));
        QVERIFY(m_dir->writeFile(folderOf(id) + ".mp4_tmp", "part"));
    }
    // Field order is 4, kind, file name, fileIdAll, url, flag. The manager's result echoes name,
    // id, url and flag.
    const QStringList emitted = feed(QString("4\t%1\t分数.pptx\t%2\thttp://h/%2.zip\t1").arg(kind, id));
    if (offered)
        QCOMPARE(emitted, QStringList { QString("signalGetFileResult(%1,分数.pptx,http://h/%1.zip,1)").arg(id) });
    else
        QCOMPARE(emitted, QStringList { "signalLateCountInc(0)" });
    if (storedStatus == 1) {
        // A running download keeps what it has; an earlier lesson's leftovers and row are gone.
        for (const QString &path : { folderOf(id), folderOf(id) + ".zip_tmp", folderOf(id) + ".mp4_tmp" })
            QCOMPARE(QFileInfo::exists(path), startedHere);
        // For the earlier lesson's download, both the leftover files and the status-1 row are
        // removed before the file is offered again.
        QCOMPARE(storedRow(id).status, startedHere ? 1 : -1);
    }
}

void TestCourseFileManager::fileList_data()
{
    QTest::addColumn<bool>("extraField");
    QTest::newRow("three fields") << false;
    QTest::newRow("four fields still applied") << true;
}

// The server's list replaces what is stored: rows it lacks go, except the user's own ("_0"); the purge that
// follows removes their folders and keeps the listed ones.
void TestCourseFileManager::fileList()
{
    QFETCH(bool, extraField);
    const QString listed = freshId("_1");
    const QString own = freshId("_0");
    const QString gone = freshId("_1");
    for (const QString &id : { listed, own, gone }) {
        QVERIFY(storeRow(id, 2, 2));
        QVERIFY(makeFolder(id, 2));
    }
    // The server knows a file by the part before '_': "102_1" is listed as 102. The first entry
    // gives its id as a JSON number and the second gives strings, so both forms must be accepted.
    const QString listedServerId = listed.section('_', 0, 0);
    const QString json = QString("[{\"id\":%1,\"courseType\":1,\"fileName\":\"分数.pptx\",\"fileSize\":\"2048\","
                                 "\"uploadDate\":\"2024-05-06 07:08:09.0\"},"
                                 "{\"id\":\"77\",\"courseType\":\"0\",\"fileName\":\"clip.mp4\",\"fileSize\":9,"
                                 "\"uploadDate\":\"2024-05-06\"}]")
                             .arg(listedServerId);
    // A fourth field draws a warning, but the list is still applied, as the row name says.
    if (extraField)
        expectWarnings({ "the msgListSize != 3 error! " });
    const QStringList emitted = feed("4\t2\t" + json + (extraField ? "\textra" : ""));

    // Ids are rebuilt as id_courseType@17, so "77" with course type "0" becomes "77_0@17". A date
    // with a time is cut to minutes ("2024-05-06 07:08:09.0" becomes "2024-05-06 07:08"), while a
    // bare date stays as it is.
    const QString files
        = QString("%1@17,分数.pptx,2048,2024-05-06 07:08,2|77_0@17,clip.mp4,9,2024-05-06,3").arg(listed);
    // The list signal comes last, after the removals and additions the purge produced.
    QCOMPARE(emitted.last(), "signalReadFileList(" + files + ")");
    QVERIFY(emitted.contains(QString("signalRemoveLocalFileOut(%1)").arg(gone)));
    QCOMPARE(storedRow(gone).status, -1);
    QVERIFY(!QFileInfo::exists(folderOf(gone)));
    for (const QString &id : { listed, own }) {
        QCOMPARE(storedRow(id).status, 2);
        QVERIFY(QFileInfo(folderOf(id)).isDir());
        QVERIFY(emitted.contains(QString("signalAddCourseFileOut(%1,deck.pptx)").arg(id)));
    }

    // Not an array: nothing more.
    expectWarnings({ "the json is not array error!" });
    // An object instead of an array raises a warning and causes no removals, no list and no
    // signal.
    QCOMPARE(feed("4\t2\t{\"id\":1}"), QStringList());
}

void TestCourseFileManager::fileListWithRefusedEntriesDropsNothing_data()
{
    // Rows without %1 use no server id. In each row at least one entry is refused or incomplete.
    QTest::addColumn<QString>("entries"); // %1: the listed file's server id
    QTest::newRow("all refused") << "{\"id\":\"../x\",\"courseType\":1},{\"id\":\"a/b\",\"courseType\":\"1\"}";
    QTest::newRow("one refused among good ones")
        << "{\"id\":%1,\"courseType\":1,\"fileName\":\"a.pptx\"},{\"id\":\"../../..\",\"courseType\":1}";
    QTest::newRow("refused course type") << "{\"id\":%1,\"courseType\":\"1/../..\"}";
    QTest::newRow("entry without id") << "{\"courseType\":1,\"fileName\":\"a.pptx\"}";
    QTest::newRow("entry without course type") << "{\"id\":%1,\"fileName\":\"a.pptx\"}";
    QTest::newRow("entry that is no object") << "{\"id\":%1,\"courseType\":1},7";
}

// A refused entry may have named any stored file, so a list with one is no word on which files the lesson has:
// nothing is dropped, not even files the list lacks.
void TestCourseFileManager::fileListWithRefusedEntriesDropsNothing()
{
    QFETCH(QString, entries);
    const QString listed = freshId("_1");
    const QString unlisted = freshId("_1");
    for (const QString &id : { listed, unlisted }) {
        QVERIFY(storeRow(id, 2, 2));
        QVERIFY(makeFolder(id, 2));
    }
    // A "_3" file whose download has started and left a partial .mp4_tmp. It must keep both its
    // status-1 row and its partial file.
    const QString downloading = freshId("_3");
    m_manager->slotGetFileStart(downloading, "clip.mp4", "http://h/clip.mp4");
    QVERIFY(m_dir->writeFile(folderOf(downloading) + ".mp4_tmp", "part"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the file list has refused entries"));
    const QStringList emitted = feed("4\t2\t[" + entries.arg(listed.section('_', 0, 0)) + "]");
    for (const QString &line : emitted)
        QVERIFY2(!line.startsWith("signalRemoveLocalFileOut"), qPrintable(line));
    QVERIFY(!emitted.isEmpty() && emitted.last().startsWith("signalReadFileList("));
    for (const QString &id : { listed, unlisted }) {
        QCOMPARE(storedRow(id).status, 2);
        QCOMPARE(QDir(folderOf(id)).entryList(QDir::Files).size(), 2);
    }
    QCOMPARE(storedRow(downloading).status, 1);
    QVERIFY(QFileInfo::exists(folderOf(downloading) + ".mp4_tmp"));

    // The same list without its refused entries is the server's word again.
    const QStringList whole = feed(QString("4\t2\t[{\"id\":%1,\"courseType\":1}]").arg(listed.section('_', 0, 0)));
    QVERIFY(whole.contains(QString("signalRemoveLocalFileOut(%1)").arg(unlisted)));
    QCOMPARE(storedRow(unlisted).status, -1);
    QCOMPARE(storedRow(listed).status, 2);
}

void TestCourseFileManager::webFileAndResults()
{
    // A kind-3 line emits nothing. Instead the client answers with user 17, kind 1, the rebuilt id
    // "555_1" and the flag.
    QCOMPARE(feed("4\t3\t555\tx\ty\t1"), QStringList());
    QCOMPARE(m_link->sent(), QStringList { "4\t17\t1\t555_1\t1" });
    // A deletion line (id, course type, result) comes back as the rebuilt id plus the result code.
    QCOMPARE(feed("4\t5\t555\t1\t13"), QStringList { "signalDeleteFileResult(555_1,13)" });
    QCOMPARE(
        feed("4\t6\told.ppt\t556\tx\t1\t新.ppt\t1"), QStringList { "signalCourseFileResult(old.ppt,556_1,新.ppt,1)" });
}

void TestCourseFileManager::downloadStartAndEnd()
{
    const QString id = freshId();
    // Starting a download emits the file's button and a progress of 0, stores a status-1 row, and
    // puts an undownloaded entry into the hash.
    m_manager->slotGetFileStart(id, "Lesson.PPTX", "http://h/x.zip");
    QCOMPARE(m_recorder->emitted(),
        QStringList({ QString("signalAddCourseFileOut(%1,Lesson.PPTX)").arg(id),
            QString("signalCourseFileProgress(%1,0)").arg(id) }));
    QCOMPARE(storedRow(id).status, 1);
    UserFile file;
    QVERIFY(g_courseFileHash.selectUserFile(id, file));
    QCOMPARE(file.getCourseType(), 2);
    QCOMPARE(file.getStatus(), quint8(1));
    QVERIFY(!file.isDownloaded());

    // A second start of the same file records nothing.
    m_recorder->clear();
    m_manager->slotGetFileStart(id, "Lesson.PPTX", "http://h/x.zip");
    QCOMPARE(m_recorder->emitted(), QStringList());

    // Four pages exist when the download ends, so the stored fileCount becomes 4.
    QVERIFY(makeFolder(id, 4));
    // A successful end sets progress to 1000, marks the row 2 and the hash entry downloaded, and
    // signals that the download finished.
    m_manager->slotGetFileResult(id, true);
    // The finished download opens its button whether or not its length was known on the way.
    QCOMPARE(m_recorder->emitted(),
        QStringList({ "signalLateCountInc(0)", QString("signalCourseFileProgress(%1,1000)").arg(id),
            QString("signalFileDownloadFinish(%1)").arg(id) }));
    QCOMPARE(storedRow(id).status, 2);
    QCOMPARE(storedRow(id).fileCount, 4);
    QVERIFY(g_courseFileHash.selectUserFile(id, file));
    QVERIFY(file.isDownloaded());
    QCOMPARE(file.getStatus(), quint8(2));

    // The end of a download the table never saw is ignored.
    m_recorder->clear();
    // A fresh id that was never started has no row or hash entry, so its end emits nothing.
    m_manager->slotGetFileResult(freshId(), true);
    QCOMPARE(m_recorder->emitted(), QStringList());
}

void TestCourseFileManager::failedDownloadRemovesEverything()
{
    const QString id = freshId();
    m_manager->slotGetFileStart(id, "a.pdf", "http://h/a.zip");
    // Sets up every artifact a download can leave: the folder, the zip, both _tmp files and the
    // validator file.
    QVERIFY(makeFolder(id, 2));
    QVERIFY(m_dir->writeFile(folderOf(id) + ".zip", "zip"));
    QVERIFY(m_dir->writeFile(folderOf(id) + ".zip_tmp", "part"));
    QVERIFY(m_dir->writeFile(folderOf(id) + ".mp4_tmp", "part"));
    QVERIFY(m_dir->writeFile(folderOf(id) + ".mp4_tmp_validator", "validator:x"));
    m_recorder->clear();
    m_manager->slotGetFileResult(id, false);
    // The student hears of it.
    QCOMPARE(m_recorder->emitted(),
        QStringList({ QString("signalRemoveLocalFileOut(%1)").arg(id),
            QString::fromUtf8("signalCourseFileTip(下载失败，请稍后重试！)") }));
    QVERIFY(!QFileInfo::exists(folderOf(id)));
    QVERIFY(!QFileInfo::exists(folderOf(id) + ".zip"));
    QVERIFY(!QFileInfo::exists(folderOf(id) + ".zip_tmp"));
    QVERIFY(!QFileInfo::exists(folderOf(id) + ".mp4_tmp"));
    QVERIFY(!QFileInfo::exists(folderOf(id) + ".mp4_tmp_validator"));
    // On failure the row is gone, but the hash keeps the file as not downloaded.
    QCOMPARE(storedRow(id).status, -1);
    UserFile file;
    QVERIFY(g_courseFileHash.selectUserFile(id, file));
    QVERIFY(!file.isDownloaded());
}

void TestCourseFileManager::refusedIdsTouchNothing_data()
{
    // The ids cover path separators of both kinds, dot names and other characters outside a plain
    // name, including a space and an inner dot.
    QTest::addColumn<QString>("fileIdAll");
    QTest::newRow("two levels up") << "../..";
    QTest::newRow("up and aside") << "../../victim";
    QTest::newRow("nested") << "a/b";
    QTest::newRow("parent") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("backslash") << "..\\x";
    QTest::newRow("space") << "a b";
    QTest::newRow("dot inside") << "x.y";
}

// Every way a server's id reaches the disk or the table refuses it before either is touched.
void TestCourseFileManager::refusedIdsTouchNothing()
{
    QFETCH(QString, fileIdAll);
    // Decoys at the paths a refused id could reach, both above the work directory's user folder
    // and inside it.
    QVERIFY(m_dir->writeFile("victim/keep.txt", "keep"));
    QVERIFY(m_dir->writeFile("victim.zip", "keep"));
    QVERIFY(m_dir->writeFile("keep.txt", "keep"));
    QVERIFY(m_dir->writeFile("fileRecv/17/a/b/keep.txt", "keep"));
    QVERIFY(m_dir->writeFile("fileRecv/17/a/b.zip", "keep"));
    // A row stored through the DAO directly, so the "a/b" case can show the manager leaves even an
    // existing bad row untouched.
    QVERIFY(storeRow("a/b", 2, 1));

    const QString refused = "the fileId is not a plain name! ";
    expectWarnings({ refused });
    QCOMPARE(feed(QString("4\t0\tx.pdf\t%1\thttp://h/x.zip\t1").arg(fileIdAll)), QStringList());
    m_recorder->clear();
    // The five direct calls below each raise the refusal warning once.
    expectWarnings({ refused, refused, refused, refused, refused });
    m_manager->slotGetFileStart(fileIdAll, "x.pdf", "http://h/x.zip");
    m_manager->slotGetFileResult(fileIdAll, false);
    m_manager->slotGetFileResult(fileIdAll, true);
    m_manager->slotRemoveLocalFile(fileIdAll);
    m_manager->removeFileAndDir(fileIdAll);
    QCOMPARE(m_recorder->emitted(), QStringList());
    QVERIFY(!g_courseFileHash.containsUserFile(fileIdAll));

    for (const char *kept :
        { "victim/keep.txt", "victim.zip", "keep.txt", "fileRecv/17/a/b/keep.txt", "fileRecv/17/a/b.zip" })
        QVERIFY2(QFileInfo::exists(kept), kept);
    QCOMPARE(storedRow("a/b").status, 2);
    // Only "a/b" had a row, stored above. Every other id must still have none.
    QCOMPARE(storedRow(fileIdAll).status, fileIdAll == "a/b" ? 2 : -1);
}

void TestCourseFileManager::purge_data()
{
    // rowStatus -1 writes no row, and files -1 makes no folder.
    QTest::addColumn<int>("rowStatus"); // -1: no row
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("files"); // -1: no folder
    // Days added to the current time passed to verifyLocalFile. Two days keeps a folder and three
    // removes it, so the limit lies between them.
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("kept");
    QTest::newRow("two days, right count") << 2 << 3 << 3 << 2 << true;
    QTest::newRow("fresh, right count") << 2 << 3 << 3 << 0 << true;
    QTest::newRow("three days") << 2 << 3 << 3 << 3 << false;
    QTest::newRow("ten days") << 2 << 3 << 3 << 10 << false;
    QTest::newRow("count changed") << 2 << 3 << 2 << 0 << false;
    QTest::newRow("empty folder, row counts none") << 2 << 0 << 0 << 0 << true;
    QTest::newRow("folder without row") << -1 << 0 << 3 << 0 << false;
    QTest::newRow("row without folder") << 2 << 3 << -1 << 0 << false;
    // A download of an earlier lesson that never ended: its half is no copy.
    QTest::newRow("earlier lesson's download") << 1 << 0 << 2 << 0 << false;
}

void TestCourseFileManager::purge()
{
    QFETCH(int, rowStatus);
    QFETCH(int, rowCount);
    QFETCH(int, files);
    QFETCH(int, ageDays);
    QFETCH(bool, kept);
    const QString id = freshId();
    if (rowStatus >= 0)
        QVERIFY(storeRow(id, rowStatus, rowCount, "Page.JPG"));
    if (files >= 0) {
        QVERIFY(makeFolder(id, files));
        QVERIFY(m_dir->writeFile(folderOf(id) + ".zip", "zip"));
        QVERIFY(m_dir->writeFile(folderOf(id) + ".zip_tmp", "part"));
    }
    // An unrelated file in the user's folder is no course file and stays.
    QVERIFY(m_dir->writeFile("fileRecv/17/notes.txt", "x"));

    // The "delete history files!" info message is expected only when a folder exists and the age
    // is three days or more.
    if (files >= 0 && ageDays >= 3)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^delete history files!"));
    QVERIFY(m_manager->verifyLocalFile(QDateTime::currentDateTime().addSecs(qint64(ageDays) * 24 * 3600)));

    QCOMPARE(QFileInfo(folderOf(id)).isDir(), kept);
    QCOMPARE(storedRow(id).status, kept ? 2 : -1);
    QVERIFY(QFileInfo::exists("fileRecv/17/notes.txt"));
    UserFile file;
    if (kept) {
        // A kept file gets its button and a downloaded hash entry, with course type 1 and the
        // row's page count.
        QCOMPARE(m_recorder->emitted(), QStringList { QString("signalAddCourseFileOut(%1,Page.JPG)").arg(id) });
        QVERIFY(g_courseFileHash.selectUserFile(id, file));
        QVERIFY(file.isDownloaded());
        QCOMPARE(file.getCourseType(), 1);
        QCOMPARE(file.getFileCount(), unsigned(rowCount));
    } else {
        QCOMPARE(m_recorder->emitted(), QStringList());
        QVERIFY(!g_courseFileHash.containsUserFile(id));
        QVERIFY(!QFileInfo::exists(folderOf(id) + ".zip"));
        QVERIFY(!QFileInfo::exists(folderOf(id) + ".zip_tmp"));
    }
}

// Rows whose folders are missing are dropped, even the one with fileCount 0. The missing
// fileRecv/17 is created, and other users' folders are left alone.
void TestCourseFileManager::purgeCreatesAMissingUserFolder()
{
    const QString first = freshId();
    const QString second = freshId();
    QVERIFY(storeRow(first, 2, 1));
    QVERIFY(storeRow(second, 2, 0));
    QVERIFY(m_dir->writeFile("fileRecv/other/keep.txt", "x"));
    QVERIFY(!QFileInfo::exists("fileRecv/17"));
    QVERIFY(m_manager->verifyLocalFile());
    QVERIFY(QFileInfo("fileRecv/17").isDir());
    QCOMPARE(storedRow(first).status, -1);
    QCOMPARE(storedRow(second).status, -1);
    QVERIFY(QFileInfo::exists("fileRecv/other/keep.txt"));
    QCOMPARE(m_recorder->emitted(), QStringList());
}

// A download that has been unpacked but not yet recorded keeps its folder through a purge (a server list may
// arrive at any time), and is recorded complete afterwards.
void TestCourseFileManager::purgeLeavesADownloadAlone()
{
    const QString id = freshId();
    m_manager->slotGetFileStart(id, "deck.pptx", "http://h/deck.zip");
    QVERIFY(makeFolder(id, 2));
    m_recorder->clear();
    // Ten days ahead is well past the age limit, yet a download the manager itself started keeps
    // both its folder and its status-1 row.
    QVERIFY(m_manager->verifyLocalFile(QDateTime::currentDateTime().addSecs(10 * 24 * 3600)));
    QVERIFY(QFileInfo(folderOf(id)).isDir());
    QCOMPARE(storedRow(id).status, 1);
    QCOMPARE(m_recorder->emitted(), QStringList());

    m_manager->slotGetFileResult(id, true);
    QCOMPARE(storedRow(id).status, 2);
    QCOMPARE(storedRow(id).fileCount, 2);
}

// As user type 0, every stored file gets a button, but only the two-part id is registered with the
// server, by its part before '_'.
void TestCourseFileManager::lecturerRegistersTwoPartIds()
{
    g_userType = 0;
    startLink(GlobalEnum::User0);
    const QString twoParts = freshId("_1");
    const QString onePart = freshId("");
    const QString threeParts = freshId("_1_2");
    for (const QString &id : { twoParts, onePart, threeParts }) {
        QVERIFY(storeRow(id, 2, 1, "a.png"));
        QVERIFY(makeFolder(id, 1));
    }
    QVERIFY(m_manager->verifyLocalFile());
    QStringList added;
    for (const QString &id : { twoParts, onePart, threeParts })
        added << QString("signalAddCourseFileOut(%1,a.png)").arg(id);
    QStringList emitted = m_recorder->emitted();
    emitted.sort();
    added.sort();
    QCOMPARE(emitted, added);
    QCOMPARE(m_link->sent(), QStringList { QString("4\t17\t3\t%1\t1\t0\tclass9").arg(twoParts.section('_', 0, 0)) });

    // A file the table knows already is not registered again, but still gets its button.
    m_link->clear();
    m_recorder->clear();
    UserFile file;
    file.setId(twoParts, userId);
    file.setFileName("a.png");
    // The file is already in the table, so it gets its button again but sends no second
    // registration.
    m_manager->addCourseFile(file);
    QCOMPARE(m_recorder->emitted(), QStringList { QString("signalAddCourseFileOut(%1,a.png)").arg(twoParts) });
    QCOMPARE(m_link->sent(), QStringList());
}

QTEST_GUILESS_MAIN(TestCourseFileManager)
#include "tst_coursefilemanager.moc"
