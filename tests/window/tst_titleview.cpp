/*
 * Checks TitleView, the frame that wraps a view widget in a title bar, buttons and a shadow
 * margin. The tests cover which parts each flag word turns on, how the frame sizes itself around
 * the view on the first show and on later ones, and how the exit, maximise and full-screen paths
 * change its state and emit signals. Hit tests and synthetic mouse events check where the bar
 * drags the window and where the click goes to the client, also after the bar has been deleted.
 * The last test sends Esc and Enter through a frame that is either a box with an owner or a main
 * window.
 */
#include "platform/window/framelesshittest.h"
#include "vrek/window/titlebarwidget.h"
#include "vrek/window/titleview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

namespace {
// The view for each frame: a label resized to 300 by 200 by default, so a frame's size minus this
// gives its bar and shadow.
QWidget *makeCenter(const QSize &size = QSize(300, 200))
{
    auto *center = new QLabel("内容");
    center->resize(size);
    return center;
}

// Sends the event straight to the widget, past the window system; Qt::LeftButton is the button
// that changed and buttons are those held after it, so a release passes NoButton.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

class TestTitleView : public QObject
{
    Q_OBJECT
private slots:
    void flagWords_data();
    void flagWords();
    void firstShowSizesAroundTheView_data();
    void firstShowSizesAroundTheView();
    void firstShowMaximisedSizesAroundTheView();
    void frameKeepsRoomForTheView();
    void setFixedSizeAddsTheFixedFlag();
    void exitButton();
    void closedFrameShowsItsViewAgain();
    void maxButtonSwitchesAndSignals();
    void fullScreenAndBack();
    void fullScreenFromMaximised();
    void frameFollowsTheView();
    void bareTitleBarDragsButtonsDoNot();
    void destroyedTitleBarStopsDragging();
    void userButton();
    void boxKeys_data();
    void boxKeys();
};

void TestTitleView::flagWords_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<bool>("min");
    QTest::addColumn<bool>("max");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("draggable");
    QTest::addColumn<int>("barHeight");
    QTest::addColumn<int>("shadow");
    QTest::addColumn<bool>("translucent");
    QTest::addColumn<bool>("titleLabel");
    QTest::addColumn<QString>("state");
    // Each row gives a flag word and what the frame has to show for it. The shadow is both the
    // reported width and the layout's left margin, and in every row a translucent frame goes with
    // an 8 pixel shadow and an opaque one with 2.
    QTest::newRow("0: everything") << 0 << true << true << true << true << true << true << 28 << 8 << true << true
                                   << "small";
    QTest::newRow("70: modal dialog") << 70 << true << false << false << true << false << true << 28 << 8 << true
                                      << true << "small";
    QTest::newRow("71: no exit either") << 71 << false << false << false << true << false << true << 28 << 8 << true
                                        << true << "small";
    QTest::newRow("0x18: opaque, modeless")
        << 0x18 << true << true << true << false << true << true << 28 << 2 << false << true << "small";
    QTest::newRow("0x20: no title") << 0x20 << true << true << true << true << true << true << 28 << 8 << true << false
                                    << "small";
    QTest::newRow("0x80: no drag") << 0x80 << true << true << true << true << true << false << 28 << 8 << true << true
                                   << "small";
    QTest::newRow("1032: course list") << 1032 << true << true << true << true << true << true << 40 << 2 << false
                                       << false << "large";
    QTest::newRow("0x300408: class window")
        << 0x300408 << true << true << true << true << true << false << 40 << 2 << false << false << "large";
}

