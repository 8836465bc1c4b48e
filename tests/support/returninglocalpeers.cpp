/*
 * One thread per peer loops until stop(): a LocalPeer that cannot connect counts a refusal and
 * retries after 1 ms, and one that connects waits for the other side to close it, then counts a
 * comeback.
 */
#include "tests/support/returninglocalpeers.h"

#include "tests/support/localpeer.h"

#include <unistd.h>

ReturningLocalPeers::ReturningLocalPeers(const QString &path, int peers)
{
    for (int i = 0; i < peers; ++i) {
        m_threads.emplace_back([this, path] {
            while (!m_stop) {
                LocalPeer peer(path);
                if (!peer.isConnected()) {
                    ++m_refused;
                    ::usleep(1000);
                    continue;
                }
                // Polls in 100 ms waits, so a thread sees stop() within about 100 ms.
                while (!m_stop && !peer.waitForClose(100)) { }
                if (peer.isClosed())
                    ++m_comebacks;
            }
        });
    }
}

ReturningLocalPeers::~ReturningLocalPeers()
{
    stop();
}

void ReturningLocalPeers::stop()
{
    m_stop = true;
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}
