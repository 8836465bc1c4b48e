/*
 * Exercises SocketClientManager without a server. Incoming lines are framed and handed to
 * readMessageIn, and the signals that follow are recorded as text or caught by QSignalSpy.
 * Outgoing lines are caught from sendMessageOut after the manager's own connections are cut, with
 * sockNewConnectOut called directly as the socket's report of a connection. The session lives in
 * globals such as g_userId, g_lectId and g_lessonTitle, which resetSession restores before every
 * test and row and which a login reply overwrites. Course lists longer than
 * SocketClientManager::syncCourseListChars are parsed off the main thread and answered by event,
 * so those tests wait for signals and drain the thread pool.
 */
#include "tests/connection/recordformat.h"
#include "tests/support/messagecollector.h"
#include "tests/support/signalrecorder.h"
#include "tests/support/threadlog.h"
#include "vrek/socketclientmanager.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/stringutil.h"

#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

namespace {
// Registers each prefix as an expected warning, escaped and anchored at the start; QtTest fails
// the test if one of them is never logged.
void expectWarnings(const QStringList &prefixes)
{
    for (const QString &prefix : prefixes)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

// A line as the socket hands it over: framed, without its line feed.
QString framed(const QString &body)
{
    return "[[[" + body + "]]]";
}

// Puts every session global back to the baseline the expected outgoing lines are built from. For
// example, "6\t1001\tc1\tMaths\t4\tr1\tMaths\n" takes the user id, class id, lesson title, class
// type and room id, and the logout line takes g_passWord "pw". Login fields are emptied so
// loginReplyFillsTheSession sees only what the reply writes.
void resetSession()
{
    g_userId = "1001";
    g_userName.clear();
    g_accountId.clear();
    g_loginSignId.clear();
    g_needBind = false;
    g_userType = 1;
    g_rtmpHost.clear();
    g_rtmpPort = 0;
    g_webrtcHost.clear();
    g_webrtcPort = 0;
    g_classesId.clear();
    g_classId = "c1";
    g_roomId = "r1";
    g_lessonTitle = "Maths";
    g_classType = 4;
    g_lectId = "L1";
    g_pushStreamId = "ps1";
    g_passWord = "pw";
}

const QStringList socketSignals { "connectToServer", "disconnectFromServer", "heartTimerStart", "heartTimerStop",
    "sendMessageOut" };
} // namespace

class TestSocketClientManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void dispatch_data();
    void dispatch();
    void longCourseListIsReadAside_data();
    void longCourseListIsReadAside();
    void courseListsApplyInOrder_data();
    void courseListsApplyInOrder();
    void joinLineCarriesTheTitleAsShown();
    void framingShorterThanItsFrameIsRefused_data();
    void framingShorterThanItsFrameIsRefused();
    void loginReplyFillsTheSession_data();
    void loginReplyFillsTheSession();
    void courseListEntries();
    void subjectEntries();
    void heartbeatSteps_data();
    void heartbeatSteps();
    void beatReplyResetsTheSeries();
    void outgoingLines_data();
    void outgoingLines();
    void nothingIsSentWhileDisconnected();
    void socketLivesInItsOwnThread();
};

void TestSocketClientManager::initTestCase()
{
    // The socket and the course lists read aside log from their own threads, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
}

// Runs before every row as well, which matters because login rows overwrite g_userId and the other
// login fields.
void TestSocketClientManager::init()
{
    resetSession();
}

