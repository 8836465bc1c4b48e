// The homework page of the course list on a desktop, against the sandboxed school site: the student opens "我的作业",
// follows the link of the homework the teacher withdrew, meets the client's own picture in place of the site's
// not-found page, and clicks "我的作业" again: the list comes back. Every click goes through the X server.
#include "sandbox/classroomsandbox.h"
#include "tests/support/sandboxclient.h"
#include "tests/support/xvfbtestmain.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/class/homeworkwidget.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/window/titleview.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

namespace {
constexpr int waitMs = 30000;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}


QString pageText(const HomeworkWidget *page)
{
    return page->webView()->page()->mainFrame()->toPlainText();
}

bool showsTheList(const HomeworkWidget *page)
{
    return page->webView()->isVisible() && !page->errorLabel()->isVisible()
        && pageText(page).contains(QString::fromUtf8("李小明的作业"));
}
} // namespace

class TestHomeworkTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ownTabBringsTheListBackFromTheNotFoundPicture();

private:
    SandboxClient *m_client = nullptr;
};

void TestHomeworkTab::initTestCase()
{
    QVERIFY(display());
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
}

void TestHomeworkTab::cleanupTestCase()
{
    delete m_client;
}

void TestHomeworkTab::ownTabBringsTheListBackFromTheNotFoundPicture()
{
    ZephApplication application;
    QVERIFY(application.run());
    SandboxClient::signIn(application, m_client->sandbox()->account());
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), waitMs);
    ClassManagerView *courses = application.classManagerView();
    QVERIFY(QTest::qWaitForWindowExposed(application.courseListWindow(), waitMs));
    HomeworkWidget *page = courses->homeworkWidget();

    QVERIFY(clickWidget(courses->homeworkButton()));
    QTRY_VERIFY_WITH_TIMEOUT(showsTheList(page), waitMs);

    // The third homework's link, where the page lays it out.
    QWebFrame *frame = page->webView()->page()->mainFrame();
    const QVariantMap box
        = frame
              ->evaluateJavaScript("(function(){var r=document.querySelector('a[href$=\"id=3\"]')"
                                   ".getBoundingClientRect();return {x:r.left+r.width/2,y:r.top+r.height/2};})()")
              .toMap();
    QVERIFY(!box.isEmpty());
    const QPoint link(qRound(box.value("x").toDouble()), qRound(box.value("y").toDouble()));
    QVERIFY(page->webView()->rect().contains(link));
    QVERIFY(display()->clickAt(widgetScreenPoint(page->webView(), link)));
    QTRY_VERIFY_WITH_TIMEOUT(page->errorLabel()->isVisible(), waitMs);
    QVERIFY(!page->webView()->isVisible());

    // The page's own tab, clicked again.
    QVERIFY(courses->homeworkButton()->isChecked());
    QVERIFY(clickWidget(courses->homeworkButton()));
    QTRY_VERIFY_WITH_TIMEOUT(showsTheList(page), waitMs);
    QCOMPARE(courses->stackedWidget()->currentIndex(), int(ClassManagerView::HomeworkPage));
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestHomeworkTab)
#include "tst_homeworktab.moc"
