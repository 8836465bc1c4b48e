/*
 * Drives ChatView with chat messages built at fixed second offsets from one start instant, then
 * reads the list back as row kinds and texts. Rows are queued rather than listed at once, so most
 * tests call flushRows before looking and the burst tests wait for hasPendingRows to fall. One
 * ClassroomLink, connected once for the whole run, carries the view's forwarded mute lines and a
 * burst read from the fake server; init resets the chat session, adds the prime participant S3 and
 * empties the link. Tests that depend on the user or class type set those globals before the view
 * is built.
 */
#include "tests/chat/chatsession.h"
#include "tests/support/classroomlink.h"
#include "tests/support/threadlog.h"
#include "vrek/chat/chatitemwidget.h"
#include "vrek/chat/chatview.h"
#include "vrek/container/userinfohash.h"
#include "vrek/message/tsprotocolanalysis.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

namespace {
// Every message time is an offset in seconds from this instant, so time-line gaps can be stated as
// plain differences of offsets.
const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);

// Builds a chat message of the given type whose send and receive times are both start plus offset.
ChatMessage text(quint32 cmType, const QString &sender, const QString &receiver, qint64 offset,
    const QString &content = QStringLiteral("hello"))
{
    ChatMessage message;
    message.setCmType(cmType);
    message.setSenderId(sender);
    // The receiver argument is stored with setSenderName; the view files a text under it, so an
    // own personal text to S3 is counted under S3 (see personalTexts).
    message.setSenderName(receiver);
    message.setSendTime(start.addSecs(offset));
    message.setReceiveTime(start.addSecs(offset));
    message.setContent(content);
    return message;
}

ChatMessage classText(const QString &sender, qint64 offset, const QString &content = QStringLiteral("hello"))
{
    // class9 is the id the view uses for the class conversation: its unread count and the target
    // it falls back to after a personal target is removed.
    return text(ChatMessage::WholeClass, sender, "class9", offset, content);
}

// The kinds of the list's rows: 0 time line, 1 own, 2 another's.
QString kinds(const ChatView &view)
{
    QStringList out;
    for (int i = 0; i < view.listWidget()->count(); ++i)
        out << QString::number(view.row(i) ? view.row(i)->kind() : -1);
    return out.join(' ');
}

// Forwarded mute lines without their send time.
QStringList muteLines(const QStringList &lines)
{
    QStringList out;
    for (QString line : lines)
        out << line.replace(QRegularExpression("\\$\\d{9,}\\$"), "$T$");
    // Sorting makes the comparison independent of the order in which the view walks the
    // participants.
    out.sort();
    return out;
}
} // namespace

// The chat panel's list: time lines, the item limit, unread marks, mutes, clearing and the targets.
class TestChatView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void timeLines_data();
    void timeLines();
    void listKeepsAHundredItems();
    void burstKeepsTheLastRowsAndReleasesTheRest_data();
    void burstKeepsTheLastRowsAndReleasesTheRest();
    void burstOverTheLinkLeavesTheWindowTurns();
    void unreadMarks();
    void personalTexts();
    void muteChanges_data();
    void muteChanges();
    void lecturerLeavingFreesTheInput();
    void clearScreen_data();
    void clearScreen();
    void muteAll();
    void lateJoinerIsMutedWhileAllAre();
    void targets();
    void panelByUserAndClass_data();
    void panelByUserAndClass();
    void resizeRefitsTheRows();
    void tipLabel();

private:
    // Shared by every test; init clears what it recorded so each test sees only its own forwards
    // and lines.
    ClassroomLink *m_link = nullptr;
};

void TestChatView::initTestCase()
{
    // The classroom connection's socket logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // Registered so signals carrying a ChatMessage can be queued between threads and recorded by
    // spies.
    qRegisterMetaType<ChatMessage>();
    m_link = new ClassroomLink;
    // A failure here stops the whole run, since every later test sends or reads over this link.
    QVERIFY(m_link->connectToServer());
}

void TestChatView::cleanupTestCase()
{
    delete m_link;
    g_userInfoHash.clear();
}

