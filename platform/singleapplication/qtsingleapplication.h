#ifndef QTSINGLEAPPLICATION_H
#define QTSINGLEAPPLICATION_H

#include <QApplication>

class QLockFile;
class SingleInstanceChannel;

// A widgets application that knows whether another instance of itself (same program, same user) already
// runs. The first instance holds a lock file and listens on a local socket (SingleInstanceChannel); later ones can
// pass it a message, one line, which it acknowledges as soon as it has it.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    // A message longer than this is no message of ours: its connection is dropped.
    static constexpr int maxMessageBytes = 4096;

    // The id defaults to the program's file name; tests give their own.
    QtSingleApplication(int &argc, char **argv, const QString &appId = QString());
    ~QtSingleApplication() override;

    bool isRunning() const { return m_running; }
    QString id() const { return m_id; }
    // Where the running instance listens.
    QString socketPath() const { return m_socketName; }
    // To the running instance; true once it has taken the message, false when none did within the time (none
    // runs, or it does not answer): then the message is withdrawn, and an instance that reads it later drops it, so
    // that what it asks is done once, here or there (ChannelTicket). A connection closed unanswered (the instance
    // busy with others, or listening anew) is tried again within the time.
    bool sendMessage(const QString &message, int timeoutMs = 5000);

signals:
    void messageReceived(const QString &message);

private:
    QString m_id;
    QString m_socketName;
    QLockFile *m_lock = nullptr;
    SingleInstanceChannel *m_channel = nullptr;
    bool m_running = false;
};

#endif // QTSINGLEAPPLICATION_H
