#include "vrek/utils/tcpserver.h"

#include "platform/sockets/socketcalls.h"
#include "vrek/utils/sockethome.h"
#include "vrek/utils/tcpacceptor.h"
#include "vrek/utils/tcpgate.h"
#include "vrek/utils/tcpserverlink.h"
#include "vrek/utils/tcpsocket.h"
#include "vrek/utils/threadhandle.h"

#include <QDebug>
#include <QHostAddress>
#include <QMetaObject>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <utility>

namespace {
[[maybe_unused]] const int s_qintptrId = qRegisterMetaType<qintptr>("qintptr");
[[maybe_unused]] const int s_threadId = qRegisterMetaType<QThread *>("QThread*");
} // namespace

TcpServer::TcpServer(int numConnections, QObject *parent)
    : QTcpServer(parent)
    , m_link(new TcpServerLink)
    , m_maxConnections(numConnections)
{
    qInfo() << "numConnections:" << numConnections;
    setMaxPendingConnections(numConnections);
    m_link->server = this;
}

TcpServer::~TcpServer()
{
    qInfo() << "";
    {
        // From here on no socket thread reaches this server or its gate; one inside a call finishes it first.
        QWriteLocker locker(&m_link->lock);
        m_link->server = nullptr;
        m_link->gate = nullptr;
    }
    stopAcceptor();
    clear();
}

void TcpServer::setGate(TcpGate *gate)
{
    QWriteLocker linkLocker(&m_link->lock);
    QMutexLocker locker(&m_lock);
    m_gate = gate;
    m_link->gate = gate;
}

bool TcpServer::listen(const QHostAddress &address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    if (m_frameBytesLimit < TcpSocket::maxFrameLength) {
        // What a connection may send before it is taken and trusted is small; so is what the system takes of it
        // for us meanwhile. A stranger that sends and closes at once leaves a few kilobytes here, not the hundreds
        // the system would otherwise take and throw away. Connections inherit it; trust() widens it.
        SocketCalls::setReceiveBuffer(int(socketDescriptor()), TcpSocket::untrustedReceiveBytes);
    }
    // The connections are taken in a socket thread, through a descriptor of its own for the same socket.
    const int descriptor = SocketCalls::duplicate(int(socketDescriptor()));
    if (descriptor < 0) {
        qWarning() << "the listening socket is not shared, connections are accepted here!";
        return true;
    }
    pauseAccepting();
    auto *acceptor = new TcpAcceptor(m_link, descriptor);
    acceptor->moveToThread(ThreadHandle::getInstance().acceptThread());
    {
        QMutexLocker locker(&m_lock);
        m_acceptor = acceptor;
    }
    QMetaObject::invokeMethod(
        acceptor, [acceptor] { acceptor->start(); }, Qt::QueuedConnection);
    return true;
}

void TcpServer::stopAcceptor()
{
    TcpAcceptor *acceptor = nullptr;
    {
        QMutexLocker locker(&m_lock);
        std::swap(acceptor, m_acceptor);
    }
    if (!acceptor)
        return;
    // Shut down, the socket takes no more connections, whichever descriptor of it is still open; the accepting
    // thread closes its own when it comes round.
    if (isListening())
        SocketCalls::shutDown(int(socketDescriptor()));
    acceptor->deleteLater();
}

int TcpServer::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    return m_socketTable.size();
}

qintptr TcpServer::connectionsTaken() const
{
    QMutexLocker locker(&m_lock);
    return m_lastId;
}

void TcpServer::refuse(qintptr socketDescriptor)
{
    // Reset, as an aborted socket is: no TIME_WAIT left, and no socket object made for a connection that goes at
    // once (a stranger may come back as fast as it is refused).
    SocketCalls::closeWithReset(int(socketDescriptor));
}

