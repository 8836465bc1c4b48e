/*
 * Builds the audio rig for one test row. A private PulseAudio server carries the sink for our
 * output and, with withPeer, a second sink for ffplay; each sink is captured through its monitor.
 * An nginx RTMP server runs with the row's publisher in front of it. start must succeed before
 * startPeer, and peerHeard needs both withPeer and startPeer. heard turns each monitor's captures
 * in a time window into JSON figures.
 */
#include "tests/media/sinkrig.h"

#include <QtTest>

#include <algorithm>

// The condition is tested before the deadline, so a condition that already holds returns true even
// with a zero timeout; otherwise it polls every 20 ms while events run.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

namespace {
// Keys take the prefix in camel case: "peer" with "blocks" gives "peerBlocks"; only beeps whose
// time falls in [from, to) are counted.
void addHeard(QJsonObject *figures, const QString &prefix, const PulseMonitorCapture &monitor, int64_t from, int64_t to)
{
    const std::vector<int64_t> beeps = monitor.beeps();
    const auto within = [&](int64_t at) { return at >= from && at < to; };
    const auto name
        = [&](const QString &what) { return prefix.isEmpty() ? what : prefix + what.left(1).toUpper() + what.mid(1); };
    (*figures)[name("blocks")] = monitor.blocks(from, to);
    (*figures)[name("silentBlocks")] = monitor.silentBlocks(from, to);
    (*figures)[name("silentRuns")] = monitor.silentRuns(from, to);
    (*figures)[name("beeps")] = int(std::count_if(beeps.begin(), beeps.end(), within));
}
} // namespace

QString SinkRig::start(const SteadyStream &stream, double beepSeconds, bool withPeer)
{
    // Half the beep period is the least gap between beeps the monitors tell apart, for example 2.0
    // s gives 1000 ms.
    const int beepGapMs = int(beepSeconds * 1000 / 2);
    options.microphone = false;
    if (withPeer)
        options.otherSinks << peerSinkName;
    sound = std::make_unique<PulseAudioServer>(options);
    if (!sound->start())
        return "the sound server did not start: " + sound->log();
    // Before the output opens.
    sound->useEnvironment();
    // SDL plays through PulseAudio, so our output reaches the server's sink, with no latency
    // forced through the environment.
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    qunsetenv("PULSE_LATENCY_MSEC");
    monitor = std::make_unique<PulseMonitorCapture>(options.sinkName, beepGapMs);
    if (!monitor->start())
        return "the sink's monitor did not open";
    if (withPeer) {
        peerMonitor = std::make_unique<PulseMonitorCapture>(peerSinkName, beepGapMs);
        if (!peerMonitor->start())
            return "the peer's sink's monitor did not open";
    }
    if (!server.start())
        return "nginx did not start: " + server.errorLog();
    rig = std::make_unique<SteadyStreamRig>(stream, beepSeconds, QSize(160, 120));
    if (!rig->start(server, stream.key))
        return rig->error();
    return QString();
}

QString SinkRig::startPeer()
{
    peer = std::make_unique<FfplayPlayer>(*sound, peerSinkName);
    return peer->start(rig->url()) ? QString() : peer->errorOutput();
}

QString SinkRig::peerHeard(int timeoutMs)
{
    // The wait also ends if ffplay exits; checking isRunning again tells an exit from a heard
    // beep.
    if (!spinUntil([&] { return !peerMonitor->beeps().empty() || !peer->isRunning(); }, timeoutMs)
        || !peer->isRunning())
        return "no beep of ffplay's reached its sink; ffplay " + QString(peer->isRunning() ? "runs" : "ended") + ": "
            + peer->errorOutput();
    return QString();
}

QJsonObject SinkRig::heard(int64_t from, int64_t to) const
{
    QJsonObject figures;
    addHeard(&figures, QString(), *monitor, from, to);
    if (peerMonitor)
        addHeard(&figures, "peer", *peerMonitor, from, to);
    return figures;
}
