/*
 * Checks the floating praise notice, PraiseView, against two named students in the shared table.
 * readPraiseMessage always emits the user and the parsed count, and it shows a notice only for
 * type "1". That notice is hidden by a fade that a new praise restarts. The last test sends a line
 * from the fake classroom server and expects the view to receive it through the connection without
 * any wiring in the test.
 */
#include "tests/support/classroomlink.h"
#include "tests/support/threadlog.h"
#include "vrek/container/userinfohash.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/view/praiseview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

// The praise notice: who is named, the count passed on, and the fade that a new praise restarts.
class TestPraiseView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void notice_data();
    void notice();
    void secondPraiseRestartsTheFade();
    void sitsInTheMiddleOfTheScreen();
    void praiseFromTheServer();

private:
    ClassroomLink *m_link = nullptr;
};

void TestPraiseView::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_link = new ClassroomLink;
    QVERIFY(m_link->connectToServer());
}

void TestPraiseView::cleanupTestCase()
{
    delete m_link;
}

// S1's stored name equals g_userName, so a praise for S1 reads as "你" and not as the name.
void TestPraiseView::init()
{
    g_userInfoHash.clear();
    g_userInfoHash.updateUserInfo(UserInfo("S1", "李小明", "1"));
    g_userInfoHash.updateUserInfo(UserInfo("S2", "张小红", "1"));
    g_userName = "李小明";
}

void TestPraiseView::notice_data()
{
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text"); // empty: no notice

    QTest::newRow("the student") << "李小明"
                                 << "S1"
                                 << "1"
                                 << "老师表扬了 你";
    QTest::newRow("a classmate") << "李小明"
                                 << "S2"
                                 << "1"
                                 << "老师表扬了 张小红";
    // Type "2" still passes the count on, but it leaves the notice hidden with empty text.
    QTest::newRow("another kind only counts") << "李小明"
                                              << "S2"
                                              << "2"
                                              << "";
    // An id missing from the table gives an empty name; when g_userName is empty as well, the two
    // match and the notice says "你".
    QTest::newRow("somebody unknown") << "李小明"
                                      << "X9"
                                      << "1"
                                      << "老师表扬了 ";
    QTest::newRow("unknown, and no own name") << ""
                                              << "X9"
                                              << "1"
                                              << "老师表扬了 你";
}

void TestPraiseView::notice()
{
    QFETCH(QString, ownName);
    QFETCH(QString, userId);
    QFETCH(QString, type);
    QFETCH(QString, text);
    g_userName = ownName;
    PraiseView view;
    QSignalSpy counts(&view, &PraiseView::signalPraiseBtnChanged);
    view.readPraiseMessage(userId, "7", type);
    QCOMPARE(counts.count(), 1);
    // The count is passed on as an int, so the "7" string arrives as 7.
    QCOMPARE(counts.first(), QVariantList({ userId, 7 }));
    QCOMPARE(view.isVisible(), !text.isEmpty());
    QCOMPARE(view.text(), text);
}

void TestPraiseView::secondPraiseRestartsTheFade()
{
    PraiseView view;
    // A 600 ms fade lets the test watch the opacity drop below 0.9 and then check that a second
    // praise brings it back above 0.95 with new text.
    view.setFadeDuration(600);
    view.readPraiseMessage("S2", "1", "1");
    QVERIFY(view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view.opacity() < 0.9, 5000);
    view.readPraiseMessage("S1", "1", "1");
    QCOMPARE(view.text(), QString("老师表扬了 你"));
    QVERIFY(view.opacity() > 0.95);
    QVERIFY(view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view.isHidden(), 10000);
}

void TestPraiseView::sitsInTheMiddleOfTheScreen()
{
    PraiseView view;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The 136 by 218 notice is centred on the primary screen by subtracting half of each side, 68
    // and 109, from the screen's centre.
    QCOMPARE(view.geometry(), QRect(screen.width() / 2 - 68, screen.height() / 2 - 109, 136, 218));
    QVERIFY(view.windowFlags().testFlag(Qt::ToolTip));
    QVERIFY(view.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(view.testAttribute(Qt::WA_TranslucentBackground));
}

void TestPraiseView::praiseFromTheServer()
{
    PraiseView view;
    QSignalSpy counts(&view, &PraiseView::signalPraiseBtnChanged);
    m_link->server().sendLine("11\t4\tS2@3@1");
    QTRY_COMPARE(counts.count(), 1);
    QCOMPARE(counts.first(), QVariantList({ "S2", 3 }));
    QCOMPARE(view.text(), QString("老师表扬了 张小红"));
}

QTEST_MAIN(TestPraiseView)
#include "tst_praiseview.moc"