void TestTitleView::flagWords()
{
    QFETCH(int, flags);
    QFETCH(bool, exit);
    QFETCH(bool, min);
    QFETCH(bool, max);
    QFETCH(bool, modal);
    QFETCH(bool, resizable);
    QFETCH(bool, draggable);
    QFETCH(int, barHeight);
    QFETCH(int, shadow);
    QFETCH(bool, translucent);
    QFETCH(bool, titleLabel);
    QFETCH(QString, state);
    TitleView view(makeCenter(), "标题", flags);
    view.show();
    // The flag word reads back unchanged, so for these rows construction adds no flags of its own.
    QCOMPARE(view.titleFlags(), flags);
    QCOMPARE(view.findChild<QPushButton *>("exitButton")->isVisible(), exit);
    QCOMPARE(view.findChild<QPushButton *>("minButton")->isVisible(), min);
    QCOMPARE(view.findChild<QPushButton *>("maxButton")->isVisible(), max);
    QCOMPARE(view.isMinimizable(), min);
    QCOMPARE(view.isMaximizable(), max);
    QCOMPARE(view.windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
    QCOMPARE(view.isResizable(), resizable);
    QCOMPARE(view.isTitleDraggable(), draggable);
    QCOMPARE(view.findChild<QWidget *>("titleWidget")->height(), barHeight);
    QCOMPARE(view.shadowWidth(), shadow);
    QCOMPARE(view.layout()->contentsMargins().left(), shadow);
    QCOMPARE(view.isTranslucent(), translucent);
    QCOMPARE(view.findChild<QLabel *>("titleName")->isVisible(), titleLabel);
    QCOMPARE(view.findChild<QPushButton *>("exitButton")->property("state").toString(), state);
    // The exit button's state property sets its size: 40 by 32 on a large bar and 25 by 25 on a
    // small one; the version label shows on large bars only.
    const QSize buttonSize = state == "large" ? QSize(40, 32) : QSize(25, 25);
    QCOMPARE(view.findChild<QPushButton *>("exitButton")->size(), buttonSize);
    QCOMPARE(view.findChild<QLabel *>("versionLabel")->isVisible(), state == "large");
    auto *bar = view.findChild<TitleBarWidget *>("titleWidget");
    // The bar is active exactly when the 0x100000 bit is set, and the frame stays on top exactly
    // when 0x100 is; no row above sets 0x100, so every row expects it off.
    QCOMPARE(bar->isActive(), bool(flags & 0x100000));
    QCOMPARE(view.isStayOnTop(), bool(flags & 0x100));
}

void TestTitleView::firstShowSizesAroundTheView_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fixed");
    // 316 by 244 is the 300 by 200 view with 8 pixels of shadow on each side and a 28 pixel bar
    // (300+16, 200+28+16); a 2 pixel shadow and a 40 pixel bar give 300+4 by 200+40+4, which is
    // 304 by 244.
    QTest::newRow("fixed, shadow, small bar") << 70 << QSize(316, 244) << true;
    QTest::newRow("resizable") << 0 << QSize(316, 244) << false;
    QTest::newRow("no shadow, large bar") << 0x408 << QSize(304, 244) << false;
}

void TestTitleView::firstShowSizesAroundTheView()
{
    QFETCH(int, flags);
    QFETCH(QSize, size);
    QFETCH(bool, fixed);
    TitleView view(makeCenter(), "尺寸", flags);
    view.show();
    QCOMPARE(view.size(), size);
    QCOMPARE(view.minimumSize(), size);
    // Only the fixed frame has its maximum pinned to its first size; the others can grow past it.
    QCOMPARE(view.maximumSize() == size, fixed);
    const QRect available = view.screen()->availableGeometry();
    // Centred on its screen's available area horizontally, allowing one pixel for rounding.
    QVERIFY(qAbs(view.geometry().center().x() - available.center().x()) <= 1);
    view.resize(600, 500);
    // Hidden and shown again, a resizable frame keeps 600 by 500 and does not size itself around
    // the view anew; the fixed frame's size is not checked here.
    view.hide();
    view.show();
    if (!fixed)
        QCOMPARE(view.size(), QSize(600, 500)); // later shows keep the size
}

// A window shown maximised first has its normal size from the view all the same: the one it comes back to, and
// the least it takes.
void TestTitleView::firstShowMaximisedSizesAroundTheView()
{
    const QSize size(316, 244);
    TitleView view(makeCenter(), "尺寸", 0);
    view.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The minimum comes from the view even though the first show is maximised, and showNormal goes
    // back to that same 316 by 244.
    QCOMPARE(view.minimumSize(), size);
    QTRY_VERIFY(view.isMaximized());
    view.showNormal();
    QTRY_COMPARE(view.size(), size);
}

// A view that comes to need more room than it had when first shown raises the frame's least size with it.
void TestTitleView::frameKeepsRoomForTheView()
{
    QWidget *center = makeCenter();
    TitleView view(center, "尺寸", 0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.minimumSize(), QSize(316, 244));
    center->setMinimumSize(400, 150);
    // The view's new 400 width minimum plus 16 of shadow gives 416, and the frame widens to it;
    // the 150 height minimum asks for no more height, so 244 stays.
    QTRY_COMPARE(view.minimumSize(), QSize(416, 244));
    QTRY_COMPARE(view.width(), 416);
    // Needing less again, it keeps what the window was given.
    center->setMinimumSize(100, 100);
    // Pending layout requests are handled at once, so a lowered minimum would show now; it stays
    // at 416 by 244.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(view.minimumSize(), QSize(416, 244));
}

void TestTitleView::setFixedSizeAddsTheFixedFlag()
{
    TitleView view(makeCenter(), "固定", 0);
    // setFixedSize adds the FixedSize flag and turns resizing off, so a point one pixel inside the
    // left edge hits the client and not a resize border.
    view.setFixedSize(QSize(406, 334));
    QVERIFY(view.titleFlags() & TitleView::FixedSize);
    QVERIFY(!view.isResizable());
    view.show();
    QCOMPARE(view.size(), QSize(406, 334));
    const QPoint edge = view.mapToGlobal(QPoint(1, 100));
    QCOMPARE(view.hitTest(edge), int(FramelessHitTest::Client));
}

