// Live sound and pictures that keep step through what a teacher's publisher does: stalls, and a clock that runs
// through the 32-bit wrap of RTMP's time stamps.
#include "tests/media/avsyncmeter.h"
#include "tests/media/engineprobe.h"
#include "tests/media/pull/shiftedclockpublisher.h"
#include "tests/media/pullstages.h"
#include "tests/media/sinkrig.h"
#include "tests/media/steadystream.h"
#include "tests/support/diskaudiocapture.h"
#include "tests/support/ffmpegpublisher.h"
#include "tests/support/messagecollector.h"
#include "tests/support/rowprocess.h"
#include "tests/support/rtmpserver.h"
#include "tests/support/threadlog.h"
#include "vrek/media/audio/audioplayer.h"
#include "vrek/media/audio/playoutdecision.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(SteadyStream)

namespace {
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

constexpr double beepSeconds = 2.0;
// What a steady row's process may take, a long link's start and a busy machine included.
constexpr int steadyRowDeadlineMs = 150000;
// A sink's silence begins and ends within whole blocks, and the sound fades out and in over a block at each edge:
// one run's edges.
constexpr int silenceEdgesBlocks = 2;

double percentile95(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

FfmpegPublisher::Options flashAndBeep()
{
    FfmpegPublisher::Options options;
    options.width = 160;
    options.height = 120;
    options.beepSeconds = beepSeconds;
    options.sampleRate = 44100;
    options.channels = 1;
    return options;
}

QString describe(const std::vector<AvSyncMeter::Match> &matches)
{
    QStringList offsets;
    for (const AvSyncMeter::Match &match : matches)
        offsets << QString::number(match.offsetMs());
    return offsets.join(' ');
}

QString describe(const std::vector<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 0);
    return texts.join(' ');
}

// A steady row, in a process of its own (the sound output is one per process): the pull into our sink of a sound
// server of the row's own and ffplay into another sink of it, both at once; prints what each played once steady and
// the pictures' offsets from the mixer.
int playSteady(const QString &key)
{
    const std::vector<SteadyStream> rows = SteadyStream::all();
    const auto stream = std::find_if(rows.begin(), rows.end(), [&](const SteadyStream &s) { return s.key == key; });
    if (stream == rows.end())
        return RowProcess::fail("no row " + key);
    SinkRig sinks;
    QString why = sinks.start(*stream, beepSeconds, true);
    if (why.isEmpty())
        why = sinks.startPeer();
    if (!why.isEmpty())
        return RowProcess::fail(why);
    const SteadyStreamRig &rig = *sinks.rig;

    // A packet queue dropped to catch up says so.
    MessageCollector messages;
    PullStages stages;
    AvSyncMeter meter(beepSeconds);
    // The longest wait between two pictures, from the first one on.
    int64_t lastPictureMs = -1;
    int64_t longestPictureGapMs = 0;
    QObject owner;
    QObject::connect(stages.video, &PullVideoStream::showVideoImageOut, &owner, [&](const QImage &image) {
        meter.pictureShown(image);
        const int64_t now = AvSyncMeter::nowMs();
        if (lastPictureMs >= 0)
            longestPictureGapMs = std::max(longestPictureGapMs, now - lastPictureMs);
        lastPictureMs = now;
    });
    // Once steady, each run the playout ran short (short blocks less than 100 ms apart are one: the device takes
    // its blocks in bursts), as what it kept as it ran short, and the most it kept from then until the next run.
    int64_t steadyFrom = INT64_MAX;
    int64_t steadyTo = INT64_MAX;
    QJsonArray shortRuns;
    int keptMs = 0;
    int starvedSeen = 0;
    int64_t lastStarvedMs = INT64_MIN / 2;
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, &owner, [&] {
        meter.sampleBuffered(stages.audio);
        stages.clearPictures();
        const int64_t now = AvSyncMeter::nowMs();
        const int starved = AudioPlayer::instance()->starvedBlocks(stages.audio);
        if (now >= steadyFrom && now < steadyTo && starved > starvedSeen) {
            if (now - lastStarvedMs >= 100)
                shortRuns.append(QJsonArray { keptMs, keptMs });
            lastStarvedMs = now;
        }
        starvedSeen = starved;
        // Sampled after the run's check: what it kept as it ran short is the sample before.
        keptMs = AudioPlayer::instance()->targetMs(stages.audio);
        if (!shortRuns.isEmpty()) {
            QJsonArray last = shortRuns.last().toArray();
            last[1] = std::max(last[1].toInt(), keptMs);
            shortRuns[shortRuns.size() - 1] = last;
        }
    });
    levels.start(20);
    if (!stages.open(rig.url()) || !stages.startPull(true, true))
        return RowProcess::fail("the pull did not start: " + stages.startFailure());

