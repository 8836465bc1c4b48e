// The playout's rules without a sample: its decision, its delay manager and how it measures a wait, each driven on a
// made-up clock, one row per rule.
#include "vrek/media/audio/arrivaljitter.h"
#include "vrek/media/audio/playoutdecision.h"
#include "vrek/media/audio/playouttimeline.h"

#include <QtTest>

#include <algorithm>
#include <deque>
#include <vector>

Q_DECLARE_METATYPE(PlayoutDecision::Operation)

namespace {
constexpr int64_t blockUs = 10000;
// Back from a sender that stopped, the sound is heard no later than this beyond what is kept.
constexpr int64_t quarterSecondUs = 250000;

PlayoutDecision::Situation situation(int inHandMs, int delayMs, int arrivalsMs, bool recurring, int pictureLagMs)
{
    PlayoutDecision::Situation s;
    s.nowUs = 1000000;
    s.blockUs = blockUs;
    s.started = true;
    s.inHandUs = inHandMs * 1000;
    s.delayUs = delayMs * 1000;
    s.arrivalsUs = arrivalsMs * 1000;
    s.recurring = recurring;
    s.pictureLagUs = pictureLagMs * 1000;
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
    case PlayoutDecision::Merge:
        return "merge";
    }
    return "?";
}

// What the delay manager is told over a made-up clock, a block at a time, by a script of tokens KINDVALUE@MS: from
// MS on, the arrivals are VALUE late, once (a) or in bunches that recur (b); the pictures come VALUE later (p); at MS
// the sound came again after a wait of VALUE (w), or of VALUE with a reconnect in it (W); and at MS what is kept
// lies within LOW..HIGH (t LOW..HIGH@MS). With holds in it (hVALUE@MS: from MS nothing comes for VALUE, then all of
// it at once), how late the sound comes is what an ArrivalJitter makes of the sender's 20 ms frames instead.
struct TargetScript
{
    struct Step
    {
        int64_t atUs;
        QChar kind;
        int64_t valueUs;
        int64_t highUs;
    };

    explicit TargetScript(const QString &text)
    {
        for (const QString &token : text.split(' ', Qt::SkipEmptyParts)) {
            const QStringList parts = token.mid(1).split('@');
            const QStringList values = parts.value(0).split("..");
            steps.push_back(
                { parts.value(1).toLongLong() * 1000, token.at(0), int64_t(values.value(0).toDouble() * 1000),
                    int64_t(values.value(values.size() - 1).toDouble() * 1000) });
        }
        std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.atUs < b.atUs; });
    }

    // Empty when every check held, else what it found.
    QString run() const
    {
        constexpr int64_t frameUs = 20000;
        const bool fromArrivals
            = std::any_of(steps.begin(), steps.end(), [](const Step &step) { return step.kind == 'h'; });
        PlayoutTarget target(PlayoutDecision::floorUs(blockUs));
        ArrivalJitter jitter;
        int64_t sentUs = 0;
        int64_t heldUntilUs = 0;
        int64_t arrivalsUs = 0;
        bool recurring = false;
        int64_t pictureLagUs = 0;
        QStringList found;
        size_t next = 0;
        bool failed = false;
        for (int64_t nowUs = 0; next < steps.size(); nowUs += blockUs) {
            for (; next < steps.size() && steps[next].atUs <= nowUs; ++next) {
                const Step &step = steps[next];
                if (step.kind == 'a' || step.kind == 'b') {
                    arrivalsUs = step.valueUs;
                    recurring = step.kind == 'b';
                } else if (step.kind == 'p') {
                    pictureLagUs = step.valueUs;
                } else if (step.kind == 'w' || step.kind == 'W') {
                    target.waited(nowUs, step.valueUs, step.kind == 'W');
                } else if (step.kind == 'h') {
                    heldUntilUs = nowUs + step.valueUs;
                } else if (step.kind == 't') {
                    const bool held = target.targetUs() >= step.valueUs && target.targetUs() <= step.highUs;
                    failed = failed || !held;
                    found << QString("%1 ms at %2 s%3")
                                 .arg(double(target.targetUs()) / 1000, 0, 'f', 1)
                                 .arg(double(nowUs) / 1000000)
                                 .arg(held ? "" : " (out of bounds)");
                }
            }
            if (fromArrivals) {
                for (; nowUs >= heldUntilUs && sentUs + frameUs <= nowUs; sentUs += frameUs)
                    jitter.arrived(nowUs, sentUs);
                arrivalsUs = jitter.neededUs(&recurring);
            }
            target.update(nowUs, arrivalsUs, recurring, pictureLagUs);
        }
        return failed ? "keeps " + found.join(", ") : QString();
    }

    std::vector<Step> steps;
};