// Each row names the user type for the constructor, the unframed line, the formatted signals
// expected in order and the warning prefixes that must each appear; the first tab field of a line
// is its message type.
void TestSocketClientManager::dispatch_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("warnings");

    // A full login reply of fifteen fields with result code 0 in the fourth. Success reports the
    // code, starts the heartbeat timer with 2000 and the user id from the reply, then reports the
    // connection.
    const QString login15 = "0\t1001\tAnn\t0\trtmp.host\t1935\t\t1\trtc.host\t8443\ta1\t\t\tsign\ttrue";
    QTest::newRow("login") << 1 << login15
                           << QStringList { "signalConnectResult(0)", "heartTimerStart(2000,1001)",
                                  "signalSocketConnectSuceess()" }
                           << QStringList();
    // Codes 3 and 10 are refusals: the manager disconnects first and then passes the code on.
    QTest::newRow("login refused") << 1 << "0\t\t\t3"
                                   << QStringList { "disconnectFromServer()", "signalConnectResult(3)" }
                                   << QStringList();
    QTest::newRow("login refused 10") << 1 << "0\t\t\t10"
                                      << QStringList { "disconnectFromServer()", "signalConnectResult(10)" }
                                      << QStringList();
    // A successful reply with eleven fields, or with a user id that is not a positive number, is
    // turned into code 6 with a disconnect.
    QTest::newRow("login short") << 1 << "0\t1001\tAnn\t0\th\t1\t\t1\tw\t2\ta1"
                                 << QStringList { "disconnectFromServer()", "signalConnectResult(6)" }
                                 << QStringList { "the msgListSize < 12 error! msg:" };
    QTest::newRow("login user id leaves the folder")
        << 1 << "0\t../x\tAnn\t0\trtmp.host\t1935\t\t1\trtc.host\t8443\ta1\t\t\tsign\ttrue"
        << QStringList { "disconnectFromServer()", "signalConnectResult(6)" }
        << QStringList { "the userId is not a number error! msg:" };
    // A user id is a positive number: "-5" and "0" would each be a folder and a key of their own.
    QTest::newRow("login user id negative")
        << 1 << "0\t-5\tAnn\t0\trtmp.host\t1935\t\t1\trtc.host\t8443\ta1\t\t\tsign\ttrue"
        << QStringList { "disconnectFromServer()", "signalConnectResult(6)" }
        << QStringList { "the userId is not a number error! msg:" };
    QTest::newRow("login user id zero")
        << 1 << "0\t0\tAnn\t0\trtmp.host\t1935\t\t1\trtc.host\t8443\ta1\t\t\tsign\ttrue"
        << QStringList { "disconnectFromServer()", "signalConnectResult(6)" }
        << QStringList { "the userId is not a number error! msg:" };
    // An unknown code only logs, with no disconnect and no result; so do a reply of three fields
    // and a code that is not a number.
    QTest::newRow("login code 11") << 1 << "0\t\t\t11" << QStringList()
                                   << QStringList { "the msgType unknown error! msg:" };
    QTest::newRow("login 3 fields") << 1 << "0\t1\t2" << QStringList()
                                    << QStringList { "the msgListSize < 4 error! msg:" };
    QTest::newRow("login code no number")
        << 1 << "0\t1\t2\tx" << QStringList() << QStringList { "the toUInt error! msg:" };

    // The message type must read as a number; types 30, 12 and 7 are dropped without a word, while
    // 2 and 10 only log that they arrived.
    QTest::newRow("type no number") << 1 << "abc\tx" << QStringList() << QStringList { "the toUInt error! msgType:" };
    QTest::newRow("type 30") << 1 << "30\tx" << QStringList() << QStringList();
    QTest::newRow("type 12") << 1 << "12\tx" << QStringList() << QStringList();
    QTest::newRow("type 2") << 1 << "2\tx" << QStringList()
                            << QStringList { "the msgType is TCPCMD_IP_RSP error! msg:" };
    QTest::newRow("type 10") << 1 << "10\tx" << QStringList()
                             << QStringList { "the msgType is TCPCMD_RTPSTREAM_RSP error! msg:" };
    // Users and files hand on the whole unframed line, tabs included.
    QTest::newRow("users") << 1 << "3\t[]" << QStringList { "signalUserInfoProtocol(3\t[])" } << QStringList();
    QTest::newRow("files") << 1 << "4\t1\tx" << QStringList { "signalFileInfoProtocol(4\t1\tx)" } << QStringList();
    // Type 5 logs its GETVIDEO warning in every row shown; only a second field of 0 also reports
    // the created class, here k1.
    QTest::newRow("create class ok") << 1 << "5\t0\tk1" << QStringList { "signalCreateClassOK(k1)" }
                                     << QStringList { "the msgType is TCPCMD_GETVIDEO_RSP error! msg:" };
    QTest::newRow("create class other") << 1 << "5\t1\tk1" << QStringList()
                                        << QStringList { "the msgType unknown error! msg:",
                                               "the msgType is TCPCMD_GETVIDEO_RSP error! msg:" };
    QTest::newRow("create class short") << 1 << "5" << QStringList()
                                        << QStringList { "the msgListSize != 2 error! msg:",
                                               "the msgType is TCPCMD_GETVIDEO_RSP error! msg:" };
    // Type 6 needs a second field: 0 means entered, 1 means refused.
    QTest::newRow("enter ok") << 1 << "6\t0" << QStringList { "signalEnterClass(true)" } << QStringList();
    QTest::newRow("enter refused") << 1 << "6\t1" << QStringList { "signalEnterClass(false)" } << QStringList();
    QTest::newRow("enter short") << 1 << "6" << QStringList() << QStringList { "the msgType unknown error! msg:" };
    QTest::newRow("class table") << 1 << "7\tx" << QStringList() << QStringList();
    // Type 8 with four fields is a record result, reported as (file, result), and the result must
    // be a number; an empty field is refused too. With five fields it is class start (third field
    // 0) or end (1), and the fifth field, the classes id, must not be empty.
    QTest::newRow("record result") << 1 << "8\tu\t1\tf9" << QStringList { "signalRecordFileResult(f9,1)" }
                                   << QStringList();
    QTest::newRow("record result no number") << 1 << "8\tu\tx\tf9" << QStringList()
                                             << QStringList { "the record file result is not a number! " };
    QTest::newRow("record result empty") << 1 << "8\tu\t\tf9" << QStringList()
                                         << QStringList { "the record file result is not a number! " };
    QTest::newRow("class start") << 1 << "8\tu\t0\tlesson\tc77" << QStringList { "signalStartClass(lesson)" }
                                 << QStringList();
    QTest::newRow("class end") << 1 << "8\tu\t1\tlesson\tc77" << QStringList { "signalEndClass()" } << QStringList();
    QTest::newRow("class no id") << 1 << "8\tu\t0\tlesson\t" << QStringList() << QStringList { "classesId is empty!" };
    QTest::newRow("class unknown") << 1 << "8\tu\t2\tlesson\tc77" << QStringList()
                                   << QStringList { "the msgType unknown error! " };
    QTest::newRow("class short") << 1 << "8\tu" << QStringList() << QStringList { "the msgListSize unknown error! " };
    // For a student, type 9 reads the question array from the fourth field when the third is 0,
    // refusing other kinds and an empty array. A seventh field shows the questions only when it is
    // 0, and a third field of 2 stops the question.
    QTest::newRow("question") << 1 << "9\tu\t0\t[{\"title\":\"q1\",\"type\":1}]\tx\ty"
                              << QStringList { "signalShowQuestionInfo({title=q1,type=1})" } << QStringList();
    QTest::newRow("question kind") << 1 << "9\tu\t1\t[{\"title\":\"q1\"}]\tx\ty" << QStringList()
                                   << QStringList { "the msgType unknown error! msg:" };
    QTest::newRow("question empty") << 1 << "9\tu\t0\t[]\tx\ty" << QStringList()
                                    << QStringList { "the questionInfoSize == 0 error! msg:" };
    QTest::newRow("question personal") << 1 << "9\tu\t0\t[{\"title\":\"q2\"}]\tx\ty\t0"
                                       << QStringList { "signalShowQuestionInfo({title=q2})" } << QStringList();
    QTest::newRow("question not personal")
        << 1 << "9\tu\t0\t[{\"title\":\"q2\"}]\tx\ty\t1" << QStringList() << QStringList();
    QTest::newRow("question stop") << 1 << "9\tu\t2" << QStringList { "signalStopQuestion()" } << QStringList();
    QTest::newRow("question other") << 1 << "9\tu\t5" << QStringList()
                                    << QStringList { "the msgListSize unknown error! msg:" };
    // For a lecturer, three fields carry a question id, and seven fields with a third of 1 carry
    // an answer built from fields 1, 3 and 5 (a, b, d), counting from 0.
    QTest::newRow("question id, lecturer")
        << 0 << "9\tu\tq7" << QStringList { "signalRecvQuestionID(q7)" } << QStringList();
    QTest::newRow("answer, lecturer") << 0 << "9\ta\t1\tb\tc\td\te" << QStringList { "signalShowAnswerInfo(a,b,d)" }
                                      << QStringList();
    QTest::newRow("answer kind, lecturer")
        << 0 << "9\ta\t2\tb\tc\td\te" << QStringList() << QStringList { "the msgType unknown error! msg:" };
    // Type 18 with four fields acts on the sign in the fourth: 1 adds u1's stream s1 and 2 removes
    // u1's stream. With three fields, sign 3 takes a JSON array whose object maps users to
    // streams, values as given (u2 is 5); an empty array emits nothing.
    QTest::newRow("stream add") << 1 << "18\tu1\ts1\t1" << QStringList { "readAddStreamId(u1,s1)" } << QStringList();
    QTest::newRow("stream del") << 1 << "18\tu1\ts1\t2" << QStringList { "readDelStreamId(u1)" } << QStringList();
    QTest::newRow("stream sign") << 1 << "18\tu1\ts1\t9" << QStringList()
                                 << QStringList { "the sign type unknwon error! sign:" };
    QTest::newRow("stream all") << 1 << "18\t[{\"u1\":\"s1\",\"u2\":5}]\t3"
                                << QStringList { "readAllStreamId({u1=s1,u2=5})" } << QStringList();
    QTest::newRow("stream all empty") << 1 << "18\t[]\t3" << QStringList() << QStringList();
    QTest::newRow("stream all not json") << 1 << "18\tnope\t3" << QStringList()
                                         << QStringList { "the json analysisError! jsonError:" };
    QTest::newRow("stream all sign") << 1 << "18\t[]\t4" << QStringList()
                                     << QStringList { "the sign type unknwon error! sign:" };
    // A type-18 line of two fields fits neither layout and only logs.
    QTest::newRow("stream short") << 1 << "18\tx" << QStringList()
                                  << QStringList { "the msgList size unknown error! msg:" };
    // Type 19 passes its second field on as the integral; without it the line only logs.
    QTest::newRow("integral") << 1 << "19\t15" << QStringList { "signalIntegralResult(15)" } << QStringList();
    QTest::newRow("integral short") << 1 << "19" << QStringList()
                                    << QStringList { "the msgList size unknown error! msg:" };
    // Type 21 reports the list with the second field passed through, then success; a short line or
    // broken JSON reports failure without a list. Numeric ids come out as text, "12" and "13".
    QTest::newRow("courses") << 1 << "21\t6\t[{\"id\":12},{\"id\":13}]"
                             << QStringList { "signalRecvCourseInfo([12|13],6)", "signalCourseInfoResult(true)" }
                             << QStringList();
    QTest::newRow("courses short") << 1 << "21\t6" << QStringList { "signalCourseInfoResult(false)" }
                                   << QStringList { "the msgListSize < 3 error! " };
    QTest::newRow("courses not json") << 1 << "21\t6\tnope" << QStringList { "signalCourseInfoResult(false)" }
                                      << QStringList { "the json analysisError! jsonError:" };
    // Subjects must arrive as a JSON array; an object is refused.
    QTest::newRow("subjects") << 1 << "22\t[{\"id\":\"7\",\"classCode\":\"c7\",\"classType\":6}]"
                              << QStringList { "signalRecvSubjectInfo([7])" } << QStringList();
    QTest::newRow("subjects short") << 1 << "22" << QStringList() << QStringList { "the msgListSize < 2 error! " };
    QTest::newRow("subjects not json") << 1 << "22\t{}" << QStringList()
                                       << QStringList { "the json is not array error! jsonError:" };
    // Quit reports 1 as true and 0 as false; without the field it only logs.
    QTest::newRow("quit ok") << 1 << "25\t1" << QStringList { "signalQuitClass(true)" } << QStringList();
    QTest::newRow("quit refused") << 1 << "25\t0" << QStringList { "signalQuitClass(false)" } << QStringList();
    QTest::newRow("quit short") << 1 << "25" << QStringList() << QStringList { "the msgType unknown error! " };
    QTest::newRow("create result") << 1 << "26\t0\t1" << QStringList { "signalCreateClassProtocol(26\t0\t1)" }
                                   << QStringList();
    // Type 29 acts on the fifth field, with the second field choosing class-wide (0) or personal
    // (1). Lock (0) needs four $-parts and reports the first, logging a short payload only when
    // class-wide. Quit (1) reports the payload per scope. Roll call (2) needs four parts and drops
    // a short one silently. 3 clears the screen, 4 ends the class and 5 does nothing.
    QTest::newRow("assistant lock") << 1 << "29\t0\tx\tp$q$r$s\t0" << QStringList { "signalClassLockScreen(p)" }
                                    << QStringList();
    QTest::newRow("assistant lock short")
        << 1 << "29\t0\tx\tp$q\t0" << QStringList() << QStringList { "data is error!" };
    QTest::newRow("assistant lock short, personal") << 1 << "29\t1\tx\tp$q\t0" << QStringList() << QStringList();
    QTest::newRow("assistant quit") << 1 << "29\t0\tx\tbye\t1" << QStringList { "signalClassQuit(bye)" }
                                    << QStringList();
    QTest::newRow("assistant quit, personal")
        << 1 << "29\t1\tx\tbye\t1" << QStringList { "signalPersonalQuit(bye)" } << QStringList();
    QTest::newRow("assistant roll call") << 1 << "29\t0\tx\ta$b$c$d\t2" << QStringList { "signalClassCallRoll(a)" }
                                         << QStringList();
    QTest::newRow("assistant roll call short") << 1 << "29\t0\tx\ta$b\t2" << QStringList() << QStringList();
    QTest::newRow("assistant clear") << 1 << "29\t0\tx\ty\t3" << QStringList { "signalClassClearScreen()" }
                                     << QStringList();
    QTest::newRow("assistant end") << 1 << "29\t0\tx\ty\t4" << QStringList { "signalForceClassEnd()" } << QStringList();
    QTest::newRow("assistant other") << 1 << "29\t0\tx\ty\t5" << QStringList() << QStringList();
    QTest::newRow("assistant short") << 1 << "29\t0\tx" << QStringList()
                                     << QStringList { "the msgType unknown error! " };
    // A heartbeat reply must name g_userId ("1001"), carry a result of 0 or 1 and have three
    // fields. Accepted replies emit nothing here; beatReplyResetsTheSeries shows their effect.
    QTest::newRow("beat answered") << 1 << "1\t1001\t1" << QStringList() << QStringList();
    QTest::newRow("beat not answered") << 1 << "1\t1001\t0" << QStringList() << QStringList();
    QTest::newRow("beat other user") << 1 << "1\t999\t1" << QStringList()
                                     << QStringList { "the recvUserId != currentUserId error! msg:" };
    QTest::newRow("beat no number") << 1 << "1\t1001\tx" << QStringList() << QStringList { "the toUInt error! msg:" };
    QTest::newRow("beat other result") << 1 << "1\t1001\t7" << QStringList()
                                       << QStringList { "the msgType unknown error! msg:" };
    QTest::newRow("beat short") << 1 << "1\t1001" << QStringList()
                                << QStringList { "the beat msgListSize < 3 error! msg:" };
}

