#include "tests/support/messagecollector.h"
#include "tests/support/padclient.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "tests/support/threadroundtrip.h"
#include "vrek/logfilemanager.h"
#include "vrek/maintool/padtcpmanager.h"
#include "vrek/message/ppprotocolanalysis.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/tcpserver.h"
#include "vrek/utils/tcpsocket.h"
#include "vrek/utils/threadhandle.h"

#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString machineId = QStringLiteral("Ab3dE6gH9k");
const QString userId = QStringLiteral("90001");
const QString userName = QString::fromUtf8("王老师");
// The heartbeat ticks are driven by hand; the timer itself never fires within a test.
constexpr int idleTickMs = 3600 * 1000;
// Connections of strangers that reconnect as fast as they are dropped: written in full, the lines about them
// would grow the log by megabytes.
constexpr int floodConnections = 5000;

QByteArray controlBytes(int subtype, const QJsonObject &object)
{
    QByteArray bytes;
    bytes.append(char(1)).append(char(subtype));
    return bytes + QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray loginMsgBytes(int subtype)
{
    return controlBytes(subtype,
        { { "ui", userId }, { "mi", machineId }, { "un", QString::fromLatin1(userName.toUtf8().toBase64()) } });
}

QJsonObject pageTurn(const QString &mi, int page)
{
    return { { "mi", mi }, { "fi", "file7" }, { "pm", QString::number(page) }, { "dc", "1" } };
}

// A heartbeat with this run's machine id and token is answered on any connection, after everything the
// connection sent before it has been dealt with: when the next payload is its answer, nothing sent before was
// answered, and the connection still stands.
bool nextIsHeartbeatAnswer(PadClient &pad)
{
    const QJsonObject beat { { "mi", machineId }, { "hb", PadClient::loginToken } };
    pad.sendControl(4, beat);
    return pad.waitForPayload() == controlBytes(4, beat) && pad.isConnected();
}

// For a warning of this thread; expectWarning is for those of the socket threads.
void ignoreWarning(const QString &prefix)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

// Measures what the log file would grow by while it lives (every level, as the log writes its lines) instead of
// printing it, and keeps the start of each line to wait on.
class LogMeter
{
public:
    LogMeter()
    {
        QMutexLocker locker(&s_mutex);
        s_bytes = 0;
        s_heads.clear();
        m_previous = qInstallMessageHandler(handle);
    }
    ~LogMeter() { qInstallMessageHandler(m_previous); }

    qint64 bytes() const
    {
        QMutexLocker locker(&s_mutex);
        return s_bytes;
    }
    bool saw(const QString &text) const
    {
        QMutexLocker locker(&s_mutex);
        for (const QString &head : qAsConst(s_heads)) {
            if (head.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const qint64 size = LogFileManager::formatLine(type, context, message).toUtf8().size() + 2;
        QMutexLocker locker(&s_mutex);
        s_bytes += size;
        s_heads.append(message.left(200));
    }

    static QMutex s_mutex;
    static qint64 s_bytes;
    static QStringList s_heads;
    QtMessageHandler m_previous;
};
QMutex LogMeter::s_mutex;
qint64 LogMeter::s_bytes = 0;
QStringList LogMeter::s_heads;

// A stranger that comes back each time it is dropped, and counts how often it was. Its connections come from
// the given loopback address: to the PC, another machine of the network.
class ReturningStranger : public QObject
{
public:
    explicit ReturningStranger(quint16 port, const QString &address = QStringLiteral("127.0.0.2"))
        : m_port(port)
        , m_address(address)
    {
        QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            ++m_drops;
            QMetaObject::invokeMethod(
                this, [this] { connectAgain(); }, Qt::QueuedConnection);
        });
        connectAgain();
    }
    int drops() const { return m_drops; }

private:
    void connectAgain()
    {
        m_socket.bind(m_address);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    QTcpSocket m_socket;
    quint16 m_port;
    QHostAddress m_address;
    int m_drops = 0;
};

// Strangers spread over the given number of addresses (127.0.0.2 and up).
QList<ReturningStranger *> returningStrangers(quint16 port, int count, int addresses)
{
    QList<ReturningStranger *> strangers;
    for (int i = 0; i < count; ++i)
        strangers.append(new ReturningStranger(port, QStringLiteral("127.0.0.%1").arg(2 + i % addresses)));
    return strangers;
}

int dropsOf(const QList<ReturningStranger *> &strangers)
{
    int drops = 0;
    for (const ReturningStranger *stranger : strangers)
        drops += stranger->drops();
    return drops;
}

// Gone last of a rig: what its manager's going left for the socket threads (the sockets' deletion and their last
// log lines) has run there before the next test row begins; QtTest's log must not hear a thread between rows.
struct SocketThreadsDrained
{
    ~SocketThreadsDrained()
    {
        for (QThread *thread : ThreadHandle::getInstance().threads())
            roundTripThrough(thread);
    }
};

// A manager listening on loopback, and what it said.
struct Rig
{
    // setUp: what a test changes of the manager before its server starts.
    explicit Rig(const std::function<void(PadTcpManager &)> &setUp = {})
        : manager(userId, userName, nullptr, idleTickMs)
        , loggedIn(&manager, &PadTcpManager::newConnectOut)
        , gone(&manager, &PadTcpManager::disConnectOut)
        , courseware(&manager, &PadTcpManager::readPPtMessageOut)
    {
        manager.setServerEnabled(true);
        // Time-outs are shortened by the tests that look at them; the others never meet one.
        manager.setLoginTimeout(idleTickMs);
        if (setUp)
            setUp(manager);
        port = manager.startTcpServer();
    }

    // Connects a pad and waits until the manager knows it. Not by the table's size: a stranger's connection that
    // leaves meanwhile takes its entry with it. Ids only grow, so the pad's is above every one there before it.
    bool connect(PadClient &pad)
    {
        const qintptr before = newestBeat();
        return pad.connectTo("127.0.0.1", port) && QTest::qWaitFor([&] { return newestBeat() > before; }, 5000);
    }

    qintptr newestBeat() const
    {
        const QList<qintptr> ids = manager.beatTable().keys();
        return ids.isEmpty() ? 0 : *std::max_element(ids.begin(), ids.end());
    }

    bool loginPad(PadClient &pad)
    {
        manager.setPairingOpen(true);
        return connect(pad) && pad.login();
    }

    SocketThreadsDrained drained; // first of the members: destroyed after the manager
    PadTcpManager manager;
    quint16 port = 0;
    QSignalSpy loggedIn;
    QSignalSpy gone;
    QSignalSpy courseware;
};
} // namespace

class TestPadTcpManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loginHandshakeBytes();
    void loginOnlyWhilePairing();
    void wrongTokenUnansweredAndDropped();
    void onlyThePadsHeartbeatKeepsItAlive();
    void secondPadGetsLoginRepAndCannotTakeOver();
    void coursewareOnlyFromThePad();
    void boardChangesGoToThePadOnly();
    void activePadGone();
    void noLoginInTimeIsDropped();
    void idleStrangersDoNotKeepThePadOut();
    void newcomerTakesAnOlderPlace_data();
    void newcomerTakesAnOlderPlace();
    void padPairsBesideReturningStrangers_data();
    void padPairsBesideReturningStrangers();
    void floodOfConnectionsLogsLittle();
    void strangersReachNothingOfTheGuiThread_data();
    void strangersReachNothingOfTheGuiThread();
    void gatePlaces_data();
    void gatePlaces();
    void bigFrameInPiecesLogsLittle_data();
    void bigFrameInPiecesLogsLittle();
    void strangersLongFrameEndsItsConnection_data();
    void strangersLongFrameEndsItsConnection();
    void heldStrangersAreFewAndLetGo_data();
    void heldStrangersAreFewAndLetGo();
    void heldPlaceFreedWhenItsPeerGoes_data();
    void heldPlaceFreedWhenItsPeerGoes();
    void pipelinedLoginWithAStrokePairs_data();
    void pipelinedLoginWithAStrokePairs();
    void padsFrameTooLargeLeavesItPaired_data();
    void padsFrameTooLargeLeavesItPaired();
    void padThatGivesUpAFrameIsToldAndPairsAgain_data();
    void padThatGivesUpAFrameIsToldAndPairsAgain();
    void heartbeatsDueBehindAFrameResetTheLink();
    void smallFramesLogLittle_data();
    void smallFramesLogLittle();
    void portWhenTheDefaultIsTaken();
    void noServerWithoutAddressOrPermission();
    void chooseAddress_data();
    void chooseAddress();

private:
    // A warning that must be logged before the row ends, by whichever thread: the gate logs in the sockets' threads,
    // which QtTest's log does not hear.
    void expectWarning(const QString &prefix);

    std::unique_ptr<MessageCollector> m_log;
    QStringList m_expected;
};

