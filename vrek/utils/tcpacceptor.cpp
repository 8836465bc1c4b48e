/*
 * Accepts connections on its own copy of the listening descriptor in the accepting thread and
 * hands each to the server's incomingConnection under the link's read lock. start must run first
 * in that thread: it creates the read notifier, a timer that each tick releases due held
 * connections and reports door drops, and the watch and timer for connections waiting for their
 * first bytes. While door drops are high, a silent new connection is parked until it speaks,
 * closes or runs out of wait. Accepting goes in batches, and the notifier is switched off on
 * resource errors, a paused server or a full batch until resume.
 */
#include "vrek/utils/tcpacceptor.h"

#include "platform/sockets/socketcalls.h"
#include "vrek/utils/steadyclock.h"
#include "vrek/utils/tcpserver.h"
#include "vrek/utils/tcpserverlink.h"

#include <QDebug>
#include <QMetaObject>
#include <QReadLocker>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

TcpAcceptor::TcpAcceptor(const QSharedPointer<TcpServerLink> &link, int listeningDescriptor)
    : m_link(link)
    , m_descriptor(listeningDescriptor)
{ }

TcpAcceptor::~TcpAcceptor()
{
    // The held set is detached from this acceptor and emptied before the descriptors below are
    // closed.
    m_link->held.setHome(nullptr);
    m_link->held.releaseAll();
    m_waitWatch.stop();
    // Connections still waiting were never handed to the server; they are refused with a reset.
    for (const Waiting &waiting : qAsConst(m_waiting))
        TcpServer::refuse(waiting.descriptor);
    delete m_notifier;
    SocketCalls::close(m_descriptor);
}

void TcpAcceptor::start()
{
    m_link->held.setHome(this);
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptSome(); });
    // Held connections are let go in their time, also when no stranger comes any more.
    auto *release = new QTimer(this);
    QObject::connect(release, &QTimer::timeout, this, [this] {
        m_link->held.releaseDue();
        reportDoorDrops();
    });
    release->start(heldReleaseTickMs);
    if (!m_waitWatch.start(this, [this](int descriptor) { take(descriptor); }))
        m_waitWatch.stop();
    m_waitTimer = new QTimer(this);
    // With firstBytesWaitMs at 200 the timer ticks every 50 ms, so a due connection waits at most
    // about 250 ms.
    m_waitTimer->setInterval(firstBytesWaitMs / 4);
    QObject::connect(m_waitTimer, &QTimer::timeout, this, [this] { takeWaited(false); });
}

void TcpAcceptor::resume()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void TcpAcceptor::reportDoorDrops()
{
    const int gone = m_link->held.takePeersGone();
    // The count is taken and reset each tick, so it counts drops per heldReleaseTickMs (1000 ms).
    // m_lastDoorDrops keeps the last tick's figure for doorBusy.
    const int dropped = m_link->doorDrops.fetchAndStoreRelaxed(0);
    m_lastDoorDrops = dropped;
    if (dropped > 0 || gone > 0)
        qWarning() << "strangers' connections dropped as they were taken:" << dropped
                   << "held now:" << m_link->held.count() << "held ones whose peer went:" << gone;
}

bool TcpAcceptor::doorBusy() const
{
    // The door is busy if the last tick reached 100 drops, or if the tick under way has already
    // reached 100.
    return m_lastDoorDrops >= busyDoorDrops || m_link->doorDrops.loadRelaxed() >= busyDoorDrops;
}

bool TcpAcceptor::waitForFirstBytes(int descriptor)
{
    if (m_waiting.size() >= maxWaiting || !doorBusy())
        return false;
    char byte = 0;
    // Only a connection that is still open and has sent nothing waits. One with bytes or one
    // already gone is taken now, so the server's door check judges it.
    if (SocketCalls::peek(descriptor, &byte, 1).state != SocketCalls::Peeked::Nothing)
        return false;
    if (!m_waitWatch.add(descriptor))
        return false;
    // Deadline is now plus 200 ms; takeWaited takes it once the clock reaches that.
    m_waiting.append({ descriptor, SteadyClock::milliseconds() + firstBytesWaitMs });
    if (!m_waitTimer->isActive())
        m_waitTimer->start();
    return true;
}

void TcpAcceptor::take(int descriptor)
{
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
        [descriptor](const Waiting &waiting) { return waiting.descriptor == descriptor; });
    // A descriptor already taken is not found again, so a late wake-up from the watch or the timer
    // does nothing.
    if (it == m_waiting.end())
        return;
    // Unwatched before the descriptor is anyone else's.
    m_waitWatch.remove(descriptor);
    m_waiting.erase(it);
    incoming(descriptor);
}

void TcpAcceptor::takeWaited(bool all)
{
    const qint64 now = SteadyClock::milliseconds();
    QList<int> due;
    // Collected first, because take erases from m_waiting while the loop would still be walking
    // it.
    for (const Waiting &waiting : qAsConst(m_waiting)) {
        if (all || waiting.until <= now)
            due.append(waiting.descriptor);
    }
    for (int descriptor : qAsConst(due))
        take(descriptor);
    // The timer runs only while something waits; waitForFirstBytes starts it again.
    if (m_waiting.isEmpty())
        m_waitTimer->stop();
}

bool TcpAcceptor::incoming(int descriptor)
{
    QReadLocker locker(&m_link->lock);
    // Server gone: the descriptor is closed here, and the false makes acceptSome switch the
    // notifier off.
    if (!m_link->server) {
        SocketCalls::close(descriptor);
        return false;
    }
    m_link->server->incomingConnection(descriptor);
    return true;
}

void TcpAcceptor::acceptSome()
{
    // At most acceptBatch connections are taken per activation. An Again result still counts
    // toward the batch.
    for (int taken = 0; taken < TcpServer::acceptBatch; ++taken) {
        const SocketCalls::Accepted accepted = SocketCalls::accept(m_descriptor);
        if (accepted.state == SocketCalls::Accepted::NoneWaiting)
            return;
        if (accepted.state == SocketCalls::Accepted::Again)
            continue;
        if (accepted.state == SocketCalls::Accepted::OutOfResources) {
            // Out of descriptors or memory: the waiting connections stay with the system until some are free.
            qWarning() << "the accept failed, tried again later! errno:" << accepted.error;
            m_notifier->setEnabled(false);
            QTimer::singleShot(acceptRetryMs, this, [this] { resume(); });
            return;
        }
        if (waitForFirstBytes(accepted.descriptor))
            continue;
        if (!incoming(accepted.descriptor)) {
            m_notifier->setEnabled(false);
            return;
        }
        QReadLocker locker(&m_link->lock);
        // The server sets this flag when its table reaches leavingPerPlace times the maximum.
        // connectionEnded clears it and queues resume.
        if (m_link->server && m_link->server->m_acceptPaused.loadAcquire()) {
            // Too many connections still on their way out: their threads end them first.
            m_notifier->setEnabled(false);
            return;
        }
    }
    // More may be waiting: this thread's sockets have their turn first.
    m_notifier->setEnabled(false);
    QMetaObject::invokeMethod(
        this, [this] { resume(); }, Qt::QueuedConnection);
}
