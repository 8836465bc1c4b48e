#ifndef CHANNELTICKET_H
#define CHANNELTICKET_H

#include <QString>

// A later start's word on the single-instance channel is taken by the running instance or withdrawn by the later
// start, never both: a file beside the channel's socket, named after the later start's process, that the first of
// the two to act on it has (the instance removes it, the later start renames it). So whichever of them is slow (a
// running instance stopped or swapped out, a later start that gave up waiting for the answer), what the word asks is
// done once: a later start that withdrew it tells the student itself, and the instance, reading it late, drops it.
// The line itself is as it always was, so that a running instance of an earlier build still takes it; a word whose
// process has no ticket is taken as it comes. One word at a time a process.
class ChannelTicket
{
public:
    // A ticket for a word this process sends now; not valid when no file can be made there (the word then goes
    // without one).
    static ChannelTicket make(const QString &socketPath);
    bool isValid() const { return !m_path.isEmpty(); }

    // The later start gives up waiting: true when it withdrew the word (the instance never takes it now), false when
    // the instance took it first.
    bool withdraw();
    // The instance took it.
    bool isTaken() const;
    // The word was answered: nothing of the ticket is left behind (an instance of an earlier build leaves it).
    void discard();

    // The running instance's side, for a word from the process: whether to take it.
    enum Verdict { Taken, Withdrawn, NoTicket };
    static Verdict take(const QString &socketPath, qint64 process);

private:
    static QString ticketPath(const QString &socketPath, qint64 process);
    static QString withdrawnPath(const QString &socketPath, qint64 process);

    QString m_path;
    QString m_withdrawn;
};

#endif // CHANNELTICKET_H