void TestPadTcpManager::initTestCase()
{
    // The pad link's sockets and their gate log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    g_runId = machineId;
    PadTcpManager::setAddressChooser([] { return QStringLiteral("127.0.0.1"); });
}

void TestPadTcpManager::cleanupTestCase()
{
    PadTcpManager::setAddressChooser({});
}

void TestPadTcpManager::init()
{
    m_log.reset();
    m_expected.clear();
}

void TestPadTcpManager::cleanup()
{
    const QStringList expected = m_expected;
    const QStringList warnings = m_log ? m_log->warnings() : QStringList();
    m_log.reset();
    m_expected.clear();
    // As QtTest does with the messages it was told to ignore: a row that failed is not told of them as well.
    if (QTest::currentTestFailed())
        return;
    QStringList prefixes = expected;
    prefixes.removeDuplicates();
    for (const QString &prefix : qAsConst(prefixes)) {
        const auto begins = [&prefix](const QString &warning) { return warning.startsWith(prefix); };
        const int wanted = int(expected.count(prefix));
        const int logged = int(std::count_if(warnings.begin(), warnings.end(), begins));
        QVERIFY2(logged >= wanted,
            qPrintable(QStringLiteral("%1 of %2 warnings \"%3\" logged").arg(logged).arg(wanted).arg(prefix)));
    }
}

void TestPadTcpManager::expectWarning(const QString &prefix)
{
    if (!m_log)
        m_log = std::make_unique<MessageCollector>();
    m_expected.append(prefix);
}

void TestPadTcpManager::loginHandshakeBytes()
{
    Rig rig;
    QVERIFY(rig.port != 0);
    QCOMPARE(rig.manager.getIPAddress(), QString("127.0.0.1"));
    QCOMPARE(rig.manager.getIPNumber(), QString("2130706433"));
    rig.manager.setPairingOpen(true);
    PadClient pad;
    QVERIFY(rig.connect(pad));
    pad.sendLoginReq();
    QCOMPARE(pad.waitForPayload(), loginMsgBytes(1));
    pad.sendLoginPwd(machineId, userId + machineId);
    QCOMPARE(pad.waitForPayload(), controlBytes(3, { { "mi", machineId }, { "hb", "KPRV" } }));
    QCOMPARE(rig.loggedIn.count(), 1);
    QCOMPARE(rig.loggedIn.first().at(0).value<uchar>(), uchar(0));
    QVERIFY(rig.manager.isPadConnected());
    // Every valid heartbeat is answered with the PC's own.
    pad.sendControl(4, { { "mi", machineId }, { "hb", "KPRV" } });
    QCOMPARE(pad.waitForPayload(), controlBytes(4, { { "mi", machineId }, { "hb", "KPRV" } }));
    QCOMPARE(rig.loggedIn.count(), 1);
}

void TestPadTcpManager::loginOnlyWhilePairing()
{
    Rig rig;
    PadClient pad;
    QVERIFY(rig.connect(pad));
    pad.sendLoginReq();
    QVERIFY(!pad.waitForPayload().isNull());
    // With the pairing code off the screen a right password logs nobody in.
    expectWarning("the pairing code is not shown, login refused!");
    pad.sendLoginPwd(machineId, userId + machineId);
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QCOMPARE(rig.loggedIn.count(), 0);
    // A wrong password or machine id gets no answer either.
    rig.manager.setPairingOpen(true);
    pad.sendLoginPwd(machineId, userId + "x" + machineId);
    pad.sendLoginPwd("other", userId + "other");
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QCOMPARE(rig.loggedIn.count(), 0);
    pad.sendLoginPwd(machineId, userId + machineId);
    PadClient::Payload success;
    QVERIFY(pad.waitForControl(3, success));
    QCOMPARE(rig.loggedIn.count(), 1);
}

void TestPadTcpManager::wrongTokenUnansweredAndDropped()
{
    Rig rig;
    PadClient pad;
    QVERIFY(rig.connect(pad));
    expectWarning("PadTcpManager::readPPCtrlMessage the heartBeat string error! hBStr: \"ABCD\"");
    pad.sendLoginReq("ABCD");
    QVERIFY(nextIsHeartbeatAnswer(pad));
    for (int tick = 1; tick < PadTcpManager::heartBeatLimit; ++tick) {
        rig.manager.checkHeartBeat();
        QCOMPARE(rig.manager.beatTable().values(), QList<quint8> { quint8(tick) });
    }
    // A drop at one of those ticks would reach the socket before the answer.
    QVERIFY(nextIsHeartbeatAnswer(pad));
    rig.manager.checkHeartBeat();
    QVERIFY(pad.waitForDisconnect(5000));
    QVERIFY(rig.manager.beatTable().isEmpty());
    QCOMPARE(rig.gone.count(), 0);
}

void TestPadTcpManager::onlyThePadsHeartbeatKeepsItAlive()
{
    Rig rig;
    PadClient pad;
    PadClient stranger;
    QVERIFY(rig.loginPad(pad));
    QVERIFY(rig.connect(stranger));
    // The stranger beats with the right machine id and token too; it is answered but earns no time.
    stranger.sendLoginReq();
    QVERIFY(!stranger.waitForPayload().isNull());
    QCOMPARE(rig.manager.beatTable().size(), 2);
    qintptr strangerSid = 0;
    for (qintptr sid : rig.manager.beatTable().keys()) {
        if (sid != rig.manager.activeSid())
            strangerSid = sid;
    }
    QVERIFY(strangerSid != 0);
    PadClient::Payload answer;
    for (int tick = 0; tick < 10; ++tick) {
        pad.sendHeartBeat();
        QVERIFY(pad.waitForControl(4, answer));
        // Given up by the check, the stranger's drop is on its way: it may come before or instead of an answer.
        if (rig.manager.beatTable().contains(strangerSid)) {
            stranger.sendControl(4, { { "mi", machineId }, { "hb", "KPRV" } });
            QVERIFY(stranger.waitForControl(4, answer));
        }
        rig.manager.checkHeartBeat();
    }
    QVERIFY(stranger.waitForDisconnect(5000));
    QVERIFY(pad.isConnected());
    QVERIFY(rig.manager.isPadConnected());
    QCOMPARE(rig.manager.beatTable().keys(), QList<qintptr> { rig.manager.activeSid() });
}

void TestPadTcpManager::secondPadGetsLoginRepAndCannotTakeOver()
{
    Rig rig;
    PadClient first;
    QVERIFY(rig.loginPad(first));
    const qintptr active = rig.manager.activeSid();
    PadClient second;
    QVERIFY(rig.connect(second));
    QCOMPARE(second.waitForPayload(), loginMsgBytes(5));
    expectWarning("a pad is logged in already, login refused!");
    second.sendLoginPwd(machineId, userId + machineId);
    QVERIFY(nextIsHeartbeatAnswer(second));
    QCOMPARE(rig.loggedIn.count(), 1);
    QCOMPARE(rig.manager.activeSid(), active);
}

