/*
 * Thin wrappers over Linux socket calls that turn return values and errno into small result
 * structs, so callers branch on states rather than on errno. Each call works on a descriptor the
 * caller owns, and none keeps state between calls.
 */
#include "platform/sockets/socketcalls.h"

#include <QHostAddress>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

SocketCalls::Peeked SocketCalls::peek(int descriptor, char *bytes, int size)
{
    // MSG_DONTWAIT keeps the look from blocking, even on a blocking socket.
    const ssize_t got = ::recv(descriptor, bytes, size_t(size), MSG_PEEK | MSG_DONTWAIT);
    if (got > 0)
        return { Peeked::Bytes, int(got) };
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return { Peeked::Nothing, 0 };
    // recv returning 0 means the peer closed in order, so that case lands here together with every
    // errno other than the retryable ones.
    return { Peeked::Gone, 0 };
}

SocketCalls::Drained SocketCalls::drain(int descriptor, int maxBytes)
{
    Drained drained;
    char bytes[16 * 1024];
    // The limit is checked before each read, so the total can pass maxBytes by less than one
    // buffer: a maxBytes of 20000 can drain 32768.
    while (drained.bytes < maxBytes) {
        const ssize_t got = ::recv(descriptor, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got > 0) {
            drained.bytes += int(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        drained.gone = true;
        break;
    }
    return drained;
}

SocketCalls::Accepted SocketCalls::accept(int listening)
{
    const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor >= 0)
        return { Accepted::Taken, descriptor, 0 };
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK)
        return { Accepted::NoneWaiting, -1, error };
    // A connection that went before it was taken: the next may be there.
    if (error == EINTR || error == ECONNABORTED || error == EPROTO)
        return { Accepted::Again, -1, error };
    // Every other errno, EMFILE and ENFILE among them, is reported as OutOfResources, with the
    // errno kept in error.
    return { Accepted::OutOfResources, -1, error };
}

qint64 SocketCalls::peerProcess(int descriptor)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return 0;
    return credentials.pid;
}

bool SocketCalls::peerOf(int descriptor, QString &address, quint16 &port, int &error)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        error = errno;
        return false;
    }
    address = QHostAddress(reinterpret_cast<const sockaddr *>(&peer)).toString();
    // The port stays 0 for families other than IPv4 and IPv6, such as a unix socket.
    port = 0;
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
    error = 0;
    return true;
}

bool SocketCalls::isNotOpen(int error)
{
    return error == EBADF;
}

bool SocketCalls::setReceiveBuffer(int descriptor, int bytes)
{
    return ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool SocketCalls::setWindowClamp(int descriptor, int bytes)
{
    return ::setsockopt(descriptor, IPPROTO_TCP, TCP_WINDOW_CLAMP, &bytes, sizeof bytes) == 0;
}

int SocketCalls::duplicate(int descriptor)
{
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 0 up and sets close-on-exec in the
    // same call.
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void SocketCalls::closeWithReset(int descriptor)
{
    // Linger on with a zero timeout makes close drop unsent data and send a reset. The setsockopt
    // result is not checked, so if it fails the close is an ordinary one.
    const linger reset { 1, 0 };
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(descriptor);
}

void SocketCalls::close(int descriptor)
{
    ::close(descriptor);
}

void SocketCalls::shutDown(int descriptor)
{
    ::shutdown(descriptor, SHUT_RDWR);
}