// A source as the playout would figure it, on a made-up clock: the sender makes its sound evenly (at its own rate),
// the link brings it as the scenario says, and every block the decision is asked and its operation applied to what
// is in hand, as the playout would carry it out, without a sample. Stamps and times in microseconds.
struct FakeSource
{
    PlayoutDecision decision;
    int64_t nowUs = 0;
    // The clock's time per block the device takes: more than a block when the device takes its sound slower.
    int64_t tickUs = blockUs;
    // The sender's sound per block of the clock (1: in step).
    double senderRate = 1.0;
    double madeUs = 0;
    // The stamp after the newest sound that came, of the sound that plays next, and what a stretch still plays.
    int64_t newestUs = 0;
    int64_t playingUs = 0;
    int64_t stretchUs = 0;
    // How each arrival stood (clock less stamp) over the last minute, the earliest first, as ArrivalJitter keeps it.
    std::deque<std::pair<int64_t, int64_t>> stands;
    int64_t earliestUs = 0;
    // How late the arrivals say the sound comes, as ArrivalJitter would.
    int64_t arrivalsUs = 0;
    bool recurring = false;
    // How much later than its sound its pictures come, as the pull measures it.
    int64_t pictureLagUs = 0;
    PlayoutTimeline::Wait wait;
    int64_t lastArrivalUs = -1;
    // What happened, block by block.
    int shortBlocks = 0;
    int concealed = 0;
    int64_t droppedUs = 0;
    double slowest = 1.0;
    double fastest = 1.0;
    int64_t mostInHandUs = 0;

    FakeSource()
        : decision(0, blockUs)
    { }

    int64_t inHandUs() const { return newestUs - playingUs; }
    int64_t delayUs() const { return nowUs - playingUs - earliestUs; }

