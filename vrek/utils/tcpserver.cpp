#include "vrek/utils/tcpserver.h"

#include "vrek/utils/tcpgate.h"
#include "vrek/utils/tcpsocket.h"
#include "vrek/utils/threadhandle.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {
[[maybe_unused]] const int s_qintptrId = qRegisterMetaType<qintptr>("qintptr");
[[maybe_unused]] const int s_threadId = qRegisterMetaType<QThread *>("QThread*");

// After the system ran out of descriptors or memory for a connection, the accepting thread tries again this much
// later rather than at once and for ever.
constexpr int acceptRetryMs = 100;
constexpr int heldReleaseTickMs = 1000;
} // namespace

// Descriptors a thread watches through one descriptor of its own (epoll), so that its event loop's turns cost the
// same however many are watched. Added and removed from any thread; started and stopped in the watching thread.
class WatchedSet
{
public:
    using Readable = std::function<void(int)>;

    ~WatchedSet()
    {
        if (m_epoll >= 0)
            ::close(m_epoll);
    }
    // The notifier is the home's child.
    bool start(QObject *home, const Readable &readable)
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0) {
            qWarning() << "the watched set is not made! errno:" << errno;
            return false;
        }
        m_readable = readable;
        m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, home);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { dispatch(); });
        return true;
    }
    void stop()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_epoll >= 0)
            ::close(m_epoll);
        m_epoll = -1;
    }
    // Readable also when its peer has closed or reset it.
    bool add(int descriptor)
    {
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = descriptor;
        return m_epoll >= 0 && ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) == 0;
    }
    void remove(int descriptor)
    {
        if (m_epoll >= 0)
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, nullptr);
    }

private:
    void dispatch()
    {
        epoll_event events[64];
        const int count = ::epoll_wait(m_epoll, events, 64, 0);
        for (int i = 0; i < count; ++i)
            m_readable(events[i].data.fd);
    }

    int m_epoll = -1;
    QSocketNotifier *m_notifier = nullptr;
    Readable m_readable;
};

// Strangers' connections kept open once they have been dropped: a stranger whose connection is closed comes back at
// once, and its next connection costs as much as the last; one whose connection takes nothing waits. Each is a
// duplicate of the dropped socket's descriptor (the socket object goes as for any drop), its receive buffer cut to
// what one drain takes. At most `capacity` at a time (beyond them a connection is closed as before) and for holdMs
// each; then reset, as a drop does.
//
// A held place is its stranger's only while the stranger is there: the accepting thread watches the held
// descriptors and frees a place as soon as its peer has closed or reset the connection. What a held peer sends is
// read and thrown away, a little at a time (drainBytes, then a pause of drainPauseMs): the close of a peer that gave
// up in the middle of a send comes only after the bytes it had sent, and a peer that keeps sending only trickles.
// All places taken, a newcomer of an address takes the place that address has held longest, once it has been held
// for takenOverAfterMs: a stranger that gave up and came back leaves behind a connection whose close cannot be seen
// before what it had sent has been read, and its newcomer is the sign that it has gone. Never another address's
// place: strangers of one address cannot push out those of another.
//
// From any thread; nothing is held until the accepting thread watches (setHome).
class HeldConnections
{
public:
    static constexpr int drainBytes = 32 * 1024;
    static constexpr int drainPauseMs = 250;
    static constexpr int takenOverAfterMs = 2000;
    // The receive buffer of a held connection: what one drain takes.
    static constexpr int receiveBytes = drainBytes;

    ~HeldConnections() { releaseAll(); }

