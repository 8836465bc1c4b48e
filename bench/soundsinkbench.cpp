// The teacher's voice where the student hears it, ours beside ffplay in the same run, on the streams a classroom
// meets at its worst: a live screen share, long links, publisher stalls, a slow sender's clock, reconnects. See
// bench/README.md.

#include "bench/benchsupport.h"
#include "tests/media/avsyncmeter.h"
#include "tests/media/steadystream.h"
#include "tests/support/busymachine.h"
#include "tests/support/childprocess.h"
#include "tests/support/delayrelay.h"
#include "tests/support/ffmpegpublisher.h"
#include "tests/support/ffplayplayer.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/pulsemonitorcapture.h"
#include "tests/support/rtmpserver.h"
#include "vrek/media/audio/audioplayer.h"
#include "vrek/media/pull/pullenginefactory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

using namespace BenchSupport;

namespace {
QtMessageHandler defaultHandler = nullptr;
bool verbose = false;
bool trace = false;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (verbose || type == QtCriticalMsg || type == QtFatalMsg)
        defaultHandler(type, context, message);
}

constexpr double beepSeconds = 2.0;
// The live screen share's sound waits seconds in its muxer, more or less as its pictures come: its beeps are far
// enough apart that how much later than ours ffplay plays them is still told apart.
constexpr double liveScreenBeepSeconds = 8.0;
constexpr int settleMs = 8000;
// What a stall's hole is looked for in: from the stall on, its length and this.
constexpr int holeAfterMs = 4000;
// Short or stretched blocks less than this apart are one run (the device takes its blocks in bursts).
constexpr int64_t runApartMs = 100;
const char rowOption[] = "row";
const char playerSink[] = "player_speaker";

enum class Publisher {
    // SteadyStreamRig's: a flash and a beep every 2 s over a soft tone, 640x360, shaped as its row says.
    Steady,
    // The ffmpeg tool's live screen share: about 3 pictures a second at random, a live tone, interleaved by its muxer.
    LiveScreen,
    // The ffmpeg tool straight to nginx (flash, beep and soft tone), so that it can be stopped as a stalled
    // publisher is.
    Stoppable,
};

struct Row
{
    QString key;
    QString name;
    Publisher publisher = Publisher::Steady;
    SteadyStream steady;
    // Half the round trip, on the link between the namespaces.
    int oneWayDelayMs = 0;
    // The publisher stops (SIGSTOP) every stallEveryMs of the measured stretch, for each of these in turn.
    int stallEveryMs = 0;
    std::vector<int> stallSequenceMs;
    int seconds = 30;
    // The live screen share's encoder looks ahead (x264's default): its muxer then holds the sound for as long as the
    // next pictures it waits for take to come.
    bool lookAhead = true;
};

SteadyStream steadyRow(const QString &key)
{
    std::vector<SteadyStream> rows = SteadyStream::all();
    const std::vector<SteadyStream> drifting = SteadyStream::drifting();
    rows.insert(rows.end(), drifting.begin(), drifting.end());
    for (const SteadyStream &row : rows) {
        if (row.key == key)
            return row;
    }
    return SteadyStream();
}

