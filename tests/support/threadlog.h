#ifndef THREADLOG_H
#define THREADLOG_H

// QtTest's log names the running row in every message it writes, and that name is freed when the row ends: a message
// from another thread at that moment can crash the test. From the call on (in initTestCase, once QtTest logs), what
// other threads log goes straight to the standard error, named by its thread, and the calling thread's messages go to
// QtTest's log as before (ignoreMessage and -maxwarnings hold for them).
void keepOtherThreadsOffTheTestLog();

#include <QtGlobal>

// A message handler of a row's own for a scope, the one before it given back however the row ends: a row that fails
// on its way must not leave the rows after it unheard (their expected warnings never reaching QtTest).
class ScopedMessageHandler
{
public:
    explicit ScopedMessageHandler(QtMessageHandler handler)
        : m_previous(qInstallMessageHandler(handler))
    { }
    ~ScopedMessageHandler() { qInstallMessageHandler(m_previous); }
    ScopedMessageHandler(const ScopedMessageHandler &) = delete;
    ScopedMessageHandler &operator=(const ScopedMessageHandler &) = delete;

    // Nothing shown: what a flood makes the program say would only fill the output.
    static void drop(QtMsgType, const QMessageLogContext &, const QString &) { }

private:
    QtMessageHandler m_previous;
};

#endif // THREADLOG_H
