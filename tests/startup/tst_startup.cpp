/*
 * Checks Startup's static helpers directly against tables of expected results, or against what the
 * system reports after the call. The tables cover the DPI to scale steps, the tolerated drift
 * between network and local time, and the user side taken from the environment. Further tests
 * check that deleting a waiting network time check lets the global pool finish, and that the
 * open-file limit is raised to the hard limit.
 */
#include "main/startup.h"
#include "vrek/utils/globalvalue.h"

#include <QRegularExpression>

#include <sys/resource.h>

#include <QThreadPool>
#include <QUdpSocket>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void scale_data();
    void scale();
    void clock_data();
    void clock();
    void quittingDoesNotWaitForTimeServers();
    void machineIdAndSide_data();
    void machineIdAndSide();
    void descriptorLimitIsRaisedToTheHardOne();
};

// The expected scale moves in quarter steps of dpi/96. At 105.5 the ratio is just under 1.1 and
// stays 1.0, while 105.6 gives exactly 1.1 and already goes up to 1.25. Anything below 96 stays
// 1.0, and anything above 192 stays 2.0.
void TestStartup::scale_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("scale");
    QTest::newRow("96") << 96.0 << 1.0;
    QTest::newRow("105.5") << 105.5 << 1.0;
    QTest::newRow("105.6 exactly 1.1") << 105.6 << 1.25;
    QTest::newRow("120") << 120.0 << 1.25;
    QTest::newRow("144") << 144.0 << 1.5;
    QTest::newRow("168") << 168.0 << 1.75;
    QTest::newRow("192") << 192.0 << 2.0;
    QTest::newRow("288") << 288.0 << 2.0;
    QTest::newRow("72") << 72.0 << 1.0;
}

void TestStartup::scale()
{
    QFETCH(double, dpi);
    QFETCH(double, scale);
    QCOMPARE(Startup::scaleForDpi(dpi), scale);
}

// A drift of 1800 seconds either way is still in step and 1801 is not. The value is network minus
// local, so a positive one means the local clock is behind.
void TestStartup::clock_data()
{
    QTest::addColumn<qint64>("networkMinusLocal"); // seconds; INT64_MIN: no network time
    QTest::addColumn<bool>("outOfStep");
    QTest::newRow("equal") << qint64(0) << false;
    QTest::newRow("1800 behind") << qint64(1800) << false;
    QTest::newRow("1801 behind") << qint64(1801) << true;
    QTest::newRow("1800 ahead") << qint64(-1800) << false;
    QTest::newRow("1801 ahead") << qint64(-1801) << true;
    QTest::newRow("a day") << qint64(86400) << true;
    QTest::newRow("offline") << std::numeric_limits<qint64>::min() << false;
}

void TestStartup::clock()
{
    QFETCH(qint64, networkMinusLocal);
    QFETCH(bool, outOfStep);
    // Network time is built as local time plus the offset, so the difference is exact. The
    // INT64_MIN row gives an invalid QDateTime, which must never count as out of step.
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime network
        = networkMinusLocal == std::numeric_limits<qint64>::min() ? QDateTime() : local.addSecs(networkMinusLocal);
    QCOMPARE(Startup::clockOutOfStep(network, local), outOfStep);
}

void TestStartup::quittingDoesNotWaitForTimeServers()
{
    // Time servers that take the request and never answer: each would be waited for twenty seconds.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const CNetwork network({ "127.0.0.1", "127.0.0.1" }, silent.localPort(), 3000, 20000);
    auto *check = new NetworkTimeCheck(network);
    QSignalSpy finished(check, &NetworkTimeCheck::finished);
    check->start();
    QTRY_VERIFY(silent.hasPendingDatagrams()); // it is waiting for the answer now
    // Deleting the check in the middle of its wait is what quitting does. The pool must then empty
    // within 5 s, well short of the twenty-second wait.
    delete check;
    // What the end of the program waits for: the pool that ran the check.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

// An unset variable and any value other than "0" give user type 1, and only "0" gives 0.
void TestStartup::machineIdAndSide_data()
{
    QTest::addColumn<QByteArray>("side");
    QTest::addColumn<int>("userType");
    QTest::newRow("student by default") << QByteArray() << 1;
    QTest::newRow("lecturer's side") << QByteArray("0") << 0;
    QTest::newRow("no other side") << QByteArray("2") << 1;
}

void TestStartup::machineIdAndSide()
{
    QFETCH(QByteArray, side);
    QFETCH(int, userType);
    if (side.isNull())
        qunsetenv("TAVI_TEST_USER_TYPE");
    else
        qputenv("TAVI_TEST_USER_TYPE", side);
    Startup::globalValueInitial();
    QCOMPARE(g_userType, userType);
    const QString first = g_runId;
    QVERIFY2(QRegularExpression("^[0-9A-Za-z]{10}$").match(first).hasMatch(), qPrintable(first));
    // A second call must produce a new run id, again ten letters or digits.
    Startup::globalValueInitial();
    QVERIFY(g_runId != first);
    // The variable is cleared so that later rows and tests start without it.
    qunsetenv("TAVI_TEST_USER_TYPE");
}

void TestStartup::descriptorLimitIsRaisedToTheHardOne()
{
    rlimit saved = {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    // A hard limit of 256 or less leaves no room above the lowered soft limit.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max <= 256)
        QSKIP("the hard limit leaves nothing to raise");
    // The soft limit is lowered to 256 and restored from saved before any comparison. A failing
    // check returns at once, and this order keeps it from leaving the process with the lowered
    // limit.
    rlimit usual = saved;
    usual.rlim_cur = 256;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &usual) == 0);
    const Startup::DescriptorLimit raised = Startup::raiseDescriptorLimit();
    rlimit now = {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &now) == 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(raised.before, quint64(256));
    QCOMPARE(raised.after, quint64(now.rlim_cur));
    QVERIFY(now.rlim_cur > 256);
    // With a finite hard limit the soft limit must reach it exactly. With an unlimited hard limit
    // only growth above 256 is checked.
    if (saved.rlim_max != RLIM_INFINITY)
        QCOMPARE(now.rlim_cur, saved.rlim_max);
    // Raised already, it stays.
    const Startup::DescriptorLimit again = Startup::raiseDescriptorLimit();
    QCOMPARE(again.before, again.after);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
