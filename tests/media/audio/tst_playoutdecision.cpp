// The playout's decision alone: figures in, an operation out, no sound and no device.
#include "vrek/media/audio/playoutdecision.h"

#include <QtTest>

Q_DECLARE_METATYPE(PlayoutDecision::Operation)

namespace {
PlayoutDecision::Situation situation(
    int inHandMs, int delayMs, int arrivalsMs, bool recurring, int pictureLagMs, double speed, bool concealing)
{
    PlayoutDecision::Situation s;
    s.nowUs = 1000000;
    s.blockUs = 10000;
    s.started = true;
    s.inHandUs = inHandMs * 1000;
    s.delayUs = delayMs * 1000;
    s.arrivalsUs = arrivalsMs * 1000;
    s.recurring = recurring;
    s.pictureLagUs = pictureLagMs * 1000;
    s.speed = speed;
    s.concealing = concealing;
    return s;
}

const char *name(PlayoutDecision::Operation operation)
{
    switch (operation) {
    case PlayoutDecision::Wait:
        return "wait";
    case PlayoutDecision::Play:
        return "play";
    case PlayoutDecision::Faster:
        return "faster";
    case PlayoutDecision::Slower:
        return "slower";
    case PlayoutDecision::Conceal:
        return "conceal";
    }
    return "?";
}
} // namespace

class TestPlayoutDecision : public QObject
{
    Q_OBJECT
private slots:
    void decides_data();
    void decides();
    void keepsNoLessThanTheScalerNeeds();
    void comesBackFromADrySpell_data();
    void comesBackFromADrySpell();
    void keepsWhatAStallTook_data();
    void keepsWhatAStallTook();
    void comesBackWhileKeepingAStall_data();
    void comesBackWhileKeepingAStall();
};

void TestPlayoutDecision::decides_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<int>("inHandMs");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("arrivalsMs");
    QTest::addColumn<bool>("recurring");
    QTest::addColumn<int>("pictureLagMs");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("concealing");
    QTest::addColumn<PlayoutDecision::Operation>("expected");
    QTest::addColumn<bool>("resumed");

    const auto wait = PlayoutDecision::Wait;
    const auto play = PlayoutDecision::Play;
    const auto faster = PlayoutDecision::Faster;
    const auto slower = PlayoutDecision::Slower;
    const auto conceal = PlayoutDecision::Conceal;
    // Dry or not started: silence until it is as far behind as it keeps.
    QTest::newRow("waiting, less than a block in hand")
        << true << 5 << 200 << 0 << false << 0 << 1.0 << false << wait << false;
    QTest::newRow("waiting, not yet as far behind as kept")
        << true << 60 << 40 << 0 << false << 0 << 1.0 << false << wait << false;
    QTest::newRow("waiting, as far behind as kept")
        << true << 80 << 75 << 0 << false << 0 << 1.0 << false << play << true;
    QTest::newRow("waiting for bunches that recur")
        << true << 500 << 500 << 800 << true << 0 << 1.0 << false << wait << false;
    QTest::newRow("waiting for late pictures")
        << true << 300 << 300 << 0 << false << 400 << 1.0 << false << wait << false;
    QTest::newRow("back after a long gap, far behind")
        << true << 2000 << 2200 << 0 << false << 0 << 1.0 << false << faster << true;
    // Playing.
    QTest::newRow("at what it keeps") << false << 80 << 70 << 0 << false << 0 << 1.0 << false << play << false;
    QTest::newRow("more than it keeps") << false << 300 << 300 << 0 << false << 0 << 1.0 << false << faster << false;
    QTest::newRow("less than it keeps") << false << 80 << 45 << 0 << false << 0 << 1.0 << false << slower << false;
    // A sender whose clock runs slow: its sound seems to come ever later, so it stands as far behind as it keeps with
    // ever less in hand. It plays slower while the scaler still has what it needs.
    QTest::newRow("slow sender, in hand running low")
        << false << 55 << 90 << 0 << false << 0 << 1.0 << false << slower << false;
    QTest::newRow("short, too little in hand to slow")
        << false << 45 << 60 << 0 << false << 0 << 1.0 << false << play << false;
    QTest::newRow("far short, too little in hand to slow")
        << false << 30 << 20 << 0 << false << 0 << 1.0 << false << conceal << false;
    QTest::newRow("stretching what was left")
        << false << 30 << 20 << 0 << false << 0 << 1.0 << true << conceal << false;
    QTest::newRow("bunches that recur, short of their reserve")
        << false << 300 << 300 << 800 << true << 0 << 1.0 << false << slower << false;
    QTest::newRow("a moment's hold, short of it")
        << false << 200 << 200 << 300 << false << 0 << 1.0 << false << slower << false;
    QTest::newRow("late pictures, short of them")
        << false << 200 << 200 << 0 << false << 400 << 1.0 << false << slower << false;
    // Once scaling it goes on until well within the slack; at its own pace it starts only beyond it.
    QTest::newRow("slower, not yet well within the slack")
        << false << 90 << 63 << 0 << false << 0 << 0.97 << false << slower << false;
    QTest::newRow("at its own pace, within the slack")
        << false << 90 << 63 << 0 << false << 0 << 1.0 << false << play << false;
}

