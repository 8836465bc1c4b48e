// The teacher's voice where the student hears it (a PulseAudio null sink's monitor), for each kind of stream a
// classroom meets: whole (no gaps, nothing cut away), in step with the pictures, and back to its latency after a
// hiccup. Each kind plays in a process of its own, with its own sound server, nginx and publisher, all at once.
#include "tests/media/avsyncmeter.h"
#include "tests/media/engineprobe.h"
#include "tests/media/pullstages.h"
#include "tests/media/sinkrig.h"
#include "tests/media/steadystream.h"
#include "tests/support/ffplayplayer.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/pulsemonitorcapture.h"
#include "tests/support/rowprocess.h"
#include "tests/support/rtmpserver.h"
#include "tests/support/threadlog.h"
#include "vrek/media/audio/audioplayer.h"
#include "vrek/media/audio/playoutdecision.h"
#include "vrek/media/audio/timescaler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {
constexpr double beepSeconds = 2.0;
constexpr int64_t periodMs = 2000;
// Steady from this long after the first beep heard: a long link takes seconds to bring the stream's unevenness.
constexpr int settleMs = 8000;
// A hiccup comes after this many beeps of the steady stretch; its latency is judged from this long after it.
constexpr int beepsBeforeHiccup = 2;
constexpr int hiccupGoneMs = 10000;
constexpr int hiccupHeardWithinMs = 2000;
// A stall's hole is looked for from its start to this long after its end.
constexpr int stallHeardWithinMs = 2000;
// Once steady the playout may still run short: a busy machine held the decoder up, or the link held back a bunch
// longer than any the playout had met, which it then learns. No longer than the longest hold of a row's link.
constexpr int mostShortOnceSteadyMs = 200;
// ... in a run or two at most: each run is a gap the student hears.
constexpr int mostRunsOnceSteady = 2;
// Where the sound runs out it fades: its last millisecond at the sink no louder than this share of its level.
constexpr double mostEndingShare = 0.5;
// What a row's process may take, a long link's start and a busy machine included.
constexpr int rowDeadlineMs = 150000;

// Each steady kind the voice must come through whole, and a clean stream with one hiccup.
QStringList steadyKeys()
{
    return { "clean", "bunched", "screenshare", "rtt400", "rtt800", "jitter", "vfr", "soundahead" };
}

std::vector<double> nearest(
    const std::vector<int64_t> &beeps, const std::vector<int64_t> &others, int64_t from, int64_t to = INT64_MAX)
{
    return AvSyncMeter::nearestOffsets(beeps, others, periodMs, from, to);
}

// What each beep heard in [from, to) took from its making on the publisher's clock.
std::vector<double> voiceLatencies(
    const std::vector<int64_t> &beeps, const SteadyStreamRig &rig, int64_t from, int64_t to)
{
    std::vector<double> result;
    const int64_t origin = rig.clockOriginMs();
    if (origin == INT64_MIN)
        return result;
    for (int64_t beep : beeps) {
        if (beep < from || beep >= to || beep < origin)
            continue;
        result.push_back(double((beep - origin) % periodMs));
    }
    return result;
}

// The live screen share, in this process: pulled by the engine (its longest gaps make it connect again) into a sink
// of its own, and by ffplay into another of the same server, for liveShareMs once both are heard and settled; prints
// what each sink played over the same stretch.
constexpr int liveShareMs = 35000;
// Its last part, by when the reserve has met the wander of the sound's lateness.
constexpr int liveShareLearntMs = 15000;

int playLiveShare()
{
    SinkRig sinks;
    QString why = sinks.start(SteadyStream::liveScreenShare(), beepSeconds, true);
    if (!why.isEmpty())
        return RowProcess::fail(why);
    why = sinks.startPeer();
    if (!why.isEmpty())
        return RowProcess::fail(why);
    const PulseMonitorCapture &monitor = *sinks.monitor;
    const SteadyStreamRig &rig = *sinks.rig;
    FfplayPlayer &peer = *sinks.peer;
    EngineProbe probe;
    probe.start("teacher", PullStreamEngine::PullBothRequired, rig.url());
    if (!spinUntil([&] { return !monitor.beeps().empty(); }, 40000))
        return RowProcess::fail("no beep reached the sink");
    why = sinks.peerHeard();
    if (!why.isEmpty())
        return RowProcess::fail(why);
    QTest::qWait(settleMs);
    AudioPlayer *player = AudioPlayer::instance();
    const void *source = probe.engine()->soundSource();
    const int64_t from = AvSyncMeter::nowMs();
    const int64_t droppedBefore = player->droppedBytes(source);
    const int starvedBefore = player->starvedBlocks(source);
    const int connectsBefore = probe.successes();
    QTest::qWait(liveShareMs - liveShareLearntMs);
    // Once the reserve has met the wander (the stretch's last part), it is judged on its own as well.
    const int64_t learntFrom = AvSyncMeter::nowMs();
    const int starvedLearnt = player->starvedBlocks(source);
    QTest::qWait(liveShareLearntMs);
    const int64_t to = AvSyncMeter::nowMs();
    // Its sink silent because it ended is no measure of it.
    if (!peer.isRunning())
        return RowProcess::fail("ffplay ended: " + peer.errorOutput());
    QJsonObject result;
    result["seconds"] = double(to - from) / 1000;
    result["cutMs"] = double(player->droppedBytes(source) - droppedBefore) / AudioPlayer::bytesPerMs;
    result["starvedBlocks"] = player->starvedBlocks(source) - starvedBefore;
    result["starvedLearnt"] = player->starvedBlocks(source) - starvedLearnt;
    result["reconnects"] = probe.successes() - connectsBefore;
    result["keptMs"] = player->targetMs(source);
    probe.stop();
    peer.stop();
    // The sinks' timing runs a little behind: what they played up to the end is read a moment later.
    QTest::qWait(300);
    const QJsonObject heard = sinks.heard(from, to);
    for (auto figure = heard.begin(); figure != heard.end(); ++figure)
        result[figure.key()] = figure.value();
    result["blocksLearnt"] = monitor.blocks(learntFrom, to);
    result["silentLearnt"] = monitor.silentBlocks(learntFrom, to);
    return RowProcess::printResult(result);
}

