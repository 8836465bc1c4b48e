#include "platform/singleapplication/channelticket.h"
#include "tests/support/childprocess.h"
#include "tests/support/localpeer.h"
#include "tests/support/returninglocalpeers.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {
constexpr int waitMs = 20000;
// The instance's own bounds (QtSingleApplication's defaults).
constexpr int maxConnections = 4;
constexpr qint64 MiB = 1024 * 1024;

// A first instance that stays (for the seconds given) and reports every message as "got:...", in a runtime folder
// of the test's own.
class FirstInstance
{
public:
    explicit FirstInstance(const QString &runtime)
        : m_id("tst-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_runtime(runtime)
    { }
    ~FirstInstance()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    bool start()
    {
        m_process.setProcessEnvironment(environment());
        m_process.start(QStringLiteral(SINGLE_CHILD), { m_id, "120", "stay" });
        return m_process.waitForReadyRead(waitMs) && m_process.readLine().trimmed() == "first";
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime);
        return env;
    }
    QString socketPath() const { return m_runtime + '/' + m_id + '-' + QString::number(::getuid()) + ".socket"; }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // A later start of the same program with its message: what it printed ("running sent" when taken).
    QByteArray startAgain(const QString &message = "hello")
    {
        QProcess second;
        QProcessEnvironment env = environment();
        env.insert("SINGLECHILD_MESSAGE", message);
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(SINGLE_CHILD), { m_id });
        if (!second.waitForFinished(waitMs)) {
            second.kill();
            second.waitForFinished();
            return "did not end";
        }
        return second.readAllStandardOutput().trimmed();
    }
    // The next message the instance reports; empty when none comes in the time.
    QByteArray errors() { return m_errors += m_process.readAllStandardError(); }
    QByteArray nextMessage()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < waitMs)
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        return line.startsWith("got:") ? line.mid(4) : QByteArray();
    }

private:
    QString m_id;
    QString m_runtime;
    QProcess m_process;
    QByteArray m_errors;
};
} // namespace

class TestQtSingleApplication : public QObject
{
    Q_OBJECT
private slots:
    void secondInstanceHandsOverAndEnds();
    void lockOfACrashedInstanceIsTakenOver();
    void instanceThatDoesNotAnswerTakesNothing();
    void laterStartStoppedAfterItsWordLeavesItTaken();
    void eachConnectionCostsLittle_data();
    void eachConnectionCostsLittle();
    void aFewConnectionsAtOnceTheOthersClosed();
    void listensAgainWhenItsSocketFileIsRemoved();
    void laterStartsGetThroughSilentPeersThatComeBack();
    void silentPeersThatComeBackAreTakenAFewTimesASecond_data();
    void silentPeersThatComeBackAreTakenAFewTimesASecond();
    void aSocketThatIsAnothersIsNotFoughtOver();

private:
    QTemporaryDir m_runtime;
};

void TestQtSingleApplication::secondInstanceHandsOverAndEnds()
{
    const QString id = "tst-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess first;
    first.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("first"));

    QProcess second;
    second.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("running sent"));

    QVERIFY(first.waitForFinished(10000));
    QVERIFY(first.readAllStandardOutput().contains("got:hello"));

    // Once the first has gone, a new start is the first again.
    QProcess third;
    third.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(third.waitForReadyRead(10000));
    QCOMPARE(third.readLine().trimmed(), QByteArray("first"));
    third.kill();
    third.waitForFinished();
}

void TestQtSingleApplication::lockOfACrashedInstanceIsTakenOver()
{
    const QString id = "tst-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess crashed;
    crashed.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(crashed.waitForReadyRead(10000));
    crashed.kill(); // leaves its lock file and socket behind
    QVERIFY(crashed.waitForFinished(10000));

    QProcess next;
    next.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(next.waitForReadyRead(10000));
    QCOMPARE(next.readLine().trimmed(), QByteArray("first"));
    next.kill();
    next.waitForFinished();
}

