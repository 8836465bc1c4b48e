// The recorded-lessons page over the fake HTTP server: its tabs by user type, the series cards and their keys,
// paging, refusals and expired sessions, the refresh throttle, the turn to a series' lessons, opening a lesson in
// the player while the course list hides, and its place on the course-list window with the recordings' uploads.
#include "tests/class/reviewtestsupport.h"
#include "tests/support/messageboxcloser.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/threadlog.h"
#include "tests/transferfile/transfertestsupport.h"
#include "vrek/class/classinfowidget.h"
#include "vrek/class/classlistwidget.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/class/mediabutton.h"
#include "vrek/class/transferrecordview.h"
#include "vrek/class/uploadbutton.h"
#include "vrek/class/videobackview.h"
#include "vrek/class/videolistview.h"
#include "vrek/class/videoplayview.h"
#include "vrek/dao/dbmanager.h"
#include "vrek/dao/transferfiledao.h"
#include "vrek/transferfile/transfertreeview.h"
#include "vrek/viewui/tipwidget.h"
#include "vrek/window/titleview.h"

#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Replies to this path fill the series cards; the tests count its requests to prove when the page
// loads.
const QByteArray reviewPath = "/mobile/courseReview";
const QByteArray lessonPath = "/mobile/lessonList";
const QByteArray videoPath = "/lesson/review/getVideoUrl";
const QString netError = QStringLiteral("网络连接异常，加载数据失败！\n请检查您的网络连接后点击刷新重试！");

// Builds count series rows numbered from first, each with id 600 plus its number, so seriesJson(2)
// gives ids 601 and 602 and seriesJson(2, 21) gives 621 and 622; every row has lesson type 4,
// status 2 and isParent 1.
QJsonArray seriesJson(int count, int first = 1)
{
    QJsonArray series;
    for (int i = first; i < first + count; ++i) {
        series.append(QJsonObject { { "id", 600 + i }, { "title", QString("系列%1").arg(i) }, { "subjectName", "数学" },
            { "teacherName", "王老师" }, { "planBeginTime", "2020-09-01 08:00:00" },
            { "planEndTime", "2020-12-31 18:00:00" }, { "lessonType", 4 }, { "status", 2 }, { "isParent", 1 } });
    }
    return series;
}

// Pairs tab i with page i as "tab text=lesson type", so one string list checks both the labels and
// the filter behind each tab; it reads pages().at(i) for every tab and so relies on there being a
// page for each tab.
QStringList tabLabels(VideobackView &view)
{
    QStringList labels;
    for (int i = 0; i < view.tabWidget()->count(); ++i)
        labels << view.tabWidget()->tabText(i) + "=" + view.pages().at(i)->lessonType();
    return labels;
}
} // namespace

class TestVideobackView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tabsByUserType_data();
    void tabsByUserType();
    void formAndNoRequestAtConstruction();
    void seriesKeys();
    void fullPageAsksForTheNext();
    void emptyReply();
    void failedReplies_data();
    void failedReplies();
    void refreshThrottle();
    void refreshReloadsThePageOfTheFilter_data();
    void refreshReloadsThePageOfTheFilter();
    void seriesOpensItsLessons();
    void openingALessonHidesTheWindowUntilThePlayerCloses();
    void recordingsWindowFollowsThePage();
    void uploadButtonShowsTheRecordings();
    void marginsFollowTheSize();
    void playPageOfTheCourseListWindow();
    void courseListWindowShowAndCloseDriveTheUploads();

private:
    // Created once for the whole run and deleted only in cleanupTestCase, because the engine's
    // thread serves every test.
    NetworkEngineThread *m_network = nullptr;
    // Built fresh in init and deleted in cleanup, so each test starts with no canned replies and
    // zero request counts.
    ReviewHttp *m_http = nullptr;
    // The course-list window looks for recordings in the working folder.
    TempWorkDir *m_dir = nullptr;
};

