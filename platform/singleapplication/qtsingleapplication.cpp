#include "platform/singleapplication/qtsingleapplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {
QString lockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}
} // namespace

QtSingleApplication::QtSingleApplication(int &argc, char **argv, const QString &appId)
    : QApplication(argc, argv)
{
    const QString base = appId.isEmpty() ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : appId;
    // One instance per user: another user on the same machine runs a client of their own.
    m_id = base + '-' + QString::number(::getuid());
    // Lock and socket side by side in the user's runtime folder.
    m_lock = new QLockFile(lockFolder() + '/' + m_id + ".lock");
    m_socketName = lockFolder() + '/' + m_id + ".socket";
    m_lock->setStaleLockTime(0); // a lock whose process died is taken over
    if (!m_lock->tryLock(0)) {
        m_running = m_lock->error() == QLockFile::LockFailedError;
        return;
    }
    m_server = new QLocalServer(this);
    QLocalServer::removeServer(m_socketName); // a socket left by a crashed instance
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_socketName))
        connect(m_server, &QLocalServer::newConnection, this, &QtSingleApplication::readMessage);
}

QtSingleApplication::~QtSingleApplication()
{
    delete m_server;
    delete m_lock;
}

bool QtSingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    if (!m_running)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&clock, timeoutMs] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(left()))
        return false;
    // One line: a line break inside would end it early.
    QByteArray line = message.toUtf8().replace('\n', ' ');
    line.append('\n');
    socket.write(line);
    if (!socket.waitForBytesWritten(left()))
        return false;
    // Taken once the instance says so: a lock whose holder hangs must not swallow what the user is to be told.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(left()))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

void QtSingleApplication::readMessage()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessageBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxMessageBytes + 1);
            // One message a connection; what follows it is no concern of ours.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            // Acknowledged before it is handed on: whatever the message leads to, the sender need not wait for it.
            socket->write("\n");
            socket->flush();
            emit messageReceived(QString::fromUtf8(line.trimmed()));
        });
    }
}