void TestPadTcpManager::coursewareOnlyFromThePad()
{
    Rig rig;
    PadClient stranger;
    QVERIFY(rig.connect(stranger));
    expectWarning("the courseware message is not from the logged-in pad, dropped!");
    stranger.sendCourse(1, pageTurn(machineId, 3));
    QVERIFY(nextIsHeartbeatAnswer(stranger));
    QCOMPARE(rig.courseware.count(), 0);

    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    expectWarning("the mid != machineId! at OpenFile & PageChange mid:");
    pad.sendCourse(1, pageTurn("Zz9yYxXwWv", 4));
    expectWarning("the courseware message is not from the logged-in pad, dropped!");
    stranger.sendCourse(1, pageTurn(machineId, 5));
    pad.sendCourse(1, pageTurn(machineId, 6));
    QTRY_COMPARE_WITH_TIMEOUT(rig.courseware.count(), 1, 5000);
    // Each connection's frames are dealt with in their order: the stranger's turn came too.
    QVERIFY(nextIsHeartbeatAnswer(stranger));
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QCOMPARE(rig.courseware.count(), 1);
    const PPtMessage message = rig.courseware.first().at(0).value<PPtMessage>();
    QCOMPARE(quint32(message.getPpmType()), 1u);
    QCOMPARE(message.getDrawControl().getFileIdAll(), QString("file7"));
    QCOMPARE(message.getDrawControl().getPageId(), 6u);
    QCOMPARE(rig.courseware.first().at(1).value<GlobalEnum::PPMFromType>(), GlobalEnum::PPMPad);
}

void TestPadTcpManager::boardChangesGoToThePadOnly()
{
    Rig rig;
    PadClient stranger;
    QVERIFY(rig.connect(stranger));
    PPtMessage board(PPtMessage::BoardIdChange);
    rig.manager.sendPPtMessageIn(board);
    QVERIFY(nextIsHeartbeatAnswer(stranger));

    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    rig.manager.sendPPtMessageIn(PPtMessage(PPtMessage::PageChange));
    PPtMessage zoom(PPtMessage::ZoomChange);
    zoom.setRate(150);
    rig.manager.sendPPtMessageIn(zoom);
    const PadClient::Payload sent = PadClient::decode(pad.waitForPayload());
    QCOMPARE(sent.type, 2);
    QCOMPARE(sent.subtype, 9);
    QCOMPARE(sent.object.value("ra").toString(), QString("150"));
    QCOMPARE(sent.object.value("mi").toString(), machineId);
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QVERIFY(nextIsHeartbeatAnswer(stranger));
}

void TestPadTcpManager::activePadGone()
{
    Rig rig;
    PadClient pad;
    PadClient other;
    QVERIFY(rig.loginPad(pad));
    QVERIFY(rig.connect(other));
    other.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.beatTable().size(), 1, 5000);
    QCOMPARE(rig.gone.count(), 0);
    QVERIFY(rig.manager.isPadConnected());
    // The PC drops the pad itself.
    rig.manager.disConnectIn();
    QVERIFY(pad.waitForDisconnect(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.gone.count(), 1, 5000);
    QCOMPARE(rig.gone.first().at(0).value<uchar>(), uchar(0));
    QVERIFY(!rig.manager.isPadConnected());
    QCOMPARE(rig.manager.activeSid(), qintptr(0));
    // A new pad can pair again.
    PadClient again;
    QVERIFY(rig.loginPad(again));
    QCOMPARE(rig.loggedIn.count(), 2);
}

void TestPadTcpManager::noLoginInTimeIsDropped()
{
    Rig rig;
    rig.manager.setLoginTimeout(4000);
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    // The stranger's time runs out after the pad's would have: the logged-in pad has none to run out.
    expectWarning("no login in time, the connection is dropped!");
    PadClient stranger;
    QVERIFY(rig.connect(stranger));
    stranger.sendLoginReq();
    QVERIFY(!stranger.waitForPayload().isNull());
    QVERIFY(stranger.waitForDisconnect(30000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.beatTable().size(), 1, 5000);
    QVERIFY(pad.isConnected());
    QVERIFY(rig.manager.isPadConnected());
    QCOMPARE(rig.gone.count(), 0);
}

void TestPadTcpManager::idleStrangersDoNotKeepThePadOut()
{
    Rig rig;
    rig.manager.setLoginTimeout(4000);
    rig.manager.setPairingOpen(true);
    // Two addresses, each within its share of the places: no stranger takes another's.
    const QList<ReturningStranger *> strangers = returningStrangers(rig.port, 8, 2);
    const auto everyDropped = [&strangers](int times) {
        return std::all_of(strangers.begin(), strangers.end(),
            [times](const ReturningStranger *stranger) { return stranger->drops() >= times; });
    };
    // Every stranger has run out of time once and is back.
    QVERIFY(QTest::qWaitFor([&] { return everyDropped(1); }, 60000));

    // The pad comes while all eight are there.
    QVERIFY(QTest::qWaitFor([&] { return rig.manager.tcpServer()->connectionCount() == 8; }, 30000));
    PadClient pad;
    QVERIFY(pad.connectTo("127.0.0.1", rig.port));
    QVERIFY(pad.login());
    QCOMPARE(rig.loggedIn.count(), 1);
    // Twice more each: the second time a connection made after the pad's ran out; the pad stays.
    QList<int> dropsAtLogin;
    for (const ReturningStranger *stranger : qAsConst(strangers))
        dropsAtLogin.append(stranger->drops());
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < strangers.size(); ++i) {
                if (strangers.at(i)->drops() < dropsAtLogin.at(i) + 2)
                    return false;
            }
            return true;
        },
        60000));
    QVERIFY(pad.isConnected());
    QVERIFY(rig.manager.isPadConnected());
    QCOMPARE(rig.gone.count(), 0);
    pad.sendHeartBeat();
    PadClient::Payload answer;
    QVERIFY(pad.waitForControl(4, answer));
    qDeleteAll(strangers);
}

void TestPadTcpManager::newcomerTakesAnOlderPlace_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<QString>("newcomerAddress");
    // Of the strangers (in the order they came), the one that spoke a word of the login handshake (-1: none), and
    // the one that gives way.
    QTest::addColumn<int>("spoke");
    QTest::addColumn<int>("givesWay");
    // The first address is full: its own oldest gives way.
    QTest::newRow("address full") << 1 << "127.0.0.2" << -1 << 0;
    // The same, but the oldest spoke as a pad does at once: the next gives way.
    QTest::newRow("address full, its oldest spoke") << 1 << "127.0.0.2" << 0 << 1;
    // Every place is taken: the oldest of the addresses that hold the most gives way.
    QTest::newRow("all places taken") << PadTcpManager::maxUnpairedConnections / PadTcpManager::maxUnpairedPerAddress
                                      << "127.0.0.20" << -1 << 0;
}