void TestChatView::init()
{
    setUpChatSession();
    // The prime flag makes S3's name red in the list (checked in unreadMarks); S3 also receives
    // the mute forwards in muteAll.
    UserInfo prime("S3", "Bob", "1");
    prime.setPrime(true);
    g_userInfoHash.updateUserInfo(prime);
    // Both the link's forwards and the server's lines are emptied, so lines left by an earlier
    // test cannot match later comparisons.
    m_link->clear();
    m_link->server().clearLines();
}

void TestChatView::timeLines_data()
{
    QTest::addColumn<QStringList>("steps"); // a message at +N seconds, or "clear"
    QTest::addColumn<QString>("kinds");

    // Kinds read 0 for a time line and 2 for another's row, so "0 2" is one time line above one
    // text.
    QTest::newRow("first row") << QStringList { "0" } << "0 2";
    QTest::newRow("59 s later") << QStringList { "0", "59" } << "0 2 2";
    QTest::newRow("60 s later") << QStringList { "0", "60" } << "0 2 0 2";
    // A text older than the row above it gets its own time line, even though the gap is only one
    // second.
    QTest::newRow("earlier than the last row") << QStringList { "0", "-1" } << "0 2 0 2";
    // Each gap is 50, 50 and 59 seconds from the previous row, all under 60, so no time line
    // follows the first, although 159 is well past a minute from it.
    QTest::newRow("each gap from the last row") << QStringList { "0", "50", "100", "159" } << "0 2 2 2 2";
    // Clearing drops the rows, and the next text starts over with a time line.
    QTest::newRow("after a clear") << QStringList { "0", "clear", "1" } << "0 2";
}

void TestChatView::timeLines()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, kinds);
    ChatView view;
    for (const QString &step : steps) {
        if (step == "clear")
            view.onChatClearButtonClicked();
        else
            view.addSchoolClassMessage(classText("S2", step.toLongLong()));
    }
    // Lists the queued rows now, so the kinds can be read without waiting on the event loop.
    view.flushRows();
    QCOMPARE(::kinds(view), kinds);
    // After any sequence the selection sits on the last item, keeping the newest text in view.
    QCOMPARE(view.listWidget()->currentRow(), view.listWidget()->count() - 1);
}

void TestChatView::listKeepsAHundredItems()
{
    ChatView view;
    // 99 texts within one minute plus their single time line fill exactly 100 items.
    for (int i = 0; i < 99; ++i)
        view.addSchoolClassMessage(classText("S2", 0, QString::number(i)));
    view.flushRows();
    QCOMPARE(view.listWidget()->count(), 100);
    QCOMPARE(view.row(0)->kind(), int(ChatItemWidget::TimeLine));
    QCOMPARE(view.row(0)->text(), start.toString("hh:mm"));

    // A time line and a row: one item goes, the oldest.
    view.addSchoolClassMessage(classText("S2", 600, "late"));
    view.flushRows();
    // 100 items plus the new time line and its row, less the one oldest item, gives 101; the first
    // time line is what goes, so row 0 is now text "0".
    QCOMPARE(view.listWidget()->count(), 101);
    QCOMPARE(view.row(0)->text(), QString("0"));
    QCOMPARE(view.row(99)->kind(), int(ChatItemWidget::TimeLine));
    QCOMPARE(view.row(100)->text(), QString("late"));
    view.addSchoolClassMessage(classText("S2", 601, "later"));
    // At 601 s no time line is needed, so one row comes in and one goes out: the count stays 101
    // and row 0 becomes "1".
    view.flushRows();
    QCOMPARE(view.listWidget()->count(), 101);
    QCOMPARE(view.row(0)->text(), QString("1"));

    // The picture-sent row does not trim the list.
    view.onInsertPicture("S1", "/tmp/a.png");
    view.flushRows();
    QCOMPARE(view.listWidget()->count(), 102);
}

void TestChatView::burstKeepsTheLastRowsAndReleasesTheRest_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("fewer than the limit") << 40;
    QTest::newRow("just over the limit") << 101;
    QTest::newRow("a burst") << 3000;
}