void TestVideobackView::initTestCase()
{
    // The network engine logs from its own thread, where QtTest's log is unsafe.
    keepOtherThreadsOffTheTestLog();
    // The engine must exist before any view is built, because every request in these tests goes
    // through it.
    m_network = new NetworkEngineThread;
    // The course-list tests read and write the database, so its file has to be ready before the
    // first test runs.
    QVERIFY(DBManager::dbFileInitial());
}

void TestVideobackView::cleanupTestCase()
{
    delete m_network;
}

void TestVideobackView::init()
{
    // These globals are reset before each test because several tests change the user type or the
    // lesson-type filter, and a value left behind would change the tabs or the request form of the
    // next test.
    g_userId = "901";
    g_loginSignId = "sign9";
    g_userType = 0;
    g_lessonTypeFilter = -1;
    m_dir = new TempWorkDir;
    m_http = new ReviewHttp;
    // A zero port means the fake server is not listening, and every wait on a request would then
    // time out.
    QVERIFY(m_http->server.port() != 0);
}

void TestVideobackView::cleanup()
{
    // The server goes first and the working folder after it, which reverses the order in which
    // init built them.
    delete m_http;
    m_http = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void TestVideobackView::tabsByUserType_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<bool>("uploadButton");
    // User type 0 gets three tabs with lesson types all, 4 and 8, and is the only type that shows
    // the upload button.
    QTest::newRow("0") << 0 << QStringList { "全部=all", "校内=4", "校外=8" } << true;
    QTest::newRow("1") << 1 << QStringList { "全部=all", "校内=0", "校外=2" } << false;
    // Types 2 to 5 expect no tabs at all and no upload button.
    for (int type = 2; type <= 5; ++type)
        QTest::newRow(qPrintable(QString::number(type))) << type << QStringList() << false;
}

void TestVideobackView::tabsByUserType()
{
    QFETCH(int, userType);
    QFETCH(QStringList, tabs);
    QFETCH(bool, uploadButton);
    g_userType = userType;
    VideobackView view;
    // isVisible is true only for a widget that has been shown, so without show() the button check
    // below could never pass.
    view.show();
    QCOMPARE(tabLabels(view), tabs);
    for (ClassListWidget *page : view.pages())
        QCOMPARE(page->cardMode(), int(ClassInfoWidget::SeriesMode));
    QCOMPARE(view.uploadButton()->isVisible(), uploadButton);
}

