// The lesson list of a recorded series over the fake HTTP server: batches of rows as the table is scrolled to its
// end, server pages, the footer, reloads and their throttles, the open and return buttons, failed replies and
// the delete that the view keeps hidden.
#include "tests/class/reviewtestsupport.h"
#include "tests/support/threadlog.h"
#include "vrek/class/videolistview.h"
#include "vrek/class/videoopenbutton.h"
#include "vrek/class/videotreemodel.h"
#include "vrek/class/videotreeview.h"
#include "vrek/viewui/tipwidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Replies here fill the lesson list; servePages answers them by page index.
const QByteArray lessonPath = "/mobile/lessonList";
// Only the delete tests set a reply for this path.
const QByteArray deletePath = "/mobile/delVideo";
// The footer has four texts: more to load, loading, nothing more, and the network error; the tests
// read which state the list is in from them.
const QString more = QStringLiteral("加载更多");
const QString loading = QStringLiteral("正在加载...");
const QString noMore = QStringLiteral("没有更多了");
const QString netError = QStringLiteral("网络连接异常，加载数据失败！\n请检查您的网络连接后点击刷新重试！");

// The series the view is given: id 77 with lesson type 4, status 2 and isParent 1, which all show
// up again in the lesson request form; its plan dates are already in the view's display form.
GroupInfo series()
{
    GroupInfo info;
    info.setId("77");
    info.setTitle("三年级数学");
    info.setSubjectName("数学");
    info.setLessonType(4);
    info.setStatus(2);
    info.setIsParent(1);
    info.setPlanBeginTime("2020年09月01日");
    info.setPlanEndTime("2020年12月31日");
    return info;
}

// Pages of the series by page index; an index beyond them answers an empty page.
void servePages(FakeHttpServer &server, const QList<QJsonArray> &pages, int delayMs = 0)
{
    // pages and delayMs are captured by value, so the handler keeps working after the caller's
    // list is gone.
    server.setHandler(lessonPath, [pages, delayMs](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply;
        // pageIndex "2" reads pages.value(1); a missing or non-numeric index turns into 0 and
        // reads value(-1), so it also gives an empty page.
        reply.body = listReply(pages.value(request.form.value("pageIndex").toInt() - 1));
        reply.delayMs = delayMs;
        return reply;
    });
}

int rows(const VideoListView &view)
{
    // Counts rows shown in the model, which can be fewer than the lessons received, because rows
    // are added in batches.
    return view.treeView()->videoModel()->rowCount();
}

// Scrolls the table to its end as the user does.
void scrollToEnd(VideoListView &view)
{
    QScrollBar *bar = view.treeView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // valueChanged fires only when the value changes, so the bar is first moved to 0; otherwise a
    // bar already at its end would not report reaching it again.
    bar->setValue(0);
    bar->setValue(bar->maximum());
}
} // namespace

class TestVideoListView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAndNothingBeforeShow();
    void sevenLessons();
    void thirtyFiveInAShortView();
    void twentyInATallView();
    void resizeAddsABatch();
    void resizeKeepsTheFooterOfALoadOrAnError();
    void refreshIsThrottled();
    void sortHeaderFlipsTheOrder();
    void oneRequestAtATime();
    void openAndReturnButtons();
    void failedReplies_data();
    void failedReplies();
    void newSeriesLoadsOnTheNextShow();
    void deleteAsksAndReloads_data();
    void deleteAsksAndReloads();
    void deleteAnsweredNo();

private:
    // Called once per test: it replaces m_prompt and m_reLogin without freeing the earlier ones.
    VideoListView *makeView(int height);

    // One engine serves the whole run; it is created in initTestCase and deleted in
    // cleanupTestCase.
    NetworkEngineThread *m_network = nullptr;
    ReviewHttp *m_http = nullptr;
    FakePrompt *m_prompt = nullptr;
    // Watches the view that makeView built and is deleted in cleanup, after the test's
    // QScopedPointer has already destroyed that view.
    QSignalSpy *m_reLogin = nullptr;
};