// Warnings are registered before the line is read, so the ignore list is in place when the manager
// logs them.
void TestSocketClientManager::dispatch()
{
    QFETCH(int, userType);
    QFETCH(QString, line);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, warnings);
    SocketClientManager manager { GlobalEnum::UserType(userType) };
    SignalRecorder recorder(&manager);
    recorder.setFormatter(formatRecord);
    expectWarnings(warnings);
    manager.readMessageIn(framed(line));
    QCOMPARE(recorder.emitted(), emitted);
}

// A well-formed list and one that loses its closing bracket, both long enough to be parsed aside.
void TestSocketClientManager::longCourseListIsReadAside_data()
{
    QTest::addColumn<bool>("valid");
    QTest::newRow("a long list") << true;
    QTest::newRow("a long text that is no list") << false;
}

// 3000 entries of about 116 characters each come to roughly 350000 characters, so parsing leaves
// the main thread and the result arrives later by event.
void TestSocketClientManager::longCourseListIsReadAside()
{
    QFETCH(bool, valid);
    SocketClientManager manager { GlobalEnum::User1 };
    QSignalSpy courses(&manager, &SocketClientManager::signalRecvCourseInfo);
    QSignalSpy results(&manager, &SocketClientManager::signalCourseInfoResult);
    QStringList rows;
    const int count = 3000;
    // Ids count from 1, and each title is padded with 80 x's to lengthen the text.
    for (int i = 0; i < count; ++i)
        rows << QString(R"({"id":%1,"title":"%2","lessonType":4})").arg(i + 1).arg(QString(80, 'x'));
    QString json = "[" + rows.join(',') + "]";
    // Dropping the closing bracket is enough to make the array fail to parse.
    if (!valid)
        json.chop(1);
    // Were the limit above this length, the list would be parsed inline and the empty check below
    // would fail, so this check names that cause first.
    QVERIFY(json.size() > SocketClientManager::syncCourseListChars);
    // The refusal is logged on the thread that reads aside, which QtTest's log does not hear.
    MessageCollector log;
    manager.readMessageIn(framed("21\t6\t" + json));
    // Read aside: the answer comes as an event, once the reading is done.
    QVERIFY(results.isEmpty());
    // Waits up to 30 seconds for the event that carries the result.
    QVERIFY(results.wait(30000));
    QCOMPARE(results.first().first().toBool(), valid);
    // Only refusals are counted, since the collector also hears any other warning logged
    // meanwhile.
    QStringList refusals;
    for (const QString &warning : log.warnings()) {
        if (warning.startsWith("the json analysisError"))
            refusals << warning;
    }
    QCOMPARE(refusals.size(), valid ? 0 : 1);
    if (!valid) {
        QVERIFY(courses.isEmpty());
        return;
    }
    QCOMPARE(courses.size(), 1);
    const QList<GroupInfo> list = courses.first().first().value<QList<GroupInfo>>();
    QCOMPARE(list.size(), count);
    // Order survives the parse: the first and last ids are "1" and "3000", and the second argument
    // is the "6" from the line.
    QCOMPARE(list.first().getId(), QString("1"));
    QCOMPARE(list.last().getId(), QString::number(count));
    QCOMPARE(courses.first().at(1).toString(), QString("6"));
}

