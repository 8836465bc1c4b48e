#ifndef TCPACCEPTOR_H
#define TCPACCEPTOR_H

#include "platform/sockets/watchedset.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

class QSocketNotifier;
class QTimer;
struct TcpServerLink;

// Accepts the server's connections in a socket thread, through a descriptor of its own for the listening socket,
// and looks after the strangers held there.
class TcpAcceptor : public QObject
{
public:
    // While strangers' connections are being dropped at the door this often a second, a new connection that has
    // sent nothing yet waits up to firstBytesWaitMs for its first bytes before it is taken: a stranger that sends
    // and closes at once is then dropped at the door, before a place or a socket is made for it. A pad speaks at once
    // and waits for nothing; at most maxWaiting wait at a time, the others are taken at once.
    static constexpr int busyDoorDrops = 100;
    static constexpr int firstBytesWaitMs = 200;
    static constexpr int maxWaiting = 128;
    // After the system ran out of descriptors or memory for a connection, the accepting thread tries again this much
    // later rather than at once and for ever.
    static constexpr int acceptRetryMs = 100;
    static constexpr int heldReleaseTickMs = 1000;

    TcpAcceptor(const QSharedPointer<TcpServerLink> &link, int listeningDescriptor);
    // In the accepting thread: what it held goes with it, and what waits is closed.
    ~TcpAcceptor() override;

    // In the accepting thread.
    void start();
    void resume();

private:
    struct Waiting
    {
        int descriptor;
        qint64 until;
    };

    void acceptSome();
    // One line a tick for the connections dropped at the door, however many.
    void reportDoorDrops();
    bool doorBusy() const;
    // False when the connection is to be taken now.
    bool waitForFirstBytes(int descriptor);
    // The connection has spoken (or closed), or waited long enough.
    void take(int descriptor);
    void takeWaited(bool all);
    // Hands an accepted connection to the server; false when the server has gone.
    bool incoming(int descriptor);

    QSharedPointer<TcpServerLink> m_link;
    int m_descriptor;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_waitTimer = nullptr;
    QList<Waiting> m_waiting;
    WatchedSet m_waitWatch;
    int m_lastDoorDrops = 0;
};

#endif // TCPACCEPTOR_H