void TcpServer::incomingConnection(qintptr socketDescriptor)
{
    QString address;
    quint16 port = 0;
    int error = 0;
    if (!SocketCalls::peerOf(int(socketDescriptor), address, port, error)) {
        qWarning() << "the socket descriptor is not taken! socketDescriptor:" << socketDescriptor << "errno:" << error;
        // Gone before it was taken; a descriptor that is not open is no one's to close.
        if (!SocketCalls::isNotOpen(error))
            SocketCalls::close(int(socketDescriptor));
        return;
    }
    qDebug() << "socketDescriptor:" << socketDescriptor;

    bool atGate = false;
    {
        QMutexLocker locker(&m_lock);
        atGate = m_gate != nullptr;
    }
    if (atGate && atTheDoor(int(socketDescriptor), address))
        return;

    QMutexLocker locker(&m_lock);
    const qintptr id = ++m_lastId;
    QList<qintptr> giveWay;
    TcpGate *gate = m_gate;
    const bool admitted = !gate || gate->admit(id, address, giveWay);
    for (qintptr leaving : qAsConst(giveWay)) {
        if (SocketHome *home = markLeaving(leaving))
            QMetaObject::invokeMethod(
                home, [home, leaving] { home->giveWay(leaving); }, Qt::QueuedConnection);
    }
    // At the cap the newcomer is refused, not let in as one more.
    if (!admitted || m_socketTable.size() - m_leavingCount >= m_maxConnections) {
        locker.unlock();
        if (admitted) {
            qWarning() << "the connections reach the maximum, refused! maximum:" << m_maxConnections;
            if (gate)
                gate->gone(id);
        }
        refuse(socketDescriptor);
        return;
    }
    QThread *thread = ThreadHandle::getInstance().getThread();
    SocketHome *home = homeFor(thread);
    m_socketTable.insert(id, { home, thread, address, port, false });
    const int frameLimit = m_frameLimit;
    const quint32 frameBytesLimit = m_frameBytesLimit;
    const FrameSkipWatch::Limits skipLimits = m_skipLimits;
    const bool gated = gate != nullptr;
    // Posted with the table locked: a command for the connection, which needs the table, comes after it.
    QMetaObject::invokeMethod(
        home,
        [home, socketDescriptor, id, frameLimit, frameBytesLimit, skipLimits, gated] {
            home->open(socketDescriptor, id, frameLimit, frameBytesLimit, skipLimits, gated);
        },
        Qt::QueuedConnection);
    if (m_socketTable.size() >= leavingPerPlace * qMax(1, m_maxConnections))
        m_acceptPaused.storeRelease(1);
}

bool TcpServer::atTheDoor(int descriptor, const QString &address)
{
    const quint32 limit = m_frameBytesLimit;
    if (limit >= TcpSocket::maxFrameLength)
        return false;
    // What the peer sent before it was taken. A connection whose first frame is longer than may be sent at the
    // gate, or that was closed before a word, is dropped here, before a place, a socket or a line of the log is
    // made for it: strangers that send and close at once come as fast as they are taken.
    char head[TcpSocket::headLength];
    const SocketCalls::Peeked peeked = SocketCalls::peek(descriptor, head, sizeof head);
    bool drop = false;
    bool hold = false;
    if (peeked.state == SocketCalls::Peeked::Gone) {
        drop = true;
    } else if (peeked.bytes == TcpSocket::headLength) {
        const quint32 length = quint32(quint8(head[0])) << 24 | quint32(quint8(head[1])) << 16
            | quint32(quint8(head[2])) << 8 | quint8(head[3]);
        drop = hold = length > limit;
    }
    if (!drop)
        return false;
    m_link->doorDrops.ref();
    if (hold) {
        if (m_link->held.hold(descriptor, address)) {
            // The duplicate keeps the connection; this descriptor goes as a plain close would have it.
            SocketCalls::close(descriptor);
            return true;
        }
    }
    refuse(descriptor);
    return true;
}

SocketHome *TcpServer::homeFor(QThread *thread)
{
    SocketHome *home = m_homes.value(thread, nullptr);
    if (!home) {
        home = new SocketHome(m_link);
        home->moveToThread(thread);
        m_homes.insert(thread, home);
    }
    return home;
}

SocketHome *TcpServer::markLeaving(qintptr id)
{
    auto it = m_socketTable.find(id);
    if (it == m_socketTable.end())
        return nullptr;
    if (!it->leaving) {
        it->leaving = true;
        ++m_leavingCount;
    }
    return it->home;
}