// A first instance that hangs (stopped) holds its lock and its socket, but takes no message: the later start
// learns so within its time, instead of taking a message written into the socket for one that was read, and
// withdraws it: the instance, going on, drops it unreported (the next it reports is a later one's, which came after
// it on the same channel).
void TestQtSingleApplication::instanceThatDoesNotAnswerTakesNothing()
{
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    QCOMPARE(::kill(pid_t(first.pid()), SIGSTOP), 0);
    // A stop is taken at the instance's next turn on a CPU, not at the kill: until then its channel still serves, and
    // on a busy machine a later start that came in that moment was answered, rightly.
    QVERIFY(waitUntilStopped(first.pid(), waitMs));
    const QByteArray answer = first.startAgain("withdrawn");
    QCOMPARE(::kill(pid_t(first.pid()), SIGCONT), 0);
    QCOMPARE(answer, QByteArray("running unsent"));
    QCOMPARE(first.startAgain("after"), QByteArray("running sent"));
    QCOMPARE(first.nextMessage(), QByteArray("after"));
    QTRY_VERIFY_WITH_TIMEOUT(first.errors().contains("after it gave up waiting"), waitMs);
    // Nothing of the words is left beside the socket.
    QCOMPARE(QDir(m_runtime.path()).entryList({ "*.ticket-*", "*.withdrawn-*" }, QDir::Files), QStringList());
}

// A later start that is itself slow, stopped after it wrote its word: the instance takes it (and reports it), so the
// later start, giving up waiting, cannot withdraw it and leaves the telling to the instance. Its ticket is what a
// later start makes (this process stands in for it).
void TestQtSingleApplication::laterStartStoppedAfterItsWordLeavesItTaken()
{
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    ChannelTicket ticket = ChannelTicket::make(first.socketPath());
    QVERIFY(ticket.isValid());
    LocalPeer stopped(first.socketPath());
    QVERIFY(stopped.isConnected());
    QCOMPARE(stopped.send("hello\n", 6, waitMs), qint64(6));
    // It reads nothing now; the instance has it all the same.
    QCOMPARE(first.nextMessage(), QByteArray("hello"));
    QVERIFY(ticket.isTaken());
    QVERIFY(!ticket.withdraw());
    // A word of a program that makes no ticket (an earlier build's later start) is taken as before.
    LocalPeer earlier(first.socketPath());
    QCOMPARE(earlier.send("earlier\n", 8, waitMs), qint64(8));
    QCOMPARE(first.nextMessage(), QByteArray("earlier"));
}

// Whatever a program of the user's does on the channel, it holds the instance's memory and its channel for a moment
// at most: the instance takes one short line a connection, answers and closes, reads nothing beyond it, gives a
// connection a short time, and still answers a real later start afterwards.
void TestQtSingleApplication::eachConnectionCostsLittle_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("trickle");
    QTest::addColumn<int>("peers");
    QTest::addColumn<bool>("closeAtOnce");
    QTest::addColumn<QByteArray>("taken"); // the message the instance reports, empty for none
    QTest::addColumn<QByteArray>("answer"); // what the peer reads before the close

    QTest::newRow("a line, then 64 MiB") << QByteArray("flood\n") << 64 * MiB << false << 1 << false
                                         << QByteArray("flood") << QByteArray("\n");
    QTest::newRow("a line, never a read") << QByteArray("quiet\n") << qint64(0) << false << 1 << false
                                          << QByteArray("quiet") << QByteArray("\n");
    QTest::newRow("5000 bytes without a line break")
        << QByteArray(5000, 'a') << qint64(0) << false << 1 << false << QByteArray() << QByteArray();
    QTest::newRow("a line of 5000 bytes") << QByteArray(5000, 'a') + '\n' << qint64(0) << false << 1 << false
                                          << QByteArray() << QByteArray();
    QTest::newRow("64 MiB without a line break")
        << QByteArray() << 64 * MiB << false << 1 << false << QByteArray() << QByteArray();
    QTest::newRow("silent") << QByteArray() << qint64(0) << false << 1 << false << QByteArray() << QByteArray();
    QTest::newRow("a byte at a time, slowly")
        << QByteArray() << qint64(0) << true << 1 << false << QByteArray() << QByteArray();
    QTest::newRow("50 that close at once")
        << QByteArray() << qint64(0) << false << 50 << true << QByteArray() << QByteArray();
}

