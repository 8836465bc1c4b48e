#include "vrek/media/audio/audioplayout.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>

namespace {
void fade(int16_t *samples, int count, bool in)
{
    for (int i = 0; i < count; ++i) {
        const double share = double(in ? i + 1 : count - i) / (count + 1);
        samples[i] = int16_t(std::lround(samples[i] * share));
    }
}
} // namespace

AudioPlayout::AudioPlayout(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_ring(ringMs * sampleRate / 1000 * 2)
    , m_sonic(sonicCreateStream(sampleRate, 1))
    , m_feed(size_t(sampleRate / 4))
{
    m_bridge.reserve(size_t(sampleRate / 2));
    m_tail.reserve(size_t(sampleRate / 4));
}

AudioPlayout::~AudioPlayout()
{
    if (m_sonic)
        sonicDestroyStream(m_sonic);
}

int AudioPlayout::bufferedBytes() const
{
    return m_ring.stored() + 2 * int(std::lround(m_scalerHeld));
}

int64_t AudioPlayout::playingUs() const
{
    return m_streamEndUs - samplesToUs(ringSamples() + m_scalerHeld);
}

int64_t AudioPlayout::delayUs(int64_t clockUs) const
{
    return clockUs - playingUs() - m_arrivals.earliestUs();
}

int AudioPlayout::write(const uint8_t *data, int length, int64_t startUs, int64_t arrivalUs)
{
    length = length / 2 * 2;
    if (length <= 0 || !m_sonic)
        return 0;
    const bool stamped = startUs != noTime;
    bool rebased = false;
    if (stamped && m_rebase) {
        m_rebase = false;
        if (m_streamEndUs != noTime) {
            m_offsetUs = m_streamEndUs - startUs;
            rebased = true;
        }
    }
    if (stamped)
        startUs += m_offsetUs;
    if (!stamped)
        startUs = m_streamEndUs != noTime ? m_streamEndUs : 0;
    if (length > m_ring.freeSpace()) {
        // A burst beyond the ring: what came first is the stalest; keep the newest.
        const int keep = std::min(usToSamples(m_decision.targetUs()) * 2, m_ring.stored());
        cut(m_ring.stored() - keep);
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
    m_streamEndUs = startUs + samplesToUs(kept / 2);
    m_endUs = stamped ? m_streamEndUs : noTime;
    // What was lost while it reconnected is gone: from here on its sound is as late as before the break.
    if (rebased)
        m_arrivals.rebase(arrivalUs, startUs);
    m_arrivals.arrived(arrivalUs, startUs);
    if (m_lastArrivalUs != noTime)
        m_waitUs = std::max(m_waitUs, arrivalUs - m_lastArrivalUs);
    m_waitReconnected = m_waitReconnected || rebased;
    m_lastArrivalUs = arrivalUs;
    return kept;
}

void AudioPlayout::cut(int count)
{
    const int bytesPerMs = m_sampleRate / 1000 * 2;
    const int length = m_ring.matchedCut(count, cutSearchMs * bytesPerMs, cutFadeMs * bytesPerMs);
    m_dropped += m_ring.skip(length, cutFadeMs * bytesPerMs);
}

void AudioPlayout::setSpeed(double speed)
{
    if (speed == m_speed)
        return;
    m_speed = speed;
    sonicSetSpeed(m_sonic, float(speed));
    if (speed == 1.0) {
        // Back at its own pace, what the time-scaler held back for its look-ahead goes through as it is.
        sonicWriteShortToStream(m_sonic, m_feed.data(), 0);
        m_scalerHeld = sonicSamplesAvailable(m_sonic);
    }
}

void AudioPlayout::resetScaler()
{
    // Only once it gave all it had; what a rounding left in it is stale by now.
    sonicFlushStream(m_sonic);
    while (sonicReadShortFromStream(m_sonic, m_feed.data(), int(m_feed.size())) > 0) { }
    setSpeed(1.0);
    m_scalerHeld = 0;
    m_flushed = false;
    m_bridge.clear();
    m_bridgeAt = 0;
}

void AudioPlayout::feed(int samples)
{
    if (samples <= 0)
        return;
    if (int(m_feed.size()) < samples)
        m_feed.resize(size_t(samples));
    const int got = m_ring.read(reinterpret_cast<uint8_t *>(m_feed.data()), samples * 2) / 2;
    sonicWriteShortToStream(m_sonic, m_feed.data(), got);
    m_scalerHeld += got;
    // At speed 1 it passes everything through at once: what it holds is what it gives, exactly.
    if (m_speed == 1.0)
        m_scalerHeld = sonicSamplesAvailable(m_sonic);
}

int AudioPlayout::readScaled(int16_t *out, int count)
{
    if (count <= 0)
        return 0;
    if (m_flushed) {
        const int got = int(std::min(m_bridge.size() - m_bridgeAt, size_t(count)));
        std::copy_n(m_bridge.begin() + long(m_bridgeAt), got, out);
        m_bridgeAt += size_t(got);
        m_scalerHeld = m_bridgeAt < m_bridge.size() ? std::max(0.0, m_scalerHeld - got * bridgeSpeed) : 0.0;
        m_scaledUs += samplesToUs(got * (bridgeSpeed - 1.0));
        return got;
    }
    const int got = sonicReadShortFromStream(m_sonic, out, count);
    m_scalerHeld = std::max(0.0, m_scalerHeld - got * m_speed);
    m_scaledUs += samplesToUs(got * (m_speed - 1.0));
    return got;
}

void AudioPlayout::bridge(int samples)
{
    // All that is in hand, in order: what the time-scaler holds back, let through as it is, then what is left.
    setSpeed(1.0);
    feed(samples);
    m_tail.resize(size_t(sonicSamplesAvailable(m_sonic)));
    m_tail.resize(size_t(std::max(0, sonicReadShortFromStream(m_sonic, m_tail.data(), int(m_tail.size())))));
    const int tail = int(m_tail.size());
    m_bridge.clear();
    m_bridgeAt = 0;
    m_scalerHeld = tail;
    m_flushed = true;
    if (tail == 0)
        return;
    // Played slower by the time-scaler. It looks ahead of what it plays for the voice's period: past the end it
    // finds the same sound mirrored to and fro, not silence, so that what it makes of the end is still the voice.
    sonicSetSpeed(m_sonic, float(bridgeSpeed));
    sonicWriteShortToStream(m_sonic, m_tail.data(), tail);
    const int period = m_sampleRate / SONIC_MIN_PITCH;
    int padded = 0;
    for (int turn = 0; padded < 3 * period; ++turn) {
        const int length = std::min(tail, int(m_feed.size()));
        if (turn % 2 == 0)
            std::reverse_copy(m_tail.end() - length, m_tail.end(), m_feed.begin());
        else
            std::copy_n(m_tail.begin(), length, m_feed.begin());
        sonicWriteShortToStream(m_sonic, m_feed.data(), length);
        padded += length;
    }
    const int wanted = int(std::lround(tail / bridgeSpeed));
    m_bridge.resize(size_t(std::min(wanted, sonicSamplesAvailable(m_sonic))));
    m_bridge.resize(size_t(std::max(0, sonicReadShortFromStream(m_sonic, m_bridge.data(), int(m_bridge.size())))));
    sonicFlushStream(m_sonic);
    while (sonicReadShortFromStream(m_sonic, m_feed.data(), int(m_feed.size())) > 0) { }
    sonicSetSpeed(m_sonic, 1.0f);
    // Where it was cut off it may stand anywhere: it dies away instead.
    const int length = std::min(int(m_bridge.size()), fadeMs * m_sampleRate / 1000);
    fade(m_bridge.data() + m_bridge.size() - length, length, false);
}

PlayoutDecision::Decision AudioPlayout::decide(int64_t clockUs, int count)
{
    PlayoutDecision::Situation situation;
    situation.nowUs = clockUs;
    situation.blockUs = samplesToUs(count);
    situation.inHandUs = samplesToUs(ringSamples() + m_scalerHeld);
    situation.started = !m_arrivals.isEmpty();
    situation.delayUs = situation.started ? delayUs(clockUs) : 0;
    situation.arrivalsUs = m_arrivals.neededUs(&situation.recurring);
    situation.pictureLagUs = m_pictureLagUs;
    situation.speed = m_speed;
    situation.concealing = m_flushed;
    situation.dryUs = m_dryFromUs != noTime ? clockUs - m_dryFromUs : 0;
    situation.waitUs = m_waitUs;
    situation.reconnected = m_waitReconnected;
    m_waitUs = 0;
    m_waitReconnected = false;
    const PlayoutDecision::Decision decision = m_decision.decide(situation);
    if (decision.staleUs > 0)
        m_dropped += m_ring.skip(2 * std::max(0, std::min(usToSamples(decision.staleUs), ringSamples() - count)), 0);
    m_stretch = decision.operation == PlayoutDecision::Conceal && !m_flushed;
    if (decision.operation != PlayoutDecision::Wait && decision.operation != PlayoutDecision::Conceal)
        setSpeed(decision.speed);
    else if (decision.operation == PlayoutDecision::Conceal && !m_flushed)
        setSpeed(1.0);
    return decision;
}

int AudioPlayout::produce(int16_t *out, int count)
{
    const int fadeSamples = fadeMs * m_sampleRate / 1000;
    // At its own pace it leaves at least this in hand after the block, or stretches what is left now: should the
    // next block find nothing, the sound has then ended softly.
    const int lowSamples = 2 * fadeSamples;
    int given = readScaled(out, count);
    bool bridged = false;
    int fadeInFrom = -1;
    while (given < count) {
        const int left = ringSamples();
        const int need = count - given;
        if (m_flushed) {
            if (left == 0)
                break;
            // Sound came while the last was stretched: it goes on from there, coming in softly where that died away.
            m_flushed = false;
            fadeInFrom = given;
            continue;
        }
        if (m_stretch) {
            m_stretch = false;
            bridge(left);
            bridged = true;
            given += readScaled(out + given, need);
            continue;
        }
        if (m_speed != 1.0 && left > 0) {
            // As much as the block needs at this speed; the time-scaler takes what it must have in hand first.
            feed(std::min(left, std::max(need, int(std::ceil(need * m_speed)))));
            given += readScaled(out + given, need);
            continue;
        }
        if (m_speed == 1.0 && left >= need + lowSamples) {
            feed(need);
            given += readScaled(out + given, need);
            continue;
        }
        if (left > 0 || m_scalerHeld > 0) {
            // Short: what is left (and what the time-scaler holds back) is played slower, so that it lasts, ending
            // softly.
            bridge(left);
            bridged = true;
            given += readScaled(out + given, need);
            continue;
        }
        break;
    }
    if (bridged)
        ++m_bridged;
    if (fadeInFrom >= 0)
        fade(out + fadeInFrom, std::min(given - fadeInFrom, fadeSamples), true);
    if (given < count) {
        // It ran out: the sound fades rather than stops.
        const int length = std::min(given, fadeSamples);
        fade(out + given - length, length, false);
        resetScaler();
    }
    return given;
}

bool AudioPlayout::read(int16_t *out, int count, int64_t clockUs, int64_t *heardUs)
{
    std::fill(out, out + count, int16_t(0));
    const int64_t blockUs = samplesToUs(count);
    const PlayoutDecision::Decision decision = decide(clockUs, count);
    if (decision.resumed) {
        m_fadeIn = true;
        m_dryFromUs = noTime;
    }
    const int64_t front = m_endUs != noTime ? playingUs() : noTime;
    int given = 0;
    if (decision.operation != PlayoutDecision::Wait) {
        given = produce(out, count);
        if (given > 0 && m_fadeIn) {
            fade(out, std::min(given, fadeMs * m_sampleRate / 1000), true);
            m_fadeIn = false;
        }
    }
    if (given < count) {
        if (!m_decision.isWaiting())
            m_dryFromUs = clockUs; // it played, and ran dry now
        m_decision.ranDry();
        m_fadeIn = true;
        if (given > 0 || ringSamples() > 0 || m_streamEndUs != noTime) {
            ++m_starved;
            ++m_starvedRun;
        }
    } else {
        m_starvedRun = 0;
    }
    // Short for a moment, the sound heard stands where it stopped, and the pictures with it. Nothing in hand for
    // longer (a stall, drained, or muted): nothing is heard.
    const bool moment = m_starvedRun > 0 && m_starvedRun * blockUs <= int64_t(shortMomentMs) * 1000;
    *heardUs = (given > 0 || moment) && front != noTime ? front - m_offsetUs : noTime;
    return given > 0;
}
