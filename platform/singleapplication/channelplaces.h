#ifndef CHANNELPLACES_H
#define CHANNELPLACES_H

#include <QList>
#include <QtGlobal>

// Whose place a connection waiting to be taken on the single-instance channel takes. A later start writes its line
// the moment it connects and is answered at once; the places are for connections that have not written theirs yet.
// With a place free, the newcomer takes it. All taken, it takes the place held longest once that one has been held
// for takenOverAfterMs, and otherwise waits, with the connections the system keeps for the channel, until it has
// been: peers that say nothing and come back the moment they are closed are then taken a few times a second, not
// as fast as they come, and a later start still gets through them in a moment.
class ChannelPlaces
{
public:
    struct Limits
    {
        int places = 4;
        int takenOverAfterMs = 250;
    };
    struct Decision
    {
        enum Kind { Take, TakeOver, Wait };
        Kind kind = Take;
        // TakeOver: the place given up; Wait: how long until one may be.
        int place = -1;
        qint64 waitMs = 0;
    };

    // `since`: when each place was taken, in the order they were (ms of a steady clock); `now` on the same clock.
    static Decision decide(const QList<qint64> &since, qint64 now, const Limits &limits);
};

#endif // CHANNELPLACES_H
