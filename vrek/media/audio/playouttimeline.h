#ifndef PLAYOUTTIMELINE_H
#define PLAYOUTTIMELINE_H

#include <cstdint>

// Where one source's sound stands on its own time line, and how long it kept the output waiting for it. Each stretch
// of sound is placed by its stamp; after the pull connected again (a server restarts the stamps for each new reader)
// the sound goes on from where the last ended. At each arrival it notes the wait: how much later than the sound the
// last arrival brought had it come, what the sender, the link or the machine held back, less the time the pull
// itself took to connect again, which a reconnect adds to any stall and no sender's stall repeats.
class PlayoutTimeline
{
public:
    static constexpr int64_t noTime = INT64_MAX;

    struct Wait
    {
        // The longest wait since the last take, and whether the pull connected again in it.
        int64_t waitUs = 0;
        bool reconnected = false;
    };

    // The pull connected again: the next stamped sound goes on from where the last ended ...
    void continueAfter() { m_continue = true; }
    // ... and connecting again took reconnectUs of the wait before it, which is no wait of the sender's.
    void setReconnectTime(int64_t reconnectUs) { m_reconnectUs = reconnectUs > 0 ? reconnectUs : 0; }
    // Where sound stamped startUs (noTime: it follows on) is placed; stamped sound after continueAfter rebases.
    int64_t place(int64_t startUs);
    // True when the last place() started the time line again.
    bool rebased() const { return m_rebased; }
    // The placed sound of durationUs from startUs was kept, arriving at arrivalUs (the mixer's clock).
    void kept(int64_t startUs, int64_t durationUs, bool stamped, int64_t arrivalUs);
    // The stamp just after the newest sound kept (noTime before any), and the same where the sound was stamped.
    int64_t endUs() const { return m_endUs; }
    int64_t stampedEndUs() const { return m_stampedEndUs; }
    // Added to the source's stamps: its time line before a reconnect, continued.
    int64_t offsetUs() const { return m_offsetUs; }
    Wait takeWait();
    // The wait before the sound that came after the last reconnect (the reconnect's own time aside), and what the
    // reconnect took; 0 before any.
    int64_t lastReconnectWaitUs() const { return m_lastReconnectWaitUs; }
    int64_t lastReconnectUs() const { return m_lastReconnectUs; }

private:
    int64_t m_endUs = noTime;
    int64_t m_stampedEndUs = noTime;
    int64_t m_offsetUs = 0;
    bool m_continue = false;
    bool m_rebased = false;
    int64_t m_reconnectUs = 0;
    int64_t m_lastArrivalUs = noTime;
    int64_t m_lastDurationUs = 0;
    Wait m_wait;
    int64_t m_lastReconnectWaitUs = 0;
    int64_t m_lastReconnectUs = 0;
};

#endif // PLAYOUTTIMELINE_H
