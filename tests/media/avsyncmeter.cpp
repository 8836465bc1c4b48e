/*
 * Times beep onsets in the output's mix and flash onsets in shown pictures, and samples how much
 * sound a source holds buffered, all in milliseconds of the monotonic clock. The mixer's thread
 * reaches the meter through the observer set in the constructor and calls mixed; the owner's
 * thread calls pictureShown and sampleBuffered. One mutex guards the counters and lists, and each
 * accessor returns a copy taken under it. matches and bufferedMs then pick the beeps and levels
 * noted in a window, pairing each beep with its nearest flash.
 */
#include "tests/media/avsyncmeter.h"

#include "vrek/media/audio/audioplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

AvSyncMeter::AvSyncMeter(double beepSeconds)
    : m_periodMs(int64_t(std::lround(beepSeconds * 1000)))
{
    // The lambda holds this; the destructor sets an empty observer so the mixer stops calling into
    // a gone meter.
    AudioPlayer::instance()->setMixObserver([this](const int16_t *samples, int count) { mixed(samples, count); });
}

AvSyncMeter::~AvSyncMeter()
{
    AudioPlayer::instance()->setMixObserver({});
}

int64_t AvSyncMeter::nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are cut down to whole milliseconds, so 1.9999 ms counts as 1.
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double AvSyncMeter::median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For {1, 2, 3, 4} the index is 2, giving 3: the upper of the two middles.
    return values[values.size() / 2];
}

std::vector<AvSyncMeter::Match> AvSyncMeter::nearestMatches(
    const std::vector<int64_t> &beeps, const std::vector<int64_t> &others, int64_t periodMs, int64_t from, int64_t to)
{
    std::vector<Match> result;
    for (int64_t beep : beeps) {
        if (beep < from || beep >= to)
            continue;
        int64_t best = -1;
        for (int64_t other : others) {
            // Only events strictly closer than half a period count; on equal distances the one
            // earlier in others wins. With a period of 1000 and a beep at 5000, flashes at 4700
            // and 5400 are both within 500, and 4700 is taken.
            if (std::llabs(other - beep) < periodMs / 2
                && (best < 0 || std::llabs(other - beep) < std::llabs(best - beep)))
                best = other;
        }
        if (best >= 0)
            result.push_back({ beep, best });
    }
    return result;
}

std::vector<double> AvSyncMeter::nearestOffsets(
    const std::vector<int64_t> &beeps, const std::vector<int64_t> &others, int64_t periodMs, int64_t from, int64_t to)
{
    std::vector<double> result;
    for (const Match &match : nearestMatches(beeps, others, periodMs, from, to))
        result.push_back(double(match.flashMs - match.beepMs));
    return result;
}

void AvSyncMeter::mixed(const int16_t *samples, int count)
{
    if (count <= 0)
        return;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // The beep is a sine at an eighth of full scale, mixed at about half: some 2900 RMS; silence is 0.
    const bool beeping = std::sqrt(sum / count) > 500;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every mixed sample is counted, beeping or not.
    m_mixed += count;
    // A dip inside one beep (a cut, a block short) is not a new beep.
    const int64_t now = nowMs();
    // Only a rise from quiet to loud starts a beep, and only more than half a period after the
    // last one: with a period of 1000, a dip that ends 200 ms into a beep adds nothing.
    if (beeping && !m_beeping && (m_beeps.empty() || now - m_beeps.back() > m_periodMs / 2))
        m_beeps.push_back(now);
    m_beeping = beeping;
}

void AvSyncMeter::pictureShown(const QImage &image)
{
    if (image.isNull())
        return;
    // A few points across the picture: white everywhere in a flash, black otherwise.
    int sum = 0;
    int points = 0;
    for (int y = 1; y < 4; ++y) {
        for (int x = 1; x < 4; ++x) {
            // A 3 by 3 grid at the quarter points: on 640x480 that is x 160, 320, 480 and y 120,
            // 240, 360.
            sum += qGray(image.pixel(image.width() * x / 4, image.height() * y / 4));
            ++points;
        }
    }
    const bool flashing = sum / points > 128;
    // The time is read before taking the lock, so waiting on the mixer's thread does not push it
    // later.
    const int64_t now = nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (flashing && !m_flashing && (m_flashes.empty() || now - m_flashes.back() > m_periodMs / 2))
        m_flashes.push_back(now);
    m_flashing = flashing;
}

void AvSyncMeter::sampleBuffered(const void *source)
{
    // Asked of the player before the lock is taken, so the player is never called while this
    // meter's mutex is held.
    const int bytes = AudioPlayer::instance()->bufferedBytes(source);
    const int64_t now = nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_levels.push_back({ now, bytes });
}

int64_t AvSyncMeter::mixedSamples() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mixed;
}

std::vector<int64_t> AvSyncMeter::beeps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_beeps;
}

std::vector<int64_t> AvSyncMeter::flashes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flashes;
}

std::vector<AvSyncMeter::Level> AvSyncMeter::levels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_levels;
}

std::vector<AvSyncMeter::Match> AvSyncMeter::matches(int64_t fromMs, int64_t toMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nearestMatches(m_beeps, m_flashes, m_periodMs, fromMs, toMs);
}

std::vector<double> AvSyncMeter::bufferedMs(int64_t fromMs, int64_t toMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<double> result;
    for (const Level &level : m_levels) {
        if (level.atMs >= fromMs && level.atMs < toMs)
            result.push_back(double(level.bytes) / AudioPlayer::bytesPerMs);
    }
    return result;
}
