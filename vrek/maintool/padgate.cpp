/*
 * Admits and reads the raw TCP connections that may become the paired pad. `admit` caps how many
 * connections without a login may be held, both overall and per address, and picks which one makes
 * way. `read` turns each payload into a `Reading`, and `payload` lets at most one connection at a
 * time claim the pad login until `setPad` or `gone` clears the claim. The replies (login message,
 * login repeat and heartbeat) are built once in the constructor. Places, arrivals, the claimant,
 * the repair window and the clock are guarded by `m_mutex`. The shared beat table is guarded only
 * by the caller's `beatLock`, and is changed only after `m_mutex` has been released.
 */
#include "vrek/maintool/padgate.h"

#include "vrek/message/ppctrlmessage.h"
#include "vrek/message/ppprotocolanalysis.h"
#include "vrek/utils/steadyclock.h"
#include "vrek/utils/stringutil.h"
#include "vrek/utils/tcpsocket.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWriteLocker>

// The gate keeps references to the beat table and its lock, so both must outlive the gate.
PadGate::PadGate(const QString &uid, const QString &un, const QString &machineId, const QString &loginToken,
    QHash<qintptr, quint8> &beatTable, QReadWriteLock &beatLock)
    : m_uid(uid)
    , m_un(un)
    , m_machineId(machineId)
    , m_loginToken(loginToken)
    , m_loginMsg(loginMessage(PPCtrlMessage::LoginMsg))
    , m_loginRep(loginMessage(PPCtrlMessage::LoginRep))
    , m_heartBeat(tokenMessage(PPCtrlMessage::HeartBeat))
    , m_beatTable(beatTable)
    , m_beatLock(beatLock)
    , m_clock(SteadyClock::milliseconds)
{ }

// Used for both `LoginMsg` and `LoginRep`, each carrying the user id, machine id and user name.
QByteArray PadGate::loginMessage(quint32 type) const
{
    PPCtrlMessage message(type);
    message.setUi(m_uid);
    message.setMi(m_machineId);
    message.setUn(m_un);
    QByteArray payload;
    PPProtocolAnalysis::writePPCtrlMessage(message, payload);
    return payload;
}

// The login token travels in the hb field, next to the machine id.
QByteArray PadGate::tokenMessage(quint32 type) const
{
    PPCtrlMessage message(type);
    message.setMi(m_machineId);
    message.setHb(m_loginToken);
    QByteArray payload;
    PPProtocolAnalysis::writePPCtrlMessage(message, payload);
    return payload;
}

bool PadGate::verifyPassword(const QString &password) const
{
    qDebug() << "pwd:" << StringUtil::logExcerpt(password);
    // The expected password is the user id followed by the machine id, so "u1" with "m9" gives
    // "u1m9". Only an excerpt is logged.
    return password == m_uid + m_machineId;
}

namespace {
// Whether a courseware payload that was refused is a stroke of more points than the link takes.
bool tooManyPoints(const QByteArray &payload)
{
    // The JSON after the first two bytes is read. A missing or non-numeric "pn" gives 0, which is
    // never too many.
    const QJsonObject object = QJsonDocument::fromJson(payload.mid(2)).object();
    return object.value(QStringLiteral("pn")).toString().toULongLong() > PPProtocolAnalysis::maxFreehandPoints;
}
} // namespace

