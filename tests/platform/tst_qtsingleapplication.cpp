#include <QProcess>
#include <QUuid>
#include <QtTest>

#include <csignal>

class TestQtSingleApplication : public QObject
{
    Q_OBJECT
private slots:
    void secondInstanceHandsOverAndEnds();
    void lockOfACrashedInstanceIsTakenOver();
    void instanceThatDoesNotAnswerTakesNothing();
};

void TestQtSingleApplication::secondInstanceHandsOverAndEnds()
{
    const QString id = "tst-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess first;
    first.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("first"));

    QProcess second;
    second.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("running sent"));

    QVERIFY(first.waitForFinished(10000));
    QVERIFY(first.readAllStandardOutput().contains("got:hello"));

    // Once the first has gone, a new start is the first again.
    QProcess third;
    third.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(third.waitForReadyRead(10000));
    QCOMPARE(third.readLine().trimmed(), QByteArray("first"));
    third.kill();
    third.waitForFinished();
}

void TestQtSingleApplication::lockOfACrashedInstanceIsTakenOver()
{
    const QString id = "tst-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess crashed;
    crashed.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(crashed.waitForReadyRead(10000));
    crashed.kill(); // leaves its lock file and socket behind
    QVERIFY(crashed.waitForFinished(10000));

    QProcess next;
    next.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(next.waitForReadyRead(10000));
    QCOMPARE(next.readLine().trimmed(), QByteArray("first"));
    next.kill();
    next.waitForFinished();
}

// A first instance that hangs (stopped) holds its lock and its socket, but takes no message: the later start
// learns so within its time, instead of taking a message written into the socket for one that was read.
void TestQtSingleApplication::instanceThatDoesNotAnswerTakesNothing()
{
    const QString id = "tst-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess first;
    first.start(QStringLiteral(SINGLE_CHILD), { id });
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("first"));
    QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QProcess second;
    second.start(QStringLiteral(SINGLE_CHILD), { id });
    const bool ended = second.waitForFinished(20000);
    QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
    QVERIFY(ended);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("running unsent"));
    first.kill();
    first.waitForFinished();
}

QTEST_GUILESS_MAIN(TestQtSingleApplication)
#include "tst_qtsingleapplication.moc"
