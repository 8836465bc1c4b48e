#include "vrek/media/audio/playoutdecision.h"

#include "vrek/media/audio/arrivaljitter.h"

#include <algorithm>
#include <cmath>

PlayoutDecision::PlayoutDecision(int64_t weighOverUs, int64_t blockUs)
    : m_weighOverUs(weighOverUs)
    , m_target(floorUs(blockUs))
{ }

int64_t PlayoutDecision::dryUs(int64_t nowUs) const
{
    return m_state == Filling && m_dryFromUs != INT64_MIN ? nowUs - m_dryFromUs : 0;
}

void PlayoutDecision::ranDry(int64_t nowUs)
{
    m_speed = 1.0;
    if (m_state == Idle || m_state == Filling)
        return;
    // It played, and ran dry now.
    m_dryFromUs = nowUs;
    m_state = Filling;
}

PlayoutDecision::Decision PlayoutDecision::at(double speed)
{
    Decision decision;
    decision.speed = speed;
    decision.operation = speed > 1.0 ? Faster : speed < 1.0 ? Slower : Play;
    return decision;
}

void PlayoutDecision::weighPace(const Situation &s)
{
    if (m_paceFromUs == INT64_MIN || s.nowUs < m_paceFromUs) {
        m_paceFromUs = s.nowUs;
        m_paceTakenUs = 0;
    } else if (s.nowUs - m_paceFromUs >= paceWindowUs && m_paceTakenUs > 0) {
        // A device that stood still for long (a machine asleep) says nothing of its pace.
        if (s.nowUs - m_paceFromUs <= 2 * paceWindowUs)
            m_pace = std::min(std::max(double(s.nowUs - m_paceFromUs) / double(m_paceTakenUs), leastSpeed), mostSpeed);
        m_paceFromUs = s.nowUs;
        m_paceTakenUs = 0;
    }
    m_paceTakenUs += s.blockUs;
}

double PlayoutDecision::paced(double speed) const
{
    // A device that takes its sound slower than the clock (one that plays into a file, a driver held up) would
    // otherwise leave it ever further behind, however much faster it plays to give that back. The pace is weighed
    // over seconds and lags a device that changed its: it only ever hastens what gives back and slows what builds,
    // so that it never runs dry what is short, nor builds on what is long.
    const double pace = std::fabs(m_pace - 1.0) > leastScale ? m_pace : 1.0;
    double paced = speed * pace;
    if (speed > 1.0 || (speed == 1.0 && pace > 1.0))
        paced = std::max(paced, speed);
    else
        paced = std::min(paced, speed);
    return std::min(std::max(paced, leastSpeed), mostSpeed);
}

PlayoutDecision::Decision PlayoutDecision::decide(const Situation &s)
{
    m_waitUs = std::max(m_waitUs, s.waitUs);
    m_reconnected = m_reconnected || s.reconnected;
    weighPace(s);
    if (!s.started)
        return Decision();
    if (m_state == Idle)
        m_state = Filling;
    Decision decision;
    if (m_state == Filling) {
        decision = resume(s);
        if (m_state == Filling)
            return decision;
    } else {
        // A stall's reserve is kept from here on: what came with it is no surplus.
        m_target.waited(s.nowUs, m_waitUs, m_reconnected);
        m_waitUs = 0;
        m_reconnected = false;
        if (m_state == Concealing) {
            // The stretch plays to its end; fresh sound then takes over within the block, at the speed it would
            // play at. Too little of it, and the stretch ends the sound.
            decision.operation = Conceal;
            if (s.stretchUs < s.blockUs && s.inHandUs >= s.blockUs - s.stretchUs + lowUs) {
                decision = choose(s);
                if (decision.operation == Conceal)
                    decision = at(1.0);
                decision.operation = Merge;
            }
        } else {
            Situation after = s;
            // Back from a stall kept in which the pull connected again, what the sender made while it connected may
            // come too, in a burst after it plays: what of it stands beyond the reserve by more than the staleness
            // age is caught up as a gone sender's is. (Without a reconnect the wait is the sender's whole hold, and
            // what comes beyond the reserve is given back gently.)
            if (m_state == Playing && m_stallBackFromUs != INT64_MIN && s.nowUs - m_stallBackFromUs < backlogUs
                && s.delayUs - m_target.targetUs() > staleAgeUs)
                m_state = CatchingUp;
            if (m_state == CatchingUp) {
                // The rest of what came back late may still come in: what is too late goes too.
                decision.staleUs = staleOf(s);
                after.delayUs -= decision.staleUs;
                after.inHandUs -= decision.staleUs;
            }
            const int64_t staleUs = decision.staleUs;
            decision = choose(after);
            decision.staleUs = staleUs;
        }
        follow(decision);
    }
    m_target.update(s.nowUs, s.arrivalsUs, s.recurring, pictureLagOf(s));
    return decision;
}

int64_t PlayoutDecision::pictureLagOf(const Situation &s)
{
    if (m_backlogFromUs != INT64_MIN && s.nowUs - m_backlogFromUs < backlogUs)
        return std::min(s.pictureLagUs, m_steadyLagUs);
    m_steadyLagUs = s.pictureLagUs;
    return s.pictureLagUs;
}