    void setLimits(int capacity, int holdMs)
    {
        QMutexLocker locker(&m_mutex);
        m_capacity = qMax(0, capacity);
        m_holdMs = qMax(0, holdMs);
    }
    // In the accepting thread: it watches the held connections from now on; null: no more (its last act).
    void setHome(QObject *home)
    {
        QMutexLocker locker(&m_mutex);
        if (!home) {
            m_watch.stop();
            m_watching = false;
            m_resume = nullptr; // the home's child
            return;
        }
        m_watching = m_watch.start(home, [this](int descriptor) { readable(descriptor); });
        m_resume = new QTimer(home);
        m_resume->setSingleShot(true);
        QObject::connect(m_resume, &QTimer::timeout, m_resume, [this] { resumeDrained(); });
        if (!m_clock.isValid())
            m_clock.start();
    }
    // False when it is not held: the drop closes it.
    bool hold(int descriptor, const QString &address)
    {
        QMutexLocker locker(&m_mutex);
        if (!m_watching || m_capacity == 0)
            return false;
        const qint64 now = m_clock.elapsed();
        if (m_held.size() >= m_capacity && !makeRoom(address, now))
            return false;
        const int held = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (held < 0)
            return false;
        const int receive = receiveBytes;
        ::setsockopt(held, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
        if (!m_watch.add(held)) {
            ::close(held);
            return false;
        }
        m_held.append({ held, now + m_holdMs, now, address, false });
        return true;
    }
    int count() const
    {
        QMutexLocker locker(&m_mutex);
        return m_held.size();
    }
    void releaseDue()
    {
        QMutexLocker locker(&m_mutex);
        const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
        // Held for the same time each, so the first are the first due.
        while (!m_held.isEmpty() && m_held.first().until <= now)
            release(m_held.takeFirst());
    }
    void releaseAll()
    {
        QMutexLocker locker(&m_mutex);
        for (const Held &held : qAsConst(m_held))
            release(held);
        m_held.clear();
    }
    // Held connections that were let go because their peer had gone, since the last call.
    int takePeersGone()
    {
        QMutexLocker locker(&m_mutex);
        return std::exchange(m_peersGone, 0);
    }

private:
    struct Held
    {
        int descriptor;
        qint64 until;
        qint64 since;
        QString address;
        bool paused;
    };

    bool makeRoom(const QString &address, qint64 now)
    {
        auto oldest = m_held.end();
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it->address == address && (oldest == m_held.end() || it->since < oldest->since))
                oldest = it;
        }
        if (oldest == m_held.end() || now - oldest->since < takenOverAfterMs)
            return false;
        release(*oldest);
        m_held.erase(oldest);
        return true;
    }
    // In the accepting thread.
    void readable(int descriptor)
    {
        QMutexLocker locker(&m_mutex);
        const auto it = std::find_if(
            m_held.begin(), m_held.end(), [descriptor](const Held &held) { return held.descriptor == descriptor; });
        if (it == m_held.end() || it->paused)
            return;
        char bytes[16 * 1024];
        int drained = 0;
        while (drained < drainBytes) {
            const ssize_t got = ::recv(descriptor, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0) {
                drained += int(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // Closed or reset by its peer: the place is free.
            ++m_peersGone;
            release(*it);
            m_held.erase(it);
            return;
        }
        if (drained > 0) {
            it->paused = true;
            m_watch.remove(descriptor);
            if (m_resume && !m_resume->isActive())
                m_resume->start(drainPauseMs);
        }
    }
    void resumeDrained()
    {
        QMutexLocker locker(&m_mutex);
        for (Held &held : m_held) {
            if (held.paused) {
                held.paused = false;
                m_watch.add(held.descriptor);
            }
        }
    }
    void release(const Held &held)
    {
        m_watch.remove(held.descriptor);
        const linger reset { 1, 0 };
        ::setsockopt(held.descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(held.descriptor);
    }

    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    QList<Held> m_held;
    WatchedSet m_watch;
    bool m_watching = false;
    QTimer *m_resume = nullptr;
    int m_capacity = 0;
    int m_holdMs = 0;
    int m_peersGone = 0;
};

// What the socket threads reach of their server: it may go while they still work, and from then on they reach
// nothing of it, nor of its gate.
struct TcpServerLink
{
    // Recursive: a thread inside a call may be called back (a socket that ends while the gate writes to it).
    QReadWriteLock lock { QReadWriteLock::Recursive };
    TcpServer *server = nullptr;
    TcpGate *gate = nullptr;
    HeldConnections held;
    // Connections dropped at the door since the last report.
    QAtomicInt doorDrops;
};

// The sockets of one server in one pool thread, and the calls the server makes to them. Lives in that thread.
class SocketHome : public QObject
{
public:
    explicit SocketHome(const QSharedPointer<TcpServerLink> &link)
        : m_link(link)
    { }

    void open(qintptr socketDescriptor, qintptr id, int frameLimit, quint32 frameBytesLimit, bool gated);
    void deliver(qintptr id, const QByteArray &payload);
    void drop(qintptr id);
    // Drops a connection at the gate that gives way to a newcomer; its stranger is held as one with a long frame.
    void giveWay(qintptr id);
    void trust(qintptr id);
    // Ends every connection of the home, once the server has gone or cleared.
    void closeAll();

private:
    void ended(qintptr id, const QString &address, quint16 port, QThread *thread);
    void handedOn(qintptr id, const QString &address, quint16 port);
    void payload(const QByteArray &payload, qintptr id);
    void frameSkipped(qintptr id, quint32 length);

    QSharedPointer<TcpServerLink> m_link;
    QHash<qintptr, TcpSocket *> m_sockets;
    // Those the owner hears of: its reports of them go to the owner's thread.
    QSet<qintptr> m_told;
};

// Accepts the server's connections in a socket thread, through a descriptor of its own for the listening socket.
class TcpAcceptor : public QObject
{
public:
    TcpAcceptor(const QSharedPointer<TcpServerLink> &link, int listeningDescriptor)
        : m_link(link)
        , m_descriptor(listeningDescriptor)
    { }
    // While strangers' connections are being dropped at the door this often a second, a new connection that has
    // sent nothing yet waits up to firstBytesWaitMs for its first bytes before it is taken: a stranger that sends
    // and closes at once is then dropped at the door, before a place or a socket is made for it. A pad speaks at once
    // and waits for nothing; at most maxWaiting wait at a time, the others are taken at once.
    static constexpr int busyDoorDrops = 100;
    static constexpr int firstBytesWaitMs = 200;
    static constexpr int maxWaiting = 128;

    ~TcpAcceptor() override
    {
        // In the accepting thread: what it held goes with it, and what waits is closed.
        m_link->held.setHome(nullptr);
        m_link->held.releaseAll();
        m_waitWatch.stop();
        for (const Waiting &waiting : qAsConst(m_waiting))
            TcpServer::refuse(waiting.descriptor);
        delete m_notifier;
        ::close(m_descriptor);
    }

    // In the accepting thread.
    void start()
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
        m_waitTimer->setInterval(firstBytesWaitMs / 4);
        QObject::connect(m_waitTimer, &QTimer::timeout, this, [this] { takeWaited(false); });
    }
    void resume()
    {
        if (m_notifier)
            m_notifier->setEnabled(true);
    }

private:
    struct Waiting
    {
        int descriptor;
        qint64 until;
    };

    void acceptSome();
    // One line a tick for the connections dropped at the door, however many.
    void reportDoorDrops()
    {
        const int gone = m_link->held.takePeersGone();
        const int dropped = m_link->doorDrops.fetchAndStoreRelaxed(0);
        m_lastDoorDrops = dropped;
        if (dropped > 0 || gone > 0)
            qWarning() << "strangers' connections dropped as they were taken:" << dropped
                       << "held now:" << m_link->held.count() << "held ones whose peer went:" << gone;
    }
    bool doorBusy() const
    {
        return m_lastDoorDrops >= busyDoorDrops || m_link->doorDrops.loadRelaxed() >= busyDoorDrops;
    }
    // False when the connection is to be taken now.
    bool waitForFirstBytes(int descriptor)
    {
        if (m_waiting.size() >= maxWaiting || !doorBusy())
            return false;
        char byte = 0;
        const ssize_t got = ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got != -1 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (!m_clock.isValid())
            m_clock.start();
        if (!m_waitWatch.add(descriptor))
            return false;
        m_waiting.append({ descriptor, m_clock.elapsed() + firstBytesWaitMs });
        if (!m_waitTimer->isActive())
            m_waitTimer->start();
        return true;
    }
    // The connection has spoken (or closed), or waited long enough.
    void take(int descriptor)
    {
        const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
            [descriptor](const Waiting &waiting) { return waiting.descriptor == descriptor; });
        if (it == m_waiting.end())
            return;
        // Unwatched before the descriptor is anyone else's.
        m_waitWatch.remove(descriptor);
        m_waiting.erase(it);
        incoming(descriptor);
    }
    void takeWaited(bool all)
    {
        const qint64 now = m_clock.elapsed();
        QList<int> due;
        for (const Waiting &waiting : qAsConst(m_waiting)) {
            if (all || waiting.until <= now)
                due.append(waiting.descriptor);
        }
        for (int descriptor : qAsConst(due))
            take(descriptor);
        if (m_waiting.isEmpty())
            m_waitTimer->stop();
    }
    // Hands an accepted connection to the server; false when the server has gone.
    bool incoming(int descriptor);

    QSharedPointer<TcpServerLink> m_link;
    int m_descriptor;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_waitTimer = nullptr;
    QList<Waiting> m_waiting;
    WatchedSet m_waitWatch;
    QElapsedTimer m_clock;
    int m_lastDoorDrops = 0;
};

