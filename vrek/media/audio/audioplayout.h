#ifndef AUDIOPLAYOUT_H
#define AUDIOPLAYOUT_H

#include "vrek/media/audio/arrivaljitter.h"
#include "vrek/media/audio/audioringbuffer.h"
#include "vrek/media/audio/playoutbridge.h"
#include "vrek/media/audio/playoutdecision.h"
#include "vrek/media/audio/playoutedges.h"
#include "vrek/media/audio/playouttimeline.h"
#include "vrek/media/audio/timescaler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One source's sound between its decoder and the output's mixer, 16-bit mono. It keeps as much in hand as the
// source's arrivals ask (ArrivalJitter), or as its pictures need when they come later than its sound, and changes
// what it keeps by time-scaling the voice, not by cutting it: what to do with each block its decision says
// (PlayoutDecision), and it carries that out with its operations: the time-scaler, the bridge that stretches what
// is left over a shortfall, and the edges that fade and blend. The mixer drives it block by block on its own clock;
// no device, no lock of its own (the owner's lock guards it).
class AudioPlayout
{
public:
    static constexpr int64_t noTime = INT64_MAX;

    // What it keeps and how it changes it: its decision's (PlayoutDecision, PlayoutTarget), for the output's 10 ms
    // blocks.
    static constexpr int targetLatencyMs = int(PlayoutDecision::floorUs(10000) / 1000);
    static constexpr int maxTargetLatencyMs = int(PlayoutTarget::mostUs / 1000);
    static constexpr int staleAgeMs = int(PlayoutDecision::staleAgeUs / 1000);
    // The ring holds the most it keeps and a long bunch on top (a screen share's sound waits up to 1.7 s for its
    // pictures); a burst beyond it drops its oldest sound.
    static constexpr int ringMs = maxTargetLatencyMs + 1300;
    static constexpr int keepWindowMs = int(PlayoutTarget::windowUs / 1000);
    static constexpr int slackMs = int(PlayoutDecision::slackUs / 1000);
    static constexpr double mostSpeed = PlayoutDecision::mostSpeed;
    static constexpr double leastSpeed = PlayoutDecision::leastSpeed;
    static constexpr double bridgeSpeed = PlayoutBridge::speed;
    static constexpr int fadeMs = PlayoutEdges::fadeMs;
    // Splices (a burst beyond the ring, sound too late to be worth hearing) blend over this, placed within the last
    // part of what is to go where the sound goes on most like it was.
    static constexpr int cutFadeMs = 5;
    static constexpr int cutSearchMs = 10;

    explicit AudioPlayout(int sampleRate);

    // Sound stamped startUs (its first sample; noTime: it follows on from the last) came at the mixer's clock
    // arrivalUs. Returns the bytes kept.
    int write(const uint8_t *data, int length, int64_t startUs, int64_t arrivalUs);
    // The next count samples for the mixer, whose clock stands at clockUs for the first of them. False when none of
    // it is the source's sound (silence). heardUs: the stamp of the source's sound heard at the block's start; where
    // it waits with sound in hand, or stopped a moment ago, the stamp it goes on from; else noTime.
    bool read(int16_t *out, int count, int64_t clockUs, int64_t *heardUs);

    // The source's sound comes again after its pull connected again: what it has in hand, what it keeps and how its
    // sound arrived stay, and the next stamped sound goes on from where the last ended, whatever its new time line
    // (a server restarts the stamps for each new reader). Stamps heard are told in the new time line.
    void continueTimeline() { m_timeline.continueAfter(); }
    // ... and its pull took reconnectUs of the wait to connect again (told before that sound is written).
    void setReconnectTime(int64_t reconnectUs) { m_timeline.setReconnectTime(reconnectUs); }

    // While it waits to play with sound in hand: the stamp of the sound heard first once it plays (the pictures wait
    // for it from the moment it comes, not from the next block); else noTime.
    int64_t waitingHeardUs() const;

    // How much later than its sound the source's pictures come: the sound is held that much longer, so that the
    // pictures meet it.
    void setPictureLagUs(int64_t lagUs) { m_pictureLagUs = lagUs; }

    // Sound in hand, in bytes of the source's own (what the time-scaler and a bridge hold counted as the sound they
    // came from).
    int bufferedBytes() const;
    int64_t droppedBytes() const { return m_dropped; }
    // Blocks that held silence for want of sound (wholly or in part), since the start.
    int starvedBlocks() const { return m_starved; }
    // Blocks whose sound was stretched to bridge a shortfall.
    int bridgedBlocks() const { return m_bridged; }
    int targetMs() const { return int(m_decision.targetUs() / 1000); }
    // Time given back by playing faster (above 0) or built by playing slower (below 0), microseconds.
    int64_t scaledUs() const { return int64_t(m_scaler.scaledUs() + m_bridgedUs); }
    double speed() const { return m_scaler.speed(); }
    const PlayoutDecision &decision() const { return m_decision; }
    const PlayoutTimeline &timeline() const { return m_timeline; }

    AudioPlayout(const AudioPlayout &) = delete;
    AudioPlayout &operator=(const AudioPlayout &) = delete;

private:
    int64_t samplesToUs(double samples) const { return int64_t(samples * 1000000 / m_sampleRate); }
    int usToSamples(int64_t us) const { return int(us * m_sampleRate / 1000000); }
    int ringSamples() const { return m_ring.stored() / 2; }
    // The stamp of the sound that plays next, past what a bridge still stretches.
    int64_t playingUs() const;
    // The figures the decision weighs for the next count samples.
    PlayoutDecision::Situation situation(int64_t clockUs, int count);
    // Carries the decision out; returns the samples of sound given.
    int carryOut(const PlayoutDecision::Decision &decision, int16_t *out, int count);
    // Stretches all that is in hand into the bridge.
    void conceal();
    // Drops at most count bytes and at least least from the front of the ring, where the cut is least heard.
    void cut(int count, int least);

    const int m_sampleRate;
    AudioRingBuffer m_ring;
    TimeScaler m_scaler;
    PlayoutBridge m_bridge;
    PlayoutEdges m_edges;
    PlayoutTimeline m_timeline;
    PlayoutDecision m_decision;
    ArrivalJitter m_arrivals;
    int64_t m_pictureLagUs = 0;
    std::vector<int16_t> m_left;
    int64_t m_dropped = 0;
    int m_starved = 0;
    int m_bridged = 0;
    double m_bridgedUs = 0;
};

#endif // AUDIOPLAYOUT_H