void TestVideoListView::initTestCase()
{
    // The network engine logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // The engine has to exist before any view sends a request.
    m_network = new NetworkEngineThread;
}

void TestVideoListView::cleanupTestCase()
{
    delete m_network;
}

void TestVideoListView::init()
{
    g_userId = "901";
    g_loginSignId = "sign9";
    m_http = new ReviewHttp;
    // A zero port would mean the fake server failed to listen.
    QVERIFY(m_http->server.port() != 0);
}

void TestVideoListView::cleanup()
{
    // The spy goes before the server, so no test leaves a spy behind for the next one.
    delete m_reLogin;
    m_reLogin = nullptr;
    delete m_http;
    m_http = nullptr;
}

VideoListView *TestVideoListView::makeView(int height)
{
    auto *view = new VideoListView;
    m_prompt = new FakePrompt;
    // Questions and notices go to the fake prompt, which records them for the delete tests to
    // check.
    view->setPrompt(m_prompt);
    view->setGroupInfo(series());
    view->resize(1000, height);
    // The spy is made while the view is new, so a re-login emitted during the first load is
    // already counted.
    m_reLogin = new QSignalSpy(view, &VideoListView::signalReLoginOut);
    return view;
}

void TestVideoListView::formAndNothingBeforeShow()
{
    QScopedPointer<VideoListView> view(makeView(500));
    // A built view has not loaded yet; the load waits for show.
    QVERIFY(!view->isLoaded());
    QCOMPARE(view->returnButton()->toolTip(), QString("返回"));
    QCOMPARE(view->returnButton()->size(), QSize(20, 20));
    QCOMPARE(view->refreshButton()->toolTip(), QString("刷新"));
    QCOMPARE(view->refreshButton()->size(), QSize(27, 27));
    QCOMPARE(view->delButton()->size(), QSize(50, 25));
    // The delete button is hidden, yet the delete tests below still drive it by click and by slot.
    QVERIFY(view->delButton()->isHidden());
    QVERIFY(!view->footerLabel()->isEnabled());
    QCOMPARE(view->tipWidget()->size(), QSize(112, 35));
    QCOMPARE(view->courseTime()->text(), QString("系列课时间："));
    // The count is checked after requests have settled, so a request sent late would still show
    // up.
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(lessonPath), 0);
}

void TestVideoListView::sevenLessons()
{
    servePages(m_http->server, { lessonsJson(7) });
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    // show() marks the view loaded at once, before the reply has arrived.
    QVERIFY(view->isLoaded());
    QCOMPARE(view->footerLabel()->text(), loading);
    QVERIFY(view->tipLabel()->isVisible());
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    // The form repeats the series' fields and adds page 1, countIndex 0, which is nothing received
    // yet, and sortByTimes 0.
    const QMap<QString, QString> fields { { "id", "77" }, { "lessonType", "4" }, { "status", "2" }, { "isParent", "1" },
        { "loginSignId", "sign9" }, { "userId", "901" }, { "pageIndex", "1" }, { "countIndex", "0" },
        { "sortByTimes", "0" } };
    QCOMPARE(m_http->server.lastRequest(lessonPath).form, fields);
    QTRY_COMPARE(rows(*view), 7);
    QCOMPARE(view->footerLabel()->text(), noMore);
    QVERIFY(!view->tipLabel()->isVisible());
    QVERIFY(view->treeView()->isVisible());
    QCOMPARE(view->classSubjectLabel()->text(), QString("数学"));
    QCOMPARE(view->courseName()->text(), QString("三年级数学"));
    QCOMPARE(view->courseTime()->text(), QString("系列课时间：2020年09月01日 至 2020年12月31日"));
    QCOMPARE(view->receivedLessons().first().getId(), QString("7001"));
    // The parent id of each lesson is taken from the series, which has id 77.
    QCOMPARE(view->receivedLessons().first().getParentId(), 77);
    QVERIFY(view->receivedLessons().first().getIsCanLook());
    // Seven lessons is short of a full page, so the view does not ask the server for another.
    QVERIFY(!view->serverPaging());

    // Reaching the end when nothing is left sends no request and keeps the footer as it is.
    view->slotBottomChange();
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(lessonPath), 1);
    QCOMPARE(rows(*view), 7);
    QCOMPARE(view->footerLabel()->text(), noMore);
}

