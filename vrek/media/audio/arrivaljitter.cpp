#include "vrek/media/audio/arrivaljitter.h"

#include <algorithm>
#include <functional>

namespace {
// A rise that has fallen back is closed after this long even if no new one starts, so that the history keeps
// moving on a steady stream.
constexpr int64_t riseAgeUs = 1000000;
} // namespace

void ArrivalJitter::reset()
{
    m_started = false;
    m_earliest = 0;
    m_slices.fill(Slice());
    m_rises.clear();
    m_current = { 0, 0 };
    m_fallen = false;
    m_lastLate = 0;
    m_lastClockUs = 0;
    m_lastStand = 0;
    m_mostly = 0;
}

void ArrivalJitter::rebase(int64_t clockUs, int64_t mediaUs)
{
    if (!m_started)
        return;
    const int64_t shift = (clockUs - mediaUs) - m_lastStand;
    if (shift <= 0)
        return;
    for (Slice &slice : m_slices) {
        slice.least += shift;
        slice.most += shift;
    }
    m_earliest += shift;
    m_lastStand += shift;
}

int64_t ArrivalJitter::leastOverHistory(int64_t clockUs) const
{
    const int64_t now = clockUs / sliceUs;
    const int64_t count = int64_t(m_slices.size());
    bool any = false;
    int64_t least = 0;
    for (const Slice &slice : m_slices) {
        if (slice.index < 0 || slice.index <= now - count)
            continue;
        least = any ? std::min(least, slice.least) : slice.least;
        any = true;
    }
    return least;
}

void ArrivalJitter::forget(int64_t clockUs)
{
    while (!m_rises.empty() && (clockUs - m_rises.front().atUs > historyUs || int(m_rises.size()) > mostRises))
        m_rises.pop_front();
}

void ArrivalJitter::arrived(int64_t clockUs, int64_t mediaUs)
{
    const int64_t stand = clockUs - mediaUs;
    if (m_started && stand - m_earliest > discontinuityUs)
        reset();
    const int64_t index = clockUs / sliceUs;
    Slice &slice = m_slices[size_t(index % int64_t(m_slices.size()))];
    if (slice.index != index) {
        // A new slice: what fell out of the history may have been the earliest.
        slice.index = index;
        slice.least = stand;
        slice.most = stand;
        m_earliest = leastOverHistory(clockUs);
        // Weighed once a slice: what the slices say changes no faster.
        m_lastClockUs = clockUs;
        m_mostly = mostlyUs();
    } else {
        slice.least = std::min(slice.least, stand);
        slice.most = std::max(slice.most, stand);
        m_earliest = std::min(m_earliest, stand);
    }
    const int64_t late = std::max<int64_t>(0, stand - m_earliest);
    if (!m_started) {
        m_started = true;
        m_firstSlice = index;
        m_current = { clockUs, late };
        m_fallen = false;
    } else if (m_fallen && (late > m_lastLate + riseUs || clockUs - m_current.atUs > riseAgeUs)) {
        m_rises.push_back(m_current);
        m_current = { clockUs, late };
        m_fallen = false;
    } else {
        m_current.peakUs = std::max(m_current.peakUs, late);
    }
    if (late <= m_current.peakUs / 2)
        m_fallen = true;
    m_lastLate = late;
    m_lastClockUs = clockUs;
    m_lastStand = stand;
    forget(clockUs);
}

int64_t ArrivalJitter::mostlyUs() const
{
    // On the mixer's thread: no allocation.
    std::array<int64_t, historyUs / sliceUs> most;
    std::array<int64_t, historyUs / sliceUs> least;
    const int64_t now = m_lastClockUs / sliceUs;
    const int64_t count = int64_t(m_slices.size());
    size_t n = 0;
    for (const Slice &slice : m_slices) {
        if (slice.index < 0 || slice.index <= now - count)
            continue;
        most[n] = slice.most;
        least[n] = slice.least;
        ++n;
    }
    // Only for sound that comes in bunches, most slices of the clock without any: steady sound that once came ahead
    // of time, or late, makes no band to keep.
    const int64_t seen = std::min<int64_t>(count, now - m_firstSlice + 1);
    if (n < size_t(leastSlicesForMost) || int64_t(n) * 100 > seen * bunchedPercent)
        return 0;
    // From the earliest that most of it came to the latest, beyond what came earlier still (a burst once ahead of
    // time is no lateness of the rest).
    const auto high = most.begin() + long(n * mostPercent / 100);
    std::nth_element(most.begin(), high, most.begin() + long(n));
    const auto low = least.begin() + long(n * (100 - mostPercent) / 100);
    std::nth_element(least.begin(), low, least.begin() + long(n));
    return std::max<int64_t>(0, *high - *low);
}

int64_t ArrivalJitter::neededUs(bool *recurring) const
{
    bool fromRises = false;
    const int64_t rises = risesUs(&fromRises);
    const int64_t mostly = m_started ? m_mostly : 0;
    if (recurring)
        *recurring = mostly > rises ? mostly > 0 : fromRises;
    return std::max(rises, mostly);
}

int64_t ArrivalJitter::risesUs(bool *recurring) const
{
    if (recurring)
        *recurring = false;
    if (!m_started)
        return 0;
    // On the mixer's thread: no allocation.
    std::array<Rise, mostRises + 1> rises;
    size_t count = 0;
    for (const Rise &rise : m_rises)
        rises[count++] = rise;
    rises[count++] = m_current;
    const auto last = rises.begin() + long(count);
    const auto later = [](const Rise &a, const Rise &b) { return a.peakUs > b.peakUs; };
    std::sort(rises.begin(), last, later);
    for (auto at = rises.begin(); at != last; ++at) {
        const int64_t peak = at->peakUs;
        // Those at least half as late stand before the first that is less, the rise itself among them.
        const auto end = std::upper_bound(rises.begin(), last, Rise { 0, (peak + 1) / 2 }, later);
        const int others = int(end - rises.begin()) - 1;
        if (others >= recurringOthers) {
            if (recurring)
                *recurring = peak > 0;
            return peak;
        }
        if (peak <= momentUs && m_lastClockUs - at->atUs <= momentHoldUs)
            return peak;
    }
    return 0;
}
