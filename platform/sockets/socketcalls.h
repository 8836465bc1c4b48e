#ifndef SOCKETCALLS_H
#define SOCKETCALLS_H

#include <QString>
#include <QtGlobal>

// The system's calls on a connection's descriptor that Qt's sockets do not offer: what the pad link's server
// needs to judge a connection before it makes a socket object for it, to keep one open unread, and to take
// connections in a thread of its own. Callers see descriptors and these results, not the system's.
namespace SocketCalls {
// What a look at a connection's first bytes found; the bytes stay for whoever reads them.
struct Peeked
{
    enum State { Bytes, Nothing, Gone };
    State state = Nothing;
    int bytes = 0;
};
Peeked peek(int descriptor, char *bytes, int size);

// What throwing away what a connection sent found.
struct Drained
{
    int bytes = 0;
    // Closed or reset by its peer.
    bool gone = false;
};
// Reads and throws away up to maxBytes of what is there now, without waiting.
Drained drain(int descriptor, int maxBytes);

// A connection taken from a listening descriptor (non-blocking), or why none was.
struct Accepted
{
    enum State { Taken, NoneWaiting, Again, OutOfResources };
    State state = NoneWaiting;
    int descriptor = -1;
    int error = 0;
};
Accepted accept(int listening);

// The process at the other end of a local (unix) connection; 0 when the system does not say.
qint64 peerProcess(int descriptor);
// The peer's address text and port; false when the descriptor is not a connection (error says why).
bool peerOf(int descriptor, QString &address, quint16 &port, int &error);
// Whether a failed peerOf found a descriptor that is not open: nobody's to close.
bool isNotOpen(int error);

// The system's receive buffer of the connection (or of the connections a listening socket takes).
bool setReceiveBuffer(int descriptor, int bytes);
// The largest TCP window the connection offers; raised once the connection began with a small buffer.
bool setWindowClamp(int descriptor, int bytes);
// A second descriptor of the same socket, not inherited by children; -1 when none is left.
int duplicate(int descriptor);
// Closes the descriptor so that its connection is reset, not closed in order: no TIME_WAIT is left, and a peer
// that still sends learns at once that nobody reads.
void closeWithReset(int descriptor);
void close(int descriptor);
// The socket takes and sends no more, whichever of its descriptors is still open.
void shutDown(int descriptor);
} // namespace SocketCalls

#endif // SOCKETCALLS_H