PadGate::Reading PadGate::read(const QByteArray &payload, qintptr sid, bool fromPad) const
{
    Reading reading;
    qDebug() << "msg:" << payload.size() << "bytes, sid:" << sid;
    // A payload shorter than 2 bytes yields the `Reading` exactly as it was constructed.
    if (payload.size() < 2) {
        qDebug() << "the msgSize < 2 error! msg:" << payload.toHex();
        return reading;
    }
    switch (PPProtocolAnalysis::readDataPacketType(payload)) {
    case PPProtocolAnalysis::PPCtrl: {
        PPCtrlMessage message;
        if (!PPProtocolAnalysis::readPPCtrlMessage(message, payload))
            break;
        if (!message.isInit()) {
            qWarning() << "PadTcpManager::readPPCtrlMessage the ppcm does not init! sid:" << sid;
            break;
        }
        switch (message.getPPCMType()) {
        case PPCtrlMessage::LoginReq:
            // A login request is only answered. No kind is set, so it never leads to a claim.
            if (message.getHb() == m_loginToken)
                reading.answer = m_loginMsg;
            else
                qWarning() << "PadTcpManager::readPPCtrlMessage the heartBeat string error! hBStr:"
                           << StringUtil::logExcerpt(message.getHb());
            break;
        case PPCtrlMessage::LoginPwd:
            // A password login needs both this machine's id and the expected password.
            if (message.getMi() == m_machineId && verifyPassword(message.getPwd()))
                reading.kind = Reading::LoginPwd;
            break;
        case PPCtrlMessage::HeartBeat:
            // Answered on any connection; it earns time only for the pad (the manager's part).
            if (message.getMi() == m_machineId && message.getHb() == m_loginToken) {
                reading.kind = Reading::HeartBeat;
                reading.answer = m_heartBeat;
            }
            break;
        // The messages this gate itself sends are refused when they arrive.
        case PPCtrlMessage::LoginMsg:
            qWarning() << "PadTcpManager::readPPCtrlMessage th ppcmType LoginMsg error! sid:" << sid;
            break;
        case PPCtrlMessage::LoginSuc:
            qWarning() << "PadTcpManager::readPPCtrlMessage th ppcmType LoginSuc error! sid:" << sid;
            break;
        case PPCtrlMessage::LoginRep:
            qWarning() << "PadTcpManager::readPPCtrlMessage th ppcmType LoginRep error! sid:" << sid;
            break;
        default:
            qWarning() << "PadTcpManager::readPPCtrlMessage the ppcmType unknown error! sid:" << sid;
            break;
        }
        break;
    }
    case PPProtocolAnalysis::PPCourse:
        // Only the pad the user paired drives the courseware.
        if (!fromPad) {
            qWarning() << "the courseware message is not from the logged-in pad, dropped! sid:" << sid;
            break;
        }
        // A courseware payload that fails to parse counts as `TooLarge` only when its point count
        // is over the limit; any other failure yields nothing.
        if (PPProtocolAnalysis::readPPtMessage(reading.course, payload))
            reading.kind = Reading::Course;
        else if (tooManyPoints(payload))
            reading.kind = Reading::TooLarge;
        break;
    // The reserved packet types are dropped without a warning.
    case PPProtocolAnalysis::PPReserved3:
    case PPProtocolAnalysis::PPReserved4:
        break;
    default:
        qWarning() << "the ppType unknown error! msg:" << qPrintable(StringUtil::logExcerpt(payload)) << "sid:" << sid;
        break;
    }
    return reading;
}

void PadGate::allowRepair(const QString &address, int forMs)
{
    QMutexLocker locker(&m_mutex);
    m_repairAddress = address;
    // Re-pairing is open to this one address until `forMs` milliseconds from now, measured on the
    // gate's clock.
    m_repairUntil = m_clock() + forMs;
}

void PadGate::endRepair()
{
    QMutexLocker locker(&m_mutex);
    m_repairAddress.clear();
}

bool PadGate::mayPair(const QString &address) const
{
    if (isPairingOpen())
        return true;
    QMutexLocker locker(&m_mutex);
    // An empty address never matches, and the deadline itself is already too late.
    return !m_repairAddress.isEmpty() && address == m_repairAddress && m_clock() < m_repairUntil;
}

void PadGate::setPad(qintptr sid)
{
    QMutexLocker locker(&m_mutex);
    // The pad leaves the unpaired places and the claim ends. A sid of 0 means no pad is connected.
    m_places.remove(sid);
    m_claimant = 0;
    m_padConnected.storeRelease(sid != 0 ? 1 : 0);
}

qintptr PadGate::claimant() const
{
    QMutexLocker locker(&m_mutex);
    return m_claimant;
}

void PadGate::release(qintptr sid)
{
    QMutexLocker locker(&m_mutex);
    // Only the current claimant can release the claim.
    if (m_claimant == sid)
        m_claimant = 0;
}

void PadGate::heard(qintptr sid)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_places.find(sid);
    // Being heard matters only while the connection still holds an unpaired place.
    if (it != m_places.end())
        it->heard = true;
}

void PadGate::setClock(const Clock &clock)
{
    QMutexLocker locker(&m_mutex);
    // An empty clock restores the steady clock.
    m_clock = clock ? clock : Clock(SteadyClock::milliseconds);
}

int PadGate::placesTaken() const
{
    QMutexLocker locker(&m_mutex);
    return m_places.size();
}