void TestPadTcpManager::newcomerTakesAnOlderPlace()
{
    QFETCH(int, addresses);
    QFETCH(QString, newcomerAddress);
    QFETCH(int, spoke);
    QFETCH(int, givesWay);
    Rig rig;
    // The strangers' places are past their first word time when the newcomer comes, and one that spoke is well
    // within its time to log in.
    rig.manager.setFirstWordTime(0);
    rig.manager.setPlaceGrace(idleTickMs);
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    QList<PadClient *> strangers;
    for (int i = 0; i < addresses * PadTcpManager::maxUnpairedPerAddress; ++i) {
        strangers.append(new PadClient);
        strangers.last()->setLocalAddress(QStringLiteral("127.0.0.%1").arg(2 + i % addresses));
        QVERIFY(rig.connect(*strangers.last()));
        QCOMPARE(strangers.last()->waitForPayload(), loginMsgBytes(5));
    }
    if (spoke >= 0) {
        strangers.at(spoke)->sendLoginReq();
        PadClient::Payload answer;
        QVERIFY(strangers.at(spoke)->waitForControl(1, answer));
    }
    expectWarning("too many connections without a login, the oldest is dropped!");
    PadClient newcomer;
    newcomer.setLocalAddress(newcomerAddress);
    QVERIFY(newcomer.connectTo("127.0.0.1", rig.port));
    QCOMPARE(newcomer.waitForPayload(), loginMsgBytes(5));
    // The one that gave way is held, as a stranger with a long frame is: closed, it would be back at once.
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.tcpServer()->heldCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.tcpServer()->connectionCount(), strangers.size() + 1, 5000);
    // The others keep their places, and the newcomer is dealt with like any of them.
    for (int i = 0; i < strangers.size(); ++i) {
        if (i != givesWay)
            QVERIFY(nextIsHeartbeatAnswer(*strangers.at(i)));
    }
    QVERIFY(nextIsHeartbeatAnswer(newcomer));
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QCOMPARE(rig.gone.count(), 0);
    // Said after the others were answered: the held one was never told, and is let go once its peer goes.
    QVERIFY(strangers.at(givesWay)->isConnected());
    strangers.at(givesWay)->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.tcpServer()->heldCount(), 0, 5000);
    qDeleteAll(strangers);
}

void TestPadTcpManager::padPairsBesideReturningStrangers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("loginTimeoutMs");
    // From one address: all but a few wait for a place, and take one as soon as they get in.
    QTest::newRow("16 from one address") << 16 << 1 << idleTickMs;
    QTest::newRow("17 from one address") << 17 << 1 << idleTickMs;
    // Holding every place, each dropped when its time runs out and back at once.
    QTest::newRow("16 over four addresses") << 16 << 4 << 2000;
    QTest::newRow("17 over four addresses") << 17 << 4 << 2000;
}

// The pairing pad gets its place and logs in while strangers reconnect as fast as they are dropped, and keeps
// it while they go on.
void TestPadTcpManager::padPairsBesideReturningStrangers()
{
    QFETCH(int, count);
    QFETCH(int, addresses);
    QFETCH(int, loginTimeoutMs);
    // What the strangers make the manager say is counted by the log; here it would only fill the output.
    std::unique_ptr<ScopedMessageHandler> quiet(new ScopedMessageHandler(&ScopedMessageHandler::drop));
    // Nowhere to hold those that give way, as when every held place is taken: they are back at once.
    Rig rig([](PadTcpManager &manager) { manager.setStrangerHolding(0, 0); });
    rig.manager.setLoginTimeout(loginTimeoutMs);
    rig.manager.setPairingOpen(true);
    const QList<ReturningStranger *> strangers = returningStrangers(rig.port, count, addresses);
    // Every place the strangers may hold is taken, and they have been dropped for their coming.
    QVERIFY(QTest::qWaitFor([&] { return dropsOf(strangers) >= count; }, 60000));
    PadClient pad;
    QElapsedTimer pairing;
    pairing.start();
    QVERIFY(pad.connectTo("127.0.0.1", rig.port));
    QVERIFY(pad.login(30000));
    const qint64 pairingMs = pairing.elapsed();
    QCOMPARE(rig.loggedIn.count(), 1);
    const int dropsAtLogin = dropsOf(strangers);
    QVERIFY(QTest::qWaitFor([&] { return dropsOf(strangers) >= dropsAtLogin + 2 * count; }, 60000));
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QVERIFY(rig.manager.isPadConnected());
    QCOMPARE(rig.gone.count(), 0);
    qDeleteAll(strangers);
    quiet.reset();
    qInfo() << "the pad paired in" << pairingMs << "ms beside" << count << "strangers";
}

// The log file as the client writes it, while strangers reconnect as fast as they are dropped: a line is written
// for each connection's coming and going until the log holds back what one place repeats.
void TestPadTcpManager::floodOfConnectionsLogsLittle()
{
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    // The log's going restores Qt's own handler; the test's comes back after it, however the row ends.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);
    const ScopedMessageHandler keepTestHandler(testHandler);
    const QString logFileName = g_logFileName;
    g_logFileName = dir.filePath("flood.txt");
    qint64 grown = 0;
    qint64 floodMs = 0;
    int connections = 0;
    {
        LogFileManager log;
        LogFileManager::setEchoLimit(0);
        // Nowhere to hold those that give way, as when every held place is taken: they are back at once.
        Rig rig([](PadTcpManager &manager) { manager.setStrangerHolding(0, 0); });
        rig.manager.setPairingOpen(true);
        QElapsedTimer clock;
        clock.start();
        const QList<ReturningStranger *> strangers = returningStrangers(rig.port, 17, 1);
        QVERIFY(QTest::qWaitFor([&] { return dropsOf(strangers) >= 17; }, 60000));
        PadClient pad;
        QVERIFY(pad.connectTo("127.0.0.1", rig.port));
        QVERIFY(pad.login(30000));
        // Counted where they come: one refused before Qt saw it connected is tried again within its socket, unseen.
        TcpServer &server = *rig.manager.tcpServer();
        QVERIFY(QTest::qWaitFor([&] { return server.connectionsTaken() >= floodConnections; }, 240000));
        QVERIFY(nextIsHeartbeatAnswer(pad));
        connections = server.connectionsTaken();
        floodMs = clock.elapsed();
        qDeleteAll(strangers);
        grown = QFileInfo(g_logFileName).size();
    }
    LogFileManager::setEchoLimit(LogFileManager::defaultEchoLimit);
    QFile file(g_logFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    g_logFileName = logFileName;
    qInfo() << "the log grew by" << grown << "bytes in" << floodMs << "ms for" << connections << "connections";
    QVERIFY2(grown < 1024 * 1024, qPrintable(QStringLiteral("the log grew by %1 bytes").arg(grown)));
    QVERIFY(written.contains("more lines from here not written"));
}

void TestPadTcpManager::strangersReachNothingOfTheGuiThread_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("padAddress");
    const QString own = QStringLiteral("127.0.0.200");
    QTest::newRow("17 from one address, silent") << 17 << 1 << "silent" << own;
    QTest::newRow("64 from 64 addresses, silent") << 64 << 64 << "silent" << own;
    QTest::newRow("64 from 64 addresses, greeting") << 64 << 64 << "hello" << own;
    // As many as the places, each on its own until its time runs out: the pad comes when they have had theirs.
    QTest::newRow("16 from 16 addresses, greeting") << 16 << 16 << "hello" << own;
    QTest::newRow("64 from 64 addresses, noise") << 64 << 64 << "noise" << own;
    // Megabyte frames: strangers that send one and close at once, and strangers that give up on a send; the pad
    // also behind the same address (a school's NAT) as some of them.
    QTest::newRow("64 from 64 addresses, closing at once") << 64 << 64 << "close" << own;
    QTest::newRow("64 from 64 addresses, giving up") << 64 << 64 << "timeout" << own;
    QTest::newRow("closing at once, the pad behind their address") << 64 << 4 << "close"
                                                                   << "127.0.0.2";
    QTest::newRow("giving up, the pad behind their address") << 64 << 4 << "timeout"
                                                             << "127.0.0.2";
}

