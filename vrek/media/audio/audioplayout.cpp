#include "vrek/media/audio/audioplayout.h"

#include <algorithm>
#include <cmath>

AudioPlayout::AudioPlayout(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_ring(ringMs * sampleRate / 1000 * 2)
    , m_scaler(sampleRate)
    , m_bridge(sampleRate)
    , m_edges(sampleRate)
    , m_decision(PlayoutDecision::weighUs, 10000)
{
    m_left.reserve(size_t(sampleRate / 4));
}

int AudioPlayout::bufferedBytes() const
{
    return m_ring.stored() + 2 * int(std::lround(m_scaler.heldSamples() + m_bridge.leftSourceSamples()));
}

int64_t AudioPlayout::playingUs() const
{
    return m_timeline.endUs() - samplesToUs(ringSamples() + m_scaler.heldSamples() + m_bridge.leftSourceSamples());
}

int AudioPlayout::write(const uint8_t *data, int length, int64_t startUs, int64_t arrivalUs)
{
    length = length / 2 * 2;
    if (length <= 0 || !m_scaler.isValid())
        return 0;
    const bool stamped = startUs != noTime;
    startUs = m_timeline.place(startUs);
    if (length > m_ring.freeSpace()) {
        // A burst beyond the ring: what came first is the stalest; keep the newest, no more than what it keeps (the
        // splice may fall a little sooner, where it is least heard).
        const int keep = std::min(usToSamples(m_decision.targetUs()) * 2, m_ring.stored());
        cut(m_ring.stored() - keep + cutSearchMs * m_sampleRate / 1000 * 2, m_ring.stored() - keep);
        if (length > m_ring.freeSpace()) {
            const int dropped = (length - m_ring.freeSpace() + 1) / 2 * 2;
            m_dropped += dropped;
            data += dropped;
            length -= dropped;
            startUs += samplesToUs(dropped / 2);
        }
    }
    const int kept = m_ring.write(data, length);
    if (kept <= 0)
        return 0;
    // What was lost while it reconnected is gone: from here on its sound is as late as before the break.
    if (m_timeline.rebased())
        m_arrivals.rebase(arrivalUs, startUs);
    m_arrivals.arrived(arrivalUs, startUs);
    m_timeline.kept(startUs, samplesToUs(kept / 2), stamped, arrivalUs);
    return kept;
}

int64_t AudioPlayout::waitingHeardUs() const
{
    const bool waiting = m_decision.state() == PlayoutDecision::Idle || m_decision.state() == PlayoutDecision::Filling;
    if (!waiting || ringSamples() == 0 || m_timeline.stampedEndUs() == noTime)
        return noTime;
    return playingUs() - m_timeline.offsetUs();
}

void AudioPlayout::cut(int count, int least)
{
    const int bytesPerMs = m_sampleRate / 1000 * 2;
    const int length
        = m_ring.matchedCut(count, std::min(cutSearchMs * bytesPerMs, count - least), cutFadeMs * bytesPerMs);
    m_dropped += m_ring.skip(length, cutFadeMs * bytesPerMs);
}

PlayoutDecision::Situation AudioPlayout::situation(int64_t clockUs, int count)
{
    PlayoutDecision::Situation s;
    s.nowUs = clockUs;
    s.blockUs = samplesToUs(count);
    s.inHandUs = samplesToUs(ringSamples() + m_scaler.heldSamples());
    s.stretchUs = samplesToUs(m_bridge.leftSourceSamples() / PlayoutBridge::speed);
    s.started = !m_arrivals.isEmpty();
    // Past what a bridge still stretches: the fresh sound is what plays next once it takes over.
    s.delayUs = s.started ? clockUs - (m_timeline.endUs() - s.inHandUs) - m_arrivals.earliestUs() : 0;
    s.arrivalsUs = m_arrivals.neededUs(&s.recurring);
    s.pictureLagUs = m_pictureLagUs;
    const PlayoutTimeline::Wait wait = m_timeline.takeWait();
    s.waitUs = wait.waitUs;
    s.reconnected = wait.reconnected;
    return s;
}

void AudioPlayout::conceal()
{
    // All that is in hand, in order: what the time-scaler holds back, let through as it is, then what is left.
    m_left.clear();
    m_scaler.drain(&m_left);
    const size_t at = m_left.size();
    m_left.resize(at + size_t(ringSamples()));
    m_ring.read(reinterpret_cast<uint8_t *>(m_left.data() + at), int(m_left.size() - at) * 2);
    m_bridge.make(m_left);
}

int AudioPlayout::carryOut(const PlayoutDecision::Decision &decision, int16_t *out, int count)
{
    switch (decision.operation) {
    case PlayoutDecision::Wait:
        return 0;
    case PlayoutDecision::Conceal: {
        if (!m_bridge.isActive())
            conceal();
        const int given = m_bridge.read(out, count);
        m_bridgedUs += double(samplesToUs(given)) * (PlayoutBridge::speed - 1.0);
        ++m_bridged;
        return given;
    }
    case PlayoutDecision::Merge: {
        // The rest of the stretch, which dies away, then the fresh sound coming in.
        const int stretched = m_bridge.read(out, count);
        m_bridgedUs += double(samplesToUs(stretched)) * (PlayoutBridge::speed - 1.0);
        m_bridge.clear();
        m_scaler.setSpeed(decision.speed);
        const int fresh = m_scaler.play(m_ring, out + stretched, count - stretched);
        PlayoutEdges::fadeIn(out + stretched, std::min(fresh, m_edges.fadeSamples()));
        ++m_bridged;
        return stretched + fresh;
    }
    case PlayoutDecision::Play:
    case PlayoutDecision::Faster:
    case PlayoutDecision::Slower:
        m_scaler.setSpeed(decision.speed);
        return m_scaler.play(m_ring, out, count);
    }
    return 0;
}

bool AudioPlayout::read(int16_t *out, int count, int64_t clockUs, int64_t *heardUs)
{
    std::fill(out, out + count, int16_t(0));
    const PlayoutDecision::Decision decision = m_decision.decide(situation(clockUs, count));
    if (decision.staleUs > 0) {
        const int bytes = 2 * std::max(0, std::min(usToSamples(decision.staleUs), ringSamples() - count));
        // At a gap's edge the sound comes in softly anyway; within the sound the splice is blended.
        if (m_edges.afterSilence())
            m_dropped += m_ring.skip(bytes, 0);
        else
            cut(bytes, bytes - cutSearchMs * m_sampleRate / 1000 * 2);
    }
    const int64_t front = m_timeline.stampedEndUs() != noTime ? playingUs() : noTime;
    const int given = carryOut(decision, out, count);
    if (m_edges.shape(out, given, count)) {
        // It ran out: the sound faded rather than stopped; what a rounding left in the time-scaler is stale by then.
        m_scaler.reset();
        m_bridge.clear();
        m_decision.ranDry(clockUs);
        if (given > 0 || ringSamples() > 0 || m_timeline.endUs() != noTime)
            ++m_starved;
    }
    // Waiting with sound in hand, what is heard next is where it goes on from, and the pictures wait for it; dry for
    // a moment, the sound heard stands where it stopped. Nothing in hand for longer (a stall, drained, or muted):
    // nothing is heard.
    const bool waiting = m_decision.state() == PlayoutDecision::Filling
        && (ringSamples() > 0 || m_decision.dryUs(clockUs) <= PlayoutDecision::shortMomentUs);
    *heardUs = (given > 0 || waiting) && front != noTime ? front - m_timeline.offsetUs() : noTime;

    return given > 0;
}
