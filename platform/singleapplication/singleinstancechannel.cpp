#include "platform/singleapplication/singleinstancechannel.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QList>
#include <QTimer>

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
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceChannelWorker::accept);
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

    void accept()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // Full, the one that has waited longest without its line makes room: a later start writes at once, so
            // connections that keep coming back and say nothing cannot keep it out.
            if (m_open.size() >= m_limits.maxConnections) {
                QLocalSocket *oldest = m_open.first();
                // Its line may be there, not yet read.
                oldest->waitForReadyRead(0);
                finish(oldest);
            }
            m_open.append(socket);
            // Read no further than a line may reach: what a peer sends beyond it stays in its own socket.
            socket->setReadBufferSize(m_limits.maxLineBytes + 1);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
            QTimer::singleShot(m_limits.connectionMs, socket, [this, socket] { finish(socket); });
            // What was written before it was taken is read now (readyRead comes with it).
            socket->waitForReadyRead(0);
        }
    }

    void read(QLocalSocket *socket)
    {
        if (!m_open.contains(socket))
            return;
        if (socket->canReadLine()) {
            const QByteArray line = socket->readLine(m_limits.maxLineBytes + 1);
            socket->write("\n");
            socket->flush();
            finish(socket);
            emit messageReceived(QString::fromUtf8(line).trimmed());
        } else if (socket->bytesAvailable() > m_limits.maxLineBytes) {
            qWarning() << "a line over" << m_limits.maxLineBytes << "bytes on the single-instance channel: dropped";
            finish(socket);
        }
    }

    // One message a connection: it closes after its answer, its time, or a line too long.
    void finish(QLocalSocket *socket)
    {
        if (!m_open.removeOne(socket))
            return;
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
    // In the order they came.
    QList<QLocalSocket *> m_open;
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
