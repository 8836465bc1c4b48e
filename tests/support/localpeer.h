#ifndef LOCALPEER_H
#define LOCALPEER_H

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

// One connection to a local (unix) socket, made as any program of the user's may make it: held without a word,
// a line and never a read, a flood, a trickle. A plain descriptor, so that a thousand of them cost the test only
// descriptors and no event loop.
class LocalPeer
{
public:
    explicit LocalPeer(const QString &path);
    ~LocalPeer();
    LocalPeer(const LocalPeer &) = delete;
    LocalPeer &operator=(const LocalPeer &) = delete;

    bool isConnected() const { return m_fd >= 0 && m_connected; }
    // Sends the head, then filler up to `total` bytes in all, for at most the time: what the other side took. It
    // stops early when the other side closes.
    qint64 send(const QByteArray &head, qint64 total, int timeoutMs);
    // Waits until the other side has closed the connection, reading what it answered meanwhile; true when it did.
    bool waitForClose(int timeoutMs);
    bool isClosed() const { return m_closed; }
    QByteArray answer() const { return m_answer; }
    void close();

    // A process's resident memory, from /proc; -1 when it cannot be read.
    static qint64 residentBytes(qint64 pid);
    // The descriptors a process has open; -1 when they cannot be counted.
    static int openDescriptors(qint64 pid);

private:
    // Reads what is there without waiting; notes a close.
    void drain();

    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    QByteArray m_answer;
};

// The soft limit of open descriptors of this process, and of the programs it starts meanwhile, lowered for the
// object's life.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        rlimit limited = m_saved;
        limited.rlim_cur = soft;
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &limited) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool isSet() const { return m_ok; }

private:
    rlimit m_saved {};
    bool m_ok = false;
};

#endif // LOCALPEER_H