    // Steady once the sound's buffer has met the stream's unevenness: from eight seconds after the first beep
    // heard (a long link takes seconds to bring it) and ffplay's, four beeps.
    if (!waitUntil([&] { return !meter.beeps().empty(); }, 30000))
        return RowProcess::fail("no beep was mixed");
    why = sinks.peerHeard();
    if (!why.isEmpty())
        return RowProcess::fail(why);
    steadyFrom = AvSyncMeter::nowMs() + 8000;
    if (!waitUntil([&] { return AvSyncMeter::nowMs() >= steadyFrom; }, 20000))
        return RowProcess::fail("the clock stood still");
    const int keptFromMs = AudioPlayer::instance()->targetMs(stages.audio);
    const int starvedBefore = AudioPlayer::instance()->starvedBlocks(stages.audio);
    if (!waitUntil([&] { return meter.matches(steadyFrom, INT64_MAX).size() >= 4; }, 30000))
        return RowProcess::fail("too few beeps with their flashes: " + describe(meter.matches(steadyFrom, INT64_MAX)));
    const int64_t to = AvSyncMeter::nowMs();
    steadyTo = to;
    const int gaps = AudioPlayer::instance()->starvedBlocks(stages.audio) - starvedBefore;
    const std::vector<AvSyncMeter::Match> steady = meter.matches(steadyFrom, INT64_MAX);
    const std::vector<double> held = meter.bufferedMs(steadyFrom, to);
    // What it learnt from the last run: it goes on learning while the sinks' timing is read.
    QTest::qWait(300);
    levels.stop();
    stages.stop();
    // ffplay ended is no measure of its silence. (The sinks' timing runs a little behind: what they played up to
    // the end was read a moment later, above.)
    if (!sinks.peer->isRunning())
        return RowProcess::fail("ffplay ended: " + sinks.peer->errorOutput());
    const QJsonObject heard = sinks.heard(steadyFrom, to);
    sinks.peer->stop();

    // The meter times the beep as it is mixed; it is heard once the output has played what it holds before it (the
    // device's buffer and the sound server's). The pictures are held for the sound heard.
    const double heardAfterMs = double(AudioPlayer::instance()->outputDelayUs()) / 1000;
    std::vector<double> offsets;
    std::vector<double> mixerOffsets;
    for (const AvSyncMeter::Match &match : steady) {
        mixerOffsets.push_back(double(match.offsetMs()));
        offsets.push_back(std::fabs(double(match.offsetMs()) - heardAfterMs));
    }
    QJsonObject figures = heard;
    figures["seconds"] = double(to - steadyFrom) / 1000;
    figures["offsets"] = toJson(offsets);
    figures["mixerOffsets"] = toJson(mixerOffsets);
    figures["heardAfterMs"] = heardAfterMs;
    figures["shortBlocks"] = gaps;
    figures["bufferedMedianMs"] = AvSyncMeter::median(held);
    figures["bufferedP95Ms"] = percentile95(held);
    figures["keptFromMs"] = keptFromMs;
    figures["keptMs"] = keptMs;
    figures["shortRuns"] = shortRuns;
    figures["longestPictureGapMs"] = double(longestPictureGapMs);
    figures["losses"] = rig.losses();
    figures["drops"] = messages.count("dropped");
    return RowProcess::printResult(figures);
}
} // namespace

class TestPullAvSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void steadyStreamKeepsStepWithoutGaps_data();
    void steadyStreamKeepsStepWithoutGaps();
    void stallCostsNoMoreThanTheStall_data();
    void stallCostsNoMoreThanTheStall();
    void clockNearTheWrapStartsTheSoundAtOnce();
    void longStallResumesPicturesWithTheSound_data();
    void longStallResumesPicturesWithTheSound();

private:
    std::unique_ptr<DiskAudioCapture> m_capture;
    RtmpServer m_server;
};

void TestPullAvSync::initTestCase()
{
    keepOtherThreadsOffTheTestLog();
    // The disk driver plays in real time; the dummy one takes its blocks at about 60 a second, not 100.
    m_capture = std::make_unique<DiskAudioCapture>(AudioPlayer::outputSampleRate, AudioPlayer::outputChannels);
    QVERIFY(m_capture->isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorLog()));
}

void TestPullAvSync::steadyStreamKeepsStepWithoutGaps_data()
{
    QTest::addColumn<SteadyStream>("stream");
    for (const SteadyStream &stream : SteadyStream::all())
        QTest::newRow(qPrintable(stream.name)) << stream;
}

void TestPullAvSync::steadyStreamKeepsStepWithoutGaps()
{
    QFETCH(SteadyStream, stream);
    RowProcess row(stream.key);
    QVERIFY(row.start());
    QString why;
    const QJsonObject figures = row.result(steadyRowDeadlineMs, &why);
    QVERIFY2(!figures.isEmpty(), qPrintable(why));
    const std::vector<double> offsets = fromJson(figures["offsets"]);
    const int gaps = figures["shortBlocks"].toInt();
    const int keptFromMs = figures["keptFromMs"].toInt();
    const QJsonArray shortRuns = figures["shortRuns"].toArray();
    QStringList runTexts;
    for (const QJsonValue &run : shortRuns)
        runTexts << QString("kept %1 ms then %2").arg(run.toArray()[0].toInt()).arg(run.toArray()[1].toInt());
    const int silent = figures["silentBlocks"].toInt();
    const int peerSilent = figures["peerSilentBlocks"].toInt();
    const int blocks = figures["blocks"].toInt();
    const int peerBlocks = figures["peerBlocks"].toInt();
    const int drops = figures["drops"].toInt();
    const double seconds = figures["seconds"].toDouble();
    const QString report
        = QString("offsets from the mixer: %1, heard %2 ms later; blocks short once steady: %3; buffered ms median %4 "
                  "p95 %5, kept %6 ms at the start, %7 at the end; short runs: %8; longest wait between pictures %9 ms; ")
              .arg(describe(fromJson(figures["mixerOffsets"])))
              .arg(figures["heardAfterMs"].toDouble())
              .arg(gaps)
              .arg(figures["bufferedMedianMs"].toDouble())
              .arg(figures["bufferedP95Ms"].toDouble())
              .arg(keptFromMs)
              .arg(figures["keptMs"].toInt())
              .arg(runTexts.isEmpty() ? QString("none") : runTexts.join(", "))
              .arg(figures["longestPictureGapMs"].toInt())
        + QString("losses %1; queues dropped %2; in %3 s, silent at our sink %4 of %5 blocks in %6 runs, at ffplay's "
                  "%7 of %8 in %9 runs")
              .arg(figures["losses"].toInt())
              .arg(drops)
              .arg(seconds, 0, 'f', 1)
              .arg(silent)
              .arg(blocks)
              .arg(figures["silentRuns"].toInt())
              .arg(peerSilent)
              .arg(peerBlocks)
              .arg(figures["peerSilentRuns"].toInt())
        + QString(" (beeps heard %1, ffplay's %2)").arg(figures["beeps"].toInt()).arg(figures["peerBeeps"].toInt());
    qInfo().noquote() << report;
    QVERIFY2(offsets.size() >= 4, qPrintable(report));
    // Each picture is held until its sound is heard: the typical beep within a picture's time and a block of the
    // sound that is heard, none beyond 80 ms, whatever the link holds of the sound.
    QVERIFY2(AvSyncMeter::median(offsets) <= 1000.0 / stream.frameRate + AudioPlayer::blockMs, qPrintable(report));
    QVERIFY2(*std::max_element(offsets.begin(), offsets.end()) <= 80, qPrintable(report));
    // Both sinks played the whole stretch, and ffplay the stream through it: its silence is its playing's.
    QVERIFY2(blocks >= 50 * seconds && peerBlocks >= 50 * seconds, qPrintable(report));
    QVERIFY2(figures["peerBeeps"].toInt() >= seconds * 1000 / (beepSeconds * 1000) / 2, qPrintable(report));
    // The sound's buffer bridges the link's and the publisher's bunches: the student hears no more silence than
    // ffplay's listener of the same stream, on the same sound server, at the same moments (a busy machine that holds
    // the decoders or the sound server up holds both up). But for a hold the playout had not met, which ffplay, as
    // far behind the live edge as its start left it, may ride out: the playout runs short where the hold outlasted
    // what it held, and then keeps what the hold asks, so each such gap is no longer than what it learnt from it.
    int learntMs = 0;
    for (const QJsonValue &run : shortRuns)
        learntMs += std::max(0, run.toArray()[1].toInt() - run.toArray()[0].toInt());
    const int allowed = peerSilent + silenceEdgesBlocks * (1 + int(shortRuns.size())) + learntMs / AudioPlayer::blockMs;
    QVERIFY2(silent <= allowed, qPrintable(report + QString("; allowed %1 silent blocks").arg(allowed)));
    // And whatever ffplay does: the playout runs short only where the stream or the machine held it up longer than
    // anything it kept for, and it then keeps more: it does not run short again before it has raised what it keeps
    // above what it kept the last time (a reserve that is not kept, or not learnt, lets each bunch through as a gap).
    for (int i = 1; i < shortRuns.size(); ++i) {
        const QJsonArray last = shortRuns[i - 1].toArray();
        QVERIFY2(last[1].toInt() > last[0].toInt(), qPrintable(report));
    }
    // Nothing was dropped to catch up, not even at the start.
    QVERIFY2(drops == 0, qPrintable(report));
}