namespace {
// A course list of one lesson whose title tells which list it is; long enough to be read aside when asked.
QString courseListLine(const QString &title, bool longList)
{
    // The short list has one entry; the long one adds entries 2 to 3999, as the loop ends at once
    // when longList is false. The title "older" or "newer" tells which list a signal carried.
    QStringList rows { QString(R"({"id":1,"title":"%1","lessonType":4})").arg(title) };
    for (int i = 2; longList && i < 4000; ++i)
        rows << QString(R"({"id":%1,"title":"%2","lessonType":4})").arg(i).arg(QString(80, 'x'));
    return "21\t6\t[" + rows.join(',') + "]";
}
} // namespace

void TestSocketClientManager::courseListsApplyInOrder_data()
{
    QTest::addColumn<bool>("olderIsLong");
    QTest::addColumn<bool>("newerIsLong");
    QTest::addColumn<QStringList>("shown");
    // A list read aside that a newer one overtook is stale: it never shows after the newer.
    QTest::newRow("long, then short") << true << false << QStringList { "newer" };
    QTest::newRow("long, then long") << true << true << QStringList { "newer" };
    QTest::newRow("short, then long") << false << true << QStringList { "older", "newer" };
}

// The lambda records the first title of each list as it is applied.
void TestSocketClientManager::courseListsApplyInOrder()
{
    QFETCH(bool, olderIsLong);
    QFETCH(bool, newerIsLong);
    QFETCH(QStringList, shown);
    SocketClientManager manager { GlobalEnum::User1 };
    QStringList titles;
    connect(&manager, &SocketClientManager::signalRecvCourseInfo, [&titles](const QList<GroupInfo> &list) {
        titles << list.value(0).getTitle();
    });
    manager.readMessageIn(framed(courseListLine("older", olderIsLong)));
    manager.readMessageIn(framed(courseListLine("newer", newerIsLong)));
    // Waits up to 30 seconds for the newer list before checking that the older one did not follow
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(titles.contains("newer"), 30000);
    // Every reading aside has ended and told its end: nothing more can come.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers any event the pool's tasks posted, so a stale older list would have been applied by
    // the time the titles are compared.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(titles, shown);
}

