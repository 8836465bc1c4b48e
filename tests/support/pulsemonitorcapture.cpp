/*
 * Records the monitor of a named PulseAudio sink on a threaded mainloop and turns its samples into
 * timed events: beep onsets judged per 5 ms unit, 10 ms blocks with the silent ones noted, and
 * sound endings with a fade ratio. start() connects a context and a record stream, polling each
 * state under the loop lock; read() then runs on the mainloop's thread through readCallback and
 * appends to vectors guarded by m_mutex. The query methods take the same mutex from the caller's
 * thread and count within half-open [fromMs, toMs) windows. Times are CLOCK_MONOTONIC milliseconds
 * shifted by the stream latency to when each sample was played.
 */
#include "tests/support/pulsemonitorcapture.h"

#include <pulse/pulseaudio.h>

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {
// The sample time of sample i in a fragment is its first sample's time plus i * 1000000 /
// sampleRate microseconds.
constexpr int sampleRate = 32000;
// Judged 5 ms at a time; the beeps of the rig's publishers are some 2900 RMS after the mix, silence 0.
constexpr int unitSamples = sampleRate / 200;
// A unit whose RMS is above this is loud; a beep is recorded where a quiet unit gives way to a
// loud one.
constexpr double loudRms = 500;
// A 10 ms block below this is silent: a played stream's quietest sound (the rig's hum) is some 150 after the mix.
constexpr double silentRms = 20;
// Two 5 ms units make one 10 ms block of 320 samples.
constexpr int unitsPerBlock = 2;
// A stretch of this many samples no louder than quietSample after sound is where the sound ended; it counts when
// the sound before it was at least loudEnoughForEnding.
constexpr int quietSample = 8;
// 160 samples, that is 5 ms of quiet.
constexpr int endingQuietSamples = sampleRate / 200;
constexpr double loudEnoughForEnding = 100;
// A run of minutes at most.
constexpr size_t mostBlocks = 100 * 3600;

// CLOCK_MONOTONIC in microseconds, unaffected by changes to the wall clock.
int64_t monotonicUs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
} // namespace

PulseMonitorCapture::PulseMonitorCapture(const QString &sinkName, int minimumGapMs)
    : m_sinkName(sinkName)
    , m_minimumGapMs(minimumGapMs)
{ }

PulseMonitorCapture::~PulseMonitorCapture()
{
    stop();
}