// Strangers that come back the moment they are dropped, from other processes: the manager's thread hears of none
// of them, their places stay within the caps, and a pad beside them logs in at its first try.
void TestPadTcpManager::strangersReachNothingOfTheGuiThread()
{
    QFETCH(int, count);
    QFETCH(int, addresses);
    QFETCH(QString, mode);
    QFETCH(QString, padAddress);
    std::unique_ptr<ScopedMessageHandler> quiet(new ScopedMessageHandler(&ScopedMessageHandler::drop));
    Rig rig;
    rig.manager.setPairingOpen(true);
    QSignalSpy told(rig.manager.tcpServer(), &TcpServer::connectClient);
    QSignalSpy handedOn(rig.manager.tcpServer(), &TcpServer::readMessagesOut);
    QSignalSpy ended(rig.manager.tcpServer(), &TcpServer::sockDisConnect);
    QStringList sources;
    for (int i = 0; i < addresses; ++i)
        sources.append(QStringLiteral("127.0.0.%1").arg(2 + i));
    QProcess strangers;
    strangers.start(PADSTRANGERS,
        { "--host", "127.0.0.1", "--port", QString::number(rig.port), "--count", QString::number(count), "--seconds",
            "6", "--sources", sources.join(','), "--mode", mode });
    QVERIFY(strangers.waitForStarted());
    QVERIFY(strangers.waitForReadyRead(10000)); // its first line: it has begun
    // The places the strangers took have been theirs for longer than a pad needs to log in.
    QTest::qWait(PadGate::placeGraceMs + 500);
    PadClient pad;
    pad.setLocalAddress(padAddress);
    QVERIFY(pad.connectTo("127.0.0.1", rig.port));
    QVERIFY2(pad.login(3000), "the pad did not log in at its first try");
    int mostPlaces = 0;
    while (strangers.state() != QProcess::NotRunning) {
        mostPlaces = qMax(mostPlaces, rig.manager.gate().placesTaken());
        QVERIFY(rig.manager.beatTable().size() <= PadTcpManager::maxConnections);
        QTest::qWait(20);
    }
    const QByteArray report = strangers.readAll().trimmed().split('\n').last();
    quiet.reset();
    qInfo() << mode << report;
    const QList<QByteArray> fields = report.split(' ');
    QVERIFY2(fields.size() == 10 && fields.at(1).toInt() >= count, report.constData());
    if (mode == "hello")
        QVERIFY2(fields.at(7).toInt() > 0, "no stranger was answered");
    // The pad's own coming, payloads and nothing more.
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(1).toString(), padAddress);
    for (const QList<QVariant> &payload : qAsConst(handedOn))
        QCOMPARE(payload.at(1).value<qintptr>(), rig.manager.activeSid());
    QCOMPARE(ended.count(), 0);
    QVERIFY(mostPlaces <= PadTcpManager::maxUnpairedConnections);
    QCOMPARE(rig.loggedIn.count(), 1);
    QCOMPARE(rig.gone.count(), 0);
}

void TestPadTcpManager::gatePlaces_data()
{
    // Each step admits a connection from an address: "A" admits one from 10.0.0.A; "A*n" n of them, each gone at
    // once after (arrivals without a place); "!k": connection k speaks a word of the login handshake; "+t": t ms
    // pass. The last admission's outcome is checked: the id that gives way (ids count from 1), 0 for none, -1 for a
    // refusal.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<int>("outcome");
    QStringList sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.append(QString::number(i));
    QTest::newRow("room") << QStringList { "1", "2", "1" } << 0 << 0;
    const int grace = PadGate::placeGraceMs;
    const QString firstWord = QStringLiteral("+%1").arg(PadGate::firstWordMs);
    QTest::newRow("own address full: its oldest not heard from in its first word time")
        << QStringList { "1", "1", "2", "1", "1", firstWord, "1" } << 60000 << 1;
    QTest::newRow("own address full, all came just now: refused")
        << QStringList { "1", "1", "2", "1", "1", "1" } << grace << -1;
    QTest::newRow("own address full, the oldest a moment short of its first word time: refused")
        << QStringList { "1", "+100", "1", "1", "1", QStringLiteral("+%1").arg(PadGate::firstWordMs - 101), "1" }
        << grace << -1;
    QTest::newRow("a place that spoke is kept for its time to log in")
        << QStringList { "1*30", "1", "!31", "+100", "1", "1", "1", firstWord, "1" } << grace << 32;
    QTest::newRow("a place that spoke gives way once it had its time to log in")
        << QStringList { "1", "!1", "1", "1", "1", QStringLiteral("+%1").arg(grace), "1" } << grace << 1;
    QTest::newRow("every own place spoke just now: refused, not another address's")
        << QStringList { "2", "1", "!2", "1", "!3", "1", "!4", "1", "!5", firstWord, "1" } << grace << -1;
    QTest::newRow("all taken, all had their time: the oldest") << (sixteen + QStringList { "17" }) << 0 << 1;
    QTest::newRow("all taken, all had their time: the fullest address first")
        << (sixteen.mid(0, 12) + QStringList { "13", "13", "13", "13", "17" }) << 0 << 13;
    QTest::newRow("all came just now: a quiet newcomer takes the oldest place")
        << (sixteen + QStringList { "17" }) << 60000 << 1;
    QTest::newRow("all came just now: of those, the address that came most often")
        << (QStringList { "5*3" } + sixteen + QStringList { "17" }) << 60000 << 5 + 3;
    QTest::newRow("all came just now: a flooding newcomer is refused")
        << (QStringList { "17*30" } + sixteen + QStringList { "17" }) << 60000 << -1;
    // Strangers each back once after they were dropped, and a pad that came after them: the next one back takes a
    // stranger's place.
    QStringList returning;
    for (int i = 1; i <= 15; ++i)
        returning << QStringLiteral("%1*1").arg(i) << QString::number(i);
    QTest::newRow("returning strangers go before a pad") << (returning + QStringList { "20", "1" }) << 60000 << 2;
    // Strangers that came once, and a pad among them: the next stranger takes the oldest place, not the pad's.
    QTest::newRow("the newest place is the last to go")
        << (sixteen.mid(0, 8) + QStringList { "20" } + sixteen.mid(8, 7) + QStringList { "17" }) << 60000 << 1;
    QTest::newRow("a pad that tried a few times is no flood")
        << (QStringList { "17*4" } + sixteen + QStringList { "17" }) << 60000 << 4 + 1;
}

void TestPadTcpManager::gatePlaces()
{
    QFETCH(QStringList, steps);
    QFETCH(int, graceMs);
    QFETCH(int, outcome);
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QHash<qintptr, quint8> beats;
    QReadWriteLock beatLock;
    PadGate gate(userId, userName, machineId, PadClient::loginToken, beats, beatLock);
    gate.setPlaceGrace(graceMs);
    qint64 now = 0;
    gate.setClock([&now] { return now; });
    qintptr id = 0;
    int result = 0;
    for (const QString &step : qAsConst(steps)) {
        if (step.startsWith('+')) {
            now += step.mid(1).toInt();
            continue;
        }
        if (step.startsWith('!')) {
            gate.heard(step.mid(1).toInt());
            continue;
        }
        const QStringList parts = step.split('*');
        const QString address = QStringLiteral("10.0.0.") + parts.first();
        const int times = parts.size() > 1 ? parts.at(1).toInt() : 1;
        for (int i = 0; i < times; ++i) {
            QList<qintptr> giveWay;
            const bool admitted = gate.admit(++id, address, giveWay);
            result = !admitted ? -1 : giveWay.isEmpty() ? 0 : int(giveWay.first());
            for (qintptr leaving : qAsConst(giveWay))
                gate.gone(leaving);
            if (parts.size() > 1)
                gate.gone(id);
        }
    }
    qInstallMessageHandler(previous);
    QCOMPARE(result, outcome);
    QVERIFY(gate.placesTaken() <= PadTcpManager::maxUnpairedConnections);
}

