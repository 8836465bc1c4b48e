// One source's playout without a device: driven block by block on a clock of the test's own.
#include "vrek/media/audio/audioplayout.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {
constexpr int rate = 32000;
constexpr int blockSamples = rate / 100;
constexpr int blockUs = 10000;

// A tone without a break, made as it is due and handed over in pieces of two blocks as a decoder does, with the
// playout's mixer taking a block every 10 ms of the clock; what it plays is kept.
struct Rig
{
    AudioPlayout playout { rate };
    int64_t clockUs = 0;
    int64_t madeSamples = 0;
    std::vector<int16_t> played;
    std::vector<double> speeds;
    int silentBlocks = 0;
    int largestStep = 0;
    // What a decoder hands over at a time: two blocks, or an AAC frame of 44.1 kHz sound converted.
    int pieceSamples = 2 * blockSamples;

    static int16_t tone(int64_t sample)
    {
        return int16_t(std::lround(3000 * std::sin(2 * M_PI * 440 * sample / rate)));
    }
    // With beeps: 100 ms of a loud 1 kHz tone every beepEvery of the sound, on the tone.
    static constexpr int64_t beepEverySamples = rate / 2;
    static constexpr int64_t beepSamples = rate / 10;
    int16_t sound(int64_t sample) const
    {
        if (!beeps || sample % beepEverySamples >= beepSamples)
            return tone(sample);
        return int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000 * sample / rate)));
    }
    bool beeps = false;
    // The stamp heard at each block's start.
    std::vector<int64_t> heard;

    void bring(int ms) { bringSamples(rate / 1000 * ms); }
    void bringSamples(int count)
    {
        std::vector<int16_t> samples(static_cast<size_t>(count));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = sound(madeSamples + int64_t(i));
        playout.write(reinterpret_cast<const uint8_t *>(samples.data()), int(samples.size() * 2),
            madeSamples * 1000000 / rate, clockUs);
        madeSamples += int64_t(samples.size());
    }
    void mix(int ms)
    {
        for (int done = 0; done < ms; done += blockUs / 1000) {
            std::vector<int16_t> block(blockSamples);
            int64_t heardUs = 0;
            const bool given = playout.read(block.data(), blockSamples, clockUs, &heardUs);
            silentBlocks += given ? 0 : 1;
            heard.push_back(heardUs);
            for (int16_t sample : block) {
                if (!played.empty())
                    largestStep = std::max(largestStep, std::abs(int(sample) - int(played.back())));
                played.push_back(sample);
            }
            speeds.push_back(playout.speed());
            clockUs += blockUs;
        }
    }
    // As much as the mixer takes, each piece brought once it is made.
    void steadily(int ms)
    {
        double due = double(madeSamples);
        int64_t bunchAtUs = clockUs;
        for (int done = 0; done < ms; done += blockUs / 1000) {
            due += blockSamples * senderRate;
            if (bunchMaxMs > 0 && clockUs < bunchAtUs) {
                mix(blockUs / 1000);
                continue;
            }
            if (bunchMaxMs > 0)
                bunchAtUs = clockUs + 1000 * std::uniform_int_distribution<int>(bunchMaxMs / 2, bunchMaxMs)(random);
            while (madeSamples + pieceSamples <= due)
                bringSamples(pieceSamples);
            mix(blockUs / 1000);
        }
    }
    // Above 0: the sound comes in bunches at most this far apart (ms).
    int bunchMaxMs = 0;
    // The sender's clock against the mixer's.
    double senderRate = 1.0;
    std::mt19937 random { 1 };
    int heldMs() const { return playout.bufferedBytes() / (rate / 1000 * 2); }
    // For each beep played from block fromBlock on: where the heard clock put its start, less its stamp (us). A beep
    // starts where the sound grows loud after the tone alone for a while (not where it comes back after a dip).
    std::vector<int64_t> beepErrors(size_t fromBlock) const
    {
        constexpr size_t window = 32;
        constexpr int quietWindows = int(beepEverySamples - beepSamples) / int(window) / 2;
        std::vector<int64_t> errors;
        int quiet = 0;
        for (size_t at = fromBlock * blockSamples; at + window <= played.size(); at += window) {
            double sum = 0;
            for (size_t i = at; i < at + window; ++i)
                sum += double(played[i]) * played[i];
            const bool loud = std::sqrt(sum / window) > 6000;
            const size_t block = at / blockSamples;
            if (loud && quiet >= quietWindows && heard[block] != AudioPlayout::noTime) {
                const int64_t us = heard[block] + int64_t(at % blockSamples) * 1000000 / rate;
                const int64_t everyUs = beepEverySamples * 1000000 / rate;
                errors.push_back(us - (us + everyUs / 2) / everyUs * everyUs);
            }
            quiet = loud ? 0 : quiet + 1;
        }
        return errors;
    }
};
} // namespace

