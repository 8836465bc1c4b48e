#ifndef PLAYOUTTARGET_H
#define PLAYOUTTARGET_H

#include <cstdint>

// What one source's playout is to keep in hand (how far behind the earliest arrival of its sound it plays): the
// delay manager beside PlayoutDecision. Raised at once to what the arrivals and the pictures ask; given back a share
// a window once they ask less. A stream that comes in bunches that recur (a live screen share's muxer sends its
// sound with pictures that come at random) is kept its bunches' reserve until they have been gone for a while: the
// longest gaps are the rarest, and giving the reserve back between them is what ran it dry. Never less than the
// time-scaler needs in hand to play slower: a sender whose clock runs slow is then followed by a small change of
// speed, not by stretching what is left. A sender that stopped for a while (a busy machine, a weak link) tends to
// stop again: from its first stall on, as much as that stall is kept until no stall like it came for a while.
class PlayoutTarget
{
public:
    // What the time-scaler holds back for its look-ahead, a block, and the slack either side of what is kept.
    static constexpr int64_t leastUs = 70000;
    // Bunches that come up to this late are bridged (a screen share's encoder that looks ahead sends its sound with
    // pictures that come at random, late by a second or two more or less); nothing is kept for later ones.
    static constexpr int64_t mostUs = 6000000;
    // Beyond how late its sound comes (or its pictures): a margin, and a share of the lateness more (the next bunch
    // may be a little later).
    static constexpr int64_t marginUs = 20000;
    static constexpr int lateShare = 16;
    // What is kept is weighed again every window, and given back by a share a window, at least a step.
    static constexpr int64_t windowUs = 500000;
    static constexpr int giveBackShare = 4;
    static constexpr int64_t stepDownUs = 1000;
    // A bunch reserve stays until no bunch at least half as late came for this long; a stall's, until no wait
    // at least half as long.
    static constexpr int64_t bunchHoldUs = 30000000;
    // A wait between two arrivals this long or longer is a stall: no lost segment waits that long for its
    // retransmission. A moment's hiccup is not kept.
    static constexpr int64_t stallLeastUs = 500000;
    // A longer one is a sender that stopped or went, not one that stalls: waiting that long for every word would
    // leave nobody to talk with.
    static constexpr int64_t stallMostUs = 2000000;
    // A stall that made the pull connect again: connecting takes another while each time (from a few tens of
    // milliseconds to a few hundred), so this share of the stall more is kept for that.
    static constexpr int stallShare = 4;

    // arrivalsUs: how late the sound comes (ArrivalJitter::neededUs); recurring: in bunches that recur, not a one-off
    // moment; pictureLagUs: how much later than its sound its pictures can be shown.
    void update(int64_t nowUs, int64_t arrivalsUs, bool recurring, int64_t pictureLagUs);
    // Raised to what they ask at once, whatever the window (the sound ran dry: the wait is in a gap there anyway).
    // Returns what they ask, stalls aside: a wait longer than that was a stall, whose sound is gone (or came with
    // it), and waiting for its reserve would only lengthen the hole.
    int64_t raise(int64_t arrivalsUs, bool recurring, int64_t pictureLagUs);
    // The sound came again after waitUs without any (the longest such wait since the last call), its pull having
    // connected again in it or not: a stall's reserve is raised at once.
    void waited(int64_t nowUs, int64_t waitUs, bool reconnected);
    int64_t targetUs() const { return m_targetUs; }
    // The bunch reserve held now.
    int64_t bunchUs() const { return m_bunchUs; }

private:
    void learn(int64_t nowUs, int64_t arrivalsUs, bool recurring);
    int64_t wantedUs(int64_t arrivalsUs, int64_t pictureLagUs, int64_t stallUs) const;
    // A reserve is held for bunchHoldUs past its last renewal, then given back a share a window.
    static void giveBack(int64_t *reserveUs, int64_t lastUs, int64_t nowUs, int64_t floorUs);

    int64_t m_targetUs = leastUs;
    int64_t m_bunchUs = 0;
    int64_t m_bunchAtUs = 0;
    int64_t m_stallUs = 0;
    int64_t m_stallAtUs = 0;
    int64_t m_windowStartUs = INT64_MIN;
    int64_t m_nowUs = 0;
};

#endif // PLAYOUTTARGET_H
