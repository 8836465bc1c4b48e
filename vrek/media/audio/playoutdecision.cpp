#include "vrek/media/audio/playoutdecision.h"

#include <algorithm>
#include <cmath>

PlayoutDecision::PlayoutDecision(int64_t weighOverUs)
    : m_weighOverUs(weighOverUs)
{ }

PlayoutDecision::Decision PlayoutDecision::decide(const Situation &s)
{
    Decision decision;
    m_waitUs = std::max(m_waitUs, s.waitUs);
    m_reconnected = m_reconnected || s.reconnected;
    if (!s.started)
        return decision;
    if (m_waiting) {
        if (s.inHandUs < s.blockUs)
            return decision;
        // A source that ran dry plays again only once it is as far behind as its arrivals ask: the wait is in a gap
        // that is there anyway, where building the reserve later would make another. A stall's reserve is built by
        // playing slower instead: waiting for it would make a hole as long as the stall out of any short one.
        const int64_t asked = m_target.raise(s.arrivalsUs, s.recurring, s.pictureLagUs);
        // Dry for longer than its arrivals ask it to keep, it met a stall, not a bunch: the sound it missed is gone,
        // and waiting for the whole reserve would only lengthen the hole. It plays once the scaler has what it
        // needs, and builds the reserve (the stall's own among it) by playing slower.
        const bool stalled = s.dryUs > asked && s.inHandUs >= scalerNeedUs + s.blockUs + scaleMarginUs;
        if (!stalled && s.delayUs < asked - s.blockUs / 2)
            return decision;
        m_waiting = false;
        // A stall's reserve is kept from here on: what came with it is not the stale part.
        m_target.waited(s.nowUs, m_waitUs, m_reconnected);
        m_waitUs = 0;
        m_reconnected = false;
        const int64_t stale
            = std::max<int64_t>(0, std::min(s.delayUs - m_target.targetUs() - mostGivenBackUs, s.inHandUs - s.blockUs));
        Situation after = s;
        after.delayUs -= stale;
        after.inHandUs -= stale;
        m_offUs = double(offOf(after));
        decision = choose(after);
        decision.resumed = true;
        decision.staleUs = stale;
    } else {
        decision = choose(s);
    }
    m_target.waited(s.nowUs, m_waitUs, m_reconnected);
    m_waitUs = 0;
    m_reconnected = false;
    m_target.update(s.nowUs, s.arrivalsUs, s.recurring, s.pictureLagUs);
    return decision;
}

int64_t PlayoutDecision::offOf(const Situation &s) const
{
    // Short of what it keeps, or of what it must hold in hand, whichever is shorter. Beyond what it keeps only while
    // it also holds half of that in hand: sound that comes later than ever leaves it far behind with little in hand,
    // and playing faster then would only run it dry.
    int64_t off = s.delayUs - m_target.targetUs();
    if (off > 0)
        off = std::min(off, s.inHandUs - m_target.targetUs() / 2);
    off = std::min(off, s.inHandUs - leastInHandUs);
    return off;
}

PlayoutDecision::Decision PlayoutDecision::choose(const Situation &s)
{
    Decision decision;
    decision.operation = Play;
    if (s.concealing) {
        // What was left is being stretched out, at its own speed.
        decision.operation = Conceal;
        decision.speed = s.speed;
        return decision;
    }
    const double weight = m_weighOverUs > 0 ? std::min(1.0, double(s.blockUs) / double(m_weighOverUs)) : 1.0;
    const int64_t off = offOf(s);
    m_offUs += (double(off) - m_offUs) * weight;
    // The time-scaler holds its look-ahead back: it plays other than as the sound comes only with that in hand, and
    // starts to only with a margin more, so that it does not start and stop block by block.
    const int64_t need = scalerNeedUs + s.blockUs + (s.speed == 1.0 ? scaleMarginUs : 0);
    if (s.inHandUs < need) {
        if (m_offUs < -double(concealFromUs))
            decision.operation = Conceal;
        return decision;
    }
    // Once scaling, it goes on until it is well within the slack, so that it does not start and stop at its edge.
    const double slack = double(s.speed == 1.0 ? slackUs : slackUs / 2);
    const double share = std::max(leastScale, std::fabs(m_offUs) / double(scaleHorizonUs));
    if (m_offUs > slack) {
        decision.operation = Faster;
        decision.speed = std::min(mostSpeed, 1.0 + share);
    } else if (m_offUs < -slack) {
        decision.operation = Slower;
        decision.speed = std::max(leastSpeed, 1.0 - share);
    }
    return decision;
}
