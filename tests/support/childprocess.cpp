/*
 * Starts a test's helper program, freezes and resumes it by process id, and ends it when the
 * object goes. pause and resume send SIGSTOP and SIGCONT. stop sends SIGCONT and SIGTERM, then
 * SIGKILL once the grace time has passed.
 */
#include "tests/support/childprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>

// Polls /proc/<pid>/stat every 2 ms. The state letter sits two bytes after the last ')', which is
// searched from the end because the name in parentheses may itself contain ')'. An unreadable file
// just keeps the loop polling until timeoutMs.
bool waitUntilStopped(qint64 pid, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            const QByteArray stat = status.readAll();
            const int close = stat.lastIndexOf(')');
            if (close > 0 && close + 2 < stat.size() && stat.at(close + 2) == 'T')
                return true;
        }
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(2);
    }
}

ChildProcess::ChildProcess(QObject *parent)
    : QProcess(parent)
{ }

ChildProcess::~ChildProcess()
{
    stop();
}

void ChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool ChildProcess::startProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    start(program, arguments);
    return waitForStarted(timeoutMs);
}

bool ChildProcess::pause()
{
    // Returns false when the program is not running or the signal cannot be sent.
    return isRunning() && ::kill(pid_t(pid()), SIGSTOP) == 0;
}

bool ChildProcess::resume()
{
    return isRunning() && ::kill(pid_t(pid()), SIGCONT) == 0;
}

void ChildProcess::stop(int graceMs)
{
    if (!isRunning())
        return;
    const pid_t id = pid_t(pid());
    if (id > 0) {
        ::kill(id, SIGCONT); // a stopped program does not see SIGTERM
        ::kill(id, SIGTERM);
        if (waitForFinished(graceMs))
            return;
        ::kill(id, SIGKILL);
    }
    // Reached after SIGKILL, or when no process id is known, so the finished process is still
    // waited for.
    waitForFinished(5000);
}