void TestChatView::burstKeepsTheLastRowsAndReleasesTheRest()
{
    QFETCH(int, lines);
    ChatView view;
    view.resize(300, 500);
    view.show();
    // The rows of one turn: a time line, then the texts (all within the same minute).
    view.addSchoolClassMessage(classText("S2", 0, "first"));
    // All at offset 0, so the whole burst sits under one time line and count is lines plus one
    // before any cap.
    for (int i = 1; i < lines; ++i)
        view.addSchoolClassMessage(classText("S2", 0, QString::number(i)));
    QVERIFY(view.hasPendingRows());
    // Rows that would be trimmed before being seen are never queued.
    int widgetsAtEnd = -1;
    // Counts the live row widgets at the moment the queue reports it is done, to prove trimmed
    // rows were already deleted.
    connect(&view, &ChatView::rowsShown, &view,
        [&] { widgetsAtEnd = view.listWidget()->findChildren<ChatItemWidget *>().size(); });
    QTRY_VERIFY_WITH_TIMEOUT(!view.hasPendingRows(), 30000);

    const int count = view.listWidget()->count();
    // For 40 lines all 41 items stay; for 101 and 3000 the list is capped at maxItems.
    QCOMPARE(count, qMin(lines + 1, int(ChatView::maxItems)));
    QCOMPARE(view.row(count - 1)->text(), lines > 1 ? QString::number(lines - 1) : QString("first"));
    // In order, without gaps: each row holds the text after the one above it.
    for (int i = 1; i < count - 1; ++i) {
        // Time lines carry no number, so only a text row is checked against the next row's number.
        if (view.row(i)->kind() != int(ChatItemWidget::TimeLine))
            QCOMPARE(view.row(i + 1)->text().toInt(), view.row(i)->text().toInt() + 1);
    }
    // Trimmed rows are gone the moment the last rows are listed, not when the loop gets round to them.
    QCOMPARE(widgetsAtEnd, count);
    QCOMPARE(view.listWidget()->currentRow(), count - 1);
}

void TestChatView::burstOverTheLinkLeavesTheWindowTurns()
{
    ChatView view;
    view.resize(300, 500);
    view.show();
    const int lines = 20000;
    QStringList bodies;
    for (int i = 0; i < lines; ++i) {
        QString text;
        // Each text is encoded the way the client protocol sends it, then prefixed so the server
        // delivers it as an incoming chat line.
        QVERIFY(TSProtocolAnalysis::sendChatMessage(classText("S2", 0, QString::number(i)), text));
        bodies << "11\t0\t" + text;
    }
    QStringList received;
    connect(m_link->manager(), &SocketClientManager::readChatMessage, &view,
        [&](const ChatMessage &message) { received << message.getContent(); });
    // A zero timer runs once per turn of the event loop: it must get turns while the burst is read.
    int turnsDuringBurst = 0;
    QTimer turn;
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, &view, [&] {
        // Counts only turns that happen after the first text arrives and before the last, that is,
        // while the burst is still being read.
        if (!received.isEmpty() && received.size() < lines)
            ++turnsDuringBurst;
    });
    turn.start();
    m_link->server().sendLines(bodies);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), lines, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!view.hasPendingRows(), 30000);
    turn.stop();

    // More than one such turn shows the reading yields to the event loop instead of taking all
    // 20000 lines in a single turn.
    QVERIFY(turnsDuringBurst > 1);
    for (int i = 0; i < lines; ++i)
        QCOMPARE(received.at(i), QString::number(i));
    // 20000 texts and one time line overflow the cap, so the list holds exactly maxItems with the
    // last text at the bottom.
    QCOMPARE(view.listWidget()->count(), int(ChatView::maxItems));
    QCOMPARE(view.row(ChatView::maxItems - 1)->text(), QString::number(lines - 1));
    // Nothing read from the socket is left waiting to be parsed once all texts are received.
    QCOMPARE(m_link->manager()->pendingLineCount(), 0);
}

