/*
 * Runs the PC's end of the pad link in the manager's thread. It picks one local IPv4 address,
 * listens there with PadGate as the gate, and acts only on payloads from the logged-in pad or from
 * the gate's current claimant. It also completes the login and counts heartbeats in a beat table
 * that it shares with the gate under m_beatLock. A frame that the server skips or abandons, or
 * heartbeats that run out while the pad's frame is being skipped, open a repair window through
 * padLinkReset so the same pad may log in again without the pairing code.
 */
#include "vrek/maintool/padtcpmanager.h"

#include "platform/sockets/filedescriptors.h"
#include "vrek/message/ppprotocolanalysis.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/heldconnections.h"
#include "vrek/utils/stringutil.h"
#include "vrek/utils/tcpserver.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QPair>
#include <QRandomGenerator>
#include <QReadLocker>
#include <QTimer>
#include <QWriteLocker>

namespace {
const char *const loginToken = "KPRV";
// VMware's host-only and NAT adapters: a pad never reaches the PC through them.
const char *const vmwareAdapters[] = { "00:50:56:C0:00:01", "00:50:56:C0:00:08" };

// A function-local static, so a chooser set by setAddressChooser reaches every manager built after
// it. An empty chooser falls back to getLocalIPAddress.
PadTcpManager::AddressChooser &addressChooser()
{
    static PadTcpManager::AddressChooser chooser;
    return chooser;
}

bool isLinkLocal(const QHostAddress &address)
{
    const quint32 value = address.toIPv4Address();
    const quint32 low = QHostAddress(QStringLiteral("169.254.1.0")).toIPv4Address();
    const quint32 high = QHostAddress(QStringLiteral("169.254.254.255")).toIPv4Address();
    return value >= low && value <= high;
}
} // namespace

// Shown by tellTooLarge, at most once per tooLargeTipIntervalMs, unless padLinkReset forces it.
const QString PadTcpManager::tooLargeTip = QStringLiteral("平板发送的页面或笔迹过大，未能显示");

PadTcpManager::PadTcpManager(const QString &uid, const QString &un, QObject *parent, int heartBeatMs)
    : QObject(parent)
    , m_uid(uid)
    , m_un(un)
    , m_machineId(g_runId)
    , m_loginToken(QString::fromLatin1(loginToken))
    , m_heartBeatTimer(new QTimer(this))
    , m_gate(uid, un, g_runId, QString::fromLatin1(loginToken), m_beatTable, m_beatLock)
{
    qInfo() << "uid:" << uid << "un:" << un << " parent:" << parent;
    m_ipAddress = addressChooser() ? addressChooser()() : getLocalIPAddress();
    m_ipNumber = m_ipAddress.isEmpty() ? 0 : QHostAddress(m_ipAddress).toIPv4Address();
    m_ipNumberText = QString::number(m_ipNumber);
    connect(m_heartBeatTimer, &QTimer::timeout, this, &PadTcpManager::checkHeartBeat);
    m_heartBeatTimer->start(heartBeatMs);
    m_gate.setLoginTimeout(loginTimeoutMs);
}

PadTcpManager::~PadTcpManager()
{
    qInfo() << "";
    // Before the gate and the beat table go: the server's threads use them until it has gone.
    delete m_tcpServer;
    m_tcpServer = nullptr;
}

// An interface qualifies only when it is up, running, broadcast- and multicast-capable, not
// loopback and not one of the listed hardware addresses. From each qualifying interface its first
// IPv4 address outside link-local is taken, and a later qualifying interface overwrites an earlier
// one. The result is empty when none qualifies.
QString PadTcpManager::chooseAddress(const QList<InterfaceEntry> &interfaces)
{
    const QNetworkInterface::InterfaceFlags wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
        | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
    QString result;
    for (const InterfaceEntry &entry : interfaces) {
        if ((entry.flags & wanted) != wanted || entry.flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        bool virtualAdapter = false;
        for (const char *adapter : vmwareAdapters)
            virtualAdapter = virtualAdapter || entry.hardwareAddress.compare(adapter, Qt::CaseInsensitive) == 0;
        if (virtualAdapter)
            continue;
        for (const QHostAddress &address : entry.addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || isLinkLocal(address))
                continue;
            result = address.toString();
            break;
        }
    }
    return result;
}

