// Sound and pictures over a run with stalls, and on steady streams over slow, lossy links and from awkward
// publishers: ours against the ffmpeg tool. See bench/README.md.

#include "bench/benchsupport.h"
#include "tests/media/avsyncmeter.h"
#include "tests/media/pullstages.h"
#include "tests/media/steadystream.h"
#include "tests/support/busymachine.h"
#include "tests/support/childprocess.h"
#include "tests/support/diskaudiocapture.h"
#include "tests/support/ffmpegpublisher.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/pulsemonitorcapture.h"
#include "tests/support/rtmpserver.h"
#include "vrek/media/audio/audioplayer.h"
#include "vrek/media/pull/pullenginefactory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace BenchSupport;

namespace {
// Qt's previous handler, which main stores when it installs quietHandler; quietHandler forwards to
// it.
QtMessageHandler defaultHandler = nullptr;
// Set from --verbose.
bool verbose = false;
// Successful connections reported by the pull pool; only the stalls run counts them.
std::atomic<int> connections { 0 };

// Drops debug, info and warning messages unless --verbose is given; critical and fatal messages
// always reach the previous handler.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (verbose || type == QtCriticalMsg || type == QtFatalMsg)
        defaultHandler(type, context, message);
}

// Reads one of the tool's outputs from a named pipe and notes when the flash (pictures) or the beep (sound) begins
// in it: the moment the tool hands it on, which is when a player of it would start to show or play it.
class OnsetReader
{
public:
    OnsetReader(const QString &fifo, bool sound)
        : m_sound(sound)
    {
        // The reading thread starts in the body, after every member is constructed, so run can use
        // m_mutex and m_onsets from its first line.
        m_thread = std::thread([this, fifo] { run(fifo); });
    }
    ~OnsetReader()
    {
        // Stops the thread and waits for it. run checks m_stop on every pass, and an idle pass
        // sleeps only 1 ms, so the join returns soon.
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<int64_t> onsets() const
    {
        // Returns a copy taken under the lock, so callers can read while run is still appending.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onsets;
    }

private:
    void run(const QString &fifo)
    {
        // The pipe is opened non-blocking, so the open does not wait for a writer and reads return
        // at once when there is nothing. A pipe without a writer reads 0 and is retried like an
        // empty one.
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        // Sound: 32 kHz mono 16-bit, judged 10 ms at a time; pictures: 32x18 grey, one byte a pixel.
        const size_t unit = m_sound ? 640 : 32 * 18;
        std::vector<uint8_t> pending;
        uint8_t chunk[8192];
        bool on = false;
        while (!m_stop.load()) {
            const ssize_t got = ::read(fd, chunk, sizeof(chunk));
            if (got <= 0) {
                QThread::msleep(1);
                continue;
            }
            // Every unit judged from this read gets the same time: the moment its bytes arrived.
            const int64_t now = AvSyncMeter::nowMs();
            pending.insert(pending.end(), chunk, chunk + got);
            size_t at = 0;
            // Only whole units are judged; a partial one waits in pending for the next read.
            // Reading 1000 sound bytes judges one 640-byte unit and keeps 360.
            for (; pending.size() - at >= unit; at += unit) {
                bool loud;
                if (m_sound) {
                    double sum = 0;
                    for (size_t i = 0; i < unit; i += 2) {
                        int16_t sample;
                        std::memcpy(&sample, pending.data() + at + i, 2);
                        sum += double(sample) * sample;
                    }
                    // A sound unit is loud when the root mean square of its 320 samples exceeds
                    // 1000.
                    loud = std::sqrt(sum / (unit / 2)) > 1000;
                } else {
                    int sum = 0;
                    for (size_t i = 0; i < unit; ++i)
                        sum += pending[at + i];
                    // A picture is bright when its mean pixel value exceeds 128.
                    loud = sum / int(unit) > 128;
                }
                // Only the edge from quiet to loud is an onset, so a beep or flash spanning many
                // units counts once.
                if (loud && !on) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_onsets.push_back(now);
                }
                on = loud;
            }
            // Judged bytes are dropped, and the remainder stays at the front.
            pending.erase(pending.begin(), pending.begin() + long(at));
        }
        ::close(fd);
    }

    const bool m_sound;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_onsets;
};

// A named stretch of wall time, start included and end excluded; windows that share a name are
// pooled across rounds.
struct Window
{
    QString name;
    int64_t from;
    int64_t to;
};

