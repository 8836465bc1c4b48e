/*
 * Exercises ThreadFactory, which hands out numeric ids, each tied to a running QThread, and counts
 * the objects each thread carries. allocThreadId picks or creates a thread and returns its id, and
 * getThread and getThreadId map between ids and threads. releaseThreadId drops one object; in the
 * growing mode it removes the thread once none remain, returning true only then. The tests cover
 * id wrap-around and exhaustion, per-thread capacity, and a fixed pool shared by least load. They
 * also cover releasing a thread whose object is still busy, and unbinding from a worker's own
 * thread through signalUnbindThread.
 */
#include "tests/support/threadlog.h"
#include "vrek/utils/threadfactory.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {
// Parks the thread it lives in: block() reports entry, then waits until the test releases it, so
// the thread's event loop stays busy meanwhile.
class Blocker : public QObject
{
    Q_OBJECT
public:
    QSemaphore entered;
    QSemaphore release;
public slots:
    void block()
    {
        entered.release();
        release.acquire();
    }
};
} // namespace

class TestThreadFactory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstAllocationsInAFreshFactory();
    void releaseOfTheLastObjectRemovesTheThread();
    void unknownIdsAndThreads();
    void idsWrapAndSkipIdsInUse();
    void allIdsInUseDoesNotHang();
    void capacityPerThread();
    void fixedPoolSharesByLeastLoad();
    void releaseOfABusyThreadDoesNotAbort();
    void unbindDeletesTheObjectAndReleases();
    void sharedInstance();
};

void TestThreadFactory::initTestCase()
{
    // Workers unbind themselves from their own threads and log there, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

void TestThreadFactory::firstAllocationsInAFreshFactory()
{
    ThreadFactory factory;
    // A fresh factory starts ids at 1.
    QCOMPARE(factory.allocThreadId(), 1u);
    QCOMPARE(factory.threadCount(), 1); // the thread made by initialisation serves the first object
    QCOMPARE(factory.allocThreadId(), 2u);
    QCOMPARE(factory.threadCount(), 2);
    QThread *first = factory.getThread(1);
    QVERIFY(first);
    QVERIFY(first->isRunning());
    QCOMPARE(factory.getThreadId(first), 1u);
    // Each thread here carries one object, so each release removes its thread and returns true.
    QVERIFY(factory.releaseThreadId(1));
    QVERIFY(factory.releaseThreadId(2));
}

void TestThreadFactory::releaseOfTheLastObjectRemovesTheThread()
{
    ThreadFactory factory;
    const unsigned int id = factory.allocThreadId();
    // The QPointer turns null when the thread is deleted, which is how the test sees the release
    // delete it.
    QPointer<QThread> thread = factory.getThread(id);
    QVERIFY(thread);
    QVERIFY(factory.releaseThreadId(id));
    QVERIFY(thread.isNull());
    QCOMPARE(factory.threadCount(), 0);
    // After removal the id is unknown, so getThread logs a critical message that the test declares
    // as expected.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("the thread does not exist! i:"));
    QVERIFY(!factory.getThread(id));
    QVERIFY(!factory.releaseThreadId(id)); // a second release changes nothing
}

void TestThreadFactory::unknownIdsAndThreads()
{
    ThreadFactory factory;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("the thread does not exist! i: 42"));
    QVERIFY(!factory.getThread(42));
    QThread foreign;
    // A thread the factory never made has no id, and the lookup gives noThreadId.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("the th does not exist! th"));
    QCOMPARE(factory.getThreadId(&foreign), ThreadFactory::noThreadId);
    QVERIFY(!factory.releaseThreadId(42));
}

void TestThreadFactory::idsWrapAndSkipIdsInUse()
{
    // The second constructor argument makes 5 the highest id, as the sequence checked below shows.
    ThreadFactory factory(nullptr, 5);
    const unsigned int a = factory.allocThreadId(); // 1
    const unsigned int b = factory.allocThreadId(); // 2
    QCOMPARE(a, 1u);
    QCOMPARE(b, 2u);
    QList<unsigned int> seen;
    // Each id is released at once, so six allocations walk through 3, 4 and 5 twice while 1 and 2
    // stay held.
    for (int i = 0; i < 6; ++i) {
        const unsigned int id = factory.allocThreadId();
        seen.append(id);
        QVERIFY(factory.releaseThreadId(id));
    }
    // 3, 4, 5, then past the end back to the start, skipping 1 and 2 that are still held.
    QCOMPARE(seen, (QList<unsigned int> { 3, 4, 5, 3, 4, 5 }));
    factory.releaseThreadId(a);
    factory.releaseThreadId(b);
}

void TestThreadFactory::allIdsInUseDoesNotHang()
{
    // With 3 as the highest id, three allocations use up the whole range.
    ThreadFactory factory(nullptr, 3);
    QList<unsigned int> ids;
    for (int i = 0; i < 3; ++i)
        ids.append(factory.allocThreadId());
    QCOMPARE(ids, (QList<unsigned int> { 1, 2, 3 }));
    QTest::ignoreMessage(QtCriticalMsg, "every thread id is in use, no thread created");
    // When the range is exhausted, the call gives noThreadId with a critical log rather than
    // searching forever, and no thread is added.
    QCOMPARE(factory.allocThreadId(), ThreadFactory::noThreadId);
    QCOMPARE(factory.threadCount(), 3);
    QVERIFY(factory.releaseThreadId(2));
    QCOMPARE(factory.allocThreadId(), 2u); // a freed id is taken again
    for (unsigned int id : ids)
        factory.releaseThreadId(id);
}

