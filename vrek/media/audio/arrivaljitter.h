#ifndef ARRIVALJITTER_H
#define ARRIVALJITTER_H

#include <array>
#include <cstdint>
#include <deque>

// How unevenly one source's sound reaches the output. Each stretch of sound is noted with the output's clock when
// it came and its own time stamp; against the earliest any sound came (over the last historyUs), each one is so
// much late. A link or publisher that sends in bunches makes a saw of it: a rise at each bunch as late as the
// wait before it, falling back as the bunch comes in. Such rises recur, and the output must hold enough to bridge
// the largest of them. A stall makes one rise, however long, that nothing like it follows: holding that much from
// then on would only make every word late, so a rise counts only when it recurs, or when it is no more than a
// moment and recent: a hold of up to momentUs (a lost segment waiting for its retransmission, a busy machine's
// hiccup) is bridged from the first time on, and for a while after, in case it comes again soon.
class ArrivalJitter
{
public:
    static constexpr int64_t historyUs = 60000000;
    // The earliest arrival is kept per slice of the clock.
    static constexpr int64_t sliceUs = 100000;
    // A rise smaller than this is the clocks' grain, not a bunch.
    static constexpr int64_t riseUs = 15000;
    // A one-off lateness up to this is bridged as well: it is likely to come again, and costs little.
    static constexpr int64_t momentUs = 300000;
    // ... for this long after it began, unless it recurs.
    static constexpr int64_t momentHoldUs = 2000000;
    // How late most of the sound comes, whatever its rises: this share of the slices with sound came no later. A
    // stream whose lateness wanders slowly (an encoder that looks ahead sends its sound with pictures that come at
    // random) makes no rise that falls back, but most of its sound comes within the wander.
    static constexpr int mostPercent = 95;
    static constexpr int leastSlicesForMost = 20;
    // Sound in no more than this share of the slices comes in bunches.
    static constexpr int bunchedPercent = 50;
    // A lateness recurs when at least this many other rises were at least half as late.
    static constexpr int recurringOthers = 2;
    // A rise further above the earliest than this is a new time line (a publisher that started its clock again),
    // or a stall longer than anything bridged: the history starts again from it.
    static constexpr int64_t discontinuityUs = 10000000;
    static constexpr int mostRises = 256;

    // Sound stamped mediaUs came at clockUs (the output's clock, which only moves on).
    void arrived(int64_t clockUs, int64_t mediaUs);
    // The least (clock - stamp) over the history: how the earliest sound stood; 0 before any.
    int64_t earliestUs() const { return m_earliest; }
    bool isEmpty() const { return !m_started; }
    // How late the sound comes, at the most, in the rises that count; recurring, when given, tells whether that
    // lateness recurs (not a moment's).
    int64_t neededUs(bool *recurring = nullptr) const;
    void reset();
    // The sound goes on after a break in which some of it was lost (its pull connected again): how late it comes
    // is weighed from this arrival on as from the last before the break, and the break is no rise.
    void rebase(int64_t clockUs, int64_t mediaUs);

private:
    struct Slice
    {
        int64_t index = -1;
        int64_t least = 0;
        int64_t most = 0;
    };
    struct Rise
    {
        int64_t atUs;
        int64_t peakUs;
    };

    void forget(int64_t clockUs);
    // How late mostPercent of the slices' sound came at the latest; 0 with too few slices.
    int64_t mostlyUs() const;
    // How late the sound comes in the rises that count.
    int64_t risesUs(bool *recurring) const;
    int64_t leastOverHistory(int64_t clockUs) const;

    bool m_started = false;
    int64_t m_earliest = 0;
    std::array<Slice, historyUs / sliceUs> m_slices {};
    std::deque<Rise> m_rises;
    // The rise being followed: its start and peak, whether it fell back to half its peak since, and how late the
    // last sound was.
    Rise m_current { 0, 0 };
    bool m_fallen = false;
    int64_t m_lastLate = 0;
    int64_t m_lastClockUs = 0;
    int64_t m_lastStand = 0;
    int64_t m_firstSlice = 0;
    int64_t m_mostly = 0;
};

#endif // ARRIVALJITTER_H
