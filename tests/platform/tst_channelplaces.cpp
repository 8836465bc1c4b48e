// Whose place a connection waiting on the single-instance channel takes, with made-up ages: a free place, the place
// held longest once it is old enough, or a wait until it is.
#include "platform/singleapplication/channelplaces.h"

#include <QtTest>

class TestChannelPlaces : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
};

void TestChannelPlaces::decide_data()
{
    using D = ChannelPlaces::Decision;
    QTest::addColumn<QList<qint64>>("ages"); // how long each place has been held, in the order they were taken
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("place");
    QTest::addColumn<qint64>("waitMs");
    const qint64 old = ChannelPlaces::Limits().takenOverAfterMs;
    QTest::newRow("none taken") << QList<qint64> {} << int(D::Take) << -1 << qint64(0);
    QTest::newRow("a place free, the others just taken")
        << QList<qint64> { 5, 3, 1 } << int(D::Take) << -1 << qint64(0);
    QTest::newRow("all taken, the longest held old enough")
        << QList<qint64> { old, 100, 50, 0 } << int(D::TakeOver) << 0 << qint64(0);
    QTest::newRow("all taken, none old enough: wait for the longest held")
        << QList<qint64> { old - 1, 100, 50, 0 } << int(D::Wait) << -1 << qint64(1);
    QTest::newRow("all taken just now: wait the whole time") << QList<qint64> { 0, 0, 0, 0 } << int(D::Wait) << -1
                                                             << old;
    // A place given up and taken again is at the end of the list, though not the newest.
    QTest::newRow("the longest held, wherever it is")
        << QList<qint64> { 100, 2000, old + 1, 10 } << int(D::TakeOver) << 1 << qint64(0);
}

void TestChannelPlaces::decide()
{
    QFETCH(QList<qint64>, ages);
    QFETCH(int, kind);
    QFETCH(int, place);
    QFETCH(qint64, waitMs);
    const qint64 now = 1000000;
    QList<qint64> since;
    for (qint64 age : qAsConst(ages))
        since.append(now - age);
    const ChannelPlaces::Decision decision = ChannelPlaces::decide(since, now, ChannelPlaces::Limits());
    QCOMPARE(int(decision.kind), kind);
    if (kind == ChannelPlaces::Decision::TakeOver)
        QCOMPARE(decision.place, place);
    if (kind == ChannelPlaces::Decision::Wait)
        QCOMPARE(decision.waitMs, waitMs);
}

QTEST_GUILESS_MAIN(TestChannelPlaces)
#include "tst_channelplaces.moc"