class TestAudioPlayout : public QObject
{
    Q_OBJECT
private slots:
    void steadySoundIsPlayedUntouched_data();
    void steadySoundIsPlayedUntouched();
    void surplusIsGivenBackFaster_data();
    void surplusIsGivenBackFaster();
    void soundIsHeldForLatePictures();
    void heardClockFollowsTheVoice_data();
    void heardClockFollowsTheVoice();
    void runningOutFadesAndComesBackSoftly_data();
    void runningOutFadesAndComesBackSoftly();
    void driftingSenderIsFollowedGently_data();
    void driftingSenderIsFollowedGently();
    void liveScreenShareIsBridgedByItsReserve();
    void soundBackAfterAStallIsHeardFromItsStart();
    void bunchReserveOutlastsAQuietStretch();
    void backlogAfterAReconnectIsCaughtUp_data();
    void backlogAfterAReconnectIsCaughtUp();
};

void TestAudioPlayout::steadySoundIsPlayedUntouched_data()
{
    QTest::addColumn<int>("pieceSamples");
    QTest::newRow("two blocks") << 2 * blockSamples;
    QTest::newRow("AAC frames") << 1024 * rate / 44100;
    QTest::newRow("a block and a half") << 3 * blockSamples / 2;
}

void TestAudioPlayout::steadySoundIsPlayedUntouched()
{
    QFETCH(int, pieceSamples);
    Rig rig;
    rig.pieceSamples = pieceSamples;
    rig.steadily(3000);
    // Once it starts, every sample is the tone's own, in order: nothing scaled, nothing lost.
    const auto first = std::find_if(rig.played.begin(), rig.played.end(), [](int16_t s) { return s != 0; });
    QVERIFY(first != rig.played.end());
    // The tone's sample the output starts with; the fade-in at the start aside, each after it follows on.
    const int64_t fadeSamples = AudioPlayout::fadeMs * rate / 1000;
    const int64_t start = int64_t(first - rig.played.begin()) - 1;
    int64_t offset = -1;
    for (int64_t candidate = 0; candidate < rate && offset < 0; ++candidate) {
        bool same = true;
        for (int64_t i = fadeSamples + 1; i < fadeSamples + 200 && same; ++i)
            same = rig.played[size_t(start + i)] == Rig::tone(candidate + i);
        if (same)
            offset = candidate;
    }
    QVERIFY2(offset >= 0, "the output is not the tone");
    int differ = 0;
    for (size_t i = size_t(start + fadeSamples + 1); i < rig.played.size(); ++i)
        differ += rig.played[i] != Rig::tone(offset + int64_t(i) - start) ? 1 : 0;
    QCOMPARE(differ, 0);
    QCOMPARE(rig.playout.scaledUs(), int64_t(0));
    QCOMPARE(rig.playout.bridgedBlocks(), 0);
    QVERIFY(std::all_of(rig.speeds.begin() + 10, rig.speeds.end(), [](double s) { return s == 1.0; }));
}