void TestPadTcpManager::bigFrameInPiecesLogsLittle_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("handled");
    const QString big(1024 * 1024 - 64, QChar('k'));
    QTest::newRow("login request with a long token")
        << PadClient::payload(1, 0, { { "hb", big } }) << "the heartBeat string error! hBStr:";
    QTest::newRow("courseware with a long machine id")
        << PadClient::payload(2, 1, { { "mi", big }, { "fi", "file7" }, { "pm", "3" }, { "dc", "1" } })
        << "the mid != machineId! at OpenFile & PageChange";
    QByteArray noise(1024 * 1024 - 2, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    QTest::newRow("control type and noise") << QByteArray("\x01\x04", 2) + noise << "the json analysis error!";
}

// The logged-in pad may send frames of up to a megabyte (a board's strokes); one that comes in many pieces is read
// many times and still logged in a few lines.
void TestPadTcpManager::bigFrameInPiecesLogsLittle()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, handled);
    QVERIFY(payload.size() <= 1024 * 1024);
    Rig rig;
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    qint64 logged = 0;
    {
        LogMeter meter;
        const QByteArray frame = PadClient::frame(payload);
        for (int offset = 0; offset < frame.size(); offset += 1024) {
            pad.sendRaw(frame.mid(offset, 1024));
            // Let the pieces go one by one, so that the PC reads many times.
            if (offset % (4 * 1024) == 0)
                QTest::qWait(1);
        }
        QVERIFY(QTest::qWaitFor([&] { return meter.saw(handled); }, 30000));
        logged = meter.bytes();
    }
    qInfo() << "the log grew by" << logged << "bytes";
    QVERIFY2(logged <= 4096, qPrintable(QStringLiteral("the log grew by %1 bytes").arg(logged)));
    QVERIFY(nextIsHeartbeatAnswer(pad));
}

void TestPadTcpManager::strangersLongFrameEndsItsConnection_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("as long as a login may be") << PadTcpManager::maxPayloadBytesBeforeLogin << false;
    QTest::newRow("a byte longer") << PadTcpManager::maxPayloadBytesBeforeLogin + 1 << true;
    QTest::newRow("a megabyte") << quint32(1024 * 1024) << true;
    QTest::newRow("longer than any frame") << quint32(0xFFFFFFF0u) << true;
}