// The ffmpeg tool straight to nginx, stopped for each of the stalls in turn, every so often of the measured stretch.
Row stallRow(const QString &key, const QString &name, const std::vector<int> &stallsMs, int everyMs, int seconds)
{
    Row row;
    row.key = key;
    row.name = name;
    row.publisher = Publisher::Stoppable;
    row.stallSequenceMs = stallsMs;
    row.stallEveryMs = everyMs;
    row.seconds = seconds;
    return row;
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    Row row;
    row.key = "clean";
    row.name = "clean";
    row.steady = steadyRow("clean");
    rows.push_back(row);

    row = Row();
    row.key = "livescreen";
    row.name = "live screen share (ffmpeg lavfi)";
    row.publisher = Publisher::LiveScreen;
    rows.push_back(row);

    row = Row();
    row.key = "livezero";
    row.name = "live screen share, its encoder without look-ahead (-tune zerolatency)";
    row.publisher = Publisher::LiveScreen;
    row.lookAhead = false;
    rows.push_back(row);

    row = Row();
    row.key = "screenshare";
    row.name = "screen share, sound with next picture";
    row.steady = steadyRow("screenshare");
    rows.push_back(row);

    row = Row();
    row.key = "rtt800";
    row.name = "800 ms round trip";
    row.steady = steadyRow("clean");
    row.oneWayDelayMs = 400;
    rows.push_back(row);

    rows.push_back(stallRow("stalls", "1 s publisher stalls", { 1000 }, 8000, 40));
    row = Row();
    row.key = "slow";
    row.name = "sender clock 0.2 % slow";
    row.steady = steadyRow("slow");
    row.seconds = 300;
    rows.push_back(row);

    rows.push_back(stallRow("reconnect", "1.5 s stalls (reconnect)", { 1500 }, 12000, 48));
    // Stalls a moment too long to be a hiccup, too short for the read watchdog.
    rows.push_back(stallRow("shortstalls", "0.3-0.5 s publisher stalls", { 300, 400, 500 }, 6000, 48));
    // Stalls longer than what a stall's reserve keeps: the pull connects again in each.
    rows.push_back(stallRow("longstalls", "2-3 s publisher stalls (reconnect)", { 2000, 2500, 3000 }, 14000, 56));

    row = Row();
    row.key = "soundahead";
    row.name = "sound 0.5 s ahead of pictures";
    row.steady = steadyRow("soundahead");
    rows.push_back(row);
    return rows;
}

int runCommand(const QStringList &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(10000))
        return -1;
    if (process.exitCode() != 0 && verbose)
        out(command.join(' ') + ": " + QString::fromLocal8Bit(process.readAll()));
    return process.exitCode();
}

// The publisher's side in a network namespace of its own, joined to this one by a veth pair. Only the calling thread
// changes namespace: what it starts while it is in the publisher's (nginx, the publisher's threads and processes) stays
// there.
class NetworkSplit
{
public:
    ~NetworkSplit()
    {
        if (m_home >= 0)
            ::close(m_home);
        if (m_server >= 0)
            ::close(m_server);
        if (!m_name.isEmpty())
            runCommand({ "ip", "netns", "del", m_name });
    }

    bool make(QString *why)
    {
        if (::geteuid() != 0) {
            *why = "not root";
            return false;
        }
        const int pid = int(::getpid());
        // 198.18.0.0/15, the range kept for benchmarks: a /30 per process.
        const int base = (pid % 32768) * 4;
        const QString prefix = QString("198.%1.%2.").arg(18 + (base >> 16)).arg((base >> 8) & 255);
        m_hostAddress = prefix + QString::number((base & 255) + 1);
        m_serverAddress = prefix + QString::number((base & 255) + 2);
        const QString name = QString("sinkbench%1").arg(pid);
        const QString host = QString("sbh%1").arg(pid);
        const QString peer = QString("sbp%1").arg(pid);
        if (runCommand({ "ip", "netns", "add", name }) != 0) {
            *why = "ip netns add failed";
            return false;
        }
        m_name = name;
        const QList<QStringList> commands {
            { "ip", "link", "add", host, "type", "veth", "peer", "name", peer, "netns", name },
            { "ip", "addr", "add", m_hostAddress + "/30", "dev", host },
            { "ip", "link", "set", host, "up" },
            { "ip", "-n", name, "addr", "add", m_serverAddress + "/30", "dev", peer },
            { "ip", "-n", name, "link", "set", peer, "up" },
            { "ip", "-n", name, "link", "set", "lo", "up" },
        };
        for (const QStringList &command : commands) {
            if (runCommand(command) != 0) {
                *why = command.join(' ') + " failed";
                return false;
            }
        }
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        m_server = ::open(QString("/run/netns/%1").arg(name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || m_server < 0) {
            *why = "the namespaces could not be opened";
            return false;
        }
        return true;
    }

    bool enterServer() const { return ::setns(m_server, CLONE_NEWNET) == 0; }
    bool leaveServer() const { return ::setns(m_home, CLONE_NEWNET) == 0; }
    QString serverAddress() const { return m_serverAddress; }

private:
    QString m_name;
    QString m_hostAddress;
    QString m_serverAddress;
    int m_home = -1;
    int m_server = -1;
};

// A counter of the playout, summed over the source's registrations (a reconnect may register it anew, its
// counters from 0): its growth as blocks, and as runs (growth less than runApartMs apart is one run).
struct RunCounter
{
    int blocks = 0;
    int runs = 0;
    int before = 0;
    int64_t lastMs = INT64_MIN / 2;

