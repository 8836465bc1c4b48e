/*
 * Drives HttpClientManager against a local FakeHttpServer, with the global network engine moved to
 * its own thread, and records every reply signal in arrival order. Each request is posted as form
 * fields to a URL path, and the answer comes back through the engine. The path picks one signal,
 * which carries the body, an empty body on HTTP failure, or "error" when that request's time-out
 * passes. The tests check each sender's path, fields and signal, that every request is answered
 * exactly once, and that time-outs are kept per request. They also check that late or stale
 * answers are dropped, that redirects are followed, and that the school-name lookup uses port 8766
 * with the shorter time-out.
 */
#include "tests/support/fakehttpserver.h"
#include "tests/support/threadlog.h"
#include "tests/support/threadroundtrip.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/utils/httpclientmanager.h"
#include "vrek/utils/networkengine.h"

#include <QThread>
#include <QtTest>

#include <functional>

using Fields = QMap<QString, QString>;
// Lets Fields be held in a QVariant and used as a QTest data type.
Q_DECLARE_METATYPE(Fields)

namespace {
// The same within this thread: a timer of it due before ms from now fires first.
bool passTimers(int ms)
{
    return roundTripAfter(QThread::currentThread(), ms);
}

// Every reply signal of the client, recorded as (signal name, body, login flag).
struct Answer
{
    QString signal;
    QString body;
    // Empty for every signal except signalLoginResult, which passes on the flag given when the
    // login was sent.
    QString loginFlag;
};

class Recorder : public QObject
{
public:
    // Connects each one-string reply signal through one helper, and the login signal with its
    // extra flag separately, each appending to answers.
    explicit Recorder(HttpClientManager *client)
    {
        // Takes a pointer to a one-string signal and the name to record it under.
        const auto plain = [this, client](void (HttpClientManager::*signal)(const QString &), const QString &name) {
            connect(client, signal, this, [this, name](const QString &body) { answers.append({ name, body, {} }); });
        };
        plain(&HttpClientManager::signalReviewCourseProtocol, "signalReviewCourseProtocol");
        plain(&HttpClientManager::signalReviewLessonProtocol, "signalReviewLessonProtocol");
        plain(&HttpClientManager::signalReviewDeleteProtocol, "signalReviewDeleteProtocol");
        plain(&HttpClientManager::signalExportTable, "signalExportTable");
        plain(&HttpClientManager::signalGetVideoList, "signalGetVideoList");
        plain(&HttpClientManager::signalGetProvider, "signalGetProvider");
        plain(&HttpClientManager::signalCourseList, "signalCourseList");
        plain(&HttpClientManager::signalHttpElapsed, "signalHttpElapsed");
        plain(&HttpClientManager::signalGetPersonalData, "signalGetPersonalData");
        plain(&HttpClientManager::signalSavePersonalData, "signalSavePersonalData");
        plain(&HttpClientManager::signalVerificationMobile, "signalVerificationMobile");
        plain(&HttpClientManager::signalVerification, "signalVerification");
        plain(&HttpClientManager::signalVerificationResult, "signalVerificationResult");
        plain(&HttpClientManager::signalModifyUserPassWord, "signalModifyUserPassWord");
        connect(client, &HttpClientManager::signalLoginResult, this, [this](const QString &body, const QString &flag) {
            answers.append({ "signalLoginResult", body, flag });
        });
    }
    // Kept in emission order; tests compare positions to see which answer came first.
    QList<Answer> answers;
};

using Sender = std::function<void(HttpClientManager &)>;

// One sender check: the call to make, the path it must post to, the exact form it must send, and
// the signal that must carry the reply.
struct SenderCase
{
    const char *name;
    Sender send;
    QByteArray path;
    Fields fields;
    QString signal;
};

// The values u7, sign9 and acc5 come from the globals set in init, so they show which senders add
// the session to the form. The data export case splits a tab-separated string into lessonType 0,
// parentId 5, id 9 and videoId v3. The last case calls sendHttpRequest directly, so the path alone
// picks signalGetPersonalData.
QList<SenderCase> senderCases()
{
    return {
        { "attend course list", [](HttpClientManager &c) { c.sendAttendCourseList("1", "2"); },
            "/mobile/httpGetAttendCourseList",
            { { "lessonType", "1" }, { "pageIndex", "2" }, { "userId", "u7" }, { "loginSignId", "sign9" } },
            "signalCourseList" },
        { "data export", [](HttpClientManager &c) { c.sendDataExportRequest(3, "0\t5\t9\tv3"); },
            "/mobile/exportStatistics",
            { { "userId", "u7" }, { "lessonType", "0" }, { "loginSignId", "sign9" }, { "videoId", "v3" }, { "id", "9" },
                { "parentId", "5" }, { "exportType", "3" } },
            "signalExportTable" },
        { "verification code", [](HttpClientManager &c) { c.sendGetVerificationCode("13800000000"); },
            "/personalInfo/getPostVerificationCode",
            { { "mobilePhone", "13800000000" }, { "roleType", "26946" }, { "verificationType", "10" } },
            "signalVerification" },
        { "video url", [](HttpClientManager &c) { c.sendGetVideoUrl("v1", "u2", "s3"); }, "/lesson/review/getVideoUrl",
            { { "videoId", "v1" }, { "userId", "u2" }, { "loginSignId", "s3" } }, "signalGetVideoList" },
        { "elapsed", [](HttpClientManager &c) { c.sendHttpElapsed(); }, "/mobile/httpElapsed",
            { { "heard", "3" }, { "userId", "u7" }, { "loginSignId", "sign9" } }, "signalHttpElapsed" },
        { "login", [](HttpClientManager &c) { c.sendUserLogin("stu", "a+b&c=d#e%f;g h", "1"); },
            "/mobile/httpUserLogin",
            { { "userCode", "stu" }, { "passWord", "a+b&c=d#e%f;g h" }, { "roleType", "26946" } },
            "signalLoginResult" },
        { "modify forgotten password", [](HttpClientManager &c) { c.sendModifyUserPassWord("138", "1234", "p+w"); },
            "/mobile/httpForgetModifyUserPassWord",
            { { "userCode", "138" }, { "roleType", "26946" }, { "vCode", "1234" }, { "passWord", "p+w" } },
            "signalModifyUserPassWord" },
        { "course review", [](HttpClientManager &c) { c.sendCourseReview("all", 4); }, "/mobile/courseReview",
            { { "lessonType", "all" }, { "pageIndex", "4" }, { "loginSignId", "sign9" }, { "userId", "u7" } },
            "signalReviewCourseProtocol" },
        { "delete video", [](HttpClientManager &c) { c.sendDeleteVideo("v8"); }, "/mobile/delVideo",
            { { "videoId", "v8" }, { "loginSignId", "sign9" }, { "userId", "u7" } }, "signalReviewDeleteProtocol" },
        { "lesson list", [](HttpClientManager &c) { c.sendLessonList("i", "t", "s", "p", 2, 20, "desc"); },
            "/mobile/lessonList",
            { { "id", "i" }, { "lessonType", "t" }, { "status", "s" }, { "isParent", "p" }, { "loginSignId", "sign9" },
                { "userId", "u7" }, { "pageIndex", "2" }, { "countIndex", "20" }, { "sortByTimes", "desc" } },
            "signalReviewLessonProtocol" },
        { "modify password", [](HttpClientManager &c) { c.sendModifyNewPassByOldPass("old&1", "new=2"); },
            "/mobile/httpModifyNewPassByOldPass",
            { { "accountId", "acc5" }, { "loginSignId", "sign9" }, { "userId", "u7" }, { "oldPassWord", "old&1" },
                { "newPassWord", "new=2" } },
            "signalSavePersonalData" },
        { "verify mobile", [](HttpClientManager &c) { c.sendVerificationMobilePhone("13900000000"); },
            "/mobile/httpVerificationMobilePhone", { { "userCode", "13900000000" }, { "roleType", "26946" } },
            "signalVerificationMobile" },
        { "check code", [](HttpClientManager &c) { c.sendCheckVerificationCode("139", "5678"); },
            "/personalInfo/checkPostVerificationCode",
            { { "mobilePhone", "139" }, { "roleType", "26946" }, { "verificationType", "10" },
                { "verificationCode", "5678" } },
            "signalVerificationResult" },
        { "personal data route",
            [](HttpClientManager &c) { c.sendHttpRequest(c.baseUrl() + "/mobile/getUserInfo", {}, 0); },
            "/mobile/getUserInfo", {}, "signalGetPersonalData" },
    };
}

// The fake server never answers this, so the request can only end by its time-out.
FakeHttpServer::Reply never()
{
    FakeHttpServer::Reply reply;
    reply.fault = FakeHttpServer::NeverAnswer;
    return reply;
}
} // namespace

class TestHttpClientManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void baseUrlFollowsTheSessionAndTheDomain();
    void senders_data();
    void senders();
    void unknownUrlIsOnlyLogged();
    void timeoutAnswersError();
    void everyRequestHasItsOwnTimeout();
    void anAnswerDoesNotCancelAnotherRequestsTimeout();
    void failureIsReportedOnce_data();
    void failureIsReportedOnce();
    void lateAnswerAfterTimeoutIsDropped();
    void staleCourseListIsDropped();
    void redirectIsFollowed();
    void loginAnswersCarryTheirOwnFlag();
    void schoolLookupGoesToPort8766();

private:
    // The global network engine runs in this thread for the whole run; cleanupTestCase quits it
    // and waits for it.
    QThread m_networkThread;
};

void TestHttpClientManager::initTestCase()
{
    // The REST engine logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_networkThread.setObjectName("Network Engine");
    m_networkThread.start();
    // The engine is moved only after its thread has started, so its requests run off the test
    // thread.
    g_networkEngine->moveThread(&m_networkThread);
}

void TestHttpClientManager::cleanupTestCase()
{
    m_networkThread.quit();
    m_networkThread.wait();
}

void TestHttpClientManager::init()
{
    // Senders put these globals into their forms, so they are reset before every test and each
    // test sees the same session values.
    g_userId = "u7";
    g_loginSignId = "sign9";
    g_accountId = "acc5";
}

