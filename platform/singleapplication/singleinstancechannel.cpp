#include "platform/singleapplication/singleinstancechannel.h"

#include "platform/singleapplication/channelplaces.h"
#include "platform/singleapplication/channelticket.h"
#include "platform/sockets/socketcalls.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QList>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

// Lives on the channel's thread.
class SingleInstanceChannelWorker : public QObject
{
    Q_OBJECT
public:
    SingleInstanceChannelWorker(const QString &socketPath, const SingleInstanceChannel::Limits &limits)
        : m_socketPath(socketPath)
        , m_limits(limits)
    { }

    void start()
    {
        m_clock.start();
        m_wait = new QTimer(this);
        m_wait->setSingleShot(true);
        connect(m_wait, &QTimer::timeout, this, &SingleInstanceChannelWorker::serveWaiting);
        m_check = new QTimer(this);
        connect(m_check, &QTimer::timeout, this, &SingleInstanceChannelWorker::lookAfter);
        m_check->start(m_limits.checkMs);
        listen();
    }

signals:
    void messageReceived(const QString &message);
    void listening();

private:
    void listen()
    {
        delete m_server; // closes it, and its sockets: a server that stopped keeps no connection of its own
        m_server = nullptr;
        m_open.clear();
        QLocalServer::removeServer(m_socketPath); // a file left behind, by a crashed instance or our own server
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        // Connections that cannot be served yet wait with the system, not as sockets of ours.
        server->setMaxPendingConnections(1);
        if (!server->listen(m_socketPath)) {
            if (!m_failing)
                qWarning() << "the single-instance channel cannot listen, tried again later:" << server->errorString();
            m_failing = true;
            delete server;
            return;
        }
        m_failing = false;
        m_server = server;
        struct stat info = {};
        m_inode = ::stat(m_socketPath.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceChannelWorker::serveWaiting);
        emit listening();
    }

    // A server that stopped (an accept out of descriptors closes it) or whose file is gone can be reached by no later
    // start: it listens anew. A file that is another's now (its folder cleaned, lock and all, and a later start took
    // the place) is left to it rather than fought over.
    void lookAfter()
    {
        if (!m_server) {
            listen();
            return;
        }
        struct stat info = {};
        const bool present = ::stat(m_socketPath.toLocal8Bit().constData(), &info) == 0;
        const bool ours = present && info.st_ino == m_inode;
        if (ours && m_server->isListening())
            return;
        if (present && !ours) {
            if (!m_yielded)
                qWarning() << "the single-instance channel's socket is another's now: left to it";
            m_yielded = true;
            return;
        }
        if (m_server->isListening())
            qWarning() << "the single-instance channel's socket file was removed: listening again";
        else
            qWarning() << "the single-instance channel stopped:" << m_server->errorString() << "- listening again";
        listen();
    }

    // Takes the connections waiting, as the places allow.
    void serveWaiting()
    {
        m_serveQueued = false;
        ChannelPlaces::Limits limits;
        limits.places = m_limits.maxConnections;
        limits.takenOverAfterMs = m_limits.takenOverAfterMs;
        while (m_server && m_server->hasPendingConnections()) {
            QList<qint64> since;
            for (const Open &open : qAsConst(m_open))
                since.append(open.since);
            const ChannelPlaces::Decision decision = ChannelPlaces::decide(since, m_clock.elapsed(), limits);
            if (decision.kind == ChannelPlaces::Decision::Wait) {
                if (!m_wait->isActive())
                    m_wait->start(int(decision.waitMs));
                return;
            }
            if (decision.kind == ChannelPlaces::Decision::TakeOver) {
                QLocalSocket *oldest = m_open.at(decision.place).socket;
                // Its line may be there, not yet read: then it is answered rather than closed.
                oldest->waitForReadyRead(0);
                read(oldest);
                finish(oldest);
                continue;
            }
            take(m_server->nextPendingConnection());
        }
    }