void TestPlayoutDecision::decides()
{
    QFETCH(bool, waiting);
    QFETCH(int, inHandMs);
    QFETCH(int, delayMs);
    QFETCH(int, arrivalsMs);
    QFETCH(bool, recurring);
    QFETCH(int, pictureLagMs);
    QFETCH(double, speed);
    QFETCH(bool, concealing);
    QFETCH(PlayoutDecision::Operation, expected);
    QFETCH(bool, resumed);
    // Each block weighed alone: the row's figures decide.
    PlayoutDecision unit(0);
    const PlayoutDecision::Situation row
        = situation(inHandMs, delayMs, arrivalsMs, recurring, pictureLagMs, speed, concealing);
    if (!waiting) {
        // Playing already: it came back with plenty in hand a moment before.
        PlayoutDecision::Situation before = row;
        before.nowUs -= before.blockUs;
        before.inHandUs = before.delayUs = 1000000;
        before.concealing = false;
        QVERIFY(unit.decide(before).resumed);
    }
    const PlayoutDecision::Decision decision = unit.decide(row);
    const QString report = QString("%1 at speed %2, keeps %3 ms")
                               .arg(name(decision.operation))
                               .arg(decision.speed)
                               .arg(unit.targetUs() / 1000);
    QVERIFY2(decision.operation == expected, qPrintable(report));
    QCOMPARE(decision.resumed, resumed);
    switch (decision.operation) {
    case PlayoutDecision::Faster:
        QVERIFY2(decision.speed > 1.0 && decision.speed <= PlayoutDecision::mostSpeed, qPrintable(report));
        break;
    case PlayoutDecision::Slower:
        QVERIFY2(decision.speed < 1.0 && decision.speed >= PlayoutDecision::leastSpeed, qPrintable(report));
        break;
    case PlayoutDecision::Play:
        QCOMPARE(decision.speed, 1.0);
        break;
    default:
        break;
    }
    // What comes back far behind is not all given back at speed: the stalest goes at the gap's edge.
    if (resumed && delayMs - unit.targetUs() / 1000 > PlayoutDecision::mostGivenBackUs / 1000)
        QVERIFY2(decision.staleUs > 0 && decision.staleUs < inHandMs * 1000, qPrintable(report));
    else
        QCOMPARE(decision.staleUs, int64_t(0));
}

void TestPlayoutDecision::keepsNoLessThanTheScalerNeeds()
{
    // However evenly its sound comes, what it keeps leaves the scaler enough in hand to play slower.
    PlayoutDecision unit(0);
    PlayoutDecision::Situation s = situation(1000, 1000, 0, false, 0, 1.0, false);
    for (int block = 0; block < 6000; ++block) {
        s.nowUs += s.blockUs;
        unit.decide(s);
    }
    QVERIFY2(unit.targetUs() >= PlayoutDecision::scalerNeedUs + s.blockUs + PlayoutDecision::scaleMarginUs,
        qPrintable(QString::number(unit.targetUs())));
    QVERIFY(PlayoutDecision::leastInHandUs - PlayoutDecision::slackUs
        >= PlayoutDecision::scalerNeedUs + s.blockUs + PlayoutDecision::scaleMarginUs);
}

void TestPlayoutDecision::comesBackFromADrySpell_data()
{
    QTest::addColumn<int>("dryMs");
    QTest::addColumn<int>("inHandMs");
    QTest::addColumn<bool>("plays");
    // A gap no longer than what it keeps (a bunch): it waits until it is as far behind as it keeps, so that the next
    // one is bridged.
    QTest::newRow("a bunch's gap") << 50 << 100 << false;
    // Longer (a stall, a reconnect): what it missed is gone; it plays once the scaler has what it needs.
    QTest::newRow("a stall") << 500 << 100 << true;
    QTest::newRow("a stall, too little for the scaler") << 500 << 40 << false;
}

void TestPlayoutDecision::comesBackFromADrySpell()
{
    QFETCH(int, dryMs);
    QFETCH(int, inHandMs);
    QFETCH(bool, plays);
    PlayoutDecision unit(0);
    // Sound in hand, but it stands no further behind its arrivals than what came since.
    PlayoutDecision::Situation s = situation(inHandMs, inHandMs / 2, 0, false, 0, 1.0, false);
    s.dryUs = dryMs * 1000;
    const PlayoutDecision::Decision decision = unit.decide(s);
    QCOMPARE(decision.operation != PlayoutDecision::Wait, plays);
    QCOMPARE(decision.resumed, plays);
    if (plays) // and it builds its reserve back
        QCOMPARE(decision.operation, PlayoutDecision::Slower);
}