void TestPullAvSync::stallCostsNoMoreThanTheStall_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::newRow("0.8 s") << 800;
    QTest::newRow("1.5 s") << 1500;
}

void TestPullAvSync::stallCostsNoMoreThanTheStall()
{
    QFETCH(int, stallMs);
    const QString name = QString("stall%1").arg(stallMs);
    FfmpegPublisher teacher(flashAndBeep());
    QVERIFY2(teacher.start(m_server.url(name)), qPrintable(teacher.errorOutput()));

    PullStages stages;
    AvSyncMeter meter(beepSeconds);
    // Goes before the meter, and with it the pictures still on their way to it.
    QObject owner;
    connect(stages.video, &PullVideoStream::showVideoImageOut, &owner,
        [&meter](const QImage &image) { meter.pictureShown(image); });
    // What the player means to keep in hand at each sample, and what it holds beyond that (the sound's bunches, and a
    // device held up by a busy machine, which takes fewer blocks than the clock for a while, leave it more in hand
    // until the player gives it back).
    std::vector<std::pair<int64_t, double>> kept;
    std::vector<std::pair<int64_t, double>> beyond;
    const auto between = [](const std::vector<std::pair<int64_t, double>> &samples, int64_t from, int64_t to) {
        std::vector<double> result;
        for (const auto &sample : samples) {
            if (sample.first >= from && sample.first < to)
                result.push_back(sample.second);
        }
        return result;
    };
    QTimer levels;
    connect(&levels, &QTimer::timeout, this, [&] {
        meter.sampleBuffered(stages.audio);
        const int64_t now = AvSyncMeter::nowMs();
        const double keptMs = AudioPlayer::instance()->targetMs(stages.audio);
        kept.emplace_back(now, keptMs);
        beyond.emplace_back(
            now, double(AudioPlayer::instance()->bufferedBytes(stages.audio)) / AudioPlayer::bytesPerMs - keptMs);
        stages.clearPictures();
    });
    levels.start(20);
    // The read waits out the stall here, as on a link that is slow but alive; what a stall that outlasts the read
    // watchdog costs is the engine's.
    stages.context.setWatchdogLimits(PullStreamContext::connectLimitMs, 3 * stallMs);
    QVERIFY(stages.open(m_server.url(name)));
    QVERIFY2(stages.startPull(true, true), qPrintable(stages.startFailure()));

    // Settled first: playing, what the start brought given back (within the slack either side of a block), then three
    // beeps heard with their flashes.
    QVERIFY(waitUntil([&] { return !meter.matches(0, INT64_MAX).empty(); }, 20000));
    QVERIFY(waitUntil([&] { return !beyond.empty() && beyond.back().second <= 2 * AudioPlayer::trimSlackMs; }, 30000));
    const int64_t settleFrom = AvSyncMeter::nowMs();
    QVERIFY(waitUntil([&] { return meter.matches(settleFrom, INT64_MAX).size() >= 3; }, 20000));
    const int64_t stallAt = AvSyncMeter::nowMs();
    const std::vector<AvSyncMeter::Match> before = meter.matches(settleFrom, INT64_MAX);
    const std::vector<double> levelBefore = meter.bufferedMs(settleFrom, stallAt);

    QVERIFY(teacher.pause());
    QTest::qWait(stallMs);
    QVERIFY(teacher.resume());
    const int64_t resumedAt = AvSyncMeter::nowMs();
    const int starvedAtResume = AudioPlayer::instance()->starvedBlocks(stages.audio);

    // A sender that stalled once tends to stall again: what the stall added is kept for a while, the pictures in
    // step with it. Judged from ten seconds on, for three beeps.
    const int64_t backFrom = resumedAt + 10000;
    QVERIFY(waitUntil([&] { return meter.matches(backFrom, INT64_MAX).size() >= 3; }, 30000));
    const int64_t until = AvSyncMeter::nowMs();
    const std::vector<AvSyncMeter::Match> after = meter.matches(backFrom, INT64_MAX);
    const std::vector<double> levelAfter = meter.bufferedMs(backFrom, until);
    const int starvedSince = AudioPlayer::instance()->starvedBlocks(stages.audio) - starvedAtResume;
    levels.stop();
    const std::vector<double> keptBefore = between(kept, settleFrom, stallAt);
    const std::vector<double> keptAfter = between(kept, backFrom, until);
    const std::vector<double> beyondBefore = between(beyond, settleFrom, stallAt);
    const std::vector<double> beyondAfter = between(beyond, backFrom, until);
    stages.stop();

    const QString report = QString("offsets before: %1; after: %2; buffered ms before: median %3 p95 %4, after: "
                                   "median %5 p95 %6; kept before: p95 %7, after: p95 %8; short blocks since the stall: %9")
                               .arg(describe(before), describe(after))
                               .arg(AvSyncMeter::median(levelBefore))
                               .arg(percentile95(levelBefore))
                               .arg(AvSyncMeter::median(levelAfter))
                               .arg(percentile95(levelAfter))
                               .arg(percentile95(keptBefore))
                               .arg(percentile95(keptAfter))
                               .arg(starvedSince)
        + QString("; beyond what it keeps: before median %1 p95 %2, after median %3")
              .arg(AvSyncMeter::median(beyondBefore))
              .arg(percentile95(beyondBefore))
              .arg(AvSyncMeter::median(beyondAfter));
    qInfo().noquote() << report;
    // Back where it was: within 80 ms, or, on a machine so busy that the sound ran short now and then (and keeps
    // more in hand since) or comes late to the mixer, no further off than before the stall. Each beep meets the
    // sound's bunches at another phase: the typical one is held to it, none strays far.
    std::vector<double> offsetsBefore;
    for (const AvSyncMeter::Match &match : before)
        offsetsBefore.push_back(double(qAbs(match.offsetMs())));
    std::vector<double> offsetsAfter;
    for (const AvSyncMeter::Match &match : after)
        offsetsAfter.push_back(double(qAbs(match.offsetMs())));
    const double heldMs = AvSyncMeter::median(keptAfter);
    const double allowedMs
        = std::max(80.0 + heldMs - AudioPlayer::targetLatencyMs, AvSyncMeter::median(offsetsBefore) + 30);
    const QString verdict = report + QString("; allowed %1").arg(allowedMs);
    QVERIFY2(AvSyncMeter::median(offsetsAfter) <= allowedMs, qPrintable(verdict));
    QVERIFY2(*std::max_element(offsetsAfter.begin(), offsetsAfter.end()) <= allowedMs + 50, qPrintable(verdict));
    // What is held is what the player means to keep (the stall's reserve now, or what the jitter needs), and that is
    // the stall and a little more: typically no further beyond it than the sound's bunches and the device took it
    // at most before the stall, once settled (or the slack), not what the stall piled up on top.
    const double allowedBeyondMs = std::max(percentile95(beyondBefore), double(AudioPlayer::trimSlackMs)) + 20;
    QVERIFY2(AvSyncMeter::median(beyondAfter) <= allowedBeyondMs,
        qPrintable(verdict + QString("; allowed beyond %1").arg(allowedBeyondMs)));
    QVERIFY2(AvSyncMeter::median(keptAfter) >= stallMs, qPrintable(report));
    // No more than the stall and a quarter, beyond what it kept before (its floor, or what a busy machine's own holds
    // of the sound had it keep: those lengthen any stall it measures alike).
    QVERIFY2(percentile95(keptAfter)
            <= stallMs * 5 / 4 + std::max(double(AudioPlayer::targetLatencyMs), percentile95(keptBefore)),
        qPrintable(report));
}