void TestVideoListView::thirtyFiveInAShortView()
{
    servePages(m_http->server, { lessonsJson(35) });
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    // A 500-pixel view shows one batch of 10 of the 35 lessons received.
    QTRY_COMPARE(rows(*view), 10);
    QCOMPARE(view->footerLabel()->text(), more);
    // A full page: there may be more on the server.
    QVERIFY(view->serverPaging());

    scrollToEnd(*view);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.requestCount(lessonPath), 2);
    const FakeHttpServer::Request second = m_http->server.lastRequest(lessonPath);
    QCOMPARE(second.form.value("pageIndex"), QString("2"));
    // countIndex is the number of lessons received so far: 35 after page 1.
    QCOMPARE(second.form.value("countIndex"), QString("35"));
    // Page 2 brings nothing: the next received batch shows.
    QTRY_COMPARE(rows(*view), 20);
    QCOMPARE(view->footerLabel()->text(), more);
    QVERIFY(!view->serverPaging());

    scrollToEnd(*view);
    // Each further end adds up to 10 rows from what is held: 30, then the last 5 give 35 and the
    // no-more footer, with no further request.
    QTRY_COMPARE(rows(*view), 30);
    QCOMPARE(view->footerLabel()->text(), more);
    scrollToEnd(*view);
    QTRY_COMPARE(rows(*view), 35);
    QCOMPARE(view->footerLabel()->text(), noMore);
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(lessonPath), 2);
    // The last row is numbered 35 and titled as the 35th lesson, so the order of the batches is
    // kept.
    QCOMPARE(view->treeView()->videoModel()->index(34, VideoTreeModel::NumberColumn).data().toInt(), 35);
    QCOMPARE(
        view->treeView()->videoModel()->index(34, VideoTreeModel::TitleColumn).data().toString(), QString("第35课"));
}

void TestVideoListView::twentyInATallView()
{
    servePages(m_http->server, { lessonsJson(20), lessonsJson(3, 21) });
    QScopedPointer<VideoListView> view(makeView(700));
    view->show();
    // The 700-pixel view shows all 20 lessons of the full page 1, so the end can be reached at
    // once.
    QTRY_COMPARE(rows(*view), 20);
    QCOMPARE(view->footerLabel()->text(), more);
    scrollToEnd(*view);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("pageIndex"), QString("2"));
    // countIndex is 20 here because page 1 brought 20 lessons.
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("countIndex"), QString("20"));
    // Page 2 brings 3 lessons, 20 + 3 = 23, and being short it ends the list.
    QTRY_COMPARE(rows(*view), 23);
    QCOMPARE(view->footerLabel()->text(), noMore);
}

void TestVideoListView::resizeAddsABatch()
{
    servePages(m_http->server, { lessonsJson(35) });
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QTRY_COMPARE(rows(*view), 10);
    // Growing the view by 20 pixels adds a whole batch of 10 rows, 10 to 20.
    view->resize(1000, 520);
    QTRY_COMPARE(rows(*view), 20);
    QCOMPARE(view->footerLabel()->text(), more);
    view->resize(1000, 540);
    // Two more resizes add the remaining 15, the second batch being the last 5.
    view->resize(1000, 560);
    QTRY_COMPARE(rows(*view), 35);
    QCOMPARE(view->footerLabel()->text(), noMore);
    // Nothing left to add: a resize changes nothing.
    view->resize(1000, 580);
    QVERIFY(requestsSettled());
    QCOMPARE(rows(*view), 35);
    QCOMPARE(view->footerLabel()->text(), noMore);
}