void TestVideobackView::formAndNoRequestAtConstruction()
{
    VideobackView view;
    view.show();
    QCOMPARE(view.stackedWidget()->currentIndex(), int(VideobackView::SeriesFace));
    QCOMPARE(view.uploadButton()->text(), QString("录屏上传"));
    QCOMPARE(view.uploadButton()->size(), QSize(100, 35));
    QCOMPARE(view.refreshButton()->toolTip(), QString("刷新"));
    QCOMPARE(view.refreshButton()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view.tipWidget()->size(), QSize(112, 35));
    QVERIFY(view.tabWidget()->documentMode());
    QCOMPARE(view.recordFrame()->title(), QString("录屏上传"));
    // Both frames' title flags are checked against the exact values the view sets, without reading
    // what the bits mean.
    QCOMPARE(view.recordFrame()->titleFlags(), 70);
    QVERIFY(view.recordFrame()->windowFlags().testFlag(Qt::Tool));
    QCOMPARE(view.playFrame()->title(), QString("课程回看"));
    QCOMPARE(view.playFrame()->titleFlags(), 64);
    QCOMPARE(view.playFrame()->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(view.playFrame()->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The lesson list is expected to live on the stacked widget's page named page_2, which is the
    // page the lesson face switches to.
    QCOMPARE(view.videoListView()->parentWidget()->objectName(), QString("page_2"));
    // The counts below are read only after every request has settled, so a late request from
    // construction or show would still be counted.
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(reviewPath), 0);
    QCOMPARE(m_http->server.requestCount(lessonPath), 0);
}

void TestVideobackView::seriesKeys()
{
    // The id is a 64-bit number beyond the 32-bit range, and teacherId is a number, so the checks
    // below show that both come through as exact decimal strings.
    QJsonObject full { { "id", qint64(12345678901) }, { "title", "三年级数学" }, { "beginTime", "2020-09-01 08:00:00" },
        { "actualTime", "45" }, { "gradeName", "三年级" }, { "className", "二班" }, { "subjectName", "数学" },
        { "teacherId", 901 }, { "teacherName", "王老师" }, { "videoId", "v9" },
        { "planBeginTime", "2020-09-01 08:00:00" }, { "planEndTime", "2020-12-31 18:30:00" }, { "status", 2 },
        { "isParent", 1 }, { "isCanLook", 1 }, { "lessonType", 8 }, { "parentId", 5 } };
    // A plan date with slashes and a zero isCanLook test the fallbacks: both dates come out empty
    // and the card cannot be watched.
    QJsonObject malformed { { "id", 2 }, { "planBeginTime", "2020/09/01" }, { "isCanLook", 0 } };
    m_http->server.setJson(reviewPath, listReply({ full, malformed, QJsonObject {} }));
    VideobackView view;
    // refreshCurrentTab loads without the view being shown, so this test needs no window.
    view.refreshCurrentTab();
    ClassListWidget *page = view.pages().first();
    QTRY_COMPARE(page->cards().size(), 3);
    const GroupInfo info = page->cards().at(0)->groupInfo();
    QCOMPARE(info.getId(), QString("12345678901"));
    QCOMPARE(info.getTitle(), QString("三年级数学"));
    QCOMPARE(info.getBeginTime(), QString("2020-09-01 08:00:00"));
    QCOMPARE(info.getActualTime(), QString("45"));
    QCOMPARE(info.getGradeName(), QString("三年级"));
    QCOMPARE(info.getClassName(), QString("二班"));
    QCOMPARE(info.getSubjectName(), QString("数学"));
    QCOMPARE(info.getTeacherId(), QString("901"));
    QCOMPARE(info.getTeacherName(), QString("王老师"));
    QCOMPARE(info.getVideoId(), QString("v9"));
    // The plan times lose their clock part and are rewritten as year, month and day.
    QCOMPARE(info.getPlanBeginTime(), QString("2020年09月01日"));
    QCOMPARE(info.getPlanEndTime(), QString("2020年12月31日"));
    QCOMPARE(info.getStatus(), 2);
    QCOMPARE(info.getIsParent(), 1);
    QVERIFY(info.getIsCanLook());
    QCOMPARE(info.getLessonType(), 8);
    QCOMPARE(info.getParentId(), 0); // not a key of a series
    const GroupInfo bad = page->cards().at(1)->groupInfo();
    QCOMPARE(bad.getPlanBeginTime(), QString());
    QCOMPARE(bad.getPlanEndTime(), QString());
    QVERIFY(!bad.getIsCanLook());
    const GroupInfo empty = page->cards().at(2)->groupInfo();
    // An empty object still makes a card: its id falls back to "0", its title to empty and its
    // status to 0.
    QCOMPARE(empty.getId(), QString("0"));
    QCOMPARE(empty.getTitle(), QString());
    QCOMPARE(empty.getStatus(), 0);
}

void TestVideobackView::fullPageAsksForTheNext()
{
    m_http->server.setJson(reviewPath, listReply(seriesJson(20)));
    VideobackView view;
    view.resize(900, 700);
    view.show();
    // Choosing tab 1 is itself the load trigger, and for user type 0 that tab carries lesson type
    // 4.
    view.tabWidget()->setCurrentIndex(1);
    // The tabs stay disabled while a load is in flight and are enabled again when the reply
    // arrives.
    QVERIFY(!view.tabWidget()->isEnabled());
    QVERIFY(m_http->server.waitForRequest(reviewPath));
    const QMap<QString, QString> fields { { "lessonType", "4" }, { "pageIndex", "1" }, { "userId", "901" },
        { "loginSignId", "sign9" } };
    QCOMPARE(m_http->server.lastRequest(reviewPath).form, fields);
    // Loading a tab also records its lesson type in the global filter, which the refresh tests
    // below read back.
    QCOMPARE(g_lessonTypeFilter, 4);
    ClassListWidget *page = view.pages().at(1);
    QTRY_COMPARE(page->cards().size(), 20);
    QVERIFY(view.tabWidget()->isEnabled());
    // A reply of 20 series counts as a full page here, so the footer offers more.
    QCOMPARE(page->footerText(), QString("加载更多"));

    // The next reply is set before scrolling, so page 2 brings series 21 and 22 and the total
    // becomes 20 + 2 = 22.
    m_http->server.setJson(reviewPath, listReply(seriesJson(2, 21)));
    QScrollBar *bar = page->verticalScrollBar();
    // The bar has no range until the 20 cards are laid out, so the test waits for one before
    // scrolling to the end.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QVERIFY(m_http->server.waitForRequest(reviewPath));
    QCOMPARE(m_http->server.lastRequest(reviewPath).form.value("pageIndex"), QString("2"));
    QTRY_COMPARE(page->cards().size(), 22);
    QCOMPARE(page->footerText(), QString("没有更多了"));
}

void TestVideobackView::emptyReply()
{
    m_http->server.setJson(reviewPath, listReply(QJsonArray()));
    VideobackView view;
    view.refreshCurrentTab();
    // Tabs enabled again is the sign that the reply has been handled.
    QTRY_VERIFY(view.tabWidget()->isEnabled());
    QCOMPARE(view.pages().first()->cards().size(), 0);
    // An empty list is expected to end in the footer that says nothing more is left, not in the
    // error footer.
    QCOMPARE(view.pages().first()->footerText(), QString("没有更多了"));
}

void TestVideobackView::failedReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("tip");
    QTest::addColumn<bool>("reLogin");
    // Only the two replies that are no JSON at all raise the HTTP tip; none of the others does.
    QTest::newRow("not json") << QByteArray("<html>busy</html>") << true << false;
    QTest::newRow("time-out") << QByteArray("error") << true << false;
    // Session-expired replies emit signalReLoginOut once, in text form here and in list form
    // below.
    QTest::newRow("text, session expired") << textReply("1") << false << true;
    // The tabs stay usable rather than locked until the page is entered again.
    QTest::newRow("text, refused") << textReply("0") << false << false;
    QTest::newRow("list, session expired") << listReply(seriesJson(3), "2") << false << true;
    // JSON of another shape is the server's error: the footer tells of it, not the missing-page tip.
    QTest::newRow("list sent as an object")
        << QByteArray(R"({"loginStatus":"0","requestStatus":"success","requestBody":{"id":1}})") << false << false;
    QTest::newRow("bare array") << QByteArray(R"([{"id":1}])") << false << false;
    QTest::newRow("object without a wrapper") << QByteArray(R"({"rows":[]})") << false << false;
    // A body that is a number rather than a list counts as a server error like the other wrong
    // shapes.
    QTest::newRow("body a number") << QByteArray(R"({"requestStatus":"success","requestBody":5})") << false << false;
}