void PadGate::countArrival(const QString &address, qint64 now)
{
    // The caller holds `m_mutex`. This first call rolls the address's windows forward before its
    // count is raised.
    arrivalsOf(address, now);
    auto it = m_arrivals.find(address);
    if (it == m_arrivals.end()) {
        if (m_arrivals.size() >= maxCountedAddresses) {
            // Forget those that did not come of late, or else the one that came least.
            auto quietest = m_arrivals.end();
            for (auto other = m_arrivals.begin(); other != m_arrivals.end();) {
                const int count = arrivalsOf(other.key(), now);
                if (count == 0) {
                    other = m_arrivals.erase(other);
                    continue;
                }
                // The counts compared here were already rolled by `arrivalsOf` in this same pass.
                if (quietest == m_arrivals.end() || count < quietest->current + quietest->previous)
                    quietest = other;
                ++other;
            }
            if (m_arrivals.size() >= maxCountedAddresses && quietest != m_arrivals.end())
                m_arrivals.erase(quietest);
        }
        // A new address starts in the current window with no arrivals, then gets the one counted
        // below.
        it = m_arrivals.insert(address, { now / arrivalWindowMs, 0, 0 });
    }
    ++it->current;
}

int PadGate::arrivalsOf(const QString &address, qint64 now)
{
    const auto it = m_arrivals.find(address);
    if (it == m_arrivals.end())
        return 0;
    const qint64 window = now / arrivalWindowMs;
    if (window != it->window) {
        // Counts cover the current window and the one before it. An entry in window 5 with current
        // 4, read in window 6, gets previous 4 and current 0, a total of 4. Read in window 7
        // instead, it totals 0.
        it->previous = window == it->window + 1 ? it->current : 0;
        it->current = 0;
        it->window = window;
    }
    return it->current + it->previous;
}

bool PadGate::isKept(const Place &place, qint64 now) const
{
    const qint64 age = now - place.since;
    // A place is kept while it is younger than `m_firstWordMs`, or while it has been heard and is
    // younger than `m_placeGraceMs`.
    return age < m_firstWordMs.loadAcquire() || (place.heard && age < m_placeGraceMs.loadAcquire());
}

qintptr PadGate::placeToFree(const QString &address, qint64 now)
{
    // Per address: the places it holds and its oldest; of the newcomer's own, the oldest that is not kept. A
    // stranger that comes back as fast as it is dropped must not push out a pad of its address (a school's NAT)
    // before the pad could say a word, nor, once it did, before it could log in.
    struct Holder
    {
        int places = 0;
        qintptr oldest = 0;
        quint64 oldestOrder = 0;
    };
    QHash<QString, Holder> holders;
    for (auto it = m_places.constBegin(); it != m_places.constEnd(); ++it) {
        Holder &holder = holders[it->address];
        ++holder.places;
        // The newcomer's own kept places still count toward its address's total, but none of them
        // can be picked as the oldest.
        if (it->address == address && isKept(*it, now))
            continue;
        if (holder.oldest == 0 || it->order < holder.oldestOrder) {
            holder.oldest = it.key();
            holder.oldestOrder = it->order;
        }
    }
    const Holder own = holders.value(address);
    // The result is 0 when there is room, a positive sid to drop, or −1 to refuse the newcomer. At
    // the per-address cap, the newcomer's own oldest unkept place goes; if all of them are kept,
    // the newcomer is refused.
    if (own.places >= maxUnpairedPerAddress)
        return own.oldest != 0 ? own.oldest : -1;
    if (m_places.size() < maxUnpairedConnections)
        return 0;
    // Those that had their time to log in go first: of the address that holds the most, the oldest.
    qintptr chosen = 0;
    int chosenPlaces = 0;
    quint64 chosenOrder = 0;
    for (auto it = m_places.constBegin(); it != m_places.constEnd(); ++it) {
        // Only places older than the grace time can be chosen. Ties on the number of places fall
        // to the lowest admission order.
        if (now - it->since < m_placeGraceMs.loadAcquire())
            continue;
        const int places = holders.value(it->address).places;
        if (chosen == 0 || places > chosenPlaces || (places == chosenPlaces && it->order < chosenOrder)) {
            chosen = it.key();
            chosenPlaces = places;
            chosenOrder = it->order;
        }
    }
    if (chosen != 0)
        return chosen;
    // All of them came just now. A newcomer from an address that comes far more often than the holders' is
    // refused (-1): a stranger that comes back as fast as it is dropped. Else of the address that came most often,
    // the oldest goes: strangers that come back go before a pad, which comes once, and the newest, which may not
    // have been read yet, is the last to go.
    int chosenArrivals = -1;
    // `chosenOrder` is still 0 here, and starting from −1 arrivals guarantees the first place is
    // taken.
    for (auto it = m_places.constBegin(); it != m_places.constEnd(); ++it) {
        const int arrivals = arrivalsOf(it->address, now);
        if (arrivals > chosenArrivals || (arrivals == chosenArrivals && it->order < chosenOrder)) {
            chosen = it.key();
            chosenArrivals = arrivals;
            chosenOrder = it->order;
        }
    }
    int mostArrivals = 0;
    for (auto it = m_places.constBegin(); it != m_places.constEnd(); ++it)
        mostArrivals = qMax(mostArrivals, arrivalsOf(it->address, now));
    // The newcomer's own arrival is already counted. With the holders' highest count at 3, a
    // newcomer with 7 + `arrivalMargin` arrivals or more is refused.
    if (arrivalsOf(address, now) > 2 * mostArrivals + arrivalMargin)
        return -1;
    return chosen;
}