void TestAudioPlayout::surplusIsGivenBackFaster_data()
{
    QTest::addColumn<int>("surplusMs");
    QTest::newRow("100 ms") << 100;
    QTest::newRow("300 ms") << 300;
    QTest::newRow("800 ms") << 800;
}

void TestAudioPlayout::surplusIsGivenBackFaster()
{
    QFETCH(int, surplusMs);
    Rig rig;
    rig.steadily(2000);
    const int heldBefore = rig.heldMs();
    // Once, more comes than is played: it is held that much later from then on, until given back.
    rig.bring(surplusMs);
    const size_t from = rig.speeds.size();
    rig.steadily(10000);
    const double fastest = *std::max_element(rig.speeds.begin() + long(from), rig.speeds.end());
    const QString report
        = QString("held %1 ms before, %2 ms after (keeps %8 ms); given back %3 ms; fastest %4; silent %5; step %6; "
                  "bridged %7")
              .arg(heldBefore)
              .arg(rig.heldMs())
              .arg(rig.playout.scaledUs() / 1000)
              .arg(fastest)
              .arg(rig.silentBlocks)
              .arg(rig.largestStep)
              .arg(rig.playout.bridgedBlocks())
              .arg(rig.playout.targetMs());
    qInfo().noquote() << report;
    // Given back within ten seconds by playing a little faster, all of it: nothing cut, no gap.
    QVERIFY2(rig.heldMs() <= heldBefore + AudioPlayout::slackMs + 10, qPrintable(report));
    QVERIFY2(std::abs(rig.playout.scaledUs() / 1000 - surplusMs) <= 30, qPrintable(report));
    QCOMPARE(rig.playout.droppedBytes(), int64_t(0));
    QVERIFY2(fastest > 1.0 && fastest <= AudioPlayout::mostSpeed, qPrintable(report));
    // The start, which waits for what it keeps.
    QVERIFY2(rig.silentBlocks <= AudioPlayout::targetLatencyMs / 10 + 2, qPrintable(report));
    QVERIFY2(rig.largestStep < 800, qPrintable(report));
    QCOMPARE(rig.playout.bridgedBlocks(), 0);
}

void TestAudioPlayout::soundIsHeldForLatePictures()
{
    Rig rig;
    rig.steadily(2000);
    const int silentBefore = rig.silentBlocks;
    // The pictures turn out to come 400 ms after their sound: the sound waits for them, built by playing slower.
    rig.playout.setPictureLagUs(400000);
    const size_t from = rig.speeds.size();
    rig.steadily(8000);
    const double slowest = *std::min_element(rig.speeds.begin() + long(from), rig.speeds.end());
    const QString report = QString("held %1 ms, keeps %2 ms; built %3 ms; slowest %4; silent %5")
                               .arg(rig.heldMs())
                               .arg(rig.playout.targetMs())
                               .arg(-rig.playout.scaledUs() / 1000)
                               .arg(slowest)
                               .arg(rig.silentBlocks - silentBefore);
    QVERIFY2(rig.playout.targetMs() >= 400, qPrintable(report));
    QVERIFY2(rig.heldMs() >= 400 - 20, qPrintable(report));
    QVERIFY2(slowest < 1.0 && slowest >= AudioPlayout::leastSpeed, qPrintable(report));
    QCOMPARE(rig.silentBlocks, silentBefore);
    QCOMPARE(rig.playout.droppedBytes(), int64_t(0));
}

void TestAudioPlayout::heardClockFollowsTheVoice_data()
{
    QTest::addColumn<int>("surplusMs");
    QTest::addColumn<int>("pictureLagMs");
    QTest::addColumn<int>("bunchMaxMs");
    QTest::newRow("at its own pace") << 0 << 0 << 0;
    QTest::newRow("faster") << 800 << 0 << 0;
    QTest::newRow("slower") << 0 << 400 << 0;
    // What it keeps changes with the bunches: faster, slower, stretched.
    QTest::newRow("in bunches") << 0 << 0 << 300;
    QTest::newRow("in bunches, held for pictures") << 0 << 600 << 300;
}

