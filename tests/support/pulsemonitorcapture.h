#ifndef PULSEMONITORCAPTURE_H
#define PULSEMONITORCAPTURE_H

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct pa_stream;
struct pa_threaded_mainloop;
struct pa_context;

// Listens to a PulseAudio sink through its monitor and tells when each beep (a loud stretch after a quiet one) is
// played by the sink: the moment a listener hears it, the sound server's own latency and the capture's taken out
// (the server's timing says how long before or after its playing each recorded sample was read). Times are
// milliseconds of the monotonic clock (CLOCK_MONOTONIC), as AvSyncMeter's.
class PulseMonitorCapture
{
public:
    // From PULSE_SERVER's server (PulseAudioServer::useEnvironment), the monitor of the given sink.
    explicit PulseMonitorCapture(const QString &sinkName, int minimumGapMs = 1000);
    ~PulseMonitorCapture();

    // False when the server or its sink is not there.
    bool start(int timeoutMs = 5000);
    void stop();

    std::vector<int64_t> beeps() const;
    // Sound read so far, in milliseconds.
    int64_t capturedMs() const;
    // The 10 ms blocks the sink played in [fromMs, toMs) (by when they were played), and those of them that were
    // silent: nothing played, or a stream's own digital silence.
    int blocks(int64_t fromMs, int64_t toMs) const;
    int silentBlocks(int64_t fromMs, int64_t toMs) const;
    // Runs of silent blocks in [fromMs, toMs): the gaps a listener hears.
    int silentRuns(int64_t fromMs, int64_t toMs) const;

    // Where the sound stopped (a run of silence began) in [fromMs, toMs): how loud its last millisecond was against
    // the 5 ms before the last 5 (root mean square, 0..1 and more). A sound that fades out ends near 0; one cut off
    // ends near 1.
    std::vector<double> endings(int64_t fromMs, int64_t toMs) const;

    PulseMonitorCapture(const PulseMonitorCapture &) = delete;
    PulseMonitorCapture &operator=(const PulseMonitorCapture &) = delete;

private:
    static void readCallback(pa_stream *stream, size_t bytes, void *userData);
    void read(pa_stream *stream);
    void noteEnding(int16_t sample, int64_t playedUs);

    const QString m_sinkName;
    const int64_t m_minimumGapMs;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    // On the loop's thread.
    bool m_loud = false;
    int m_unitCount = 0;
    double m_unitSum = 0;
    int64_t m_unitStartUs = 0;
    int64_t m_samples = 0; // under m_mutex
    // The block being summed: its first unit's time, its units so far, its sum.
    int64_t m_blockStartMs = 0;
    int m_blockUnits = 0;
    double m_blockSum = 0;
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_beeps;
    // When each block was played, and each silent one.
    std::vector<int64_t> m_blocks;
    std::vector<int64_t> m_silentBlocks;
    // The last samples read, and how many quiet ones there have been in a row since the sound (on the loop's thread).
    std::array<int16_t, 1024> m_recent {};
    size_t m_recentAt = 0;
    int m_quietRun = 0;
    bool m_sounding = false;
    // Each ending: when, and its last millisecond's loudness against its level.
    std::vector<std::pair<int64_t, double>> m_endings;
};

#endif // PULSEMONITORCAPTURE_H
