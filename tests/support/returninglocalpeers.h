#ifndef RETURNINGLOCALPEERS_H
#define RETURNINGLOCALPEERS_H

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

// Programs of the user's that connect to a local socket, say nothing, and connect again the moment the other side
// closes them: a thread each, one connection at a time, until stopped.
class ReturningLocalPeers
{
public:
    ReturningLocalPeers(const QString &path, int peers);
    ~ReturningLocalPeers();
    ReturningLocalPeers(const ReturningLocalPeers &) = delete;
    ReturningLocalPeers &operator=(const ReturningLocalPeers &) = delete;

    // The connections the other side closed so far.
    int comebacks() const { return m_comebacks; }
    // Connections the socket refused (nobody listening).
    int refused() const { return m_refused; }
    void stop();

private:
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_comebacks { 0 };
    std::atomic<int> m_refused { 0 };
    std::vector<std::thread> m_threads;
};

#endif // RETURNINGLOCALPEERS_H
