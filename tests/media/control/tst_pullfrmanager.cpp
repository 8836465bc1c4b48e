/*
 * Checks PullFRManager in both roles over a live classroom link. askingSide runs a lecturer's
 * client that opens one request with a generated id, accepts replies only for that id and then
 * closes it. answeringSide runs a listener's client that shows a received request, answers the
 * asker, and hides the request only on the matching end. Each test sets the role and user id,
 * builds its own manager, and reads what went through the shared link, which init() clears.
 */
#include "tests/support/classroomlink.h"
#include "tests/support/threadlog.h"
#include "vrek/media/control/pullfrmanager.h"
#include "vrek/utils/globalvalue.h"

#include <QtTest>

class TestPullFRManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void askingSide();
    void answeringSide();

private:
    ClassroomLink *m_link = nullptr;
};

void TestPullFRManager::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_link = new ClassroomLink;
    QVERIFY(m_link->connectToServer());
}

void TestPullFRManager::cleanupTestCase()
{
    delete m_link;
}

void TestPullFRManager::init()
{
    g_classId = "c1";
    m_link->clear();
}

void TestPullFRManager::askingSide()
{
    g_userType = 0;
    g_userId = "L1";
    PullFRManager manager;
    QSignalSpy starts(&manager, &PullFRManager::sendPullFRStartOut);
    QSignalSpy stops(&manager, &PullFRManager::sendPullFRStopOut);

    manager.startRequestFRIn();
    const QString id = manager.firstReplyId();
    // The generated id must be exactly 30 letters or digits; it ends the forwarded field.
    QVERIFY2(QRegularExpression("^[0-9A-Za-z]{30}$").match(id).hasMatch(), qPrintable(id));
    QCOMPARE(m_link->forwards(), QStringList { "11\t0\tc1\t3$10$L1$$$0$$" + id + "\t0" });
    // One request at a time.
    manager.startRequestFRIn();
    QCOMPARE(m_link->forwards().size(), 1);

    // Each reply carrying the running id emits its signal once. A reply with another id emits
    // nothing, and the warning it logs is the one expected by ignoreMessage.
    manager.receiveResponseFRStartIn("S1", id);
    manager.receiveResponseFRStopIn("S1", id);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("isLect:"));
    manager.receiveResponseFRStartIn("S2", "another");
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.at(0).at(0).toString(), QString("S1"));
    QCOMPARE(stops.size(), 1);

    manager.stopRequestFRIn();
    // Closing sends the matching end text with the same id and clears the running flag.
    QCOMPARE(m_link->forwards().last(), "11\t0\tc1\t3$11$L1$$$0$$" + id + "\t0");
    QVERIFY(!manager.isRequestRunning());
    // A late answer to the ended request is ignored.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("isLect:"));
    manager.receiveResponseFRStartIn("S3", id);
    QCOMPARE(starts.size(), 1);
}

void TestPullFRManager::answeringSide()
{
    g_userType = 1;
    g_userId = "S1";
    PullFRManager manager;
    QSignalSpy shown(&manager, &PullFRManager::showFRStartOut);
    QSignalSpy hidden(&manager, &PullFRManager::showFRStopOut);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("requestRunning: false"));
    // With no request received, an answer only warns and forwards nothing.
    manager.sendResponseFRStartIn();
    QVERIFY(m_link->forwards().isEmpty());

    manager.receiveRequestFRStartIn("L1", "fr1");
    QCOMPARE(shown.size(), 1);
    manager.sendResponseFRStartIn();
    manager.sendResponseFRStopIn();
    // Both answers are addressed to the asker L1 and carry his request id fr1.
    QCOMPARE(
        m_link->forwards(), QStringList({ "11\t1\tL1\t3$12$S1$L1$$0$$fr1\t0", "11\t1\tL1\t3$13$S1$L1$$0$$fr1\t0" }));

    // Another request's end is not this one's.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("frId: \"fr2\""));
    manager.receiveRequestFRStopIn("L1", "fr2");
    QCOMPARE(hidden.size(), 0);
    // Only the end carrying fr1 hides the request and clears the running flag.
    manager.receiveRequestFRStopIn("L1", "fr1");
    QCOMPARE(hidden.size(), 1);
    QVERIFY(!manager.isRequestRunning());
}

QTEST_GUILESS_MAIN(TestPullFRManager)
#include "tst_pullfrmanager.moc"