// A stream whose link stalls again and again, in this process: pulled by the engine (each stall makes it connect
// again) into a sink of its own; prints what the sink played silent from each stall on.
int playStalls()
{
    const SteadyStream stream = SteadyStream::recurringStalls();
    SinkRig sinks;
    const QString why = sinks.start(stream, beepSeconds);
    if (!why.isEmpty())
        return RowProcess::fail(why);
    const PulseMonitorCapture &monitor = *sinks.monitor;
    SteadyStreamRig &rig = *sinks.rig;
    EngineProbe probe;
    probe.start("teacher", PullStreamEngine::PullBothRequired, rig.url());
    if (!spinUntil([&] { return !monitor.beeps().empty(); }, 40000))
        return RowProcess::fail("no beep reached the sink");
    QTest::qWait(settleMs);
    AudioPlayer *player = AudioPlayer::instance();
    const void *source = probe.engine()->soundSource();
    const int64_t droppedBefore = player->droppedBytes(source);
    const int connectsBefore = probe.successes();
    // The blocks the mixer made: fewer than the clock asked means a busy machine held the output's thread up.
    // (Owned by the observer too: a row that fails leaves it in place until the process ends.)
    const auto mixed = std::make_shared<std::atomic<int64_t>>(0);
    player->setMixObserver([mixed](const int16_t *, int count) { *mixed += count; });
    std::vector<int64_t> stallsAt;
    QJsonArray keptBefore;
    QJsonArray heldBefore;
    QJsonArray connectedAfter;
    QJsonArray soundAfter;
    QJsonArray starvedIn;
    QJsonArray mixedIn;
    QJsonArray lostIn;
    QJsonArray lostBetween;
    QJsonArray waits;
    QJsonArray reconnectTimes;
    for (int stall = 0; stall < stream.stalls; ++stall) {
        if (stall > 0) {
            // The blocks a busy machine kept the mixer from making between two stalls, for comparison.
            const int64_t mixedFrom = *mixed;
            const int64_t quietFrom = AvSyncMeter::nowMs();
            QTest::qWait(stream.stallEveryMs);
            lostBetween.append(double(AvSyncMeter::nowMs() - quietFrom) / AudioPlayer::blockMs
                - double(*mixed - mixedFrom) / AudioPlayer::blockSamples);
        }
        stallsAt.push_back(AvSyncMeter::nowMs());
        keptBefore.append(player->targetMs(source));
        heldBefore.append(player->bufferedBytes(source) / AudioPlayer::bytesPerMs);
        const int starvedAtStall = player->starvedBlocks(source);
        const int64_t mixedAtStall = *mixed;
        const int connects = probe.successes();
        rig.holdLink();
        // When its sound reached the playout again (what it holds grew, once what was past the link when it let go
        // had come; -1: not seen by then), and when the pull said it connected again (it says so once its pictures
        // come too).
        int64_t connectedAt = -1;
        int64_t soundAt = -1;
        int lastHeld = player->bufferedBytes(source);
        if (!spinUntil(
                [&] {
                    const int64_t now = AvSyncMeter::nowMs();
                    const int held = player->bufferedBytes(source);
                    if (connectedAt < 0 && probe.successes() > connects)
                        connectedAt = now;
                    if (soundAt < 0 && held > lastHeld && now - stallsAt.back() >= stream.hiccupMs / 2)
                        soundAt = now;
                    lastHeld = held;
                    return connectedAt >= 0;
                },
                20000))
            return RowProcess::fail("the pull did not connect again");
        connectedAfter.append(double(connectedAt - stallsAt.back()));
        soundAfter.append(soundAt >= 0 ? double(soundAt - stallsAt.back()) : -1.0);
        QTest::qWait(stream.hiccupMs);
        int64_t waitUs = 0;
        int64_t reconnectUs = 0;
        player->lastReconnect(source, &waitUs, &reconnectUs);
        waits.append(double(waitUs) / 1000);
        reconnectTimes.append(double(reconnectUs) / 1000);
        const int64_t heardTo = stallsAt.back() + stream.hiccupMs + stallHeardWithinMs;
        if (!spinUntil([&] { return AvSyncMeter::nowMs() >= heardTo; }, 40000))
            return RowProcess::fail("the clock stood still");
        starvedIn.append(player->starvedBlocks(source) - starvedAtStall);
        const double mixedBlocks = double(*mixed - mixedAtStall) / AudioPlayer::blockSamples;
        mixedIn.append(mixedBlocks);
        lostIn.append(double(AvSyncMeter::nowMs() - stallsAt.back()) / AudioPlayer::blockMs - mixedBlocks);
    }
    const int64_t to = stallsAt.back() + stream.hiccupMs + stallHeardWithinMs;
    if (!spinUntil([&] { return AvSyncMeter::nowMs() >= to; }, 40000))
        return RowProcess::fail("the clock stood still");
    player->setMixObserver({});
    // The sink's timing runs a little behind: what it played up to the end is read a moment later.
    QTest::qWait(300);
    QJsonObject result;
    QJsonArray holes;
    QJsonArray holesFrom;
    for (int64_t at : stallsAt) {
        const int64_t heardTo = at + stream.hiccupMs + stallHeardWithinMs;
        holes.append(monitor.silentBlocks(at, heardTo) * AudioPlayer::blockMs);
        // Where its silence began, after the stall did (-1: none).
        int64_t from = at;
        while (from < heardTo && monitor.silentBlocks(at, from + AudioPlayer::blockMs) == 0)
            from += AudioPlayer::blockMs;
        holesFrom.append(from < heardTo ? double(from - at) : -1.0);
    }
    result["stallHolesMs"] = holes;
    result["holesFromMs"] = holesFrom;
    result["heldBeforeMs"] = heldBefore;
    result["connectedAfterMs"] = connectedAfter;
    result["soundAfterMs"] = soundAfter;
    result["starvedBlocks"] = starvedIn;
    result["mixedBlocks"] = mixedIn;
    result["lostBlocks"] = lostIn;
    result["lostBetween"] = lostBetween;
    result["keptBeforeMs"] = keptBefore;
    result["waitsMs"] = waits;
    result["reconnectsMs"] = reconnectTimes;
    result["cutMs"] = double(player->droppedBytes(source) - droppedBefore) / AudioPlayer::bytesPerMs;
    result["reconnects"] = probe.successes() - connectsBefore;
    result["keptMs"] = player->targetMs(source);
    probe.stop();
    return RowProcess::printResult(result);
}

