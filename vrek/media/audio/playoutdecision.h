#ifndef PLAYOUTDECISION_H
#define PLAYOUTDECISION_H

#include "vrek/media/audio/playouttarget.h"
#include "vrek/media/audio/timescaler.h"

#include <cstdint>

// What one source's playout does with its next block, from figures alone: the sound in hand, how far behind its
// earliest arrival the sound that plays next would be heard, how the sound arrives (how late, in bunches that recur
// or once, how long it kept the output waiting) and how much later its pictures come. It alone decides, in the
// state it keeps: whether to wait, to play (at its own pace, faster or slower), to conceal a shortfall by stretching
// what is left, to blend fresh sound into that, or to drop what came back too late to be worth hearing. Its delay
// manager (PlayoutTarget) says what is to be kept; the operations (TimeScaler, PlayoutBridge, PlayoutEdges) carry a
// decision out in the playout, and nothing here touches a sample.
class PlayoutDecision
{
public:
    enum State {
        Idle, // no sound came yet
        Filling, // dry (or never played): silence until it is as far behind as it keeps
        Playing,
        Concealing, // what was left is being stretched out
        CatchingUp, // back from a sender that stopped, far behind: played at its fastest to where it keeps
    };

    enum Operation {
        Wait, // silence
        Play, // as the sound comes
        Faster, // gives back what it holds beyond what it keeps
        Slower, // builds what it keeps
        Conceal, // what is in hand cannot last: it is stretched out (or the stretch goes on)
        Merge, // the stretch ends within the block, and fresh sound takes over from it, coming in softly
    };

    struct Situation
    {
        // The mixer's clock at the block, and the block's length.
        int64_t nowUs = 0;
        int64_t blockUs = 10000;
        // Sound in hand to play (what the time-scaler holds counted as the sound it came from); what a stretch that
        // plays still holds aside.
        int64_t inHandUs = 0;
        // How far behind its earliest arrival the sound that plays next would be heard.
        int64_t delayUs = 0;
        // How late the sound comes (ArrivalJitter::neededUs), and whether in bunches that recur.
        int64_t arrivalsUs = 0;
        bool recurring = false;
        int64_t pictureLagUs = 0;
        // The longest wait between two arrivals of its sound since the last block (0: none; the pull's own reconnect
        // aside), and whether its pull connected again in it.
        int64_t waitUs = 0;
        bool reconnected = false;
        // Any sound came yet.
        bool started = false;
        // What a stretch that plays still plays out (0: none).
        int64_t stretchUs = 0;
    };

    struct Decision
    {
        Operation operation = Wait;
        double speed = 1.0;
        // It plays again after a wait, the stalest of what is in hand (this much) dropped first.
        bool resumed = false;
        int64_t staleUs = 0;
    };