void TestChatView::unreadMarks()
{
    ChatView view;
    QSignalSpy tips(&view, &ChatView::signalUserChatTip);

    // The participants' tab is showing: the class's text is listed and marked unread.
    view.addSchoolClassMessage(classText("S2", 0));
    view.addSchoolClassMessage(classText("S2", 1));
    view.flushRows();
    // Three items: a time line and two rows, as both texts fall in the same minute.
    QCOMPARE(view.listWidget()->count(), 3);
    QCOMPARE(view.unreadCount("class9"), 2);
    QCOMPARE(tips.count(), 2);
    QCOMPARE(tips.last(), QVariantList({ "class9", true }));

    // The chat tab clears it and keeps it clear while it shows.
    view.onUserWidgetChange(1);
    QCOMPARE(view.unreadCount("class9"), 0);
    QCOMPARE(tips.last(), QVariantList({ "class9", false }));
    tips.clear();
    view.addSchoolClassMessage(classText("S2", 2));
    QCOMPARE(tips.count(), 0);
    QCOMPARE(view.unreadCount("class9"), 0);

    // A sender missing from the participant table is neither shown nor counted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^uid not exist"));
    // The text at 3 s from the unknown X9 adds no row: the count stays 4, the earlier three items
    // plus the text at 2 s.
    view.addSchoolClassMessage(classText("X9", 3));
    view.flushRows();
    QCOMPARE(view.listWidget()->count(), 4);
    QCOMPARE(tips.count(), 0);

    // The author's name: red for a prime participant.
    view.addSchoolClassMessage(classText("S3", 4));
    view.flushRows();
    QCOMPARE(view.row(4)->nameBox()->toHtml().contains("color:#ff0000"), true);
    view.onUserWidgetChange(0);
    view.addSchoolClassMessage(classText("S1", 5));
    view.flushRows();
    QCOMPARE(view.row(5)->kind(), int(ChatItemWidget::OwnMessage));
    // Back on the participants' tab even the own text from S1 is counted as unread.
    QCOMPARE(view.unreadCount("class9"), 1);
}

void TestChatView::personalTexts()
{
    ChatView view;
    view.onUserWidgetChange(1);
    QSignalSpy tips(&view, &ChatView::signalUserChatTip);

    // While the class is the target, another's personal text is only marked.
    view.addPersonalMessage(text(ChatMessage::Personal, "S2", "S1", 0));
    view.flushRows();
    QCOMPARE(view.listWidget()->count(), 0);
    QCOMPARE(view.unreadCount("S2"), 1);
    QCOMPARE(tips.last(), QVariantList({ "S2", true }));
    // An own personal text belongs to the conversation with its receiver.
    view.addPersonalMessage(text(ChatMessage::Personal, "S1", "S3", 1));
    QCOMPARE(view.unreadCount("S3"), 1);
    QCOMPARE(view.listWidget()->count(), 0);
}

void TestChatView::muteChanges_data()
{
    QTest::addColumn<int>("cmType");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("muted");

    QTest::newRow("mute of the own id") << int(ChatMessage::Mute) << "S1" << true;
    QTest::newRow("mute of all") << int(ChatMessage::Mute) << "all" << true;
    QTest::newRow("mute of another") << int(ChatMessage::Mute) << "S2" << false;
    QTest::newRow("unmute of the own id") << int(ChatMessage::Unmute) << "S1" << false;
    QTest::newRow("unmute of all") << int(ChatMessage::Unmute) << "all" << false;
}

void TestChatView::muteChanges()
{
    QFETCH(int, cmType);
    QFETCH(QString, receiver);
    QFETCH(bool, muted);

    ChatView view;
    // An unmute row first mutes with the same receiver, so the unmute has a mute to undo.
    if (cmType == ChatMessage::Unmute)
        view.addNoTalkMessage(text(ChatMessage::Mute, "L1", receiver, 0, QString()));
    // A draft shows what each change does to the input: a mute replaces it with the notice, an
    // unmute empties it, and a mute of someone else leaves it.
    view.textEdit()->setPlainText("draft");
    view.addNoTalkMessage(text(quint32(cmType), "L1", receiver, 1, QString()));

    QCOMPARE(view.textEdit()->isEnabled(), !muted);
    QCOMPARE(view.sendButton()->isEnabled(), !muted);
    QCOMPARE(view.noTalkButton()->isChecked(), muted);
    if (muted) {
        QCOMPARE(view.textEdit()->toPlainText(), QString("您已被禁言！"));
        QVERIFY(view.noTalkButton()->styleSheet().contains("chatno_1.png"));
        QVERIFY(view.textEdit()->alignment() & Qt::AlignHCenter);
    } else if (cmType == ChatMessage::Unmute) {
        QCOMPARE(view.textEdit()->toPlainText(), QString());
        QVERIFY(view.noTalkButton()->styleSheet().contains("chat_1.png"));
    } else {
        QCOMPARE(view.textEdit()->toPlainText(), QString("draft"));
    }
    view.flushRows();
    // Mute changes only change the input; they never add rows to the list.
    QCOMPARE(view.listWidget()->count(), 0);
}