// Copies Qt's interfaces into plain entries so that chooseAddress can also be given lists built by
// hand.
QString PadTcpManager::getLocalIPAddress()
{
    QList<InterfaceEntry> entries;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        InterfaceEntry entry { interface.flags(), interface.hardwareAddress(), {} };
        const QList<QNetworkAddressEntry> addresses = interface.addressEntries();
        for (const QNetworkAddressEntry &address : addresses)
            entry.addresses.append(address.ip());
        entries.append(entry);
    }
    const QString address = chooseAddress(entries);
    qDebug() << "ip:" << address;
    return address;
}

void PadTcpManager::setAddressChooser(const AddressChooser &chooser)
{
    addressChooser() = chooser;
}

// The gate keeps its own atomic copy because it reads the flag in the sockets' threads, not in
// this one.
void PadTcpManager::setPairingOpen(bool open)
{
    qDebug() << "open:" << open;
    m_pairingOpen = open;
    m_gate.setPairingOpen(open);
}

// The deadline leaves one heartbeat tick of slack. With a limit of 7 and a 1000 ms interval, a
// skipped frame must be passed within 6000 ms, before checkHeartBeat would drop the link on its
// own.
FrameSkipWatch::Limits PadTcpManager::defaultFrameSkipLimits()
{
    FrameSkipWatch::Limits limits;
    limits.deadlineMs = (heartBeatLimit - 1) * heartBeatIntervalMs;
    limits.checkMs = heartBeatIntervalMs;
    limits.leastBytesPerCheck = leastSkippedBytesPerTick;
    return limits;
}

// Returns 0 when a server exists, when the link is disabled, when there is no address, or when
// every attempt fails. The first attempt uses defaultPort, and later attempts use a random port
// from 50000 to 59999.
quint16 PadTcpManager::startTcpServer()
{
    if (m_tcpServer) {
        qWarning() << "hostPort:" << m_serverPort;
        return 0;
    }
    if (!m_serverEnabled) {
        qDebug() << "the pad link is not for this user, no server started";
        return 0;
    }
    // Listening anywhere else would let hosts the pairing code does not name reach the pad link.
    if (m_ipAddress.isEmpty()) {
        qWarning() << "no local address for the pad link, no server started";
        return 0;
    }
    m_tcpServer = new TcpServer(maxConnections, this);
    m_tcpServer->setProxy(QNetworkProxy::NoProxy);
    m_tcpServer->setFrameLimit(maxPayloadsBeforeLogin);
    m_tcpServer->setFrameBytesLimit(maxPayloadBytesBeforeLogin);
    m_tcpServer->setSkipLimits(m_skipLimits);
    // Strangers are held in number up to what the descriptor limit allows, each for at most
    // m_strangerHoldMs.
    m_tcpServer->setHeldConnections(
        HeldConnections::capacityFor(m_heldStrangers, FileDescriptors::limit()), m_strangerHoldMs);
    m_tcpServer->setGate(&m_gate);
    const QHostAddress address(m_ipAddress);
    QRandomGenerator *random = QRandomGenerator::global();
    for (int attempt = 0; attempt < listenAttempts; ++attempt) {
        const quint16 port = attempt == 0 ? defaultPort : quint16(50000 + random->bounded(10000));
        if (!m_tcpServer->listen(address, port)) {
            qDebug() << "listen failed, port:" << port << m_tcpServer->errorString();
            continue;
        }
        m_serverPort = port;
        // Wired only after a successful listen, so a failed start leaves no signals connected.
        connect(this, &PadTcpManager::sendTcpMessageBAOut, m_tcpServer, &TcpServer::sendMessagesIn);
        connect(this, &PadTcpManager::disConnect, m_tcpServer, &TcpServer::dropConnection);
        connect(m_tcpServer, &TcpServer::readMessagesOut, this, &PadTcpManager::readTcpMessageIn);
        connect(m_tcpServer, &TcpServer::connectClient, this, &PadTcpManager::newConnect);
        connect(m_tcpServer, &TcpServer::sockDisConnect, this, &PadTcpManager::delConnect);
        connect(m_tcpServer, &TcpServer::frameSkipped, this, &PadTcpManager::frameSkipped);
        connect(m_tcpServer, &TcpServer::frameAbandoned, this, &PadTcpManager::frameAbandoned);
        qDebug() << "ip:" << m_ipAddress << "port:" << port;
        return port;
    }
    qWarning() << "the pad server did not start! ip:" << m_ipAddress;
    return 0;
}