// One row, in this process: plays the stream into a sink of its own and prints what the sink played.
int playRow(const QString &key)
{
    if (key == SteadyStream::liveScreenShare().key)
        return playLiveShare();
    if (key == SteadyStream::recurringStalls().key)
        return playStalls();
    std::vector<SteadyStream> rows = SteadyStream::all();
    rows.push_back(SteadyStream::hiccup());
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SteadyStream &s) { return s.key == key; });
    if (row == rows.end())
        return RowProcess::fail("no row " + key);

    SinkRig sinks;
    const QString why = sinks.start(*row, beepSeconds);
    if (!why.isEmpty())
        return RowProcess::fail(why);
    const PulseMonitorCapture &monitor = *sinks.monitor;
    SteadyStreamRig &rig = *sinks.rig;

    PullStages stages;
    AvSyncMeter meter(beepSeconds);
    QObject owner;
    QObject::connect(stages.video, &PullVideoStream::showVideoImageOut, &owner,
        [&meter](const QImage &image) { meter.pictureShown(image); });
    QTimer pictures;
    QObject::connect(&pictures, &QTimer::timeout, &owner, [&stages] { stages.clearPictures(); });
    pictures.start(20);
    if (!stages.open(rig.url()) || !stages.startPull(true, true))
        return RowProcess::fail("the pull did not start: " + stages.startFailure());
    const void *source = stages.audio;
    AudioPlayer *player = AudioPlayer::instance();

    if (!spinUntil([&] { return !monitor.beeps().empty(); }, 40000))
        return RowProcess::fail("no beep reached the sink");
    QTest::qWait(settleMs);
    const int64_t from = AvSyncMeter::nowMs();
    const int64_t droppedBefore = player->droppedBytes(source);
    const int64_t mixedBefore = meter.mixedSamples();
    // The blocks our playout ran short once steady, and the runs they made (from the hiccup on, where there is one).
    int starvedBlocks = 0;
    int starvedRuns = 0;
    int64_t hiccupAt = -1;
    int starvedBefore = player->starvedBlocks(source);
    // The device takes its blocks in bursts: short blocks less than this apart are one run.
    constexpr int64_t runApartMs = 100;
    int64_t lastStarvedMs = INT64_MIN / 2;
    // From the hiccup on: when each run began (after the hiccup) and its blocks.
    QJsonArray runsAfterHiccup;
    QTimer starved;
    QObject::connect(&starved, &QTimer::timeout, &owner, [&] {
        const int now = player->starvedBlocks(source);
        if (now == starvedBefore)
            return;
        const int64_t at = AvSyncMeter::nowMs();
        if (at - lastStarvedMs >= runApartMs) {
            ++starvedRuns;
            if (hiccupAt >= 0)
                runsAfterHiccup.append(QJsonArray { double(at - hiccupAt), 0 });
        }
        if (hiccupAt >= 0 && !runsAfterHiccup.isEmpty()) {
            QJsonArray last = runsAfterHiccup.last().toArray();
            last[1] = last[1].toInt() + (now - starvedBefore);
            runsAfterHiccup[runsAfterHiccup.size() - 1] = last;
        }
        lastStarvedMs = at;
        starvedBlocks += now - starvedBefore;
        starvedBefore = now;
    });
    starved.start(10);
    auto beepsSince = [&](int64_t since) { return nearest(monitor.beeps(), meter.flashes(), since).size(); };
    QJsonObject result;
    int64_t goneFrom = -1;
    if (row->hiccupMs > 0) {
        if (!spinUntil([&] { return beepsSince(from) >= size_t(beepsBeforeHiccup); }, 20000))
            return RowProcess::fail("no beeps before the hiccup");
        result["keptBeforeMs"] = player->targetMs(source);
        result["heldBeforeMs"] = player->bufferedBytes(source) / AudioPlayer::bytesPerMs;
        const int64_t mixedAtHiccup = meter.mixedSamples();
        hiccupAt = AvSyncMeter::nowMs();
        rig.holdLink();
        // What the mixer made while the hiccup is heard: fewer blocks than the clock asked means a busy machine did
        // not give the output's thread its time, and the sink played silence behind a playout that had sound.
        if (!spinUntil([&] { return AvSyncMeter::nowMs() >= hiccupAt + hiccupHeardWithinMs; }, 10000))
            return RowProcess::fail("the clock stood still");
        result["mixedAroundHiccup"] = double(meter.mixedSamples() - mixedAtHiccup) / AudioPlayer::blockSamples;
        goneFrom = hiccupAt + hiccupGoneMs;
        if (!spinUntil([&] { return AvSyncMeter::nowMs() >= goneFrom && beepsSince(goneFrom) >= 3; }, 40000))
            return RowProcess::fail("too few beeps after the hiccup");
    } else if (!spinUntil([&] { return beepsSince(from) >= 4; }, 40000)) {
        return RowProcess::fail("too few beeps with their flashes");
    }
    const int64_t to = AvSyncMeter::nowMs();
    const double cutMs = double(player->droppedBytes(source) - droppedBefore) / AudioPlayer::bytesPerMs;
    const double mixedBlocks = double(meter.mixedSamples() - mixedBefore) / AudioPlayer::blockSamples;
    const int keptMs = player->targetMs(source);
    starved.stop();
    pictures.stop();
    stages.stop();
    // The sink's timing runs a little behind: what it played up to the end is read a moment later.
    QTest::qWait(300);

    const std::vector<int64_t> heard = monitor.beeps();
    const double seconds = double(to - from) / 1000;
    result["seconds"] = seconds;
    result["offsets"] = toJson(nearest(heard, meter.flashes(), from, to));
    result["blocks"] = monitor.blocks(from, to);
    result["silentBlocks"] = monitor.silentBlocks(from, to);
    result["silentRuns"] = monitor.silentRuns(from, to);
    result["endings"] = toJson(monitor.endings(from, to));
    result["cutMs"] = cutMs;
    result["mixedPerSecond"] = mixedBlocks / seconds;
    result["starvedBlocks"] = starvedBlocks;
    result["starvedRuns"] = starvedRuns;
    result["keptMs"] = keptMs;
    result["voice"] = toJson(voiceLatencies(heard, rig, from, to));
    // What the sound server held of each beep (from the mixer's hand-over to the sink's playing it), against what the
    // output counts, and the offsets at the mixer.
    result["held"] = toJson(nearest(meter.beeps(), heard, from, to));
    result["countedMs"] = double(player->outputDelayUs()) / 1000;
    result["mixerOffsets"] = toJson(nearest(meter.beeps(), meter.flashes(), from, to));
    if (hiccupAt >= 0) {
        result["voiceBefore"] = toJson(voiceLatencies(heard, rig, from, hiccupAt));
        result["voiceAfter"] = toJson(voiceLatencies(heard, rig, goneFrom, to));
        // The gap it makes is heard within a moment of the link letting go.
        result["runsFromHiccup"] = monitor.silentRuns(hiccupAt, hiccupAt + hiccupHeardWithinMs);
        result["hiccupEndings"] = toJson(monitor.endings(hiccupAt, hiccupAt + hiccupHeardWithinMs));
        result["starvedRunsAfter"] = runsAfterHiccup;
    }
    return RowProcess::printResult(result);
}