// Picture minus sound of each beep in the window, with the flash nearest to it.
std::vector<double> offsets(
    const std::vector<int64_t> &beeps, const std::vector<int64_t> &flashes, const Window &window, int64_t periodMs)
{
    return AvSyncMeter::nearestOffsets(beeps, flashes, periodMs, window.from, window.to);
}

// Each beep's time less the time the tool met the beeps before the stalls (the median, brought to the beep's own
// period): what a side adds over the tool's steady arrival.
std::vector<double> latencies(const std::vector<int64_t> &beeps, int64_t zero, const Window &window, int64_t periodMs)
{
    std::vector<double> result;
    for (int64_t beep : beeps) {
        if (beep < window.from || beep >= window.to)
            continue;
        // k is the number of whole periods between zero and the beep, rounded, and the rest is how
        // far the beep lands from its slot. With zero 1000, period 4000 and a beep at 9050, k is 2
        // and the latency is 50. Results lie within about half a period either side of 0.
        const int64_t k = std::llround(double(beep - zero) / periodMs);
        result.push_back(double(beep - zero - k * periodMs));
    }
    return result;
}

// Median and p95; for offsets, which lie on either side of 0, the p95 of how far off they are.
QString figures(const std::vector<double> &values, bool signedValues = false)
{
    // No values gives dashes in both columns and a count of 0.
    if (values.empty())
        return "      -       -   (0)";
    std::vector<double> spread = values;
    if (signedValues) {
        // Only the p95 uses absolute sizes; the median keeps its sign, so offsets leaning one way
        // show as a negative or positive median.
        for (double &value : spread)
            value = std::fabs(value);
    }
    return QString("%1 %2 (%3)")
        .arg(percentile(values, 50), 6, 'f', 0)
        .arg(percentile(spread, 95), 6, 'f', 0)
        .arg(values.size());
}
// The ffmpeg tool reading url as a low-latency player would, its sound and pictures each into a pipe of its own.
QStringList toolArguments(const QString &url, const QString &soundFifo, const QString &pictureFifo)
{
    // Sound goes out as 32 kHz mono 16-bit and pictures as 32x18 grey raw frames, the formats
    // OnsetReader judges. -flush_packets 1 writes each packet through to its pipe, and -y lets the
    // tool write to the pipes' existing paths.
    return { "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1", "-fflags", "nobuffer", "-flags",
        "low_delay", "-tcp_nodelay", "1", "-i", url, "-map", "0:a", "-ar", "32000", "-ac", "1", "-f", "s16le",
        "-flush_packets", "1", "-y", soundFifo, "-map", "0:v", "-vf", "scale=32:18", "-pix_fmt", "gray", "-vsync",
        "passthrough", "-f", "rawvideo", "-flush_packets", "1", "-y", pictureFifo };
}

// Each beep with the flash nearest to it, picture minus sound.
std::vector<double> pairOffsets(
    const std::vector<int64_t> &beeps, const std::vector<int64_t> &flashes, int64_t from, int64_t to, int64_t periodMs)
{
    return offsets(beeps, flashes, Window { QString(), from, to }, periodMs);
}

// What each beep heard took from its making on the publisher's clock, or from when its sound left the publisher
// (the first sound tag of its moment).
std::vector<double> sourceLatencies(const std::vector<int64_t> &beeps, const SteadyStreamRig &rig, bool fromMaking,
    int64_t from, int64_t to, int64_t periodMs)
{
    // Collects the publisher's moments, one per period, until the rig has no sending time for the
    // next one. An unknown clock origin (INT64_MIN) leaves the list empty, and the result empty
    // with it.
    std::vector<int64_t> sources;
    const int64_t origin = rig.clockOriginMs();
    for (int64_t k = 0;; ++k) {
        const int64_t sent = rig.soundSentAtMs(k * periodMs);
        if (sent < 0 || origin == INT64_MIN)
            break;
        // From making: the clock origin plus k periods; otherwise, the time the sound of moment k
        // was sent.
        sources.push_back(fromMaking ? origin + k * periodMs : sent);
    }
    std::vector<double> result;
    for (int64_t beep : beeps) {
        if (beep < from || beep >= to)
            continue;
        int64_t best = -1;
        for (int64_t at : sources) {
            // Pairs each beep with the latest source at or before it and less than a period before
            // it. With sources 1000, 3000 and 5000 and a period of 2000, a beep at 3400 gives 400,
            // while a beep at 7100 finds no source and is left out.
            if (at <= beep && beep - at < periodMs)
                best = std::max(best, at);
        }
        if (best >= 0)
            result.push_back(double(beep - best));
    }
    return result;
}