void TestChatView::lecturerLeavingFreesTheInput()
{
    ChatView view;
    view.addNoTalkMessage(text(ChatMessage::Mute, "L1", "all", 0, QString()));
    // The input is enabled and emptied again, while the mute-all button keeps its checked state.
    view.resetChatTextEdit();
    QVERIFY(view.textEdit()->isEnabled());
    QVERIFY(view.sendButton()->isEnabled());
    QCOMPARE(view.textEdit()->toPlainText(), QString());
    QVERIFY(view.noTalkButton()->isChecked());
}

void TestChatView::clearScreen_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("left");
    // A student's clear removes everything; for the lecturer and type 5 the time line and the text
    // stay, hence 2.
    QTest::newRow("student") << 1 << 0;
    QTest::newRow("lecturer") << 0 << 2;
    QTest::newRow("type 5") << 5 << 2;
}

void TestChatView::clearScreen()
{
    QFETCH(int, userType);
    QFETCH(int, left);
    // Set before the view is built, which is where the tests here fix the user type in.
    g_userType = userType;
    ChatView view;
    view.addSchoolClassMessage(classText("S2", 0));
    view.slotClassClearScreen();
    view.flushRows();
    QCOMPARE(view.listWidget()->count(), left);
    if (left == 0) {
        // The next row starts with a time line again.
        view.addSchoolClassMessage(classText("S2", 1));
        view.flushRows();
        QCOMPARE(kinds(view), QString("0 2"));
    }
}

void TestChatView::muteAll()
{
    g_userType = 0;
    g_userId = "L1";
    ChatView view;
    QVERIFY(!view.noTalkButton()->isHidden());
    QTest::mouseClick(view.noTalkButton(), Qt::LeftButton);
    QVERIFY(view.noTalkButton()->isChecked());
    // One forward per participant other than the lecturer L1 itself: S1, S2 and S3, each marked as
    // not allowed to talk in the table.
    QCOMPARE(muteLines(m_link->forwards()),
        QStringList({ "11\t1\tS1\t1$3$L1$T$S1$\t0", "11\t1\tS2\t1$3$L1$T$S2$\t0", "11\t1\tS3\t1$3$L1$T$S3$\t0" }));
    UserInfo user;
    QVERIFY(g_userInfoHash.selectUserInfo("S2", user) && user.getNoTalk());
    QVERIFY(g_userInfoHash.selectUserInfo("L1", user) && !user.getNoTalk());
    QCOMPARE(view.listWidget()->count(), 0);

    m_link->clear();
    QTest::mouseClick(view.noTalkButton(), Qt::LeftButton);
    // The second click's lines differ from the first's only in the field after the leading 1: 2
    // instead of 3, and S2 may talk again.
    QCOMPARE(muteLines(m_link->forwards()),
        QStringList({ "11\t1\tS1\t1$2$L1$T$S1$\t0", "11\t1\tS2\t1$2$L1$T$S2$\t0", "11\t1\tS3\t1$2$L1$T$S3$\t0" }));
    QVERIFY(g_userInfoHash.selectUserInfo("S2", user) && !user.getNoTalk());
}

void TestChatView::lateJoinerIsMutedWhileAllAre()
{
    g_userType = 0;
    g_userId = "L1";
    ChatView view;
    view.sendLateState("S2");
    // With mute-all off, a late joiner gets no forward at all.
    QVERIFY(m_link->forwards().isEmpty());
    view.noTalkButton()->setChecked(true);
    m_link->clear();
    view.sendLateState("S2");
    view.sendLateState("L1");
    // With mute-all on, the late S2 gets one mute forward while the lecturer's own id gets none.
    QCOMPARE(muteLines(m_link->forwards()), QStringList({ "11\t1\tS2\t1$3$L1$T$S2$\t0" }));
}

