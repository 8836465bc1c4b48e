/*
 * Drives one unix stream socket through raw descriptor calls. The constructor connects while the
 * socket still blocks, then switches it to non-blocking. send and waitForClose then loop on send,
 * recv and poll against their own clocks. drain is the only reader: it appends whatever is
 * available to m_answer and sets m_closed on end of stream or a hard error, and both loops stop on
 * that flag.
 */
#include "tests/support/localpeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

LocalPeer::LocalPeer(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path would leave no terminating zero, so it is refused; m_fd stays -1
    // and isConnected is false.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // SOCK_CLOEXEC keeps the descriptor out of programs the test starts.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // Non-blocking mode is set only after connect, so the connect itself waits for the listener;
    // after a failed connect the descriptor is still kept until close.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

LocalPeer::~LocalPeer()
{
    close();
}

void LocalPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void LocalPeer::drain()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0) {
            m_answer.append(buffer, int(got));
            continue;
        }
        // A zero read is the peer's orderly close; any error other than EAGAIN or EINTR counts as
        // closed too, while EINTR just retries.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            m_closed = true;
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
}

qint64 LocalPeer::send(const QByteArray &head, qint64 total, int timeoutMs)
{
    if (!isConnected())
        return 0;
    const QByteArray filler(64 * 1024, 'x');
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    // Raising total to the head's size means a total of 0 still sends the whole head.
    total = qMax<qint64>(total, head.size());
    while (sent < total && !m_closed && clock.elapsed() < timeoutMs) {
        const char *data;
        qint64 size;
        if (sent < head.size()) {
            data = head.constData() + sent;
            size = head.size() - sent;
        } else {
            data = filler.constData();
            // Filler goes in chunks of at most 64 KiB, cut at total: a 10-byte head with total
            // 100000 sends the head, then 65536 bytes, then 34454.
            size = qMin<qint64>(filler.size(), total - sent);
        }
        const ssize_t put = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            sent += put;
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            // Reads what the peer said before the hard error, so answer() still holds it.
            drain();
            m_closed = true;
            break;
        }
        // With a full send buffer it waits up to 50 ms; reading incoming data here lets a peer
        // that answers and closes end the loop before the time-out.
        pollfd wait { m_fd, POLLOUT | POLLIN, 0 };
        if (::poll(&wait, 1, 50) > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)))
            drain();
    }
    return sent;
}

bool LocalPeer::waitForClose(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    drain();
    while (!m_closed && clock.elapsed() < timeoutMs) {
        pollfd wait { m_fd, POLLIN, 0 };
        // Each poll lasts at most 100 ms and at least 1 ms, and never runs past the time left.
        if (::poll(&wait, 1, int(qMax<qint64>(1, qMin<qint64>(100, timeoutMs - clock.elapsed())))) > 0)
            drain();
    }
    return m_closed;
}

qint64 LocalPeer::residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

int LocalPeer::openDescriptors(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // One entry per open descriptor; QDir::System is needed so that links to sockets and pipes are
    // listed too.
    return fds.exists() ? int(fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()) : -1;
}