void TestVideobackView::failedReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, tip);
    QFETCH(bool, reLogin);
    m_http->server.setJson(reviewPath, reply);
    QSignalSpy tipShown(m_http->tip, &httpTipMessage::signalShows);
    VideobackView view;
    QSignalSpy reLogins(&view, &VideobackView::signalReLoginOut);
    view.refreshCurrentTab();
    QTRY_VERIFY(view.tabWidget()->isEnabled());
    // Given zero or one as the expected count, so a tip or re-login raised twice also fails.
    QCOMPARE(tipShown.count(), tip ? 1 : 0);
    QCOMPARE(reLogins.count(), reLogin ? 1 : 0);
    // Every page, not only the current one, is expected to show the network error footer and hold
    // no cards.
    for (ClassListWidget *page : view.pages()) {
        QCOMPARE(page->footerText(), netError);
        QCOMPARE(page->cards().size(), 0);
    }

    // Another tab can be chosen and loads.
    m_http->server.setJson(reviewPath, listReply(seriesJson(2)));
    // Tab 2 loads on selection even after a failure, which proves the failure left the tab widget
    // usable.
    view.tabWidget()->setCurrentIndex(2);
    QTRY_COMPARE(view.pages().at(2)->cards().size(), 2);
}

void TestVideobackView::refreshThrottle()
{
    m_http->server.setJson(reviewPath, listReply(seriesJson(1)));
    VideobackView view;
    view.show();
    // The interval is shortened to 400 ms so that the wait below can pass it.
    view.setRefreshInterval(400);
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    QVERIFY(m_http->server.waitForRequest(reviewPath));
    QTRY_VERIFY(view.tabWidget()->isEnabled());

    // This second click comes inside the interval, so it must show the tip and send nothing.
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    QVERIFY(view.tipWidget()->isVisible());
    QCOMPARE(view.tipWidget()->text(), QString(" 请勿频繁刷新!"));
    // The settle keeps a request that might still be in flight from slipping past the count check.
    QVERIFY(requestsSettled());
    QCOMPARE(m_http->server.requestCount(reviewPath), 1);

    // After the full interval a click is accepted again, and the request count rises from 1 to 2.
    QTest::qWait(400);
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    QVERIFY(m_http->server.waitForRequest(reviewPath));
    QCOMPARE(m_http->server.requestCount(reviewPath), 2);
}

