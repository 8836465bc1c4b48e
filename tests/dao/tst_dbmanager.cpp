/*
 * Exercises the static DBManager helpers and BaseDao's open and close pair against an SQLite data
 * file, which the cases read back through sqlite_master. dbFileInitial runs once per run. Before
 * each case, init makes a fresh TempWorkDir and an empty data file; cleanup closes any database
 * still open and deletes the folder, so no table passes between cases. An open and its close
 * bracket a period: statements fail outside one, and a second open in the same period fails. Opens
 * from other threads wait until the current period closes, which the last two cases check across
 * pool threads.
 */
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "vrek/dao/basedao.h"
#include "vrek/dao/dbmanager.h"

#include <QFile>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

class TestDBManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondInitialOnlyLogs();
    void createDataFile();
    void createTableText();
    void createTableNeedsMatchingLists();
    void selectWithoutColumnsGivesEveryColumn();
    void updateWithoutConditionChangesEveryRow();
    void fieldTestIsASubstringTest();
    void valuesCannotInjectSql();
    void statementsNeedAnOpenDatabase();
    void failedOpenReleasesTheLock();
    void secondOpenInOnePeriodFailsInsteadOfWaiting();
    void periodsOfOtherThreadsWaitTheirTurn();

private:
    // The first column becomes the primary key, as the CREATE text in other cases shows. So each
    // id inserted into T must be unique.
    bool makeTable();
    // Owned for one case: created in init, then deleted and reset to null in cleanup.
    TempWorkDir *m_dir = nullptr;
};

void TestDBManager::initTestCase()
{
    // The database's periods are taken from pool threads too, which log there, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // Runs once for the whole run; a second call, in secondInitialOnlyLogs, is expected to do
    // nothing but log.
    QVERIFY(DBManager::dbFileInitial());
}

void TestDBManager::init()
{
    m_dir = new TempWorkDir();
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
}

void TestDBManager::cleanup()
{
    // Closing a database that is not open fails with a warning, as statementsNeedAnOpenDatabase
    // shows. The check skips that for cases that already closed it.
    if (DBManager::isOpen())
        DBManager::closeDataBase();
    delete m_dir;
    m_dir = nullptr;
}

bool TestDBManager::makeTable()
{
    return DBManager::createTable(
        "T", { "id", "name", "count" }, { DBManager::Text, DBManager::Text, DBManager::Integer });
}

