/*
 * Multiplexes many descriptors over one epoll instance, whose own descriptor a QSocketNotifier
 * watches. start must come before add, since add fails while no epoll exists. Each notifier
 * activation runs dispatch, which hands every ready descriptor to the readable callback.
 */
#include "platform/sockets/watchedset.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

WatchedSet::~WatchedSet()
{
    if (m_watch >= 0)
        ::close(m_watch);
}

bool WatchedSet::start(QObject *home, const Readable &readable)
{
    m_watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_watch < 0) {
        qWarning() << "the watched set is not made! errno:" << errno;
        return false;
    }
    m_readable = readable;
    m_notifier = new QSocketNotifier(m_watch, QSocketNotifier::Read, home);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { dispatch(); });
    return true;
}

void WatchedSet::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
}

bool WatchedSet::add(int descriptor)
{
    epoll_event event {};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = descriptor;
    return m_watch >= 0 && ::epoll_ctl(m_watch, EPOLL_CTL_ADD, descriptor, &event) == 0;
}

void WatchedSet::remove(int descriptor)
{
    if (m_watch >= 0)
        ::epoll_ctl(m_watch, EPOLL_CTL_DEL, descriptor, nullptr);
}

void WatchedSet::dispatch()
{
    epoll_event events[64];
    // A zero timeout never blocks. Since epoll is level-triggered here, ready descriptors beyond
    // 64, or ones left unread, keep the epoll readable and come back on the next activation.
    const int count = ::epoll_wait(m_watch, events, 64, 0);
    for (int i = 0; i < count; ++i)
        m_readable(events[i].data.fd);
}