void TestQtSingleApplication::eachConnectionCostsLittle()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, total);
    QFETCH(bool, trickle);
    QFETCH(int, peers);
    QFETCH(bool, closeAtOnce);
    QFETCH(QByteArray, taken);
    QFETCH(QByteArray, answer);
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    const qint64 before = LocalPeer::residentBytes(first.pid());
    QVERIFY(before > 0);

    std::vector<std::unique_ptr<LocalPeer>> open;
    for (int i = 0; i < peers; ++i) {
        open.emplace_back(new LocalPeer(first.socketPath()));
        QVERIFY(open.back()->isConnected());
        if (closeAtOnce)
            open.back()->close();
    }
    if (!closeAtOnce) {
        LocalPeer &peer = *open.front();
        if (trickle) {
            // A byte every 100 ms, as long as the connection stays.
            QElapsedTimer clock;
            clock.start();
            while (!peer.waitForClose(100) && clock.elapsed() < waitMs)
                peer.send("a", 1, 100);
        } else {
            const qint64 sent = peer.send(head, total, waitMs);
            if (total > 0)
                qInfo("sent %lld of %lld bytes", sent, total);
        }
        // The instance closes it: after its answer, its line too long, or its time.
        QVERIFY(peer.waitForClose(waitMs));
        QCOMPARE(peer.answer(), answer);
        const qint64 after = LocalPeer::residentBytes(first.pid());
        qInfo("resident: %lld KiB before, %lld KiB after", before / 1024, after / 1024);
        QVERIFY2(after - before < 16 * MiB, "the instance kept nothing of what it was sent");
    }
    if (!taken.isEmpty())
        QCOMPARE(first.nextMessage(), taken);
    // The real later start is answered, and its message is the next the instance takes.
    QCOMPARE(first.startAgain(), QByteArray("running sent"));
    QCOMPARE(first.nextMessage(), QByteArray("hello"));
    QVERIFY(first.isRunning());
}

// An instance whose descriptors are few (its soft limit lowered to 64) keeps answering through 200 silent
// connections held open: only a few are served at once, the others closed as newer ones come, so its descriptors
// stay few.
void TestQtSingleApplication::aFewConnectionsAtOnceTheOthersClosed()
{
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    {
        DescriptorLimit limit(64);
        QVERIFY(limit.isSet());
        QVERIFY(first.start());
    }
    const int baseline = LocalPeer::openDescriptors(first.pid());
    QVERIFY(baseline > 0);
    std::vector<std::unique_ptr<LocalPeer>> peers;
    for (int i = 0; i < 200; ++i) {
        peers.emplace_back(new LocalPeer(first.socketPath()));
        QVERIFY2(peers.back()->isConnected(), qPrintable(QString::number(i)));
    }
    // Those that came first made room for the later ones, without waiting for their time to pass.
    QVERIFY(peers.at(200 - maxConnections - 1)->waitForClose(waitMs));
    const int held = LocalPeer::openDescriptors(first.pid());
    qInfo("descriptors: %d at start, %d with 200 connections open", baseline, held);
    QVERIFY(held <= baseline + maxConnections + 2);
    int closed = 0;
    for (auto &peer : peers)
        closed += peer->waitForClose(waitMs) ? 1 : 0;
    QCOMPARE(closed, 200);

    QCOMPARE(first.startAgain(), QByteArray("running sent"));
    QCOMPARE(first.nextMessage(), QByteArray("hello"));
}