void TestVideobackView::refreshReloadsThePageOfTheFilter_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("lessonType");
    QTest::newRow("all, another tab current") << 0 << -1 << "all";
    QTest::newRow("out of school") << 0 << 8 << "8";
    // For user type 1 the tabs carry 0 and 2, so the filter is matched against that user's lesson
    // types.
    QTest::newRow("student, at school") << 1 << 0 << "0";
    QTest::newRow("student, out of school") << 1 << 2 << "2";
    // A filter the live-courses page left, of no tab here: the current tab.
    QTest::newRow("filter of no tab") << 0 << 6 << "4";
}

void TestVideobackView::refreshReloadsThePageOfTheFilter()
{
    QFETCH(int, userType);
    QFETCH(int, filter);
    QFETCH(QString, lessonType);
    g_userType = userType;
    m_http->server.setJson(reviewPath, listReply(seriesJson(1)));
    VideobackView view;
    {
        // The blocker stops currentChanged from reaching the view, so choosing tab 1 sends no
        // request and the refresh below is the only one.
        QSignalBlocker blocker(view.tabWidget());
        view.tabWidget()->setCurrentIndex(1);
    }
    // The filter is set after the tab is chosen, so the refresh, not the tab, has to decide which
    // lesson type to ask for.
    g_lessonTypeFilter = filter;
    view.slotRefreshButtonClicked();
    QVERIFY(m_http->server.waitForRequest(reviewPath));
    QCOMPARE(m_http->server.lastRequest(reviewPath).form.value("lessonType"), lessonType);
    // The refresh asks for the filter's lesson type without switching the visible tab.
    QCOMPARE(view.tabWidget()->currentIndex(), 1);
}

void TestVideobackView::seriesOpensItsLessons()
{
    m_http->server.setJson(reviewPath, listReply(seriesJson(2)));
    m_http->server.setJson(lessonPath, listReply(lessonsJson(3)));
    VideobackView view;
    view.resize(1000, 600);
    view.show();
    view.refreshCurrentTab();
    ClassListWidget *page = view.pages().first();
    QTRY_COMPARE(page->cards().size(), 2);
    // Card 1 is the second series, id 601 + 1 = 602, and the lookup relies on the button's object
    // name.
    QPushButton *list = page->cards().at(1)->findChild<QPushButton *>("enterPushButton");
    QCOMPARE(list->text(), QString("列表"));
    QTest::mouseClick(list, Qt::LeftButton);
    QCOMPARE(view.stackedWidget()->currentIndex(), int(VideobackView::LessonFace));
    // Before any lesson request is answered, the lesson list has already been given the series it
    // was opened for.
    QCOMPARE(view.videoListView()->groupInfo().getId(), QString("602"));
    QVERIFY(m_http->server.waitForRequest(lessonPath));
    QCOMPARE(m_http->server.lastRequest(lessonPath).form.value("id"), QString("602"));
    QTRY_COMPARE(view.videoListView()->receivedLessons().size(), 3);

    QTest::mouseClick(view.videoListView()->returnButton(), Qt::LeftButton);
    QCOMPARE(view.stackedWidget()->currentIndex(), int(VideobackView::SeriesFace));
    // The same series again loads anew.
    QTest::mouseClick(list, Qt::LeftButton);
    QVERIFY(m_http->server.waitForRequest(lessonPath));
}

