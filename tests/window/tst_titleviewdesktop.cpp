#include "vrek/window/titleview.h"

#include "tests/support/otherprogram.h"
#include "tests/support/xvfbtestmain.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

namespace {
constexpr int settleMs = 10000;
const QRect wholeScreen(QPoint(0, 0), XvfbDisplay::screenFromEnvironment(QSize(1920, 1080)));

QWidget *makeCenter()
{
    auto *center = new QLabel("内容");
    center->resize(600, 400);
    return center;
}

quint32 idOf(QWidget &widget)
{
    return quint32(widget.winId());
}

// What a maximised window covers: the screen less the panels.
QRect maximizedArea()
{
    return vrekTestDisplay()->workArea();
}

QPoint captionPoint(TitleView &view);
bool showAs(TitleView &view, bool maximized);

bool hasState(QWidget &widget, const char *state)
{
    return vrekTestDisplay()->windowStates(idOf(widget)).contains(state);
}

// Shown, placed by the manager and given the focus: what a user sees before doing anything.
bool settle(QWidget &widget)
{
    if (!QTest::qWaitForWindowExposed(&widget, settleMs))
        return false;
    // Without a manager nobody names an active window.
    if (vrekTestDisplay()->windowManager() == XvfbDisplay::WindowManager::None)
        return true;
    QElapsedTimer timer;
    timer.start();
    bool asked = false;
    while (vrekTestDisplay()->activeWindow() != idOf(widget) && timer.elapsed() < 2 * settleMs) {
        // A manager still starting may map the first window without focusing it: the program then asks.
        if (!asked && timer.elapsed() > settleMs / 2) {
            widget.activateWindow();
            asked = true;
        }
        QTest::qWait(20);
    }
    return vrekTestDisplay()->activeWindow() == idOf(widget);
}
} // namespace

// The frame as the window manager handles it: full screen, maximised and back, on a desktop of the size and
// manager CTest chose.
class TestTitleViewDesktop : public QObject
{
    Q_OBJECT
private slots:
    void fullScreenTakesTheWholeScreenAndGivesItBack();
    void fullScreenFromMaximisedReturnsMaximised();
    void fullScreenEndsMaximisedWhenTheManagerUndoesIt_data();
    void fullScreenEndsMaximisedWhenTheManagerUndoesIt();
    void maxButtonAndCaptionDoubleClickMaximiseAndRestore();
    void captionTapLeavesTheWindowAlone_data();
    void captionTapLeavesTheWindowAlone();
    void captionDragKeepsTheGrabbedPointUnderThePointer_data();
    void captionDragKeepsTheGrabbedPointUnderThePointer();
    void captionDoubleClickThroughTheServer_data();
    void captionDoubleClickThroughTheServer();
    void boxShownComesOverItsOwner_data();
    void boxShownComesOverItsOwner();
};

void TestTitleViewDesktop::fullScreenTakesTheWholeScreenAndGivesItBack()
{
    if (vrekTestDisplay()->windowManager() == XvfbDisplay::WindowManager::None)
        QSKIP("the window's states are the manager's to name");
    XvfbDisplay *display = vrekTestDisplay();
    TitleView view(makeCenter(), "全屏", 0x10);
    view.show();
    QVERIFY(settle(view));
    view.move(100, 80);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)).topLeft(), QPoint(100, 80), settleMs);
    const QRect before = display->frameGeometry(idOf(view));
    QVERIFY(before.width() < wholeScreen.width() && before.height() < wholeScreen.height());

    view.showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(hasState(view, "_NET_WM_STATE_FULLSCREEN"), settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), wholeScreen, settleMs);
    QCOMPARE(display->clientGeometry(idOf(view)), wholeScreen);
    QTRY_COMPARE_WITH_TIMEOUT(view.geometry(), wholeScreen, settleMs);
    QVERIFY(view.isFullScreenFlag());

    QTRY_VERIFY_WITH_TIMEOUT(view.isFullScreen(), settleMs); // as the application has heard it
    view.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!hasState(view, "_NET_WM_STATE_FULLSCREEN"), settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), before, settleMs);
    QVERIFY(!view.isFullScreenFlag());
    QVERIFY(view.isResizable());
}