// Returns a copy taken under the read lock, because the gate writes the table from other threads.
QHash<qintptr, quint8> PadTcpManager::beatTable() const
{
    QReadLocker locker(&m_beatLock);
    return m_beatTable;
}

// A connection whose login the gate let through; its LoginPwd follows.
void PadTcpManager::newConnect(qintptr sid, const QString &address, quint16 port)
{
    qDebug() << "sid:" << sid << "ip:" << address << "port:" << port;
    m_addresses.insert(sid, address);
}

// Clears the pad state only when the pad itself went. Every connection's claim and beat entry are
// dropped, so a gone claimant no longer blocks the next one.
void PadTcpManager::delConnect(qintptr sid, const QString &address, quint16 port)
{
    qDebug() << "sid:" << sid << "ip:" << address << "port:" << port;
    if (m_padConnected && sid == m_activeSid) {
        m_padConnected = false;
        m_activeSid = 0;
        m_padSkipping = false;
        m_gate.setPad(0);
        emit disConnectOut(0);
    }
    m_addresses.remove(sid);
    m_gate.release(sid);
    QWriteLocker locker(&m_beatLock);
    m_beatTable.remove(sid);
}

void PadTcpManager::readTcpMessageIn(const QByteArray &payload, qintptr sid)
{
    const bool fromPad = m_padConnected && sid == m_activeSid;
    // Anything else is a login refused here, on its way out.
    if (!fromPad && sid != m_gate.claimant())
        return;
    // What comes after a frame read past came after all of it.
    if (fromPad)
        m_padSkipping = false;
    // Any answer from the gate, such as a heartbeat reply, is sent before the reading is acted on.
    const PadGate::Reading reading = m_gate.read(payload, sid, fromPad);
    if (!reading.answer.isEmpty())
        sendPPCtrlMessage(reading.answer, sid);
    switch (reading.kind) {
    // The checks run in order: a second login on the pad's own connection, then the pairing gate
    // for the address recorded in newConnect, then an existing pad. Only when all three pass does
    // the login start.
    case PadGate::Reading::LoginPwd:
        if (fromPad)
            qWarning() << "a pad is logged in already, login refused! sid:" << sid;
        else if (!m_gate.mayPair(m_addresses.value(sid)))
            refuseLogin(sid, "the pairing code is not shown, login refused! sid:");
        else if (m_padConnected)
            refuseLogin(sid, "a pad is logged in already, login refused! sid:");
        else
            startPadControl(sid);
        break;
    case PadGate::Reading::HeartBeat:
        // Only the logged-in pad earns more time; any other connection goes at the seventh tick.
        if (fromPad)
            resetBeat(sid);
        break;
    case PadGate::Reading::Course:
        emit readPPtMessageOut(reading.course, GlobalEnum::PPMPad);
        break;
    case PadGate::Reading::TooLarge:
        tellTooLarge();
        break;
    case PadGate::Reading::Nothing:
        break;
    }
}

// Only the logged-in pad's skips matter here. The flag lets checkHeartBeat blame missed beats on
// the skip, and the pad's next payload clears it.
void PadTcpManager::frameSkipped(qintptr sid, quint32 length)
{
    qWarning() << "the pad's frame is too long, skipped! sid:" << sid << "len:" << length;
    if (m_padConnected && sid == m_activeSid) {
        m_padSkipping = true;
        tellTooLarge();
    }
}

void PadTcpManager::frameAbandoned(qintptr sid, quint32 length)
{
    qWarning() << "the pad's frame could not be read past, the link is reset! sid:" << sid << "len:" << length;
    if (m_padConnected && sid == m_activeSid)
        padLinkReset();
}