    // The sound made up to now arrives (the link brings everything it held), decoded a frame at a time.
    void bring()
    {
        const int64_t made = int64_t(madeUs);
        if (made <= newestUs)
            return;
        if (lastArrivalUs >= 0)
            wait.waitUs = std::max(wait.waitUs, nowUs - lastArrivalUs - blockUs);
        lastArrivalUs = nowUs;
        for (; newestUs < made; newestUs = std::min(made, newestUs + frameUs)) {
            const int64_t stand = nowUs - newestUs;
            while (!stands.empty() && stands.back().second >= stand)
                stands.pop_back();
            stands.emplace_back(nowUs, stand);
        }
        while (nowUs - stands.front().first > 60000000)
            stands.pop_front();
        earliestUs = stands.front().second;
    }
    static constexpr int64_t frameUs = 20000;
    // One block of the output.
    void block()
    {
        PlayoutDecision::Situation s;
        s.nowUs = nowUs;
        s.blockUs = blockUs;
        s.started = newestUs > 0;
        s.inHandUs = inHandUs();
        s.delayUs = s.started ? delayUs() : 0;
        s.arrivalsUs = arrivalsUs;
        s.recurring = recurring;
        s.pictureLagUs = pictureLagUs;
        s.waitUs = wait.waitUs;
        s.reconnected = wait.reconnected;
        s.stretchUs = stretchUs;
        wait = PlayoutTimeline::Wait();
        const PlayoutDecision::Decision d = decision.decide(s);
        const int64_t stale = std::min(d.staleUs, inHandUs());
        playingUs += stale;
        droppedUs += stale;
        int64_t givenUs = 0;
        const int64_t startUs = playingUs;
        switch (d.operation) {
        case PlayoutDecision::Wait:
            break;
        case PlayoutDecision::Conceal:
            if (stretchUs == 0) {
                // All in hand, played at half speed.
                stretchUs = 2 * inHandUs();
                playingUs = newestUs;
                ++concealed;
            }
            givenUs = std::min(stretchUs, blockUs);
            stretchUs -= givenUs;
            break;
        case PlayoutDecision::Merge: {
            givenUs = stretchUs;
            stretchUs = 0;
            const int64_t taken = std::min(inHandUs(), int64_t((blockUs - givenUs) * d.speed));
            playingUs += taken;
            givenUs += int64_t(taken / d.speed);
            break;
        }
        default: {
            const int64_t taken = std::min(inHandUs(), int64_t(blockUs * d.speed));
            playingUs += taken;
            givenUs = int64_t(taken / d.speed);
            slowest = std::min(slowest, d.speed);
            fastest = std::max(fastest, d.speed);
        }
        }
        // (A microsecond short is the rounding of the speed's.)
        if (givenUs + 1 < blockUs) {
            decision.ranDry(nowUs);
            stretchUs = 0;
            if (s.started)
                ++shortBlocks;
        }
        mostInHandUs = std::max(mostInHandUs, inHandUs());
        if (firstPlayedUs < 0 && givenUs > 0 && startUs >= watchFromUs) {
            firstPlayedUs = startUs;
            newestAtFirstUs = newestUs;
        }
        nowUs += tickUs;
        madeUs += tickUs * senderRate;
    }
    // The sound comes as it is made, for ms of the clock.
    void steadily(int ms)
    {
        for (const int64_t end = nowUs + ms * 1000; nowUs < end;) {
            bring();
            block();
        }
    }
    // Nothing comes for ms (the sender stopped, or the link held it), then all that was made meanwhile at once.
    void hold(int ms)
    {
        for (const int64_t end = nowUs + ms * 1000; nowUs < end;)
            block();
        bring();
    }
    // Nothing comes for ms, and what was made meanwhile is lost: the pull connected again, which took reconnectMs
    // of it. The sound then goes on from where it left off (its time line continued), as late as before.
    void lost(int ms, int reconnectMs)
    {
        for (const int64_t end = nowUs + ms * 1000; nowUs < end;)
            block();
        const int64_t gone = int64_t(madeUs) - newestUs;
        madeUs -= double(gone);
        for (auto &stand : stands)
            stand.second += gone;
        earliestUs += gone;
        wait.waitUs = std::max(wait.waitUs, nowUs - lastArrivalUs - blockUs - reconnectMs * 1000);
        wait.reconnected = true;
        lastArrivalUs = -1;
    }
    // The sender stopped for stallMs; the pull connected again (reconnectMs of it) and lost nothing: what the sender
    // made meanwhile then comes in pieces pieces, everyMs apart, oldest first. Its time line is continued from where it
    // left off, as after any reconnect, so the first piece stands as late as the sound before the break.
    void burstAfterReconnect(int stallMs, int reconnectMs, int pieces, int everyMs)
    {
        for (const int64_t end = nowUs + stallMs * 1000; nowUs < end;)
            block();
        const int64_t backlog = int64_t(madeUs) - newestUs;
        for (auto &stand : stands)
            stand.second += nowUs - lastArrivalUs - blockUs;
        earliestUs = stands.front().second;
        wait.waitUs = nowUs - lastArrivalUs - blockUs - reconnectMs * 1000;
        wait.reconnected = true;
        lastArrivalUs = -1;
        const int64_t from = newestUs;
        watchFromUs = from;
        for (int piece = 1; piece <= pieces; ++piece) {
            madeUs = double(from + backlog * piece / pieces);
            bring();
            for (int at = 0; at < everyMs; at += blockUs / 1000)
                block();
        }
        // The sender goes on making its sound in step with the clock.
        madeUs = double(newestUs + nowUs - lastArrivalUs);
    }
    // From where on the sender's clock the first sound played is looked for; where it was, and the newest that had
    // come by then (-1: none yet).
    int64_t watchFromUs = INT64_MAX;
    int64_t firstPlayedUs = -1;
    int64_t newestAtFirstUs = -1;

    QString report() const
    {
        return QString("short %1 blocks, %2 stretches, dropped %3 ms; speeds %4 to %5; keeps %6 ms; in hand %7 ms "
                       "(most %8), %9 ms behind")
            .arg(shortBlocks)
            .arg(concealed)
            .arg(double(droppedUs) / 1000)
            .arg(slowest)
            .arg(fastest)
            .arg(double(decision.targetUs()) / 1000)
            .arg(double(inHandUs()) / 1000)
            .arg(double(mostInHandUs) / 1000)
            .arg(double(delayUs()) / 1000);
    }
};
} // namespace

class TestPlayoutDecision : public QObject
{
    Q_OBJECT
private slots:
    void decides_data();
    void decides();
    void targetKeeps_data();
    void targetKeeps();
    void sourceIsPlayed_data();
    void sourceIsPlayed();
    void waitLeavesOutTheReconnect_data();
    void waitLeavesOutTheReconnect();
};