// A socket file removed (a cleaner of the runtime folder, another program) leaves the instance unreachable unless
// it listens again; a later start meanwhile tries again within its time.
void TestQtSingleApplication::listensAgainWhenItsSocketFileIsRemoved()
{
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    QVERIFY(QFile::exists(first.socketPath()));
    QVERIFY(QFile::remove(first.socketPath()));
    QCOMPARE(first.startAgain(), QByteArray("running sent"));
    QCOMPARE(first.nextMessage(), QByteArray("hello"));

    // And again, the second time waiting for the file to be back.
    QVERIFY(QFile::remove(first.socketPath()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(first.socketPath()), waitMs);
    QCOMPARE(first.startAgain("again"), QByteArray("running sent"));
    QCOMPARE(first.nextMessage(), QByteArray("again"));
}

// Silent connections that come back the moment they are closed, more of them than are served at once: a later start
// still gets through, each time.
void TestQtSingleApplication::laterStartsGetThroughSilentPeersThatComeBack()
{
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    ReturningLocalPeers peers(first.socketPath(), 16);
    const bool cameBack = QTest::qWaitFor([&] { return peers.comebacks() > 100; }, waitMs);
    const int before = peers.comebacks();
    QStringList answers;
    for (int i = 0; i < 5; ++i) {
        const QByteArray answer = first.startAgain();
        answers.append(QString::fromUtf8(answer + ' ' + first.nextMessage()));
    }
    peers.stop();
    qInfo("%d comebacks before, %d in all", before, peers.comebacks());
    QCOMPARE(peers.refused(), 0);
    QVERIFY(cameBack && before > 100);
    QCOMPARE(answers.join(", "),
        QStringLiteral("running sent hello, running sent hello, running sent hello, running sent hello, "
                       "running sent hello"));
}

void TestQtSingleApplication::silentPeersThatComeBackAreTakenAFewTimesASecond_data()
{
    QTest::addColumn<int>("peers");
    QTest::newRow("5 peers") << 5;
    QTest::newRow("16 peers") << 16;
}

// Peers that say nothing and come back the moment they are closed, more of them than are served at once: a place is
// taken from one only once it has been held a moment, so the instance takes a few connections a second however fast
// they come back (before, it took each newcomer at once: 75,000 connections in 12 s from five peers).
void TestQtSingleApplication::silentPeersThatComeBackAreTakenAFewTimesASecond()
{
    QFETCH(int, peers);
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    ReturningLocalPeers returning(first.socketPath(), peers);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(3000);
    const int closed = returning.comebacks();
    const qint64 elapsed = clock.elapsed();
    returning.stop();
    QCOMPARE(returning.refused(), 0);
    // Its places fill at once, and each is given up no sooner than it has been held the moment.
    const int places = maxConnections;
    const int most = places * int(elapsed / 250 + 2);
    qInfo("%d connections closed in %lld ms (at most %d)", closed, elapsed, most);
    QVERIFY2(closed <= most, qPrintable(QString::number(closed)));
    // Those that came were taken, in their turn.
    QVERIFY(closed >= places);
    QCOMPARE(first.startAgain(), QByteArray("running sent"));
    QCOMPARE(first.nextMessage(), QByteArray("hello"));
}

// The runtime folder cleaned, lock and all, and another instance listening in its place: the running instance leaves
// the place to it instead of taking it back every second.
void TestQtSingleApplication::aSocketThatIsAnothersIsNotFoughtOver()
{
    QVERIFY(m_runtime.isValid());
    FirstInstance first(m_runtime.path());
    QVERIFY(first.start());
    QLocalServer other;
    QVERIFY(QFile::remove(first.socketPath()));
    if (!other.listen(first.socketPath())) {
        // The instance was quicker: its new file makes way for this one.
        QLocalServer::removeServer(first.socketPath());
        QVERIFY(other.listen(first.socketPath()));
    }
    const auto inode = [&first] {
        struct stat info = {};
        return ::stat(QFile::encodeName(first.socketPath()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t others = inode();
    QVERIFY(others != 0);
    QTRY_VERIFY_WITH_TIMEOUT(first.errors().contains("is another's now") || inode() != others, waitMs);
    QCOMPARE(inode(), others);
    // It had its chance to take it back, and a peer still reaches the other.
    LocalPeer peer(first.socketPath());
    QVERIFY(peer.isConnected());
    QVERIFY(other.waitForNewConnection(waitMs));
    QVERIFY(first.isRunning());
}

QTEST_GUILESS_MAIN(TestQtSingleApplication)
#include "tst_qtsingleapplication.moc"
