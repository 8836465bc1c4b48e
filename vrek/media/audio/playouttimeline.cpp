#include "vrek/media/audio/playouttimeline.h"

#include <algorithm>

int64_t PlayoutTimeline::place(int64_t startUs)
{
    m_rebased = false;
    if (startUs == noTime)
        return m_endUs != noTime ? m_endUs : 0;
    if (m_continue) {
        m_continue = false;
        if (m_endUs != noTime) {
            m_offsetUs = m_endUs - startUs;
            m_rebased = true;
        }
    }
    return startUs + m_offsetUs;
}

void PlayoutTimeline::kept(int64_t startUs, int64_t durationUs, bool stamped, int64_t arrivalUs)
{
    m_endUs = startUs + durationUs;
    m_stampedEndUs = stamped ? m_endUs : noTime;
    const int64_t sinceUs = m_lastArrivalUs != noTime ? arrivalUs - m_lastArrivalUs : 0;
    // The pull's own reconnect aside.
    const int64_t reconnectUs = m_rebased ? m_reconnectUs : 0;
    const int64_t waitUs = std::max<int64_t>(0, sinceUs - m_lastDurationUs - reconnectUs);
    if (m_lastArrivalUs != noTime && waitUs >= m_wait.waitUs) {
        m_wait.waitUs = waitUs;
        m_wait.reconnected = m_wait.reconnected || m_rebased;
    }
    if (m_rebased) {
        m_lastReconnectWaitUs = waitUs;
        m_lastReconnectUs = reconnectUs;
        m_reconnectUs = 0;
    }
    m_lastDurationUs = durationUs;
    m_lastArrivalUs = arrivalUs;
}

PlayoutTimeline::Wait PlayoutTimeline::takeWait()
{
    const Wait wait = m_wait;
    m_wait = Wait();
    return wait;
}
