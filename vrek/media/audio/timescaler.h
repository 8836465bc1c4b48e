#ifndef TIMESCALER_H
#define TIMESCALER_H

#include <cstdint>
#include <vector>

struct sonicStreamStruct;
class AudioRingBuffer;

// One source's voice played faster or slower without a change of pitch (libsonic), fed from the source's ring. At
// its own pace it passes what it is given through at once and untouched; at another it holds some of it back to
// look ahead for the voice's period. What it holds is counted as the sound it came from.
class TimeScaler
{
public:
    // What it must hold before it gives anything at a speed other than 1: two of the longest voice periods it looks
    // for.
    static constexpr int64_t lookAheadUs = 2 * 1000000 / 65;

    explicit TimeScaler(int sampleRate);
    ~TimeScaler();

    bool isValid() const { return m_sonic != nullptr; }
    double speed() const { return m_speed; }
    // Back at its own pace, what it held back for its look-ahead goes through as it is.
    void setSpeed(double speed);
    // Takes up to count samples from the front of the ring.
    void feed(AudioRingBuffer &ring, int count);
    // Gives at most count samples of what it has made.
    int read(int16_t *out, int count);
    // Plays count samples from the ring: as much as the block needs at this speed is fed first. Returns the samples
    // given.
    int play(AudioRingBuffer &ring, int16_t *out, int count);
    // What it holds, counted as the sound it came from.
    double heldSamples() const { return m_held; }
    // Everything it holds, as it is (at its own pace), appended to out; it then holds nothing.
    void drain(std::vector<int16_t> *out);
    // Forgets what it holds (it gave all it had; what a rounding left is stale by now), back at its own pace.
    void reset();
    // Time given back by playing faster (above 0) or built by playing slower (below 0), microseconds.
    double scaledUs() const { return m_scaledUs; }

    TimeScaler(const TimeScaler &) = delete;
    TimeScaler &operator=(const TimeScaler &) = delete;

private:
    const int m_sampleRate;
    sonicStreamStruct *m_sonic = nullptr;
    double m_speed = 1.0;
    double m_held = 0;
    double m_scaledUs = 0;
    std::vector<int16_t> m_feed;
};

#endif // TIMESCALER_H
