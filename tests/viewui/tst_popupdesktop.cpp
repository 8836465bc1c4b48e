// The corner notice (the lock's and the unlock's) on an X server, under a window manager and without one: shown
// again after another window came on top, or while it is up, it is seen and takes the student's click.
#include "vrek/viewui/popup.h"

#include "tests/support/xvfbtestmain.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
constexpr int settleMs = 10000;

// Waits as the program's own loop does, blocking between events: Qt sends its buffered requests to the X server
// only then (a loop that merely polls would hold the program's raise back).
bool waitBlocking(const std::function<bool()> &test)
{
    QDeadlineTimer deadline(settleMs);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
} // namespace

class TestPopUpDesktop : public QObject
{
    Q_OBJECT
private slots:
    void shownAgainComesOverTheWindows_data();
    void shownAgainComesOverTheWindows();
};

void TestPopUpDesktop::shownAgainComesOverTheWindows_data()
{
    // Whether the notice had been up (and slid away) before the other window came on top.
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("raisedWhileUp");
    QTest::newRow("shown and gone before") << true << false;
    QTest::newRow("first shown after") << false << false;
    QTest::newRow("the window raised while it is up") << false << true;
}

void TestPopUpDesktop::shownAgainComesOverTheWindows()
{
    QFETCH(bool, shownBefore);
    QFETCH(bool, raisedWhileUp);
    XvfbDisplay *display = vrekTestDisplay();
    PopUp notice;
    notice.setTimings(1, 60000);
    const auto takesClicks = [&] {
        if (!notice.isVisible() || !notice.isStaying())
            return false;
        const QRect area = display->clientGeometry(quint32(notice.winId()));
        return area.isValid() && display->receivesClickAt(quint32(notice.winId()), area.center());
    };
    if (shownBefore) {
        notice.showDialog("教师已锁定您的屏幕");
        QTRY_VERIFY_WITH_TIMEOUT(takesClicks(), settleMs);
        notice.hide();
        QTRY_VERIFY_WITH_TIMEOUT(!display->isMapped(quint32(notice.winId())), settleMs);
    } else {
        notice.winId();
    }
    // The class window, over the whole screen, comes on top (the lock raises it as it takes the keyboard back).
    QLabel window("课堂");
    window.setGeometry(QRect(QPoint(), XvfbDisplay::screenFromEnvironment(QSize(1920, 1080))));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, settleMs));
    window.raise();
    window.activateWindow();
    const quint32 windowId = quint32(window.winId());
    QTRY_VERIFY_WITH_TIMEOUT(
        display->receivesClickAt(windowId, window.geometry().bottomRight() - QPoint(5, 5)), settleMs);

    notice.showDialog("教师已解锁您的屏幕");
    if (raisedWhileUp) {
        QTRY_VERIFY_WITH_TIMEOUT(takesClicks(), settleMs);
        // Raised again by another connection, through to the server before the look below.
        QVERIFY(display->raiseWindow(windowId));
    }
    QVERIFY2(waitBlocking(takesClicks),
        qPrintable(display->describeWindowsAt(display->clientGeometry(quint32(notice.winId())).center())));
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestPopUpDesktop)
#include "tst_popupdesktop.moc"