QString describeShares(const std::vector<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 2);
    return texts.join(' ');
}

double median(std::vector<double> values)
{
    return AvSyncMeter::median(std::move(values));
}

QString describe(const std::vector<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 0);
    return texts.join(' ');
}
} // namespace

class TestPullSoundSink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void voiceIsWholeAndInStep_data();
    void voiceIsWholeAndInStep();
    void hiccupIsOneGapGivenBack();
    void recurringStallsAreBridgedAfterTheFirst();
    void liveScreenShareIsBridged();

private:
    // Waits for the row's process and reads what it printed; empty (with the reason in why) when it failed.
    QJsonObject result(const QString &key, QString *why);

    // Starts a row's process.
    void startRow(const QString &key);

    std::map<QString, std::unique_ptr<RowProcess>> m_rows;
};

void TestPullSoundSink::initTestCase()
{
    // The pull engine logs from its own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // All rows at once, each in a process of its own: the output is one per process.
    QStringList keys = steadyKeys();
    keys << SteadyStream::hiccup().key << SteadyStream::recurringStalls().key;
    for (const QString &key : keys)
        startRow(key);
}

void TestPullSoundSink::startRow(const QString &key)
{
    auto process = std::make_unique<RowProcess>(key);
    QVERIFY2(process->start(), qPrintable(key));
    m_rows[key] = std::move(process);
}