void TestVideobackView::openingALessonHidesTheWindowUntilThePlayerCloses()
{
    // The address plays nothing: the player's error box may come before the frame closes.
    MessageBoxCloser boxes;
    // The page sits in a window of its own, as on the course-list window.
    QWidget window;
    // The layout reparents the view to window, so the view is deleted with window and needs no
    // delete of its own.
    auto *layout = new QVBoxLayout(&window);
    auto *view = new VideobackView;
    layout->addWidget(view);
    window.show();
    QJsonObject entry { { "playId", "p1" }, { "title", "第一段" }, { "videoUrl", "/nowhere/a.mp4" } };
    m_http->server.setJson(videoPath, listReply({ entry }));
    m_http->server.setJson(lessonPath, listReply(lessonsJson(2)));

    GroupInfo lesson;
    lesson.setVideoId("v77");
    // Called directly with a GroupInfo that carries only a video id, which is the one field the
    // video request form uses.
    view->slotVideoOpenButtonClicked(lesson);
    // Opening a lesson hides the view's top-level window, here the plain QWidget, and shows the
    // player's frame in its place.
    QVERIFY(!window.isVisible());
    QVERIFY(view->playFrame()->isVisible());
    QVERIFY(m_http->server.waitForRequest(videoPath));
    const QMap<QString, QString> fields { { "videoId", "v77" }, { "userId", "901" }, { "loginSignId", "sign9" } };
    QCOMPARE(m_http->server.lastRequest(videoPath).form, fields);
    // The reply reaches the player.
    QTRY_COMPARE(view->videoPlayView()->playListLayout()->count(), 1);
    QCOMPARE(view->videoPlayView()->url(), QString("/nowhere/a.mp4"));

    // Closing the player's frame brings the window back, and the player's list goes.
    view->playFrame()->close();
    QVERIFY(window.isVisible());
    QVERIFY(!view->playFrame()->isVisible());
    // Closing the frame shows the window again and empties the player's list, so the next lesson
    // starts with no leftover rows.
    QCOMPARE(view->videoPlayView()->playListLayout()->count(), 0);
}

void TestVideobackView::recordingsWindowFollowsThePage()
{
    VideobackView view;
    view.show();
    QTest::mouseClick(view.uploadButton(), Qt::LeftButton);
    // The upload button opens the recordings frame, which is a Tool window of its own.
    QVERIFY(view.recordFrame()->isVisible());
    view.hide();
    // Hiding the page hides the recordings frame with it, although the frame is a separate window.
    QVERIFY(!view.recordFrame()->isVisible());
}

void TestVideobackView::uploadButtonShowsTheRecordings()
{
    VideobackView view;
    // Signals are emitted straight from the record view, so the test needs no upload and no
    // server.
    emit view.recordView()->signalTransferProgress("a", 500);
    emit view.recordView()->signalTransferProgress("b", 1000);
    // With one transfer at 500 and one at 1000 the button shows 75%, which fits the mean of the
    // two, 750, read out of 1000.
    QCOMPARE(view.uploadButton()->text(), QString("75%"));
}

