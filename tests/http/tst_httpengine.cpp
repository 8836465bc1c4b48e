/*
 * Tests HttpEngine against a FakeHttpServer on loopback, sending every request through the one
 * QNetworkAccessManager member. Each test builds an engine and hands it to run(), which counts
 * every signalRequestResult report in an Outcome. run() then sends a marker request through the
 * same manager and waits for it, so a late second report of the first request would be counted
 * before run returns. The cases cover redirects, failures and the body size limit, form and query
 * encoding, aborting on destruction, and HttpHash's insert and remove.
 */
#include "tests/support/fakehttpserver.h"
#include "vrek/utils/httpengine.h"
#include "vrek/utils/httphash.h"
#include "vrek/utils/replylimit.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QtTest>

Q_DECLARE_METATYPE(FakeHttpServer::Reply)

namespace {
// What the engine reported for one request: each report raises count and overwrites the other
// fields, so a duplicate report shows as count 2 with the last report's values; with no report,
// count stays 0 and status Cancelled.
struct Outcome
{
    int count = 0;
    QString url;
    HttpEngine::RequestStatus status = HttpEngine::Cancelled;
    QString body;
};
} // namespace

class TestHttpEngine : public QObject
{
    Q_OBJECT
private slots:
    void redirectIsFollowedWithAGet();
    void failuresAreReportedOnce_data();
    void failuresAreReportedOnce();
    void answerAtTheLimitPasses();
    void redirectLoopEnds();
    void formSurvivesEveryCharacter();
    void getCarriesTheParametersInTheQuery();
    void destroyingAnOpenRequestAbortsIt();
    void tableInsertAndRemove();

private:
    // Starts the engine and returns its reports; waitMs bounds the wait for the first report and,
    // separately, the wait for the marker.
    Outcome run(HttpEngine &engine, FakeHttpServer &server, int waitMs = 5000);
    QNetworkAccessManager m_manager;
};

Outcome TestHttpEngine::run(HttpEngine &engine, FakeHttpServer &server, int waitMs)
{
    Outcome outcome;
    connect(&engine, &HttpEngine::signalRequestResult, this,
        [&outcome](const QString &, const QString &url, HttpEngine::RequestStatus status, const QString &body) {
            ++outcome.count;
            outcome.url = url;
            outcome.status = status;
            outcome.body = body;
        });
    engine.start();
    QElapsedTimer clock;
    clock.start();
    // Polls in 10 ms steps so the event loop keeps delivering signals, and stops at the first
    // report or after waitMs. A time-out here does not fail by itself; count stays 0 for the
    // caller's checks.
    while (outcome.count == 0 && clock.elapsed() < waitMs)
        QTest::qWait(10);
    // A second request through the same manager, answered after the first was reported: a second report of the
    // first comes before this one's.
    HttpEngine marker("marker", server.baseUrl() + "/marker", {}, HttpEngine::Get, &m_manager);
    QSignalSpy markerDone(&marker, &HttpEngine::signalRequestResult);
    marker.start();
    // QVERIFY's bare return cannot compile in a function returning Outcome, so the failure is
    // recorded with qFail instead.
    if (!markerDone.wait(waitMs))
        QTest::qFail("the request after it got no report", __FILE__, __LINE__);
    return outcome;
}

// The POST to /mobile/old is redirected, and the engine must follow it with a bodiless GET and
// still report under the url it was given, not the redirect target.
void TestHttpEngine::redirectIsFollowedWithAGet()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRedirect("/mobile/old", "/mobile/new");
    server.setJson("/mobile/new", R"({"requestStatus":"success"})");
    const QString url = server.baseUrl() + "/mobile/old";
    HttpEngine engine("id1", url, { { "userCode", "u1" } }, HttpEngine::Post, &m_manager);
    const Outcome outcome = run(engine, server);
    QCOMPARE(outcome.count, 1);
    QCOMPARE(outcome.status, HttpEngine::Success);
    QCOMPARE(outcome.url, url);
    QCOMPARE(outcome.body, QString(R"({"requestStatus":"success"})"));
    QCOMPARE(server.lastRequest("/mobile/old").method, QByteArray("POST"));
    const FakeHttpServer::Request second = server.lastRequest("/mobile/new");
    QCOMPARE(second.method, QByteArray("GET"));
    QVERIFY(second.body.isEmpty());
}

