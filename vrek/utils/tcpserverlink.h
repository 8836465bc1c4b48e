#ifndef TCPSERVERLINK_H
#define TCPSERVERLINK_H

#include "vrek/utils/heldconnections.h"

#include <QAtomicInt>
#include <QReadWriteLock>

class TcpGate;
class TcpServer;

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

#endif // TCPSERVERLINK_H
