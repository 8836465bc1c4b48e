#include "tests/support/threadlog.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QThread>

#include <cstdio>

#include <pthread.h>

namespace {
QtMessageHandler s_testLog = nullptr;
QThread *s_testThread = nullptr;
// As QtTest's own default, so that an engine in a loop cannot fill the test's output.
constexpr int mostOtherMessages = 2000;
QAtomicInt s_otherMessages = 0;

const char *level(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "QDEBUG ";
    case QtInfoMsg:
        return "QINFO  ";
    case QtWarningMsg:
        return "QWARN  ";
    case QtCriticalMsg:
        return "QCRIT  ";
    case QtFatalMsg:
        return "QFATAL ";
    }
    return "QMSG   ";
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QThread::currentThread() == s_testThread || type == QtFatalMsg) {
        s_testLog(type, context, message);
        return;
    }
    const int count = s_otherMessages.fetchAndAddRelaxed(1) + 1;
    if (count > mostOtherMessages) {
        if (count == mostOtherMessages + 1)
            std::fprintf(stderr, "QSYSTEM: more than %d messages from other threads: the rest are not shown\n",
                mostOtherMessages);
        return;
    }
    // The system's name of the thread: its QObject name may be changing under it as a pool hands it on.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // One write per line keeps lines of different threads apart.
    const QByteArray line = QByteArray(level(type)) + ": [" + QByteArray(name) + "] " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
} // namespace

void keepOtherThreadsOffTheTestLog()
{
    if (s_testLog)
        return;
    s_testThread = QThread::currentThread();
    s_testLog = qInstallMessageHandler(&handle);
}
