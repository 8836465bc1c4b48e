#ifndef PLAYOUTBRIDGE_H
#define PLAYOUTBRIDGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct sonicStreamStruct;

// What is left of a source's sound when it runs short, played slower by a time-scaler of its own so that it lasts
// (the voice drawn out, its pitch kept) and dying away at its end: a shortfall is heard as the voice lingering, not
// as a gap. Made at once from all that is in hand, then served before anything else until it is used up or fresh
// sound takes over.
class PlayoutBridge
{
public:
    // What is left is played this much slower.
    static constexpr double speed = 0.5;

    explicit PlayoutBridge(int sampleRate);
    ~PlayoutBridge();

    // Stretches the sound left (in order) into the bridge, replacing what was left of an earlier one; one that follows
    // another used up to its end (which died away) comes in softly.
    void make(const std::vector<int16_t> &left);
    bool isActive() const { return m_at < m_samples.size(); }
    // Gives at most count samples of what is left of it.
    int read(int16_t *out, int count);
    // What is left of it, counted as the sound it came from.
    double leftSourceSamples() const { return double(m_samples.size() - m_at) * speed; }
    void clear();

    PlayoutBridge(const PlayoutBridge &) = delete;
    PlayoutBridge &operator=(const PlayoutBridge &) = delete;

private:
    const int m_sampleRate;
    sonicStreamStruct *m_sonic = nullptr;
    std::vector<int16_t> m_samples;
    size_t m_at = 0;
    std::vector<int16_t> m_pad;
};

#endif // PLAYOUTBRIDGE_H