void TestPlayoutDecision::decides_data()
{
    // What comes before the row: nothing (it waits for its first sound), a block of plenty (it plays), or a block
    // that set it playing slower or stretching what was left.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("inHandMs");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("arrivalsMs");
    QTest::addColumn<bool>("recurring");
    QTest::addColumn<int>("pictureLagMs");
    QTest::addColumn<int>("stretchMs");
    QTest::addColumn<PlayoutDecision::Operation>("expected");
    QTest::addColumn<bool>("resumed");

    const auto wait = PlayoutDecision::Wait;
    const auto play = PlayoutDecision::Play;
    const auto faster = PlayoutDecision::Faster;
    const auto slower = PlayoutDecision::Slower;
    const auto conceal = PlayoutDecision::Conceal;
    const auto merge = PlayoutDecision::Merge;
    // Dry or not started: silence until it is as far behind as it keeps.
    QTest::newRow("waiting, less than a block in hand") << "" << 5 << 200 << 0 << false << 0 << 0 << wait << false;
    QTest::newRow("waiting, not yet as far behind as kept") << "" << 60 << 40 << 0 << false << 0 << 0 << wait << false;
    QTest::newRow("waiting, as far behind as kept") << "" << 80 << 75 << 0 << false << 0 << 0 << play << true;
    QTest::newRow("waiting for bunches that recur") << "" << 500 << 500 << 800 << true << 0 << 0 << wait << false;
    QTest::newRow("waiting for late pictures") << "" << 300 << 300 << 0 << false << 400 << 0 << wait << false;
    QTest::newRow("back far behind, not from a stall") << "" << 2000 << 2200 << 0 << false << 0 << 0 << faster << true;
    // Playing.
    QTest::newRow("at what it keeps") << "plenty" << 80 << 70 << 0 << false << 0 << 0 << play << false;
    QTest::newRow("more than it keeps") << "plenty" << 300 << 300 << 0 << false << 0 << 0 << faster << false;
    QTest::newRow("less than it keeps") << "plenty" << 80 << 45 << 0 << false << 0 << 0 << slower << false;
    // A sender whose clock runs slow: its sound seems to come ever later, so it stands as far behind as it keeps with
    // ever less in hand. It plays slower while the time-scaler still has what it needs.
    QTest::newRow("slow sender, in hand running low")
        << "plenty" << 55 << 90 << 0 << false << 0 << 0 << slower << false;
    QTest::newRow("short, too little in hand to slow") << "plenty" << 45 << 60 << 0 << false << 0 << 0 << play << false;
    // What is in hand would not last the block and a little: it is stretched now (the only place that says so).
    QTest::newRow("in hand less than a block and a little")
        << "plenty" << 15 << 300 << 0 << false << 0 << 0 << conceal << false;
    QTest::newRow("far short, too little in hand to slow")
        << "plenty" << 30 << 20 << 0 << false << 0 << 0 << conceal << false;
    QTest::newRow("bunches that recur, short of their reserve")
        << "plenty" << 300 << 300 << 800 << true << 0 << 0 << slower << false;
    QTest::newRow("a moment's hold, short of it")
        << "plenty" << 200 << 200 << 300 << false << 0 << 0 << slower << false;
    QTest::newRow("late pictures, short of them")
        << "plenty" << 200 << 200 << 0 << false << 400 << 0 << slower << false;
    // Once scaling it goes on until well within the slack; at its own pace it starts only beyond it.
    QTest::newRow("slower, not yet well within the slack")
        << "slower" << 90 << 63 << 0 << false << 0 << 0 << slower << false;
    QTest::newRow("at its own pace, within the slack") << "plenty" << 90 << 63 << 0 << false << 0 << 0 << play << false;
    // Stretching what was left: it goes on while the stretch lasts the block; fresh sound takes over where it ends.
    QTest::newRow("stretching, the stretch lasts")
        << "stretch" << 200 << 200 << 0 << false << 0 << 30 << conceal << false;
    QTest::newRow("stretching, it ends and fresh sound came")
        << "stretch" << 80 << 70 << 0 << false << 0 << 5 << merge << false;
    QTest::newRow("stretching, it ends, too little came")
        << "stretch" << 8 << 70 << 0 << false << 0 << 5 << conceal << false;
}

