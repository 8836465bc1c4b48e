#ifndef WATCHEDSET_H
#define WATCHEDSET_H

#include <functional>

class QObject;
class QSocketNotifier;

// Descriptors a thread watches through one descriptor of its own, so that its event loop's turns cost the same
// however many are watched. Added and removed from any thread; started and stopped in the watching thread.
class WatchedSet
{
public:
    using Readable = std::function<void(int)>;

    WatchedSet() = default;
    ~WatchedSet();
    WatchedSet(const WatchedSet &) = delete;
    WatchedSet &operator=(const WatchedSet &) = delete;

    // Watches from the home's thread (the notifier is the home's child); false when the system gives no watch.
    bool start(QObject *home, const Readable &readable);
    void stop();
    bool isStarted() const { return m_watch >= 0; }
    // Readable also when its peer has closed or reset it.
    bool add(int descriptor);
    void remove(int descriptor);

private:
    void dispatch();

    int m_watch = -1;
    QSocketNotifier *m_notifier = nullptr;
    Readable m_readable;
};

#endif // WATCHEDSET_H