    void sample(int now, bool registered, int64_t atMs)
    {
        const int grown = registered ? now - before : 0;
        before = registered ? now : 0;
        if (grown > 0) {
            if (atMs - lastMs >= runApartMs)
                ++runs;
            blocks += grown;
            lastMs = atMs;
        }
    }
};

struct Accumulated
{
    int64_t total = 0;
    int64_t before = 0;

    void sample(int64_t now, bool registered)
    {
        total += registered ? now - before : 0;
        before = registered ? now : 0;
    }
};

QString percent(int part, int whole)
{
    return whole > 0 ? QString::number(100.0 * part / whole, 'f', 2) : QString("-");
}

int fail(const QString &why)
{
    std::fprintf(stderr, "row failed: %s\n", qPrintable(why));
    return 1;
}

QStringList liveScreenArguments(const QString &url, double beepEverySeconds, bool lookAhead)
{
    // A beep at the start of each period over a soft tone, as the other publishers'.
    const QString tone = QString("sine=frequency=440:sample_rate=48000,volume=volume=0.1:enable='gte(mod(t,%1),%2)'")
                             .arg(beepEverySeconds)
                             .arg(FfmpegPublisher::Options::flashSeconds);
    QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
        "testsrc2=s=1280x720:r=10,select='gt(lt(mod(t\\,4)\\,0.1)+lt(random(0)\\,0.3)\\,0)',setpts=PTS", "-re", "-f",
        "lavfi", "-i", tone, "-c:v", "libx264" };
    if (!lookAhead)
        arguments << "-tune"
                  << "zerolatency";
    return arguments
        + QStringList { "-bf", "0", "-g", "30", "-fps_mode", "vfr", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar",
              "48000", "-f", "flv", url };
}