void TestHttpClientManager::baseUrlFollowsTheSessionAndTheDomain()
{
    g_webHost = "web.example";
    g_webPort = "8080";
    HttpClientManager client;
    // With no domain set, the base URL joins the web host and port globals.
    QCOMPARE(client.baseUrl(), QString("http://web.example:8080"));
    client.setDnsUrl("school.example");
    // setDnsUrl replaces the host and port with the given domain, and no port is added.
    QCOMPARE(client.baseUrl(), QString("http://school.example"));
}

void TestHttpClientManager::senders_data()
{
    QTest::addColumn<int>("index");
    const QList<SenderCase> cases = senderCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TestHttpClientManager::senders()
{
    QFETCH(int, index);
    const SenderCase sc = senderCases().at(index);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The reply echoes the path in requestBody, so the recorded body shows which request it
    // answers.
    const QByteArray reply = R"({"requestStatus":"success","requestBody":")" + sc.path + R"("})";
    server.setJson(sc.path, reply);
    HttpClientManager client;
    // Using hostAndPort as the domain points every sender's base URL at the fake server.
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    sc.send(client);
    QTRY_COMPARE(recorder.answers.size(), 1);
    // Through the requests' thread and back: a second report of the reply would be here first.
    QVERIFY(roundTripAfter(&m_networkThread, 0));
    QCOMPARE(recorder.answers.size(), 1);
    QCOMPARE(recorder.answers.first().signal, sc.signal);
    QCOMPARE(recorder.answers.first().body, QString::fromUtf8(reply));
    const FakeHttpServer::Request request = server.lastRequest(sc.path);
    QCOMPARE(request.method, QByteArray("POST"));
    // The whole form is compared as a map, so any extra or absent field fails, and the + & = # %
    // signs in passwords must arrive unchanged.
    QCOMPARE(request.form, sc.fields);
    // No request is left pending once its answer has been emitted.
    QCOMPARE(client.pendingCount(), 0);
}

void TestHttpClientManager::unknownUrlIsOnlyLogged()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/mobile/whatever", "{}");
    HttpClientManager client;
    Recorder recorder(&client);
    // The path maps to no signal, so the reply is only logged as unknown and nothing is emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknow url"));
    client.sendHttpRequest(server.baseUrl() + "/mobile/whatever", {}, 0);
    // The request still leaves the pending set even though no signal fires.
    QTRY_COMPARE(client.pendingCount(), 0);
    QVERIFY(recorder.answers.isEmpty());
}