void TcpServer::connectionEnded(qintptr id, QThread *thread)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_socketTable.find(id);
    if (it == m_socketTable.end())
        return;
    if (it->leaving)
        --m_leavingCount;
    m_socketTable.erase(it);
    ThreadHandle::getInstance().removeThread(thread);
    if (m_acceptPaused.loadAcquire() && m_socketTable.size() < (leavingPerPlace / 2) * qMax(1, m_maxConnections)) {
        m_acceptPaused.storeRelease(0);
        if (TcpAcceptor *acceptor = m_acceptor)
            QMetaObject::invokeMethod(
                acceptor, [acceptor] { acceptor->resume(); }, Qt::QueuedConnection);
    }
}

SocketHome *TcpServer::homeOf(qintptr id) const
{
    const auto it = m_socketTable.constFind(id);
    return it == m_socketTable.constEnd() ? nullptr : it->home;
}

void TcpServer::sendMessagesIn(const QByteArray &payload, qintptr id)
{
    QMutexLocker locker(&m_lock);
    SocketHome *home = homeOf(id);
    if (!home) {
        qWarning() << "the sid does not exist! sid:" << id;
        return;
    }
    // Queued to the socket's own thread; calls keep their order, and a socket gone first drops the call.
    QMetaObject::invokeMethod(
        home, [home, id, payload] { home->deliver(id, payload); }, Qt::QueuedConnection);
}

void TcpServer::sockDisConnectSlot(qintptr id, const QString &address, quint16 port, QThread *thread)
{
    Q_UNUSED(thread)
    qDebug() << "handle:" << id << "ip:" << address << "port:" << port;
    // A connection the owner never heard of, or heard the end of already, is nothing to it.
    if (!m_told.remove(id))
        return;
    emit sockDisConnect(id, address, port);
}

void TcpServer::getAddressBySId(qintptr id, QString &address, quint16 &port) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_socketTable.constFind(id);
    if (it == m_socketTable.constEnd())
        return;
    address = it->address;
    port = it->port;
}

void TcpServer::dropConnection(qintptr id)
{
    {
        QMutexLocker locker(&m_lock);
        if (id == -1) {
            for (auto it = m_socketTable.begin(); it != m_socketTable.end(); ++it)
                markLeaving(it.key());
            for (SocketHome *home : qAsConst(m_homes))
                QMetaObject::invokeMethod(
                    home, [home] { home->drop(-1); }, Qt::QueuedConnection);
        } else if (SocketHome *home = markLeaving(id)) {
            QMetaObject::invokeMethod(
                home, [home, id] { home->drop(id); }, Qt::QueuedConnection);
        }
    }
    emit sendDisConnect(id);
}

void TcpServer::trust(qintptr id)
{
    QMutexLocker locker(&m_lock);
    SocketHome *home = homeOf(id);
    if (!home)
        return;
    // Queued like the payloads: what is sent to the peer after this call finds the limit lifted.
    QMetaObject::invokeMethod(
        home, [home, id] { home->trust(id); }, Qt::QueuedConnection);
}

void TcpServer::clear()
{
    emit sendDisConnect(-1);
    emit sendDelConnect(-1);
    QHash<QThread *, SocketHome *> homes;
    {
        QMutexLocker locker(&m_lock);
        homes.swap(m_homes);
        m_socketTable.clear();
        m_leavingCount = 0;
    }
    // Each home ends its connections in its own thread, and goes; a connection made meanwhile has a new home.
    for (SocketHome *home : qAsConst(homes)) {
        QMetaObject::invokeMethod(
            home,
            [home] {
                home->closeAll();
                home->deleteLater();
            },
            Qt::QueuedConnection);
    }
    ThreadHandle::getInstance().clear();
    m_told.clear();
    // Let go in the thread that watches them.
    QMutexLocker locker(&m_lock);
    if (TcpAcceptor *acceptor = m_acceptor) {
        QSharedPointer<TcpServerLink> link = m_link;
        QMetaObject::invokeMethod(
            acceptor, [link] { link->held.releaseAll(); }, Qt::QueuedConnection);
    }
}

void TcpServer::setHeldConnections(int capacity, int holdMs)
{
    m_link->held.setLimits(capacity, holdMs);
}

int TcpServer::heldCount() const
{
    return m_link->held.count();
}

QThread *TcpServer::threadOf(qintptr id) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_socketTable.constFind(id);
    return it == m_socketTable.constEnd() ? nullptr : it->thread;
}