void TestTitleViewDesktop::fullScreenFromMaximisedReturnsMaximised()
{
    if (vrekTestDisplay()->windowManager() == XvfbDisplay::WindowManager::None)
        QSKIP("the window's states are the manager's to name");
    XvfbDisplay *display = vrekTestDisplay();
    TitleView view(makeCenter(), "最大化后全屏", 0x10);
    view.show();
    QVERIFY(settle(view));
    view.showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(hasState(view, "_NET_WM_STATE_MAXIMIZED_VERT"), settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), maximizedArea(), settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(view.isMaximized(), settleMs); // as the application has heard it
    view.showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(hasState(view, "_NET_WM_STATE_FULLSCREEN"), settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), wholeScreen, settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(view.isFullScreen(), settleMs); // as the application has heard it
    view.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!hasState(view, "_NET_WM_STATE_FULLSCREEN"), settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(hasState(view, "_NET_WM_STATE_MAXIMIZED_VERT"), settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(view.isMaximized(), settleMs);
    // A restore from there gives the size before maximising.
    view.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!hasState(view, "_NET_WM_STATE_MAXIMIZED_VERT"), settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(display->frameGeometry(idOf(view)).width() < wholeScreen.width(), settleMs);
}

void TestTitleViewDesktop::fullScreenEndsMaximisedWhenTheManagerUndoesIt_data()
{
    QTest::addColumn<int>("undoes");
    QTest::newRow("the manager keeps the maximised state") << 0;
    QTest::newRow("the manager undoes it as it takes it") << 1;
    QTest::newRow("the manager undoes it as it takes it, and once more") << 2;
}

// A manager busy with its monitors (kwin, one just come back) may end the full screen and leave the window normal,
// the maximised state asked with it undone: the window is maximised again, until the student restores it.
void TestTitleViewDesktop::fullScreenEndsMaximisedWhenTheManagerUndoesIt()
{
    QFETCH(int, undoes);
    XvfbDisplay *display = vrekTestDisplay();
    if (display->windowManager() == XvfbDisplay::WindowManager::None)
        QSKIP("the window's states are the manager's to name");
    TitleView view(makeCenter(), "管理器撤销最大化", 0x10);
    ManagerMarker marker;
    marker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&marker, settleMs));
    // The manager has handled what was asked before: it passes a close on in the order of the requests.
    const auto managerHandledAll = [&] {
        const int closes = marker.closes();
        return display->requestClose(idOf(marker))
            && QTest::qWaitFor([&] { return marker.closes() > closes; }, settleMs);
    };
    const auto maximized = [&] {
        return hasState(view, "_NET_WM_STATE_MAXIMIZED_VERT") && view.isMaximized()
            && display->frameGeometry(idOf(view)) == maximizedArea();
    };
    QVERIFY(showAs(view, true));
    view.showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(hasState(view, "_NET_WM_STATE_FULLSCREEN") && view.isFullScreen(), settleMs);

    // The full screen ends while the manager is busy, and it undoes the maximised state right after.
    QVERIFY(display->pauseWindowManager());
    auto resume = qScopeGuard([&] { display->resumeWindowManager(); });
    view.showNormal();
    // What the program asked is at the server before the undo.
    xcb_connection_t *c = QX11Info::connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (undoes > 0)
        QVERIFY(display->requestUnmaximize(idOf(view)));
    QVERIFY(display->resumeWindowManager());
    resume.dismiss();
    QVERIFY(managerHandledAll());
    QTRY_VERIFY2_WITH_TIMEOUT(maximized(), qPrintable(display->windowStates(idOf(view)).join(' ')), settleMs);
    for (int i = 1; i < undoes; ++i) {
        // The program has seen the maximised state before the manager undoes it again: undone before it looks, the
        // window's state and size never changed for it.
        QVERIFY(managerHandledAll());
        QVERIFY(display->requestUnmaximize(idOf(view)));
        QVERIFY(managerHandledAll());
        QTRY_VERIFY2_WITH_TIMEOUT(maximized(), qPrintable(display->windowStates(idOf(view)).join(' ')), settleMs);
    }

    // The student restores it with a double click on the title bar: it stays as the student left it.
    QVERIFY(display->doubleClickAt(captionPoint(view)));
    QTRY_VERIFY_WITH_TIMEOUT(!hasState(view, "_NET_WM_STATE_MAXIMIZED_VERT") && !view.isMaximized(), settleMs);
    // Twice: what the program asks on hearing the manager's report goes out before the second close.
    QVERIFY(managerHandledAll());
    QVERIFY(managerHandledAll());
    QVERIFY(!hasState(view, "_NET_WM_STATE_MAXIMIZED_VERT"));
    QVERIFY(!view.isMaximized());
}

