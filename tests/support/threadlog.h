#ifndef THREADLOG_H
#define THREADLOG_H

// QtTest's log names the running row in every message it writes, and that name is freed when the row ends: a message
// from another thread at that moment can crash the test. From the call on (in initTestCase, once QtTest logs), what
// other threads log goes straight to the standard error, named by its thread, and the calling thread's messages go to
// QtTest's log as before (ignoreMessage and -maxwarnings hold for them).
void keepOtherThreadsOffTheTestLog();

#endif // THREADLOG_H