void TestThreadFactory::capacityPerThread()
{
    ThreadFactory factory;
    // With capacity 2, a thread takes two objects before a new one is made, so the allocations go
    // 1, 1, 2.
    factory.initThreadType(ThreadFactory::GrowingPool, 2);
    QCOMPARE(factory.allocThreadId(), 1u);
    QCOMPARE(factory.allocThreadId(), 1u);
    QCOMPARE(factory.allocThreadId(), 2u);
    QCOMPARE(factory.threadLoad(1), 2u);
    QVERIFY(!factory.releaseThreadId(1)); // still carries one object
    QVERIFY(factory.releaseThreadId(1));
    QVERIFY(factory.releaseThreadId(2));
}

void TestThreadFactory::fixedPoolSharesByLeastLoad()
{
    ThreadFactory factory;
    // A fixed pool of 3 starts all three threads at once, so threadCount is 3 before any
    // allocation.
    factory.initThreadType(ThreadFactory::FixedPool, 3);
    factory.initThreadType(ThreadFactory::GrowingPool, 1); // the type cannot change afterwards
    QCOMPARE(factory.threadCount(), 3);
    QSet<unsigned int> first;
    for (int i = 0; i < 3; ++i)
        first.insert(factory.allocThreadId());
    QCOMPARE(first, (QSet<unsigned int> { 1, 2, 3 }));
    // All three threads carry one object, so whichever one is least loaded and picked now carries
    // 2.
    const unsigned int fourth = factory.allocThreadId();
    QCOMPARE(factory.threadLoad(fourth), 2u);
    QVERIFY(!factory.releaseThreadId(fourth)); // fixed-pool threads are never removed
    QVERIFY(!factory.releaseThreadId(fourth));
    QCOMPARE(factory.threadCount(), 3);
    // Stop the pool's threads by hand: the factory leaves them running by design.
    for (unsigned int id = 1; id <= 3; ++id) {
        QThread *thread = factory.getThread(id);
        thread->quit();
        // Each thread is quit and waited on before delete, since destroying a running QThread is
        // not allowed.
        thread->wait();
        delete thread;
    }
}

void TestThreadFactory::releaseOfABusyThreadDoesNotAbort()
{
    ThreadFactory factory;
    // A short release wait of 50, so the blocked thread cannot finish its loop within it.
    factory.setReleaseWait(50);
    const unsigned int id = factory.allocThreadId();
    QPointer<QThread> thread = factory.getThread(id);
    auto *blocker = new Blocker;
    blocker->moveToThread(thread);
    QMetaObject::invokeMethod(blocker, "block", Qt::QueuedConnection);
    // Waits up to 5 s for block() to start on the worker thread, so the release below meets a busy
    // loop.
    QVERIFY(blocker->entered.tryAcquire(1, 5000));

    // The release still counts: the id is dropped and the count falls to 0, even though the thread
    // keeps running.
    QVERIFY(factory.releaseThreadId(id));
    QVERIFY(thread); // still running its busy object: not deleted
    QCOMPARE(factory.threadCount(), 0);

    // Freeing block() lets the thread's loop end, after which the thread deletes itself, as the
    // QPointer then shows.
    blocker->release.release();
    QTRY_VERIFY(thread.isNull()); // it deletes itself once its loop has ended
    // The blocker has no parent and its thread is gone, so the test deletes it itself.
    delete blocker;
}

void TestThreadFactory::unbindDeletesTheObjectAndReleases()
{
    ThreadFactory factory;
    const unsigned int id = factory.allocThreadId();
    QPointer<QThread> thread = factory.getThread(id);
    QPointer<QObject> worker = new QObject;
    worker->moveToThread(thread);
    // Counts emissions of signalUnbindThread, which is expected exactly once for this one unbind.
    QSignalSpy spy(&factory, &ThreadFactory::signalUnbindThread);
    // A worker ends itself from its own thread; the release arrives in the factory's thread.
    QMetaObject::invokeMethod(worker, [&factory, w = worker.data(), id] { factory.unbindThread(w, id); });
    // QTRY keeps running this thread's event loop, so the queued release can be handled here.
    QTRY_COMPARE(spy.count(), 1);
    // Unbinding deletes the worker and, since it was the last object on its thread, the thread as
    // well.
    QTRY_VERIFY(worker.isNull());
    QTRY_VERIFY(thread.isNull());
    QCOMPARE(factory.threadCount(), 0);
}

void TestThreadFactory::sharedInstance()
{
    // Every call returns the same shared factory.
    QVERIFY(ThreadFactory::getInstance());
    QCOMPARE(ThreadFactory::getInstance(), ThreadFactory::getInstance());
}

QTEST_GUILESS_MAIN(TestThreadFactory)
#include "tst_threadfactory.moc"
