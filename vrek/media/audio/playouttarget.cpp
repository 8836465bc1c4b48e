#include "vrek/media/audio/playouttarget.h"

#include <algorithm>

int64_t PlayoutTarget::wantedUs(int64_t arrivalsUs, int64_t pictureLagUs) const
{
    const int64_t late = std::max(arrivalsUs, m_bunchUs);
    const int64_t forArrivals = late + marginUs + late / lateShare;
    // Pictures that come later than their sound meet it only if it waits for them.
    const int64_t forPictures = pictureLagUs > 0 ? pictureLagUs + marginUs : 0;
    return std::min(std::max({ leastUs, forArrivals, forPictures }), mostUs);
}

void PlayoutTarget::learn(int64_t nowUs, int64_t arrivalsUs, bool recurring)
{
    m_nowUs = nowUs;
    if (!recurring)
        return;
    // Bunches as late as half the reserve or more: they are still about, and the reserve stays.
    if (arrivalsUs >= m_bunchUs / 2) {
        m_bunchAtUs = nowUs;
        m_bunchUs = std::max(m_bunchUs, arrivalsUs);
    }
}

void PlayoutTarget::raise(int64_t arrivalsUs, bool recurring, int64_t pictureLagUs)
{
    learn(m_nowUs, arrivalsUs, recurring);
    m_targetUs = std::max(m_targetUs, wantedUs(arrivalsUs, pictureLagUs));
}

void PlayoutTarget::update(int64_t nowUs, int64_t arrivalsUs, bool recurring, int64_t pictureLagUs)
{
    learn(nowUs, arrivalsUs, recurring);
    if (m_windowStartUs != INT64_MIN && nowUs - m_windowStartUs < windowUs)
        return;
    m_windowStartUs = nowUs;
    if (m_bunchUs > 0 && nowUs - m_bunchAtUs > bunchHoldUs) {
        // The bunches have gone: their reserve goes back as what is kept does.
        m_bunchUs = std::max<int64_t>(0, m_bunchUs - std::max(stepDownUs, m_bunchUs / giveBackShare));
        if (m_bunchUs <= arrivalsUs)
            m_bunchUs = 0;
    }
    const int64_t wanted = wantedUs(arrivalsUs, pictureLagUs);
    if (wanted >= m_targetUs) {
        m_targetUs = wanted;
    } else {
        const int64_t step = std::max(stepDownUs, (m_targetUs - wanted) / giveBackShare);
        m_targetUs = std::max(wanted, m_targetUs - step);
    }
}
