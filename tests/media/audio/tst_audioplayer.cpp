#include "tests/support/diskaudiocapture.h"
#include "tests/support/threadlog.h"
#include "vrek/media/audio/audioplayer.h"
#include "vrek/media/audio/audioplayout.h"
#include "vrek/media/audio/audioringbuffer.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <random>
#include <vector>

namespace {
std::vector<int16_t> sine(double frequency, double amplitude, int milliseconds)
{
    std::vector<int16_t> samples(size_t(AudioPlayer::outputSampleRate * milliseconds / 1000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(
            std::lround(32767 * amplitude * std::sin(2 * M_PI * frequency * i / AudioPlayer::outputSampleRate)));
    return samples;
}

int write(const void *source, const std::vector<int16_t> &samples)
{
    return AudioPlayer::instance()->write(
        source, reinterpret_cast<const uint8_t *>(samples.data()), int(samples.size() * sizeof(int16_t)));
}

// The test mixes block by block while it lives; the device plays again after it, whatever the test left.
struct DeviceClockHeld
{
    DeviceClockHeld() { AudioPlayer::instance()->holdDeviceClock(true); }
    ~DeviceClockHeld() { AudioPlayer::instance()->holdDeviceClock(false); }
    DeviceClockHeld(const DeviceClockHeld &) = delete;
    DeviceClockHeld &operator=(const DeviceClockHeld &) = delete;
};

// A source's sound on the held clock: made without a break, stamped, and handed to the player when the test says,
// as a link or a publisher brings it; the mixer is driven block by block in between.
struct StampedSound
{
    explicit StampedSound(const void *source)
        : source(source)
    { }
    // The next ms of the sound at once, in pieces of two blocks as a decoder hands them over.
    bool bring(int ms)
    {
        const int pieceMs = 2 * AudioPlayer::blockMs;
        for (int done = 0; done < ms; done += pieceMs) {
            // One tone without a break: each piece goes on where the last ended.
            std::vector<int16_t> samples(size_t(AudioPlayer::outputSampleRate * pieceMs / 1000));
            const int64_t first = nextUs * AudioPlayer::outputSampleRate / 1000000;
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(std::lround(
                    3277 * std::sin(2 * M_PI * 440 * double(first + int64_t(i)) / AudioPlayer::outputSampleRate)));
            const int written = AudioPlayer::instance()->write(
                source, reinterpret_cast<const uint8_t *>(samples.data()), int(samples.size() * 2), nextUs);
            nextUs += int64_t(pieceMs) * 1000;
            if (written != int(samples.size() * 2))
                return false;
        }
        return true;
    }
    // As much as the mixer takes in ms, in pieces of a block or two as it is made.
    bool bringSteadily(int ms)
    {
        for (int done = 0; done < ms; done += 2 * AudioPlayer::blockMs) {
            if (!bring(2 * AudioPlayer::blockMs) || !AudioPlayer::instance()->mixBlocks(2))
                return false;
        }
        return true;
    }
    bool mix(int ms) { return AudioPlayer::instance()->mixBlocks(ms / AudioPlayer::blockMs); }
    int starved() const { return AudioPlayer::instance()->starvedBlocks(source); }

    const void *source;
    int64_t nextUs = 5000000;
};
// What the mixer hands the device, block by block, while it lives: each block's loudness, and the largest step
// between two samples in a row (a hard edge: sound stopped or started at once).
struct OutputRecorder
{
    OutputRecorder()
    {
        AudioPlayer::instance()->setMixObserver([this](const int16_t *samples, int count) {
            double sum = 0;
            for (int i = 0; i < count; ++i) {
                sum += double(samples[i]) * samples[i];
                if (haveLast)
                    largestStep = std::max(largestStep, std::abs(int(samples[i]) - last));
                last = samples[i];
                haveLast = true;
            }
            levels.push_back(std::sqrt(sum / std::max(count, 1)));
        });
    }
    ~OutputRecorder() { AudioPlayer::instance()->setMixObserver({}); }
    OutputRecorder(const OutputRecorder &) = delete;
    OutputRecorder &operator=(const OutputRecorder &) = delete;

    // Runs of silent blocks from block from on, once sound was heard.
    int gaps(size_t from = 0) const
    {
        int runs = 0;
        bool heard = false;
        bool silent = false;
        for (size_t i = from; i < levels.size(); ++i) {
            const bool now = levels[i] < 1;
            if (now && !silent && heard)
                ++runs;
            heard = heard || !now;
            silent = now;
        }
        return runs;
    }
    void restartSteps() { largestStep = 0; }

    std::vector<double> levels;
    int largestStep = 0;
    int last = 0;
    bool haveLast = false;
};
} // namespace

class TestAudioPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ringBuffer();
    void sourcesAreMixedIntoOneOutput();
    void shortSourceWaitsForAWholeBlock();
    void sourceBuffersAtMostItsRing();
    void cutIsBlended();
    void heldClockMixesOnlyWhenAsked();
    void standingDelayIsGivenBack();
    void hiccupIsOneGapGivenBackWithoutASplice_data();
    void hiccupIsOneGapGivenBackWithoutASplice();
    void shortShortfallIsBridged();
    void burstKeepsTheNewestSound();
    void recurringBunchesAreBridged_data();
    void recurringBunchesAreBridged();
    void stallIsKeptWhileStallsGoOn_data();
    void stallIsKeptWhileStallsGoOn();
    void aMomentLateOnceIsBridgedAfter();
    void whatIsNoLongerNeededIsGivenBack();

private:
    DiskAudioCapture *m_capture = nullptr;
};

void TestAudioPlayer::initTestCase()
{
    // The player's output delay probe logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // Starting the sound output leaves SIGINT and SIGTERM to the program: SDL would make them quit events that
    // nobody reads, and the client would no longer end on them. SDL takes only signals left at their default,
    // as they are in the client, so the test's own handlers step aside meanwhile.
    struct sigaction defaultAction = {}, interruptBefore = {}, terminateBefore = {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGINT, &defaultAction, &interruptBefore);
    sigaction(SIGTERM, &defaultAction, &terminateBefore);
    m_capture = new DiskAudioCapture(AudioPlayer::outputSampleRate, AudioPlayer::outputChannels);
    const bool started = m_capture->isValid() && AudioPlayer::sdlAudioInitial();
    struct sigaction interruptAfter = {}, terminateAfter = {};
    sigaction(SIGINT, &interruptBefore, &interruptAfter);
    sigaction(SIGTERM, &terminateBefore, &terminateAfter);
    QVERIFY(started);
    QVERIFY(interruptAfter.sa_handler == SIG_DFL);
    QVERIFY(terminateAfter.sa_handler == SIG_DFL);
}

void TestAudioPlayer::ringBuffer()
{
    AudioRingBuffer ring(8);
    const uint8_t in[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    uint8_t out[10] = {};
    QCOMPARE(ring.write(in, 5), 5);
    QCOMPARE(ring.read(out, 3), 3);
    QCOMPARE(ring.stored(), 2);
    // Wraps round the end; what does not fit is dropped, the stored bytes are kept.
    QCOMPARE(ring.write(in + 5, 5), 5);
    QCOMPARE(ring.write(in, 4), 1);
    QCOMPARE(ring.stored(), 8);
    QCOMPARE(ring.freeSpace(), 0);
    QCOMPARE(ring.read(out, 10), 8);
    const uint8_t expected[] = { 4, 5, 6, 7, 8, 9, 10, 1 };
    QVERIFY(std::equal(expected, expected + 8, out));
    QCOMPARE(ring.stored(), 0);
    QCOMPARE(ring.read(out, 4), 0);
}

void TestAudioPlayer::sourcesAreMixedIntoOneOutput()
{
    int first = 0;
    int second = 0;
    AudioPlayer *player = AudioPlayer::instance();
    QVERIFY(player->regiser(&first));
    QVERIFY(player->regiser(&second));
    QVERIFY(player->isDeviceOpen());
    const qint64 start = m_capture->size();
    QVERIFY(write(&first, sine(440, 0.25, 800)) > 0);
    QVERIFY(write(&second, sine(1000, 0.25, 800)) > 0);
    QVERIFY(m_capture->waitForMore(start, 700, 5000));
    player->unregister(&first);
    player->unregister(&second);

    // The loudest stretch of the capture, where both were playing.
    const QVector<qint16> all = m_capture->samples(start);
    int best = 0;
    double bestLevel = 0;
    const int window = AudioPlayer::outputSampleRate / 5;
    for (int at = 0; at + window <= all.size(); at += window / 4) {
        const double level = DiskAudioCapture::rmsLevel(all.mid(at, window));
        if (level > bestLevel) {
            bestLevel = level;
            best = at;
        }
    }
    const QVector<qint16> played = all.mid(best, window);
    const double expected = 0.25 * AudioPlayer::mixVolume / 128;
    const double low = DiskAudioCapture::toneLevel(played, AudioPlayer::outputSampleRate, 440);
    const double high = DiskAudioCapture::toneLevel(played, AudioPlayer::outputSampleRate, 1000);
    QVERIFY2(qAbs(low - expected) < 0.02, qPrintable(QString::number(low)));
    QVERIFY2(qAbs(high - expected) < 0.02, qPrintable(QString::number(high)));
    QVERIFY(DiskAudioCapture::toneLevel(played, AudioPlayer::outputSampleRate, 700) < 0.01);
}

void TestAudioPlayer::shortSourceWaitsForAWholeBlock()
{
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    player->regiser(&source);
    const std::vector<int16_t> constant(AudioPlayer::blockSamples, 1000);
    const int half = AudioPlayer::blockSamples / 2;
    QCOMPARE(write(&source, std::vector<int16_t>(constant.begin(), constant.begin() + half)), half * 2);
    const qint64 start = m_capture->size();
    QVERIFY(m_capture->waitForMore(start, 200, 5000));
    QCOMPARE(player->bufferedBytes(&source), half * 2);
    QCOMPARE(write(&source, std::vector<int16_t>(constant.begin() + half, constant.end())), half * 2);
    QTRY_COMPARE(player->bufferedBytes(&source), 0);
    QVERIFY(m_capture->waitForMore(m_capture->size(), 100, 5000));
    player->unregister(&source);

    // The block was played whole, once, at the mixing volume.
    const QVector<qint16> played = m_capture->samples(start);
    const qint16 level = qint16(1000 * AudioPlayer::mixVolume / 128);
    QCOMPARE(int(std::count(played.begin(), played.end(), level)), AudioPlayer::blockSamples);
}

void TestAudioPlayer::sourceBuffersAtMostItsRing()
{
    int source = 0;
    int stranger = 0;
    AudioPlayer *player = AudioPlayer::instance();
    player->regiser(&source);
    const std::vector<int16_t> twoSeconds = sine(300, 0.1, 2 * AudioPlayer::ringBytes / AudioPlayer::bytesPerMs);
    const int kept = write(&source, twoSeconds);
    QVERIFY(kept <= AudioPlayer::ringBytes);
    QVERIFY(kept > AudioPlayer::ringBytes - 2 * AudioPlayer::blockSamples * 2);
    QVERIFY(player->bufferedBytes(&source) <= AudioPlayer::ringBytes);
    QCOMPARE(write(&stranger, twoSeconds), 0);
    player->unregister(&source);
    QVERIFY(!player->isRegistered(&source));
    QCOMPARE(write(&source, twoSeconds), 0);
}

void TestAudioPlayer::cutIsBlended()
{
    // 100 samples of 1000, then 100 of -1000: cut 50 of the first with a fade of 20 samples.
    AudioRingBuffer ring(400 * 2);
    std::vector<int16_t> samples(200, 1000);
    std::fill(samples.begin() + 100, samples.end(), -1000);
    // Start off the front of the buffer, so that the cut wraps round its end.
    std::vector<uint8_t> filler(300 * 2);
    QCOMPARE(ring.write(filler.data(), int(filler.size())), int(filler.size()));
    std::vector<uint8_t> scratch(filler.size());
    QCOMPARE(ring.read(scratch.data(), int(scratch.size())), int(scratch.size()));
    QCOMPARE(ring.write(reinterpret_cast<const uint8_t *>(samples.data()), 400), 400);
    QCOMPARE(ring.skip(150 * 2, 20 * 2), 150 * 2);
    QCOMPARE(ring.stored(), 50 * 2);
    std::vector<int16_t> out(50);
    QCOMPARE(ring.read(reinterpret_cast<uint8_t *>(out.data()), 100), 100);
    // What follows the cut goes from what would have been heard (1000) to its own sound (-1000) step by step.
    QVERIFY(out[0] > 800);
    for (int i = 1; i < 20; ++i)
        QVERIFY2(out[i] < out[i - 1] && out[i - 1] - out[i] < 150, qPrintable(QString::number(i)));
    QVERIFY(out[19] < -800);
    QVERIFY(std::all_of(out.begin() + 20, out.end(), [](int16_t v) { return v == -1000; }));
    // Never more than is stored, and whole samples only.
    QCOMPARE(ring.skip(1000, 0), 0);
    QCOMPARE(ring.write(reinterpret_cast<const uint8_t *>(samples.data()), 10), 10);
    QCOMPARE(ring.skip(7, 0), 6);
}

void TestAudioPlayer::heldClockMixesOnlyWhenAsked()
{
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    const int blockBytes = AudioPlayer::blockSamples * AudioPlayer::bytesPerSample;
    const DeviceClockHeld held;
    player->regiser(&source);
    QCOMPARE(write(&source, sine(440, 0.1, 100)), 10 * blockBytes);
    // The device plays on, silence: a dozen of its blocks went by, and none of them took the source's sound.
    QVERIFY(m_capture->waitForMore(m_capture->size(), 120, 5000));
    const int untouched = player->bufferedBytes(&source);
    // It starts once it is as far behind as it keeps; from then on each block mixed takes one of its own.
    int waited = 0;
    while (player->bufferedBytes(&source) == untouched && waited < 10 && player->mixBlocks(1))
        ++waited;
    const int started = player->bufferedBytes(&source);
    const bool mixed = player->mixBlocks(3);
    const int left = player->bufferedBytes(&source);
    player->unregister(&source);
    QCOMPARE(untouched, 10 * blockBytes);
    QVERIFY2(waited <= AudioPlayer::targetLatencyMs / AudioPlayer::blockMs + 1, qPrintable(QString::number(waited)));
    QVERIFY(mixed);
    QCOMPARE(left, started - 3 * blockBytes);
}

void TestAudioPlayer::standingDelayIsGivenBack()
{
    int source = 0;
    std::vector<int64_t> heard;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    OutputRecorder output;
    player->regiser(&source, [&](int64_t us) { heard.push_back(us); });
    // 600 ms at once, as after a stall, stamped from 5 s on; then the sound goes on coming as it is made, in pieces
    // of two blocks, so that the 600 ms would stay a delay for good.
    StampedSound sound(&source);
    QVERIFY(sound.bring(600));
    QVERIFY(sound.bringSteadily(10000));
    const int buffered = player->bufferedBytes(&source) / AudioPlayer::bytesPerMs;
    const int kept = player->targetMs(&source);
    const int64_t dropped = player->droppedBytes(&source);
    player->unregister(&source);
    const QString report = QString("buffered %1 ms, kept %2 ms, dropped %3 bytes, gaps %4, heard last %5 of %6")
                               .arg(buffered)
                               .arg(kept)
                               .arg(dropped)
                               .arg(output.gaps())
                               .arg(heard.back())
                               .arg(sound.nextUs);
    // Within ten seconds what is held is back near what it keeps, and what the mixer plays is near the newest sound:
    // played a little faster, not cut; and heard in order from the first sample on, without a gap.
    QVERIFY2(buffered <= kept + AudioPlayer::trimSlackMs + 2 * AudioPlayer::blockMs, qPrintable(report));
    QVERIFY2(heard.back() != AudioPlayer::noTime
            && heard.back() >= sound.nextUs - (kept + AudioPlayer::trimSlackMs + 40) * 1000 - player->outputDelayUs(),
        qPrintable(report));
    QVERIFY2(dropped == 0, qPrintable(report));
    QVERIFY2(output.gaps() == 0, qPrintable(report));
    QCOMPARE(heard.front(), 5000000 - player->outputDelayUs());
    QVERIFY(std::is_sorted(heard.begin(), heard.end()));
}

void TestAudioPlayer::hiccupIsOneGapGivenBackWithoutASplice_data()
{
    QTest::addColumn<int>("bunchMs");
    QTest::addColumn<int>("hiccupMs");
    QTest::newRow("steady sound") << 0 << 300;
    // An encoder that hands its sound over in lumps; one hiccup far longer than they are.
    QTest::newRow("sound in bunches") << 100 << 300;
}

void TestAudioPlayer::hiccupIsOneGapGivenBackWithoutASplice()
{
    QFETCH(int, bunchMs);
    QFETCH(int, hiccupMs);
    int source = 0;
    int64_t lastHeard = AudioPlayer::noTime;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    OutputRecorder output;
    player->regiser(&source, [&](int64_t us) {
        if (us != AudioPlayer::noTime)
            lastHeard = us;
    });
    StampedSound sound(&source);
    // The sound as it is made, or all that was made since the last bunch at once; what is heard is looked at as a
    // bunch comes.
    auto flow = [&](int ms) {
        if (bunchMs == 0)
            return sound.bringSteadily(ms);
        for (int done = 0; done < ms; done += bunchMs) {
            if (!sound.mix(bunchMs) || !sound.bring(bunchMs))
                return false;
        }
        return true;
    };
    QVERIFY(flow(10000));
    const int64_t latencyBefore = sound.nextUs - lastHeard;
    const int keptBefore = player->targetMs(&source);
    const size_t hiccupAt = output.levels.size();
    // Nothing comes for the hiccup, then all of it at once, and the sound goes on as before.
    QVERIFY(sound.mix(hiccupMs));
    QVERIFY(sound.bring(hiccupMs));
    QVERIFY(flow(10000));
    const int64_t latencyAfter = sound.nextUs - lastHeard;
    const int64_t dropped = player->droppedBytes(&source);
    const int keptAfter = player->targetMs(&source);
    player->unregister(&source);
    const QString report = QString("latency %1 ms before, %2 ms ten seconds after; kept %3 ms before, %4 ms after; "
                                   "gaps %5; dropped %6 bytes")
                               .arg(latencyBefore / 1000)
                               .arg(latencyAfter / 1000)
                               .arg(keptBefore)
                               .arg(keptAfter)
                               .arg(output.gaps(hiccupAt))
                               .arg(dropped);
    qInfo().noquote() << report;
    // Heard as one gap at most; what it added is given back by playing a little faster, not cut, and is gone: it is
    // not kept as though it were what the stream does.
    QVERIFY2(output.gaps(hiccupAt) <= 1, qPrintable(report));
    QVERIFY2(dropped == 0, qPrintable(report));
    QVERIFY2(keptAfter <= keptBefore + 2 * AudioPlayer::blockMs, qPrintable(report));
    QVERIFY2(latencyAfter <= latencyBefore + 30000, qPrintable(report));
}

void TestAudioPlayer::shortShortfallIsBridged()
{
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    player->regiser(&source);
    StampedSound sound(&source);
    QVERIFY(sound.bringSteadily(2000));
    // Once, the sound comes a block later than all that is in hand lasts, then catches up.
    const int inHandMs = player->bufferedBytes(&source) / AudioPlayer::bytesPerMs;
    const int lateMs = (inHandMs / AudioPlayer::blockMs + 1) * AudioPlayer::blockMs;
    OutputRecorder output;
    QVERIFY(sound.mix(lateMs));
    QVERIFY(sound.bring(lateMs));
    QVERIFY(sound.bringSteadily(500));
    player->unregister(&source);
    const auto quietest = std::min_element(output.levels.begin(), output.levels.end());
    const QString report = QString("in hand %1 ms, late %2 ms; quietest block %3 (%4 of %5); largest step %6")
                               .arg(inHandMs)
                               .arg(lateMs)
                               .arg(*quietest)
                               .arg(quietest - output.levels.begin())
                               .arg(output.levels.size())
                               .arg(output.largestStep);
    // The last sound was stretched over the shortfall: no block of silence, and nothing stopped or started at once
    // (the tone moves by some 150 a sample; a hard edge by up to its peak, some 1700).
    QVERIFY2(*quietest >= 1, qPrintable(report));
    QVERIFY2(output.largestStep < 500, qPrintable(report));
}

void TestAudioPlayer::burstKeepsTheNewestSound()
{
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    player->regiser(&source);
    // More than the ring holds, in two writes: the older sound goes, the newer stays whole.
    const int oldMs = AudioPlayer::ringBytes / AudioPlayer::bytesPerMs - 100;
    const std::vector<int16_t> old = sine(300, 0.1, oldMs);
    const std::vector<int16_t> fresh = sine(300, 0.1, 500);
    QCOMPARE(write(&source, old), oldMs * AudioPlayer::bytesPerMs);
    QCOMPARE(write(&source, fresh), 500 * AudioPlayer::bytesPerMs);
    QVERIFY(player->bufferedBytes(&source) <= (500 + AudioPlayer::targetLatencyMs) * AudioPlayer::bytesPerMs);
    QVERIFY(player->bufferedBytes(&source) >= 500 * AudioPlayer::bytesPerMs - 100 * AudioPlayer::bytesPerMs);
    QVERIFY(player->droppedBytes(&source) >= (oldMs - 100) * AudioPlayer::bytesPerMs);
    player->unregister(&source);
}

void TestAudioPlayer::recurringBunchesAreBridged_data()
{
    // Each bunch comes this far after the one before: at random between the two (a fixed seed), or always the same.
    QTest::addColumn<int>("shortestMs");
    QTest::addColumn<int>("longestMs");
    QTest::newRow("200 ms apart") << 200 << 200;
    QTest::newRow("400 ms apart") << 400 << 400;
    // A jittery link whose server waits for the client's acknowledgements.
    QTest::newRow("150 to 450 ms apart") << 150 << 450;
    // A long link; a screen share whose sound goes with its pictures.
    QTest::newRow("800 ms apart") << 800 << 800;
    QTest::newRow("a second apart") << 1000 << 1000;
    QTest::newRow("400 ms to a second apart") << 400 << 1000;
}

void TestAudioPlayer::recurringBunchesAreBridged()
{
    QFETCH(int, shortestMs);
    QFETCH(int, longestMs);
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    player->regiser(&source);
    StampedSound sound(&source);
    std::mt19937 random(1);
    const int pieceMs = 2 * AudioPlayer::blockMs;
    std::uniform_int_distribution<int> apart(shortestMs / pieceMs, longestMs / pieceMs);
    // The sound is made evenly and comes in bunches: all that was made since the last one, at once.
    auto bunch = [&] {
        const int ms = apart(random) * pieceMs;
        return sound.mix(ms) && sound.bring(ms);
    };
    QVERIFY(sound.bring(longestMs));
    int longestSeen = 0;
    for (int first = 0; first < 6; ++first) {
        const int ms = apart(random) * pieceMs;
        longestSeen = std::max(longestSeen, ms);
        QVERIFY(sound.mix(ms) && sound.bring(ms));
    }
    // The first ones taught it what to keep (those longer than a moment by running dry); from then on none runs
    // dry, however long it goes on.
    const int learned = sound.starved();
    for (int later = 0; later < 20; ++later)
        QVERIFY(bunch());
    const int starved = sound.starved() - learned;
    const int kept = player->targetMs(&source);
    const int64_t dropped = player->droppedBytes(&source);
    player->unregister(&source);
    const QString report = QString("short %1 (before %2), kept %3 ms, dropped %4 bytes, longest first %5 ms")
                               .arg(starved)
                               .arg(learned)
                               .arg(kept)
                               .arg(dropped)
                               .arg(longestSeen);
    QVERIFY2(starved == 0, qPrintable(report));
    // What it keeps is the longest wait between bunches, and not much more.
    QVERIFY2(kept >= longestSeen && kept <= longestMs * 5 / 4 + AudioPlayer::targetLatencyMs, qPrintable(report));
}

void TestAudioPlayer::stallIsKeptWhileStallsGoOn_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("kept");
    // A sender that stalled once tends to stall again: what the stall added is kept.
    QTest::newRow("0.8 s") << 800 << true;
    QTest::newRow("1.5 s") << 1500 << true;
    // A sender gone for longer has stopped, not stalled; longer than the ring, the oldest of what comes after it
    // goes at once.
    QTest::newRow("5 s") << 5000 << false;
}

void TestAudioPlayer::stallIsKeptWhileStallsGoOn()
{
    QFETCH(int, stallMs);
    QFETCH(bool, kept);
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    std::vector<int64_t> heard;
    player->regiser(&source, [&](int64_t us) {
        if (us != AudioPlayer::noTime)
            heard.push_back(us);
    });
    StampedSound sound(&source);
    QVERIFY(sound.bringSteadily(3000));
    const int keptBefore = player->targetMs(&source);
    // Nothing comes for the stall, then all of it at once, and the sound goes on as before.
    QVERIFY(sound.mix(stallMs));
    QVERIFY(sound.bring(stallMs));
    QVERIFY(sound.bringSteadily(10000));
    const int keptAfter = player->targetMs(&source);
    const int buffered = player->bufferedBytes(&source) / AudioPlayer::bytesPerMs;
    const int64_t dropped = player->droppedBytes(&source) / AudioPlayer::bytesPerMs;
    const int64_t newestUs = sound.nextUs;
    const int64_t heardUs = heard.back();
    // No stall since for longer than a reserve is held: it is given back.
    QVERIFY(sound.bringSteadily(int(PlayoutTarget::bunchHoldUs / 1000) + 10000));
    const int keptLater = player->targetMs(&source);
    player->unregister(&source);
    const QString report = QString("kept %1 ms (before %2, %3 ms once stalls stopped), buffered %4 ms, dropped %5 "
                                   "ms, heard last %6 of %7")
                               .arg(keptAfter)
                               .arg(keptBefore)
                               .arg(keptLater)
                               .arg(buffered)
                               .arg(dropped)
                               .arg(heardUs)
                               .arg(newestUs);
    if (kept) {
        // The stall and a little more is kept, and held in hand: nothing of what came after it is played faster
        // away or cut.
        QVERIFY2(
            keptAfter >= stallMs && keptAfter <= stallMs * 5 / 4 + AudioPlayer::targetLatencyMs, qPrintable(report));
        QVERIFY2(buffered >= stallMs - 2 * AudioPlayer::blockMs, qPrintable(report));
        QVERIFY2(dropped <= 2 * AudioPlayer::blockMs, qPrintable(report));
    } else {
        // What it keeps is what the steady sound asks, as before; within ten seconds the stall is no longer a delay.
        QVERIFY2(keptAfter <= keptBefore + 2 * AudioPlayer::blockMs, qPrintable(report));
        QVERIFY2(heardUs >= newestUs - (keptAfter + AudioPlayer::trimSlackMs + 4 * AudioPlayer::blockMs) * 1000
                    - player->outputDelayUs(),
            qPrintable(report));
        // What it sent meanwhile is too late to be worth hearing: all of it but a quarter second beyond what is kept
        // goes where the sound stopped anyway (and what came while it waited a moment for the burst), the rest is
        // played faster; a burst beyond the ring drops its oldest.
        const int burstWaitMs = int(PlayoutDecision::burstWindowUs / 1000);
        if (stallMs <= AudioPlayout::ringMs)
            QVERIFY2(dropped >= stallMs - AudioPlayout::staleAgeMs - keptAfter - 2 * AudioPlayer::blockMs
                    && dropped <= stallMs - AudioPlayout::staleAgeMs + burstWaitMs + 2 * AudioPlayer::blockMs,
                qPrintable(report));
    }
    QVERIFY2(buffered <= keptAfter + AudioPlayer::trimSlackMs + 2 * AudioPlayer::blockMs, qPrintable(report));
    QVERIFY(std::is_sorted(heard.begin(), heard.end()));
    QVERIFY2(keptLater <= keptBefore + 2 * AudioPlayer::blockMs, qPrintable(report));
}

void TestAudioPlayer::aMomentLateOnceIsBridgedAfter()
{
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    player->regiser(&source);
    StampedSound sound(&source);
    QVERIFY(sound.bringSteadily(2000));
    const int keptBefore = player->targetMs(&source);
    // Once, what was made over 200 ms comes at once (a lost segment's retransmission): it runs dry.
    const int lateMs = 200;
    QVERIFY(sound.mix(lateMs));
    QVERIFY(sound.bring(lateMs));
    QVERIFY(sound.bringSteadily(AudioPlayer::trimWindowMs));
    const int afterFirst = sound.starved();
    const int kept = player->targetMs(&source);
    // The same again: it has that much in hand now.
    QVERIFY(sound.mix(lateMs));
    QVERIFY(sound.bring(lateMs));
    QVERIFY(sound.bringSteadily(AudioPlayer::trimWindowMs));
    const int afterSecond = sound.starved();
    player->unregister(&source);
    const QString report = QString("kept %1 ms (before %2); short %3, then %4")
                               .arg(kept)
                               .arg(keptBefore)
                               .arg(afterFirst)
                               .arg(afterSecond);
    QVERIFY2(afterFirst > 0, qPrintable(report));
    QVERIFY2(kept >= lateMs + int(PlayoutTarget::marginUs / 1000) - 2 * AudioPlayer::blockMs, qPrintable(report));
    QCOMPARE(afterSecond, afterFirst);
}

void TestAudioPlayer::whatIsNoLongerNeededIsGivenBack()
{
    int source = 0;
    AudioPlayer *player = AudioPlayer::instance();
    const DeviceClockHeld held;
    player->regiser(&source);
    StampedSound sound(&source);
    const int apartMs = 400;
    QVERIFY(sound.bring(apartMs));
    for (int bunch = 0; bunch < 10; ++bunch)
        QVERIFY(sound.mix(apartMs) && sound.bring(apartMs));
    const int raised = player->targetMs(&source);
    const int starved = sound.starved();
    // Then the link is clean: once its bunches are out of what is remembered, and gone for a while more (they
    // recurred: another may come), what they asked for goes back, step by step, without running dry.
    std::vector<int> kept;
    const int64_t goneUs = 2 * ArrivalJitter::historyUs + PlayoutTarget::bunchHoldUs;
    for (int window = 0; window < goneUs / 1000 / AudioPlayer::trimWindowMs + 20; ++window) {
        QVERIFY(sound.bringSteadily(AudioPlayer::trimWindowMs));
        kept.push_back(player->targetMs(&source));
    }
    const int buffered = player->bufferedBytes(&source) / AudioPlayer::bytesPerMs;
    const int finalStarved = sound.starved();
    player->unregister(&source);
    const QString report = QString("raised to %1 ms, then %2 ... %3; buffered %4 ms")
                               .arg(raised)
                               .arg(kept.front())
                               .arg(kept.back())
                               .arg(buffered);
    QVERIFY2(raised >= apartMs, qPrintable(report));
    QCOMPARE(finalStarved, starved);
    // Kept while the bunches are remembered (another may come), then given back.
    const size_t midway
        = (ArrivalJitter::historyUs + PlayoutTarget::bunchHoldUs) / 1000 / AudioPlayer::trimWindowMs / 2;
    QVERIFY2(kept[midway] >= raised, qPrintable(report));
    // Once it gives back, step by step.
    const auto most = std::max_element(kept.begin(), kept.end());
    QVERIFY(std::is_sorted(std::make_reverse_iterator(kept.end()), std::make_reverse_iterator(most)));
    QVERIFY2(kept.back() <= AudioPlayer::targetLatencyMs + 2 * AudioPlayer::blockMs, qPrintable(report));
    QVERIFY2(buffered <= kept.back() + AudioPlayer::trimSlackMs + 2 * AudioPlayer::blockMs, qPrintable(report));
}

QTEST_GUILESS_MAIN(TestAudioPlayer)
#include "tst_audioplayer.moc"