bool PulseMonitorCapture::start(int timeoutMs)
{
    // Restarting frees any earlier loop, context and stream first.
    stop();
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "monitor capture");
    // NOAUTOSPAWN keeps a missing server from being started; the null server name takes the
    // default, which honours PULSE_SERVER.
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(m_loop) < 0) {
        stop();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    // ready() returns 1 when done, 0 to keep waiting and -1 on failure; it runs under the loop
    // lock because the mainloop thread changes the states. Both waits share one deadline.
    auto waitFor = [&](auto ready) {
        for (;;) {
            pa_threaded_mainloop_lock(m_loop);
            const int state = ready();
            pa_threaded_mainloop_unlock(m_loop);
            if (state != 0)
                return state > 0;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
    };
    if (!waitFor([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
        })) {
        stop();
        return false;
    }
    pa_sample_spec spec { PA_SAMPLE_S16LE, sampleRate, 1 };
    pa_buffer_attr attributes;
    // Every field set to all ones means the server's default; only fragsize is then set, to one
    // unit of 160 two-byte samples.
    std::memset(&attributes, 0xff, sizeof(attributes));
    attributes.fragsize = unitSamples * 2;
    // Stream calls are made under the lock so they do not race with the mainloop thread.
    pa_threaded_mainloop_lock(m_loop);
    m_stream = pa_stream_new(m_context, "monitor", &spec, nullptr);
    bool connected = false;
    if (m_stream) {
        pa_stream_set_read_callback(m_stream, &PulseMonitorCapture::readCallback, this);
        // A sink's monitor source is named "<sink>.monitor".
        const QByteArray monitor = (m_sinkName + ".monitor").toUtf8();
        connected = pa_stream_connect_record(m_stream, monitor.constData(), &attributes,
                        pa_stream_flags_t(
                            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE))
            == 0;
    }
    pa_threaded_mainloop_unlock(m_loop);
    if (!connected || !waitFor([this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
        })) {
        stop();
        return false;
    }
    return true;
}

void PulseMonitorCapture::stop()
{
    // The loop thread is stopped first so no callback runs while the stream and context are freed.
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

void PulseMonitorCapture::readCallback(pa_stream *stream, size_t, void *userData)
{
    // userData is the this registered with pa_stream_set_read_callback.
    static_cast<PulseMonitorCapture *>(userData)->read(stream);
}

void PulseMonitorCapture::read(pa_stream *stream)
{
    const void *data = nullptr;
    size_t bytes = 0;
    // Every readable fragment is handled in one callback.
    while (pa_stream_readable_size(stream) > 0) {
        // Data null with a nonzero size is a hole in the stream: it is dropped without being
        // counted.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // The sample at the read position was played latency ago; a monitor reads ahead of the playing, which
        // the server says as a negative latency.
        const int64_t now = monotonicUs();
        pa_usec_t latency = 0;
        int negative = 0;
        int64_t firstPlayedUs = now;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0)
            firstPlayedUs = negative ? now + int64_t(latency) : now - int64_t(latency);
        if (data) {
            // Units run across fragments: the time of a unit is that of its first sample.
            const auto *samples = static_cast<const int16_t *>(data);
            const size_t count = bytes / 2;
            for (size_t i = 0; i < count; ++i) {
                // Every sample is fed to the ending detector before the unit arithmetic.
                noteEnding(samples[i], firstPlayedUs + int64_t(i) * 1000000 / sampleRate);
                if (m_unitCount == 0)
                    m_unitStartUs = firstPlayedUs + int64_t(i) * 1000000 / sampleRate;
                m_unitSum += double(samples[i]) * samples[i];
                if (++m_unitCount < unitSamples)
                    continue;
                // For example 160 samples at about 2900 give an RMS of 2900, above 500, so the
                // unit is loud.
                const bool loud = std::sqrt(m_unitSum / unitSamples) > loudRms;
                if (loud && !m_loud) {
                    const int64_t atMs = m_unitStartUs / 1000;
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // A rising edge within m_minimumGapMs of the last beep is taken as the same
                    // beep.
                    if (m_beeps.empty() || atMs - m_beeps.back() > m_minimumGapMs)
                        m_beeps.push_back(atMs);
                }
                m_loud = loud;
                if (m_blockUnits == 0)
                    m_blockStartMs = m_unitStartUs / 1000;
                m_blockSum += m_unitSum;
                if (++m_blockUnits == unitsPerBlock) {
                    const bool silent = std::sqrt(m_blockSum / (unitSamples * unitsPerBlock)) < silentRms;
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // The cap of 360000 blocks of 10 ms bounds the vectors at an hour of capture;
                    // later blocks are not kept.
                    if (m_blocks.size() < mostBlocks) {
                        m_blocks.push_back(m_blockStartMs);
                        if (silent)
                            m_silentBlocks.push_back(m_blockStartMs);
                    }
                    m_blockUnits = 0;
                    m_blockSum = 0;
                }
                m_unitCount = 0;
                m_unitSum = 0;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only real samples count toward capturedMs().
            m_samples += int64_t(count);
        }
        pa_stream_drop(stream);
    }
}

void PulseMonitorCapture::noteEnding(int16_t sample, int64_t playedUs)
{
    // The look-backs below reach 480 samples back, which the ring must hold.
    m_recent[m_recentAt % m_recent.size()] = sample;
    ++m_recentAt;
    if (std::abs(int(sample)) > quietSample) {
        m_quietRun = 0;
        m_sounding = true;
        return;
    }
    // An ending needs 160 quiet samples in a row and is noted once per stretch of sound.
    if (++m_quietRun < endingQuietSamples || !m_sounding)
        return;
    m_sounding = false;
    // The sound's last sample stands endingQuietSamples back; its last millisecond against the 5 ms before the last 5.
    const auto rms = [this](size_t backFrom, size_t length) {
        double sum = 0;
        for (size_t k = 0; k < length; ++k) {
            const double v = m_recent[(m_recentAt - 1 - backFrom - k) % m_recent.size()];
            sum += v * v;
        }
        return std::sqrt(sum / double(length));
    };
    const size_t end = size_t(endingQuietSamples);
    const size_t ms = size_t(sampleRate / 1000);
    // last is the 32 samples just before the 160 quiet ones; level is the 160 samples ending 5 ms
    // before those. A small last / level means the final millisecond was much quieter than the 5
    // ms before it.
    const double last = rms(end, ms);
    const double level = rms(end + 5 * ms, 5 * ms);
    if (level < loudEnoughForEnding)
        return; // it was all but silent already
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_endings.size() < mostBlocks)
        m_endings.emplace_back((playedUs - int64_t(end) * 1000000 / sampleRate) / 1000, last / level);
}

std::vector<double> PulseMonitorCapture::endings(int64_t fromMs, int64_t toMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<double> result;
    // fromMs is inclusive, toMs exclusive.
    for (const auto &ending : m_endings)
        if (ending.first >= fromMs && ending.first < toMs)
            result.push_back(ending.second);
    return result;
}

std::vector<int64_t> PulseMonitorCapture::beeps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_beeps;
}

int64_t PulseMonitorCapture::capturedMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // For example 64000 samples give 2000 ms.
    return m_samples * 1000 / sampleRate;
}

namespace {
// Relies on the times being in ascending order, as appended in capture order; counts those in
// [fromMs, toMs).
int countWithin(const std::vector<int64_t> &times, int64_t fromMs, int64_t toMs)
{
    return int(
        std::lower_bound(times.begin(), times.end(), toMs) - std::lower_bound(times.begin(), times.end(), fromMs));
}
} // namespace

int PulseMonitorCapture::blocks(int64_t fromMs, int64_t toMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return countWithin(m_blocks, fromMs, toMs);
}

int PulseMonitorCapture::silentBlocks(int64_t fromMs, int64_t toMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return countWithin(m_silentBlocks, fromMs, toMs);
}

int PulseMonitorCapture::silentRuns(int64_t fromMs, int64_t toMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int runs = 0;
    int64_t last = INT64_MIN;
    // Silent blocks at 100, 110, 120 and 200 ms make two runs: the 80 ms gap is over 15.
    for (auto at = std::lower_bound(m_silentBlocks.begin(), m_silentBlocks.end(), fromMs);
         at != m_silentBlocks.end() && *at < toMs; ++at) {
        // Blocks 10 ms apart (give or take the timing's grain) are one run.
        if (last == INT64_MIN || *at - last > 15)
            ++runs;
        last = *at;
    }
    return runs;
}