// The join line echoes the lesson's title twice: as the client shows it, not a megabyte of it twice.
void TestSocketClientManager::joinLineCarriesTheTitleAsShown()
{
    // The title is put back before any check, since a failing QCOMPARE returns from the test at
    // once.
    const QString title = g_lessonTitle;
    g_lessonTitle = QStringLiteral("BIG") + QString(1048576, 'x');
    SocketClientManager manager { GlobalEnum::User1 };
    // Cutting every connection from the manager keeps sendMessageOut away from the socket, leaving
    // the spy its only receiver.
    QObject::disconnect(&manager, nullptr, nullptr, nullptr);
    QSignalSpy sent(&manager, &SocketClientManager::sendMessageOut);
    // Logging in and reporting a connection makes the manager connected; clear() then drops the
    // login line so only the join line is counted.
    manager.connectServerAndLogin("stu", "pw");
    manager.sockNewConnectOut("127.0.0.1", 1, nullptr);
    sent.clear();
    manager.sendJoinGroupRequest();
    g_lessonTitle = title;
    QCOMPARE(sent.count(), 1);
    // chopped(1) removes the trailing line feed before the line is split into its seven fields.
    const QStringList fields = QString::fromUtf8(sent.at(0).at(0).toByteArray()).chopped(1).split('\t');
    QCOMPARE(fields.size(), 7);
    // The title keeps its head, is cut to StringUtil::clippedLength characters and gets the
    // ellipsis U+2026; field 6 repeats it.
    QCOMPARE(fields.at(3), QStringLiteral("BIG") + QString(StringUtil::clippedLength - 3, 'x') + QChar(0x2026));
    QCOMPARE(fields.at(6), fields.at(3));
}

// Anything shorter than the six-character frame is refused before parsing; exactly the frame
// leaves an empty body, which fails as a message type that is not a number.
void TestSocketClientManager::framingShorterThanItsFrameIsRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("warning");
    QTest::newRow("one character") << "6"
                                   << "the msg is shorter than its frame error! msg:";
    QTest::newRow("five characters") << "[[6]]"
                                     << "the msg is shorter than its frame error! msg:";
    QTest::newRow("frame only") << "[[[]]]"
                                << "the toUInt error! msgType:";
}

void TestSocketClientManager::framingShorterThanItsFrameIsRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, warning);
    SocketClientManager manager(GlobalEnum::User1);
    SignalRecorder recorder(&manager);
    expectWarnings({ warning });
    // The raw text is passed without framed, so the frame itself is under test.
    manager.readMessageIn(line);
    QVERIFY(recorder.emitted().isEmpty());
}

// The reply is cut to fieldCount fields, and the kind in field 7 decides the user type.
void TestSocketClientManager::loginReplyFillsTheSession_data()
{
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("loginSignId");
    QTest::addColumn<bool>("needBind");
    // Fifteen fields bring the bind flag "true" from field 14; fourteen lose it, so g_needBind
    // stays false; twelve also lose the sign id from field 13.
    QTest::newRow("15 fields") << 15 << "1" << 1 << "sign" << true;
    QTest::newRow("14 fields") << 14 << "1" << 1 << "sign" << false;
    QTest::newRow("12 fields") << 12 << "1" << 1 << "" << false;
    // A kind that reads as the number 0, "0" or "00", makes the user type 5; the other kinds end
    // with type 1.
    QTest::newRow("kind 0 makes type 5") << 15 << "0" << 5 << "sign" << true;
    QTest::newRow("kind 00 makes type 5") << 15 << "00" << 5 << "sign" << true;
    // Neither an empty nor a broken kind is a 0.
    QTest::newRow("empty kind") << 15 << "" << 1 << "sign" << true;
    QTest::newRow("broken kind") << 15 << "x" << 1 << "sign" << true;
}

void TestSocketClientManager::loginReplyFillsTheSession()
{
    QFETCH(int, fieldCount);
    QFETCH(QString, kind);
    QFETCH(int, userType);
    QFETCH(QString, loginSignId);
    QFETCH(bool, needBind);
    // Field 1 is the user id, 2 the name, 3 the result, 4 and 5 the RTMP host and port, 7 the
    // kind, 8 and 9 the WebRTC host and port, 10 the account id, 13 the sign id and 14 the bind
    // flag.
    const QStringList fields { "0", "2002", QString::fromUtf8("李雷"), "0", "rtmp.host", "1935", "", kind, "rtc.host",
        "8443", "acc9", "", "", "sign", "true" };
    SocketClientManager manager(GlobalEnum::User1);
    QSignalSpy result(&manager, &SocketClientManager::signalConnectResult);
    manager.readMessageIn(framed(fields.mid(0, fieldCount).join('\t')));
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toUInt(), 0u);
    QCOMPARE(g_userId, QString("2002"));
    QCOMPARE(g_userName, QString::fromUtf8("李雷"));
    QCOMPARE(g_userType, userType);
    QCOMPARE(g_accountId, QString("acc9"));
    QCOMPARE(g_loginSignId, loginSignId);
    QCOMPARE(g_needBind, needBind);
    QCOMPARE(g_rtmpHost, QString("rtmp.host"));
    QCOMPARE(g_rtmpPort, quint16(1935));
    QCOMPARE(g_webrtcHost, QString("rtc.host"));
    QCOMPARE(g_webrtcPort, quint16(8443));
    // Emits heartTimerStop, the counterpart of the heartTimerStart that a successful reply emits.
    emit manager.heartTimerStop();
}

