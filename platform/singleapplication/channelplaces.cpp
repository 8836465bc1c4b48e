/*
 * Decides, from when each place was taken, whether a newcomer takes a free place, takes over the
 * place held longest, or waits until that place has been held long enough.
 */
#include "platform/singleapplication/channelplaces.h"

ChannelPlaces::Decision ChannelPlaces::decide(const QList<qint64> &since, qint64 now, const Limits &limits)
{
    Decision decision;
    if (since.size() < limits.places)
        return decision;
    int oldest = -1;
    for (int i = 0; i < since.size(); ++i) {
        if (oldest < 0 || since.at(i) < since.at(oldest))
            oldest = i;
    }
    const qint64 held = now - since.at(oldest);
    if (held >= limits.takenOverAfterMs) {
        decision.kind = Decision::TakeOver;
        decision.place = oldest;
        return decision;
    }
    decision.kind = Decision::Wait;
    // For example, if the oldest place has been held 100 ms of 250, the newcomer waits 150 ms.
    decision.waitMs = limits.takenOverAfterMs - held;
    return decision;
}