QJsonObject TestPullSoundSink::result(const QString &key, QString *why)
{
    return m_rows.at(key)->result(rowDeadlineMs, why);
}

void TestPullSoundSink::voiceIsWholeAndInStep_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : steadyKeys())
        QTest::newRow(qPrintable(key)) << key;
}

void TestPullSoundSink::voiceIsWholeAndInStep()
{
    QFETCH(QString, key);
    QString why;
    const QJsonObject figures = result(key, &why);
    QVERIFY2(!figures.isEmpty(), qPrintable(why));
    const std::vector<double> offsets = fromJson(figures["offsets"]);
    std::vector<double> sizes;
    for (double offset : offsets)
        sizes.push_back(std::fabs(offset));
    const double seconds = figures["seconds"].toDouble();
    const int blocks = figures["blocks"].toInt();
    const int silent = figures["silentBlocks"].toInt();
    const int starved = figures["starvedBlocks"].toInt();
    const int starvedRuns = figures["starvedRuns"].toInt();
    const int silentRuns = figures["silentRuns"].toInt();
    const double cutPerSecond = figures["cutMs"].toDouble() / seconds;
    const double mixedPerSecond = figures["mixedPerSecond"].toDouble();
    // The blocks the device did not take in time: a busy machine held SDL's thread up, and the sink played silence.
    const int lost = int(std::max(0.0, (1000.0 / AudioPlayer::blockMs - mixedPerSecond) * seconds));
    const QString report = QString("offsets at the sink %1; silent blocks %2 of %3 in %4 runs; short at the mixer %5 "
                                   "in %6 runs; cut %7 ms a second; mixed %8 blocks a second; keeps %9 ms; voice %10; "
                                   "held by the server %11 (counted %12); offsets at the mixer %13")
                               .arg(describe(offsets))
                               .arg(silent)
                               .arg(blocks)
                               .arg(figures["silentRuns"].toInt())
                               .arg(starved)
                               .arg(figures["starvedRuns"].toInt())
                               .arg(cutPerSecond, 0, 'f', 1)
                               .arg(mixedPerSecond, 0, 'f', 1)
                               .arg(figures["keptMs"].toInt())
                               .arg(describe(fromJson(figures["voice"])))
                               .arg(describe(fromJson(figures["held"])))
                               .arg(figures["countedMs"].toDouble(), 0, 'f', 0)
                               .arg(describe(fromJson(figures["mixerOffsets"])));
    qInfo().noquote() << report;
    QVERIFY2(offsets.size() >= 3 && blocks >= 50 * seconds, qPrintable(report));
    // Nothing of the voice is cut away to keep it live, however the device takes it.
    QVERIFY2(cutPerSecond <= 1, qPrintable(report));
    // Once steady the playout bridges what the stream does, but for a short while at most.
    QVERIFY2(starved <= mostShortOnceSteadyMs / AudioPlayer::blockMs, qPrintable(report));
    QVERIFY2(starvedRuns <= mostRunsOnceSteady, qPrintable(report));
    // The gaps heard are those runs, and those of a device not given the time to take a block.
    QVERIFY2(silentRuns <= starvedRuns + lost + 1, qPrintable(report));
    // The sink plays all of it: silent only where the playout ran short or the device was not given the time to take
    // a block, and a hundredth more.
    QVERIFY2(silent <= blocks / 100 + starved + lost, qPrintable(report));
    // The pictures meet the sound the student hears, whichever goes ahead on the wire.
    QVERIFY2(median(sizes) <= 80, qPrintable(report));
    QVERIFY2(*std::max_element(sizes.begin(), sizes.end()) <= 120, qPrintable(report));
}