void TestSocketClientManager::courseListEntries()
{
    SocketClientManager manager(GlobalEnum::User1);
    QSignalSpy courses(&manager, &SocketClientManager::signalRecvCourseInfo);
    // The first entry sets every key the parser reads; the second has only a title, so its
    // defaults show.
    const QString json = R"([{"id":12,"title":"Maths","tClass":"c7","className":"7A","teacherId":"L1",)"
                         R"("teacherName":"Li","parentId":3,"isCompere":true,"classState":1,"lessonType":6,)"
                         R"("sort":2,"viewingTimes":1e30},)"
                         R"({"title":"Art"}])";
    manager.readMessageIn(framed("21\t0\t" + json));
    QCOMPARE(courses.count(), 1);
    const QList<GroupInfo> list = courses.at(0).at(0).value<QList<GroupInfo>>();
    // The line's second field, "0", is passed through as the list's second argument.
    QCOMPARE(courses.at(0).at(1).toString(), QString("0"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).getId(), QString("12"));
    QCOMPARE(list.at(0).getTitle(), QString("Maths"));
    QCOMPARE(list.at(0).getTClass(), QString("c7"));
    QCOMPARE(list.at(0).getTeacherName(), QString("Li"));
    QCOMPARE(list.at(0).getParentId(), 3);
    QCOMPARE(list.at(0).getIsCompere(), true);
    QCOMPARE(list.at(0).getClassState(), 1);
    QCOMPARE(list.at(0).getLessonType(), 6);
    QCOMPARE(list.at(0).getSort(), 2);
    QCOMPARE(list.at(0).getViewingTimes(), 0); // out of range reads as 0
    // A key missing from one entry never takes the value of the entry before it.
    QCOMPARE(list.at(1).getTitle(), QString("Art"));
    QVERIFY(list.at(1).getId().isEmpty());
    QVERIFY(list.at(1).getTClass().isEmpty());
    QCOMPARE(list.at(1).getParentId(), 0);
    QCOMPARE(list.at(1).getIsCompere(), false);
    // Without a state or a type the entry stays "unknown" (3, -1), not "not started" of type 0.
    QCOMPARE(list.at(1).getClassState(), 3);
    QCOMPARE(list.at(1).getLessonType(), -1);
}

void TestSocketClientManager::subjectEntries()
{
    SocketClientManager manager(GlobalEnum::User1);
    QSignalSpy subjects(&manager, &SocketClientManager::signalRecvSubjectInfo);
    // The raw string holds a literal tab between 22 and the JSON.
    manager.readMessageIn(framed(R"(22	[{"id":"7","classCode":"c7","className":"7A","classType":6,)"
                                 R"("gradeType":"2","schoolType":"1","subjectType":"3"},{"id":"8"}])"));
    QCOMPARE(subjects.count(), 1);
    const GroupInfo subject = subjects.at(0).at(0).value<QList<GroupInfo>>().value(0);
    QCOMPARE(subject.getId(), QString("7"));
    QCOMPARE(subject.getTClass(), QString("c7"));
    QCOMPARE(subject.getClassName(), QString("7A"));
    // classType 6 fills both the text class type and the lesson type; the entry without it gets
    // lesson type -1.
    QCOMPARE(subject.getClassType(), QString("6"));
    QCOMPARE(subject.getLessonType(), 6);
    QCOMPARE(subjects.at(0).at(0).value<QList<GroupInfo>>().value(1).getLessonType(), -1);
    QCOMPARE(subject.getGradeType(), QString("2"));
    QCOMPARE(subject.getSchoolType(), QString("1"));
    QCOMPARE(subject.getSubjectType(), QString("3"));
}

void TestSocketClientManager::heartbeatSteps_data()
{
    // Each step: "+" a heartbeat written, "-" one that failed, "r" a line received in between.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("reports");

    // With no reply, written heartbeats report the first label once, the second three times, the
    // third five times and the fourth six times, each of those six logging "May disconnect:". The
    // sixteenth reports the drop.
    QStringList silent { QString::fromUtf8("正常") };
    for (int i = 0; i < 3; ++i)
        silent << QString::fromUtf8("较差");
    for (int i = 0; i < 5; ++i)
        silent << QString::fromUtf8("非常差");
    for (int i = 0; i < 6; ++i)
        silent << QString::fromUtf8("可能掉线");
    silent << QString::fromUtf8("dropped:已掉线");
    QTest::newRow("silent server") << QString(16, '+') << silent;
    // Four unanswered beats stay at the second label.
    QTest::newRow("four unanswered") << "++++"
                                     << QStringList { QString::fromUtf8("正常"), QString::fromUtf8("较差"),
                                            QString::fromUtf8("较差"), QString::fromUtf8("较差") };
    // A received line restarts the count, so the beat after r reports the first label again.
    QTest::newRow("a line restarts the series") << "+++r+"
                                                << QStringList { QString::fromUtf8("正常"), QString::fromUtf8("较差"),
                                                       QString::fromUtf8("较差"), QString::fromUtf8("正常") };
    // A failed write weighs more than a written beat: with nothing outstanding it reports the
    // second label at once, and with five outstanding it drops where a sixth written beat would
    // report the third.
    QTest::newRow("first write failed") << "-" << QStringList { QString::fromUtf8("较差") };
    QTest::newRow("failed write with 4 outstanding")
        << "++++-"
        << QStringList { QString::fromUtf8("正常"), QString::fromUtf8("较差"), QString::fromUtf8("较差"),
               QString::fromUtf8("较差"), QString::fromUtf8("非常差") };
    QTest::newRow("failed write with 5 outstanding")
        << "+++++-"
        << QStringList { QString::fromUtf8("正常"), QString::fromUtf8("较差"), QString::fromUtf8("较差"),
               QString::fromUtf8("较差"), QString::fromUtf8("非常差"), QString::fromUtf8("dropped:已掉线") };
}