void TestPullAvSync::clockNearTheWrapStartsTheSoundAtOnce()
{
    const uint32_t startMs = uint32_t((int64_t(1) << 32) - 5000);
    FfmpegPublisher::Options tone;
    tone.width = 160;
    tone.height = 120;
    ShiftedClockPublisher teacher(tone, startMs);
    QVERIFY(teacher.start(m_server.url("wrap")));

    PullStages stages;
    int64_t firstHeardUs = PullStreamContext::noClock;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (firstHeardUs == PullStreamContext::noClock)
            firstHeardUs = stages.context.getHeardAudioClock();
    });
    poll.start(2);
    const uint32_t publishedAtOpen = teacher.lastStamp();
    QVERIFY(stages.open(m_server.url("wrap")));
    QVERIFY2(stages.startPull(true, true), qPrintable(stages.startFailure()));
    QVERIFY(waitUntil([&] { return firstHeardUs != PullStreamContext::noClock; }, 15000));
    poll.stop();
    stages.stop();

    // In the publisher's own 32-bit milliseconds, however the input unwrapped them.
    const uint32_t firstHeard = uint32_t(int64_t(std::floor(double(firstHeardUs) / 1000)) & 0xffffffff);
    const int64_t lateMs = int64_t(uint32_t(firstHeard - publishedAtOpen));
    qInfo() << "published at the open:" << publishedAtOpen << "first heard:" << firstHeard << "late:" << lateMs;
    // Still on the publisher's clock (a wrap of 2^32 would make this huge), and soon after the open.
    QVERIFY2(lateMs < 500 || lateMs > int64_t(0xffffffffLL) - 2000, qPrintable(QString::number(lateMs)));
    QVERIFY(uint32_t(publishedAtOpen - startMs) < 4000); // the wrap was still ahead at the open
}