// One row, in this process (the output is one per process): plays it into a sink of its own, ffplay into another
// of the same server, and prints one line of what the sinks played.
int playRow(const Row &row, int seconds, int run, bool split)
{
    // A stoppable publisher beeps every 4 s, so that ffplay, which gives no latency back after a stall, is still told
    // apart from ours by the beeps.
    const double rowBeepSeconds = row.publisher == Publisher::Stoppable ? 2 * beepSeconds
        : row.publisher == Publisher::LiveScreen                        ? liveScreenBeepSeconds
                                                                        : beepSeconds;
    const int64_t rowPeriodMs = int64_t(rowBeepSeconds * 1000);
    PulseAudioServer::Options options;
    options.microphone = false;
    options.otherSinks << playerSink;
    PulseAudioServer sound(options);
    if (!sound.start())
        return fail("the sound server did not start: " + sound.log());
    sound.useEnvironment();
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    qunsetenv("PULSE_LATENCY_MSEC");
    PulseMonitorCapture monitor(options.sinkName, int(rowPeriodMs / 2));
    PulseMonitorCapture playerMonitor(playerSink, int(rowPeriodMs / 2));
    if (!monitor.start() || !playerMonitor.start())
        return fail("the sinks' monitors did not open");

    NetworkSplit network;
    QString why;
    const bool namespaces = split && network.make(&why);
    if (split && !namespaces)
        std::fprintf(
            stderr, "no network namespace (%s): loopback, a delaying relay for a long link\n", qPrintable(why));
    if (namespaces && !network.enterServer())
        return fail("could not enter the publisher's namespace");
    RtmpServer server;
    if (namespaces)
        server.setListenAddress(network.serverAddress());
    if (!server.start())
        return fail("nginx did not start: " + server.errorLog());
    const QString name = "class";
    std::unique_ptr<SteadyStreamRig> rig;
    std::unique_ptr<FfmpegPublisher> publisher;
    ChildProcess live;
    QString url = server.url(name);
    if (row.publisher == Publisher::Steady) {
        SteadyStream stream = row.steady;
        // Without namespaces the long link is the relay's.
        if (!namespaces)
            stream.oneWayDelayMs = row.oneWayDelayMs;
        rig = std::make_unique<SteadyStreamRig>(stream, beepSeconds, QSize(640, 360));
        if (!rig->start(server, name))
            return fail(rig->error());
        url = rig->url();
    } else if (row.publisher == Publisher::Stoppable) {
        FfmpegPublisher::Options stream;
        stream.width = 640;
        stream.height = 360;
        stream.beepSeconds = rowBeepSeconds;
        stream.hum = 0.1;
        stream.sampleRate = 44100;
        publisher = std::make_unique<FfmpegPublisher>(stream);
        if (!publisher->start(url))
            return fail("the publisher did not start: " + publisher->errorOutput());
    } else {
        live.setStandardOutputFile(QProcess::nullDevice());
        if (!live.startProgram("ffmpeg", liveScreenArguments(url, rowBeepSeconds, row.lookAhead)))
            return fail("the live publisher did not start");
    }
    if (namespaces && !network.leaveServer())
        return fail("could not leave the publisher's namespace");
    // A long link: the kernel here has no netem, so a relay on the puller's side delays every byte (and holds
    // nginx's short writes back as its Nagle does over such a link); ours and ffplay go through it alike.
    DelayRelay link;
    if (namespaces && row.oneWayDelayMs > 0) {
        link.setUpstreamHost(QHostAddress(network.serverAddress()).toIPv4Address());
        if (!link.start(server.port(), row.oneWayDelayMs))
            return fail("the link did not start");
        url = QString("rtmp://127.0.0.1:%1/live/%2").arg(link.port()).arg(name);
    }

    // ffplay on the same sound server, into a sink of its own, its pictures drawn offscreen.
    FfplayPlayer player(sound, playerSink);
    if (!player.start(url))
        return fail(player.errorOutput());

    // The pull as the stream managers make it: the engine pool, which connects again whenever the read drops.
    AvSyncMeter meter(rowBeepSeconds);
    QObject owner;
    auto factory = std::make_unique<PullEngineFactory>();
    int connections = 0;
    QObject::connect(factory.get(), &PullEngineFactory::pullStreamResultOut, &owner,
        [&connections](bool ok, const QString &, const QString &) { connections += ok ? 1 : 0; });
    QObject::connect(factory.get(), &PullEngineFactory::showVideoImageOut, &owner,
        [&meter](const QString &, const QImage &image) { meter.pictureShown(image); });
    QMetaObject::invokeMethod(factory.get(), "startPullStreamIn", Qt::QueuedConnection, Q_ARG(QString, name),
        Q_ARG(PullStreamEngine::PullStreamType, PullStreamEngine::PullAudioRequired),
        Q_ARG(QString, url + " live=1 timeout=7"), Q_ARG(bool, true));
    if (!spinUntil([&] { return factory->pullEngineOf(name) != nullptr; }, 10000))
        return fail("no engine took the pull");
    const void *source = factory->pullEngineOf(name)->soundSource();
    AudioPlayer *output = AudioPlayer::instance();

    if (!spinUntil([&] { return !monitor.beeps().empty(); }, 60000))
        return fail("no sound reached our sink");
    spin(settleMs);
    const QString loadBefore = loadAverage();
    const int64_t from = AvSyncMeter::nowMs();
    const int64_t mixedBefore = meter.mixedSamples();
    const int connectionsBefore = connections;
    Accumulated dropped;
    Accumulated scaled;
    RunCounter starved;
    RunCounter bridged;
    auto sampleCounters = [&] {
        const int64_t now = AvSyncMeter::nowMs();
        const bool registered = output->isRegistered(source);
        starved.sample(output->starvedBlocks(source), registered, now);
        bridged.sample(output->bridgedBlocks(source), registered, now);
        dropped.sample(output->droppedBytes(source), registered);
        scaled.sample(output->scaledMs(source), registered);
    };
    sampleCounters();
    // Counted from here on.
    starved = RunCounter { 0, 0, starved.before, starved.lastMs };
    bridged = RunCounter { 0, 0, bridged.before, bridged.lastMs };
    dropped.total = 0;
    scaled.total = 0;
    // What our playout holds in hand, sampled through the stretch: how long after it came the voice is heard (the
    // sound server's own latency aside).
    std::vector<double> held;
    std::vector<int64_t> stalls;
    std::vector<int> stallLengths;
    int64_t nextStall = row.stallEveryMs > 0 ? from + row.stallEveryMs / 2 : INT64_MAX;
    int64_t nextTrace = from;
    for (const int64_t until = from + int64_t(seconds) * 1000; AvSyncMeter::nowMs() < until;) {
        spin(10);
        const int64_t now = AvSyncMeter::nowMs();
        sampleCounters();
        if (output->isRegistered(source))
            held.push_back(double(output->bufferedBytes(source)) / AudioPlayer::bytesPerMs);
        if (trace && now >= nextTrace) {
            int64_t waitUs = 0;
            int64_t reconnectUs = 0;
            output->lastReconnect(source, &waitUs, &reconnectUs);
            std::fprintf(stderr,
                "trace %6lld ms | in hand %5d ms | keeps %5d ms | scaled %6lld ms | short %5d | "
                "stretched %4d | cut %6lld ms | last reconnect: waited %5lld ms, its own %5lld ms\n",
                static_cast<long long>(now - from), output->bufferedBytes(source) / AudioPlayer::bytesPerMs,
                output->targetMs(source), static_cast<long long>(scaled.total), starved.blocks, bridged.blocks,
                static_cast<long long>(dropped.total / AudioPlayer::bytesPerMs), static_cast<long long>(waitUs / 1000),
                static_cast<long long>(reconnectUs / 1000));
            nextTrace = now + 100;
        }
        const int stallMs
            = row.stallSequenceMs.empty() ? 0 : row.stallSequenceMs[stalls.size() % row.stallSequenceMs.size()];
        if (now >= nextStall && now + stallMs + holeAfterMs < until) {
            stalls.push_back(now);
            stallLengths.push_back(stallMs);
            publisher->pause();
            for (const int64_t end = now + stallMs; AvSyncMeter::nowMs() < end;) {
                spin(10);
                sampleCounters();
            }
            publisher->resume();
            nextStall = now + row.stallEveryMs;
        }
    }
    const int64_t to = AvSyncMeter::nowMs();
    const double measured = double(to - from) / 1000;
    const double cutMs = double(dropped.total) / AudioPlayer::bytesPerMs;
    const double scaledMs = double(scaled.total);
    const int keptMs = output->targetMs(source);
    const double mixedPerSecond = double(meter.mixedSamples() - mixedBefore) / AudioPlayer::blockSamples / measured;
    QMetaObject::invokeMethod(factory.get(), "stopPullStreamIn", Qt::QueuedConnection, Q_ARG(QString, name));
    player.stop();
    // The sink's timing runs a little behind: what it played up to the end is read a moment later.
    spin(300);

    const int blocks = monitor.blocks(from, to);
    const int silent = monitor.silentBlocks(from, to);
    const int playerBlocks = playerMonitor.blocks(from, to);
    const int playerSilent = playerMonitor.silentBlocks(from, to);
    QString line
        = QString("%1 | %2 | %3 s | %4 | ours %5 % (%6 of %7) in %8 runs | ffplay %9 % (%10 of %11) in %12 runs")
              .arg(row.key, -11)
              .arg(run)
              .arg(measured, 0, 'f', 0)
              .arg(namespaces ? QString("netns") : QString("loopback"))
              .arg(percent(silent, blocks))
              .arg(silent)
              .arg(blocks)
              .arg(monitor.silentRuns(from, to))
              .arg(percent(playerSilent, playerBlocks))
              .arg(playerSilent)
              .arg(playerBlocks)
              .arg(playerMonitor.silentRuns(from, to));
    {
        line += QString(" | connections %1").arg(connections - connectionsBefore);
        line += QString(" | cut %1 ms | short %2 blocks in %3 runs | stretched %4 blocks in %5 bridges | scaled %6 ms "
                        "| keeps %7 ms")
                    .arg(cutMs, 0, 'f', 0)
                    .arg(starved.blocks)
                    .arg(starved.runs)
                    .arg(bridged.blocks)
                    .arg(bridged.runs)
                    .arg(scaledMs, 0, 'f', 0)
                    .arg(keptMs);
        if (!held.empty())
            line += QString(" | held median %1 p95 %2 ms")
                        .arg(percentile(held, 50), 0, 'f', 0)
                        .arg(percentile(held, 95), 0, 'f', 0);
        const std::vector<double> offsets
            = AvSyncMeter::nearestOffsets(monitor.beeps(), meter.flashes(), rowPeriodMs, from, to);
        if (!offsets.empty()) {
            std::vector<double> sizes;
            for (double offset : offsets)
                sizes.push_back(std::fabs(offset));
            line += QString(" | A/V median %1 p95 %2 ms (%3)")
                        .arg(percentile(offsets, 50), 0, 'f', 0)
                        .arg(percentile(sizes, 95), 0, 'f', 0)
                        .arg(offsets.size());
        }
    }
    if (!stalls.empty()) {
        // Each stall's hole: the silent blocks each sink played from the stall on. How much later than before the
        // first stall each sink plays the first beep after it (the beeps come every period of the publisher's clock,
        // which a stall of it shifts by nothing: it catches up), and the picture less the sound of that beep at ours.
        const auto phaseOf = [&](const std::vector<int64_t> &beeps, int64_t until) {
            std::vector<double> phases;
            for (int64_t beep : beeps) {
                if (beep < until)
                    phases.push_back(double(beep % rowPeriodMs));
            }
            return phases.empty() ? -1.0 : percentile(phases, 50);
        };
        const auto addedAfter = [&](const std::vector<int64_t> &beeps, double phase, int64_t after) {
            for (int64_t beep : beeps) {
                if (beep < after)
                    continue;
                double added = double(beep % rowPeriodMs) - phase;
                while (added <= -rowPeriodMs / 4)
                    added += double(rowPeriodMs);
                while (added > 3 * rowPeriodMs / 4)
                    added -= double(rowPeriodMs);
                return QString::number(added, 'f', 0);
            }
            return QString("-");
        };
        const std::vector<int64_t> ourBeeps = monitor.beeps();
        const std::vector<int64_t> playerBeeps = playerMonitor.beeps();
        const double ourPhase = phaseOf(ourBeeps, stalls.front());
        const double playerPhase = phaseOf(playerBeeps, stalls.front());
        const std::vector<AvSyncMeter::Match> lips
            = AvSyncMeter::nearestMatches(ourBeeps, meter.flashes(), rowPeriodMs, from, to);
        QStringList holes;
        QStringList added;
        QStringList firstLips;
        for (size_t i = 0; i < stalls.size(); ++i) {
            const int64_t at = stalls[i];
            const int64_t back = at + stallLengths[i];
            const int64_t end = back + holeAfterMs;
            holes << QString("%1/%2")
                         .arg(monitor.silentBlocks(at, end) * AudioPlayer::blockMs)
                         .arg(playerMonitor.silentBlocks(at, end) * AudioPlayer::blockMs);
            added << QString("%1/%2")
                         .arg(ourPhase < 0 ? QString("-") : addedAfter(ourBeeps, ourPhase, back))
                         .arg(playerPhase < 0 ? QString("-") : addedAfter(playerBeeps, playerPhase, back));
            const auto first = std::find_if(
                lips.begin(), lips.end(), [&](const AvSyncMeter::Match &match) { return match.beepMs >= back; });
            firstLips << (first == lips.end() ? QString("-") : QString::number(first->offsetMs()));
        }
        QStringList lengths;
        for (int length : stallLengths)
            lengths << QString::number(length);
        line += QString(" | stalls %1 ms | holes ours/ffplay ms: %2 | first beep after, later than before by, "
                        "ours/ffplay ms: %3 | its picture less its sound, ours ms: %4")
                    .arg(lengths.join(' '), holes.join(' '), added.join(' '), firstLips.join(' '));
    }
    // How much later than ours ffplay plays the same beep, at the start of the stretch and at its end.
    const auto lagsIn = [&](int64_t a, int64_t b) {
        return AvSyncMeter::nearestOffsets(monitor.beeps(), playerMonitor.beeps(), rowPeriodMs, a, b);
    };
    const auto later = [&](int64_t a, int64_t b) {
        const std::vector<double> lags = lagsIn(a, b);
        return lags.empty() ? QString("-") : QString::number(percentile(lags, 50), 'f', 0);
    };
    const int64_t third = (to - from) / 3;
    line += QString(" | ffplay later by %1 ms, last third %2 ms, all %3 ms (%4 beeps)")
                .arg(later(from, from + third))
                .arg(later(to - third, to))
                .arg(later(from, to))
                .arg(lagsIn(from, to).size());
    line += QString(" | mix %1/s | load %2 -> %3").arg(mixedPerSecond, 0, 'f', 1).arg(loadBefore).arg(loadAverage());
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    factory.reset();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Silent blocks at the sink, ours beside ffplay in the same run.");
    parser.addHelpOption();
    QCommandLineOption rowsOption("rows",
        "Rows, comma-separated: clean,livescreen,livezero,screenshare,rtt800,stalls,slow,reconnect,shortstalls,"
        "longstalls,soundahead (all unless given).",
        "list");
    QCommandLineOption runsOption("runs", "Runs of each row.", "n", "2");
    QCommandLineOption secondsOption("seconds", "Seconds measured per row (each row has its own unless given).", "s");
    QCommandLineOption parallelOption("parallel", "Rows played at once, each in a process of its own.", "n", "1");
    QCommandLineOption loopbackOption("loopback", "No network namespaces: everything on loopback.");
    QCommandLineOption busyOption("busy", "Busy loops beside the runs for their whole time (0: none).", "n", "0");
    QCommandLineOption verboseOption("verbose", "Show the engines' log.");
    QCommandLineOption traceOption(
        "trace", "With --row: what our playout holds and does, every 100 ms (standard error).");
    QCommandLineOption rowOnlyOption(rowOption, "(internal) Plays one row in this process.", "key");
    QCommandLineOption runOption("run", "(internal) The run's number.", "n", "1");
    parser.addOptions({ rowsOption, runsOption, secondsOption, parallelOption, loopbackOption, verboseOption,
        traceOption, rowOnlyOption, runOption, busyOption });
    parser.process(app);
    verbose = parser.isSet(verboseOption);
    trace = parser.isSet(traceOption);
    defaultHandler = qInstallMessageHandler(quietHandler);
    const std::vector<Row> rows = allRows();

    if (parser.isSet(rowOnlyOption)) {
        const auto row = std::find_if(
            rows.begin(), rows.end(), [&](const Row &r) { return r.key == parser.value(rowOnlyOption); });
        if (row == rows.end())
            return fail("no row " + parser.value(rowOnlyOption));
        const int seconds = parser.isSet(secondsOption) ? parser.value(secondsOption).toInt() : row->seconds;
        return playRow(*row, seconds, parser.value(runOption).toInt(), !parser.isSet(loopbackOption));
    }

    const QStringList keys = parser.isSet(rowsOption) ? parser.value(rowsOption).split(',') : QStringList();
    // Every run of every row, in order; up to --parallel at once.
    std::deque<QStringList> pending;
    for (int run = 1; run <= parser.value(runsOption).toInt(); ++run) {
        for (const Row &row : rows) {
            if (!keys.isEmpty() && !keys.contains(row.key))
                continue;
            QStringList arguments { "--" + QString(rowOption), row.key, "--run", QString::number(run) };
            if (parser.isSet(secondsOption))
                arguments << "--seconds" << parser.value(secondsOption);
            if (parser.isSet(loopbackOption))
                arguments << "--loopback";
            pending.push_back(arguments);
        }
    }
    out(QString("silent = 10 ms blocks each sink played silent, % (of the blocks it played) and the runs they make; "
                "our output and ffplay (-fflags nobuffer -flags low_delay -framedrop) on one PulseAudio server, a "
                "null sink each, measured after %1 s from the first sound heard; load average: %2")
            .arg(settleMs / 1000)
            .arg(loadAverage()));
    const int parallel = std::max(1, parser.value(parallelOption).toInt());
    std::unique_ptr<BusyMachine> busy;
    if (parser.value(busyOption).toInt() > 0) {
        busy = std::make_unique<BusyMachine>(parser.value(busyOption).toInt());
        out(QString("%1 busy loops beside the runs").arg(busy->processes()));
    }
    std::vector<std::unique_ptr<ChildProcess>> running;
    while (!pending.empty() || !running.empty()) {
        while (!pending.empty() && int(running.size()) < parallel) {
            auto process = std::make_unique<ChildProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (!process->startProgram(QCoreApplication::applicationFilePath(), pending.front()))
                out("could not start " + pending.front().join(' '));
            else
                running.push_back(std::move(process));
            pending.pop_front();
        }
        spin(200);
        for (auto it = running.begin(); it != running.end();) {
            if ((*it)->isRunning()) {
                ++it;
                continue;
            }
            const QString output = QString::fromLocal8Bit((*it)->readAllStandardOutput()).trimmed();
            if (!output.isEmpty())
                out(output);
            if ((*it)->exitCode() != 0)
                out(QString("  (%1 ended with %2)").arg((*it)->arguments().join(' ')).arg((*it)->exitCode()));
            it = running.erase(it);
        }
    }
    out(QString("load average after: %1").arg(loadAverage()));
    return 0;
}
