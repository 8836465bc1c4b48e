/*
 * Keeps the sockets one server owns in one pool thread, keyed by connection id, and relays their
 * events to the server's thread through queued calls posted only while the shared link still names
 * a server. Commands from the server arrive queued and act on the socket found by id, doing
 * nothing when it is gone. m_told records the connections the owner has been told of. Only their
 * payloads, skipped frames and ends are reported, and the server checks its own told set again in
 * its thread. Ungated connections are handed on at once in open; gated ones are handed on when
 * their socket emits handedOn.
 */
#include "vrek/utils/sockethome.h"

#include "vrek/utils/tcpgate.h"
#include "vrek/utils/tcpserver.h"
#include "vrek/utils/tcpserverlink.h"
#include "vrek/utils/tcpsocket.h"

#include <QDebug>
#include <QMetaObject>
#include <QReadLocker>
#include <QThread>

SocketHome::SocketHome(const QSharedPointer<TcpServerLink> &link)
    : m_link(link)
{ }

void SocketHome::open(qintptr socketDescriptor, qintptr id, int frameLimit, quint32 frameBytesLimit,
    const FrameSkipWatch::Limits &skipLimits, bool gated)
{
    auto *socket = new TcpSocket(socketDescriptor, id);
    QThread *thread = QThread::currentThread();
    // Held for the whole of open, so the server's destructor, which takes the write lock to clear
    // server and gate, cannot clear them while they are in use here.
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    TcpGate *gate = gated ? m_link->gate : nullptr;
    // A server gone or a socket not connected still ends the id at the gate and in the server, so
    // their counts of this connection stay right.
    if (!server || socket->state() != QAbstractSocket::ConnectedState) {
        delete socket;
        if (gate)
            gate->gone(id);
        if (server)
            server->connectionEnded(id, thread);
        return;
    }
    socket->setFrameLimit(frameLimit);
    socket->setFrameBytesLimit(frameBytesLimit);
    // Stored before the signals are connected, so ended() and the server's later commands find the
    // socket by its id.
    m_sockets.insert(id, socket);
    connect(socket, &TcpSocket::sockDisConnectOut, this,
        [this](qintptr socketId, const QString &address, quint16 port, QThread *socketThread) {
            ended(socketId, address, port, socketThread);
        });
    connect(socket, &TcpSocket::handedOn, this,
        [this](qintptr socketId, const QString &address, quint16 port) { handedOn(socketId, address, port); });
    connect(socket, &TcpSocket::readMessage, this,
        [this](const QByteArray &bytes, qintptr socketId) { payload(bytes, socketId); });
    socket->setSkipLimits(skipLimits);
    connect(socket, &TcpSocket::frameSkipped, this,
        [this](qintptr socketId, quint32 length) { frameSkipped(socketId, length, false); });
    connect(socket, &TcpSocket::frameAbandoned, this,
        [this](qintptr socketId, quint32 length) { frameSkipped(socketId, length, true); });
    // Direct, so the handler runs inside the socket's own call. It takes the link lock itself,
    // because it is not under open's lock by then.
    connect(
        socket, &TcpSocket::frameTooLong, this,
        [this](TcpSocket *tooLong) {
            QReadLocker linkLocker(&m_link->lock);
            if (m_link->server && m_link->held.hold(int(tooLong->socketDescriptor()), tooLong->peerAddressText()))
                qWarning() << "the stranger's connection is held, unread! ip:" << tooLong->peerAddressText()
                           << "socketId:" << tooLong->id();
        },
        Qt::DirectConnection);
    // With no gate there is nothing to wait for: the owner hears of the connection now.
    if (!gate) {
        handedOn(id, socket->peerAddressText(), socket->peerPortNumber());
        return;
    }
    socket->setGate(gate);
    gate->opened(*socket);
}

void SocketHome::toServer(const std::function<void(TcpServer *)> &call)
{
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    if (!server)
        return;
    QMetaObject::invokeMethod(
        server, [server, call] { call(server); }, Qt::QueuedConnection);
}

void SocketHome::handedOn(qintptr id, const QString &address, quint16 port)
{
    // Recorded here and again in the server's own thread. The server's set decides what it
    // reports, because clear() may have emptied it in between.
    m_told.insert(id);
    toServer([id, address, port](TcpServer *server) {
        server->m_told.insert(id);
        emit server->connectClient(id, address, port);
    });
}

void SocketHome::payload(const QByteArray &bytes, qintptr id)
{
    toServer([bytes, id](TcpServer *server) {
        if (server->m_told.contains(id))
            emit server->readMessagesOut(bytes, id);
    });
}

void SocketHome::frameSkipped(qintptr id, quint32 length, bool abandoned)
{
    // Before the connection's end, which is queued after this.
    toServer([id, length, abandoned](TcpServer *server) {
        if (!server->m_told.contains(id))
            return;
        if (abandoned)
            emit server->frameAbandoned(id, length);
        else
            emit server->frameSkipped(id, length);
    });
}

void SocketHome::ended(qintptr id, const QString &address, quint16 port, QThread *thread)
{
    // Taken out of the hash first, so deliver, drop and trust after this find nothing for the id.
    TcpSocket *socket = m_sockets.take(id);
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        // Deleted when this thread comes round: the socket may be inside one of its own calls now.
        socket->delConTcp(id);
    }
    // connectionEnded always frees the server's table place, but the owner hears of the end only
    // when it was told of the connection.
    const bool told = m_told.remove(id);
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    if (!server)
        return;
    if (m_link->gate)
        m_link->gate->gone(id);
    server->connectionEnded(id, thread);
    if (!told)
        return;
    QMetaObject::invokeMethod(
        server, [server, id, address, port, thread] { server->sockDisConnectSlot(id, address, port, thread); },
        Qt::QueuedConnection);
}

void SocketHome::deliver(qintptr id, const QByteArray &payload)
{
    TcpSocket *socket = m_sockets.value(id, nullptr);
    if (!socket) {
        qWarning() << "the isConnected == false! data: len:" << payload.size() << "socketId:" << id;
        return;
    }
    socket->sendData(payload);
}

void SocketHome::drop(qintptr id)
{
    // An id of -1 drops every socket of this home, working over a copy of the values.
    if (id == -1) {
        const QList<TcpSocket *> sockets = m_sockets.values();
        for (TcpSocket *socket : sockets)
            socket->disConTcp(-1);
        return;
    }
    if (TcpSocket *socket = m_sockets.value(id, nullptr))
        socket->disConTcp(id);
}

void SocketHome::giveWay(qintptr id)
{
    TcpSocket *socket = m_sockets.value(id, nullptr);
    if (!socket)
        return;
    // A connection still at the gate is held like a stranger with a long frame rather than simply
    // closed.
    if (socket->isAtGate()) {
        QReadLocker locker(&m_link->lock);
        if (m_link->server && m_link->held.hold(int(socket->socketDescriptor()), socket->peerAddressText()))
            qDebug() << "the connection that gave way is held, unread! ip:" << socket->peerAddressText()
                     << "socketId:" << id;
    }
    socket->disConTcp(id);
}

void SocketHome::trust(qintptr id)
{
    if (TcpSocket *socket = m_sockets.value(id, nullptr))
        socket->trust();
}

void SocketHome::closeAll()
{
    const QList<TcpSocket *> sockets = m_sockets.values();
    for (TcpSocket *socket : sockets) {
        socket->disConTcp(-1);
        // Every socket is disconnected and deleted, then both the hash and the told set are
        // emptied at once, without a per-id ended().
        socket->delConTcp(-1);
    }
    m_sockets.clear();
    m_told.clear();
}
