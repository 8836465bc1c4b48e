#include "vrek/media/audio/playouttarget.h"

#include <algorithm>

PlayoutTarget::PlayoutTarget(int64_t floorUs)
    : m_floorUs(floorUs)
    , m_targetUs(floorUs)
{ }

int64_t PlayoutTarget::stallReserveUs(int64_t stallUs, bool reconnected)
{
    return stallUs + std::max(marginUs + stallUs / lateShare, reconnected ? stallUs / stallShare : 0);
}

int64_t PlayoutTarget::wantedUs(int64_t arrivalsUs, int64_t pictureLagUs, bool withStall) const
{
    const int64_t late = std::max(arrivalsUs, m_bunchUs);
    const int64_t forArrivals = late + marginUs + late / lateShare;
    // Pictures that come later than their sound meet it only if it waits for them.
    const int64_t forPictures = pictureLagUs > 0 ? pictureLagUs + marginUs : 0;
    const int64_t forStalls = withStall ? m_stallUs : 0;
    return std::min(std::max({ m_floorUs, forArrivals, forPictures, forStalls }), mostUs);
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

int64_t PlayoutTarget::raise(int64_t arrivalsUs, bool recurring, int64_t pictureLagUs)
{
    learn(m_nowUs, arrivalsUs, recurring);
    m_targetUs = std::max(m_targetUs, wantedUs(arrivalsUs, pictureLagUs, true));
    return wantedUs(arrivalsUs, pictureLagUs, false);
}

void PlayoutTarget::waited(int64_t nowUs, int64_t waitUs, bool reconnected)
{
    if (waitUs <= stallLeastUs || waitUs > stallMostUs)
        return;
    // Stalls as long as half the one kept or more: the sender still stalls, and the reserve stays.
    const int64_t reserve = stallReserveUs(waitUs, reconnected);
    if (reserve >= m_stallUs / 2) {
        m_stallAtUs = nowUs;
        m_stallUs = std::max(m_stallUs, reserve);
        m_targetUs = std::max(m_targetUs, std::min(m_stallUs, mostUs));
    }
}

void PlayoutTarget::giveBack(int64_t *reserveUs, int64_t lastUs, int64_t nowUs, int64_t floorUs)
{
    if (*reserveUs <= 0 || nowUs - lastUs <= bunchHoldUs)
        return;
    // Gone for long enough: the reserve goes back as what is kept does.
    *reserveUs = std::max<int64_t>(0, *reserveUs - std::max(stepDownUs, *reserveUs / giveBackShare));
    if (*reserveUs <= floorUs)
        *reserveUs = 0;
}

void PlayoutTarget::update(int64_t nowUs, int64_t arrivalsUs, bool recurring, int64_t pictureLagUs)
{
    learn(nowUs, arrivalsUs, recurring);
    if (m_windowStartUs != INT64_MIN && nowUs - m_windowStartUs < windowUs)
        return;
    m_windowStartUs = nowUs;
    giveBack(&m_bunchUs, m_bunchAtUs, nowUs, arrivalsUs);
    giveBack(&m_stallUs, m_stallAtUs, nowUs, arrivalsUs);
    const int64_t wanted = wantedUs(arrivalsUs, pictureLagUs, true);
    if (wanted >= m_targetUs) {
        m_targetUs = wanted;
    } else {
        const int64_t step = std::max(stepDownUs, (m_targetUs - wanted) / giveBackShare);
        m_targetUs = std::max(wanted, m_targetUs - step);
    }
}
