/*
 * Tests TransferFile records and TransferFileDao against a fresh data file for each case, with the
 * TransferFile table set up by TransferFileDao::initial after the file is made. A record's id
 * joins fileId and userId with an @, and setId splits such an id back into its parts. A transfer
 * counts as finished only when its progress is exactly 1000. Saving an id that already exists
 * updates its row. initial remakes a table that lacks a column and keeps one that is complete.
 * Saves from several pool threads end with one row per file.
 */
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/dao/basedao.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/transferfiledao.h"

#include <QtConcurrent>
#include <QtTest>

namespace {
// Fills every stored field, so round trips can compare each of them.
TransferFile makeTransfer(const QString &fileId, const QString &userId, int progress, qint64 range)
{
    TransferFile file;
    file.setIdParts(fileId, userId);
    file.setFileName(fileId + ".mp4");
    file.setFileUrl("/media/" + fileId);
    file.setFileMd5("d41d8cd98f00b204e9800998ecf8427e");
    file.setClassTitle("三年级 二班");
    file.setFileProgress(progress);
    file.setFileRange(range);
    return file;
}
} // namespace

class TestTransferFileDao : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void setId();
    void finishedMeansProgress1000_data();
    void finishedMeansProgress1000();
    void saveTwiceKeepsOneRow();
    void resumePointSurvives();
    void tableWithoutAColumnIsMadeAnew();
    void completeTableIsKept();
    void savesFromSeveralThreads();

private:
    // Created in init and deleted in cleanup, so each case starts with an empty folder.
    TempWorkDir *m_dir = nullptr;
};

void TestTransferFileDao::initTestCase()
{
    // Records are used from pool threads too, which log there, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    QVERIFY(DBManager::dbFileInitial());
}

void TestTransferFileDao::init()
{
    m_dir = new TempWorkDir();
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
    // Must follow createDataFile, since it sets up its table inside that file.
    QVERIFY(TransferFileDao::initial());
}

void TestTransferFileDao::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestTransferFileDao::setId()
{
    TransferFile file;
    file.setIdParts("f", "u");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TransferFile::setId id error! id:"));
    // An id with no @ is stored as given but warns and leaves the parts alone: getId returns
    // nothing while the parts stay f and u.
    file.setId("nothing");
    QCOMPARE(file.getId(), QString("nothing"));
    QCOMPARE(file.getFileId(), QString("f"));
    QCOMPARE(file.getUserId(), QString("u"));
    file.setId("g@v");
    QCOMPARE(file.getFileId(), QString("g"));
    QCOMPARE(file.getUserId(), QString("v"));
    // Equal although userId, name, url and progress differ, so == does not compare those fields.
    QVERIFY(makeTransfer("g", "other", 0, 0) == file);
}

void TestTransferFileDao::finishedMeansProgress1000_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("finished");
    // Only exactly 1000 counts as finished; 999 does not.
    QTest::newRow("1000") << 1000 << true;
    QTest::newRow("999") << 999 << false;
    QTest::newRow("0") << 0 << false;
}

