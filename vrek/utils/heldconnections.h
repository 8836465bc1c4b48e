#ifndef HELDCONNECTIONS_H
#define HELDCONNECTIONS_H

#include "platform/sockets/watchedset.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

class QObject;
class QTimer;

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
    // The share of the descriptors the process may open that held connections may take.
    static constexpr int descriptorShare = 4;

    // Milliseconds of a steady clock; tests give their own.
    using Clock = std::function<qint64()>;

    explicit HeldConnections(const Clock &clock = {});
    ~HeldConnections();
    HeldConnections(const HeldConnections &) = delete;
    HeldConnections &operator=(const HeldConnections &) = delete;

    // How many may be held when `wanted` are asked for and the process may open descriptorLimit (0: no limit).
    static int capacityFor(int wanted, quint64 descriptorLimit);

    void setLimits(int capacity, int holdMs);
    // In the accepting thread: it watches the held connections from now on; null: no more (its last act).
    void setHome(QObject *home);
    // Keeps a duplicate of the descriptor; false when it is not held: the drop closes it.
    bool hold(int descriptor, const QString &address);
    int count() const;
    void releaseDue();
    void releaseAll();
    // Held connections that were let go because their peer had gone, since the last call.
    int takePeersGone();

private:
    struct Held
    {
        int descriptor;
        qint64 until;
        qint64 since;
        QString address;
        bool paused;
    };

    bool makeRoom(const QString &address, qint64 now);
    // In the accepting thread.
    void readable(int descriptor);
    void resumeDrained();
    void release(const Held &held);

    Clock m_clock;
    mutable QMutex m_mutex;
    QList<Held> m_held;
    WatchedSet m_watch;
    bool m_watching = false;
    QTimer *m_resume = nullptr;
    int m_capacity = 0;
    int m_holdMs = 0;
    int m_peersGone = 0;
};

#endif // HELDCONNECTIONS_H
