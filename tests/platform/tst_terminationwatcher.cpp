// The termination signals end a program in order, also one that comes while the application is still being built.
#include "platform/termination/terminationwatcher.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <pthread.h>

class TestTerminationWatcher : public QObject
{
    Q_OBJECT
private slots:
    void signalWhileHeldIsTakenOnceWatched();
};

void TestTerminationWatcher::signalWhileHeldIsTakenOnceWatched()
{
    // One signal a process: the watcher then asks the application to end.
    const int signalNumber = SIGTERM;
    TerminationWatcher::holdUntilWatched();
    // Unheld, this would end the test process at once.
    QVERIFY(::pthread_kill(::pthread_self(), signalNumber) == 0);
    TerminationWatcher watcher;
    QVERIFY(watcher.isWatching());
    QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
    QVERIFY(requested.wait(10000));
    QCOMPARE(requested.takeFirst().at(0).toInt(), signalNumber);
    // Let through again: nothing is left held in this thread.
    sigset_t mask;
    QVERIFY(::pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0);
    QVERIFY(!sigismember(&mask, signalNumber));
}

QTEST_GUILESS_MAIN(TestTerminationWatcher)
#include "tst_terminationwatcher.moc"