PlayoutDecision::Decision PlayoutDecision::resume(const Situation &s)
{
    if (s.inHandUs < s.blockUs)
        return Decision();
    // A source that ran dry plays again only once it is as far behind as its arrivals ask: the wait is in a gap
    // that is there anyway, where building the reserve later would make another. A stall's reserve is built by
    // playing slower instead: waiting for it would make a hole as long as the stall out of any short one.
    // Back from a sender gone longer than a stall: its backlog's pictures may come behind its sound.
    if (m_waitUs > PlayoutTarget::stallMostUs
        && (m_backlogFromUs == INT64_MIN || s.nowUs - m_backlogFromUs >= backlogUs))
        m_backlogFromUs = s.nowUs;
    const int64_t asked = m_target.raise(s.arrivalsUs, s.recurring, pictureLagOf(s));
    // Dry for longer than its arrivals ask it to keep, it met a stall, not a bunch: the sound it missed is gone,
    // and waiting for the whole reserve would only lengthen the hole. It plays once the time-scaler has what it
    // needs, and builds the reserve (the stall's own among it) by playing slower.
    const bool stalled = dryUs(s.nowUs) > asked && s.inHandUs >= TimeScaler::lookAheadUs + s.blockUs + scaleMarginUs;
    if (!stalled && s.delayUs < asked - s.blockUs / 2)
        return Decision();
    // A stall's reserve is kept from here on: what came with it is not the stale part. A sender that stopped for
    // longer than any stall kept sent what it had meanwhile, or the pull connecting again lost it: what came back
    // too late to be worth hearing goes, and the rest is caught up at once. What it sent comes in a burst, oldest
    // first: it waits for the burst (for a moment at most), so that the oldest is not what is heard first.
    const bool gone = m_waitUs > PlayoutTarget::stallMostUs;
    if (gone && s.nowUs - (m_burstFromUs == INT64_MIN ? s.nowUs : m_burstFromUs) < ArrivalJitter::momentUs) {
        // What is in hand grew by more than twice the clock over the last window: the burst is still coming in.
        if (m_burstFromUs == INT64_MIN) {
            m_burstFromUs = m_burstMarkUs = s.nowUs;
            m_burstMarkInHandUs = s.inHandUs;
            return Decision();
        }
        if (s.nowUs - m_burstMarkUs < burstWindowUs)
            return Decision();
        const bool bursting = s.inHandUs - m_burstMarkInHandUs > 2 * (s.nowUs - m_burstMarkUs);
        m_burstMarkUs = s.nowUs;
        m_burstMarkInHandUs = s.inHandUs;
        if (bursting)
            return Decision();
    }
    m_burstFromUs = INT64_MIN;
    // The pull connected again in a stall kept: the wait, and so its reserve, leaves out what that took.
    const bool reconnectedStall = m_waitUs > PlayoutTarget::stallLeastUs && m_reconnected;
    m_target.waited(s.nowUs, m_waitUs, m_reconnected);
    m_waitUs = 0;
    m_reconnected = false;
    const int64_t stale = gone ? staleOf(s) : 0;
    Situation after = s;
    after.delayUs -= stale;
    after.inHandUs -= stale;
    m_offUs = double(offOf(after));
    m_state = gone ? CatchingUp : Playing;
    if (reconnectedStall && !gone)
        m_stallBackFromUs = s.nowUs;
    Decision decision = choose(after);
    follow(decision);
    decision.resumed = true;
    decision.staleUs = stale;
    return decision;
}

int64_t PlayoutDecision::staleOf(const Situation &s) const
{
    // Never so much that what is left would not last the block.
    return std::max<int64_t>(0, std::min(s.delayUs - m_target.targetUs() - staleAgeUs, s.inHandUs - s.blockUs - lowUs));
}

int64_t PlayoutDecision::offOf(const Situation &s) const
{
    // Short of what it keeps, or of its floor in hand, whichever is shorter. Beyond what it keeps only while it also
    // holds half of that in hand: sound that comes later than ever leaves it far behind with little in hand, and
    // playing faster then would only run it dry.
    int64_t off = s.delayUs - m_target.targetUs();
    if (off > 0)
        off = std::min(off, s.inHandUs - m_target.targetUs() / 2);
    return std::min(off, s.inHandUs - m_target.floorUs());
}

PlayoutDecision::Decision PlayoutDecision::choose(const Situation &s)
{
    Decision decision;
    const double weight = m_weighOverUs > 0 ? std::min(1.0, double(s.blockUs) / double(m_weighOverUs)) : 1.0;
    const int64_t off = offOf(s);
    m_offUs += (double(off) - m_offUs) * weight;
    // What is in hand would not last the block and a little more: it is stretched out now, and ends softly.
    if (s.inHandUs < s.blockUs + lowUs) {
        decision.operation = Conceal;
        return decision;
    }
    // The time-scaler holds its look-ahead back: it plays other than as the sound comes only with that in hand, and
    // starts to only with a margin more, so that it does not start and stop block by block.
    const int64_t need = TimeScaler::lookAheadUs + s.blockUs + (m_speed == 1.0 ? scaleMarginUs : 0);
    if (s.inHandUs < need) {
        // Far short with too little in hand to play slower: what is in hand is stretched now.
        decision.operation = m_offUs < -double(concealFromUs) ? Conceal : Play;
        return decision;
    }
    if (m_state == CatchingUp) {
        if (off > slackUs)
            return at(paced(mostSpeed));
        m_state = Playing;
    }
    // Once scaling, it goes on until it is well within the slack, so that it does not start and stop at its edge.
    const double slack = double(m_speed == 1.0 ? slackUs : slackUs / 2);
    const double share = std::max(leastScale, std::fabs(m_offUs) / double(scaleHorizonUs));
    double speed = 1.0;
    if (m_offUs > slack)
        speed = std::min(mostSpeed, 1.0 + share);
    else if (m_offUs < -slack)
        speed = std::max(leastSpeed, 1.0 - share);
    return at(paced(speed));
}

void PlayoutDecision::follow(const Decision &decision)
{
    m_speed = decision.operation == Conceal ? 1.0 : decision.speed;
    if (decision.operation == Conceal)
        m_state = Concealing;
    else if (m_state != CatchingUp)
        m_state = Playing;
}
