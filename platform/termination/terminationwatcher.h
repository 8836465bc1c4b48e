#ifndef TERMINATIONWATCHER_H
#define TERMINATIONWATCHER_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into an orderly end: the application leaves its event loop with 128 plus the
// signal's number, so that what it holds (its instance lock, its servers, the programs it started) is let go as
// on any other end. A signal the process was started with ignored stays ignored. One watcher per process.
class TerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;

    // Holds the signals back in the calling thread (and the threads it starts) until a watcher is made, which lets
    // them through: what comes while the application is being built (its instance lock taken, its threads started)
    // ends it in order too, once it can.
    static void holdUntilWatched();

    // False when the signals cannot be watched (a second watcher, no pipe); they then keep their default.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // Before the application is asked to exit.
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

#endif // TERMINATIONWATCHER_H
