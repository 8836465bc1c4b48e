/*
 * Tests HttpRequest, whose requests run on g_networkEngine's thread and come back as
 * signalFinish(error, name, body) on the test's thread. initTestCase moves the engine onto
 * m_networkThread once for the whole case, and cleanupTestCase stops that thread after the last
 * test. Each test serves a FakeHttpServer on loopback and checks the error, name and body of every
 * finish, along with what the server received. The cases cover the time limit, the body size
 * limit, a limit of 0, and two requests sharing one name.
 */
#include "tests/support/fakehttpserver.h"
#include "tests/support/messagecollector.h"
#include "tests/support/threadlog.h"
#include "tests/support/threadroundtrip.h"
#include "vrek/utils/httprequest.h"
#include "vrek/utils/networkengine.h"
#include "vrek/utils/replylimit.h"

#include <QThread>
#include <QtTest>

namespace {
// The three arguments of one signalFinish, in signal order.
struct Finish
{
    QNetworkReply::NetworkError error;
    QString name;
    QByteArray body;
};
} // namespace

class TestHttpRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void getAndPost();
    void outcomes_data();
    void outcomes();
    void oversizedAnswerFails_data();
    void oversizedAnswerFails();
    void noLimitWaitsForTheServer();
    void twoRequestsWithOneName();

private:
    // Shared by every test; it must outlive all their requests.
    QThread m_networkThread;
};

void TestHttpRequest::initTestCase()
{
    // The network engine logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    m_networkThread.setObjectName("Network Engine");
    g_networkEngine->moveThread(&m_networkThread); // the first request starts the thread
}

void TestHttpRequest::cleanupTestCase()
{
    // quit then wait, so the thread has ended before the QThread member is destroyed; Qt aborts
    // when a running QThread is destroyed.
    m_networkThread.quit();
    m_networkThread.wait();
}

void TestHttpRequest::getAndPost()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/banner", "body");
    HttpRequest request;
    QList<Finish> finishes;
    connect(&request, &HttpRequest::signalFinish, this,
        [&finishes](QNetworkReply::NetworkError error, const QString &name, const QByteArray &body) {
            finishes.append({ error, name, body });
        });
    // The last argument is the time limit in ms. The GET is awaited before the POST is sent, so
    // the server's request list holds the GET first, which the final checks rely on.
    request.get("g", QUrl(server.baseUrl() + "/banner"), 2000);
    QTRY_COMPARE(finishes.size(), 1);
    request.post("p", QUrl(server.baseUrl() + "/banner"), "raw=1", 2000);
    QTRY_COMPARE(finishes.size(), 2);
    QCOMPARE(finishes.at(0).name, QString("g"));
    QCOMPARE(finishes.at(0).error, QNetworkReply::NoError);
    QCOMPARE(finishes.at(0).body, QByteArray("body"));
    QCOMPARE(finishes.at(1).name, QString("p"));
    QCOMPARE(server.lastRequest("/banner").method, QByteArray("POST"));
    QCOMPARE(server.lastRequest("/banner").body, QByteArray("raw=1"));
    QCOMPARE(server.requests().at(0).method, QByteArray("GET"));
}

// Rows: server status, fault, server delay, time limit given to post, and the expected
// NetworkError as an int. With CloseAfter and faultAfter 3, the server closes after 3 of the 10
// body bytes.
void TestHttpRequest::outcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("error");
    QTest::newRow("time limit") << 200 << int(FakeHttpServer::NeverAnswer) << 0 << 150
                                << int(QNetworkReply::TimeoutError);
    QTest::newRow("answer inside the limit")
        << 200 << int(FakeHttpServer::NoFault) << 50 << 2000 << int(QNetworkReply::NoError);
    QTest::newRow("404") << 404 << int(FakeHttpServer::NoFault) << 0 << 2000
                         << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("cut short") << 200 << int(FakeHttpServer::CloseAfter) << 0 << 2000
                               << int(QNetworkReply::RemoteHostClosedError);
}