void TestAudioPlayout::heardClockFollowsTheVoice()
{
    QFETCH(int, surplusMs);
    QFETCH(int, pictureLagMs);
    QFETCH(int, bunchMaxMs);
    Rig rig;
    rig.beeps = true;
    rig.bunchMaxMs = bunchMaxMs;
    rig.pieceSamples = 1024 * rate / 44100;
    rig.steadily(2000);
    rig.bring(surplusMs);
    rig.playout.setPictureLagUs(pictureLagMs * 1000);
    const size_t from = rig.speeds.size();
    rig.steadily(10000);
    const std::vector<int64_t> errors = rig.beepErrors(from);
    QStringList texts;
    for (int64_t error : errors)
        texts << QString::number(error / 1000.0, 'f', 1);
    const QString report = QString("heard clock less the beeps' stamps, ms: %1; speeds %2 to %3")
                               .arg(texts.join(' '))
                               .arg(*std::min_element(rig.speeds.begin() + long(from), rig.speeds.end()))
                               .arg(*std::max_element(rig.speeds.begin() + long(from), rig.speeds.end()));
    qInfo().noquote() << report;
    // The pictures follow the heard clock: played faster, slower or stretched, it says what is heard within a few
    // voice periods.
    QVERIFY2(errors.size() >= 10, qPrintable(report));
    for (int64_t error : errors)
        QVERIFY2(std::llabs(error) <= 15000, qPrintable(report));
}

void TestAudioPlayout::runningOutFadesAndComesBackSoftly_data()
{
    QTest::addColumn<int>("surplusMs");
    QTest::newRow("at its own pace") << 0;
    QTest::newRow("while it plays faster") << 400;
}

void TestAudioPlayout::runningOutFadesAndComesBackSoftly()
{
    QFETCH(int, surplusMs);
    Rig rig;
    rig.steadily(2000);
    if (surplusMs > 0) {
        rig.bring(surplusMs);
        rig.steadily(500);
        QVERIFY(rig.playout.speed() > 1.0);
    }
    const int silentBefore = rig.silentBlocks;
    // The sound stops for longer than what is in hand lasts, then goes on from where it was.
    rig.mix(200 + surplusMs);
    rig.steadily(2000);
    const QString report = QString("silent %1, largest step %2, bridged %3")
                               .arg(rig.silentBlocks - silentBefore)
                               .arg(rig.largestStep)
                               .arg(rig.playout.bridgedBlocks());
    qInfo().noquote() << report;
    // What was left is stretched and dies away; after the gap the sound comes in softly. The tone moves by some 260
    // a sample at most; a hard edge by up to its peak, 3000.
    QVERIFY2(rig.silentBlocks > silentBefore, qPrintable(report));
    QVERIFY2(rig.playout.bridgedBlocks() > 0, qPrintable(report));
    QVERIFY2(rig.largestStep < 800, qPrintable(report));
    QCOMPARE(rig.playout.droppedBytes(), int64_t(0));
}

void TestAudioPlayout::driftingSenderIsFollowedGently_data()
{
    QTest::addColumn<double>("senderRate");
    QTest::newRow("0.2 % slow") << 0.998;
    QTest::newRow("0.2 % fast") << 1.002;
}

