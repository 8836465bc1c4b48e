#include "vrek/media/audio/playoutbridge.h"

#include "vrek/media/audio/playoutedges.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>

PlayoutBridge::PlayoutBridge(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_sonic(sonicCreateStream(sampleRate, 1))
{
    sonicSetSpeed(m_sonic, float(speed));
    m_samples.reserve(size_t(sampleRate / 2));
    m_pad.reserve(size_t(sampleRate / 4));
}

PlayoutBridge::~PlayoutBridge()
{
    if (m_sonic)
        sonicDestroyStream(m_sonic);
}

void PlayoutBridge::clear()
{
    m_samples.clear();
    m_at = 0;
}

void PlayoutBridge::make(const std::vector<int16_t> &left)
{
    const bool afterOne = !m_samples.empty() && !isActive();
    clear();
    const int tail = int(left.size());
    if (tail == 0 || !m_sonic)
        return;
    // libsonic only reads what it is given.
    sonicWriteShortToStream(m_sonic, const_cast<int16_t *>(left.data()), tail);
    // The time-scaler looks ahead of what it plays for the voice's period: past the end it finds the same sound
    // mirrored to and fro, not silence, so that what it makes of the end is still the voice.
    const int period = m_sampleRate / SONIC_MIN_PITCH;
    int padded = 0;
    for (int turn = 0; padded < 3 * period; ++turn) {
        const int length = std::min(tail, m_sampleRate / 4);
        m_pad.resize(size_t(length));
        if (turn % 2 == 0)
            std::reverse_copy(left.end() - length, left.end(), m_pad.begin());
        else
            std::copy_n(left.begin(), length, m_pad.begin());
        sonicWriteShortToStream(m_sonic, m_pad.data(), length);
        padded += length;
    }
    const int wanted = int(std::lround(tail / speed));
    m_samples.resize(size_t(std::min(wanted, sonicSamplesAvailable(m_sonic))));
    m_samples.resize(size_t(std::max(0, sonicReadShortFromStream(m_sonic, m_samples.data(), int(m_samples.size())))));
    // What the mirrored sound left in it is not this bridge's.
    sonicFlushStream(m_sonic);
    m_pad.resize(size_t(m_sampleRate / 10));
    while (sonicReadShortFromStream(m_sonic, m_pad.data(), int(m_pad.size())) > 0) { }
    // Where it was cut off it may stand anywhere: it dies away instead.
    const int length = std::min(int(m_samples.size()), PlayoutEdges::fadeMs * m_sampleRate / 1000);
    PlayoutEdges::fadeOut(m_samples.data() + m_samples.size() - length, length);
    if (afterOne)
        PlayoutEdges::fadeIn(m_samples.data(), length);
}

int PlayoutBridge::read(int16_t *out, int count)
{
    const int got = int(std::min(m_samples.size() - m_at, size_t(std::max(0, count))));
    std::copy_n(m_samples.begin() + long(m_at), got, out);
    m_at += size_t(got);
    return got;
}