void TestTitleView::exitButton()
{
    // With 0x200000 the exit button emits only signalCustomClose and the frame stays shown; with
    // 70 it emits signalClose and the frame hides.
    TitleView custom(makeCenter(), "课堂", 0x200000);
    QSignalSpy customClose(&custom, &TitleView::signalCustomClose);
    QSignalSpy closed(&custom, &TitleView::signalClose);
    custom.show();
    custom.findChild<QPushButton *>("exitButton")->click();
    QCOMPARE(customClose.size(), 1);
    QCOMPARE(closed.size(), 0);
    QVERIFY(custom.isVisible());

    TitleView plain(makeCenter(), "提示", 70);
    QSignalSpy plainClosed(&plain, &TitleView::signalClose);
    plain.show();
    plain.findChild<QPushButton *>("exitButton")->click();
    QCOMPARE(plainClosed.size(), 1);
    QVERIFY(!plain.isVisible());
}

void TestTitleView::closedFrameShowsItsViewAgain()
{
    QWidget *center = makeCenter();
    TitleView view(center, "提示", 70);
    view.show();
    // Closing the frame hides its view too, and showing the frame shows the view again.
    view.close();
    QVERIFY(!center->isVisible());
    view.show();
    QVERIFY(center->isVisible());
}

void TestTitleView::maxButtonSwitchesAndSignals()
{
    TitleView view(makeCenter(), "最大化", 0x10);
    QSignalSpy restoreOrMax(&view, &TitleView::signalRestoreOrMaxsize);
    view.show();
    auto *maxButton = view.findChild<QPushButton *>("maxButton");
    maxButton->click();
    QVERIFY(view.isMaximized());
    QCOMPARE(restoreOrMax.size(), 1);
    // The signal's argument is true when the frame maximised and false when it restored, and the
    // button's restore property follows it.
    QCOMPARE(restoreOrMax.at(0).at(0).toBool(), true);
    QCOMPARE(maxButton->property("restore").toBool(), true);
    maxButton->click();
    QVERIFY(!view.isMaximized());
    QCOMPARE(restoreOrMax.at(1).at(0).toBool(), false);
    QCOMPARE(maxButton->property("restore").toBool(), false);
}

void TestTitleView::fullScreenAndBack()
{
    TitleView view(makeCenter(), "全屏", 0x10);
    view.show();
    view.move(40, 30);
    const QRect before = view.geometry();
    view.showFullScreen();
    // While full screen the frame covers the screen's whole geometry and can be neither resized
    // nor dragged; calling showFullScreen or showMaximized again only logs a warning, and the
    // frame does not maximise.
    QVERIFY(view.isFullScreenFlag());
    QTRY_COMPARE(view.geometry(), view.screen()->geometry());
    QVERIFY(!view.isResizable());
    QVERIFY(!view.isTitleDraggable());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FramelessWindow::showFullScreen isFullScreenFlag:"));
    view.showFullScreen();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FramelessWindow::showMaximized isFullScreenFlag:"));
    view.showMaximized();
    QVERIFY(!view.isMaximized());
    // showNormal from full screen restores the geometry from before and turns resizing and
    // dragging back on; a second showNormal finds nothing to undo and only logs.
    view.showNormal();
    QVERIFY(!view.isFullScreenFlag());
    QTRY_COMPARE(view.geometry(), before);
    QVERIFY(view.isResizable());
    QVERIFY(view.isTitleDraggable());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("isFullScreenFlag:"));
    view.showNormal(); // neither full screen nor maximised: only logs
}

void TestTitleView::fullScreenFromMaximised()
{
    TitleView view(makeCenter(), "全屏", 0x10);
    view.show();
    view.showMaximized();
    QVERIFY(view.isMaximized());
    // Going full screen from maximised drops the maximised state, and showNormal then returns the
    // frame to maximised, not to its normal size.
    view.showFullScreen();
    QVERIFY(view.isFullScreenFlag());
    QVERIFY(!view.isMaximized());
    view.showNormal();
    QVERIFY(!view.isFullScreenFlag());
    QVERIFY(view.isMaximized());
}

void TestTitleView::frameFollowsTheView()
{
    QPointer<QWidget> center = makeCenter();
    QPointer<TitleView> view = new TitleView(center, "跟随", 0);
    view->show();
    // Deleting the view deletes the frame as well, in time, so the guarded pointer turns null once
    // events have run.
    delete center;
    QTRY_VERIFY(!view);
}