void TestPlayoutDecision::decides()
{
    QFETCH(QString, before);
    QFETCH(int, inHandMs);
    QFETCH(int, delayMs);
    QFETCH(int, arrivalsMs);
    QFETCH(bool, recurring);
    QFETCH(int, pictureLagMs);
    QFETCH(int, stretchMs);
    QFETCH(PlayoutDecision::Operation, expected);
    QFETCH(bool, resumed);
    // Each block weighed alone: the row's figures decide.
    PlayoutDecision unit(0, blockUs);
    PlayoutDecision::Situation row = situation(inHandMs, delayMs, arrivalsMs, recurring, pictureLagMs);
    row.stretchUs = stretchMs * 1000;
    if (!before.isEmpty()) {
        // Playing already: it came back with plenty in hand a moment before, then played at its own pace ...
        PlayoutDecision::Situation earlier = row;
        earlier.stretchUs = 0;
        earlier.nowUs = row.nowUs - 3 * blockUs;
        earlier.inHandUs = earlier.delayUs = 1000000;
        QVERIFY(unit.decide(earlier).resumed);
        earlier.nowUs += blockUs;
        earlier.inHandUs = earlier.delayUs = unit.targetUs();
        QCOMPARE(unit.decide(earlier).operation, PlayoutDecision::Play);
        // ... and the block before set it playing slower, or left it too little to last (the stretch now plays).
        earlier.nowUs += blockUs;
        if (before == "slower") {
            earlier.inHandUs = 90000;
            earlier.delayUs = 40000;
            QCOMPARE(unit.decide(earlier).operation, PlayoutDecision::Slower);
        } else if (before == "stretch") {
            earlier.inHandUs = 15000;
            QCOMPARE(unit.decide(earlier).operation, PlayoutDecision::Conceal);
        }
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
    // Nothing is too late to be worth hearing but after a sender that stopped (the sourceIsPlayed rows).
    QCOMPARE(decision.staleUs, int64_t(0));
}

void TestPlayoutDecision::targetKeeps_data()
{
    QTest::addColumn<QString>("script");
    // The floor: what the time-scaler needs in hand to play slower, a block, a margin and the slack either side.
    QTest::newRow("evenly, its floor") << "a0@0 t70.7..70.8@1000";
    // How late the sound comes, a margin and a sixteenth more; the pictures' lag and a margin; at most the most.
    QTest::newRow("late arrivals") << "a800@0 t869..871@10";
    QTest::newRow("late pictures") << "p400@0 t419..421@10";
    QTest::newRow("no more than its most") << "a9000@0 t6000..6000@10";
    // A one-off lateness goes back as soon as the arrivals forget it, a quarter a window.
    QTest::newRow("a one-off lateness") << "a800@0 a0@10 t70.7..100@15000";
    // Bunches that recur: their reserve is held for 30 s after the last bunch at least half as late ...
    QTest::newRow("bunches, held") << "b800@0 a0@10 t869..871@29900";
    QTest::newRow("bunches, renewed by one half as late") << "b800@0 a0@10 b400@20000 a0@20010 t869..871@45000";
    QTest::newRow("bunches, not renewed by a lesser one") << "b800@0 a0@10 b300@20000 a0@20010 t0..400@40000";
    // ... then given back a quarter a window, what is kept falling a quarter of what it is above it a window.
    QTest::newRow("bunches, given back after their hold")
        << "b800@0 a0@10 t816..818@30700 t736..738@31200 t70.7..71@60000";
    // A wait longer than a moment (300 ms) and the margin is a stall: that much is kept from the first on, a margin and
    // a sixteenth more, or a quarter more when the pull connected again in it (for its next reconnect), and no more.
    QTest::newRow("a stall") << "w1000@0 t1082..1083@20000";
    QTest::newRow("a stall with a reconnect") << "W1000@0 t1250..1250@20000";
    QTest::newRow("a stall just over a moment") << "w350@0 t390..392@20000";
    QTest::newRow("a stall in the band below half a second") << "w450@0 t497..499@20000";
    QTest::newRow("a moment's hiccup is not kept") << "w300@0 t70.7..71@1000";
    QTest::newRow("a moment and the margin, measured on a busy machine") << "w320@0 t70.7..71@1000";
    QTest::newRow("a sender gone a while is not kept") << "w2500@0 t70.7..71@1000";
    QTest::newRow("a stall of the longest kept") << "w1550@0 t1666..1668@20000";
    QTest::newRow("a sender gone longer than a stall") << "w1700@0 t70.7..71@1000";
    // A stall's reserve is held 30 s past the last stall whose reserve is at least half of it, then given back.
    QTest::newRow("a stall, held") << "w1000@0 t1082..1083@29900";
    QTest::newRow("a stall, given back") << "w1000@0 t1010..1018@30700 t70.7..71@60000";
    QTest::newRow("a stall, renewed by one half as long") << "w1000@0 w600@20000 t1082..1083@49000";
    QTest::newRow("a stall, not renewed by a shorter one") << "w1000@0 w400@20000 t0..700@40000";
    // A moment's hold, as the arrivals weigh it: bridged from its end on for a while, a margin and a sixteenth more ...
    QTest::newRow("a moment's hold, steady before") << "t70.7..70.8@5000 h300@5000 t338..340@5600 t338..340@7200";
    // ... and given back within 10 s, to within two blocks of what was kept before.
    QTest::newRow("a moment's hold, given back within 10 s") << "h300@5000 t70.7..90.7@15000";
}

void TestPlayoutDecision::targetKeeps()
{
    QFETCH(QString, script);
    const QString failure = TargetScript(script).run();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestPlayoutDecision::sourceIsPlayed_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("a device slower than the clock") << "slowdevice";
    QTest::newRow("stalls in the band") << "band";
    QTest::newRow("a moment's hiccup") << "hiccup";
    QTest::newRow("stalls with a reconnect") << "reconnect";
    QTest::newRow("a stall kept whole") << "kept";
    QTest::newRow("a sender gone a while") << "gone";
    QTest::newRow("a sender gone a while, reconnected") << "goneReconnected";
    QTest::newRow("a sender gone a while, then a little surplus") << "goneThenSurplus";
    QTest::newRow("a sender gone a while, its pictures' backlog behind its sound's") << "gonePicturesBehind";
    QTest::newRow("a sender gone a while, its burst at once") << "burstAtOnce";
    QTest::newRow("a sender gone a while, its burst over a while") << "burstOverAWhile";
    QTest::newRow("a stall with a long reconnect, its sound back within the staleness age") << "stallBackWithin";
    QTest::newRow("a stall with a longer reconnect, its sound back beyond it") << "stallBackBeyond";
    QTest::newRow("two holds with a trickle of sound between, no reconnect") << "holdsBackBeyond";
}

void TestPlayoutDecision::sourceIsPlayed()
{
    QFETCH(QString, scenario);
    FakeSource source;
    source.steadily(3000);
    const int shortBefore = source.shortBlocks;
    const auto verify
        = [&](bool held, const char *what) { return held ? QString() : QString("%1: %2").arg(what, source.report()); };
    QString failure;
    if (scenario == "slowdevice") {
        // A device that takes a tenth less than the clock: it plays that much faster, holding no more than it keeps.
        source.tickUs = 11000;
        source.steadily(30000);
        const int64_t surplusUs = source.inHandUs() - source.decision.targetUs();
        failure = verify(std::abs(surplusUs) <= 2 * PlayoutDecision::slackUs && source.shortBlocks == shortBefore,
            "holds what it keeps");
    } else if (scenario == "band") {
        // Stalls longer than a moment and shorter than half a second: the first is heard, the later ones not.
        source.hold(450);
        source.steadily(8000);
        const int afterFirst = source.shortBlocks;
        source.hold(450);
        source.steadily(8000);
        failure = verify(afterFirst > shortBefore && source.shortBlocks == afterFirst, "later stalls bridged");
    } else if (scenario == "hiccup") {
        // A moment's hiccup (a segment waiting for its retransmission) is one gap, given back within seconds.
        source.hold(250);
        source.steadily(10000);
        failure = verify(
            source.shortBlocks > shortBefore && source.decision.targetUs() <= 80000 && source.inHandUs() <= 100000,
            "given back");
    } else if (scenario == "reconnect") {
        // A 1 s stall whose pull took 300 ms to connect again: a quarter more than the stall is kept, not the
        // reconnect and a quarter more; the next such stall is bridged.
        source.lost(1300, 300);
        source.steadily(12000);
        const int afterFirst = source.shortBlocks;
        const int64_t kept = source.decision.targetUs();
        source.lost(1200, 200);
        source.steadily(3000);
        failure
            = verify(kept >= 1200000 && kept <= 1250000 && source.shortBlocks == afterFirst && source.droppedUs == 0,
                "a quarter more kept, the next bridged");
    } else if (scenario == "kept") {
        // A stall short enough to keep: what came back with it is the reserve, none of it dropped.
        source.hold(1500);
        source.steadily(5000);
        failure = verify(source.droppedUs == 0 && source.inHandUs() >= 1500000, "kept whole");
    } else if (scenario == "gone" || scenario == "goneReconnected") {
        // Gone for longer than any stall kept: back at once within half a second of the live edge, caught up at its
        // fastest, and nothing kept for it.
        if (scenario == "gone")
            source.hold(2500);
        else
            source.lost(2800, 300);
        source.bring();
        // It waits a moment for what may still come, then plays.
        for (int at = 0; at < 40 && source.decision.state() == PlayoutDecision::Filling; ++at) {
            source.bring();
            source.block();
        }
        const int64_t backUs = source.delayUs() - source.decision.targetUs();
        const int64_t droppedAtOnce = source.droppedUs;
        source.steadily(3000);
        const int64_t laterUs = source.delayUs() - source.decision.targetUs();
        // What came back late was dropped, and the rest caught up at the fastest; or it was lost reconnecting.
        const bool caughtUp = scenario == "gone"
            ? droppedAtOnce > 1500000 && source.fastest == PlayoutDecision::mostSpeed
            : source.droppedUs == 0;
        // Dropped back to a quarter second beyond what it keeps, within a frame, and no further: the rest is caught
        // up. (Reconnecting lost what the sender made meanwhile: nothing was that late.)
        const bool quarter = scenario == "gone" ? backUs >= quarterSecondUs - FakeSource::frameUs : true;
        failure = verify(backUs <= quarterSecondUs && quarter && laterUs <= PlayoutDecision::slackUs
                && source.decision.targetUs() < 100000 && caughtUp,
            QString("within %1 ms of what it keeps at once, %2 ms 3 s later")
                .arg(backUs / 1000)
                .arg(laterUs / 1000)
                .toUtf8()
                .constData());
    }
    if (scenario == "gonePicturesBehind") {
        // Back from a sender that stopped, its encoder catches its pictures up slower than its sound: for a moment
        // the pictures seem to come two seconds after their sound. That is the backlog's, not the stream's: the
        // sound is still caught up to where it keeps, and nothing is kept for it.
        source.lost(2800, 300);
        source.pictureLagUs = 2000000;
        source.steadily(1000);
        source.pictureLagUs = 0;
        const int64_t keptUs = source.decision.targetUs();
        source.steadily(2000);
        const int64_t laterUs = source.delayUs() - source.decision.targetUs();
        failure = verify(keptUs < 2 * PlayoutDecision::floorUs(blockUs) && laterUs <= PlayoutDecision::slackUs
                && source.decision.targetUs() < 100000,
            QString("kept %1 ms as the pictures caught up").arg(keptUs / 1000).toUtf8().constData());
    }
    if (scenario == "goneThenSurplus") {
        // Caught up after a sender that stopped, it plays as ever: a little surplus later (the sender's sound comes
        // a tenth quicker for half a second) is given back gently, not at its fastest.
        source.hold(2500);
        source.steadily(5000);
        source.fastest = 1.0;
        source.senderRate = 1.1;
        source.steadily(500);
        source.senderRate = 1.0;
        source.steadily(5000);
        const int64_t surplusUs = source.delayUs() - source.decision.targetUs();
        failure = verify(source.fastest > 1.0 && source.fastest < PlayoutDecision::mostSpeed
                && std::abs(surplusUs) <= PlayoutDecision::slackUs,
            "given back gently");
    }
    if (scenario == "burstAtOnce" || scenario == "burstOverAWhile") {
        // Back after the pull connected again, what the sender made while it stalled comes in a burst, as late as the
        // sound before the break at first and earlier and earlier after: the oldest of it is not what is heard
        // first (it waits a moment for the burst), and what is too late goes however it comes in.
        const int64_t stallStampUs = source.newestUs;
        // At once: a tenth of a second each block, all of it in within a moment; over a while: longer than that.
        if (scenario == "burstAtOnce")
            source.burstAfterReconnect(2800, 200, 28, 10);
        else
            source.burstAfterReconnect(2800, 200, 8, 60);
        const int64_t newestUs = source.newestUs;
        const int64_t heardFirstFromUs = scenario == "burstAtOnce" ? newestUs : source.newestAtFirstUs;
        source.steadily(2000);
        const int64_t laterUs = source.delayUs() - source.decision.targetUs();
        // What is heard first stands a quarter second beyond what is kept behind the newest (within a frame, and a
        // frame more below, where the burst's last piece came as it played): no later, and no sooner (what was not
        // that stale is caught up, not dropped).
        const int64_t firstBehindUs = heardFirstFromUs - source.firstPlayedUs - source.decision.targetUs();
        failure = verify(source.firstPlayedUs >= 0 && firstBehindUs <= quarterSecondUs + FakeSource::frameUs
                && firstBehindUs >= quarterSecondUs - 2 * FakeSource::frameUs && source.droppedUs >= (newestUs - stallStampUs) / 2 && laterUs <= PlayoutDecision::slackUs,
            QString("first played %1 ms beyond what it keeps behind the newest that had come, %2 ms behind 2 s later")
                .arg(firstBehindUs / 1000)
                .arg(laterUs / 1000)
                .toUtf8()
                .constData());
    }
    if (scenario == "stallBackWithin" || scenario == "stallBackBeyond") {
        // The sender stalled; the pull connected again in the stall and lost nothing, so what the sender made while
        // the pull connected comes back as well, though the wait leaves that time out: 1.9 s of which 0.7 s
        // reconnecting, or 2.5 s of which 1.15 s (a wait of 1.2 s or 1.35 s, both stalls kept). The stall's reserve is
        // kept either way (the wait and a quarter). Back no later than the reserve and the staleness age, it is all
        // heard, and what it holds beyond the reserve is given back gently; further back, the stalest is dropped as
        // it comes, as a gone sender's is, so that once the burst is in it stands within a quarter second beyond the
        // reserve (well within half a second of the live edge), and the rest is caught up at the fastest.
        const bool beyond = scenario == "stallBackBeyond";
        const int stallMs = beyond ? 2500 : 1900;
        const int reconnectMs = beyond ? 1150 : 700;
        source.burstAfterReconnect(stallMs, reconnectMs, 10, 30);
        const int64_t reserveUs = PlayoutTarget::stallReserveUs(int64_t(stallMs - reconnectMs) * 1000, true);
        const int64_t keptUs = source.decision.targetUs();
        // Where it stands once the burst is in.
        const int64_t backUs = source.delayUs() - keptUs;
        source.steadily(2000);
        const int64_t laterUs = source.delayUs() - source.decision.targetUs();
        const bool dropped = beyond
            ? backUs <= quarterSecondUs + FakeSource::frameUs && source.droppedUs > 0
                && laterUs <= PlayoutDecision::slackUs
            : backUs > 0 && source.droppedUs == 0 && laterUs < backUs && source.fastest < PlayoutDecision::mostSpeed;
        failure = verify(source.firstPlayedUs >= 0 && dropped && keptUs >= reserveUs && keptUs <= reserveUs + 1000,
            QString("kept %1 ms (the reserve %2), %3 ms beyond it once the burst was in, %4 ms 2 s later")
                .arg(keptUs / 1000)
                .arg(reserveUs / 1000)
                .arg(backUs / 1000)
                .arg(laterUs / 1000)
                .toUtf8()
                .constData());
    }
    if (scenario == "holdsBackBeyond") {
        // Without a reconnect the wait is the sender's whole hold: two holds with a trickle of sound between (too
        // little to play) leave it further behind than the longer one's reserve, and all of it is heard.
        for (int at = 0; at < 900; at += blockUs / 1000)
            source.block();
        const double madeUs = source.madeUs;
        source.madeUs = double(source.newestUs + FakeSource::frameUs);
        source.bring();
        source.madeUs = madeUs;
        source.hold(900);
        const int64_t backUs = source.delayUs() - source.decision.targetUs();
        source.steadily(3000);
        failure = verify(backUs > quarterSecondUs && source.droppedUs == 0,
            QString("%1 ms beyond what it keeps once back").arg(backUs / 1000).toUtf8().constData());
    }
    if (failure.isEmpty())
        qInfo().noquote() << source.report();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestPlayoutDecision::waitLeavesOutTheReconnect_data()
{
    // Arrivals of 20 ms of sound (clock ms, stamp ms); a reconnect before the given arrival (its index) that took
    // the given time; the longest wait and whether a reconnect lay in it.
    QTest::addColumn<QList<int>>("arrivalMs");
    QTest::addColumn<QList<int>>("stampMs");
    QTest::addColumn<int>("reconnectBefore");
    QTest::addColumn<int>("reconnectMs");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("reconnected");
    QTest::newRow("steady") << QList<int> { 0, 20, 40, 60 } << QList<int> { 0, 20, 40, 60 } << -1 << 0 << 0 << false;
    // Beyond the sound the last arrival brought.
    QTest::newRow("a bunch, then on time")
        << QList<int> { 0, 0, 0, 60 } << QList<int> { 0, 20, 40, 60 } << -1 << 0 << 40 << false;
    QTest::newRow("a hold") << QList<int> { 0, 20, 340, 340 } << QList<int> { 0, 20, 40, 60 } << -1 << 0 << 300
                            << false;
    // The pull connected again in a wait: what that took is the pull's own, not the sender's.
    QTest::newRow("a stall with a reconnect")
        << QList<int> { 0, 20, 1340, 1360 } << QList<int> { 0, 20, 5000, 5020 } << 2 << 300 << 1000 << true;
}

void TestPlayoutDecision::waitLeavesOutTheReconnect()
{
    QFETCH(QList<int>, arrivalMs);
    QFETCH(QList<int>, stampMs);
    QFETCH(int, reconnectBefore);
    QFETCH(int, reconnectMs);
    QFETCH(int, waitMs);
    QFETCH(bool, reconnected);
    PlayoutTimeline timeline;
    for (int i = 0; i < arrivalMs.size(); ++i) {
        if (i == reconnectBefore) {
            timeline.continueAfter();
            timeline.setReconnectTime(reconnectMs * 1000);
        }
        const int64_t startUs = timeline.place(stampMs[i] * 1000);
        timeline.kept(startUs, 20000, true, arrivalMs[i] * 1000);
        // A reconnect's sound goes on from where the last ended.
        if (i == reconnectBefore)
            QCOMPARE(startUs, int64_t(stampMs[i - 1] + 20) * 1000);
    }
    const PlayoutTimeline::Wait wait = timeline.takeWait();
    QCOMPARE(wait.waitUs, int64_t(waitMs) * 1000);
    QCOMPARE(wait.reconnected, reconnected);
}

QTEST_GUILESS_MAIN(TestPlayoutDecision)
#include "tst_playoutdecision.moc"