QString percent(int part, int whole)
{
    // Two decimals, or "-" when nothing was counted: 3 of 400 gives 0.75.
    return whole > 0 ? QString::number(100.0 * part / whole, 'f', 2) : QString("-");
}

// One steady stream per row, measured after it settled: ours (the pull's stages as the engine drives them) and
// the tool on the same stream, through the same link; with a sound server, ffplay too, into a sink of its own.
int runRows(const QStringList &keys, int seconds, bool pulse, int busy)
{
    // A beep and a flash every 2 s; periodMs must match this for the pairing and latency
    // arithmetic.
    constexpr double beepSeconds = 2.0;
    constexpr int64_t periodMs = 2000;
    // Measuring starts this long after the first beep our side heard.
    constexpr int settleMs = 8000;
    // A hiccup comes this long into the measured stretch; its latency is judged this long after it.
    constexpr int hiccupAfterMs = 2000;
    constexpr int hiccupGoneMs = 10000;
    // A run this long (or of a drifting clock) says whether the latency piles up, comparing its ends.
    constexpr int longRunSeconds = 120;
    constexpr int64_t longRunEndsMs = 30000;
    // An extra sink for ffplay, so its sound has a monitor separate from ours.
    const QString playerSink = "player_speaker";
    std::unique_ptr<PulseAudioServer> sound;
    std::unique_ptr<DiskAudioCapture> capture;
    std::unique_ptr<PulseMonitorCapture> monitor;
    std::unique_ptr<PulseMonitorCapture> playerMonitor;
    if (pulse) {
        PulseAudioServer::Options options;
        options.otherSinks << playerSink;
        QString why;
        sound = ownSoundServer(options, &why);
        if (!sound) {
            out(why);
            return 1;
        }
        // One monitor on our sink and one on ffplay's; they give the heard beeps and the silent
        // blocks.
        monitor = std::make_unique<PulseMonitorCapture>(sound->options().sinkName, int(periodMs / 2));
        playerMonitor = std::make_unique<PulseMonitorCapture>(playerSink, int(periodMs / 2));
        if (!monitor->start() || !playerMonitor->start()) {
            out("the sinks' monitors did not open");
            return 1;
        }
    } else if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
        // Without a sound server and without SDL_AUDIODRIVER set, the disk driver is used, for the
        // reason given in main.
        capture = std::make_unique<DiskAudioCapture>(AudioPlayer::outputSampleRate, AudioPlayer::outputChannels);
    }
    RtmpServer server;
    if (!server.start()) {
        out("nginx did not start: " + server.errorLog());
        return 1;
    }
    // Other programs of the desktop, in a session of their own.
    std::unique_ptr<BusyMachine> machine;
    // Created only when --busy is above 0.
    if (busy > 0)
        machine = std::make_unique<BusyMachine>(busy, true);
    out(QString("steady streams, a flash and a beep every 2 s over a soft tone, measured %1 s after %2 s to settle "
                "from the first beep heard; sound output: %3; %4 busy processes; load average: %5")
            .arg(seconds)
            .arg(settleMs / 1000)
            .arg(pulse ? "PulseAudio null sinks, ours and ffplay's (heard = played by the sink, from its monitor)"
                       : "SDL disk driver (heard = mixed)")
            .arg(busy)
            .arg(loadAverage()));
    out("ms; offset = picture minus sound, median and p95 of its size (beeps); short = 10 ms blocks the sound ran "
        "short at the mixer once steady (in runs, the longest); held = sound buffered, median; gap = longest wait "
        "between two pictures; voice = from the beep's making on the publisher's clock to heard (ours, ffplay) or "
        "handed on (tool), median p95");
    if (pulse)
        out("silent = 10 ms blocks the sink played silent, % (ours ffplay); runs = the gaps they make (ours "
            "ffplay); cut = our sound dropped, ms a second; scaled = given back (above 0) or built (below) by playing "
            "it "
            "faster or slower, ms a second; keep = what it keeps in hand at the end; mix = blocks our mixer made a "
            "second "
            "of wall time");
    QString header = QString("%1 | %2 | %3 | %4 | %5 | %6")
                         .arg("row", -33)
                         .arg("ours offset", 18)
                         .arg("short", 12)
                         .arg("held", 5)
                         .arg("gap", 5)
                         .arg("ours voice", 18);
    if (pulse)
        header += QString(" | %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8")
                      .arg("ffplay voice", 18)
                      .arg("silent % ours ffplay", 20)
                      .arg("runs", 9)
                      .arg("cut", 5)
                      .arg("scaled", 6)
                      .arg("keep", 5)
                      .arg("mix", 6)
                      .arg("tool offset", 18);
    else
        header += QString(" | %1 | %2").arg("tool offset", 18).arg("tool voice", 18);
    out(header);

    // All steady rows, then the hiccup row, then the drifting ones; the filter below picks among
    // them.
    std::vector<SteadyStream> rows = SteadyStream::all();
    rows.push_back(SteadyStream::hiccup());
    const std::vector<SteadyStream> drifting = SteadyStream::drifting();
    rows.insert(rows.end(), drifting.begin(), drifting.end());
    int index = 0;
    for (const SteadyStream &row : rows) {
        // Without a list: every row but those of a long run (a drifting clock) and, without a sound server, the
        // hiccup.
        if (keys.isEmpty() ? (row.hiccupMs > 0 && !pulse) || row.clockRate != 1.0 : !keys.contains(row.key))
            continue;
        // Only rows that run take an index, so the names go row0, row1 and so on without gaps;
        // each name is the stream's name on the server.
        const QString name = QString("row%1").arg(index++);
        SteadyStreamRig rig(row, beepSeconds, QSize(640, 360));
        if (!rig.start(server, name)) {
            out(row.name + ": " + rig.error());
            continue;
        }
        const QString url = rig.url();

        // Fresh pipes for each row, in a directory that is removed when the row ends.
        QTemporaryDir dir;
        const QString soundFifo = dir.filePath("sound");
        const QString pictureFifo = dir.filePath("pictures");
        makeFifo(soundFifo);
        makeFifo(pictureFifo);
        // The readers open their ends before the tool starts, so its pipes already have a reader
        // when it opens them.
        auto toolSound = std::make_unique<OnsetReader>(soundFifo, true);
        auto toolPictures = std::make_unique<OnsetReader>(pictureFifo, false);
        ChildProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setStandardErrorFile(QProcess::nullDevice());
        tool.startProgram("ffmpeg", toolArguments(url, soundFifo, pictureFifo));
        // A player beside ours on the same sound server, its pictures drawn offscreen.
        ChildProcess player;
        if (pulse) {
            // ffplay plays to our own sound server and its own sink, with no window shown.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("PULSE_SERVER", sound->address());
            environment.insert("PULSE_SINK", playerSink);
            environment.insert("SDL_AUDIODRIVER", "pulseaudio");
            environment.insert("SDL_VIDEODRIVER", "offscreen");
            player.setProcessEnvironment(environment);
            player.setStandardOutputFile(QProcess::nullDevice());
            player.setStandardErrorFile(QProcess::nullDevice());
            player.startProgram("ffplay",
                { "-hide_banner", "-loglevel", "error", "-nostats", "-fflags", "nobuffer", "-flags", "low_delay",
                    "-framedrop", "-i", url });
        }

        // Our pull's stages, created fresh for each row and torn down at its end.
        auto stages = std::make_unique<PullStages>();
        AvSyncMeter meter(beepSeconds);
        int64_t lastPictureMs = -1;
        int64_t longestGapMs = 0;
        QObject owner;
        // Each shown picture goes to the meter for flash detection. The longest gap is counted
        // from the first picture on, settle time included.
        QObject::connect(stages->video, &PullVideoStream::showVideoImageOut, &owner, [&](const QImage &image) {
            meter.pictureShown(image);
            const int64_t now = AvSyncMeter::nowMs();
            if (lastPictureMs >= 0)
                longestGapMs = std::max(longestGapMs, now - lastPictureMs);
            lastPictureMs = now;
        });
        QTimer levels;
        PullStages *pull = stages.get();
        // The audio stage's address is the key under which AudioPlayer keeps this source's
        // counters.
        const void *source = stages->audio;
        // The dry runs once steady, block by block.
        int shortBlocks = 0;
        int runs = 0;
        int longestRun = 0;
        int run = 0;
        // Every 20 ms, this records how much sound is buffered and calls clearPictures on the
        // stages.
        QObject::connect(&levels, &QTimer::timeout, &owner, [&meter, pull] {
            meter.sampleBuffered(pull->audio);
            pull->clearPictures();
        });
        levels.start(20);
        if (!stages->open(url) || !stages->startPull(true, true)) {
            out(row.name + ": our pull did not start");
            continue;
        }
        const int64_t opened = AvSyncMeter::nowMs();
        // Waits up to 30 s for the first beep; without one, measuring still begins after the
        // settle time.
        while (meter.beeps().empty() && AvSyncMeter::nowMs() - opened < 30000)
            spin(50);
        spin(settleMs);
        const int64_t from = AvSyncMeter::nowMs();
        // Counters taken before the measured stretch; their differences at its end are what the
        // stretch added.
        const int64_t droppedBefore = AudioPlayer::instance()->droppedBytes(source);
        const int64_t mixedBefore = meter.mixedSamples();
        const int64_t scaledBefore = AudioPlayer::instance()->scaledMs(source);
        int64_t hiccupAt = -1;
        int starvedBefore = AudioPlayer::instance()->starvedBlocks(source);
        for (int64_t until = from + seconds * 1000; AvSyncMeter::nowMs() < until;) {
            spin(10);
            // The hiccup happens once, 2 s into the measured stretch, through rig.holdLink.
            if (row.hiccupMs > 0 && hiccupAt < 0 && AvSyncMeter::nowMs() >= from + hiccupAfterMs) {
                hiccupAt = AvSyncMeter::nowMs();
                rig.holdLink();
            }
            const int starved = AudioPlayer::instance()->starvedBlocks(source);
            // Consecutive 10 ms polls that see new starved blocks form one run. Gains of 2, then
            // 1, then 0 make one run of 3: shortBlocks 3, runs 1 and longestRun 3, and the next
            // gain starts a new run.
            if (starved > starvedBefore) {
                if (run == 0)
                    ++runs;
                run += starved - starvedBefore;
                shortBlocks += starved - starvedBefore;
                longestRun = std::max(longestRun, run);
            } else {
                run = 0;
            }
            starvedBefore = starved;
        }
        const int64_t to = AvSyncMeter::nowMs();
        // Dropped bytes converted to milliseconds of sound.
        const double cutMs
            = double(AudioPlayer::instance()->droppedBytes(source) - droppedBefore) / AudioPlayer::bytesPerMs;
        const double mixedBlocks = double(meter.mixedSamples() - mixedBefore) / AudioPlayer::blockSamples;
        const std::vector<double> held = meter.bufferedMs(from, to);
        // The amount the player aims to keep buffered for this source, read at the end.
        const int keptMs = AudioPlayer::instance()->targetMs(source);
        const double scaledMs = double(AudioPlayer::instance()->scaledMs(source) - scaledBefore);
        // Everything is stopped before results are read, so nothing more reaches the meter or the
        // readers.
        levels.stop();
        stages->stop();
        tool.stop();
        player.stop();
        meetFifo(soundFifo, false);
        meetFifo(pictureFifo, false);
        // The sink's timing runs a little behind: what it played up to the end is read a moment later.
        if (pulse)
            spin(300);

        // Heard means the beeps our sink actually played when there is a sound server, and
        // otherwise the beeps at our mixer.
        const std::vector<int64_t> heard = pulse ? monitor->beeps() : meter.beeps();
        const std::vector<double> ours = pairOffsets(heard, meter.flashes(), from, to, periodMs);
        const std::vector<double> toolOffsets
            = pairOffsets(toolSound->onsets(), toolPictures->onsets(), from, to, periodMs);
        // Voice on every side is measured from the beep's making on the publisher's clock.
        const std::vector<double> ourVoice = sourceLatencies(heard, rig, true, from, to, periodMs);
        const std::vector<double> toolVoice = sourceLatencies(toolSound->onsets(), rig, true, from, to, periodMs);
        // The per-second columns divide by this: the measured stretch in seconds.
        const double measuredSeconds = double(to - from) / 1000;
        QString line = QString("%1 | %2 | %3 | %4 | %5 | %6")
                           .arg(row.name, -33)
                           .arg(figures(ours, true), 18)
                           .arg(QString("%1 (%2, %3)").arg(shortBlocks).arg(runs).arg(longestRun), 12)
                           .arg(percentile(held, 50), 5, 'f', 0)
                           .arg(longestGapMs, 5)
                           .arg(figures(ourVoice), 18);
        if (pulse) {
            const std::vector<int64_t> playerHeard = playerMonitor->beeps();
            const std::vector<double> playerVoice = sourceLatencies(playerHeard, rig, true, from, to, periodMs);
            const int blocks = monitor->blocks(from, to);
            const int playerBlocks = playerMonitor->blocks(from, to);
            line
                += QString(" | %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8")
                       .arg(figures(playerVoice), 18)
                       .arg(QString("%1 %2")
                                .arg(percent(monitor->silentBlocks(from, to), blocks))
                                .arg(percent(playerMonitor->silentBlocks(from, to), playerBlocks)),
                           20)
                       .arg(
                           QString("%1 %2").arg(monitor->silentRuns(from, to)).arg(playerMonitor->silentRuns(from, to)),
                           9)
                       .arg(cutMs / measuredSeconds, 5, 'f', 1)
                       .arg(scaledMs / measuredSeconds, 6, 'f', 1)
                       .arg(keptMs, 5)
                       .arg(mixedBlocks / measuredSeconds, 6, 'f', 1)
                       .arg(figures(toolOffsets, true), 18);
            out(line);
            if (row.clockRate != 1.0 || seconds >= longRunSeconds) {
                // Whether the latency piles up: from when the sound left the publisher (its own clock drifts), in
                // the first and the last stretch of the run.
                const int64_t lastFrom = to - longRunEndsMs;
                const int64_t firstTo = from + longRunEndsMs;
                out(QString("  over %1 s: voice from the sound's sending, first %2 s %3, last %2 s %4 (ffplay %5, %6)")
                        .arg(seconds)
                        .arg(longRunEndsMs / 1000)
                        .arg(figures(sourceLatencies(heard, rig, false, from, firstTo, periodMs)))
                        .arg(figures(sourceLatencies(heard, rig, false, lastFrom, to, periodMs)))
                        .arg(figures(sourceLatencies(playerHeard, rig, false, from, firstTo, periodMs)))
                        .arg(figures(sourceLatencies(playerHeard, rig, false, lastFrom, to, periodMs))));
            }
            if (hiccupAt >= 0) {
                // Before the hiccup, and from when its extra latency must be gone.
                const int64_t goneFrom = hiccupAt + hiccupGoneMs;
                out(QString("  hiccup of %1 ms: voice before %2, from %3 s after %4 (ffplay %5, %6); runs of silence "
                            "from it on: ours %7, ffplay %8; cut %9 ms")
                        .arg(row.hiccupMs)
                        .arg(figures(sourceLatencies(heard, rig, true, from, hiccupAt, periodMs)))
                        .arg(hiccupGoneMs / 1000)
                        .arg(figures(sourceLatencies(heard, rig, true, goneFrom, to, periodMs)))
                        .arg(figures(sourceLatencies(playerHeard, rig, true, from, hiccupAt, periodMs)))
                        .arg(figures(sourceLatencies(playerHeard, rig, true, goneFrom, to, periodMs)))
                        .arg(monitor->silentRuns(hiccupAt, to))
                        .arg(playerMonitor->silentRuns(hiccupAt, to))
                        .arg(cutMs, 0, 'f', 0));
            }
        } else {
            line += QString(" | %1 | %2").arg(figures(toolOffsets, true), 18).arg(figures(toolVoice), 18);
            out(line);
        }
        // Destroyed here while meter, the timer and the counters the lambdas use are still alive;
        // at scope end it would be destroyed after them.
        stages.reset();
    }
    out(QString("load average after: %1").arg(loadAverage()));
    return 0;
}
} // namespace