void TestTitleViewDesktop::maxButtonAndCaptionDoubleClickMaximiseAndRestore()
{
    if (vrekTestDisplay()->windowManager() == XvfbDisplay::WindowManager::None)
        QSKIP("the window's states are the manager's to name");
    XvfbDisplay *display = vrekTestDisplay();
    TitleView view(makeCenter(), "最大化", 0x10);
    QSignalSpy restoreOrMax(&view, &TitleView::signalRestoreOrMaxsize);
    view.show();
    QVERIFY(settle(view));
    const QRect before = display->frameGeometry(idOf(view));
    auto *maxButton = view.findChild<QPushButton *>("maxButton");
    QVERIFY(display->clickAt(maxButton->mapToGlobal(maxButton->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(restoreOrMax.size(), 1, settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), maximizedArea(), settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(view.isMaximized(), settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(view.geometry(), maximizedArea(), settleMs);
    QVERIFY(display->clickAt(maxButton->mapToGlobal(maxButton->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(restoreOrMax.size(), 2, settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), before, settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isMaximized(), settleMs);

    // A double click on the title does what the button does.
    auto *title = view.findChild<QLabel *>("titleName");
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), maximizedArea(), settleMs);
    QCOMPARE(restoreOrMax.size(), 3);
    QCOMPARE(restoreOrMax.at(2).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(view.geometry(), maximizedArea(), settleMs);
    QTRY_VERIFY_WITH_TIMEOUT(view.isMaximized(), settleMs);
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, title->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(display->frameGeometry(idOf(view)), before, settleMs);
    QCOMPARE(restoreOrMax.at(3).at(0).toBool(), false);
}

namespace {
// The two ways a frame's caption is handled: by the frame (its caption widgets), or by the title bar itself (the
// class windows' large bar).
void captionRows()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("maximized");
    QTest::newRow("frame's caption") << 0x10 << false;
    QTest::newRow("frame's caption, maximised") << 0x10 << true;
    QTest::newRow("title bar's own") << 0x100410 << false;
    QTest::newRow("title bar's own, maximised") << 0x100410 << true;
}

// Who, on a busy machine, hears of a drag only once the button is up.
enum HeardLate { HeardInTime, ProgramHeardLate, ManagerHeardLate };

// As captionRows, each with a hand dragging at ease and with the program or the manager too busy to follow.
void captionDragRows()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("heardLate");
    const QList<QPair<int, const char *>> ways = { { HeardInTime, "" },
        { ProgramHeardLate, ", the program hears it late" }, { ManagerHeardLate, ", the manager hears it late" } };
    for (const auto &way : ways) {
        QTest::addRow("frame's caption%s", way.second) << 0x10 << false << way.first;
        QTest::addRow("frame's caption, maximised%s", way.second) << 0x10 << true << way.first;
        QTest::addRow("title bar's own%s", way.second) << 0x100410 << false << way.first;
        QTest::addRow("title bar's own, maximised%s", way.second) << 0x100410 << true << way.first;
    }
}

// A bare point of the title bar, on the screen: over the title's label or over no child of the bar.
QPoint captionPoint(TitleView &view)
{
    auto *bar = view.findChild<QWidget *>("titleWidget");
    auto *label = view.findChild<QLabel *>("titleName");
    const QPoint local = label->isVisible() ? label->mapTo(bar, label->rect().center())
                                            : QPoint(bar->width() * 3 / 5, bar->height() / 2);
    return vrekTestDisplay()->clientGeometry(idOf(view)).topLeft() + bar->mapTo(&view, local);
}

// Counts the left button's releases the application hears, whichever widget gets them.
struct ReleaseCounter : QObject
{
    ReleaseCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType())
            ++count;
        return false;
    }
    int count = 0;
};

bool showAs(TitleView &view, bool maximized)
{
    view.show();
    if (!settle(view))
        return false;
    if (maximized) {
        view.showMaximized();
        return QTest::qWaitFor(
            [&] { return view.isMaximized() && view.geometry().size() == maximizedArea().size(); }, settleMs);
    }
    view.move(200, 150);
    return QTest::qWaitFor(
        [&] { return vrekTestDisplay()->frameGeometry(idOf(view)).topLeft() == QPoint(200, 150); }, settleMs);
}
} // namespace

void TestTitleViewDesktop::captionTapLeavesTheWindowAlone_data()
{
    captionRows();
}

void TestTitleViewDesktop::captionTapLeavesTheWindowAlone()
{
    QFETCH(int, flags);
    QFETCH(bool, maximized);
    XvfbDisplay *display = vrekTestDisplay();
    TitleView view(makeCenter(), "轻点", flags);
    auto *marker = new QPushButton("标记");
    QSignalSpy clicked(marker, &QPushButton::clicked);
    view.findChild<QLayout *>("centerLayout")->addWidget(marker);
    QVERIFY(showAs(view, maximized));
    const QRect before = display->clientGeometry(idOf(view));
    // A touchpad's tap: press and release where the pointer rests.
    ReleaseCounter releases;
    QVERIFY(display->clickAt(captionPoint(view)));
    // A hand moves on only after it has let go: with the manager holding the pointer for a moment after a press
    // (a passive grab), events sent faster than any hand would reach the window in another order.
    QTRY_COMPARE_WITH_TIMEOUT(releases.count, 1, settleMs);
    // The pointer goes on elsewhere; a window stuck to it would follow.
    QVERIFY(display->movePointerTo(captionPoint(view) + QPoint(150, 120)));
    // A click on the frame's own button went the same way after the tap: once it is heard, so was the tap.
    QVERIFY(display->clickAt(
        display->clientGeometry(idOf(view)).topLeft() + marker->mapTo(&view, marker->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, settleMs);
    QCOMPARE(display->clientGeometry(idOf(view)), before);
    QCOMPARE(view.isMaximized(), maximized);
}

void TestTitleViewDesktop::captionDragKeepsTheGrabbedPointUnderThePointer_data()
{
    captionDragRows();
}

void TestTitleViewDesktop::captionDragKeepsTheGrabbedPointUnderThePointer()
{
    QFETCH(int, flags);
    QFETCH(bool, maximized);
    QFETCH(int, heardLate);
    XvfbDisplay *display = vrekTestDisplay();
    const bool managed = display->windowManager() != XvfbDisplay::WindowManager::None;
    if (heardLate == ManagerHeardLate && !managed)
        QSKIP("no manager to be busy");
    TitleView view(makeCenter(), "拖动", flags);
    QSignalSpy restoreOrMax(&view, &TitleView::signalRestoreOrMaxsize);
    QVERIFY(showAs(view, maximized));
    const QRect before = display->clientGeometry(idOf(view));
    const QPoint grabbed = captionPoint(view);
    const qreal along = qreal(grabbed.x() - before.x()) / before.width();
    const QPoint offset = grabbed - before.topLeft();
    const QPoint delta(-130, 90);
    const QPoint pointer = grabbed + delta;
    // Where it was grabbed, under the pointer; restored as the button restores it, at the same place along its caption.
    const auto underThePointer = [&] {
        const QRect now = display->clientGeometry(idOf(view));
        if (!maximized)
            return now.topLeft() == pointer - offset;
        return now.width() < before.width() && qAbs(now.x() + along * now.width() - pointer.x()) <= 3
            && now.y() + offset.y() == pointer.y();
    };
    const auto resume = qScopeGuard([display] {
        if (display->isWindowManagerPaused())
            display->resumeWindowManager();
    });
    QVERIFY(display->movePointerTo(grabbed));
    QVERIFY(display->pressButton());
    for (int step = 1; step <= 10; ++step) {
        QVERIFY(display->movePointerTo(grabbed + delta * step / 10));
        // The program takes no event till the button is up.
        if (heardLate != ProgramHeardLate)
            QTest::qWait(20);
    }
    if (heardLate == ManagerHeardLate) {
        // The manager has followed the pointer to its end, then stands still a moment, the release unheard.
        QTRY_VERIFY_WITH_TIMEOUT(underThePointer(), settleMs);
        QVERIFY(display->pauseWindowManager());
        QTimer::singleShot(300, [display] { display->resumeWindowManager(); });
    }
    QVERIFY(display->releaseButton());
    QTRY_VERIFY_WITH_TIMEOUT(underThePointer(), settleMs);
    if (maximized) {
        QTRY_VERIFY_WITH_TIMEOUT(!view.isMaximized(), settleMs);
        QCOMPARE(restoreOrMax.size(), 1);
        QCOMPARE(restoreOrMax.at(0).at(0).toBool(), false);
    }
    // A hand clicks again once the move is over: till the manager has heard the release it holds the pointer. A
    // manager never told of the release would hold it for good.
    QTRY_VERIFY2_WITH_TIMEOUT(!display->pointerHeld(), "the manager lets go of the pointer", settleMs);
    // Let go for good: not stuck to the pointer, which goes on, so a double click on the caption is the frame's.
    const int heard = restoreOrMax.size();
    QVERIFY(display->movePointerTo(captionPoint(view) + QPoint(40, 30)));
    QVERIFY(display->doubleClickAt(captionPoint(view)));
    QTRY_COMPARE_WITH_TIMEOUT(restoreOrMax.size(), heard + 1, settleMs);
    QCOMPARE(restoreOrMax.last().at(0).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(view.isMaximized(), settleMs);
}

void TestTitleViewDesktop::captionDoubleClickThroughTheServer_data()
{
    captionRows();
}

void TestTitleViewDesktop::captionDoubleClickThroughTheServer()
{
    QFETCH(int, flags);
    QFETCH(bool, maximized);
    XvfbDisplay *display = vrekTestDisplay();
    TitleView view(makeCenter(), "双击", flags);
    QSignalSpy restoreOrMax(&view, &TitleView::signalRestoreOrMaxsize);
    QVERIFY(showAs(view, maximized));
    QVERIFY(display->doubleClickAt(captionPoint(view)));
    QTRY_COMPARE_WITH_TIMEOUT(restoreOrMax.size(), 1, settleMs);
    QCOMPARE(restoreOrMax.at(0).at(0).toBool(), !maximized);
    QTRY_COMPARE_WITH_TIMEOUT(view.isMaximized(), !maximized, settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        display->clientGeometry(idOf(view)).size() == maximizedArea().size(), !maximized, settleMs);
    // Placed for good: the window is where the application has heard it is.
    QTRY_COMPARE_WITH_TIMEOUT(display->clientGeometry(idOf(view)), view.geometry(), settleMs);
    QVERIFY(display->doubleClickAt(captionPoint(view)));
    QTRY_COMPARE_WITH_TIMEOUT(restoreOrMax.size(), 2, settleMs);
    QTRY_COMPARE_WITH_TIMEOUT(view.isMaximized(), maximized, settleMs);
}

void TestTitleViewDesktop::boxShownComesOverItsOwner_data()
{
    // What the box had been when its owner came on top (the class window raised by the lock taking the keyboard
    // back), and whether the owner went through the lock's full screen meanwhile.
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("shown and closed before") << true << false;
    QTest::newRow("made, never shown") << false << false;
    QTest::newRow("shown and closed before, owner full screen and back") << true << true;
}

void TestTitleViewDesktop::boxShownComesOverItsOwner()
{
    QFETCH(bool, shownBefore);
    QFETCH(bool, fullScreen);
    XvfbDisplay *display = vrekTestDisplay();
    TitleView owner(makeCenter(), "课堂", 0x10);
    owner.show();
    QVERIFY(settle(owner));
    auto *question = new QLabel("确定要退出吗？");
    question->setFixedSize(236, 130);
    TitleView box(question, "Vantrel", 70);
    box.setOwner(&owner);
    const auto boxTakesClicks = [&] {
        const QRect area = display->clientGeometry(windowIdOf(&box));
        return area.isValid() && display->receivesClickAt(windowIdOf(&box), area.center());
    };
    if (shownBefore) {
        box.show();
        QTRY_VERIFY_WITH_TIMEOUT(boxTakesClicks(), settleMs);
        box.close();
        QTRY_VERIFY_WITH_TIMEOUT(!display->isMapped(windowIdOf(&box)), settleMs);
    } else {
        box.realise();
    }

    if (fullScreen) {
        owner.showFullScreen();
        QTRY_COMPARE_WITH_TIMEOUT(display->clientGeometry(windowIdOf(&owner)), wholeScreen, settleMs);
    }
    owner.raise();
    owner.activateWindow();
    if (fullScreen)
        owner.showNormal();
    // The raise goes before the show on the program's one connection: the server, or the manager, takes them in turn.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, settleMs));
    QTRY_VERIFY2_WITH_TIMEOUT(boxTakesClicks(),
        qPrintable(display->describeWindowsAt(display->clientGeometry(windowIdOf(&box)).center())), settleMs);
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestTitleViewDesktop)
#include "tst_titleviewdesktop.moc"