void TestAudioPlayout::driftingSenderIsFollowedGently()
{
    QFETCH(double, senderRate);
    Rig rig;
    rig.senderRate = senderRate;
    rig.pieceSamples = 1024 * rate / 44100;
    rig.steadily(2000);
    const int silentBefore = rig.silentBlocks;
    const int bridgedBefore = rig.playout.bridgedBlocks();
    const size_t from = rig.speeds.size();
    constexpr int minutes = 5;
    rig.steadily(minutes * 60000);
    const double slowest = *std::min_element(rig.speeds.begin() + long(from), rig.speeds.end());
    const double fastest = *std::max_element(rig.speeds.begin() + long(from), rig.speeds.end());
    const QString report = QString("bridged %1, silent %2, speeds %3 to %4, keeps %5 ms, held %6 ms, cut %7 bytes")
                               .arg(rig.playout.bridgedBlocks() - bridgedBefore)
                               .arg(rig.silentBlocks - silentBefore)
                               .arg(slowest)
                               .arg(fastest)
                               .arg(rig.playout.targetMs())
                               .arg(rig.heldMs())
                               .arg(rig.playout.droppedBytes());
    qInfo().noquote() << report;
    // Followed by small changes of speed: never stretched to bridge, never dry, nothing cut.
    QVERIFY2(rig.playout.bridgedBlocks() - bridgedBefore < minutes, qPrintable(report));
    QCOMPARE(rig.silentBlocks, silentBefore);
    QCOMPARE(rig.playout.droppedBytes(), int64_t(0));
    QVERIFY2(slowest >= AudioPlayout::leastSpeed && fastest <= AudioPlayout::mostSpeed, qPrintable(report));
}

void TestAudioPlayout::liveScreenShareIsBridgedByItsReserve()
{
    // The sound of a live screen share as its encoder sent it: the encoder looks ahead, and the muxer sends the sound
    // with pictures that come at random, so that how late it comes wanders by seconds.
    QFile file(QFINDTESTDATA("data/liveshare-arrivals.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::vector<std::pair<int64_t, int64_t>> packets;
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
        if (parts.size() == 2 && !parts[0].startsWith('#'))
            packets.emplace_back(parts[0].toLongLong(), parts[1].toLongLong());
    }
    QVERIFY(packets.size() > 1000);
    Rig rig;
    // The first came alone, long before the rest (the encoder's start).
    const int64_t originUs = packets[1].first;
    constexpr int64_t learningUs = 20000000;
    int starvedBefore = -1;
    for (size_t next = 1; next < packets.size();) {
        for (; next < packets.size() && packets[next].first - originUs <= rig.clockUs; ++next) {
            const int64_t startUs = packets[next].second;
            const int count = int((startUs + 1024 * 1000000LL / 48000) * rate / 1000000 - startUs * rate / 1000000);
            const std::vector<int16_t> samples(size_t(count), 1000);
            rig.playout.write(reinterpret_cast<const uint8_t *>(samples.data()), count * 2, startUs, rig.clockUs);
        }
        rig.mix(10);
        if (rig.clockUs == learningUs)
            starvedBefore = rig.playout.starvedBlocks();
    }
    const int blocks = int((rig.clockUs - learningUs) / blockUs);
    const int starved = rig.playout.starvedBlocks() - starvedBefore;
    const QString report = QString("short %1 of %2 blocks once learnt (%3 before); keeps %4 ms; cut %5 ms")
                               .arg(starved)
                               .arg(blocks)
                               .arg(starvedBefore)
                               .arg(rig.playout.targetMs())
                               .arg(rig.playout.droppedBytes() / (rate / 1000 * 2));
    qInfo().noquote() << report;
    // Once it has met the wander, it keeps what bridges it: short for a hundredth of the time at most (the peer's
    // player was silent for an eighth), and nothing of what came is cut away.
    QVERIFY2(starved * 100 <= blocks, qPrintable(report));
    QCOMPARE(rig.playout.droppedBytes(), int64_t(0));
}

void TestAudioPlayout::bunchReserveOutlastsAQuietStretch()
{
    Rig rig;
    rig.steadily(2000);
    // A link holds its sound back three times for most of a second, learnt as bunches that recur...
    for (int i = 0; i < 3; ++i) {
        rig.mix(900);
        rig.bring(900);
        rig.steadily(3000);
    }
    const int learnt = rig.playout.targetMs();
    // ... then runs clean for longer than its arrivals remember, and holds it back once more.
    rig.steadily(25000);
    const int keptBefore = rig.playout.targetMs();
    const int starvedBefore = rig.playout.starvedBlocks();
    rig.mix(900);
    rig.bring(900);
    rig.steadily(2000);
    const QString report = QString("learnt %1 ms, kept %2 ms after the quiet stretch; short %3 blocks on the last gap")
                               .arg(learnt)
                               .arg(keptBefore)
                               .arg(rig.playout.starvedBlocks() - starvedBefore);
    qInfo().noquote() << report;
    QVERIFY2(learnt >= 900, qPrintable(report));
    QVERIFY2(keptBefore >= 900, qPrintable(report));
    QCOMPARE(rig.playout.starvedBlocks(), starvedBefore);
    // Gone for long enough, the reserve goes back.
    rig.steadily(int((ArrivalJitter::historyUs + PlayoutTarget::bunchHoldUs) / 1000) + 20000);
    QVERIFY2(rig.playout.targetMs() < 200, qPrintable(QString::number(rig.playout.targetMs())));
}

void TestAudioPlayout::soundBackAfterAStallIsHeardFromItsStart()
{
    // Dry for longer than a moment, nothing is heard: the pictures go on by themselves.
    Rig rig;
    rig.steadily(2000);
    rig.mix(2500);
    QCOMPARE(rig.heard.back(), AudioPlayout::noTime);
    QCOMPARE(rig.playout.waitingHeardUs(), AudioPlayout::noTime);
    // The sound comes back: from the moment it comes, what is heard next is its start, which the pictures wait for
    // (the burst that brings it is decoded far ahead of it), while it waits and until it plays.
    const int64_t backUs = rig.madeSamples * 1000000 / rate;
    rig.bring(40);
    QCOMPARE(rig.playout.waitingHeardUs(), backUs);
    rig.mix(10);
    QVERIFY2(rig.heard.back() >= backUs && rig.heard.back() <= backUs + 10000,
        qPrintable(QString("heard %1, the sound came back at %2").arg(rig.heard.back()).arg(backUs)));
}

void TestAudioPlayout::backlogAfterAReconnectIsCaughtUp_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::newRow("2 s") << 2000;
    QTest::newRow("3 s") << 3000;
}

