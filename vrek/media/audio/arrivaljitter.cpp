#include "vrek/media/audio/arrivaljitter.h"

#include <algorithm>
#include <functional>
#include <vector>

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
    Slice &slice = m_slices[size_t((clockUs / sliceUs) % int64_t(m_slices.size()))];
    if (slice.index != clockUs / sliceUs) {
        slice.index = clockUs / sliceUs;
        slice.least = stand;
    } else {
        slice.least = std::min(slice.least, stand);
    }
    m_earliest = leastOverHistory(clockUs);
    const int64_t late = std::max<int64_t>(0, stand - m_earliest);
    if (!m_started) {
        m_started = true;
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
    forget(clockUs);
}

int64_t ArrivalJitter::neededUs() const
{
    if (!m_started)
        return 0;
    std::vector<int64_t> peaks;
    peaks.reserve(m_rises.size() + 1);
    for (const Rise &rise : m_rises)
        peaks.push_back(rise.peakUs);
    peaks.push_back(m_current.peakUs);
    std::sort(peaks.begin(), peaks.end(), std::greater<int64_t>());
    for (size_t i = 0; i < peaks.size(); ++i) {
        const int64_t peak = peaks[i];
        if (peak <= momentUs)
            return peak;
        // Those at least half as late stand before the first that is less, the rise itself among them.
        const auto end = std::upper_bound(peaks.begin(), peaks.end(), (peak + 1) / 2, std::greater<int64_t>());
        const int others = int(end - peaks.begin()) - 1;
        if (others >= recurringOthers)
            return peak;
    }
    return 0;
}
