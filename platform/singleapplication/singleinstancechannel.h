#ifndef SINGLEINSTANCECHANNEL_H
#define SINGLEINSTANCECHANNEL_H

#include <QObject>
#include <QString>
#include <QThread>

class SingleInstanceChannelWorker;

// The running instance's side of the single-instance channel: a local socket that takes one short line a
// connection, answers it with a line break and closes. Anyone of the user's may connect, so a connection costs
// little whatever it sends: the line is capped, a few connections are served at once, each has a short time to give
// its line, a newcomer takes the place of one that has not given it only once that one has had a moment
// (ChannelPlaces; meanwhile it waits with the system), and everything runs on a thread of its own. The socket is
// looked after: when its server stops (its file removed, or an accept that ran out of descriptors) it listens
// again, and keeps trying while it cannot.
class SingleInstanceChannel : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        // A longer line is no message of ours: its connection is dropped, nothing of it kept.
        int maxLineBytes = 4096;
        int maxConnections = 4;
        // How long a connection that has not given its line keeps its place against a newcomer.
        int takenOverAfterMs = 250;
        // From its acceptance: a later start writes its line at once.
        int connectionMs = 2000;
        // How often the socket is looked after (and a failed listen tried again).
        int checkMs = 1000;
    };

    explicit SingleInstanceChannel(const QString &socketPath, const Limits &limits, QObject *parent = nullptr);
    explicit SingleInstanceChannel(const QString &socketPath, QObject *parent = nullptr);
    // Stops the thread; the socket file goes with the server.
    ~SingleInstanceChannel() override;

    QString socketPath() const { return m_socketPath; }

signals:
    // One line a later start sent, without its line break.
    void messageReceived(const QString &message);
    // Each time the socket listens, the first time included.
    void listening();

private:
    QString m_socketPath;
    QThread m_thread;
    SingleInstanceChannelWorker *m_worker = nullptr;
};

#endif // SINGLEINSTANCECHANNEL_H