// Has two modes: with --rows or --pulse, the steady streams of runRows; otherwise, one publisher
// stalled in rounds, ours against the tool.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A/V offset and sound latency of the engine pool and the ffmpeg tool over stalls.");
    parser.addHelpOption();
    QCommandLineOption roundsOption("rounds", "Rounds of the two stalls (0.8 s and 1.5 s).", "n", "2");
    QCommandLineOption settleOption("seconds", "Seconds measured before the stalls and after each.", "s", "16");
    QCommandLineOption verboseOption("verbose", "Show the engines' log.");
    QCommandLineOption rowsOption("rows",
        "Steady streams in place of the stalls: all, or some of clean,rtt200,rtt400,loss2,bunched,adpcm,1080p60,"
        "screenshare,rtt800,jitter,vfr,soundahead,hiccup (with --pulse), and fast,slow (a publisher's clock 0.2 % "
        "fast or slow, named only).",
        "list");
    QCommandLineOption pulseOption("pulse", "With --rows: play through a PulseAudio server of its own (null sink).");
    QCommandLineOption busyOption(
        "busy", "With --rows: processes that keep the machine busy meanwhile, in a session of their own.", "n", "0");
    parser.addOptions({ roundsOption, settleOption, verboseOption, rowsOption, pulseOption, busyOption });
    parser.process(app);
    verbose = parser.isSet(verboseOption);
    defaultHandler = qInstallMessageHandler(quietHandler);
    // --rows or --pulse switches to the steady rows; "all" or an empty list means every default
    // row.
    if (parser.isSet(rowsOption) || parser.isSet(pulseOption)) {
        const QString rows = parser.value(rowsOption);
        return runRows(rows.isEmpty() || rows == "all" ? QStringList() : rows.split(','),
            parser.isSet(settleOption) ? parser.value(settleOption).toInt() : 16, parser.isSet(pulseOption),
            parser.value(busyOption).toInt());
    }
    const int rounds = parser.value(roundsOption).toInt();
    const int seconds = parser.value(settleOption).toInt();
    // The stalls run has a beep and a flash every 4 s, with the matching period.
    constexpr double beepSeconds = 4.0;
    constexpr int64_t periodMs = 4000;

    // The disk driver plays in real time (the dummy one takes its blocks at about 60 a second, not 100), unless
    // SDL_AUDIODRIVER says otherwise.
    std::unique_ptr<DiskAudioCapture> capture;
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        capture = std::make_unique<DiskAudioCapture>(AudioPlayer::outputSampleRate, AudioPlayer::outputChannels);

    RtmpServer server;
    if (!server.start()) {
        out("nginx did not start: " + server.errorLog());
        return 1;
    }
    FfmpegPublisher::Options options;
    options.width = 640;
    options.height = 360;
    options.beepSeconds = beepSeconds;
    options.sampleRate = 44100;
    options.channels = 2;
    FfmpegPublisher publisher(options);
    const QString url = server.url("class");
    if (!publisher.start(url)) {
        out("the publisher did not start: " + publisher.errorOutput());
        return 1;
    }
    out(QString("publisher: 640x360 25 fps H.264 (keyframe each second) + AAC 44.1 kHz stereo, a flash and a beep "
                "every 4 s; %1 rounds of a 0.8 s and a 1.5 s stall (SIGSTOP, SIGCONT); load average: %2")
            .arg(rounds)
            .arg(loadAverage()));

    // Ours: the pool, as the stream managers use it; the beep at the output's mixer, the flash at the owner.
    AvSyncMeter meter(beepSeconds);
    PullEngineFactory *factory = new PullEngineFactory();
    QObject owner;
    QObject::connect(factory, &PullEngineFactory::pullStreamResultOut, &owner,
        [](bool ok, const QString &, const QString &) { connections += ok ? 1 : 0; });
    QObject::connect(factory, &PullEngineFactory::showVideoImageOut, &owner,
        [&meter](const QString &, const QImage &image) { meter.pictureShown(image); });
    // The start request is queued, so the pool starts pulling only once events are processed
    // during the waits below. The URL has " live=1 timeout=7" appended.
    QMetaObject::invokeMethod(factory, "startPullStreamIn", Qt::QueuedConnection, Q_ARG(QString, "class"),
        Q_ARG(PullStreamEngine::PullStreamType, PullStreamEngine::PullAudioRequired),
        Q_ARG(QString, url + " live=1 timeout=7"), Q_ARG(bool, true));

    // The peer: the ffmpeg tool set up for low latency; its sound and its pictures each into a pipe of their own.
    QTemporaryDir dir;
    const QString soundFifo = dir.filePath("sound");
    const QString pictureFifo = dir.filePath("pictures");
    makeFifo(soundFifo);
    makeFifo(pictureFifo);
    OnsetReader toolSound(soundFifo, true);
    OnsetReader toolPictures(pictureFifo, false);
    ChildProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    // The same arguments that toolArguments builds for the rows.
    const QStringList toolArguments { "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1", "-fflags",
        "nobuffer", "-flags", "low_delay", "-tcp_nodelay", "1", "-i", url, "-map", "0:a", "-ar", "32000", "-ac", "1",
        "-f", "s16le", "-flush_packets", "1", "-y", soundFifo, "-map", "0:v", "-vf", "scale=32:18", "-pix_fmt", "gray",
        "-vsync", "passthrough", "-f", "rawvideo", "-flush_packets", "1", "-y", pictureFifo };
    tool.startProgram("ffmpeg", toolArguments);
    // mid(4, 9) prints the arguments from -threads through -i: -threads 1 -fflags nobuffer -flags
    // low_delay -tcp_nodelay 1 -i.
    out("peer: ffmpeg " + toolArguments.mid(4, 9).join(' ')
        + " ... -vsync passthrough, sound and pictures handed on as they decode");

    // Gives both sides 6 s to connect and start before anything is measured.
    spin(6000);
    std::vector<Window> windows;
    int64_t at = AvSyncMeter::nowMs();
    spin(seconds * 1000);
    windows.push_back({ "before the stalls", at, AvSyncMeter::nowMs() });
    // Each round stalls the publisher 0.8 s, then 1.5 s; after each stall, the first 2 s and the
    // rest of --seconds become two windows. With the defaults of 2 rounds and 16 s, this takes 6 +
    // 16 + 2 × (0.8 + 16 + 1.5 + 16) = 90.6 s before stopping.
    for (int round = 0; round < rounds; ++round) {
        for (int stallMs : { 800, 1500 }) {
            publisher.pause();
            spin(stallMs);
            publisher.resume();
            const int64_t resumed = AvSyncMeter::nowMs();
            spin(2000);
            const int64_t settled = AvSyncMeter::nowMs();
            spin(seconds * 1000 - 2000);
            windows.push_back({ QString("first 2 s after a %1 s stall").arg(stallMs / 1000.0), resumed, settled });
            windows.push_back(
                { QString("from 2 s after a %1 s stall").arg(stallMs / 1000.0), settled, AvSyncMeter::nowMs() });
        }
    }
    // The tool stops first; the pool's stop is queued and given 1 s.
    tool.stop();
    QMetaObject::invokeMethod(factory, "stopPullStreamIn", Qt::QueuedConnection, Q_ARG(QString, "class"));
    spin(1000);

    const std::vector<int64_t> ourBeeps = meter.beeps();
    const std::vector<int64_t> ourFlashes = meter.flashes();
    const std::vector<int64_t> toolBeeps = toolSound.onsets();
    const std::vector<int64_t> toolFlashes = toolPictures.onsets();
    // The tool's steady beeps, each brought back to the first one's period.
    int64_t zero = 0;
    {
        std::vector<double> steady;
        int64_t first = -1;
        for (int64_t beep : toolBeeps) {
            if (beep < windows.front().from || beep >= windows.front().to)
                continue;
            if (first < 0)
                first = beep;
            steady.push_back(double(beep - std::llround(double(beep - first) / periodMs) * periodMs));
        }
        zero = int64_t(percentile(steady, 50));
    }
    out(QString(
        "ms, median p95 (beeps; for the offset the p95 of its size); offset = picture minus sound (below 0: "
        "sound heard after the picture); latency = beep over the tool's steady arrival; connections of ours: %1")
            .arg(connections.load()));
    out(QString("%1 | %2 | %3 | %4 | %5")
            .arg("window", -28)
            .arg("ours offset", 22)
            .arg("ours latency", 22)
            .arg("tool offset", 22)
            .arg("tool latency", 22));
    // The windows of a kind pooled over the rounds.
    QStringList names;
    for (const Window &window : windows) {
        if (!names.contains(window.name))
            names << window.name;
    }
    // For each name, all windows of that name across rounds feed one row of figures, with ours and
    // the tool's measured against the same zero.
    for (const QString &name : names) {
        std::vector<double> ourOffsets, ourLatencies, toolOffsets, toolLatencies;
        for (const Window &window : windows) {
            if (window.name != name)
                continue;
            auto append = [](std::vector<double> &to, const std::vector<double> &from) {
                to.insert(to.end(), from.begin(), from.end());
            };
            append(ourOffsets, offsets(ourBeeps, ourFlashes, window, periodMs));
            append(ourLatencies, latencies(ourBeeps, zero, window, periodMs));
            append(toolOffsets, offsets(toolBeeps, toolFlashes, window, periodMs));
            append(toolLatencies, latencies(toolBeeps, zero, window, periodMs));
        }
        out(QString("%1 | %2 | %3 | %4 | %5")
                .arg(name, -28)
                .arg(figures(ourOffsets, true), 22)
                .arg(figures(ourLatencies), 22)
                .arg(figures(toolOffsets, true), 22)
                .arg(figures(toolLatencies), 22));
    }
    out(QString("load average after: %1").arg(loadAverage()));
    // The pool is deleted last, after its queued stop and the 1 s wait.
    delete factory;
    return 0;
}
