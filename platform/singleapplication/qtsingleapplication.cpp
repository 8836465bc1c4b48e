#include "platform/singleapplication/qtsingleapplication.h"

#include "platform/singleapplication/channelticket.h"
#include "platform/singleapplication/singleinstancechannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <unistd.h>

namespace {
QString lockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

enum class Sent { Taken, Closed, NoAnswer };

Sent sendOnce(const QString &socketName, const QByteArray &line, const std::function<int()> &left)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(left()))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Sent::NoAnswer : Sent::Closed;
    socket.write(line);
    if (!socket.waitForBytesWritten(left()))
        return socket.state() == QLocalSocket::ConnectedState ? Sent::NoAnswer : Sent::Closed;
    // Taken once the instance says so: a lock whose holder hangs must not swallow what the user is to be told.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(left()))
            return socket.state() == QLocalSocket::ConnectedState ? Sent::NoAnswer : Sent::Closed;
    }
    socket.disconnectFromServer();
    return Sent::Taken;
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
    SingleInstanceChannel::Limits limits;
    limits.maxLineBytes = maxMessageBytes;
    m_channel = new SingleInstanceChannel(m_socketName, limits, this);
    connect(m_channel, &SingleInstanceChannel::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication()
{
    delete m_channel;
    delete m_lock;
}

bool QtSingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    if (!m_running)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&clock, timeoutMs] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    ChannelTicket ticket = ChannelTicket::make(m_socketName);
    // One line: a line break inside would end it early.
    QByteArray line = message.toUtf8().replace('\n', ' ');
    line.append('\n');
    for (;;) {
        const Sent sent = sendOnce(m_socketName, line, left);
        if (sent == Sent::Taken) {
            ticket.discard();
            return true;
        }
        // Taken by an instance whose answer did not come through.
        if (ticket.isTaken())
            return true;
        if (sent == Sent::NoAnswer || left() < 100)
            break;
        QThread::msleep(50);
    }
    // Unanswered in time: withdrawn, unless the instance took it first and will act on it.
    return ticket.isValid() && !ticket.withdraw();
}