// Lets the pad's last address log in again for m_repairWindowMs without the pairing code. The tip
// timer is invalidated so that the tip shows even if one was shown just before.
void PadTcpManager::padLinkReset()
{
    m_gate.allowRepair(m_padAddress, m_repairWindowMs);
    // Told now, whatever was told a moment ago: the link went.
    m_tooLargeTold.invalidate();
    tellTooLarge();
}

// The timer is invalid until first started, so the first call always emits the tip.
void PadTcpManager::tellTooLarge()
{
    if (m_tooLargeTold.isValid() && m_tooLargeTold.elapsed() < tooLargeTipIntervalMs)
        return;
    m_tooLargeTold.start();
    emit padTipOut(tooLargeTip);
}

// The claim is released before the drop is asked for, so the gate can hand the next login on at
// once.
void PadTcpManager::refuseLogin(qintptr sid, const char *why)
{
    qWarning() << why << sid;
    m_gate.release(sid);
    emit disConnect(sid);
}

// The order matters. endRepair closes the repair window, setPad makes the gate refuse further
// logins and free this place, and resetBeat starts the pad's count at 0 before the first tick can
// expire it.
void PadTcpManager::startPadControl(qintptr sid)
{
    qDebug() << "sid:" << sid;
    m_padConnected = true;
    m_activeSid = sid;
    m_padAddress = m_addresses.value(sid);
    m_padSkipping = false;
    m_gate.endRepair();
    m_gate.setPad(sid);
    resetBeat(sid);
    // Before the answer: the pad's courseware follows it, and must find its socket's limit lifted.
    m_tcpServer->trust(sid);
    sendPPCtrlMessage(m_gate.tokenMessage(PPCtrlMessage::LoginSuc), sid);
    emit newConnectOut(0);
}

// Empty payloads, which are readings with nothing to answer, are never sent.
void PadTcpManager::sendPPCtrlMessage(const QByteArray &payload, qintptr sid)
{
    qDebug() << "sid:" << sid;
    if (!payload.isEmpty())
        emit sendTcpMessageBAOut(payload, sid);
}

void PadTcpManager::resetBeat(qintptr sid)
{
    QWriteLocker locker(&m_beatLock);
    m_beatTable.insert(sid, 0);
}

// Messages written while no pad is logged in, or that writePPtMessage cannot encode, are dropped
// without notice.
void PadTcpManager::sendPPtMessageIn(const PPtMessage &message)
{
    if (!m_padConnected)
        return;
    QByteArray payload;
    if (PPProtocolAnalysis::writePPtMessage(message, payload))
        emit sendTcpMessageBAOut(payload, m_activeSid);
}

void PadTcpManager::disConnectIn()
{
    qDebug() << "activeSid:" << m_activeSid;
    if (m_padConnected)
        emit disConnect(m_activeSid);
}

// Each tick adds one to every entry, and the pad's heartbeats reset its entry to 0. An entry that
// reaches heartBeatLimit is erased and its connection dropped. With a limit of 7, for example, an
// entry holding 6 becomes 7 and goes.
void PadTcpManager::checkHeartBeat()
{
    QList<qintptr> expired;
    {
        QWriteLocker locker(&m_beatLock);
        for (auto it = m_beatTable.begin(); it != m_beatTable.end();) {
            const quint8 times = quint8(it.value() + 1);
            qWarning() << "PadTcpManager::checkHeartBeat the heartBeat timeout! sid:" << it.key() << "times:" << times;
            if (times < heartBeatLimit) {
                it.value() = times;
                ++it;
            } else {
                expired.append(it.key());
                it = m_beatTable.erase(it);
            }
        }
    }
    // Emitted outside the lock: a direct receiver may come back into the table.
    for (qintptr sid : qAsConst(expired)) {
        // The pad's heartbeats were due while its frame was being read past: they could not come through.
        if (m_padConnected && sid == m_activeSid && m_padSkipping) {
            qWarning() << "the pad's heartbeats are due behind a frame read past, the link is reset! sid:" << sid;
            padLinkReset();
        }
        emit disConnect(sid);
    }
}
