/*
 * start marks the frame's head and clears the tally; check tests the deadline first, then the
 * bytes added since the last check.
 */
#include "vrek/utils/frameskipwatch.h"

void FrameSkipWatch::start(qint64 now)
{
    m_start = now;
    m_sinceCheck = 0;
}

FrameSkipWatch::Verdict FrameSkipWatch::check(qint64 now)
{
    if (now - m_start >= m_limits.deadlineMs)
        return TooLate;
    const qint64 came = m_sinceCheck;
    m_sinceCheck = 0;
    return came < m_limits.leastBytesPerCheck ? Stalled : Coming;
}