void TestDBManager::secondInitialOnlyLogs()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("the init == true !"));
    QVERIFY(DBManager::dbFileInitial());
    // The type names were not added twice: every type still maps to its own name.
    QVERIFY(BaseDao::openDB());
    QVERIFY(DBManager::createTable("Types", { "a", "b", "c", "d", "e" },
        { DBManager::Null, DBManager::Integer, DBManager::Real, DBManager::Text, DBManager::Blob }));
    QStringList keys { "sql" };
    QList<QVariantList> rows;
    QVERIFY(DBManager::select("sqlite_master", keys, rows, "name = ?", { "Types" }));
    // Each column is written as its name, its type and a space, and columns are joined by commas.
    // Only the first column gets PRIMARY KEY.
    QCOMPARE(rows.value(0).value(0).toString(),
        QString("CREATE TABLE Types (a NULL PRIMARY KEY ,b INTEGER ,c REAL ,d TEXT ,e BLOB )"));
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::createDataFile()
{
    QFile file(DBManager::dataBaseName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the dbFile is exist already!"));
    // An existing file makes the call fail with a warning and keeps the file's content, as the
    // read-back of keep shows.
    QVERIFY(!DBManager::createDataFile(DBManager::dataBaseName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
    // Missing parent folders deep and er are created along the way.
    QVERIFY(DBManager::createDataFile("deep/er/file"));
    QVERIFY(QFile::exists("deep/er/file"));
}

void TestDBManager::createTableText()
{
    QVERIFY(BaseDao::openDB());
    QVERIFY(DBManager::createTable("UserFile",
        { "id", "fileIdAll", "fileName", "fileUrl", "userId", "fileCount", "status" },
        { DBManager::Text, DBManager::Text, DBManager::Text, DBManager::Text, DBManager::Text, DBManager::Integer,
            DBManager::Integer }));
    QStringList keys { "sql" };
    QList<QVariantList> rows;
    QVERIFY(DBManager::select("sqlite_master", keys, rows, "name = 'UserFile'"));
    QCOMPARE(rows.value(0).value(0).toString(),
        QString("CREATE TABLE UserFile (id TEXT PRIMARY KEY ,fileIdAll TEXT ,fileName TEXT ,fileUrl TEXT ,userId TEXT "
                ",fileCount INTEGER ,status INTEGER )"));
    bool exists = false;
    // The return value reports whether the query ran; whether the table exists comes back
    // separately through exists.
    QVERIFY(DBManager::isExistTable("UserFile", exists));
    QVERIFY(exists);
    QVERIFY(DBManager::removeTable("UserFile"));
    QVERIFY(DBManager::isExistTable("UserFile", exists));
    QVERIFY(!exists);
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::createTableNeedsMatchingLists()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the keyListSize != typeListSize error!"));
    // Two keys but one type: rejected with a warning before any SQL is built.
    QVERIFY(!DBManager::createTable("T", { "a", "b" }, { DBManager::Text }));
}

void TestDBManager::selectWithoutColumnsGivesEveryColumn()
{
    QVERIFY(BaseDao::openDB());
    QVERIFY(makeTable());
    QVERIFY(DBManager::insert("T", { { "id", "1" }, { "name", "一" }, { "count", 3 } }));
    // An empty key list is filled in with every column name, in table order.
    QStringList keys;
    QList<QVariantList> rows;
    QVERIFY(DBManager::select("T", keys, rows, QString()));
    QCOMPARE(keys, QStringList({ "id", "name", "count" }));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first(), QVariantList({ "1", "一", 3 }));
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::updateWithoutConditionChangesEveryRow()
{
    QVERIFY(BaseDao::openDB());
    QVERIFY(makeTable());
    for (int i = 0; i < 3; ++i)
        QVERIFY(DBManager::insert("T", { { "id", QString::number(i) }, { "count", i } }));
    // An empty condition updates every row; the next call changes only the row with id 1.
    QVERIFY(DBManager::update("T", { { "count", 7 } }, QString()));
    QVERIFY(DBManager::update("T", { { "name", "one" } }, "id = ?", { "1" }));
    QStringList keys { "count", "name" };
    QList<QVariantList> rows;
    QVERIFY(DBManager::select("T", keys, rows, QString()));
    QCOMPARE(rows.size(), 3);
    for (const QVariantList &row : rows)
        QCOMPARE(row.at(0).toInt(), 7);
    // The row with id 1 was the second one inserted, and the only one given a name.
    QCOMPARE(rows.at(1).at(1).toString(), QString("one"));
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::fieldTestIsASubstringTest()
{
    QVERIFY(BaseDao::openDB());
    QVERIFY(DBManager::createTable("OnlyFileId", { "fileId", "size" }, { DBManager::Text, DBManager::Integer }));
    bool exists = false;
    // id is found because it occurs inside fileId, while fileMd5 occurs in no column name.
    QVERIFY(DBManager::isExistField("OnlyFileId", "id", exists));
    QVERIFY(exists);
    QVERIFY(DBManager::isExistField("OnlyFileId", "fileMd5", exists));
    QVERIFY(!exists);
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::valuesCannotInjectSql()
{
    QVERIFY(BaseDao::openDB());
    QVERIFY(makeTable());
    QVERIFY(DBManager::insert("T", { { "id", "a" } }));
    // The quotes are stored as plain text, because values are bound and not pasted into the SQL.
    QVERIFY(DBManager::insert("T", { { "id", "x' or '1'='1" } }));
    // The removal succeeds while matching no row, so both rows are still there below.
    QVERIFY(DBManager::remove("T", "id = ?", { "nothing' or '1'='1" }));
    QStringList keys { "id" };
    QList<QVariantList> rows;
    QVERIFY(DBManager::select("T", keys, rows, "id = ?", { "x' or '1'='1" }));
    QCOMPARE(rows.size(), 1);
    rows.clear();
    keys = QStringList { "id" };
    QVERIFY(DBManager::select("T", keys, rows, QString()));
    QCOMPARE(rows.size(), 2);
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::statementsNeedAnOpenDatabase()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the dataBase not open error!"));
    // Outside a period, createTable fails with a warning instead of touching the file.
    QVERIFY(!makeTable());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the dataBase does not open!"));
    QVERIFY(!DBManager::closeDataBase());
}

void TestDBManager::failedOpenReleasesTheLock()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the dataBase is not open!"));
    // The open fails because the folder does not exist.
    QVERIFY(!DBManager::openDataBase("no/such/folder/db"));
    // Neither this thread nor another waits for a period that never began.
    QFuture<bool> other = QtConcurrent::run([] {
        const bool opened = BaseDao::openDB();
        return opened && BaseDao::closeDB();
    });
    // The 5000 ms bound turns a lock that is still held into a failure instead of a hang.
    QTRY_VERIFY_WITH_TIMEOUT(other.isFinished(), 5000);
    QVERIFY(other.result());
    QVERIFY(BaseDao::openDB());
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::secondOpenInOnePeriodFailsInsteadOfWaiting()
{
    QVERIFY(BaseDao::openDB());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the dataBase is open already!"));
    // A second open from the thread already inside a period fails at once, while the period stays
    // open and usable.
    QVERIFY(!BaseDao::openDB());
    QVERIFY(DBManager::isOpen());
    QVERIFY(makeTable());
    QVERIFY(BaseDao::closeDB());
}

void TestDBManager::periodsOfOtherThreadsWaitTheirTurn()
{
    QVERIFY(BaseDao::openDB());
    QVERIFY(makeTable());
    QVERIFY(BaseDao::closeDB());
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QList<QFuture<int>> futures;
    // Four threads with 25 periods each give 100 inserts, with ids like 2-17 that are unique
    // across threads.
    for (int t = 0; t < 4; ++t) {
        futures << QtConcurrent::run(&pool, [t] {
            int done = 0;
            for (int i = 0; i < 25; ++i) {
                // openDB waits while another thread's period is open. A failed open skips that
                // insert, so done counts only inserts that succeeded.
                if (!BaseDao::openDB())
                    continue;
                if (DBManager::insert("T", { { "id", QString("%1-%2").arg(t).arg(i) }, { "count", i } }))
                    ++done;
                BaseDao::closeDB();
            }
            return done;
        });
    }
    int done = 0;
    for (QFuture<int> &future : futures)
        done += future.result();
    // A total of 100 means no open failed and no insert was lost while the threads took turns.
    QCOMPARE(done, 100);
    QVERIFY(BaseDao::openDB());
    QStringList keys { "id" };
    QList<QVariantList> rows;
    QVERIFY(DBManager::select("T", keys, rows, QString()));
    QCOMPARE(rows.size(), 100);
    QVERIFY(BaseDao::closeDB());
}

QTEST_GUILESS_MAIN(TestDBManager)
#include "tst_dbmanager.moc"