void TestVideoListView::resizeKeepsTheFooterOfALoadOrAnError()
{
    // Each reply is held back 500 ms so that the resize below happens while the load is still in
    // flight.
    servePages(m_http->server, { lessonsJson(7) }, 500);
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    // A shown window takes its resize at once.
    view->resize(1000, 540);
    // A resize during a load keeps the loading footer instead of showing a batch or a verdict.
    QCOMPARE(view->footerLabel()->text(), loading);
    QTRY_COMPARE(rows(*view), 7);

    m_http->server.setJson(lessonPath, "<html>busy</html>");
    // A zero interval lets slotRefresh through at once, so the refresh that follows is not
    // blocked.
    view->setRefreshInterval(0);
    view->slotRefresh();
    QTRY_COMPARE(view->footerLabel()->text(), netError);
    view->resize(1000, 500);
    QVERIFY(requestsSettled());
    QCOMPARE(view->footerLabel()->text(), netError);
}

void TestVideoListView::refreshIsThrottled()
{
    servePages(m_http->server, { lessonsJson(7) });
    QScopedPointer<VideoListView> view(makeView(500));
    // The interval is set before show so that it governs the presses below.
    view->setRefreshInterval(400);
    view->show();
    QTRY_COMPARE(rows(*view), 7);
    QCOMPARE(m_http->server.requestCount(lessonPath), 1);

    // The first press is accepted whatever the show did.
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    // An accepted refresh clears the rows and hides the table until the new reply is in.
    QCOMPARE(view->footerLabel()->text(), loading);
    QVERIFY(!view->treeView()->isVisible());
    QCOMPARE(rows(*view), 0);
    QTRY_COMPARE(rows(*view), 7);
    QCOMPARE(m_http->server.requestCount(lessonPath), 2);
    // The refresh starts from nothing received, so countIndex is back to 0.
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("countIndex"), QString("0"));

    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    QVERIFY(view->tipWidget()->isVisible());
    // The pressed-too-often tip keeps the 7 rows and sends no request.
    QCOMPARE(view->tipWidget()->text(), QString(" 请勿频繁点击!"));
    QCOMPARE(rows(*view), 7);
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(lessonPath), 2);

    // Once 400 ms have passed, the third press is accepted and the request count reaches 3.
    QTest::qWait(400);
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.requestCount(lessonPath), 3);
}

void TestVideoListView::sortHeaderFlipsTheOrder()
{
    servePages(m_http->server, { lessonsJson(7) });
    QScopedPointer<VideoListView> view(makeView(500));
    // A zero sort interval lets the second header click through right after the first.
    view->treeView()->setSortInterval(0);
    view->show();
    QTRY_COMPARE(rows(*view), 7);
    QHeaderView *header = view->treeView()->header();
    const QPoint time(header->sectionViewportPosition(VideoTreeModel::TimeColumn) + 5, 5);

    // The click lands 5 pixels inside the time column's header section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, time);
    QCOMPARE(view->footerLabel()->text(), loading);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    // Sorting by time reloads from page 1 with sortByTimes 1; the next click turns it back to 0.
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("sortByTimes"), QString("1"));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("pageIndex"), QString("1"));
    QTRY_COMPARE(rows(*view), 7);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, time);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("sortByTimes"), QString("0"));
    QTRY_COMPARE(rows(*view), 7);
    QCOMPARE(view->sortText(), QString("0"));
}

