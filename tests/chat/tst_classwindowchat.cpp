/*
 * Checks the chat panel inside the class windows, driven by chat lines that a local classroom
 * server sends over a real connection. initTestCase opens that connection once and installs a
 * shared user manager through the g_userInfoManager global, which the offline signal in
 * serverCommandsReachThePanel is emitted on. init runs setUpChatSession before every test. Each
 * test then builds its own window. Lines arrive asynchronously, so results from the server are
 * awaited with QTRY macros, while changes made from the test thread itself are checked at once.
 */
#include "tests/chat/chatsession.h"
#include "tests/support/classroomlink.h"
#include "tests/support/threadlog.h"
#include "vrek/chat/chatview.h"
#include "vrek/class/schoolclassview.h"
#include "vrek/container/userinfohash.h"
#include "vrek/profession/teacherclassview.h"
#include "vrek/userinfo/userinfomanager.h"
#include "vrek/userinfo/userinfoview.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/viewui/tiplabel.h"
#include "vrek/viewui/tipwidget.h"

#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {
// Builds a chat line with forward as the second tab field and cmType, sender and receiver in its
// dollar-separated tail. The second arg call fills %3 and %4 together, so chatLine(0, 1, "S2",
// "class9") gives "11\t0\t1$1$S2$1500000000$class9$aGk=".
QString chatLine(int forward, int cmType, const QString &sender, const QString &receiver)
{
    return QStringLiteral("11\t%1\t1$%2$%3$1500000000$%4$aGk=").arg(forward).arg(cmType).arg(sender, receiver);
}
} // namespace

// The chat panel in the class windows: its tab, the unread mark, the tips and the server's commands.
class TestClassWindowChat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void schoolWindowHoldsTheChatTab();
    void unreadMarkFollowsTheClassConversation();
    void serverCommandsReachThePanel();
    void teacherWindowShowsTheChatTips();

private:
    ClassroomLink *m_link = nullptr;
    UserInfoManager *m_users = nullptr;
};

void TestClassWindowChat::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_link = new ClassroomLink;
    QVERIFY(m_link->connectToServer());
    m_users = new UserInfoManager;
    g_userInfoManager = m_users;
}

void TestClassWindowChat::cleanupTestCase()
{
    // The global is cleared before the manager is deleted, so nothing that reads it afterwards can
    // reach the freed object.
    g_userInfoManager = nullptr;
    delete m_users;
    delete m_link;
    // The shared hash outlives each window, so it is emptied only once, after the last test.
    g_userInfoHash.clear();
}

void TestClassWindowChat::init()
{
    setUpChatSession();
}

void TestClassWindowChat::schoolWindowHoldsTheChatTab()
{
    SchoolClassView window;
    ChatView *chat = window.chatView();
    QVERIFY(chat);
    QTabWidget *tabs = window.userChatWidget();
    // Index 1 is the chat tab and index 0 the participants' tab; both tests below switch between
    // them by these indexes.
    QCOMPARE(chat->parentWidget(), tabs->widget(1));
    QCOMPARE(tabs->widget(1)->styleSheet(), QString("background-color: white;"));
    // The participants' tab holds the participant panel alone.
    QCOMPARE(tabs->widget(0)->layout()->count(), 1);
    QCOMPARE(window.userInfoView()->parentWidget(), tabs->widget(0));
    // The unread mark is the chat tab's right-side tab button, and a new window starts with it
    // hidden.
    QCOMPARE(tabs->tabBar()->tabButton(1, QTabBar::RightSide), static_cast<QWidget *>(window.chatTipLabel()));
    QVERIFY(!window.chatTipLabel()->isTipShown());
}

void TestClassWindowChat::unreadMarkFollowsTheClassConversation()
{
    SchoolClassView window;
    ChatView *chat = window.chatView();
    TipLabel *mark = window.chatTipLabel();

    m_link->server().sendLine(chatLine(0, 1, "S2", "class9"));
    // A class message that arrives while the participants' tab is current raises the mark.
    QTRY_VERIFY_WITH_TIMEOUT(mark->isTipShown(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(chat->listWidget()->count(), 2, 5000);
    window.userChatWidget()->setCurrentIndex(1);
    // Switching to the chat tab clears the mark synchronously, so no wait is needed here.
    QVERIFY(!mark->isTipShown());

    // A personal text marks its sender's conversation, not the chat tab.
    window.userChatWidget()->setCurrentIndex(0);
    // Forward 1, cmType 0, addressed to S1 rather than to the class; it raises S2's unread count
    // and leaves the tab mark alone.
    m_link->server().sendLine(chatLine(1, 0, "S2", "S1"));
    QTRY_COMPARE_WITH_TIMEOUT(chat->unreadCount("S2"), 1, 5000);
    QVERIFY(!mark->isTipShown());
}

void TestClassWindowChat::serverCommandsReachThePanel()
{
    SchoolClassView window;
    ChatView *chat = window.chatView();
    m_link->server().sendLine(chatLine(0, 1, "S2", "class9"));
    m_link->server().sendLine(chatLine(0, 3, "L1", "all"));
    // The cmType 3 line from L1 to "all" disables the input; the wait ends only once that line has
    // been handled.
    QTRY_VERIFY_WITH_TIMEOUT(!chat->textEdit()->isEnabled(), 5000);
    // Rows are built in the event-loop turn after their lines.
    QTRY_COMPARE_WITH_TIMEOUT(chat->listWidget()->count(), 2, 5000);

    // The lecturer leaves: the input is free again.
    emit m_users->signalLectIdOffline("L1");
    // The signal is emitted directly on this thread, so both widgets are enabled again before the
    // checks with no wait.
    QVERIFY(chat->textEdit()->isEnabled());
    QVERIFY(chat->sendButton()->isEnabled());

    // The server's clear-screen command.
    m_link->server().sendLine("29\t0\tx\td\t3");
    // The clear-screen command empties the list that held two rows a moment earlier.
    QTRY_COMPARE_WITH_TIMEOUT(chat->listWidget()->count(), 0, 5000);

    // Tips go to the window's tip bar.
    emit chat->showMessageTip("消息包含敏感词", 5);
    QVERIFY(!window.tipWidget()->isHidden());
    QCOMPARE(window.tipWidget()->text(), QString("消息包含敏感词"));
}

void TestClassWindowChat::teacherWindowShowsTheChatTips()
{
    // These globals stay set after this test. It is the last slot in declaration order, so no
    // later test in this class runs after it.
    g_userType = 2;
    g_userId = "L1";
    g_classType = 5;
    TeacherClassView window;
    ChatView *chat = window.chatView();
    QVERIFY(chat);
    QVERIFY(window.rightWidget()->isAncestorOf(chat));
    QVERIFY(!chat->titleLabel()->isHidden());
    emit chat->showMessageTip("tip", 5);
    QVERIFY(!window.tipWidget()->isHidden());
    QCOMPARE(window.tipWidget()->text(), QString("tip"));
}

QTEST_MAIN(TestClassWindowChat)
#include "tst_classwindowchat.moc"
