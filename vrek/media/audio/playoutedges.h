#ifndef PLAYOUTEDGES_H
#define PLAYOUTEDGES_H

#include <cstdint>

// The edges of one source's sound at the output: where it runs out it dies away, and where it comes again after
// silence (or after a bridge that died away) it comes in softly. Nothing starts or stops at once, which the ear hears
// as a click.
class PlayoutEdges
{
public:
    // Edges fade over this.
    static constexpr int fadeMs = 5;

    explicit PlayoutEdges(int sampleRate);

    static void fadeIn(int16_t *samples, int count);
    static void fadeOut(int16_t *samples, int count);
    int fadeSamples() const { return m_fadeSamples; }

    // The block given (its first given samples are sound): it comes in softly after silence, and it dies away when
    // it falls short of the block. True when it fell short (silence follows).
    bool shape(int16_t *out, int given, int count);
    bool afterSilence() const { return m_silent; }

private:
    const int m_fadeSamples;
    bool m_silent = true;
};

#endif // PLAYOUTEDGES_H