void TestHttpClientManager::timeoutAnswersError()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setReply("/mobile/httpUserLogin", never());
    HttpClientManager client;
    // The first value is the general request time-out and the second the school lookup's, as the
    // last test shows; here the login ends after 200 ms.
    client.setRequestTimeouts(200, 100);
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendUserLogin("stu", "pw", "1");
    // Waiting until the server has the request keeps a failed connect from passing for a time-out.
    QVERIFY(server.waitForRequest("/mobile/httpUserLogin"));
    QTRY_COMPARE(recorder.answers.size(), 1);
    QCOMPARE(recorder.answers.first().signal, QString("signalLoginResult"));
    QCOMPARE(recorder.answers.first().body, QString("error"));
    // The error answer still carries the login flag given at send time, here 1.
    QCOMPARE(recorder.answers.first().loginFlag, QString("1"));
    // Twice the time-out on a timer of this thread, the time-out's: a time-out that fired again comes first.
    QVERIFY(passTimers(2 * 200 + 20));
    QCOMPARE(recorder.answers.size(), 1);
    QCOMPARE(client.pendingCount(), 0);
}

void TestHttpClientManager::everyRequestHasItsOwnTimeout()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setReply("/mobile/httpUserLogin", never());
    server.setReply("/mobile/httpGetAttendCourseList", never());
    HttpClientManager client;
    client.setRequestTimeouts(300, 100);
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendUserLogin("stu", "pw", "0");
    // Login starts 150 ms before the course list request, so each request's own 300 ms timer ends
    // near 300 and near 450 ms, in that order.
    QTest::qWait(150);
    client.sendAttendCourseList("1", "1");
    QTRY_COMPARE(recorder.answers.size(), 2);
    QCOMPARE(recorder.answers.at(0).signal, QString("signalLoginResult"));
    QCOMPARE(recorder.answers.at(0).body, QString("error"));
    QCOMPARE(recorder.answers.at(1).signal, QString("signalCourseList"));
    QCOMPARE(recorder.answers.at(1).body, QString("error"));
}

void TestHttpClientManager::anAnswerDoesNotCancelAnotherRequestsTimeout()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setReply("/mobile/httpUserLogin", never());
    server.setJson("/mobile/httpElapsed", "pong");
    HttpClientManager client;
    client.setRequestTimeouts(300, 100);
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendUserLogin("stu", "pw", "0");
    // The elapsed request is answered at once while login hangs; that answer must not stop login's
    // timer, so login's error follows.
    client.sendHttpElapsed();
    QTRY_COMPARE(recorder.answers.size(), 2);
    QCOMPARE(recorder.answers.at(0).signal, QString("signalHttpElapsed"));
    QCOMPARE(recorder.answers.at(0).body, QString("pong"));
    QCOMPARE(recorder.answers.at(1).signal, QString("signalLoginResult"));
    QCOMPARE(recorder.answers.at(1).body, QString("error"));
}

void TestHttpClientManager::failureIsReportedOnce_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("fault");
    // Four kinds of failure: HTTP 404, HTTP 500, a 200 reply cut off early, and status 0 standing
    // for a refused connection.
    QTest::newRow("404") << 404 << int(FakeHttpServer::NoFault);
    QTest::newRow("500") << 500 << int(FakeHttpServer::NoFault);
    QTest::newRow("cut short") << 200 << int(FakeHttpServer::CloseAfter);
    QTest::newRow("refused") << 0 << int(FakeHttpServer::NoFault);
}