bool TcpAcceptor::incoming(int descriptor)
{
    QReadLocker locker(&m_link->lock);
    if (!m_link->server) {
        ::close(descriptor);
        return false;
    }
    m_link->server->incomingConnection(descriptor);
    return true;
}

void TcpAcceptor::acceptSome()
{
    for (int taken = 0; taken < TcpServer::acceptBatch; ++taken) {
        const int descriptor = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors or memory: the waiting connections stay with the system until some are free.
            qWarning() << "the accept failed, tried again later! errno:" << errno;
            m_notifier->setEnabled(false);
            QTimer::singleShot(acceptRetryMs, this, [this] { resume(); });
            return;
        }
        if (waitForFirstBytes(descriptor))
            continue;
        if (!incoming(descriptor)) {
            m_notifier->setEnabled(false);
            return;
        }
        QReadLocker locker(&m_link->lock);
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

void SocketHome::open(qintptr socketDescriptor, qintptr id, int frameLimit, quint32 frameBytesLimit, bool gated)
{
    auto *socket = new TcpSocket(socketDescriptor, id);
    QThread *thread = QThread::currentThread();
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    TcpGate *gate = gated ? m_link->gate : nullptr;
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
    m_sockets.insert(id, socket);
    connect(socket, &TcpSocket::sockDisConnectOut, this,
        [this](qintptr socketId, const QString &address, quint16 port, QThread *socketThread) {
            ended(socketId, address, port, socketThread);
        });
    connect(socket, &TcpSocket::handedOn, this,
        [this](qintptr socketId, const QString &address, quint16 port) { handedOn(socketId, address, port); });
    connect(socket, &TcpSocket::readMessage, this,
        [this](const QByteArray &bytes, qintptr socketId) { payload(bytes, socketId); });
    connect(socket, &TcpSocket::frameSkipped, this,
        [this](qintptr socketId, quint32 length) { frameSkipped(socketId, length); });
    connect(
        socket, &TcpSocket::frameTooLong, this,
        [this](TcpSocket *tooLong) {
            QReadLocker linkLocker(&m_link->lock);
            if (m_link->server && m_link->held.hold(int(tooLong->socketDescriptor()), tooLong->peerAddressText()))
                qWarning() << "the stranger's connection is held, unread! ip:" << tooLong->peerAddressText()
                           << "socketId:" << tooLong->id();
        },
        Qt::DirectConnection);
    if (!gate) {
        handedOn(id, socket->peerAddressText(), socket->peerPortNumber());
        return;
    }
    socket->setGate(gate);
    gate->opened(*socket);
}

void SocketHome::handedOn(qintptr id, const QString &address, quint16 port)
{
    m_told.insert(id);
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    if (!server)
        return;
    QMetaObject::invokeMethod(
        server,
        [server, id, address, port] {
            server->m_told.insert(id);
            emit server->connectClient(id, address, port);
        },
        Qt::QueuedConnection);
}

void SocketHome::payload(const QByteArray &bytes, qintptr id)
{
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    if (!server)
        return;
    QMetaObject::invokeMethod(
        server,
        [server, bytes, id] {
            if (server->m_told.contains(id))
                emit server->readMessagesOut(bytes, id);
        },
        Qt::QueuedConnection);
}

void SocketHome::frameSkipped(qintptr id, quint32 length)
{
    QReadLocker locker(&m_link->lock);
    TcpServer *server = m_link->server;
    if (!server)
        return;
    QMetaObject::invokeMethod(
        server,
        [server, id, length] {
            if (server->m_told.contains(id))
                emit server->frameSkipped(id, length);
        },
        Qt::QueuedConnection);
}

void SocketHome::ended(qintptr id, const QString &address, quint16 port, QThread *thread)
{
    TcpSocket *socket = m_sockets.take(id);
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        // Deleted when this thread comes round: the socket may be inside one of its own calls now.
        socket->delConTcp(id);
    }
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
        socket->delConTcp(-1);
    }
    m_sockets.clear();
    m_told.clear();
}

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
        const int receive = TcpSocket::untrustedReceiveBytes;
        ::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    }
    // The connections are taken in a socket thread, through a descriptor of its own for the same socket.
    const int descriptor = ::fcntl(int(socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        qWarning() << "the listening socket is not shared, connections are accepted here! errno:" << errno;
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
        ::shutdown(int(socketDescriptor()), SHUT_RDWR);
    acceptor->deleteLater();
}

int TcpServer::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    return m_socketTable.size();
}