void TestChatView::targets()
{
    ChatView view;
    QSignalSpy tabs(&view, &ChatView::signalUserWidgetChange);
    QSignalSpy tips(&view, &ChatView::signalUserChatTip);
    view.addChatListWidget(UserInfo("S1", "李小明", "1"));
    view.addChatListWidget(UserInfo("S2", "Ann", "1"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ChatView::addChatListWidget existed id: \"S2\""));
    view.addChatListWidget(UserInfo("S2", "Ann", "1"));
    // Two entries: the class entry and S2; the own id S1 gets none and the second S2 is refused
    // with a warning.
    QCOMPARE(view.targetBox()->count(), 2);
    QCOMPARE(view.targetBox()->itemText(0), QString("所有人"));

    view.addSchoolClassMessage(classText("S2", 0));
    view.onChatListWidgetChange("S2");
    QCOMPARE(view.currentTargetId(), QString("S2"));
    // Switching to S2 shows that conversation only, so the class text from S2 is not listed and
    // S2's mark is cleared.
    QCOMPARE(view.listWidget()->count(), 0);
    QCOMPARE(tabs.count(), 1);
    QCOMPARE(tips.last(), QVariantList({ "S2", false }));
    view.addPersonalMessage(text(ChatMessage::Personal, "S2", "S1", 1));
    view.flushRows();
    QCOMPARE(kinds(view), QString("0 2"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ChatView::onChatListWidgetChange id not exist!"));
    view.onChatListWidgetChange("S9");
    view.delChatListWidget("S2");
    // Removing the current target falls back to the class conversation.
    QCOMPARE(view.currentTargetId(), QString("class9"));
    QCOMPARE(view.targetBox()->count(), 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ChatView::delChatListWidget chatListMap not exist id"));
    view.delChatListWidget("S2");
}

void TestChatView::panelByUserAndClass_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("classType");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("input");
    QTest::addColumn<bool>("muteSwitch");
    QTest::newRow("student") << 1 << 4 << false << true << false;
    QTest::newRow("lecturer") << 0 << 4 << false << true << true;
    QTest::newRow("meeting host") << 2 << 5 << true << true << true;
    QTest::newRow("meeting participant") << 3 << 5 << true << true << false;
    QTest::newRow("type 5 reads only") << 5 << 4 << false << false << false;
}

void TestChatView::panelByUserAndClass()
{
    QFETCH(int, userType);
    QFETCH(int, classType);
    QFETCH(bool, title);
    QFETCH(bool, input);
    QFETCH(bool, muteSwitch);
    g_userType = userType;
    g_classType = classType;
    ChatView view;
    QCOMPARE(!view.titleLabel()->isHidden(), title);
    QCOMPARE(!view.textEdit()->isHidden(), input);
    QCOMPARE(!view.sendButton()->isHidden(), input);
    QCOMPARE(!view.noTalkButton()->isHidden(), muteSwitch);
    // The target box stays hidden for every user and class type in these rows.
    QVERIFY(view.targetBox()->isHidden());
}

void TestChatView::resizeRefitsTheRows()
{
    ChatView view;
    view.resize(300, 500);
    view.show();
    // A 200-character line wide enough to wrap at 300 pixels, so a wider window must widen its
    // bubble.
    view.addSchoolClassMessage(classText("S2", 0, QString(200, 'w')));
    view.flushRows();
    const int narrow = view.row(1)->textBox()->width();
    view.resize(900, 500);
    QTRY_VERIFY(view.row(1)->textBox()->width() > narrow);
    // After the refit the list item's height follows the row's new height, so no row is clipped or
    // padded.
    QCOMPARE(view.listWidget()->item(1)->sizeHint().height(), view.row(1)->height());
}

void TestChatView::tipLabel()
{
    ChatView view;
    view.resize(300, 500);
    // Shown first, since isVisible is false for a widget whose window has not been shown.
    view.show();
    view.showTip("tip text");
    QVERIFY(view.tipLabel()->isVisible());
    QCOMPARE(view.tipLabel()->text(), QString("tip text"));
}

QTEST_MAIN(TestChatView)
#include "tst_chatview.moc"