void TestSocketClientManager::heartbeatSteps()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, reports);
    SocketClientManager manager(GlobalEnum::User1);
    QSignalSpy timeouts(&manager, &SocketClientManager::signalSocketTimeout);
    QSignalSpy stops(&manager, &SocketClientManager::heartTimerStop);
    QSignalSpy elapsed(&manager, &SocketClientManager::signalSocketElapsed);
    // Registers one warning for each fourth-label report and for the drop.
    for (const QString &report : reports) {
        if (report == QString::fromUtf8("可能掉线"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^May disconnect:"));
        else if (report.startsWith("dropped:"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the socket is dropped!"));
    }
    // 'r' feeds a type-12 line, which dispatch ignores, so only its arrival counts.
    for (const QChar step : steps) {
        if (step == 'r')
            manager.readMessageIn(framed("12\tanything"));
        else
            manager.sendHeartBeatIn(step == '+');
    }
    QStringList seen;
    // Each timeout carries whether the connection dropped and the label; the flag is written as
    // "dropped:" to match the rows.
    for (const QVariantList &arguments : qAsConst(timeouts))
        seen << (arguments.at(0).toBool() ? "dropped:" : "") + arguments.at(1).toString();
    QCOMPARE(seen, reports);
    // signalSocketElapsed goes with every report, and heartTimerStop comes once, only when the
    // series ends in a drop.
    QCOMPARE(elapsed.count(), reports.size());
    QCOMPARE(stops.count(), reports.last().startsWith("dropped:") ? 1 : 0);
}

// Two outstanding beats would make the third report the second label; the reply for 1001 with
// result 1 restarts the count, so the third reports the first.
void TestSocketClientManager::beatReplyResetsTheSeries()
{
    SocketClientManager manager(GlobalEnum::User1);
    QSignalSpy timeouts(&manager, &SocketClientManager::signalSocketTimeout);
    manager.sendHeartBeatIn(true);
    manager.sendHeartBeatIn(true);
    manager.readMessageIn(framed("1\t1001\t1"));
    manager.sendHeartBeatIn(true);
    QCOMPARE(timeouts.last().at(1).toString(), QString::fromUtf8("正常"));
}

// An empty line means the operation must send nothing and log a warning; every line sent is
// tab-separated, ends in a line feed and is built from the baseline session.
void TestSocketClientManager::outgoingLines_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("line");

    // The login line ends with the user type given to the constructor, 1 or 0.
    QTest::newRow("login, student") << 1 << "login"
                                    << "0\tstu\tpw\t1\n";
    QTest::newRow("login, lecturer") << 0 << "login"
                                     << "0\tstu\tpw\t0\n";
    QTest::newRow("logout") << 1 << "logout"
                            << "0\t1001\tpw\t1\t1\n";
    QTest::newRow("user request") << 1 << "userRequest"
                                  << "3\t1001\n";
    QTest::newRow("file list") << 1 << "fileList"
                               << "4\t1001\t2\n";
    QTest::newRow("web file") << 1 << "webFile"
                              << "4\t1001\t1\tf5\t1\n";
    // Lecturer-only operations send nothing for a student, and the answer is the reverse.
    QTest::newRow("t file, lecturer") << 0 << "tFile"
                                      << "4\t1001\t3\tf5\t1\t0\tc1\n";
    QTest::newRow("t file, student") << 1 << "tFile"
                                     << "";
    QTest::newRow("delete file") << 1 << "deleteFile"
                                 << "4\t1001\t5\tf5\t2\n";
    QTest::newRow("join") << 1 << "join"
                          << "6\t1001\tc1\tMaths\t4\tr1\tMaths\n";
    QTest::newRow("create teach class") << 1 << "createTeachClass"
                                        << "6\t1001\t\tT1\t5\t\n";
    QTest::newRow("class rtmp, lecturer") << 0 << "classRtmp"
                                          << "8\t1001\t0\tc1\tr1\tps9\t0\n";
    QTest::newRow("class rtmp, student") << 1 << "classRtmp"
                                         << "";
    QTest::newRow("start class, lecturer") << 0 << "startClass"
                                           << "8\t1001\t0\tc1\tk1\tps9\t1\n";
    QTest::newRow("start class, student") << 1 << "startClass"
                                          << "";
    QTest::newRow("end class, lecturer") << 0 << "endClass"
                                         << "8\t1001\t1\tc1\tcs1\tps9\n";
    QTest::newRow("end class, student") << 1 << "endClass"
                                        << "";
    QTest::newRow("record file") << 1 << "recordFile"
                                 << "8\t1001\tpart\tf5\t3\n";
    QTest::newRow("answer, student") << 1 << "answer"
                                     << "9\t1001\t1\tAB\t1\tL1\tps1\t\n";
    QTest::newRow("answer, lecturer") << 0 << "answer"
                                      << "";
    // Forwarding puts the class id c1 or the target user before the kind and payload; "forward
    // swapped" passes the payload as the kind and is refused.
    QTest::newRow("forward class") << 1 << "forwardClass"
                                   << "11\t0\tc1\t2$4:p9\t0\n";
    QTest::newRow("forward personal") << 1 << "forwardPersonal"
                                      << "11\t1\tu7\t2$4:p9\t0\n";
    QTest::newRow("forward swapped") << 1 << "forwardSwapped"
                                     << "";
    QTest::newRow("add push stream") << 1 << "addPushStream"
                                     << "18\t1001\tps9\t1\n";
    QTest::newRow("request stream ids") << 1 << "requestStreamIds"
                                        << "18\t1001\t\t3\n";
    QTest::newRow("subjects") << 1 << "subjects"
                              << "22\t1001\n";
    QTest::newRow("quit") << 1 << "quit"
                          << "25\t1001\n";
    QTest::newRow("create class") << 1 << "createClass"
                                  << "26\t1001\t{\"a\":1}\n";
    // A field holding a tab, a line feed or a carriage return makes the whole line refused with a
    // warning, and nothing is sent.
    QTest::newRow("field with tab") << 1 << "tabbedField"
                                    << "";
    QTest::newRow("field with line feed") << 1 << "lineFeedField"
                                          << "";
    QTest::newRow("password with carriage return") << 1 << "carriageReturnLogin"
                                                   << "";
}

void TestSocketClientManager::outgoingLines()
{
    QFETCH(int, userType);
    QFETCH(QString, operation);
    QFETCH(QString, line);
    // The end-class line carries g_classesId, which resetSession empties.
    g_classesId = "cs1";
    SocketClientManager manager { GlobalEnum::UserType(userType) };
    // The lines are taken from the manager's signal; the socket is left out of it.
    QObject::disconnect(&manager, nullptr, nullptr, nullptr);
    QSignalSpy sent(&manager, &SocketClientManager::sendMessageOut);
    // A carriage return in the password stops the login line itself, so that row expects nothing
    // once the connection is reported.
    if (operation == "carriageReturnLogin") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the field holds a line separator"));
        manager.connectServerAndLogin("stu", "p\rw");
    } else {
        manager.connectServerAndLogin("stu", "pw");
    }
    // The socket reports the connection: the manager sends its login line.
    manager.sockNewConnectOut("127.0.0.1", 1, nullptr);
    // Login rows end here, having checked the line sent on connection.
    if (operation == "login" || operation == "carriageReturnLogin") {
        QCOMPARE(sent.count(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QCOMPARE(sent.at(0).at(0).toByteArray(), line.toUtf8());
        return;
    }
    // Drops the login line so only the operation's own line is counted.
    sent.clear();
    // One pattern covers the three refusals: disconnected or wrong user type, a bad forward kind,
    // and a line separator in a field.
    if (line.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("^the (socket is disconnect or userType|forward type"
                               "|field holds a line separator)"));

    // Every call captures manager by reference, and the keys match the operation names in the
    // rows.
    const QHash<QString, std::function<void()>> operations {
        { "logout", [&] { manager.sendLogout(); } },
        { "userRequest", [&] { manager.sendUserRequest(); } },
        { "fileList", [&] { manager.sendFileList(); } },
        { "webFile", [&] { manager.sendWebFile("f5"); } },
        { "tFile", [&] { manager.sendTFile("f5", "0", "c1"); } },
        { "deleteFile", [&] { manager.sendDeleteFile("f5", "2"); } },
        { "join", [&] { manager.sendJoinGroupRequest(); } },
        { "createTeachClass", [&] { manager.sendCreateTeachClass("T1"); } },
        { "classRtmp", [&] { manager.sendClassRtmp("ps9"); } },
        { "startClass", [&] { manager.sendStartClass("k1", "ps9"); } },
        { "endClass", [&] { manager.sendEndClass("ps9"); } },
        { "recordFile", [&] { manager.sendRecordFile("part", "f5", 3); } },
        { "answer", [&] { manager.sendAnswerInfo("AB", "1"); } },
        { "forwardClass", [&] { manager.sendServerForwardSchoolClass("0", "2$4:p9"); } },
        { "forwardPersonal", [&] { manager.sendServerForwardPersonal("u7", "0", "2$4:p9"); } },
        { "forwardSwapped", [&] { manager.sendServerForwardSchoolClass("2$4:p9", "0"); } },
        { "addPushStream", [&] { manager.sendAddPushStreamIdToServer("ps9"); } },
        { "requestStreamIds", [&] { manager.sendRequestStreamIdToServer(); } },
        { "subjects", [&] { manager.sendSubjectRequest(); } },
        { "quit", [&] { manager.sendQuit(); } },
        { "createClass", [&] { manager.sendCreateClass("{\"a\":1}"); } },
        { "tabbedField", [&] { manager.sendWebFile("f\t5"); } },
        { "lineFeedField", [&] { manager.sendServerForwardPersonal("u7", "0", "x\n9\tinjected"); } },
    };
    // A misspelt name fails here instead of calling the empty std::function that value() returns,
    // which would throw.
    QVERIFY(operations.contains(operation));
    operations.value(operation)();
    QCOMPARE(sent.count(), line.isEmpty() ? 0 : 1);
    if (!line.isEmpty())
        QCOMPARE(QString::fromUtf8(sent.at(0).at(0).toByteArray()), line);
}

// Before sockNewConnectOut the manager is not connected: each send logs its own "the socket is
// disconnect" warning and sends nothing, and disconnecting logs one too.
void TestSocketClientManager::nothingIsSentWhileDisconnected()
{
    SocketClientManager manager(GlobalEnum::User1);
    QObject::disconnect(&manager, nullptr, nullptr, nullptr);
    QSignalSpy sent(&manager, &SocketClientManager::sendMessageOut);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the socket is disconnect! data:"));
    manager.sendServerForwardSchoolClass("0", "2$4:p9");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the socket is disconnect! targetId:"));
    manager.sendServerForwardPersonal("u7", "0", "2$4:p9");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the socket is disconnect! "));
    manager.sendJoinGroupRequest();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the socket is disconnect "));
    manager.slotDisconnectFromServer();
    QCOMPARE(sent.count(), 0);
    QVERIFY(!manager.isConnected());

    // Once connected, a second connect-and-login sends nothing.
    QSignalSpy connects(&manager, &SocketClientManager::connectToServer);
    manager.sockNewConnectOut("127.0.0.1", 1, nullptr);
    manager.connectServerAndLogin("stu", "pw");
    QCOMPARE(connects.count(), 0);
}

// The socket runs in a thread of its own, named "Socket Client" and already running when the
// constructor returns.
void TestSocketClientManager::socketLivesInItsOwnThread()
{
    SocketClientManager manager(GlobalEnum::User1);
    QVERIFY(manager.socketThread());
    QVERIFY(manager.socketThread() != QThread::currentThread());
    QCOMPARE(manager.socketThread()->objectName(), QString("Socket Client"));
    QVERIFY(manager.socketThread()->isRunning());
}

QTEST_GUILESS_MAIN(TestSocketClientManager)
#include "tst_socketclientmanager.moc"