void TestTransferFileDao::finishedMeansProgress1000()
{
    QFETCH(int, progress);
    QFETCH(bool, finished);
    TransferFileDao dao;
    QVERIFY(dao.saveTransferFile(makeTransfer("f", "u", progress, 10)));
    QCOMPARE(dao.selectTransferResultById("f@u"), finished);
    // An unknown id just gives false; only an empty id also warns.
    QVERIFY(!dao.selectTransferResultById("missing@u"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the id is empty!"));
    QVERIFY(!dao.selectTransferResultById(QString()));
}

void TestTransferFileDao::saveTwiceKeepsOneRow()
{
    TransferFileDao dao;
    QVERIFY(dao.saveTransferFile(makeTransfer("f", "u", 10, 100)));
    // Same id f@u: the row is updated, so the list below holds one record, with progress 500.
    QVERIFY(dao.saveTransferFile(makeTransfer("f", "u", 500, 5000)));
    QVERIFY(dao.saveTransferFile(makeTransfer("g", "w", 1, 1)));
    QList<TransferFile> list;
    // Lists by userId, so g@w, saved for user w, is left out.
    QVERIFY(dao.selectTransferFileList("u", list));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().getFileProgress(), 500);
    bool exists = false;
    QVERIFY(dao.verifyTransferFileById("f@u", exists));
    QVERIFY(exists);
    QVERIFY(dao.deleteTransferFileById("f@u"));
    QVERIFY(dao.verifyTransferFileById("f@u", exists));
    QVERIFY(!exists);
}

void TestTransferFileDao::resumePointSurvives()
{
    TransferFileDao dao;
    // 5 × 1073741824 + 7 = 5368709127, more than 4294967295, so a column or conversion that kept
    // only 32 bits would fail the comparison.
    const qint64 range = 5LL * 1024 * 1024 * 1024 + 7; // past 32 bits
    QVERIFY(dao.saveTransferFile(makeTransfer("big", "u", 321, range)));
    TransferFile found;
    found.setId("big@u");
    QVERIFY(dao.selectTransferFileById(found));
    QCOMPARE(found.getFileRange(), range);
    QCOMPARE(found.getFileProgress(), 321);
    QCOMPARE(found.getFileName(), QString("big.mp4"));
    QCOMPARE(found.getFileMd5(), QString("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(found.getClassTitle(), QString("三年级 二班"));
    QCOMPARE(found.getUserId(), QString("u"));
}

void TestTransferFileDao::tableWithoutAColumnIsMadeAnew()
{
    QVERIFY(BaseDao::openDB());
    // The table is remade without fileMd5, which makeTransfer fills in, and given one row, old@u.
    QVERIFY(DBManager::removeTable("TransferFile"));
    QVERIFY(DBManager::createTable("TransferFile",
        { "id", "fileId", "fileName", "fileUrl", "classTitle", "userId", "fileProgress", "fileRange" },
        { DBManager::Text, DBManager::Text, DBManager::Text, DBManager::Text, DBManager::Text, DBManager::Text,
            DBManager::Integer, DBManager::Integer }));
    QVERIFY(DBManager::insert("TransferFile", { { "id", "old@u" }, { "userId", "u" } }));
    QVERIFY(BaseDao::closeDB());

    // initial finds the missing column and remakes the table, so old@u is gone and new saves work.
    QVERIFY(TransferFileDao::initial());
    TransferFileDao dao;
    QList<TransferFile> list;
    QVERIFY(dao.selectTransferFileList("u", list));
    QVERIFY(list.isEmpty());
    QVERIFY(dao.saveTransferFile(makeTransfer("new", "u", 1, 2)));
    QVERIFY(dao.selectTransferFileList("u", list));
    QCOMPARE(list.size(), 1);
}

void TestTransferFileDao::completeTableIsKept()
{
    TransferFileDao dao;
    QVERIFY(dao.saveTransferFile(makeTransfer("keep", "u", 1, 2)));
    // A second initial over a complete table keeps its rows.
    QVERIFY(TransferFileDao::initial());
    bool exists = false;
    QVERIFY(dao.verifyTransferFileById("keep@u", exists));
    QVERIFY(exists);
}

void TestTransferFileDao::savesFromSeveralThreads()
{
    QList<QFuture<bool>> futures;
    // Three threads, each saving its own file eleven times, with progress 0, 100, … 1000. Each
    // thread's last save makes its file finished.
    for (int t = 0; t < 3; ++t) {
        futures << QtConcurrent::run([t] {
            TransferFileDao dao;
            bool ok = true;
            for (int i = 0; i <= 10; ++i)
                ok = dao.saveTransferFile(makeTransfer(QString("f%1").arg(t), "u", i * 100, i)) && ok;
            return ok;
        });
    }
    for (QFuture<bool> &future : futures)
        QVERIFY(future.result());
    TransferFileDao dao;
    QList<TransferFile> list;
    QVERIFY(dao.selectTransferFileList("u", list));
    // One row per thread, because each thread's repeated saves update the same id.
    QCOMPARE(list.size(), 3);
    for (const TransferFile &file : list)
        QVERIFY(dao.selectTransferResultById(file.getId()));
}

QTEST_GUILESS_MAIN(TestTransferFileDao)
#include "tst_transferfiledao.moc"
