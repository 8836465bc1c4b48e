#include "vrek/media/audio/playoutedges.h"

#include <algorithm>
#include <cmath>

PlayoutEdges::PlayoutEdges(int sampleRate)
    : m_fadeSamples(fadeMs * sampleRate / 1000)
{ }

void PlayoutEdges::fadeIn(int16_t *samples, int count)
{
    for (int i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(samples[i] * double(i + 1) / (count + 1)));
}

void PlayoutEdges::fadeOut(int16_t *samples, int count)
{
    for (int i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(samples[i] * double(count - i) / (count + 1)));
}

bool PlayoutEdges::shape(int16_t *out, int given, int count)
{
    if (given > 0 && m_silent)
        fadeIn(out, std::min(given, m_fadeSamples));
    if (given < count) {
        const int length = std::min(given, m_fadeSamples);
        fadeOut(out + given - length, length);
        m_silent = true;
        return true;
    }
    m_silent = false;
    return false;
}
