#ifndef DELAYRELAY_H
#define DELAYRELAY_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "tests/support/loopbacklistener.h"

// A slow, lossy link on loopback: passes TCP connections through to another local port and delays every byte by
// a given time in each direction (half a round trip), and now and then holds everything for a while, as a link
// that loses a packet holds what follows until the retransmission. Nothing is lost or reordered.
class DelayRelay
{
public:
    DelayRelay() = default;
    ~DelayRelay();

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool start(int upstreamPort, int oneWayDelayMs = 0);
    void stop();
    int port() const { return m_listener.port(); }

    // Before start: the IPv4 address (host order) of the upstream port, in place of 127.0.0.1 (a server in another
    // network namespace).
    void setUpstreamHost(uint32_t host) { m_upstreamHost = host; }
    void setDelay(int oneWayDelayMs) { m_delayMs.store(oneWayDelayMs); }
    // The server keeps Nagle's algorithm on (nginx-rtmp does): over the slow link a short write of it leaves
    // only once what it sent before has been acknowledged, a round trip later. On by default.
    void setServerNagle(bool on) { m_serverNagle.store(on); }
    // Each stretch of bytes takes a further 0 to jitterMs (at random, from a fixed seed) on its way, never
    // overtaking what went before it, as on a link whose queues come and go.
    void setJitter(int jitterMs) { m_jitterMs.store(jitterMs); }
    // The client acknowledges a short segment only after minMs to maxMs (at random, from a fixed seed), as a
    // receiver's delayed acknowledgement does (Linux: 40 ms, longer on a connection it takes for interactive). With
    // the server's Nagle, its next short write waits for that too: a stream of short writes (sound with few or no
    // pictures) arrives in bunches that far apart. 0 ends it.
    void setDelayedAcknowledgement(int minMs, int maxMs);
    // From now on, every periodMs everything stops for holdMs (0 ends it).
    void setStalls(int periodMs, int holdMs);
    // Holds everything from now for ms.
    void holdFor(int ms);
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }
    // Monotonic milliseconds (nowMs) of each accepted connection, oldest first.
    std::vector<int64_t> acceptTimes() const;
    void clearAcceptTimes();

    static int64_t nowMs();

    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

private:
    void run();
    // When the link is held at time now: until when, else 0.
    int64_t heldUntil(int64_t now) const;

    LoopbackListener m_listener;
    int m_upstreamPort = 0;
    uint32_t m_upstreamHost = 0x7f000001;
    std::atomic<int> m_delayMs { 0 };
    std::atomic<bool> m_serverNagle { true };
    std::atomic<int> m_jitterMs { 0 };
    std::atomic<int> m_ackMinMs { 0 };
    std::atomic<int> m_ackMaxMs { 0 };
    // The relay's thread only.
    std::mt19937 m_random { 1 };
    std::atomic<int> m_connections { 0 };
    mutable std::mutex m_mutex;
    int64_t m_stallOriginMs = 0;
    int m_stallPeriodMs = 0;
    int m_stallHoldMs = 0;
    int64_t m_holdEndMs = 0;
    std::vector<int64_t> m_accepted;
};

#endif // DELAYRELAY_H