void TestHttpClientManager::failureIsReportedOnce()
{
    QFETCH(int, status);
    QFETCH(int, fault);
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply reply;
    reply.status = status;
    reply.body = R"({"requestStatus":"success"})";
    reply.fault = FakeHttpServer::Fault(fault);
    // Only the CloseAfter case uses this, to cut the reply off after 5 bytes.
    reply.faultAfter = 5;
    server.setReply("/mobile/httpGetAttendCourseList", reply);
    QString base = server.hostAndPort();
    // For the refused case, a second server is started only to take an address; once it goes out
    // of scope, nothing listens there.
    if (status == 0) {
        FakeHttpServer gone;
        QVERIFY(gone.listen());
        base = gone.hostAndPort();
    }
    HttpClientManager client;
    client.setRequestTimeouts(400, 100);
    client.setDnsUrl(base);
    Recorder recorder(&client);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("http error!"));
    client.sendAttendCourseList("1", "1");
    QTRY_COMPARE(recorder.answers.size(), 1);
    QCOMPARE(recorder.answers.first().signal, QString("signalCourseList"));
    // A failure is reported as an empty body on the course list signal, not as "error".
    QCOMPARE(recorder.answers.first().body, QString());
    // Past the time-out (it may run 5 % late) on a timer of this thread, the time-out's: no "error" follows.
    QVERIFY(passTimers(400 * 11 / 10 + 20));
    QCOMPARE(recorder.answers.size(), 1);
}

void TestHttpClientManager::lateAnswerAfterTimeoutIsDropped()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply slow;
    slow.body = "late";
    // The answer is held 300 ms against a 100 ms time-out, so the error comes first and the late
    // body must never be emitted.
    slow.delayMs = 300;
    server.setReply("/mobile/httpElapsed", slow);
    HttpClientManager client;
    client.setRequestTimeouts(100, 100);
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendHttpElapsed();
    QTRY_COMPARE(recorder.answers.size(), 1);
    QCOMPARE(recorder.answers.first().body, QString("error"));
    // A later request whose answer the server sends well after the late one: by its answer, the late one has
    // come and gone.
    FakeHttpServer::Reply later;
    later.body = "later";
    later.delayMs = 600;
    server.setReply("/mobile/httpGetAttendCourseList", later);
    // Long time-outs mean the later request can only end by its own answer, which comes well after
    // the late one's 300 ms.
    client.setRequestTimeouts(30000, 30000);
    client.sendAttendCourseList("1", "1");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.answers.size(), 2, 30000);
    // The late body would have been recorded before this one, so the second slot must hold
    // "later".
    QCOMPARE(recorder.answers.at(1).body, QString("later"));
}

// Answers need not come in the order of their requests: a course list asked for before a newer one would show
// a stale page after the fresh one.
void TestHttpClientManager::staleCourseListIsDropped()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler("/mobile/httpGetAttendCourseList", [](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply;
        reply.body = request.form.value("lessonType").toUtf8();
        // The older request's answer is held 300 ms, so the newer one's answer arrives first.
        reply.delayMs = reply.body == "older" ? 300 : 0;
        return reply;
    });
    HttpClientManager client;
    client.setRequestTimeouts(30000, 30000);
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendAttendCourseList("older", "1");
    // Waiting until the server has the older request fixes the order in which the two are sent.
    QVERIFY(server.waitForRequest("/mobile/httpGetAttendCourseList"));
    client.sendAttendCourseList("newer", "1");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.answers.size(), 1, 30000);
    QCOMPARE(recorder.answers.at(0).body, QString("newer"));
    // The older one has come, and gone nowhere.
    QTRY_COMPARE_WITH_TIMEOUT(client.pendingCount(), 0, 30000);
    QCOMPARE(recorder.answers.size(), 1);
}