    void take(QLocalSocket *socket)
    {
        if (!socket)
            return;
        m_open.append({ socket, m_clock.elapsed() });
        // Read no further than a line may reach: what a peer sends beyond it stays in its own socket.
        socket->setReadBufferSize(m_limits.maxLineBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        QTimer::singleShot(m_limits.connectionMs, socket, [this, socket] { finish(socket); });
        // What was written before it was taken is read now: what the socket took while it waited to be served,
        // whose readyRead nobody heard, and what the system has.
        socket->waitForReadyRead(0);
        read(socket);
    }

    bool isOpen(QLocalSocket *socket) const
    {
        return std::any_of(m_open.begin(), m_open.end(), [socket](const Open &open) { return open.socket == socket; });
    }

    void read(QLocalSocket *socket)
    {
        if (!isOpen(socket))
            return;
        if (socket->canReadLine()) {
            const QString message = QString::fromUtf8(socket->readLine(m_limits.maxLineBytes + 1)).trimmed();
            const qint64 process = SocketCalls::peerProcess(int(socket->socketDescriptor()));
            if (ChannelTicket::take(m_socketPath, process) == ChannelTicket::Withdrawn) {
                qInfo() << "a later start's word came after it gave up waiting: it told the student itself";
                finish(socket);
                return;
            }
            qInfo() << "a later start's word taken:" << message.left(64);
            socket->write("\n");
            socket->flush();
            finish(socket);
            emit messageReceived(message);
        } else if (socket->bytesAvailable() > m_limits.maxLineBytes) {
            qWarning() << "a line over" << m_limits.maxLineBytes << "bytes on the single-instance channel: dropped";
            finish(socket);
        }
    }

    // One message a connection: it closes after its answer, its time, or a line too long.
    void finish(QLocalSocket *socket)
    {
        const auto it = std::find_if(
            m_open.begin(), m_open.end(), [socket](const Open &open) { return open.socket == socket; });
        if (it == m_open.end())
            return;
        m_open.erase(it);
        // A place is free: the next waiting is taken when this thread comes round.
        if (!m_serveQueued && m_server && m_server->hasPendingConnections()) {
            m_serveQueued = true;
            QMetaObject::invokeMethod(this, &SingleInstanceChannelWorker::serveWaiting, Qt::QueuedConnection);
        }
        socket->disconnect(this);
        if (socket->bytesToWrite() > 0)
            socket->disconnectFromServer();
        else
            socket->abort();
        socket->deleteLater();
    }

    const QString m_socketPath;
    const SingleInstanceChannel::Limits m_limits;
    QLocalServer *m_server = nullptr;
    QTimer *m_check = nullptr;
    QTimer *m_wait = nullptr;
    QElapsedTimer m_clock;
    struct Open
    {
        QLocalSocket *socket;
        qint64 since;
    };
    // In the order they were taken.
    QList<Open> m_open;
    bool m_serveQueued = false;
    ino_t m_inode = 0;
    bool m_failing = false;
    bool m_yielded = false;
};

SingleInstanceChannel::SingleInstanceChannel(const QString &socketPath, const Limits &limits, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath)
    , m_worker(new SingleInstanceChannelWorker(socketPath, limits))
{
    m_thread.setObjectName("SingleInstanceChannel");
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &SingleInstanceChannelWorker::messageReceived, this, &SingleInstanceChannel::messageReceived);
    connect(m_worker, &SingleInstanceChannelWorker::listening, this, &SingleInstanceChannel::listening);
    m_thread.start();
    // Listening once this returns: a later start that comes at once finds the socket.
    QMetaObject::invokeMethod(m_worker, &SingleInstanceChannelWorker::start, Qt::BlockingQueuedConnection);
}

SingleInstanceChannel::SingleInstanceChannel(const QString &socketPath, QObject *parent)
    : SingleInstanceChannel(socketPath, Limits(), parent)
{ }

SingleInstanceChannel::~SingleInstanceChannel()
{
    // Deleted on its own thread as that ends, with its server and connections.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.quit();
    m_thread.wait();
}

#include "singleinstancechannel.moc"