void TestPlayoutDecision::keepsWhatAStallTook_data()
{
    QTest::addColumn<QList<int>>("waitsAtS");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("atS");
    QTest::addColumn<bool>("reconnected");
    QTest::addColumn<bool>("kept");
    // A sender that stopped for a second tends to stop again: from its first stall on, that much is kept.
    QTest::newRow("a stall, just after") << QList<int> { 0 } << 1000 << 1 << false << true;
    QTest::newRow("a stall, a while after") << QList<int> { 0 } << 1000 << 29 << false << true;
    QTest::newRow("a stall, long gone") << QList<int> { 0 } << 1000 << 40 << false << false;
    QTest::newRow("stalls that go on") << QList<int> { 0, 12, 24, 36, 48 } << 1000 << 70 << false << true;
    // Connecting again takes another while each time: a quarter more is kept for it.
    QTest::newRow("a reconnect's stall") << QList<int> { 0 } << 1600 << 10 << true << true;
    // A moment's hiccup (a segment waiting for its retransmission) is given back as before.
    QTest::newRow("a moment's hiccup") << QList<int> { 0 } << 300 << 5 << false << false;
    // A sender gone for longer has stopped, not stalled: nobody waits that long for every word.
    QTest::newRow("a sender gone a while") << QList<int> { 0 } << 5000 << 5 << false << false;
}

void TestPlayoutDecision::keepsWhatAStallTook()
{
    QFETCH(QList<int>, waitsAtS);
    QFETCH(int, waitMs);
    QFETCH(int, atS);
    QFETCH(bool, reconnected);
    QFETCH(bool, kept);
    PlayoutDecision unit(0);
    // Steady sound, as far behind as kept: it plays as it comes but for the waits.
    PlayoutDecision::Situation s = situation(80, 70, 0, false, 0, 1.0, false);
    const int64_t startUs = s.nowUs;
    for (int64_t at = 0; at <= int64_t(atS) * 1000000; at += s.blockUs) {
        s.nowUs = startUs + at;
        s.waitUs = 0;
        s.reconnected = false;
        for (int wait : waitsAtS) {
            if (at == int64_t(wait) * 1000000) {
                s.waitUs = waitMs * 1000;
                s.reconnected = reconnected;
            }
        }
        unit.decide(s);
    }
    const QString report = QString("keeps %1 ms").arg(unit.targetUs() / 1000);
    // The stall (and what connecting again took), a margin and a sixteenth more.
    const int64_t reserveUs = int64_t(reconnected ? waitMs * 5 / 4 : waitMs) * 1000;
    if (kept)
        QVERIFY2(unit.targetUs() >= reserveUs && unit.targetUs() <= reserveUs * 17 / 16 + 30000, qPrintable(report));
    else
        QVERIFY2(unit.targetUs() < 200000, qPrintable(report));
}

void TestPlayoutDecision::comesBackWhileKeepingAStall_data()
{
    QTest::addColumn<int>("dryMs");
    QTest::addColumn<int>("inHandMs");
    // The next stall outlasts what it had in hand (the reconnect lost what the link held): what it missed is gone.
    QTest::newRow("a later stall") << 300 << 100;
    // It ran dry for a moment (a busy machine held its decoder up) before it had built the reserve.
    QTest::newRow("a moment, the reserve not yet built") << 20 << 90;
}

void TestPlayoutDecision::comesBackWhileKeepingAStall()
{
    QFETCH(int, dryMs);
    QFETCH(int, inHandMs);
    // It keeps a stall's reserve. Coming back, it plays once the scaler has what it needs and it is as far behind as
    // its arrivals ask, and builds the reserve by playing slower: waiting for the whole reserve would make a stall's
    // hole of any gap.
    PlayoutDecision unit(0);
    PlayoutDecision::Situation s = situation(80, 70, 0, false, 0, 1.0, false);
    s.waitUs = 1000000;
    unit.decide(s);
    s.waitUs = 0;
    s.nowUs += s.blockUs;
    unit.decide(s);
    QVERIFY2(unit.targetUs() >= 1000000, qPrintable(QString::number(unit.targetUs())));
    unit.ranDry();
    s.nowUs += dryMs * 1000;
    s.dryUs = dryMs * 1000;
    s.inHandUs = s.delayUs = inHandMs * 1000;
    const PlayoutDecision::Decision decision = unit.decide(s);
    QVERIFY(decision.resumed);
    QCOMPARE(decision.operation, PlayoutDecision::Slower);
}

QTEST_GUILESS_MAIN(TestPlayoutDecision)
#include "tst_playoutdecision.moc"