void TestHttpClientManager::redirectIsFollowed()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRedirect("/mobile/httpElapsed", "/moved/elsewhere");
    server.setJson("/moved/elsewhere", "moved");
    HttpClientManager client;
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendHttpElapsed();
    QTRY_COMPARE(recorder.answers.size(), 1);
    QCOMPARE(recorder.answers.first().signal, QString("signalHttpElapsed"));
    QCOMPARE(recorder.answers.first().body, QString("moved"));
    // The server must see the redirect target fetched with GET.
    QCOMPARE(server.lastRequest("/moved/elsewhere").method, QByteArray("GET"));
}

void TestHttpClientManager::loginAnswersCarryTheirOwnFlag()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler("/mobile/httpUserLogin", [](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply;
        reply.body = request.form.value("userCode").toUtf8();
        // The answer to first is sent 300 ms late, so second's answer is recorded first, and each
        // must keep the flag sent with its own request.
        reply.delayMs = request.form.value("userCode") == "first" ? 300 : 0;
        return reply;
    });
    HttpClientManager client;
    client.setDnsUrl(server.hostAndPort());
    Recorder recorder(&client);
    client.sendUserLogin("first", "pw", "0");
    QVERIFY(server.waitForRequest("/mobile/httpUserLogin"));
    client.sendUserLogin("second", "pw", "1");
    QTRY_COMPARE(recorder.answers.size(), 2);
    QCOMPARE(recorder.answers.at(0).body, QString("second"));
    QCOMPARE(recorder.answers.at(0).loginFlag, QString("1"));
    QCOMPARE(recorder.answers.at(1).body, QString("first"));
    QCOMPARE(recorder.answers.at(1).loginFlag, QString("0"));
}

void TestHttpClientManager::schoolLookupGoesToPort8766()
{
    FakeHttpServer server;
    // The port is fixed; another run may hold it for a moment.
    QElapsedTimer waited;
    waited.start();
    // Retries listening on 8766 every 200 ms, for up to 20 s.
    while (!server.listen(8766) && waited.elapsed() < 20000)
        QTest::qWait(200);
    QVERIFY2(server.port() == 8766, "port 8766 stayed taken");
    server.setJson("/mobile/getSchoolNameByDomainName", R"({"requestStatus":"success","requestBody":"一中"})");
    HttpClientManager client;
    client.setRequestTimeouts(5000, 150);
    // The domain is given without a port and the server listens only on 8766, so the lookup must
    // add that port itself.
    client.setDnsUrl("127.0.0.1");
    Recorder recorder(&client);
    client.sendGetSchoolName("school.example");
    QTRY_COMPARE(recorder.answers.size(), 1);
    QCOMPARE(recorder.answers.first().signal, QString("signalGetProvider"));
    QVERIFY(recorder.answers.first().body.contains("一中"));
    QCOMPARE(
        server.lastRequest("/mobile/getSchoolNameByDomainName").form.value("doMainName"), QString("school.example"));

    // Its time-out is the short one: it ends before half the other requests' time-out has passed.
    client.setRequestTimeouts(60000, 150);
    server.setReply("/mobile/getSchoolNameByDomainName", never());
    QTimer halfTheRequestTimeout;
    halfTheRequestTimeout.setSingleShot(true);
    halfTheRequestTimeout.setTimerType(Qt::PreciseTimer);
    // A precise 30 s single-shot timer: if it is still active when the error arrives, the lookup
    // ended within half of the 60 s request time-out, so the 150 ms one applied.
    halfTheRequestTimeout.start(30000);
    client.sendGetSchoolName("school.example");
    // The 90 s limit leaves room past the 60 s time-out, so using the wrong time-out fails on
    // isActive rather than on this wait.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.answers.size(), 2, 90000);
    QCOMPARE(recorder.answers.at(1).body, QString("error"));
    QVERIFY(halfTheRequestTimeout.isActive());
}

QTEST_GUILESS_MAIN(TestHttpClientManager)
#include "tst_httpclientmanager.moc"