void TestPullSoundSink::hiccupIsOneGapGivenBack()
{
    QString why;
    const QJsonObject figures = result(SteadyStream::hiccup().key, &why);
    QVERIFY2(!figures.isEmpty(), qPrintable(why));
    const std::vector<double> before = fromJson(figures["voiceBefore"]);
    const std::vector<double> after = fromJson(figures["voiceAfter"]);
    const int runs = figures["runsFromHiccup"].toInt();
    // The runs the playout ran short from the hiccup on, each as [ms after the hiccup, blocks]: the first is the
    // hiccup's own gap.
    const QJsonArray starvedRuns = figures["starvedRunsAfter"].toArray();
    QStringList runTexts;
    for (int i = 0; i < starvedRuns.size(); ++i) {
        const QJsonArray run = starvedRuns[i].toArray();
        runTexts << QString("%1 blocks at %2 ms").arg(run[1].toInt()).arg(run[0].toInt());
    }
    const std::vector<double> endings = fromJson(figures["hiccupEndings"]);
    const double cutMs = figures["cutMs"].toDouble();
    const int keptBefore = figures["keptBeforeMs"].toInt();
    const int keptAfter = figures["keptMs"].toInt();
    const QString report
        = QString("voice before %1, from %2 s after %3; runs of silence at the sink within %4 s of it "
                  "%5; short at the mixer from it on: %6; cut %7 ms; keeps %8 ms before (holds %11), %9 ms after; "
                  "its last millisecond against its level where the sound ran out: %10")
              .arg(describe(before))
              .arg(hiccupGoneMs / 1000)
              .arg(describe(after))
              .arg(hiccupHeardWithinMs / 1000)
              .arg(runs)
              .arg(runTexts.isEmpty() ? QString("none") : runTexts.join(", "))
              .arg(cutMs, 0, 'f', 0)
              .arg(keptBefore)
              .arg(keptAfter)
              .arg(describeShares(endings))
              .arg(figures["heldBeforeMs"].toInt());
    qInfo().noquote() << report;
    QVERIFY2(!before.empty() && !after.empty(), qPrintable(report));
    // The hiccup's own gap: the playout runs short once (nothing it keeps lasts a hold of a moment's length), the
    // sound fading where it ran out.
    const int hiccupMs = SteadyStream::hiccup().hiccupMs;
    int hiccupRuns = 0;
    int hiccupBlocks = 0;
    int laterRuns = 0;
    int laterBlocks = 0;
    for (const QJsonValue &value : starvedRuns) {
        const QJsonArray run = value.toArray();
        if (run[0].toInt() < hiccupHeardWithinMs) {
            ++hiccupRuns;
            hiccupBlocks += run[1].toInt();
        } else {
            ++laterRuns;
            laterBlocks += run[1].toInt();
        }
    }
    // What it held in hand as the link let go decides (a busy machine may have left it more than it keeps, which it
    // was giving back): the run is no longer than the hold outlasted that, and there is one unless that covered the
    // hold (within a block either way, either).
    const int heldBefore = figures["heldBeforeMs"].toInt();
    const int edgesMs = 2 * AudioPlayer::blockMs;
    QVERIFY2(hiccupRuns <= 1, qPrintable(report));
    if (heldBefore <= hiccupMs - edgesMs)
        QVERIFY2(hiccupRuns == 1, qPrintable(report));
    if (heldBefore >= hiccupMs + edgesMs)
        QVERIFY2(hiccupRuns == 0, qPrintable(report));
    // (The hold begins anywhere between two of the sender's sound packets: an AAC frame of its rate.)
    const int frameMs = (1024 * 1000 + SteadyStream::hiccup().sampleRate - 1) / SteadyStream::hiccup().sampleRate;
    QVERIFY2(hiccupBlocks * AudioPlayer::blockMs <= std::max(0, hiccupMs + frameMs - heldBefore) + edgesMs,
        qPrintable(report));
    // The sink plays no gap beyond the playout's, unless the mixer itself fell behind the clock meanwhile (a busy
    // machine held the output's thread up; a device that was handed its blocks is not left without sound).
    const double mixed = figures["mixedAroundHiccup"].toDouble();
    const bool mixerHeldUp = mixed < (hiccupHeardWithinMs - edgesMs) / AudioPlayer::blockMs;
    QVERIFY2(runs <= hiccupRuns + (mixerHeldUp ? 1 : 0),
        qPrintable(
            report + QString("; mixed %1 blocks in %2 s").arg(mixed, 0, 'f', 0).arg(hiccupHeardWithinMs / 1000)));
    if (runs == 1) {
        QVERIFY2(!endings.empty(), qPrintable(report));
        for (double ending : endings)
            QVERIFY2(ending <= mostEndingShare, qPrintable(report));
    }
    // After it, the stream is steady again, and judged as the steady rows are: a busy machine may hold the decoder up
    // once or twice (past anything a moment's reserve bridges), no more.
    QVERIFY2(laterRuns <= mostRunsOnceSteady, qPrintable(report));
    QVERIFY2(laterBlocks <= mostShortOnceSteadyMs / AudioPlayer::blockMs, qPrintable(report));
    QVERIFY2(cutMs <= 1, qPrintable(report));
    // What it added is gone by then: the voice comes no later than before it but for a third of the hiccup (the
    // voice's lateness at the sink swings by that much beep to beep with the publisher's bunches). A one-off hold
    // is no bunch: it is not kept. (A busy machine that held the decoder up again since has it keep what that later
    // hold asks, for a while: that much more.)
    const double allowed = hiccupMs / 3 + (laterRuns > 0 ? std::max(0, keptAfter - keptBefore) : 0);
    QVERIFY2(median(after) <= median(before) + allowed, qPrintable(report));
}

