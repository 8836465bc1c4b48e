// How a frame read past must come for the link to wait for its end, on a clock of the test's: a step is bytes of the
// frame that came, or a check at a time and its verdict.
#include "vrek/utils/frameskipwatch.h"

#include <QtTest>

namespace {
struct Step
{
    qint64 atMs;
    // Bytes of the frame that came; -1: a check.
    qint64 bytes;
    FrameSkipWatch::Verdict verdict;
};

Step came(qint64 atMs, qint64 bytes)
{
    return { atMs, bytes, FrameSkipWatch::Coming };
}

Step check(qint64 atMs, FrameSkipWatch::Verdict verdict)
{
    return { atMs, -1, verdict };
}

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestFrameSkipWatch : public QObject
{
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
};

void TestFrameSkipWatch::verdicts_data()
{
    using W = FrameSkipWatch;
    QTest::addColumn<QList<Step>>("steps");
    // The pad link's limits: a check every 5 s, 64 KiB at least between checks, all of it within 30 s.
    QTest::newRow("a frame that comes steadily")
        << QList<Step> { came(100, MiB), check(5000, W::Coming), came(7000, MiB), check(10000, W::Coming),
               came(12000, 64 * KiB), check(15000, W::Coming) };
    QTest::newRow("stopped after 2 MiB, its heartbeats taken for the frame")
        << QList<Step> { came(100, 2 * MiB), check(5000, W::Coming), came(6000, 90), came(9000, 90),
               check(10000, W::Stalled) };
    QTest::newRow("nothing more after its head") << QList<Step> { check(5000, W::Stalled) };
    QTest::newRow("a byte short of the least between two checks")
        << QList<Step> { came(100, 64 * KiB - 1), check(5000, W::Stalled) };
    QTest::newRow("the least between two checks") << QList<Step> { came(100, 64 * KiB), check(5000, W::Coming) };
    QTest::newRow("what came before the last check does not count for the next")
        << QList<Step> { came(100, 10 * MiB), check(5000, W::Coming), came(6000, 1000), check(10000, W::Stalled) };
    QTest::newRow("coming, but not through by its deadline")
        << QList<Step> { came(1000, MiB), check(5000, W::Coming), came(6000, MiB), check(10000, W::Coming),
               came(11000, MiB), check(15000, W::Coming), came(16000, MiB), check(20000, W::Coming),
               came(21000, MiB), check(25000, W::Coming), came(26000, MiB), check(29999, W::Coming),
               came(29999, MiB), check(30000, W::TooLate) };
}

void TestFrameSkipWatch::verdicts()
{
    QFETCH(QList<Step>, steps);
    FrameSkipWatch watch;
    FrameSkipWatch::Limits limits;
    limits.deadlineMs = 30000;
    limits.checkMs = 5000;
    limits.leastBytesPerCheck = 64 * KiB;
    watch.setLimits(limits);
    // The steps' times are from the frame's head.
    const qint64 head = 123456;
    watch.start(head);
    for (const Step &step : qAsConst(steps)) {
        if (step.bytes >= 0)
            watch.add(step.bytes);
        else
            QVERIFY2(watch.check(head + step.atMs) == step.verdict,
                qPrintable(QStringLiteral("at %1 ms").arg(step.atMs)));
    }
}

QTEST_GUILESS_MAIN(TestFrameSkipWatch)
#include "tst_frameskipwatch.moc"
