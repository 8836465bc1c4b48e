#ifndef FRAMESKIPWATCH_H
#define FRAMESKIPWATCH_H

#include <QtGlobal>

// How a frame that is read past, not kept, must come for the link to wait for its end. A peer cannot send anything
// else while a frame of its own is on its way (its heartbeats come after it), so a frame that takes longer than its
// heartbeats allow, or that stops coming, means a peer that gave it up: what it sends meanwhile would be taken for
// the rest of the frame. Checked every checkMs from the frame's head: at least leastBytesPerCheck of it since the
// last check (a pad's heartbeats are a hundred bytes; a pad sending its frame sends far more), and all of it within
// deadlineMs.
class FrameSkipWatch
{
public:
    struct Limits
    {
        int deadlineMs = 30000;
        int checkMs = 5000;
        qint64 leastBytesPerCheck = 64 * 1024;
    };
    enum Verdict { Coming, Stalled, TooLate };

    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }
    // The frame's head was read at `now` (milliseconds of a steady clock).
    void start(qint64 now);
    // Bytes of the frame read past.
    void add(qint64 bytes) { m_sinceCheck += bytes; }
    // At each check: whether to go on waiting for the frame's end.
    Verdict check(qint64 now);

private:
    Limits m_limits;
    qint64 m_start = 0;
    qint64 m_sinceCheck = 0;
};

#endif // FRAMESKIPWATCH_H