void TestPullAvSync::longStallResumesPicturesWithTheSound_data()
{
    // Both longer than the read watchdog. Without what the pull took to connect again, 3 s is longer than any stall a
    // reserve is kept for; 2.5 s is a stall kept, its backlog beyond that reserve (the reconnect's time came back
    // too): either way the stale part of what comes back is not heard.
    QTest::addColumn<int>("stallMs");
    QTest::newRow("3 s") << 3000;
    QTest::newRow("2.5 s") << 2500;
}

void TestPullAvSync::longStallResumesPicturesWithTheSound()
{
    QFETCH(int, stallMs);
    const QString name = QString("longstall%1").arg(stallMs);
    FfmpegPublisher teacher(flashAndBeep());
    QVERIFY2(teacher.start(m_server.url(name)), qPrintable(teacher.errorOutput()));
    AvSyncMeter meter(beepSeconds);
    EngineProbe probe;
    connect(probe.engine(), &PullStreamEngine::showVideoImageOut, this,
        [&meter](const QString &, const QImage &image) { meter.pictureShown(image); }, Qt::DirectConnection);
    // What it holds beyond what it means to keep (a stall's reserve is meant), at each sample.
    std::vector<std::pair<int64_t, double>> beyond;
    QTimer levels;
    connect(&levels, &QTimer::timeout, this, [&] {
        const void *source = probe.engine()->soundSource();
        beyond.emplace_back(AvSyncMeter::nowMs(),
            double(AudioPlayer::instance()->bufferedBytes(source)) / AudioPlayer::bytesPerMs
                - AudioPlayer::instance()->targetMs(source));
    });
    levels.start(20);
    probe.start("teacher", PullStreamEngine::PullBothRequired, m_server.url(name));

    // Settled first: what the start brought given back, then a beep heard with its flash.
    QVERIFY(waitUntil([&] { return !meter.matches(0, INT64_MAX).empty(); }, 20000));
    QVERIFY(waitUntil([&] { return !beyond.empty() && beyond.back().second <= 2 * AudioPlayer::trimSlackMs; }, 30000));
    const int64_t settleFrom = AvSyncMeter::nowMs();
    QVERIFY(waitUntil([&] { return !meter.matches(settleFrom, INT64_MAX).empty(); }, 20000));
    const std::vector<AvSyncMeter::Match> before = meter.matches(settleFrom, INT64_MAX);

    QVERIFY(teacher.pause());
    QTest::qWait(stallMs);
    QVERIFY(teacher.resume());
    const int64_t resumedAt = AvSyncMeter::nowMs();
    QVERIFY(waitUntil([&] { return !meter.matches(resumedAt, INT64_MAX).empty(); }, 20000));
    levels.stop();
    const AvSyncMeter::Match first = meter.matches(resumedAt, INT64_MAX).front();
    const int reconnects = probe.successes();
    // What the playout took the stall for: the wait without the reconnect's own time, which it keeps a reserve for.
    int64_t waitUs = 0;
    int64_t reconnectUs = 0;
    AudioPlayer::instance()->lastReconnect(probe.engine()->soundSource(), &waitUs, &reconnectUs);
    probe.stop();

    // The flash is seen once its beep is heard: after the output's delay from the mixer.
    const double heardAfterMs = double(AudioPlayer::instance()->outputDelayUs()) / 1000;
    const double firstOffsetMs = double(first.offsetMs()) - heardAfterMs;
    // What it held beyond its reserve when that beep was heard (the sample just before it).
    double beyondAtBeepMs = 0;
    for (const auto &sample : beyond) {
        if (sample.first <= first.beepMs)
            beyondAtBeepMs = sample.second;
    }
    const QString report = QString("offsets before: %1; the first flash after the stall %2 ms after its beep (heard %3 "
                                   "ms after the mix), %4 ms after the publisher went on; held beyond the reserve "
                                   "then: %5 ms; connections: %6; measured wait %7 ms, reconnect %8 ms")
                               .arg(describe(before))
                               .arg(firstOffsetMs)
                               .arg(heardAfterMs)
                               .arg(first.beepMs - resumedAt)
                               .arg(beyondAtBeepMs)
                               .arg(reconnects)
                               .arg(waitUs / 1000)
                               .arg(reconnectUs / 1000);
    qInfo().noquote() << report;
    // Pictures whose sound was dropped as stale are not shown: the first flash comes with its own beep, not before
    // the next one.
    QVERIFY2(std::fabs(firstOffsetMs) <= 60, qPrintable(report));
    // What came back late is brought to the live edge (its reserve apart) by the time the first beep is heard: no
    // further beyond the reserve than the age at which it drops sound as stale (kept whole, a 2.5 s stall's backlog
    // stood 347-416 ms beyond it there).
    QVERIFY2(beyondAtBeepMs <= double(PlayoutDecision::staleAgeUs) / 1000, qPrintable(report));
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // A steady row's own process: its log goes to the standard error, which the test shows when the row fails.
    const QString row = RowProcess::rowAsked(argc, argv);
    if (!row.isEmpty())
        return playSteady(row);
    TestPullAvSync test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pullavsync.moc"