// The rows build on one Reply, so each keeps the earlier rows' settings: the two fault rows are
// status 200 with faultAfter 10, and the last row is the previous oversized body with
// lengthUnknown added. The first five rows carry a success body, so a Success report could only
// come from reading a reply that should have failed.
void TestHttpEngine::failuresAreReportedOnce_data()
{
    QTest::addColumn<FakeHttpServer::Reply>("reply");
    FakeHttpServer::Reply reply;
    reply.body = R"({"requestStatus":"success","requestBody":"partial"})";
    reply.status = 404;
    QTest::newRow("404") << reply;
    reply.status = 500;
    QTest::newRow("500") << reply;
    reply.status = 301;
    QTest::newRow("301 is not followed") << reply;
    reply.status = 200;
    reply.fault = FakeHttpServer::CloseAfter;
    reply.faultAfter = 10;
    QTest::newRow("body cut short") << reply;
    reply.fault = FakeHttpServer::ResetAfter;
    QTest::newRow("connection reset") << reply;
    reply.fault = FakeHttpServer::NoFault;
    // One byte over the limit; together with answerAtTheLimitPasses, which sends exactly
    // maxReplyBodyBytes, this pins the boundary.
    reply.body = QByteArray(maxReplyBodyBytes + 1, ' ');
    QTest::newRow("body over the limit, length declared") << reply;
    reply.lengthUnknown = true;
    QTest::newRow("body over the limit, length untold") << reply;
}

// Exactly one Error report with an empty body: a partial body read before the failure must not
// reach the caller.
void TestHttpEngine::failuresAreReportedOnce()
{
    QFETCH(FakeHttpServer::Reply, reply);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setReply("/mobile/x", reply);
    HttpEngine engine("id", server.baseUrl() + "/mobile/x", {}, HttpEngine::Post, &m_manager);
    const Outcome outcome = run(engine, server);
    QCOMPARE(outcome.count, 1);
    QCOMPARE(outcome.status, HttpEngine::Error);
    QVERIFY(outcome.body.isEmpty());
}

// A body of exactly maxReplyBodyBytes with no declared length must pass whole, so the limit counts
// bytes read and rejects only what goes past it.
void TestHttpEngine::answerAtTheLimitPasses()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply reply;
    reply.body = QByteArray(maxReplyBodyBytes, 'a');
    reply.lengthUnknown = true;
    server.setReply("/mobile/big", reply);
    HttpEngine engine("id", server.baseUrl() + "/mobile/big", {}, HttpEngine::Post, &m_manager);
    const Outcome outcome = run(engine, server);
    QCOMPARE(outcome.status, HttpEngine::Success);
    QCOMPARE(outcome.body.size(), int(maxReplyBodyBytes));
}

// /a and /b redirect to each other. The engine must stop with one Error after following
// maxRedirects redirects: the first request plus the redirects, e.g. a limit of 3 gives 4 requests
// in all.
void TestHttpEngine::redirectLoopEnds()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRedirect("/a", "/b");
    server.setRedirect("/b", "/a");
    HttpEngine engine("id", server.baseUrl() + "/a", {}, HttpEngine::Post, &m_manager);
    const Outcome outcome = run(engine, server);
    QCOMPARE(outcome.count, 1);
    QCOMPARE(outcome.status, HttpEngine::Error);
    QCOMPARE(server.requestCount("/a") + server.requestCount("/b"), HttpEngine::maxRedirects + 1);
}