    // It starts to play faster or slower only with this much in hand beyond the time-scaler's look-ahead and a block.
    static constexpr int64_t scaleMarginUs = 10000;
    // Within this of what it keeps it plays the sound as it comes.
    static constexpr int64_t slackUs = 10000;
    // At its own pace it leaves at least this in hand after the block, or stretches what is left now: should the
    // next block find nothing, the sound then ends softly (two fades).
    static constexpr int64_t lowUs = 10000;
    // What it keeps at the least, whatever its sound's arrivals say: the time-scaler's look-ahead, a block, the margin
    // and the slack either side, so that a sender whose clock runs slow (its sound seems to come ever later) is met
    // by playing slower, not by running short.
    static constexpr int64_t floorUs(int64_t blockUs)
    {
        return TimeScaler::lookAheadUs + blockUs + scaleMarginUs + 2 * slackUs;
    }
    // Short of what it keeps by more than this with too little in hand to play slower: it conceals.
    static constexpr int64_t concealFromUs = 40000;
    // Off by more, it plays faster or slower: by the share of what is off that the horizon gives back, at least the
    // least share, at most the most (faster) or the least speed (slower).
    static constexpr int64_t scaleHorizonUs = 2000000;
    static constexpr double leastScale = 0.03;
    static constexpr double mostSpeed = 1.25;
    static constexpr double leastSpeed = 0.8;
    // Sound that comes back from a sender that stopped for longer than a stall (PlayoutTarget::stallMostUs) more
    // than this behind what it keeps is too late to be worth hearing: the stalest goes at the gap's edge, where the
    // sound was faded out anyway (and what of it comes after, as it comes), and the rest is caught up at its
    // fastest.
    static constexpr int64_t staleAgeUs = 250000;
    // Back from a sender that stopped, sound in hand that grew by more than twice the clock over this is a burst
    // still coming in (it waits for it a moment at most: ArrivalJitter::momentUs).
    static constexpr int64_t burstWindowUs = 100000;
    // Back from a sender that stopped for longer than a stall, its encoder catches up what it held, its pictures
    // perhaps slower than its sound: for this long their lateness is that backlog's, not the stream's, and no more is
    // kept for them than before. Back from a stall kept with a reconnect in it, for this long what stands beyond its
    // reserve is its backlog.
    static constexpr int64_t backlogUs = 2000000;
    // What is off is weighed over this much of the sound (the device takes its blocks unevenly).
    static constexpr int64_t weighUs = 100000;
    // How fast the device takes its sound against the clock is weighed over this; a device that takes it slower or
    // faster by more than the least share is kept up with by playing that much faster or slower.
    static constexpr int64_t paceWindowUs = 4000000;
    // Dry for no longer than this, it is short for a moment: the sound heard stands where it stopped.
    static constexpr int64_t shortMomentUs = 1200000;

    // weighOverUs: 0 weighs each block alone. blockUs: the block the output takes, for the floor.
    explicit PlayoutDecision(int64_t weighOverUs = weighUs, int64_t blockUs = 10000);

    Decision decide(const Situation &situation);
    // The block came out short at nowUs: it is dry, and waits for its reserve again.
    void ranDry(int64_t nowUs);
    State state() const { return m_state; }
    // How long it has been dry at nowUs (0 while it plays, or when it never did).
    int64_t dryUs(int64_t nowUs) const;
    int64_t targetUs() const { return m_target.targetUs(); }
    const PlayoutTarget &target() const { return m_target; }
    // How far what it holds is off what it keeps, as weighed.
    int64_t offUs() const { return int64_t(m_offUs); }
    // How much slower than the clock the device takes its sound (1: in step).
    double pace() const { return m_pace; }

private:
    Decision resume(const Situation &situation);
    // How much later than its sound the pictures come, for what is kept.
    int64_t pictureLagOf(const Situation &situation);
    Decision choose(const Situation &situation);
    // The state and speed the decision leaves it in.
    void follow(const Decision &decision);
    // What is too late to be worth hearing.
    int64_t staleOf(const Situation &situation) const;
    // How far it is off what it keeps, unweighed.
    int64_t offOf(const Situation &situation) const;
    void weighPace(const Situation &situation);
    // The speed at which it keeps up with the device.
    double paced(double speed) const;
    static Decision at(double speed);

    const int64_t m_weighOverUs;
    PlayoutTarget m_target;
    State m_state = Idle;
    int64_t m_dryFromUs = INT64_MIN;
    // Back from a sender that stopped: since when it waits for the burst, and when it last looked at what it had in
    // hand, and how much.
    int64_t m_burstFromUs = INT64_MIN;
    int64_t m_burstMarkUs = 0;
    int64_t m_burstMarkInHandUs = 0;
    // Since when it is back from a sender that stopped for longer than a stall; the pictures' lag before.
    int64_t m_backlogFromUs = INT64_MIN;
    int64_t m_steadyLagUs = 0;
    // Since when it plays again after a stall kept in which its pull connected again.
    int64_t m_stallBackFromUs = INT64_MIN;
    double m_speed = 1.0;
    double m_offUs = 0;
    // The longest wait between arrivals not yet weighed by the target.
    int64_t m_waitUs = 0;
    bool m_reconnected = false;
    int64_t m_paceFromUs = INT64_MIN;
    int64_t m_paceTakenUs = 0;
    double m_pace = 1.0;
};

#endif // PLAYOUTDECISION_H
