#ifndef AUDIOPLAYOUT_H
#define AUDIOPLAYOUT_H

#include "vrek/media/audio/arrivaljitter.h"
#include "vrek/media/audio/audioringbuffer.h"
#include "vrek/media/audio/playoutdecision.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct sonicStreamStruct;

// One source's sound between its decoder and the output's mixer, 16-bit mono. It keeps as much in hand as the
// source's arrivals ask (ArrivalJitter), or as its pictures need when they come later than its sound, and changes
// what it keeps by time-scaling the voice (libsonic), not by cutting it: a little faster while it holds more than
// it needs, a little slower while it holds less, and a shortfall bridged by stretching the last sound. Where an
// edge cannot be avoided (the sound ran out, or comes back after a gap) it fades. The mixer drives it block by block
// on its own clock; no device, no lock of its own (the owner's lock guards it).
class AudioPlayout
{
public:
    static constexpr int64_t noTime = INT64_MAX;

    // What it keeps and how it changes it: its decision's (PlayoutDecision, PlayoutTarget).
    static constexpr int targetLatencyMs = int(PlayoutTarget::leastUs / 1000);
    static constexpr int maxTargetLatencyMs = int(PlayoutTarget::mostUs / 1000);
    static constexpr int mostGivenBackMs = int(PlayoutDecision::mostGivenBackUs / 1000);
    // The ring holds the most it keeps, what it gives back at speed and a bunch on top; a burst beyond it drops its
    // oldest sound.
    static constexpr int ringMs = maxTargetLatencyMs + mostGivenBackMs + 300;
    static constexpr int keepWindowMs = int(PlayoutTarget::windowUs / 1000);
    static constexpr int slackMs = int(PlayoutDecision::slackUs / 1000);
    static constexpr double mostSpeed = PlayoutDecision::mostSpeed;
    static constexpr double leastSpeed = PlayoutDecision::leastSpeed;
    // Short of sound for longer than this, nothing of it is heard (the pictures go on without it).
    static constexpr int shortMomentMs = 1200;
    // What is left when the sound runs short is played this much slower.
    static constexpr double bridgeSpeed = 0.5;
    // Edges that cannot be avoided fade over this.
    static constexpr int fadeMs = 5;
    // Splices (a burst beyond the ring) blend over this, placed within the last part of what is to go where the
    // sound goes on most like it was.
    static constexpr int cutFadeMs = 5;
    static constexpr int cutSearchMs = 10;

    explicit AudioPlayout(int sampleRate);
    ~AudioPlayout();

    // Sound stamped startUs (its first sample; noTime: it follows on from the last) came at the mixer's clock
    // arrivalUs. Returns the bytes kept.
    int write(const uint8_t *data, int length, int64_t startUs, int64_t arrivalUs);
    // The next count samples for the mixer, whose clock stands at clockUs for the first of them. False when none of
    // it is the source's sound (silence). heardUs: the stamp of the source's sound heard at the block's start; where
    // the source is short, where it stopped while that is a moment ago, else noTime.
    bool read(int16_t *out, int count, int64_t clockUs, int64_t *heardUs);

    // The source's sound comes again after its pull reconnected: what it has in hand, what it keeps and how its
    // sound arrived stay, and the next stamped sound goes on from where the last ended, whatever its new time line
    // (a server restarts the stamps for each new reader). Stamps heard are told in the new time line.
    void continueTimeline() { m_rebase = true; }

    // How much later than its sound the source's pictures come: the sound is held that much longer, so that the
    // pictures meet it.
    void setPictureLagUs(int64_t lagUs) { m_pictureLagUs = lagUs; }

    // Sound in hand, in bytes of the source's own (what the time-scaler holds counted as the sound it came from).
    int bufferedBytes() const;
    int64_t droppedBytes() const { return m_dropped; }
    // Blocks that held silence for want of sound (wholly or in part), since the start.
    int starvedBlocks() const { return m_starved; }
    // Blocks whose sound was stretched to bridge a shortfall.
    int bridgedBlocks() const { return m_bridged; }
    int targetMs() const { return int(m_decision.targetUs() / 1000); }
    // Time given back by playing faster (above 0) or built by playing slower (below 0), microseconds.
    int64_t scaledUs() const { return int64_t(m_scaledUs); }
    double speed() const { return m_speed; }

    AudioPlayout(const AudioPlayout &) = delete;
    AudioPlayout &operator=(const AudioPlayout &) = delete;

private:
    int64_t samplesToUs(double samples) const { return int64_t(samples * 1000000 / m_sampleRate); }
    int usToSamples(int64_t us) const { return int(us * m_sampleRate / 1000000); }
    int ringSamples() const { return m_ring.stored() / 2; }
    // The stamp of the sound that plays next.
    int64_t playingUs() const;
    // How far behind its earliest arrival the sound that plays next would be heard at clockUs.
    int64_t delayUs(int64_t clockUs) const;
    // Asks the decision what to do with the next count samples; sets the time-scaler's speed accordingly.
    PlayoutDecision::Decision decide(int64_t clockUs, int count);
    void setSpeed(double speed);
    // Fills out from the time-scaler, fed from the ring; stretches what is left when the ring runs dry. Returns the
    // samples of sound given.
    int produce(int16_t *out, int count);
    int readScaled(int16_t *out, int count);
    // Stretches what is left (samples of the ring, and what the time-scaler holds) into the bridge.
    void bridge(int samples);
    void feed(int samples);
    void resetScaler();
    // Drops about count bytes from the front of the ring, where the cut is least heard.
    void cut(int count);

    const int m_sampleRate;
    AudioRingBuffer m_ring;
    sonicStreamStruct *m_sonic = nullptr;
    double m_speed = 1.0;
    PlayoutDecision m_decision;
    // Far short of what it keeps with too little in hand to play slower: what is in hand is stretched now.
    bool m_stretch = false;
    // What the time-scaler holds, counted as the input it came from.
    double m_scalerHeld = 0;
    // What was left, stretched (the time-scaler then holds nothing), its end faded out; served before anything else.
    bool m_flushed = false;
    std::vector<int16_t> m_bridge;
    size_t m_bridgeAt = 0;
    // What was in hand when the bridge was made.
    std::vector<int16_t> m_tail;
    std::vector<int16_t> m_feed;
    // The stamp just after the newest sample in the ring; the same on the source's own time line, made up where
    // the sound is not stamped.
    int64_t m_endUs = noTime;
    int64_t m_streamEndUs = noTime;
    ArrivalJitter m_arrivals;
    // The mixer's clock at the last arrival, the longest wait between two since the last block, and whether the pull
    // connected again in one.
    int64_t m_lastArrivalUs = noTime;
    int64_t m_waitUs = 0;
    bool m_waitReconnected = false;
    int64_t m_pictureLagUs = 0;
    bool m_fadeIn = false;
    // Since when it has been dry (noTime: it plays, or never did).
    int64_t m_dryFromUs = noTime;
    // Added to the source's stamps: its time line before a reconnect, continued.
    int64_t m_offsetUs = 0;
    bool m_rebase = false;
    int m_starvedRun = 0;
    int64_t m_dropped = 0;
    int m_starved = 0;
    int m_bridged = 0;
    double m_scaledUs = 0;
};

#endif // AUDIOPLAYOUT_H
