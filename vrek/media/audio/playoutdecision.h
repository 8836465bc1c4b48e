#ifndef PLAYOUTDECISION_H
#define PLAYOUTDECISION_H

#include "vrek/media/audio/playouttarget.h"

#include <cstdint>

// What one source's playout does with its next block, from figures alone: the sound in hand, how far behind its
// earliest arrival the sound that plays next would be heard, how the sound arrives (how late, in bunches that recur
// or once) and how much later its pictures come. Its delay manager (PlayoutTarget) says what is to be kept; the
// operations that carry a decision out (time-scaling, concealment, fades) keep their own state in the playout, and
// nothing here touches a sample.
class PlayoutDecision
{
public:
    enum Operation {
        Wait, // dry or not started: silence until it is as far behind as it keeps
        Play, // as the sound comes
        Faster, // gives back what it holds beyond what it keeps
        Slower, // builds what it keeps
        Conceal, // far short with too little in hand to play slower: what is in hand is stretched now
    };

    struct Situation
    {
        // The mixer's clock at the block, and the block's length.
        int64_t nowUs = 0;
        int64_t blockUs = 10000;
        // Sound in hand, what the time-scaler holds counted as the sound it came from.
        int64_t inHandUs = 0;
        // How far behind its earliest arrival the sound that plays next would be heard.
        int64_t delayUs = 0;
        // How late the sound comes (ArrivalJitter::neededUs), and whether in bunches that recur.
        int64_t arrivalsUs = 0;
        bool recurring = false;
        int64_t pictureLagUs = 0;
        // The longest wait between two arrivals of its sound since the last block (0: none), and whether its pull
        // connected again in a wait.
        int64_t waitUs = 0;
        bool reconnected = false;
        // Any sound came yet; how long it has been dry (0 when it never played).
        bool started = false;
        int64_t dryUs = 0;
        // The time-scaler's speed now, and whether what was left is being stretched out.
        double speed = 1.0;
        bool concealing = false;
    };

    struct Decision
    {
        Operation operation = Wait;
        double speed = 1.0;
        // It plays again after a wait: the sound comes in softly, the stalest of it (this much) dropped first.
        bool resumed = false;
        int64_t staleUs = 0;
    };

    // What the time-scaler needs in hand before it gives anything at a speed other than 1: two of the longest voice
    // periods it looks for.
    static constexpr int64_t scalerNeedUs = 2 * 1000000 / 65;
    // It starts to play faster or slower only with this much in hand beyond the scaler's need and a block.
    static constexpr int64_t scaleMarginUs = 10000;
    // What it keeps in hand at the least, whatever its sound's arrivals say: the scaler's need, a block, the margin and
    // the slack, so that a sender whose clock runs slow (its sound seems to come ever later) is met by playing
    // slower, not by running short.
    static constexpr int64_t leastInHandUs = scalerNeedUs + 10000 + scaleMarginUs + 2 * 10000;
    // Within this of what it keeps it plays the sound as it comes.
    static constexpr int64_t slackUs = 10000;
    // Short of what it keeps by more than this with too little in hand to play slower: it conceals.
    static constexpr int64_t concealFromUs = 40000;
    // Off by more, it plays faster or slower: by the share of what is off that the horizon gives back, at least the
    // least share, at most the most (faster) or the least speed (slower).
    static constexpr int64_t scaleHorizonUs = 2000000;
    static constexpr double leastScale = 0.03;
    static constexpr double mostSpeed = 1.25;
    static constexpr double leastSpeed = 0.8;
    // Sound that comes back after a gap more than this behind what it keeps is not all given back at speed: the
    // stalest goes at the gap's edge, where the sound was faded out anyway.
    static constexpr int64_t mostGivenBackUs = 1000000;
    // What is off is weighed over this much of the sound (the device takes its blocks unevenly).
    static constexpr int64_t weighUs = 100000;

    // weighOverUs: 0 weighs each block alone.
    explicit PlayoutDecision(int64_t weighOverUs = weighUs);

    Decision decide(const Situation &situation);
    // The block came out short: it waits for its reserve again.
    void ranDry() { m_waiting = true; }
    bool isWaiting() const { return m_waiting; }
    int64_t targetUs() const { return m_target.targetUs(); }
    const PlayoutTarget &target() const { return m_target; }
    // How far what it holds is off what it keeps, as weighed.
    int64_t offUs() const { return int64_t(m_offUs); }

private:
    Decision choose(const Situation &situation);
    // How far it is off what it keeps, unweighed.
    int64_t offOf(const Situation &situation) const;

    const int64_t m_weighOverUs;
    PlayoutTarget m_target;
    bool m_waiting = true;
    double m_offUs = 0;
    // The longest wait between arrivals not yet weighed by the target.
    int64_t m_waitUs = 0;
    bool m_reconnected = false;
};

#endif // PLAYOUTDECISION_H
