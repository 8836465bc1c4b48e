#ifndef PLAYOUTTARGET_H
#define PLAYOUTTARGET_H

#include "vrek/media/audio/arrivaljitter.h"

#include <cstdint>

// What one source's playout is to keep in hand (how far behind the earliest arrival of its sound it plays): the
// delay manager beside PlayoutDecision. Raised at once to what the arrivals and the pictures ask; given back a share
// a window once they ask less. A stream that comes in bunches that recur (a live screen share's muxer sends its
// sound with pictures that come at random) is kept its bunches' reserve until they have been gone for a while: the
// longest gaps are the rarest, and giving the reserve back between them is what ran it dry. Never less than its
// floor, what the decision needs in hand to play slower (a sender whose clock runs slow is then followed by a small
// change of speed, not by stretching what is left). A sender that stopped for a while (a busy machine, a weak link)
// tends to stop again: from its first stall on, as much as that stall is kept until no stall like it came for a
// while.
class PlayoutTarget
{
public:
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
    // A bunch reserve stays until no bunch at least half as late came for this long; a stall's, until no stall at
    // least half as long.
    static constexpr int64_t bunchHoldUs = 30000000;
    // A wait between two arrivals longer than a moment and the margin (ArrivalJitter::momentUs: a lost segment
    // waiting for its retransmission, a busy machine's hiccup, which are bridged for a moment and given back; the
    // margin, for the machine that measures it) is a stall, up to this: a longer one is a sender that stopped or
    // went, not one that stalls, and waiting that long for every word would leave nobody to talk with (what it sent
    // meanwhile is caught up instead).
    static constexpr int64_t stallLeastUs = ArrivalJitter::momentUs + marginUs;
    static constexpr int64_t stallMostUs = 1600000;
    // A stall that made the pull connect again: connecting takes another while each time (from a few tens of
    // milliseconds to a few hundred), so this share of the stall more is kept for that, and no more.
    static constexpr int stallShare = 4;

    explicit PlayoutTarget(int64_t floorUs);

    // arrivalsUs: how late the sound comes (ArrivalJitter::neededUs); recurring: in bunches that recur, not a one-off
    // moment; pictureLagUs: how much later than its sound its pictures can be shown.
    void update(int64_t nowUs, int64_t arrivalsUs, bool recurring, int64_t pictureLagUs);
    // Raised to what they ask at once, whatever the window (the sound ran dry: the wait is in a gap there anyway).
    // Returns what they ask, stalls aside: a wait longer than that was a stall, whose sound is gone (or came with
    // it), and waiting for its reserve would only lengthen the hole.
    int64_t raise(int64_t arrivalsUs, bool recurring, int64_t pictureLagUs);
    // The sound came again after waitUs without any (the longest such wait since the last call, the pull's own
    // reconnect aside), its pull having connected again in it or not: a stall's reserve is raised at once.
    void waited(int64_t nowUs, int64_t waitUs, bool reconnected);
    int64_t targetUs() const { return m_targetUs; }
    int64_t floorUs() const { return m_floorUs; }
    // The reserves held now: the bunches', and the stalls' (with what is kept for a reconnect).
    int64_t bunchUs() const { return m_bunchUs; }
    int64_t stallUs() const { return m_stallUs; }
    // A stall's reserve: the stall, and what its next one may take more (the pull's reconnect, or the margin).
    static int64_t stallReserveUs(int64_t stallUs, bool reconnected);

private:
    void learn(int64_t nowUs, int64_t arrivalsUs, bool recurring);
    int64_t wantedUs(int64_t arrivalsUs, int64_t pictureLagUs, bool withStall) const;
    // A reserve is held for bunchHoldUs past its last renewal, then given back a share a window.
    static void giveBack(int64_t *reserveUs, int64_t lastUs, int64_t nowUs, int64_t floorUs);

    const int64_t m_floorUs;
    int64_t m_targetUs;
    int64_t m_bunchUs = 0;
    int64_t m_bunchAtUs = 0;
    int64_t m_stallUs = 0;
    int64_t m_stallAtUs = 0;
    int64_t m_windowStartUs = INT64_MIN;
    int64_t m_nowUs = 0;
};

#endif // PLAYOUTTARGET_H
