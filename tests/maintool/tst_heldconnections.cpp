// The pad link's held strangers, on a clock of the test's: whose place a newcomer takes, when a held one is let go,
// how many may be held. The connections are socket pairs; the addresses and ages are made up.
#include "vrek/utils/heldconnections.h"

#include <QCoreApplication>
#include <QObject>
#include <QtTest>

#include <memory>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct Entry
{
    QString address;
    // How long before the newcomer it was held.
    qint64 ageMs;
};

// The test's end of a connection that was handed to the held connections.
class Peer
{
public:
    Peer() = default;
    ~Peer()
    {
        if (m_end >= 0)
            ::close(m_end);
    }
    // Hands the other end to the held connections, as a dropped socket's descriptor is, and closes it here.
    bool handTo(HeldConnections &held, const QString &address)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        m_end = ends[1];
        const bool kept = held.hold(ends[0], address);
        ::close(ends[0]);
        return kept;
    }
    // Whether the held connections let it go (or never kept it): its stream has ended.
    bool isLetGo() const
    {
        pollfd end = { m_end, POLLIN, 0 };
        if (::poll(&end, 1, 0) != 1)
            return false;
        char byte = 0;
        return ::recv(m_end, &byte, 1, MSG_DONTWAIT) == 0;
    }
    void close()
    {
        ::close(m_end);
        m_end = -1;
    }

private:
    int m_end = -1;
};
} // namespace

Q_DECLARE_METATYPE(QList<Entry>)

class TestHeldConnections : public QObject
{
    Q_OBJECT
private slots:
    void newcomerTakesAPlace_data();
    void newcomerTakesAPlace();
    void heldUntilItsTime_data();
    void heldUntilItsTime();
    void placeFreedWhenItsPeerGoes();
    void capacity_data();
    void capacity();
};

void TestHeldConnections::newcomerTakesAPlace_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QList<Entry>>("held");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("letGo"); // the index of the held one that makes room, -1 for none

    const int old = HeldConnections::takenOverAfterMs;
    QTest::newRow("a place free") << 2 << QList<Entry> { { "10.0.0.1", 5000 } } << "10.0.0.1" << true << -1;
    QTest::newRow("full: its own address's place, once that is old enough")
        << 2 << QList<Entry> { { "10.0.0.2", 60000 }, { "10.0.0.1", old } } << "10.0.0.1" << true << 1;
    QTest::newRow("full: not a moment before")
        << 2 << QList<Entry> { { "10.0.0.2", 60000 }, { "10.0.0.1", old - 1 } } << "10.0.0.1" << false << -1;
    QTest::newRow("full: never another address's place, however old")
        << 2 << QList<Entry> { { "10.0.0.2", 60000 }, { "10.0.0.3", 60000 } } << "10.0.0.1" << false << -1;
    QTest::newRow("full: of its own address's places, the oldest")
        << 3 << QList<Entry> { { "10.0.0.1", 9000 }, { "10.0.0.2", 60000 }, { "10.0.0.1", old + 1 } } << "10.0.0.1"
        << true << 0;
    QTest::newRow("full: its own places all too new")
        << 2 << QList<Entry> { { "10.0.0.1", old - 1 }, { "10.0.0.1", 10 } } << "10.0.0.1" << false << -1;
    QTest::newRow("none may be held") << 0 << QList<Entry> {} << "10.0.0.1" << false << -1;
}