void TestVideoListView::oneRequestAtATime()
{
    // Three pages of 20, 20 and 5 with a 300 ms delay, so a request is still in flight when the
    // end is reached again.
    servePages(m_http->server, { lessonsJson(20), lessonsJson(20, 21), lessonsJson(5, 41) }, 300);
    QScopedPointer<VideoListView> view(makeView(700));
    view->setRefreshInterval(0);
    view->show();
    QTRY_COMPARE(rows(*view), 20);

    scrollToEnd(*view);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("pageIndex"), QString("2"));
    // The end reached again while page 2 is on its way counts once: page 3 comes next, not page 4.
    view->slotBottomChange();
    // pageIndex stays at 2, so the second end counts only once while page 2 is on its way.
    QCOMPARE(view->pageIndex(), 2);
    // Page 2's 20 arrive, and one batch of them is shown: 20 + 10 = 30.
    QTRY_COMPARE(rows(*view), 30);
    scrollToEnd(*view);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("pageIndex"), QString("3"));
    // countIndex 40 is the 20 + 20 lessons received over pages 1 and 2.
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("countIndex"), QString("40"));

    // A refresh while page 3 is on its way: that page is not taken for the new list, page 1 is asked for.
    view->slotRefresh();
    // Right after the refresh the client is expected to hold exactly one pending request.
    QCOMPARE(m_http->client->pendingCount(), 1);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("pageIndex"), QString("1"));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("countIndex"), QString("0"));
    QTRY_COMPARE(rows(*view), 20);
    QCOMPARE(view->receivedLessons().size(), 20);
    // The list holds only page 1's 20 lessons, from the first, so page 3's 5 lessons were not
    // added to it.
    QCOMPARE(view->receivedLessons().first().getTitle(), QString("第1课"));
}

void TestVideoListView::openAndReturnButtons()
{
    servePages(m_http->server, { lessonsJson(3) });
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QTRY_COMPARE(rows(*view), 3);
    QSignalSpy opened(view.data(), &VideoListView::signalVideoOpenButtonClicked);
    QSignalSpy returned(view.data(), &VideoListView::signalReturnButtonClicked);
    auto *button = qobject_cast<VideoOpenButton *>(
        view->treeView()->indexWidget(view->treeView()->videoModel()->index(1, VideoTreeModel::ButtonColumn)));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    // The signal carries the lesson of that row, whose video id is v2.
    QCOMPARE(opened.first().first().value<GroupInfo>().getVideoId(), QString("v2"));
    QTest::mouseClick(view->returnButton(), Qt::LeftButton);
    QCOMPARE(returned.count(), 1);
}

void TestVideoListView::failedReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("tip");
    QTest::addColumn<bool>("reLogin");
    // The table stays shown only for the session-expired list reply; every other failure hides it.
    QTest::addColumn<bool>("tableShown");
    QTest::newRow("not json") << QByteArray("<html>busy</html>") << true << false << false;
    QTest::newRow("time-out") << QByteArray("error") << true << false << false;
    QTest::newRow("text, session expired") << textReply("1") << false << true << false;
    // Refused for another reason: the load ends with the error footer rather than loading for ever.
    QTest::newRow("text, refused") << textReply("0") << false << false << false;
    // A list marked as session expired emits re-login and shows an empty table rather than 3 rows.
    QTest::newRow("list, session expired") << listReply(lessonsJson(3), "2") << false << true << true;
    // JSON of another shape is the server's error: the footer tells of it, not the missing-page tip.
    QTest::newRow("list sent as an object")
        << QByteArray(R"({"loginStatus":"0","requestStatus":"success","requestBody":{"id":1}})") << false << false
        << false;
    QTest::newRow("bare array") << QByteArray(R"([{"id":1}])") << false << false << false;
    QTest::newRow("object without a wrapper") << QByteArray(R"({"rows":[]})") << false << false << false;
}

void TestVideoListView::failedReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, tip);
    QFETCH(bool, reLogin);
    QFETCH(bool, tableShown);
    m_http->server.setJson(lessonPath, reply);
    QSignalSpy tipShown(m_http->tip, &httpTipMessage::signalShows);
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QTRY_COMPARE(view->footerLabel()->text(), netError);
    QCOMPARE(tipShown.count(), tip ? 1 : 0);
    QCOMPARE(m_reLogin->count(), reLogin ? 1 : 0);
    // A table that is shown has still been given no rows, as the check after it expects.
    QCOMPARE(view->treeView()->isVisible(), tableShown);
    QCOMPARE(rows(*view), 0);
    // The loading tip is gone once the load has failed.
    QVERIFY(!view->tipLabel()->isVisible());

    // The next press loads again.
    servePages(m_http->server, { lessonsJson(2) });
    // slotRefresh is called straight after the failure and loads the two lessons, so a failed load
    // does not block the next one.
    view->slotRefresh();
    QTRY_COMPARE(rows(*view), 2);
}