void TcpServer::refuse(qintptr socketDescriptor)
{
    // Reset, as an aborted socket is: no TIME_WAIT left, and no socket object made for a connection that goes at
    // once (a stranger may come back as fast as it is refused).
    const linger reset { 1, 0 };
    ::setsockopt(int(socketDescriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(int(socketDescriptor));
}

void TcpServer::incomingConnection(qintptr socketDescriptor)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        const int error = errno;
        qWarning() << "the socket descriptor is not taken! socketDescriptor:" << socketDescriptor << "errno:" << error;
        // Gone before it was taken; a descriptor that is not open is no one's to close.
        if (error != EBADF)
            ::close(int(socketDescriptor));
        return;
    }
    qDebug() << "socketDescriptor:" << socketDescriptor;
    const QHostAddress peerAddress(reinterpret_cast<const sockaddr *>(&peer));
    const QString address = peerAddress.toString();
    quint16 port = 0;
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);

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
    const bool gated = gate != nullptr;
    // Posted with the table locked: a command for the connection, which needs the table, comes after it.
    QMetaObject::invokeMethod(
        home,
        [home, socketDescriptor, id, frameLimit, frameBytesLimit, gated] {
            home->open(socketDescriptor, id, frameLimit, frameBytesLimit, gated);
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
    unsigned char head[TcpSocket::headLength];
    const ssize_t got = ::recv(descriptor, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    bool drop = false;
    bool hold = false;
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop = true;
    } else if (got == TcpSocket::headLength) {
        const quint32 length = quint32(head[0]) << 24 | quint32(head[1]) << 16 | quint32(head[2]) << 8 | head[3];
        drop = hold = length > limit;
    }
    if (!drop)
        return false;
    m_link->doorDrops.ref();
    if (hold) {
        if (m_link->held.hold(descriptor, address)) {
            // The duplicate keeps the connection; this descriptor goes as a plain close would have it.
            ::close(descriptor);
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