void TestPullSoundSink::recurringStallsAreBridgedAfterTheFirst()
{
    // A sender that stalls for longer than the read watchdog, again and again: each stall makes the pull connect
    // again, and what the link held for the old connection is gone. The first stall is heard whole (nothing was
    // kept for it, and ffplay hears it too); from then on the playout keeps that much and a quarter more (for the
    // reconnect), so the later ones are heard only where the reconnect took longer than that quarter.
    const SteadyStream row = SteadyStream::recurringStalls();
    QString why;
    const QJsonObject figures = result(row.key, &why);
    QVERIFY2(!figures.isEmpty(), qPrintable(why));
    const QJsonArray holes = figures["stallHolesMs"].toArray();
    const std::vector<double> kept = fromJson(figures["keptBeforeMs"]);
    const std::vector<double> waits = fromJson(figures["waitsMs"]);
    const std::vector<double> reconnects = fromJson(figures["reconnectsMs"]);
    QStringList stallTexts;
    for (int i = 0; i < holes.size(); ++i)
        stallTexts << QString("%1 ms silent from %5 ms (kept %2 ms before it, held %6 ms; it waited %3 ms and "
                              "connected again in %4 ms; its sound back at %8 ms, the pull said connected at %7 ms; "
                              "short at the mixer %9 blocks; mixed %10, %11 fewer than the clock asked)")
                          .arg(holes[i].toInt())
                          .arg(kept.at(size_t(i)), 0, 'f', 0)
                          .arg(waits.at(size_t(i)), 0, 'f', 0)
                          .arg(reconnects.at(size_t(i)), 0, 'f', 0)
                          .arg(figures["holesFromMs"].toArray()[i].toInt())
                          .arg(figures["heldBeforeMs"].toArray()[i].toInt())
                          .arg(figures["connectedAfterMs"].toArray()[i].toInt())
                          .arg(figures["soundAfterMs"].toArray()[i].toInt())
                          .arg(figures["starvedBlocks"].toArray()[i].toInt())
                          .arg(figures["mixedBlocks"].toArray()[i].toDouble(), 0, 'f', 0)
                          .arg(figures["lostBlocks"].toArray()[i].toDouble(), 0, 'f', 0);
    QStringList lostBetween;
    for (const QJsonValue &value : figures["lostBetween"].toArray())
        lostBetween << QString::number(value.toDouble(), 'f', 0);
    const double cutMs = figures["cutMs"].toDouble();
    const QString report = QString("%1 ms stalls: %2; connected again %3 times; cut %4 ms; keeps %5 ms; blocks the "
                                   "mixer did not make between the stalls: %6")
                               .arg(row.hiccupMs)
                               .arg(stallTexts.join(", "))
                               .arg(figures["reconnects"].toInt())
                               .arg(cutMs, 0, 'f', 0)
                               .arg(figures["keptMs"].toInt())
                               .arg(lostBetween.join(' '));
    qInfo().noquote() << report;
    QVERIFY2(holes.size() == row.stalls && int(waits.size()) == row.stalls, qPrintable(report));
    // The silence the sink plays lies at the edges of whole blocks, and the sound fades in and out over a block.
    const double edgesMs = 2 * AudioPlayer::blockMs;
    double longest = 0;
    for (int i = 0; i < holes.size(); ++i) {
        const double wait = waits.at(size_t(i));
        const double gap = wait + reconnects.at(size_t(i));
        // What the playout measured is the stall: the link held everything for it.
        QVERIFY2(gap >= row.hiccupMs - edgesMs, qPrintable(report));
        // Heard no longer than what the stall and its reconnect outlasted what was kept before it: the whole of the
        // first (the floor was kept), and of the later ones what the reconnect took beyond the quarter kept for it.
        // Run dry, it plays again once the time-scaler has what it needs: after a reconnect that sound comes at
        // the clock's pace, so that much more (a busy machine's decoder took that long in 1 of some 10 runs).
        const double outlasted = std::max(0.0, gap - kept.at(size_t(i)));
        const double resumeMs
            = double(TimeScaler::lookAheadUs + PlayoutDecision::scaleMarginUs) / 1000 + AudioPlayer::blockMs;
        const double stallHoleMs = outlasted + (outlasted > 0 ? resumeMs : 0) + edgesMs;
        // The playout's own: the blocks it ran short.
        QVERIFY2(
            figures["starvedBlocks"].toArray()[i].toInt() * AudioPlayer::blockMs <= stallHoleMs, qPrintable(report));
        // At the sink, as much, and the blocks a busy machine kept the mixer from making meanwhile: the sink played
        // those silent behind a playout that had sound (after a kept stall, the only silence heard in its window
        // was such, hundreds of milliseconds after the sound came back, the playout short of nothing).
        const double lostMs = std::max(0.0, figures["lostBlocks"].toArray()[i].toDouble()) * AudioPlayer::blockMs;
        QVERIFY2(holes[i].toInt() <= stallHoleMs + lostMs, qPrintable(report));
        // From the first on, that stall and a quarter is kept (the longest so far), and no more.
        longest = std::max(longest, wait);
        if (i + 1 < holes.size()) {
            const double next = kept.at(size_t(i) + 1);
            QVERIFY2(next >= wait * 5 / 4 - 1 && next <= longest * 5 / 4 + 1, qPrintable(report));
        }
    }
    QVERIFY2(cutMs <= 1, qPrintable(report));
}

