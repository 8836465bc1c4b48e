#ifndef AUDIOPLAYER_H
#define AUDIOPLAYER_H

#include "vrek/media/audio/audioplayout.h"
#include "vrek/media/audio/outputdelayprobe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The program's one sound output. Every playing source writes signed 16-bit samples in the one output format
// (32 kHz mono, the echo canceller's own) into a ring of its own; SDL's audio thread mixes all of them every
// 10 ms and feeds the mix to the echo canceller as the far end. The device is opened by the first source and
// stays open for the life of the program.
class AudioPlayer
{
public:
    static constexpr int outputSampleRate = 32000;
    static constexpr int outputChannels = 1;
    static constexpr int bytesPerSample = 2;
    static constexpr int blockSamples = outputSampleRate / 100;
    // Of SDL's 128: several sources mixed at full volume would clip.
    static constexpr int mixVolume = 66;
    static constexpr int bytesPerMs = outputSampleRate / 1000 * outputChannels * bytesPerSample;
    static constexpr int blockMs = 1000 * blockSamples / outputSampleRate;
    // What each source keeps in hand and how it changes it: AudioPlayout's.
    static constexpr int targetLatencyMs = AudioPlayout::targetLatencyMs;
    static constexpr int maxTargetLatencyMs = AudioPlayout::maxTargetLatencyMs;
    static constexpr int ringBytes = AudioPlayout::ringMs * bytesPerMs;
    static constexpr int trimSlackMs = AudioPlayout::slackMs;
    static constexpr int trimWindowMs = AudioPlayout::keepWindowMs;
    // What the sound server is asked to hold of the output when nobody said otherwise (PULSE_LATENCY_MSEC): the
    // mixer still hands over one block at a time, but the server keeps this much queued and a busy machine that
    // holds the mixer up for a moment does not leave the speaker without sound. Its own default for the 10 ms the
    // device is opened with is that block and no more.
    static constexpr int serverLatencyMs = 60;
    // A time stamp that is not known.
    static constexpr int64_t noTime = INT64_MAX;

    static AudioPlayer *instance();

    // Starts SDL's audio part once for the process; true when it runs. Whoever needs it (the stream controllers,
    // the output itself) asks here: it stays up until the program ends, so that nothing that goes during a class
    // can shut the output down under the sources that play.
    static bool sdlAudioInitial();

    // Opens the device in the given format; true when it is open.
    bool globalRegiser(int sampleRate, int channels);
    // Makes (or replaces) the source's ring; opens the device in the output format when it is not open yet.
    // False when the device could not be opened: the source is registered all the same and heard once it is.
    // heardClock, when given, is told on the mixer's thread, every block, the time stamp (microseconds) of the
    // source's sound that is being heard (where it stopped, while it is short of a block for a moment), or noTime
    // when the source has had no whole block in hand for longer than that.
    bool regiser(const void *source, std::function<void(int64_t)> heardClock = {});
    // The same for a source that comes back (its pull reconnected to the same stream): one still registered keeps its
    // playout (what it has in hand, what it keeps, its clock), its sound going on from where it stopped; the heard
    // clock is replaced.
    bool reattach(const void *source, std::function<void(int64_t)> heardClock = {});
    // Before the first sound of a source that came back: its pull took reconnectUs of the wait to connect again.
    void setReconnectTime(const void *source, int64_t reconnectUs);
    void unregister(const void *source);
    // Bytes in the output format, stamped with the time (microseconds) of their first sample when it is known
    // (unstamped sound follows on from the last), that came from the input at cameUs (the steady clock in
    // microseconds; noTime: now). A source that would overflow its ring drops its oldest sound first, down to what
    // it keeps. Returns the bytes kept.
    int write(const void *source, const uint8_t *data, int length, int64_t startUs = noTime, int64_t cameUs = noTime);
    // How much later than its sound the source's pictures come (microseconds): its sound is held for them.
    void setPictureLag(const void *source, int64_t lagUs);
    bool isDeviceOpen() const;
    // How long after the mixer hands the device a block its first sample is heard: what the sound server holds of
    // the output when SDL plays through one (asked as it plays; typical, it swings with the server's bursts), else
    // what SDL holds (the buffer it opened).
    int64_t outputDelayUs() const;
    bool isRegistered(const void *source) const;
    int bufferedBytes(const void *source) const;
    // Bytes of the source's sound dropped to keep it live, since it was registered.
    int64_t droppedBytes(const void *source) const;
    // Blocks that held silence for want of the source's sound (wholly or in part), since it was registered.
    int starvedBlocks(const void *source) const;
    // Blocks whose sound was stretched to bridge a shortfall of it.
    int bridgedBlocks(const void *source) const;
    // Time given back by playing the source faster (above 0) or built by playing it slower (below 0), ms.
    int64_t scaledMs(const void *source) const;
    // The source's last reconnect: the wait before the sound that came after it, less what connecting again took
    // (false when the source is not registered).
    bool lastReconnect(const void *source, int64_t *waitUs, int64_t *reconnectUs) const;
    // How far behind its earliest sound the source is played now (what it keeps in hand against its sound coming
    // late, or its pictures), at least targetLatencyMs.
    int targetMs(const void *source) const;

    // For measurements: sees every mixed block (16-bit output samples) on the mixer's thread, under the player's
    // lock; it must be quick. An empty function removes it.
    void setMixObserver(std::function<void(const int16_t *samples, int count)> observer);
    // For tests and benches: takes the mixer's clock from the device, so that what happens block by block does not
    // hang on when the audio thread gets to run. While it is held the device plays silence and mixes nothing, and
    // mixBlocks() mixes on the caller's thread instead, through the same mixer under the same lock. The program
    // never holds it. Not from a mix observer or a heard clock.
    void holdDeviceClock(bool held);
    // Mixes count blocks as the device would take them, one after the other; false, mixing nothing, unless the
    // clock is held.
    bool mixBlocks(int count);

    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

private:
    AudioPlayer();
    ~AudioPlayer();

    static void mixCallback(void *userData, uint8_t *stream, int length);
    void mix(uint8_t *stream, int length);
    // The same for a block mixed now, with the first of its frames at the given count.
    int64_t blockDelayUs(int64_t firstFrame) const;
    void feedEchoCanceller(const uint8_t *stream, int length);
    // The sound server library's thread of the output at the mixer's priority.
    static void raiseServerThreads();

    struct Source
    {
        std::unique_ptr<AudioPlayout> playout;
        std::function<void(int64_t)> heardClock;
    };

    int64_t mixClockUs() const;
    // What the sources' playouts are driven by. Under m_mutex.
    int64_t playoutClockUs() const;

    mutable std::mutex m_mutex;
    std::map<const void *, Source> m_sources;
    std::function<void(const int16_t *, int)> m_mixObserver;
    bool m_deviceOpen = false;
    std::atomic<int64_t> m_deviceBufferUs { blockMs * 1000 };
    // Sample frames mixed for the device since it opened.
    std::atomic<int64_t> m_handedFrames { 0 };
    OutputDelayProbe m_delayProbe;
    bool m_clockHeld = false; // under m_mutex
    std::vector<int16_t> m_scratch;
    // Mixed samples not yet handed to the echo canceller as a whole block.
    std::vector<int16_t> m_pendingBlock;
};

#endif // AUDIOPLAYER_H