void TestTitleView::bareTitleBarDragsButtonsDoNot()
{
    TitleView view(makeCenter(), "拖动", 0x10);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *bar = view.findChild<QWidget *>("titleWidget");
    auto *exit = view.findChild<QPushButton *>("exitButton");
    // Over the button: no drag.
    const QPoint onButton = exit->geometry().center();
    // Over a button the hit test answers Client, so the press goes to the button and does not
    // start a drag.
    QCOMPARE(view.hitTest(bar->mapToGlobal(onButton)), int(FramelessHitTest::Client));
    // The bare bar, left of the stretch, moves the window (by hand where no window manager takes it).
    const QPoint bare(bar->width() / 2 + 40, bar->height() / 2);
    QVERIFY(!bar->childAt(bare) || bar->childAt(bare)->objectName() == "titleName");
    const QPoint start = view.pos();
    sendMouse(bar, QEvent::MouseButtonPress, bare, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, bare + QPoint(30, 20), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, bare + QPoint(30, 20), Qt::NoButton);
    QCOMPARE(view.pos(), start + QPoint(30, 20));
    // The caption double click maximises.
    sendMouse(bar, QEvent::MouseButtonDblClick, bare, Qt::LeftButton);
    QVERIFY(view.isMaximized());
}

void TestTitleView::destroyedTitleBarStopsDragging()
{
    TitleView view(makeCenter(), "标题栏", 0x10);
    view.show();
    QWidget *bar = view.titleBar();
    QVERIFY(bar);
    const QPoint inBar = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() / 2));
    // Once the title bar is deleted the frame's pointer to it reads null, and the place where the
    // bar stood hits the client, so nothing drags from there.
    delete bar;
    QVERIFY(!view.titleBar());
    QCOMPARE(view.hitTest(inBar), int(FramelessHitTest::Client));
}

void TestTitleView::userButton()
{
    // On a frame with a large bar the user button starts hidden and follows setUserButtonShown
    // both ways.
    TitleView view(makeCenter(), "课堂", 0x10 | 0x400);
    view.show();
    auto *user = view.findChild<QToolButton *>("userButton");
    QVERIFY(!user->isVisible());
    view.setUserButtonShown(true);
    QVERIFY(user->isVisible());
    view.setUserButtonShown(false);
    QVERIFY(!user->isVisible());
}

// A box answers Esc as its exit button and Enter with its default button, the focus starting on it; a box to be
// answered refuses Esc; a main window leaves both keys to its view.
void TestTitleView::boxKeys_data()
{
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("answerRequired");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("defaultPressed");
    QTest::newRow("box, Esc") << true << false << int(Qt::Key_Escape) << true << false;
    QTest::newRow("box, Enter") << true << false << int(Qt::Key_Return) << false << true;
    QTest::newRow("box, keypad Enter") << true << false << int(Qt::Key_Enter) << false << true;
    QTest::newRow("box to answer, Esc") << true << true << int(Qt::Key_Escape) << false << false;
    QTest::newRow("box to answer, Enter") << true << true << int(Qt::Key_Return) << false << true;
    QTest::newRow("main window, Esc") << false << false << int(Qt::Key_Escape) << false << false;
    QTest::newRow("main window, Enter") << false << false << int(Qt::Key_Return) << false << false;
}

void TestTitleView::boxKeys()
{
    QFETCH(bool, box);
    QFETCH(bool, answerRequired);
    QFETCH(int, key);
    QFETCH(bool, closed);
    QFETCH(bool, defaultPressed);
    QWidget owner;
    auto *view = new QWidget;
    auto *other = new QPushButton("确定", view);
    auto *harmless = new QPushButton("取消", view);
    // The default is set on the second button, so a press counted on it comes from the default and
    // not from being first in the layout.
    harmless->setDefault(true);
    auto *layout = new QHBoxLayout(view);
    layout->addWidget(other);
    layout->addWidget(harmless);
    TitleView frame(view, "Vantrel", 70);
    // An owner makes the frame a box; without one it is a main window, which leaves both keys to
    // its view.
    if (box)
        frame.setOwner(&owner);
    frame.setAnswerRequired(answerRequired);
    QSignalSpy closes(&frame, &TitleView::signalClose);
    QSignalSpy pressed(harmless, &QPushButton::clicked);
    frame.show();
    // A box puts the focus on its default button when it is shown.
    if (box)
        QCOMPARE(frame.focusWidget(), harmless);
    // From a widget of the view that leaves the key to its window.
    auto *label = new QLabel("text", view);
    layout->addWidget(label);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setFocus();
    // Keypad Enter carries the keypad modifier, as it does from a real keyboard.
    QTest::keyClick(label, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // A close emits signalClose once and hides the frame; the default button's press is counted
    // through its clicked signal.
    QCOMPARE(closes.count(), closed ? 1 : 0);
    QCOMPARE(frame.isVisible(), !closed);
    QCOMPARE(pressed.count(), defaultPressed ? 1 : 0);
}

QTEST_MAIN(TestTitleView)
#include "tst_titleview.moc"