bool PadGate::admit(qintptr id, const QString &address, QList<qintptr> &giveWay)
{
    qintptr freed = 0;
    QString freedAddress;
    {
        QMutexLocker locker(&m_mutex);
        // One reading of the clock serves both the arrival count and the choice.
        const qint64 now = m_clock();
        countArrival(address, now);
        freed = placeToFree(address, now);
        // A positive result is removed from the places. Any result that is not negative admits the
        // newcomer with the next order number.
        if (freed > 0)
            freedAddress = m_places.take(freed).address;
        if (freed >= 0)
            m_places.insert(id, { address, ++m_order, now });
    }
    // A refused newcomer never enters the places or the beat table.
    if (freed < 0) {
        qWarning() << "too many connections without a login, the newcomer is refused! ip:" << address;
        return false;
    }
    if (freed > 0) {
        qWarning() << "too many connections without a login, the oldest is dropped! sid:" << freed
                   << "ip:" << freedAddress;
        // The dropped sid is handed back for the caller to close.
        giveWay.append(freed);
    }
    // Watched whatever it is: a connection that never logs in must not stay for ever. One on its way out is not.
    QWriteLocker locker(&m_beatLock);
    // `m_mutex` is released before `beatLock` is taken, so this code never holds both locks at
    // once.
    if (freed > 0)
        m_beatTable.remove(freed);
    m_beatTable.insert(id, 0);
    return true;
}

void PadGate::opened(TcpSocket &socket)
{
    // A newcomer is told at once when a pad is already logged in.
    if (isPadConnected())
        socket.sendData(m_loginRep);
}

bool PadGate::payload(TcpSocket &socket, const QByteArray &payload)
{
    const qintptr sid = socket.id();
    // These connections are read as not from the pad, so their courseware is always dropped.
    const Reading reading = read(payload, sid, false);
    // Anything recognised or answered marks the place as heard, which keeps it for the longer
    // grace time.
    if (reading.kind != Reading::Nothing || !reading.answer.isEmpty())
        heard(sid);
    if (!reading.answer.isEmpty())
        socket.sendData(reading.answer);
    // Only a password login can go on, and the result is true only when this connection becomes
    // the claimant.
    if (reading.kind != Reading::LoginPwd)
        return false;
    if (!mayPair(socket.peerAddressText())) {
        qWarning() << "the pairing code is not shown, login refused! sid:" << sid;
        return false;
    }
    {
        QMutexLocker locker(&m_mutex);
        // A claim needs no pad connected, no other claimant, and the connection still holding a
        // place, that is, not dropped in the meantime.
        if (!isPadConnected() && m_claimant == 0 && m_places.contains(sid)) {
            m_claimant = sid;
            return true;
        }
    }
    qWarning() << "a pad is logged in already, login refused! sid:" << sid;
    return false;
}

void PadGate::heldTooLong(TcpSocket &socket)
{
    // Only logs; the socket itself is not touched here.
    qWarning() << "no login in time, the connection is dropped! sid:" << socket.id();
}

void PadGate::gone(qintptr id)
{
    {
        QMutexLocker locker(&m_mutex);
        // The place and any claim go first. The beat entry is removed after `m_mutex` is released.
        m_places.remove(id);
        if (m_claimant == id)
            m_claimant = 0;
    }
    removeBeat(id);
}

void PadGate::removeBeat(qintptr sid)
{
    QWriteLocker locker(&m_beatLock);
    m_beatTable.remove(sid);
}