// All places taken, a newcomer takes the place its own address has held longest, once that is old enough; never
// another address's, and never before.
void TestHeldConnections::newcomerTakesAPlace()
{
    QFETCH(int, capacity);
    QFETCH(QList<Entry>, held);
    QFETCH(QString, newcomer);
    QFETCH(bool, kept);
    QFETCH(int, letGo);
    const qint64 start = 1000000;
    qint64 now = 0;
    QObject home;
    HeldConnections connections([&now] { return now; });
    connections.setLimits(capacity, 3600 * 1000);
    connections.setHome(&home);
    std::vector<std::unique_ptr<Peer>> peers;
    for (const Entry &entry : qAsConst(held)) {
        now = start - entry.ageMs;
        peers.emplace_back(new Peer);
        QVERIFY(peers.back()->handTo(connections, entry.address));
    }
    QCOMPARE(connections.count(), held.size());
    now = start;
    Peer newcomerPeer;
    QCOMPARE(newcomerPeer.handTo(connections, newcomer), kept);
    QCOMPARE(newcomerPeer.isLetGo(), !kept);
    for (int i = 0; i < int(peers.size()); ++i)
        QVERIFY2(peers.at(size_t(i))->isLetGo() == (i == letGo), qPrintable(QString::number(i)));
    QCOMPARE(connections.count(), held.size() + (kept ? 1 : 0) - (letGo >= 0 ? 1 : 0));
    connections.setHome(nullptr);
}

void TestHeldConnections::heldUntilItsTime_data()
{
    QTest::addColumn<qint64>("laterMs");
    QTest::addColumn<bool>("letGo");
    QTest::newRow("a moment before its time") << qint64(29999) << false;
    QTest::newRow("at its time") << qint64(30000) << true;
}

// A held connection is reset at its time, not before, also when no newcomer asks for its place.
void TestHeldConnections::heldUntilItsTime()
{
    QFETCH(qint64, laterMs);
    QFETCH(bool, letGo);
    qint64 now = 500;
    QObject home;
    HeldConnections connections([&now] { return now; });
    connections.setLimits(4, 30000);
    connections.setHome(&home);
    Peer first;
    QVERIFY(first.handTo(connections, "10.0.0.1"));
    now += 1000;
    Peer second;
    QVERIFY(second.handTo(connections, "10.0.0.2"));
    now += laterMs - 1000;
    connections.releaseDue();
    QCOMPARE(first.isLetGo(), letGo);
    QVERIFY(!second.isLetGo());
    QCOMPARE(connections.count(), letGo ? 1 : 2);
    connections.setHome(nullptr);
}

// A held place is its stranger's only while the stranger is there: its close frees it, long before its time, and
// counts as a peer gone.
void TestHeldConnections::placeFreedWhenItsPeerGoes()
{
    qint64 now = 0;
    QObject home;
    HeldConnections connections([&now] { return now; });
    connections.setLimits(1, 3600 * 1000);
    connections.setHome(&home);
    Peer first;
    QVERIFY(first.handTo(connections, "10.0.0.1"));
    Peer refused;
    QVERIFY(!refused.handTo(connections, "10.0.0.2"));
    first.close();
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 0, 5000);
    QCOMPARE(connections.takePeersGone(), 1);
    Peer next;
    QVERIFY(next.handTo(connections, "10.0.0.2"));
    connections.setHome(nullptr);
}

void TestHeldConnections::capacity_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<quint64>("descriptorLimit");
    QTest::addColumn<int>("capacity");
    QTest::newRow("no limit") << 256 << quint64(0) << 256;
    QTest::newRow("a quarter of 1024") << 256 << quint64(1024) << 256;
    QTest::newRow("a quarter of 1023") << 256 << quint64(1023) << 255;
    QTest::newRow("a quarter of 64") << 256 << quint64(64) << 16;
    QTest::newRow("far more descriptors") << 256 << quint64(1048576) << 256;
    QTest::newRow("three descriptors") << 256 << quint64(3) << 0;
}

// Held strangers never take more than a quarter of the descriptors the process may open.
void TestHeldConnections::capacity()
{
    QFETCH(int, wanted);
    QFETCH(quint64, descriptorLimit);
    QFETCH(int, capacity);
    QCOMPARE(HeldConnections::capacityFor(wanted, descriptorLimit), capacity);
}

QTEST_GUILESS_MAIN(TestHeldConnections)
#include "tst_heldconnections.moc"
