#include "vrek/media/audio/timescaler.h"

#include "vrek/media/audio/audioringbuffer.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>

static_assert(TimeScaler::lookAheadUs == 2 * 1000000 / SONIC_MIN_PITCH, "the look-ahead is libsonic's");

TimeScaler::TimeScaler(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_sonic(sonicCreateStream(sampleRate, 1))
    , m_feed(size_t(sampleRate / 4))
{ }

TimeScaler::~TimeScaler()
{
    if (m_sonic)
        sonicDestroyStream(m_sonic);
}

void TimeScaler::setSpeed(double speed)
{
    if (speed == m_speed)
        return;
    m_speed = speed;
    sonicSetSpeed(m_sonic, float(speed));
    if (speed == 1.0) {
        sonicWriteShortToStream(m_sonic, m_feed.data(), 0);
        m_held = sonicSamplesAvailable(m_sonic);
    }
}

void TimeScaler::feed(AudioRingBuffer &ring, int count)
{
    if (count <= 0)
        return;
    if (int(m_feed.size()) < count)
        m_feed.resize(size_t(count));
    const int got = ring.read(reinterpret_cast<uint8_t *>(m_feed.data()), count * 2) / 2;
    sonicWriteShortToStream(m_sonic, m_feed.data(), got);
    m_held += got;
    // At its own pace it passes everything through at once: what it holds is what it gives, exactly.
    if (m_speed == 1.0)
        m_held = sonicSamplesAvailable(m_sonic);
}

int TimeScaler::read(int16_t *out, int count)
{
    if (count <= 0)
        return 0;
    const int got = sonicReadShortFromStream(m_sonic, out, count);
    m_held = std::max(0.0, m_held - got * m_speed);
    m_scaledUs += double(got) * (m_speed - 1.0) * 1000000 / m_sampleRate;
    return got;
}

int TimeScaler::play(AudioRingBuffer &ring, int16_t *out, int count)
{
    int given = read(out, count);
    while (given < count) {
        const int left = ring.stored() / 2;
        if (left == 0)
            break;
        const int need = count - given;
        // As much as the block needs at this speed; at another than 1 it takes what it must have in hand first.
        feed(ring, std::min(left, std::max(need, int(std::ceil(need * m_speed)))));
        const int got = read(out + given, need);
        if (got == 0 && m_speed == 1.0)
            break;
        given += got;
    }
    return given;
}

void TimeScaler::drain(std::vector<int16_t> *out)
{
    setSpeed(1.0);
    const size_t at = out->size();
    out->resize(at + size_t(sonicSamplesAvailable(m_sonic)));
    const int got = sonicReadShortFromStream(m_sonic, out->data() + at, int(out->size() - at));
    out->resize(at + size_t(std::max(0, got)));
    m_held = 0;
}

void TimeScaler::reset()
{
    sonicFlushStream(m_sonic);
    while (sonicReadShortFromStream(m_sonic, m_feed.data(), int(m_feed.size())) > 0) { }
    setSpeed(1.0);
    m_held = 0;
}
