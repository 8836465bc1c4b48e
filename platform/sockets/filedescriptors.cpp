/*
 * Reads the process's RLIMIT_NOFILE soft limit through getrlimit and raises it through setrlimit,
 * reporting the value before and after the attempt.
 */
#include "platform/sockets/filedescriptors.h"

#include <QFile>

#include <sys/resource.h>

quint64 FileDescriptors::limit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return quint64(limit.rlim_cur);
}

FileDescriptors::Raised FileDescriptors::raiseLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    Raised result { quint64(limit.rlim_cur), quint64(limit.rlim_cur) };
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY) {
        // The kernel takes no more than its own ceiling.
        QFile ceiling("/proc/sys/fs/nr_open");
        bool ok = false;
        const qulonglong value = ceiling.open(QIODevice::ReadOnly) ? ceiling.readAll().trimmed().toULongLong(&ok) : 0;
        // With no readable positive ceiling in nr_open, 1048576 is asked for instead.
        wanted = ok && value > 0 ? rlim_t(value) : rlim_t(1048576);
    }
    // An unlimited soft limit is left alone. With soft 1024 and hard 4096 the result is {1024,
    // 4096} when setrlimit succeeds and {1024, 1024} when it refuses.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            result.after = quint64(wanted);
    }
    return result;
}