// Before its login a connection sends frames of a login's size: one whose head announces more is dropped at its
// head, before any of its body is read, let alone parsed. The stranger is not told: its connection stays open,
// unread, so that it does not come straight back; the next connection, from its address too, is taken.
void TestPadTcpManager::strangersLongFrameEndsItsConnection()
{
    QFETCH(quint32, length);
    QFETCH(bool, dropped);
    PadClient stranger;
    {
        Rig rig;
        QVERIFY(rig.connect(stranger));
        QByteArray head;
        TcpSocket::uintToByte(head, length);
        LogMeter meter;
        // The head alone, and a login request's start: nothing the PC could parse yet.
        const QByteArray start("\x01\x00{\"hb\":\"", 9);
        stranger.sendRaw(head + start);
        if (!dropped) {
            // A frame of that length is read in full and parsed: a login request with a long token, unanswered.
            stranger.sendRaw(QByteArray(int(length) - start.size() - 2, 'k') + "\"}");
            QVERIFY(nextIsHeartbeatAnswer(stranger));
            QVERIFY(meter.saw("PadTcpManager::readPPCtrlMessage the heartBeat string error!"));
            QVERIFY(!meter.saw("the frame is too long"));
            QCOMPARE(rig.manager.tcpServer()->heldCount(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.manager.tcpServer()->heldCount() == 1, 10000);
        QVERIFY(meter.saw("the frame is too long, the connection is dropped!"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.manager.gate().placesTaken() == 0, 10000);
        // The next stranger, or a pad, finds the link as it was.
        PadClient next;
        QVERIFY(rig.connect(next));
        QVERIFY(nextIsHeartbeatAnswer(next));
        QVERIFY(!meter.saw("heartBeat string error"));
        // Said after the next one was answered: the dropped one was never told.
        QVERIFY(stranger.isConnected());
    }
    // The link's end lets it go.
    QVERIFY(stranger.waitForDisconnect(10000));
}

// No more strangers are held than the link's number: beyond it, they are dropped as any other. Held ones are let go
// in their time.
void TestPadTcpManager::heldStrangersAreFewAndLetGo_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::newRow("held long") << idleTickMs;
    QTest::newRow("held briefly") << 300;
}

void TestPadTcpManager::heldStrangersAreFewAndLetGo()
{
    QFETCH(int, holdMs);
    Rig rig([holdMs](PadTcpManager &manager) { manager.setStrangerHolding(2, holdMs); });
    QVERIFY(rig.port);
    QByteArray head;
    TcpSocket::uintToByte(head, 1024 * 1024);
    PadClient strangers[3];
    for (PadClient &stranger : strangers) {
        QVERIFY(rig.connect(stranger));
        stranger.sendRaw(head);
        QTRY_VERIFY_WITH_TIMEOUT(rig.manager.gate().placesTaken() == 0, 10000);
    }
    QVERIFY(strangers[2].waitForDisconnect(10000));
    if (holdMs == idleTickMs) {
        QCOMPARE(rig.manager.tcpServer()->heldCount(), 2);
        QVERIFY(strangers[0].isConnected() && strangers[1].isConnected());
        return;
    }
    QVERIFY(strangers[0].waitForDisconnect(10000));
    QVERIFY(strangers[1].waitForDisconnect(10000));
    QCOMPARE(rig.manager.tcpServer()->heldCount(), 0);
}

void TestPadTcpManager::heldPlaceFreedWhenItsPeerGoes_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("reset");
    // After it was held, or before it was even taken (its head and close already there).
    QTest::newRow("closes") << false << 0 << false;
    QTest::newRow("resets") << false << 0 << true;
    // The close comes after the bytes it had sent, which nobody reads.
    QTest::newRow("gives up in the middle of a send") << false << 512 * 1024 << false;
    QTest::newRow("sends and closes at once") << true << 256 * 1024 << false;
    QTest::newRow("sends and resets at once") << true << 256 * 1024 << true;
}

// A held place is its stranger's while the stranger is there: one that closes or resets its connection, however
// much it had sent, frees it long before its time (an hour here), and the next long frame is held in its stead.
void TestPadTcpManager::heldPlaceFreedWhenItsPeerGoes()
{
    QFETCH(bool, atOnce);
    QFETCH(int, sent);
    QFETCH(bool, reset);
    Rig rig([](PadTcpManager &manager) { manager.setStrangerHolding(1, idleTickMs); });
    QByteArray frame;
    TcpSocket::uintToByte(frame, 1024 * 1024);
    frame += QByteArray(sent, 'x');
    const auto stranger = [&](int &descriptor) {
        descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target {};
        target.sin_family = AF_INET;
        target.sin_port = htons(rig.port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return descriptor >= 0 && ::connect(descriptor, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
    };
    // As much as the system takes now, as a program whose send timed out has left it.
    const auto send = [](int descriptor, const QByteArray &bytes) {
        (void)::send(descriptor, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    };
    const auto close = [reset](int descriptor) {
        if (reset) {
            const linger abortive { 1, 0 };
            ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(descriptor);
    };
    int first = -1;
    QVERIFY(stranger(first));
    send(first, frame);
    if (atOnce)
        close(first);
    else
        QTRY_COMPARE_WITH_TIMEOUT(rig.manager.tcpServer()->heldCount(), 1, 10000);
    if (!atOnce)
        close(first);
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.tcpServer()->heldCount(), 0, 20000);
    // The place is there for the next one.
    int second = -1;
    QVERIFY(stranger(second));
    send(second, frame);
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager.tcpServer()->heldCount(), 1, 10000);
    ::close(second);
    // A pad finds the link as it was.
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
}

void TestPadTcpManager::pipelinedLoginWithAStrokePairs_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("strokes");
    // 8 KiB, twice what a connection may send before its login.
    QTest::newRow("one stroke of 8 KiB") << 400 << 1;
    // More frames than a connection may send before its login.
    QTest::newRow("many small strokes") << 4 << PadTcpManager::maxPayloadsBeforeLogin * 2;
}

// A pad that does not wait for LoginSuc sends its LoginPwd and its first strokes in one go: they are read once the
// login is taken, under the logged-in pad's limits.
void TestPadTcpManager::pipelinedLoginWithAStrokePairs()
{
    QFETCH(int, points);
    QFETCH(int, strokes);
    Rig rig;
    rig.manager.setPairingOpen(true);
    PadClient pad;
    QVERIFY(rig.connect(pad));
    int strokeBytes = 0;
    const bool loggedIn = pad.login(5000, [&](PadClient &self) {
        QByteArray after;
        for (int i = 0; i < strokes; ++i)
            after += PadClient::frame(self.strokePayload(PadClient::strokeOfPoints(points)));
        strokeBytes = int(PadClient::frame(self.strokePayload(PadClient::strokeOfPoints(points))).size()) - 4;
        return after;
    });
    qInfo() << "strokes of" << strokeBytes << "bytes";
    QVERIFY(strokeBytes > 0);
    if (strokes == 1)
        QVERIFY(quint32(strokeBytes) > PadTcpManager::maxPayloadBytesBeforeLogin);
    QVERIFY(loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(rig.courseware.count(), strokes, 10000);
    for (const QList<QVariant> &message : qAsConst(rig.courseware))
        QCOMPARE(message.at(0).value<PPtMessage>().getDrawSignal().getPointList().size(), points);
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QCOMPARE(rig.loggedIn.count(), 1);
    QCOMPARE(rig.gone.count(), 0);
}

void TestPadTcpManager::padsFrameTooLargeLeavesItPaired_data()
{
    QTest::addColumn<int>("points");
    // 2.3 MB: longer than a frame of the link may be.
    QTest::newRow("a stroke of 100,000 points") << 100000;
    // Under a megabyte, but more points than a stroke may have.
    QTest::newRow("a stroke of 10,001 points") << int(PPProtocolAnalysis::maxFreehandPoints) + 1;
}

// One page or stroke of the logged-in pad that the link does not take is dropped, not the pad: what comes after it
// is read, and the lecturer is told.
void TestPadTcpManager::padsFrameTooLargeLeavesItPaired()
{
    QFETCH(int, points);
    Rig rig;
    QSignalSpy tips(&rig.manager, &PadTcpManager::padTipOut);
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    const QByteArray tooLarge = pad.strokePayload(PadClient::strokeOfPoints(points));
    qInfo() << "a stroke of" << tooLarge.size() << "bytes";
    // In pieces, as a network brings it, and the next stroke right behind it.
    const QByteArray bytes = PadClient::frame(tooLarge) + PadClient::frame(pad.strokePayload({ { 1, 2 }, { 3, 4 } }));
    for (int offset = 0; offset < bytes.size(); offset += 256 * 1024) {
        pad.sendRaw(bytes.mid(offset, 256 * 1024));
        QTest::qWait(1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.courseware.count(), 1, 20000);
    QCOMPARE(rig.courseware.first().at(0).value<PPtMessage>().getDrawSignal().getPointList().size(), 2);
    QCOMPARE(tips.count(), 1);
    QCOMPARE(tips.first().at(0).toString(), PadTcpManager::tooLargeTip);
    QVERIFY(nextIsHeartbeatAnswer(pad));
    QVERIFY(rig.manager.isPadConnected());
    QCOMPARE(rig.gone.count(), 0);
}

void TestPadTcpManager::padThatGivesUpAFrameIsToldAndPairsAgain_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<bool>("reset");
    const quint32 most = TcpSocket::maxSkippedFrameLength;
    const int MiB = 1024 * 1024;
    // A head for 64 MiB, 2 MiB of it, then only the pad's heartbeats (taken for the rest of the frame): it stopped
    // coming, long before its deadline.
    QTest::newRow("stops after 2 MiB of 64 MiB") << most << 2 * MiB << 3600 * 1000 << true;
    QTest::newRow("stops after its head") << most << 0 << 3600 * 1000 << true;
    // No pad's framing: too long to read past at all.
    QTest::newRow("a head over 64 MiB") << most + 1 << 0 << 3600 * 1000 << true;
    // A large frame that keeps coming is read past to its end.
    QTest::newRow("3 MiB that come steadily") << quint32(3 * MiB) << 3 * MiB << 3600 * 1000 << false;
    // But no longer than its deadline.
    QTest::newRow("3 MiB that come steadily, not by their deadline") << quint32(3 * MiB) << 3 * MiB << 500 << true;
}

// The logged-in pad that gives up a frame the link reads past, or announces one too long for it: the lecturer is
// told, the link is reset (not kept waiting for the rest, swallowing the pad's heartbeats), and the pad logs in
// again from where it was without the pairing code, while another address may not.
void TestPadTcpManager::padThatGivesUpAFrameIsToldAndPairsAgain()
{
    QFETCH(quint32, length);
    QFETCH(int, sent);
    QFETCH(int, deadlineMs);
    QFETCH(bool, reset);
    FrameSkipWatch::Limits limits;
    limits.checkMs = 1000;
    limits.deadlineMs = deadlineMs;
    limits.leastBytesPerCheck = PadTcpManager::leastSkippedBytesPerTick;
    Rig rig([&limits](PadTcpManager &manager) { manager.setFrameSkipLimits(limits); });
    QSignalSpy tips(&rig.manager, &PadTcpManager::padTipOut);
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    rig.manager.setPairingOpen(false);
    QByteArray head;
    TcpSocket::uintToByte(head, length);
    pad.sendRaw(head);
    // As a network brings it: 128 KiB every 50 ms, far more than the least at each check (20 times that at a check).
    for (int offset = 0; offset < sent; offset += 128 * 1024) {
        pad.sendRaw(QByteArray(qMin(128 * 1024, sent - offset), 'x'));
        QTest::qWait(50);
    }
    if (!reset) {
        QVERIFY(nextIsHeartbeatAnswer(pad));
        QVERIFY(rig.manager.isPadConnected());
        QCOMPARE(rig.gone.count(), 0);
        QCOMPARE(tips.count(), 1);
        return;
    }
    // Its heartbeats go on meanwhile, as the pad's own timer sends them.
    pad.startHeartBeat(100);
    QVERIFY(pad.waitForDisconnect(10 * limits.checkMs));
    QTRY_COMPARE_WITH_TIMEOUT(rig.gone.count(), 1, 5000);
    QVERIFY(!rig.manager.isPadConnected());
    QVERIFY(!tips.isEmpty());
    QCOMPARE(tips.last().at(0).toString(), PadTcpManager::tooLargeTip);
    QTRY_VERIFY_WITH_TIMEOUT(rig.manager.beatTable().isEmpty(), 5000);

    // Another machine may not pair without the code.
    PadClient stranger;
    stranger.setLocalAddress(QStringLiteral("127.0.0.3"));
    expectWarning("the pairing code is not shown, login refused!");
    QVERIFY(stranger.connectTo("127.0.0.1", rig.port));
    QVERIFY(!stranger.login(2000));
    QVERIFY(!rig.manager.isPadConnected());
    // The pad pairs again at once, the pairing code still closed, and its link goes on.
    PadClient again;
    QVERIFY(rig.connect(again));
    QVERIFY(again.login());
    QCOMPARE(rig.loggedIn.count(), 2);
    QVERIFY(rig.manager.isPadConnected());
    again.turnPage("file7", 3);
    QTRY_COMPARE_WITH_TIMEOUT(rig.courseware.count(), 1, 5000);
    QVERIFY(nextIsHeartbeatAnswer(again));
}

// A frame of the pad read past while its heartbeats fall due: none can come through behind it, so the heartbeat
// watch's drop is a reset over the frame, told and paired again as one.
void TestPadTcpManager::heartbeatsDueBehindAFrameResetTheLink()
{
    Rig rig;
    QSignalSpy tips(&rig.manager, &PadTcpManager::padTipOut);
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
    rig.manager.setPairingOpen(false);
    QByteArray head;
    TcpSocket::uintToByte(head, 32 * 1024 * 1024);
    pad.sendRaw(head + QByteArray(1024 * 1024, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, 5000);
    expectWarning("PadTcpManager::checkHeartBeat the heartBeat timeout!");
    for (int tick = 0; tick < PadTcpManager::heartBeatLimit; ++tick)
        rig.manager.checkHeartBeat();
    QVERIFY(pad.waitForDisconnect(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.gone.count(), 1, 5000);
    QCOMPARE(tips.count(), 2);
    QCOMPARE(tips.last().at(0).toString(), PadTcpManager::tooLargeTip);
    PadClient again;
    QVERIFY(rig.connect(again));
    QVERIFY(again.login());
    QVERIFY(rig.manager.isPadConnected());

    // A pad that simply goes quiet, nothing being read past, is dropped at its time as before: no tip, and pairing
    // again needs the code.
    tips.clear();
    for (int tick = 0; tick < PadTcpManager::heartBeatLimit; ++tick)
        rig.manager.checkHeartBeat();
    QVERIFY(again.waitForDisconnect(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.gone.count(), 2, 5000);
    QCOMPARE(tips.count(), 0);
    PadClient third;
    expectWarning("the pairing code is not shown, login refused!");
    QVERIFY(rig.connect(third));
    QVERIFY(!third.login(2000));
}

void TestPadTcpManager::smallFramesLogLittle_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("piece");
    QTest::newRow("many frames at once") << 20000 << 64 * 1024;
    QTest::newRow("a byte at a time") << PadTcpManager::maxPayloadsBeforeLogin + 1 << 1;
}

void TestPadTcpManager::smallFramesLogLittle()
{
    QFETCH(int, frames);
    QFETCH(int, piece);
    Rig rig;
    PadClient stranger;
    QVERIFY(rig.connect(stranger));
    // What the socket's thread hands the manager's: no more than the manager would take.
    QSignalSpy handedOn(rig.manager.tcpServer(), &TcpServer::readMessagesOut);
    qint64 logged = 0;
    {
        LogMeter meter;
        // A reserved kind, taken and ignored: nothing but the frames themselves to log.
        const QByteArray frame = PadClient::frame(QByteArray("\x03\x00", 2));
        QByteArray bytes;
        for (int i = 0; i < frames; ++i)
            bytes += frame;
        for (int offset = 0; offset < bytes.size() && stranger.isConnected(); offset += piece) {
            stranger.sendRaw(bytes.mid(offset, piece));
            QTest::qWait(1);
        }
        QVERIFY(stranger.waitForDisconnect(10000));
        QVERIFY(meter.saw("too many payloads without a login, the connection is dropped!"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.manager.beatTable().isEmpty(), 5000);
        logged = meter.bytes();
    }
    qInfo() << "the log grew by" << logged << "bytes";
    QVERIFY2(logged <= 12 * 1024, qPrintable(QStringLiteral("the log grew by %1 bytes").arg(logged)));
    QVERIFY2(handedOn.count() <= PadTcpManager::maxPayloadsBeforeLogin,
        qPrintable(QStringLiteral("%1 payloads handed on").arg(handedOn.count())));
}

void TestPadTcpManager::portWhenTheDefaultIsTaken()
{
    QTcpServer blocker;
    blocker.listen(QHostAddress::LocalHost, PadTcpManager::defaultPort); // may already be taken by another
    Rig rig;
    QVERIFY(rig.port >= 50000 && rig.port <= 59999);
    QCOMPARE(rig.manager.getServerPort(), rig.port);
    QCOMPARE(rig.manager.tcpServer()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(rig.manager.tcpServer()->maxConnections(), PadTcpManager::maxConnections);
    ignoreWarning(QStringLiteral("hostPort: %1").arg(rig.port));
    QCOMPARE(rig.manager.startTcpServer(), quint16(0));
    PadClient pad;
    QVERIFY(rig.loginPad(pad));
}

void TestPadTcpManager::noServerWithoutAddressOrPermission()
{
    PadTcpManager::setAddressChooser([] { return QString(); });
    {
        PadTcpManager manager(userId, userName);
        manager.setServerEnabled(true);
        QCOMPARE(manager.getIPNumber(), QString("0"));
        ignoreWarning("no local address for the pad link, no server started");
        QCOMPARE(manager.startTcpServer(), quint16(0));
        QCOMPARE(manager.getServerPort(), quint16(0));
        QVERIFY(!manager.tcpServer());
    }
    PadTcpManager::setAddressChooser([] { return QStringLiteral("127.0.0.1"); });
    PadTcpManager manager(userId, userName);
    QCOMPARE(manager.startTcpServer(), quint16(0));
    QVERIFY(!manager.tcpServer());
}

void TestPadTcpManager::chooseAddress_data()
{
    using Entry = PadTcpManager::InterfaceEntry;
    QTest::addColumn<QVariant>("interfaces");
    QTest::addColumn<QString>("address");
    const QNetworkInterface::InterfaceFlags up = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
        | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
    const Entry lan { up, "52:54:00:12:34:56", { QHostAddress("fe80::1"), QHostAddress("192.168.1.20") } };
    const Entry wifi { up, "52:54:00:aa:bb:cc", { QHostAddress("10.0.0.7"), QHostAddress("10.0.0.8") } };
    const Entry linkLocal { up, "52:54:00:00:00:01", { QHostAddress("169.254.10.3") } };
    const Entry vmware { up, "00:50:56:C0:00:08", { QHostAddress("192.168.56.1") } };
    const Entry loopback { up | QNetworkInterface::IsLoopBack, "", { QHostAddress("127.0.0.1") } };
    const Entry down { QNetworkInterface::IsUp | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast,
        "52:54:00:00:00:02", { QHostAddress("192.168.9.9") } };
    const Entry edge { up, "52:54:00:00:00:03", { QHostAddress("169.254.0.5") } };
    const auto list = [](const QList<Entry> &entries) { return QVariant::fromValue(entries); };
    QTest::newRow("one interface") << list({ lan }) << "192.168.1.20";
    QTest::newRow("the last qualifying interface wins") << list({ lan, wifi }) << "10.0.0.7";
    QTest::newRow("link-local only") << list({ linkLocal }) << "";
    QTest::newRow("169.254.0.x is outside the excluded range") << list({ edge }) << "169.254.0.5";
    QTest::newRow("VMware host adapter and loopback left out") << list({ lan, vmware, loopback }) << "192.168.1.20";
    QTest::newRow("not running") << list({ down }) << "";
    QTest::newRow("none") << list({}) << "";
}

void TestPadTcpManager::chooseAddress()
{
    QFETCH(QVariant, interfaces);
    QFETCH(QString, address);
    QCOMPARE(PadTcpManager::chooseAddress(interfaces.value<QList<PadTcpManager::InterfaceEntry>>()), address);
}

Q_DECLARE_METATYPE(PadTcpManager::InterfaceEntry)

QTEST_GUILESS_MAIN(TestPadTcpManager)
#include "tst_padtcpmanager.moc"