void TestVideoListView::newSeriesLoadsOnTheNextShow()
{
    servePages(m_http->server, { lessonsJson(4) });
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QTRY_COMPARE(rows(*view), 4);
    // Hiding and showing a loaded view sends no second request.
    view->hide();
    view->show();
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(lessonPath), 1);

    view->hide();
    GroupInfo other = series();
    other.setId("78");
    view->setGroupInfo(other);
    // A new series loads only once setLoaded(false) clears the flag; setting the group info alone
    // is not enough.
    view->setLoaded(false);
    view->show();
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("id"), QString("78"));
}

void TestVideoListView::deleteAsksAndReloads_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("informations");
    const QStringList failed { "提示|删除失败" };
    // A result of 1 brings no notice; a result of 0 and an unreadable reply each bring the same
    // failure notice.
    QTest::newRow("done") << listReply(QJsonArray { QJsonObject { { "result", 1 } } }) << QStringList();
    QTest::newRow("refused") << listReply(QJsonArray { QJsonObject { { "result", 0 } } }) << failed;
    QTest::newRow("unreadable") << QByteArray("<html/>") << failed;
}

void TestVideoListView::deleteAsksAndReloads()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, informations);
    servePages(m_http->server, { lessonsJson(3) });
    m_http->server.setJson(deletePath, reply);
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QTRY_COMPARE(rows(*view), 3);
    QVERIFY(!view->delButton()->isVisible());
    QSignalSpy returned(view.data(), &VideoListView::signalReturnButtonClicked);
    // Row 2, the third lesson, carries video id v3, and selecting it enables the delete button.
    view->treeView()->setCurrentIndex(view->treeView()->videoModel()->index(2, VideoTreeModel::TitleColumn));
    QCOMPARE(view->selectedVideoId(), QString("v3"));
    QVERIFY(view->delButton()->isEnabled());

    // click() works on the hidden button because it does not depend on the button being on screen.
    view->delButton()->click();
    QCOMPARE(m_prompt->questions, QStringList { "提示|是否删除视频?|确定|取消" });
    // Confirming the delete also emits the return signal once.
    QCOMPARE(returned.count(), 1);
    QTRY_COMPARE(m_http->server.requestCount(deletePath), 1);
    const QMap<QString, QString> fields { { "videoId", "v3" }, { "loginSignId", "sign9" }, { "userId", "901" } };
    QCOMPARE(m_http->server.lastRequest(deletePath).form, fields);
    // After the delete the list reloads from page 1, whatever the delete's result was.
    QTRY_COMPARE(m_http->server.requestCount(lessonPath), 2);
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("pageIndex"), QString("1"));
    QCOMPARE(m_prompt->informations, informations);
    QTRY_COMPARE(rows(*view), 3);
}

void TestVideoListView::deleteAnsweredNo()
{
    servePages(m_http->server, { lessonsJson(3) });
    QScopedPointer<VideoListView> view(makeView(500));
    view->show();
    QTRY_COMPARE(rows(*view), 3);
    view->treeView()->setCurrentIndex(view->treeView()->videoModel()->index(1, VideoTreeModel::TitleColumn));
    // Clearing the current index leaves nothing selected, so the button is disabled and the slot
    // asks no question.
    view->treeView()->setCurrentIndex(QModelIndex());
    QVERIFY(!view->delButton()->isEnabled());
    view->slotDelButtonClicked();
    QVERIFY(m_prompt->questions.isEmpty());

    view->treeView()->setCurrentIndex(view->treeView()->videoModel()->index(0, VideoTreeModel::TitleColumn));
    // The fake prompt answers no, so the question is asked once and no delete request is sent.
    m_prompt->yes = false;
    view->slotDelButtonClicked();
    QCOMPARE(m_prompt->questions.size(), 1);
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(deletePath), 0);
}

QTEST_MAIN(TestVideoListView)
#include "tst_videolistview.moc"
