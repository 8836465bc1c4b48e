/*
 * Tests the process-wide user store g_userInfoHash and the UserInfo record. It covers replacing a
 * record by user id, lookups of unknown ids, presence reset and lecturer detection through
 * GlobalFunc::isUserLect. It also covers head image paths, building the head picture on a pool
 * thread, and use from several threads at once. The store and g_lectId are globals shared by every
 * test and by the pool threads, so init empties both before each test function and each data row.
 * initTestCase moves logging from other threads away from QtTest's log before any test starts a
 * thread.
 */
#include "tests/support/threadlog.h"
#include "vrek/container/userinfohash.h"
#include "vrek/utils/globalfunc.h"
#include "vrek/utils/globalvalue.h"

#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

class TestUserInfoHash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void updateReplacesTheStoredRecord();
    void selectOfAnUnknownId();
    void presenceAndReset();
    void isUserLect_data();
    void isUserLect();
    void headImagePath_data();
    void headImagePath();
    void headPictureIsBuiltOffTheGuiThread();
    void concurrentUse();
};

void TestUserInfoHash::initTestCase()
{
    // Records are used from pool threads too, which log there, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

void TestUserInfoHash::init()
{
    // Both globals are cleared for each data row too, because isUserLect's result depends on
    // g_lectId and on which records are stored.
    g_userInfoHash.clear();
    g_lectId.clear();
}

void TestUserInfoHash::cleanupTestCase()
{
    g_userInfoHash.clear();
}

void TestUserInfoHash::updateReplacesTheStoredRecord()
{
    UserInfo first("u1", "Ann", "1");
    first.setCameraState(3);
    QVERIFY(g_userInfoHash.updateUserInfo(first));
    UserInfo second("u1", "Anna", "1");
    second.setNoTalk(true);
    QVERIFY(g_userInfoHash.updateUserInfo(second));
    QCOMPARE(g_userInfoHash.count(), 1);
    UserInfo stored;
    QVERIFY(g_userInfoHash.selectUserInfo("u1", stored));
    QCOMPARE(stored.getUserName(), QString("Anna"));
    QCOMPARE(stored.getNoTalk(), true);
    // The camera state 3 set on the first record is gone: the second update stored the second
    // record whole rather than merging fields, and that record's camera state was never set.
    QCOMPARE(stored.getCameraState(), 0);
    // The second update for "u1" adds no entry, so the id is listed once.
    QCOMPARE(g_userInfoHash.selectAllUserId(), QStringList { "u1" });
    // Records are equal by user id alone.
    QVERIFY(first == second);
    QVERIFY(first != UserInfo("u2", "Ann", "1"));
}

void TestUserInfoHash::selectOfAnUnknownId()
{
    UserInfo out("keep", "Keep", "1");
    // The expected warning is also required: the test fails if selectUserInfo does not log exactly
    // this line.
    QTest::ignoreMessage(QtWarningMsg, "uid not exist, uid: \"nobody\"");
    QVERIFY(!g_userInfoHash.selectUserInfo("nobody", out));
    // A failed select leaves the output record as it was.
    QCOMPARE(out.getUserId(), QString("keep"));
    QVERIFY(!g_userInfoHash.containsUserInfo("nobody"));
    QVERIFY(!g_userInfoHash.isUserOnline("nobody"));
}

void TestUserInfoHash::presenceAndReset()
{
    UserInfo present("u1", "Ann", "1");
    present.setOnline(true);
    present.setListener(true);
    present.setCameraOn(true);
    present.setCameraState(3);
    present.setNoTalk(true);
    g_userInfoHash.updateUserInfo(present);
    g_userInfoHash.updateUserInfo(UserInfo("u2", "Bob", "1"));
    QVERIFY(g_userInfoHash.isUserOnline("u1"));
    QVERIFY(!g_userInfoHash.isUserOnline("u2"));
    // The reset clears the presence fields (online, listener, camera on, camera state) but removes
    // no record, as the count of 2 below shows.
    g_userInfoHash.resetAllUserState();
    UserInfo stored;
    QVERIFY(g_userInfoHash.selectUserInfo("u1", stored));
    QVERIFY(!stored.getOnline());
    QVERIFY(!stored.getListener());
    QVERIFY(!stored.getCameraOn());
    QCOMPARE(stored.getCameraState(), 0);
    QVERIFY(stored.getNoTalk()); // not presence: kept
    QCOMPARE(g_userInfoHash.count(), 2);
}

void TestUserInfoHash::isUserLect_data()
{
    QTest::addColumn<QString>("lectId");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("lect");
    // With g_lectId set, only that id counts as lecturer. With g_lectId empty, a stored record of
    // type "0" does, and an unknown id never does.
    QTest::newRow("lecturer known") << "L1"
                                    << "L1" << true;
    QTest::newRow("lecturer known, other") << "L1"
                                           << "t0" << false; // a type "0" user is not the lecturer then
    QTest::newRow("from the table, type 0") << ""
                                            << "t0" << true;
    QTest::newRow("from the table, type 1") << ""
                                            << "s1" << false;
    QTest::newRow("not in the table") << ""
                                      << "nobody" << false;
}

void TestUserInfoHash::isUserLect()
{
    QFETCH(QString, lectId);
    QFETCH(QString, userId);
    QFETCH(bool, lect);
    // Both records are stored again for each row because init emptied the store.
    g_userInfoHash.updateUserInfo(UserInfo("t0", "Teacher", "0"));
    g_userInfoHash.updateUserInfo(UserInfo("s1", "Student", "1"));
    g_lectId = lectId;
    QCOMPARE(GlobalFunc::isUserLect(userId), lect);
}

void TestUserInfoHash::headImagePath_data()
{
    QTest::addColumn<QString>("userType");
    QTest::addColumn<bool>("noTalk");
    QTest::addColumn<QString>("path");
    QTest::newRow("lecturer") << "0" << false << ":/vrek/image/userinfoview/head_01.png";
    QTest::newRow("student") << "1" << false << ":/vrek/image/userinfoview/head_02.png";
    QTest::newRow("muted student") << "1" << true << ":/vrek/image/userinfoview/head_04.png";
    QTest::newRow("type 5") << "5" << false << ":/vrek/image/userinfoview/head_06.png";
    // Type "2" has no head image and yields an empty path, while a muted student gets an image of
    // its own.
    QTest::newRow("type 2") << "2" << false << "";
}

void TestUserInfoHash::headImagePath()
{
    QFETCH(QString, userType);
    QFETCH(bool, noTalk);
    QFETCH(QString, path);
    QCOMPARE(UserInfo::headImagePath(userType, noTalk), path);
}

void TestUserInfoHash::headPictureIsBuiltOffTheGuiThread()
{
    // A default-constructed record's picture is 60 by 60, and one built with an id and type is 50
    // by 50.
    QCOMPARE(UserInfo().getHeadPixmap().size(), QSize(60, 60));
    QCOMPARE(UserInfo("u1", "Ann", "1").getHeadPixmap().size(), QSize(50, 50));
    // Records are copied and rebuilt on stream threads: nothing in them may need the GUI thread.
    UserInfo prime("u2", "Bob", "2");
    prime.setPrime(true);
    prime.setListener(true);
    // The lambda holds its own copy of the record and is mutable so updateHeadPixmap can change it
    // there. result() blocks until the pool thread returns the rebuilt copy by value.
    const UserInfo built = QtConcurrent::run([prime]() mutable {
        prime.updateHeadPixmap();
        return prime;
    }).result();
    QVERIFY(!built.getHeadPixmap().isNull());
    // Only lower bounds are checked: a prime listener's picture is at least 53 wide and 56 high.
    QVERIFY(built.getHeadPixmap().width() >= 53);
    QVERIFY(built.getHeadPixmap().height() >= 56);
}

void TestUserInfoHash::concurrentUse()
{
    // Each writer makes 500 updates over 50 ids, base to base+49, with online alternating. It
    // resets all presence at i = 0, 100, 200, 300 and 400, so resets race with the other writer's
    // updates.
    const auto writer = [](int base) {
        for (int i = 0; i < 500; ++i) {
            UserInfo info(QString::number(base + i % 50), "n", "1");
            info.setOnline(i % 2);
            g_userInfoHash.updateUserInfo(info);
            g_userInfoHash.containsUserInfo(info.getUserId());
            g_userInfoHash.isUserOnline(info.getUserId());
            if (i % 100 == 0)
                g_userInfoHash.resetAllUserState();
        }
    };
    // Bases 0 and 100 give disjoint id ranges, 0–49 and 100–149, while the main thread lists ids
    // at the same time.
    QFuture<void> a = QtConcurrent::run(writer, 0);
    QFuture<void> b = QtConcurrent::run(writer, 100);
    for (int i = 0; i < 200; ++i)
        g_userInfoHash.selectAllUserId();
    a.waitForFinished();
    b.waitForFinished();
    // Updates with the same id collapse into one record, so 2 writers times 50 ids leave exactly
    // 100.
    QCOMPARE(g_userInfoHash.count(), 100);
}

QTEST_GUILESS_MAIN(TestUserInfoHash)
#include "tst_userinfohash.moc"