void TestHttpEngine::formSurvivesEveryCharacter()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/mobile/httpUserLogin", "{}");
    // Each of these characters has a meaning in form or URL encoding, so any that the encoding
    // misses would split or change the decoded value.
    const QString password = "a+b&c=d#e%f;g h";
    HttpEngine engine("id", server.baseUrl() + "/mobile/httpUserLogin",
        { { "passWord", password }, { "userCode", "学生01" }, { "a=b", "" } }, HttpEngine::Post, &m_manager);
    QCOMPARE(run(engine, server).status, HttpEngine::Success);
    const FakeHttpServer::Request request = server.lastRequest("/mobile/httpUserLogin");
    QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.form.value("passWord"), password);
    QCOMPARE(request.form.value("userCode"), QString("学生01"));
    QVERIFY(request.form.contains("a=b"));
    QCOMPARE(request.form.size(), 3);
}

void TestHttpEngine::getCarriesTheParametersInTheQuery()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/q", "ok");
    HttpEngine engine("id", server.baseUrl() + "/q", { { "k", "a+b c&d" } }, HttpEngine::Get, &m_manager);
    QCOMPARE(run(engine, server).body, QString("ok"));
    const FakeHttpServer::Request request = server.lastRequest("/q");
    QCOMPARE(request.method, QByteArray("GET"));
    // The query is decoded from the part after '?'; if there were none, indexOf gives -1 and
    // mid(0) would decode the whole target.
    QCOMPARE(
        FakeHttpServer::decodeForm(request.target.mid(request.target.indexOf('?') + 1)).value("k"), QString("a+b c&d"));
}

// The server never answers, so the reply is still running when the engine leaves scope.
void TestHttpEngine::destroyingAnOpenRequestAbortsIt()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply never;
    never.fault = FakeHttpServer::NeverAnswer;
    server.setReply("/slow", never);
    int reports = 0;
    QPointer<QNetworkReply> reply;
    {
        HttpEngine engine("id", server.baseUrl() + "/slow", {}, HttpEngine::Post, &m_manager);
        connect(&engine, &HttpEngine::signalRequestResult, this, [&reports] { ++reports; });
        engine.start();
        QVERIFY(server.waitForRequest("/slow"));
        // Qt makes the manager the parent of each reply it creates; only a running one is taken,
        // so a finished reply from an earlier request is not picked.
        for (QNetworkReply *candidate : m_manager.findChildren<QNetworkReply *>()) {
            if (candidate->isRunning())
                reply = candidate;
        }
        QVERIFY(reply);
        QVERIFY(reply->isRunning());
    }
    // Right after the engine is destroyed the reply is already gone or stopped; QTRY then waits
    // for its deferred deletion, and no report may have been sent.
    QVERIFY(!reply || !reply->isRunning());
    QTRY_VERIFY(!reply);
    QCOMPARE(reports, 0);
}

// HttpHash keeps one engine per id: a second insert under "a" only warns, and a second delete
// warns and returns false. The table deletes the engine it holds, possibly deferred, hence QTRY.
// Port 1 is never contacted, since neither engine is started.
void TestHttpEngine::tableInsertAndRemove()
{
    HttpHash hash;
    QPointer<HttpEngine> first = new HttpEngine("a", "http://127.0.0.1:1/x", {}, HttpEngine::Post, nullptr);
    QPointer<HttpEngine> duplicate = new HttpEngine("a", "http://127.0.0.1:1/y", {}, HttpEngine::Post, nullptr);
    hash.insertHttpNetwork("a", first);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id exist!"));
    hash.insertHttpNetwork("a", duplicate);
    QVERIFY(hash.containsHttpNetwork("a"));
    QCOMPARE(hash.count(), 1);
    QVERIFY(hash.deleteHttpNetWork("a"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id not exist!"));
    QVERIFY(!hash.deleteHttpNetWork("a"));
    QTRY_VERIFY(!first);
    QVERIFY(duplicate); // never entered, so never the table's to delete
    delete duplicate;
}

QTEST_GUILESS_MAIN(TestHttpEngine)
#include "tst_httpengine.moc"