void TestVideobackView::marginsFollowTheSize()
{
    VideobackView view;
    view.resize(1000, 600);
    view.show();
    // The size is awaited because a shown window may take its geometry a little after resize.
    QTRY_COMPARE(view.size(), QSize(1000, 600));
    const QMargins margins
        = view.findChild<QWidget *>("page")->findChild<QHBoxLayout *>("titleLayout")->contentsMargins();
    // At 1000 by 600 the title row's margins are expected to be 20, 12, 29 and 0, and they are
    // compared as one list so that a failure shows all four.
    QCOMPARE(QList<int>({ margins.left(), margins.top(), margins.right(), margins.bottom() }),
        QList<int>({ 20, 12, 29, 0 }));
}

void TestVideobackView::playPageOfTheCourseListWindow()
{
    m_http->server.setJson(reviewPath, listReply(seriesJson(2)));
    ClassManagerView window;
    window.show();
    // The course-list window shows its play button, and the review page sits on the stack page
    // named playPage.
    QVERIFY(window.playButton()->isVisible());
    QCOMPARE(window.videobackView()->parentWidget()->objectName(), QString("playPage"));
    // Pressing the play button both switches the stack and starts the review page's load.
    QTest::mouseClick(window.playButton(), Qt::LeftButton);
    QCOMPARE(window.stackedWidget()->currentIndex(), int(ClassManagerView::PlayPage));
    QVERIFY(m_http->server.waitForRequest(reviewPath));
    QTRY_COMPARE(window.videobackView()->pages().first()->cards().size(), 2);
    // Pressed again, the page reloads.
    QTest::mouseClick(window.classButton(), Qt::LeftButton);
    QTest::mouseClick(window.playButton(), Qt::LeftButton);
    QVERIFY(m_http->server.waitForRequest(reviewPath));
}

void TestVideobackView::courseListWindowShowAndCloseDriveTheUploads()
{
    // A fresh data file and transfer table are needed here, because this is the only test that
    // stores an upload row.
    QVERIFY(DBManager::createDataFile(DBManager::dataBaseName));
    QVERIFY(TransferFileDao::initial());
    const QString name = "1_3101_901_20201208153000.ts";
    // The recording is written into the media folder of the temporary working folder, where the
    // course-list window looks for recordings.
    QVERIFY(m_dir->writeFile("media/" + name, transferPattern(2621440)));
    TransferFile stored;
    stored.setIdParts(name, "901");
    stored.setClassTitle("分数");
    // The stored row carries the same name as the file, so the window pairs the file with the row
    // and uploads it.
    QVERIFY(TransferFileDao().saveTransferFile(stored));
    FakeHttpServer files;
    QVERIFY(files.listen());
    files.setHandler("/vSocket/socket/recevieClient/uploadFile", [](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply reply;
        reply.body = chunkAnswer(request.form.value("fileId"), "success");
        // Each chunk is answered only after 300 ms, which keeps the first chunk unanswered while
        // the window is shown and then closed.
        reply.delayMs = 300;
        return reply;
    });
    // The file host and port globals point the uploader at the fake file server.
    g_fileHost = "127.0.0.1";
    g_filePort = QString::number(files.port());

    {
        ClassManagerView window;
        TransferRecordView *records = window.videobackView()->recordView();
        window.show();
        // Showing the window starts the upload on its own, without any click.
        QVERIFY(files.waitForRequest("/vSocket/socket/recevieClient/uploadFile"));
        TransferInfo row;
        row.setId(name);
        QVERIFY(records->recordTreeView()->selectRow(row));
        // Closing the window is expected to pause the upload rather than drop it.
        window.close();
        QTRY_VERIFY_WITH_TIMEOUT(
            records->recordTreeView()->selectRow(row) && row.getStatus() == TransferInfo::UploadPaused, 10000);
        // Only one chunk request arrived, so no further chunk went out once the window was closed.
        QCOMPARE(files.requestCount("/vSocket/socket/recevieClient/uploadFile"), 1);
    }
    NetworkEngineThread::flush();
}

QTEST_MAIN(TestVideobackView)
#include "tst_videobackview.moc"