void TestPullSoundSink::liveScreenShareIsBridged()
{
    // Alone, once the other rows are done: its encoder looks ahead over large pictures.
    startRow(SteadyStream::liveScreenShare().key);
    QString why;
    const QJsonObject figures = result(SteadyStream::liveScreenShare().key, &why);
    QVERIFY2(!figures.isEmpty(), qPrintable(why));
    const double seconds = figures["seconds"].toDouble();
    const int blocks = figures["blocks"].toInt();
    const int silent = figures["silentBlocks"].toInt();
    const int peerBlocks = figures["peerBlocks"].toInt();
    const int peerSilent = figures["peerSilentBlocks"].toInt();
    const double cutMs = figures["cutMs"].toDouble();
    const QString report = QString("silent blocks %1 of %2 (%3 %) in %4 runs, beeps heard %5; ffplay's, same stretch: "
                                   "%6 of %7 (%8 %) in %9 runs, beeps heard %10; short at the mixer %11; cut %12 ms; "
                                   "connected again %13 times; keeps %14 ms")
                               .arg(silent)
                               .arg(blocks)
                               .arg(100.0 * silent / std::max(1, blocks), 0, 'f', 1)
                               .arg(figures["silentRuns"].toInt())
                               .arg(figures["beeps"].toInt())
                               .arg(peerSilent)
                               .arg(peerBlocks)
                               .arg(100.0 * peerSilent / std::max(1, peerBlocks), 0, 'f', 1)
                               .arg(figures["peerSilentRuns"].toInt())
                               .arg(figures["peerBeeps"].toInt())
                               .arg(figures["starvedBlocks"].toInt())
                               .arg(cutMs, 0, 'f', 0)
                               .arg(figures["reconnects"].toInt())
                               .arg(figures["keptMs"].toInt());
    qInfo().noquote() << report;
    QVERIFY2(blocks >= 50 * seconds && peerBlocks >= 50 * seconds, qPrintable(report));
    // ffplay played the stream through the stretch: its silence is its playing's, not its absence.
    QVERIFY2(figures["peerBeeps"].toInt() >= seconds * 1000 / periodMs / 2, qPrintable(report));
    // The bunches' gaps are bridged by the reserve they taught, through the reconnects they cause: no more silence
    // than ffplay had of the same stream over the same stretch, and nothing of what came cut away.
    QVERIFY2(silent <= peerSilent, qPrintable(report));
    QVERIFY2(cutMs <= seconds, qPrintable(report));
    // And on its own, whatever ffplay does: once it has met the wander, it runs short for a hundredth of the time at
    // most. (What the sink plays silent beyond that on a busy machine, the sound server's own thread held up, ffplay's
    // sink plays too: that is judged against it above.)
    const int blocksLearnt = figures["blocksLearnt"].toInt();
    const int starvedLearnt = figures["starvedLearnt"].toInt();
    const QString learnt = report
        + QString("; its last %1 s: short at the mixer %2 blocks, silent at the sink %3 of %4")
              .arg(liveShareLearntMs / 1000)
              .arg(starvedLearnt)
              .arg(figures["silentLearnt"].toInt())
              .arg(blocksLearnt);
    QVERIFY2(starvedLearnt <= blocksLearnt / 100, qPrintable(learnt));
}

int main(int argc, char *argv[])
{
    const QString row = RowProcess::rowAsked(argc, argv);
    if (!row.isEmpty()) {
        // Its log goes to the standard error, which the test shows when the row fails.
        QCoreApplication application(argc, argv);
        return playRow(row);
    }
    QCoreApplication application(argc, argv);
    TestPullSoundSink test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pullsoundsink.moc"
