#ifndef CHANNELTICKET_H
#define CHANNELTICKET_H

#include <QByteArray>
#include <QString>

// A later start's word on the single-instance channel is taken by the running instance or withdrawn by the later
// start, never both: a file beside the channel's socket that the first of the two to remove it has. So whichever of
// them is slow (a running instance stopped or swapped out, a later start that gave up waiting for the answer), what
// the word asks is done once: a later start that withdrew it tells the student itself, and the instance, reading it
// late, drops it.
class ChannelTicket
{
public:
    // A new ticket beside the socket; not valid when no file can be made there (the word then goes without one).
    static ChannelTicket make(const QString &socketPath);
    bool isValid() const { return !m_token.isEmpty(); }

    // The line that carries the ticket and the message.
    QByteArray line(const QString &message) const;
    // The later start gives up waiting: true when it withdrew the word (the instance never takes it now), false when
    // the instance took it first.
    bool withdraw();
    // The instance took it (or it was withdrawn).
    bool isGone() const;
    // The word was answered: nothing of the ticket is left behind (an instance that knows none leaves it).
    void discard();

    // The running instance's side: the ticket and the message of a line; a line without a ticket is a message alone
    // (an empty token).
    static void parse(const QByteArray &line, QString &token, QString &message);
    // Takes the word of the ticket; true for the first of taker and withdrawer alone. A token that is no ticket's
    // name is taken by nobody.
    static bool take(const QString &socketPath, const QString &token);

private:
    static QString pathOf(const QString &socketPath, const QString &token);

    QString m_path;
    QString m_token;
};

#endif // CHANNELTICKET_H
