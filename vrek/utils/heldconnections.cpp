/*
 * All state is guarded by m_mutex, so every public call may come from any thread. hold duplicates
 * the dropped descriptor, puts it in the watched set and appends it to m_held in hold order. The
 * watch calls readable in the home's thread; readable drains or frees the connection, and a paused
 * descriptor returns to the watch when the single-shot m_resume timer calls resumeDrained.
 * release, run with the lock held, unwatches and resets a descriptor, and each caller removes the
 * entry from m_held itself.
 */
#include "vrek/utils/heldconnections.h"

#include "platform/sockets/socketcalls.h"
#include "vrek/utils/steadyclock.h"

#include <QTimer>

#include <algorithm>
#include <utility>

// An empty clock falls back to SteadyClock::milliseconds.
HeldConnections::HeldConnections(const Clock &clock)
    : m_clock(clock ? clock : Clock(&SteadyClock::milliseconds))
{ }

HeldConnections::~HeldConnections()
{
    releaseAll();
}

// A limit of 0 returns `wanted` unchanged. Otherwise `wanted` is clamped to at least 0 and capped
// at a quarter of the limit: asking for 100 gives 100 with a limit of 1024 and 50 with a limit of
// 200.
int HeldConnections::capacityFor(int wanted, quint64 descriptorLimit)
{
    if (descriptorLimit == 0)
        return wanted;
    return int(qMin<quint64>(quint64(qMax(0, wanted)), descriptorLimit / descriptorShare));
}

void HeldConnections::setLimits(int capacity, int holdMs)
{
    QMutexLocker locker(&m_mutex);
    // A capacity of 0 makes hold refuse every connection.
    m_capacity = qMax(0, capacity);
    m_holdMs = qMax(0, holdMs);
}

void HeldConnections::setHome(QObject *home)
{
    QMutexLocker locker(&m_mutex);
    if (!home) {
        m_watch.stop();
        m_watching = false;
        m_resume = nullptr; // the home's child
        return;
    }
    // hold refuses everything while m_watching is false, including when starting the watch failed.
    // The timer is the home's child, so its timeout runs in the home's thread.
    m_watching = m_watch.start(home, [this](int descriptor) { readable(descriptor); });
    m_resume = new QTimer(home);
    m_resume->setSingleShot(true);
    QObject::connect(m_resume, &QTimer::timeout, m_resume, [this] { resumeDrained(); });
}

bool HeldConnections::hold(int descriptor, const QString &address)
{
    QMutexLocker locker(&m_mutex);
    if (!m_watching || m_capacity == 0)
        return false;
    const qint64 now = m_clock();
    // When all places are taken and makeRoom finds none to take over, the connection is not held.
    if (m_held.size() >= m_capacity && !makeRoom(address, now))
        return false;
    const int held = SocketCalls::duplicate(descriptor);
    if (held < 0)
        return false;
    SocketCalls::setReceiveBuffer(held, receiveBytes);
    // A duplicate that cannot be watched is closed here, since it never reaches m_held.
    if (!m_watch.add(held)) {
        SocketCalls::close(held);
        return false;
    }
    // With now 10000 and holdMs 5000, the entry falls due at 15000.
    m_held.append({ held, now + m_holdMs, now, address, false });
    return true;
}

int HeldConnections::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_held.size();
}

void HeldConnections::releaseDue()
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    // Held for the same time each, so the first are the first due.
    while (!m_held.isEmpty() && m_held.first().until <= now)
        release(m_held.takeFirst());
}

void HeldConnections::releaseAll()
{
    QMutexLocker locker(&m_mutex);
    for (const Held &held : qAsConst(m_held))
        release(held);
    m_held.clear();
}

int HeldConnections::takePeersGone()
{
    QMutexLocker locker(&m_mutex);
    // Returns the tally and sets it back to zero in one step.
    return std::exchange(m_peersGone, 0);
}

// Picks the entry of this address with the smallest `since`. One held since 1000 is refused at now
// 2500, since 1500 < 2000, and taken over at 3500.
bool HeldConnections::makeRoom(const QString &address, qint64 now)
{
    auto oldest = m_held.end();
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it->address == address && (oldest == m_held.end() || it->since < oldest->since))
            oldest = it;
    }
    if (oldest == m_held.end() || now - oldest->since < takenOverAfterMs)
        return false;
    release(*oldest);
    m_held.erase(oldest);
    return true;
}

void HeldConnections::readable(int descriptor)
{
    QMutexLocker locker(&m_mutex);
    const auto it = std::find_if(
        m_held.begin(), m_held.end(), [descriptor](const Held &held) { return held.descriptor == descriptor; });
    // Unknown descriptors and paused descriptors are ignored.
    if (it == m_held.end() || it->paused)
        return;
    const SocketCalls::Drained drained = SocketCalls::drain(descriptor, drainBytes);
    if (drained.gone) {
        // Closed or reset by its peer: the place is free.
        ++m_peersGone;
        release(*it);
        m_held.erase(it);
        return;
    }
    // After any bytes are read, the descriptor leaves the watch until the timer fires. One timer
    // serves every paused descriptor, so a pause that starts while the timer runs ends with that
    // timer.
    if (drained.bytes > 0) {
        it->paused = true;
        m_watch.remove(descriptor);
        if (m_resume && !m_resume->isActive())
            m_resume->start(drainPauseMs);
    }
}

void HeldConnections::resumeDrained()
{
    QMutexLocker locker(&m_mutex);
    for (Held &held : m_held) {
        if (held.paused) {
            held.paused = false;
            m_watch.add(held.descriptor);
        }
    }
}

// Leaves m_held untouched; each caller removes or clears the entry itself.
void HeldConnections::release(const Held &held)
{
    m_watch.remove(held.descriptor);
    SocketCalls::closeWithReset(held.descriptor);
}