void TestHttpRequest::outcomes()
{
    QFETCH(int, status);
    QFETCH(int, fault);
    QFETCH(int, delayMs);
    QFETCH(int, limit);
    QFETCH(int, error);
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply reply;
    reply.status = status;
    reply.body = "0123456789";
    reply.fault = FakeHttpServer::Fault(fault);
    reply.faultAfter = 3;
    reply.delayMs = delayMs;
    server.setReply("/x", reply);
    HttpRequest request;
    QList<Finish> finishes;
    connect(&request, &HttpRequest::signalFinish, this,
        [&finishes](QNetworkReply::NetworkError e, const QString &name, const QByteArray &body) {
            finishes.append({ e, name, body });
        });
    request.post("json", QUrl(server.baseUrl() + "/x"), QByteArray(), limit);
    QTRY_COMPARE(finishes.size(), 1);
    // Past the limit on a timer of the requests' thread (the limit's own may run 5 % late): a second answer,
    // from the limit or the reply, would be here first.
    QVERIFY(roundTripAfter(&m_networkThread, limit * 11 / 10 + 20));
    QCOMPARE(finishes.size(), 1);
    QCOMPARE(int(finishes.first().error), error);
    QCOMPARE(finishes.first().name, QString("json"));
    // Error 0 is NoError: only a successful answer carries the body, and every failure comes with
    // an empty one.
    QCOMPARE(finishes.first().body, error == 0 ? QByteArray("0123456789") : QByteArray());
}

// The limit is met either through a declared length or counted while reading; a byte count of -1
// marks a server that never ends the body.
void TestHttpRequest::oversizedAnswerFails_data()
{
    QTest::addColumn<bool>("lengthUnknown");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("length declared") << false << maxReplyBodyBytes + 1;
    QTest::newRow("length untold, one byte over") << true << maxReplyBodyBytes + 1;
    QTest::newRow("length untold, far over") << true << 4 * maxReplyBodyBytes;
    QTest::newRow("without end") << true << qint64(-1);
}

void TestHttpRequest::oversizedAnswerFails()
{
    QFETCH(bool, lengthUnknown);
    QFETCH(qint64, bytes);
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply reply;
    reply.body = QByteArray(bytes < 0 ? 1024 * 1024 : int(bytes), 'x');
    reply.lengthUnknown = lengthUnknown;
    if (bytes < 0)
        reply.fault = FakeHttpServer::Endless;
    server.setReply("/image", reply);
    HttpRequest request;
    QSignalSpy finished(&request, &HttpRequest::signalFinish);
    // The verdict is logged on the network thread, before the finish comes here.
    MessageCollector log;
    // A limit of 0 sets no time limit, so only the size check can end this request.
    request.get("image", QUrl(server.baseUrl() + "/image"), 0);
    QVERIFY(finished.wait(20000));
    // Exactly one verdict per request, even when the server keeps sending.
    QCOMPARE(log.count("the reply's body is too large"), 1);
    // The server answered: not a network failure that a caller would ask again for.
    QCOMPARE(finished.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownContentError);
    QVERIFY(finished.at(0).at(2).toByteArray().isEmpty());
    // The endless server stopped at under four times the limit, so the request was cut off while
    // reading rather than read to the end.
    if (bytes < 0)
        QVERIFY2(
            server.endlessBytesSent() < 4 * maxReplyBodyBytes, qPrintable(QString::number(server.endlessBytesSent())));
}

// With limit 0, a 600 ms delay still ends in the answer, not a time-out.
void TestHttpRequest::noLimitWaitsForTheServer()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    FakeHttpServer::Reply slow;
    slow.body = "slow";
    slow.delayMs = 600;
    server.setReply("/slow", slow);
    HttpRequest request;
    QSignalSpy finished(&request, &HttpRequest::signalFinish);
    request.get("image", QUrl(server.baseUrl() + "/slow"), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    QCOMPARE(finished.at(0).at(2).toByteArray(), QByteArray("slow"));
}

// Both requests under one name must finish. Their order is not fixed, so the bodies are compared
// as a set.
void TestHttpRequest::twoRequestsWithOneName()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setJson("/a", "a");
    server.setJson("/b", "b");
    HttpRequest request;
    QSignalSpy finished(&request, &HttpRequest::signalFinish);
    request.get("same", QUrl(server.baseUrl() + "/a"), 2000);
    request.get("same", QUrl(server.baseUrl() + "/b"), 2000);
    QTRY_COMPARE(finished.size(), 2);
    QSet<QByteArray> bodies;
    for (const QList<QVariant> &args : finished) {
        QCOMPARE(args.at(1).toString(), QString("same"));
        bodies.insert(args.at(2).toByteArray());
    }
    QCOMPARE(bodies, QSet<QByteArray>({ "a", "b" }));
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