void TestAudioPlayout::backlogAfterAReconnectIsCaughtUp()
{
    // A sender that stopped for longer than any stall kept, its pull connected again (a quarter second of it): what
    // it made meanwhile comes in a burst, oldest first, faster than the clock. That backlog is no lateness of the
    // link's: nothing is kept for it, the stalest goes, and the voice is back near the newest within a second.
    QFETCH(int, stallMs);
    Rig rig;
    rig.steadily(5000);
    const int keptBefore = rig.playout.targetMs();
    rig.mix(stallMs);
    rig.playout.continueTimeline();
    rig.playout.setReconnectTime(250000);
    // The backlog over a fifth of a second, then the sound as it is made.
    constexpr int pieces = 10;
    for (int piece = 0; piece < pieces; ++piece) {
        rig.bring(stallMs / pieces);
        rig.steadily(20);
    }
    rig.steadily(1000);
    const int64_t newestUs = rig.madeSamples * 1000000 / rate;
    const int64_t behindUs = newestUs - rig.heard.back();
    const QString report = QString("keeps %1 ms (before %2), heard %3 ms behind the newest, %4 ms dropped")
                               .arg(rig.playout.targetMs())
                               .arg(keptBefore)
                               .arg(behindUs / 1000)
                               .arg(rig.playout.droppedBytes() / (rate / 1000 * 2));
    QVERIFY2(rig.playout.targetMs() <= keptBefore + AudioPlayout::slackMs, qPrintable(report));
    // No more than a quarter second beyond what it keeps.
    QVERIFY2(behindUs <= (250 + keptBefore) * 1000, qPrintable(report));
    QVERIFY2(rig.playout.droppedBytes() > 0, qPrintable(report));
}

QTEST_GUILESS_MAIN(TestAudioPlayout)
#include "tst_audioplayout.moc"
