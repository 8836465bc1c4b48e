// The lock guard's rules, each a row: a window stack and a grab the test sets (another program with the focus or on
// top, a box with or without the keyboard, a box the window manager keeps out of sight, a grab another program holds),
// the program's own windows as Qt has them (offscreen), one look of the guard, and what it asked of the desktop, whom
// Qt gave the keys to, and what it logged. The sweep of the program's other windows likewise: a dialog, a window that
// closes, one that refuses to, a frame without a close, and the windows the lock keeps.
#include "platform/window/lockdesktop.h"
#include "tests/support/messagecollector.h"
#include "vrek/class/boxkeyboard.h"
#include "vrek/class/lockcover.h"
#include "vrek/class/screenlockguard.h"
#include "vrek/window/titleview.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {
// The desktop as the rows set it: the X focus, what lies above the lock, what the manager keeps out of sight, and the
// grab's answer; what the guard asked of it is kept.
class FakeDesktop : public LockDesktop
{
public:
    bool active = true;
    bool focusOnOther = false;
    bool otherOnTop = false;
    QWidget *xFocus = nullptr; // the window of ours with the X focus
    QList<QWidget *> outOfSight;
    Hold grab = Hold::Held;
    Hold pointerGrab = Hold::Held;
    QList<QRect> monitors; // none but the one that holds the lock when empty
    QRect lockScreen; // the monitor that holds the locked window; Qt's screen when unset
    bool otherOnTopOfACover = false; // another program lies on top of a cover, not of the locked window
    QRect coverMovedTo; // the monitor a cover lies on, when the window manager moved it off its own
    QRect placedAt; // where the X server has the locked window; Qt's word when unset
    QHash<QWindow *, QRect> placedWindows; // where it has other windows; placedAt when unset
    QList<QWindow *> mappedAnyway; // windows the window manager maps whatever the program asked

    bool managerMaps = true; // the window manager takes a map at once
    QList<QWindow *> withdrawn;

    QList<QWindow *> holds;
    QList<bool> renewed;
    QList<QWindow *> cancels;
    QList<QWindow *> pointerHolds;
    QList<QWindow *> raised;
    int releases = 0;
    int pointerReleases = 0;

    bool programActive() const override { return active; }
    bool focusElsewhere() const override { return focusOnOther; }
    bool hasFocus(QWindow *window) const override { return window && xFocus && window == xFocus->windowHandle(); }
    bool otherProgramAbove(QWindow *window) const override
    {
        if (otherOnTop)
            return true;
        const QWidgetList windows = QApplication::topLevelWidgets();
        return otherOnTopOfACover && window && std::any_of(windows.cbegin(), windows.cend(), [&](QWidget *widget) {
            return widget->windowHandle() == window && qobject_cast<LockCover *>(widget);
        });
    }
    bool isShown(QWindow *window) const override
    {
        return window && window->isVisible()
            && std::none_of(outOfSight.cbegin(), outOfSight.cend(),
                [&](const QWidget *widget) { return widget->windowHandle() == window; });
    }
    bool mappedWhileHidden(QWindow *window) const override
    {
        return window && !window->isVisible() && mappedAnyway.contains(window);
    }
    void withdraw(QWindow *window) override
    {
        withdrawn.append(window);
        mappedAnyway.removeAll(window);
    }
    bool mapPending(QWindow *window) const override { return window && window->isVisible() && !managerMaps; }
    Hold holdKeyboard(QWindow *window, bool renew) override
    {
        holds.append(window);
        renewed.append(renew);
        return grab;
    }
    void releaseKeyboard() override { ++releases; }
    Hold holdPointer(QWindow *window) override
    {
        pointerHolds.append(window);
        return pointerGrab;
    }
    void releasePointer() override { ++pointerReleases; }
    void raiseOverOthers(QWindow *window) override { raised.append(window); }
    QList<QRect> screens() const override { return monitors; }
    QRect placed(QWindow *window) const override { return placedWindows.value(window, placedAt); }
    QRect screenOf(QWindow *window) const override
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QWidget *widget : windows) {
            const auto *cover = qobject_cast<const LockCover *>(widget);
            if (cover && widget->windowHandle() == window)
                return coverMovedTo.isValid() ? coverMovedTo : cover->screenArea();
        }
        return lockScreen.isValid() || !window ? lockScreen : window->screen()->geometry();
    }
    void cancelMove(QWindow *window) override { cancels.append(window); }
};

class RefusesToClose : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

QWidget *content(const QString &text)
{
    auto *label = new QLabel(text);
    label->resize(300, 200);
    return label;
}

// Qt's word that the window has the keys (the offscreen platform activates at once).
void activate(QWidget *window)
{
    window->windowHandle()->requestActivate();
    QCoreApplication::processEvents();
}

int countOf(const QStringList &lines, const QString &text)
{
    return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(text); }));
}

const char *const takesBack = "the lock takes it back to:";
} // namespace

Q_DECLARE_METATYPE(LockDesktop::Hold)

class TestScreenLockGuard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keyboardRules_data();
    void keyboardRules();
    void lockLooksGiveAstrayKeysBack();
    void astrayKeysAreGivenBackWithinTheBoxCount();
    void failedHoldIsAskedAgainAndSaid_data();
    void failedHoldIsAskedAgainAndSaid();
    void dragInProgressEndsAndTheLockCoversItsScreen();
    void lockCoversItsScreenAsTheServerHasIt_data();
    void lockCoversItsScreenAsTheServerHasIt();
    void coverRules_data();
    void coverRules();
    void coversFollowTheMonitors();
    void anotherProgramOverACoverIsPutBack();
    void failedPointerHoldIsAskedAgainAndSaid();
    void boxComesOntoTheLockScreen();
    void boxTakesTheServersPlace_data();
    void boxTakesTheServersPlace();
    void sweep_data();
    void sweep();
    void closedWindowTheManagerShowsIsWithdrawn_data();
    void windowClosedBeforeItsMapLetsGoItsNativeWindow_data();
    void windowClosedBeforeItsMapLetsGoItsNativeWindow();
    void closedWindowTheManagerShowsIsWithdrawn();

private:
    // The lock engaged and the roll call up, the X focus with it.
    bool lockWithTheRollCallsXFocus();
    // One more look with Qt's focus on the window the roll call blocks: the keys stay there.
    bool keysLeftAstray();
    // The screens the guard's covers lie on now, left to right.
    QList<QRect> coveredScreens() const;

    FakeDesktop m_desktop;
    QScopedPointer<BoxKeyboard> m_boxes;
    QScopedPointer<ScreenLockGuard> m_guard;
    QScopedPointer<TitleView> m_locked;
    QScopedPointer<TitleView> m_rollCall;
    QScopedPointer<TitleView> m_card;
};

void TestScreenLockGuard::init()
{
    m_desktop = FakeDesktop();
    m_boxes.reset(new BoxKeyboard);
    m_boxes->setDesktop(&m_desktop);
    m_boxes->watch();
    m_guard.reset(new ScreenLockGuard);
    m_guard->setDesktop(&m_desktop);
    m_guard->setBoxKeyboard(m_boxes.data());
    // Each look made by the rows themselves.
    m_guard->setCheckInterval(3600 * 1000);
    m_locked.reset(new TitleView(content("课堂"), QStringLiteral("课堂"), TitleView::CustomClose));
    // The boxes as the class window frames them: modal to the locked window alone, kept above the lock.
    m_card.reset(new TitleView(content("答题"), QStringLiteral("答题"), 71));
    m_rollCall.reset(new TitleView(content("点名"), QStringLiteral("课堂点名"), 70));
    m_card->setOwner(m_locked.data());
    m_rollCall->setOwner(m_locked.data());
    m_guard->keepAbove(m_card.data());
    m_guard->keepAbove(m_rollCall.data());
    m_locked->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_locked.data()));
    activate(m_locked.data());
    m_desktop.xFocus = m_locked.data();
}

void TestScreenLockGuard::cleanup()
{
    m_guard.reset();
    m_boxes.reset();
    m_card.reset();
    m_rollCall.reset();
    m_locked.reset();
}

void TestScreenLockGuard::keyboardRules_data()
{
    QTest::addColumn<QString>("box"); // the box up when the guard looks: "", "card" or "roll call"
    QTest::addColumn<bool>("boxHasXFocus");
    QTest::addColumn<bool>("boxOutOfSight");
    QTest::addColumn<bool>("focusOnOther");
    QTest::addColumn<bool>("otherOnTop");
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<QString>("takenBackTo"); // the window title the keys are taken back to, empty for none
    // The window the keyboard is held for: the locked window, also while a box has the keys, as the server ends a hold
    // the moment its window is hidden (kwin hides the card of a program that is not active).
    QTest::addColumn<QString>("heldFor");

    QTest::newRow("all is the lock's") << "" << false << false << false << false << false << "" << "课堂";
    QTest::newRow("another program has the focus") << "" << false << false << true << false << false << "课堂" << "课堂";
    QTest::newRow("another program on top") << "" << false << false << false << true << false << "课堂" << "课堂";
    QTest::newRow("the program not active") << "" << false << false << false << false << true << "课堂" << "课堂";
    QTest::newRow("roll call with the keyboard") << "roll call" << true << false << false << false << false << ""
                                                 << "课堂";
    QTest::newRow("roll call without the keyboard")
        << "roll call" << false << false << false << false << false << "课堂点名" << "课堂";
    QTest::newRow("roll call, another program has the focus")
        << "roll call" << false << false << true << false << false << "课堂点名" << "课堂";
    QTest::newRow("card out of sight, another program active")
        << "card" << false << true << true << false << true << "课堂" << "课堂";
    QTest::newRow("card out of sight") << "card" << false << true << false << false << false << "课堂" << "课堂";
    QTest::newRow("card with the keyboard") << "card" << true << false << false << false << false << "" << "课堂";
    QTest::newRow("card in sight, another program active")
        << "card" << false << false << true << false << true << "答题" << "课堂";
}

void TestScreenLockGuard::keyboardRules()
{
    QFETCH(QString, box);
    QFETCH(bool, boxHasXFocus);
    QFETCH(bool, boxOutOfSight);
    QFETCH(bool, focusOnOther);
    QFETCH(bool, otherOnTop);
    QFETCH(bool, inactive);
    QFETCH(QString, takenBackTo);
    QFETCH(QString, heldFor);

    // The desktop as the row has it from the start.
    TitleView *up = box == "card" ? m_card.data() : box == "roll call" ? m_rollCall.data() : nullptr;
    m_desktop.focusOnOther = focusOnOther;
    m_desktop.otherOnTop = otherOnTop;
    m_desktop.xFocus = focusOnOther ? nullptr : up && boxHasXFocus ? up : m_locked.data();
    if (up && boxOutOfSight)
        m_desktop.outOfSight.append(up);

    MessageCollector log;
    if (up) {
        up->show();
        QVERIFY(QTest::qWaitForWindowExposed(up));
        activate(up);
    }
    m_desktop.active = !inactive;
    m_guard->engage(m_locked.data());
    QCoreApplication::processEvents();
    m_desktop.holds.clear();
    m_desktop.renewed.clear();
    m_guard->check();
    // The keyboard held by this look (the focus it moved brings more looks), taken anew when it had not kept the
    // keys: a grab the desktop ended is only taken again by a new one.
    const QList<QWindow *> held = m_desktop.holds;
    QCOMPARE(m_desktop.renewed, QList<bool>({ !takenBackTo.isEmpty() }));
    QCoreApplication::processEvents();
    const QStringList lines = log.messages();
    if (takenBackTo.isEmpty()) {
        QCOMPARE(countOf(lines, takesBack), 0);
    } else {
        // Said once, however many looks it takes.
        QCOMPARE(countOf(lines, takesBack), 1);
        QVERIFY2(countOf(lines, QString(takesBack) + " \"" + takenBackTo + "\""), qPrintable(lines.join('\n')));
        // Asked through Qt, which the offscreen platform grants at once.
        QVERIFY(QApplication::activeWindow());
        QCOMPARE(QApplication::activeWindow()->windowTitle(), takenBackTo);
    }
    QCOMPARE(held.size(), 1);
    QVERIFY(held.first());
    QCOMPARE(held.first()->title(), heldFor);

    // What was off put right, the next look says so, and only then.
    m_desktop.focusOnOther = m_desktop.otherOnTop = false;
    m_desktop.active = true;
    m_desktop.outOfSight.clear();
    log.clear();
    // A box back in sight takes the keys at the next look: the window manager gives the focus as it is asked.
    for (int look = 0; look < 3; ++look) {
        m_desktop.xFocus = QApplication::activeWindow();
        m_guard->check();
        QCoreApplication::processEvents();
    }
    QCOMPARE(countOf(log.messages(), "the lock has the keyboard and the screen again"), takenBackTo.isEmpty() ? 0 : 1);
    QCOMPARE(countOf(log.messages(), takesBack), 0);
}

bool TestScreenLockGuard::lockWithTheRollCallsXFocus()
{
    m_desktop.xFocus = m_rollCall.data();
    m_guard->engage(m_locked.data());
    m_rollCall->show();
    if (!QTest::qWaitForWindowExposed(m_rollCall.data()))
        return false;
    QCoreApplication::processEvents();
    return true;
}

bool TestScreenLockGuard::keysLeftAstray()
{
    activate(m_locked.data());
    m_guard->check();
    QCoreApplication::processEvents();
    return QApplication::activeWindow() == m_locked.data();
}

void TestScreenLockGuard::lockLooksGiveAstrayKeysBack()
{
    // Nothing but the lock's looks watching: the box keyboard moves with no focus of Qt's (the window manager moved
    // the X focus to the box after Qt's last word). Each look finds the keys astray and gives them back, within the
    // box's count.
    m_boxes.reset(new BoxKeyboard);
    m_boxes->setDesktop(&m_desktop);
    m_guard->setBoxKeyboard(m_boxes.data());
    MessageCollector log;
    QVERIFY(lockWithTheRollCallsXFocus());
    int given = 0;
    for (int look = 0; look < 2 * BoxKeyboard::maxTakes; ++look) {
        activate(m_locked.data());
        QCOMPARE(QApplication::activeWindow(), m_locked.data());
        m_guard->check();
        QCoreApplication::processEvents();
        if (QApplication::activeWindow() == m_rollCall.data())
            ++given;
    }
    // The lock looks at every move of Qt's focus too: each take is one of the box's count.
    QVERIFY(given > 0);
    QCOMPARE(m_boxes->takes(), BoxKeyboard::maxTakes);
    QCOMPARE(countOf(log.messages(), "the keys go to a window the box blocks; the box takes them"), 1);
    QVERIFY(keysLeftAstray());
}

void TestScreenLockGuard::astrayKeysAreGivenBackWithinTheBoxCount()
{
    // The roll call has the X focus, Qt sends the keys to the window it blocks: the box takes them, at most the
    // count of takes a box showing, whether the lock's look or the box keyboard's own (at every move of Qt's focus)
    // finds them astray.
    MessageCollector log;
    QVERIFY(lockWithTheRollCallsXFocus());
    for (int look = 0; look < 2 * BoxKeyboard::maxTakes; ++look) {
        activate(m_locked.data());
        m_guard->check();
        QCoreApplication::processEvents();
    }
    QCOMPARE(m_boxes->takes(), BoxKeyboard::maxTakes);
    QCOMPARE(countOf(log.messages(), "the keys go to a window the box blocks; the box takes them"), 1);
    // Past the count the keys are left where the window manager puts them.
    QVERIFY(keysLeftAstray());
    // A box shown again is a new count.
    m_rollCall->hide();
    m_rollCall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_rollCall.data()));
    QCoreApplication::processEvents();
    activate(m_locked.data());
    m_guard->check();
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), m_rollCall.data());
}

void TestScreenLockGuard::failedHoldIsAskedAgainAndSaid_data()
{
    QTest::addColumn<LockDesktop::Hold>("hold");
    QTest::addColumn<QString>("said");
    // A remote-desktop viewer, the manager's switcher open.
    QTest::newRow("another program holds it") << LockDesktop::Hold::TakenElsewhere << "another program holds it";
    // On Xwayland: held by the X server, while the Wayland desktop's active window is another program's.
    QTest::newRow("the desktop gives the keys elsewhere")
        << LockDesktop::Hold::DesktopElsewhere << "the desktop gives the keys to another program's window";
    QTest::newRow("the desktop's overview") << LockDesktop::Hold::DesktopOverview
                                            << "the desktop's overview has them; it is closed";
}

void TestScreenLockGuard::failedHoldIsAskedAgainAndSaid()
{
    // The keyboard not held: asked again at every look, said once, and the lock does not say it has the keyboard
    // until it holds it.
    QFETCH(LockDesktop::Hold, hold);
    QFETCH(QString, said);
    MessageCollector log;
    m_desktop.grab = hold;
    m_desktop.focusOnOther = true;
    m_guard->engage(m_locked.data());
    m_desktop.focusOnOther = false;
    m_desktop.xFocus = m_locked.data();
    for (int look = 0; look < 3; ++look)
        m_guard->check();
    QCOMPARE(m_desktop.holds.size(), 4);
    QCOMPARE(log.count("the keyboard is not held: " + said), 1);
    QCOMPARE(countOf(log.messages(), "the lock has the keyboard and the screen again"), 0);
    m_desktop.grab = LockDesktop::Hold::Held;
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock holds the keyboard"), 1);
    QCOMPARE(countOf(log.messages(), "the lock has the keyboard and the screen again"), 1);
    // The release lets it go.
    const int releases = m_desktop.releases;
    m_guard->release();
    QCOMPARE(m_desktop.releases, releases + 1);
}

void TestScreenLockGuard::dragInProgressEndsAndTheLockCoversItsScreen()
{
    // A title bar held in a drag as the lock comes: the manager's move is ended.
    m_guard->engage(m_locked.data());
    QCOMPARE(m_desktop.cancels, QList<QWindow *>({ m_locked->windowHandle() }));
    m_locked->showFullScreen();
    QCoreApplication::processEvents();
    const QRect screen = m_locked->windowHandle()->screen()->geometry();
    QTRY_COMPARE(m_locked->geometry(), screen);
    // Where the drag left it, off its screen: once the manager had its moment, the move ends and the lock covers the
    // screen again.
    m_locked->setGeometry(QRect(249, 279, 400, 300));
    QCoreApplication::processEvents();
    MessageCollector log;
    m_guard->check();
    QCOMPARE(log.count("the lock does not cover its screen"), 0);
    QCOMPARE(countOf(log.messages(), "the lock does not cover its screen"), 1);
    m_guard->check();
    QCOMPARE(m_desktop.cancels.size(), 2);
    QTRY_COMPARE(m_locked->geometry(), screen);
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock covers its screen again"), 1);
    QCOMPARE(m_desktop.cancels.size(), 2);
}

void TestScreenLockGuard::lockCoversItsScreenAsTheServerHasIt_data()
{
    QTest::addColumn<QRect>("placed"); // where the X server has the locked window, its screen being 0,0 WxH
    QTest::addColumn<bool>("covers");

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTest::newRow("as asked") << screen << true;
    QTest::newRow("a pixel off: the scale's rounding") << screen.adjusted(0, 0, -1, 1) << true;
    // GNOME's Wayland desktop keeps a window it took for maximised under its top bar, and tells Qt nothing.
    QTest::newRow("under the desktop's top bar") << screen.adjusted(0, 32, 0, 0) << false;
    QTest::newRow("a window's width off its screen") << screen.translated(screen.width(), 0) << false;
}

void TestScreenLockGuard::lockCoversItsScreenAsTheServerHasIt()
{
    QFETCH(QRect, placed);
    QFETCH(bool, covers);

    m_guard->engage(m_locked.data());
    m_locked->showFullScreen();
    QCoreApplication::processEvents();
    const QRect screen = m_locked->windowHandle()->screen()->geometry();
    QTRY_COMPARE(m_locked->geometry(), screen);
    // Qt believes the whole screen; the server has its own word.
    m_desktop.placedAt = placed;
    const int cancels = m_desktop.cancels.size();
    MessageCollector log;
    m_guard->check();
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock does not cover its screen"), covers ? 0 : 1);
    // Asked again: the manager's move ended and the full screen asked for.
    QCOMPARE(m_desktop.cancels.size(), cancels + (covers ? 0 : 1));
    // Once the server has it over the screen, the next look says so.
    m_desktop.placedAt = screen;
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock covers its screen again"), covers ? 0 : 1);
}

QList<QRect> TestScreenLockGuard::coveredScreens() const
{
    QList<QRect> areas;
    for (const LockCover *cover : m_guard->covers()) {
        if (cover->isVisible())
            areas.append(cover->screenArea());
    }
    std::sort(areas.begin(), areas.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    return areas;
}

namespace {
const QRect first(0, 0, 1366, 768);
const QRect second(1366, 0, 1920, 1080);
const QRect third(3286, 0, 1280, 1024);
} // namespace

void TestScreenLockGuard::coverRules_data()
{
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QRect>("lockScreen"); // the monitor the locked window is full screen on
    QTest::addColumn<QList<QRect>>("covered"); // left to right

    QTest::newRow("one monitor") << QList<QRect> { first } << first << QList<QRect> {};
    QTest::newRow("two, the lock on the first") << QList<QRect> { first, second } << first << QList<QRect> { second };
    QTest::newRow("two, the lock on the second") << QList<QRect> { first, second } << second << QList<QRect> { first };
    QTest::newRow("three, the lock in the middle")
        << QList<QRect> { first, second, third } << second << QList<QRect> { first, third };
    QTest::newRow("a mirror of the lock's monitor") << QList<QRect> { first, first } << first << QList<QRect> {};
    QTest::newRow("another monitor told twice") << QList<QRect> { first, second, second } << first
                                                << QList<QRect> { second };
    QTest::newRow("a monitor of no size") << QList<QRect> { first, QRect(1366, 0, 0, 0) } << first << QList<QRect> {};
}

void TestScreenLockGuard::coverRules()
{
    QFETCH(QList<QRect>, monitors);
    QFETCH(QRect, lockScreen);
    QFETCH(QList<QRect>, covered);

    m_desktop.monitors = monitors;
    m_desktop.lockScreen = lockScreen;
    MessageCollector log;
    m_guard->engage(m_locked.data());
    m_guard->check();
    QCoreApplication::processEvents();
    QCOMPARE(coveredScreens(), covered);
    // Whatever the platform makes of a cover shown, the next look leaves the keys with the locked window.
    m_guard->check();
    QCoreApplication::processEvents();
    QCOMPARE(countOf(log.messages(), "the lock covers another screen"), covered.size());
    // The covers take no keys: the keyboard stays held for the locked window, which Qt gives the keys to.
    for (const LockCover *cover : m_guard->covers()) {
        QVERIFY(cover->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(cover->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    QVERIFY(!m_desktop.holds.isEmpty());
    QCOMPARE(m_desktop.holds.last(), m_locked->windowHandle());
    QCOMPARE(QApplication::activeWindow(), m_locked.data());
    // The pointer is held while the lock holds, for the locked window, whose clicks are its own.
    QVERIFY(!m_desktop.pointerHolds.isEmpty());
    QCOMPARE(m_desktop.pointerHolds.last(), m_locked->windowHandle());
    QCOMPARE(m_desktop.pointerReleases, 0);
    // A look more leaves the covers as they are.
    const QList<LockCover *> before = m_guard->covers();
    m_guard->check();
    QCOMPARE(m_guard->covers(), before);
    QCOMPARE(countOf(log.messages(), "the lock covers another screen"), covered.size());

    // The release takes the covers away and lets the pointer go.
    QList<QPointer<LockCover>> gone;
    for (LockCover *cover : before)
        gone.append(cover);
    m_guard->release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(std::all_of(gone.cbegin(), gone.cend(), [](const QPointer<LockCover> &cover) { return cover.isNull(); }));
    QVERIFY(m_guard->covers().isEmpty());
    QCOMPARE(m_desktop.pointerReleases, 1);
}

void TestScreenLockGuard::coversFollowTheMonitors()
{
    m_desktop.monitors = { first, second };
    m_desktop.lockScreen = first;
    MessageCollector log;
    m_guard->engage(m_locked.data());
    m_guard->check();
    QCOMPARE(coveredScreens(), QList<QRect>({ second }));
    // The second monitor goes: its cover with it.
    m_desktop.monitors = { first };
    m_guard->check();
    QCOMPARE(coveredScreens(), QList<QRect>());
    QCOMPARE(countOf(log.messages(), "the lock's cover goes with its screen"), 1);
    // It comes back: covered again.
    m_desktop.monitors = { first, second };
    m_guard->check();
    QCOMPARE(coveredScreens(), QList<QRect>({ second }));
    // The window manager moved the cover along with a monitor that moved: it is laid anew on its own.
    const QPointer<LockCover> moved = m_guard->covers().first();
    m_desktop.coverMovedTo = first;
    m_guard->check();
    m_desktop.coverMovedTo = QRect();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(moved.isNull());
    QCOMPARE(coveredScreens(), QList<QRect>({ second }));
    QCOMPARE(countOf(log.messages(), "the lock's cover left its screen"), 1);
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock's cover left its screen"), 1);
    // The locked window goes full screen on the second (the first went for a moment): the first is covered instead.
    m_desktop.lockScreen = second;
    m_guard->check();
    QCOMPARE(coveredScreens(), QList<QRect>({ first }));
}

void TestScreenLockGuard::anotherProgramOverACoverIsPutBack()
{
    // Another program comes over the cover of the other monitor, the locked window left alone: the covers are raised
    // over it as a pager raises a window (the program's own raise may be held to its own windows), said once.
    m_desktop.monitors = { first, second };
    m_desktop.lockScreen = first;
    m_guard->engage(m_locked.data());
    m_guard->check();
    QCOMPARE(m_guard->covers().size(), 1);
    MessageCollector log;
    m_desktop.otherOnTopOfACover = true;
    m_desktop.raised.clear();
    m_desktop.renewed.clear();
    m_guard->check();
    QCOMPARE(countOf(log.messages(), takesBack), 1);
    QCOMPARE(m_desktop.raised, QList<QWindow *>({ m_guard->covers().first()->windowHandle() }));
    QCOMPARE(m_desktop.renewed, QList<bool>({ true }));
    m_desktop.otherOnTopOfACover = false;
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock has the keyboard and the screen again"), 1);
    QCOMPARE(countOf(log.messages(), takesBack), 1);
}

void TestScreenLockGuard::failedPointerHoldIsAskedAgainAndSaid()
{
    // Another program holds the pointer (a menu open, a drag of its own): asked again at every look, said once.
    MessageCollector log;
    m_desktop.pointerGrab = LockDesktop::Hold::TakenElsewhere;
    m_guard->engage(m_locked.data());
    for (int look = 0; look < 3; ++look)
        m_guard->check();
    QCOMPARE(m_desktop.pointerHolds.size(), 4);
    QCOMPARE(countOf(log.messages(), "the pointer is not held: another program holds it"), 1);
    m_desktop.pointerGrab = LockDesktop::Hold::Held;
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock holds the pointer"), 1);
    m_guard->check();
    QCOMPARE(countOf(log.messages(), "the lock holds the pointer"), 1);
    m_guard->release();
    QCOMPARE(m_desktop.pointerReleases, 1);
}

void TestScreenLockGuard::boxComesOntoTheLockScreen()
{
    // The roll call comes up where it stood on the other monitor: the lock brings it onto its own, over the lock
    // and not under a cover; one that stands there already stays where it is.
    const QRect lockScreen = m_locked->windowHandle()->screen()->geometry();
    m_desktop.monitors = { lockScreen, QRect(lockScreen.topRight() + QPoint(1, 0), QSize(1920, 1080)) };
    m_desktop.lockScreen = lockScreen;
    m_guard->engage(m_locked.data());
    MessageCollector log;
    m_rollCall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_rollCall.data()));
    QCoreApplication::processEvents();
    QCOMPARE(countOf(log.messages(), "the lock brings a box onto its screen"), 0);
    // The window manager put it on the other monitor.
    m_rollCall->move(lockScreen.right() + 300, 100);
    QCoreApplication::processEvents();
    m_guard->check();
    QCoreApplication::processEvents();
    QVERIFY2(lockScreen.contains(m_rollCall->frameGeometry()), qPrintable(log.messages().join('\n')));
    QCOMPARE(countOf(log.messages(), "the lock brings a box onto its screen"), 1);
    const QPoint placed = m_rollCall->pos();
    m_guard->check();
    QCOMPARE(m_rollCall->pos(), placed);
    QCOMPARE(countOf(log.messages(), "the lock brings a box onto its screen"), 1);
}

void TestScreenLockGuard::boxTakesTheServersPlace_data()
{
    // Where the server has the roll call at each look, from where Qt has it; null: no server to ask.
    QTest::addColumn<QList<QPoint>>("server");
    QTest::addColumn<bool>("taken");

    const QPoint none(INT_MIN, INT_MIN);
    QTest::newRow("as Qt has it") << QList<QPoint> { { 0, 0 }, { 0, 0 }, { 0, 0 } } << false;
    QTest::newRow("elsewhere, over two looks") << QList<QPoint> { { 40, 30 }, { 40, 30 } } << true;
    QTest::newRow("elsewhere once, then as Qt has it") << QList<QPoint> { { 40, 30 }, { 0, 0 }, { 0, 0 } } << false;
    QTest::newRow("elsewhere after a place of the manager's")
        << QList<QPoint> { { 90, 0 }, { 40, 30 }, { 40, 30 } } << true;
    QTest::newRow("moving at every look: a drag")
        << QList<QPoint> { { 10, 10 }, { 20, 15 }, { 30, 20 }, { 40, 25 } } << false;
    QTest::newRow("a pixel off: the scale's rounding") << QList<QPoint> { { 1, -1 }, { 1, -1 }, { 1, -1 } } << false;
    QTest::newRow("no server to ask") << QList<QPoint> { none, none, none } << false;
}

void TestScreenLockGuard::boxTakesTheServersPlace()
{
    QFETCH(QList<QPoint>, server);
    QFETCH(bool, taken);

    m_guard->engage(m_locked.data());
    m_rollCall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_rollCall.data()));
    QCoreApplication::processEvents();
    const QRect held = m_rollCall->geometry();
    QWindow *handle = m_rollCall->windowHandle();
    MessageCollector log;
    for (const QPoint &offset : server) {
        m_desktop.placedWindows[handle] = offset.x() == INT_MIN ? QRect() : held.translated(offset);
        m_guard->check();
        QCoreApplication::processEvents();
    }
    const QRect last = m_desktop.placedWindows.value(handle);
    QCOMPARE(countOf(log.messages(), "it takes the server's"), taken ? 1 : 0);
    QCOMPARE(m_rollCall->geometry(), taken ? last : held);
    if (!taken)
        return;
    // Once Qt has the server's place, the looks after leave it there.
    m_guard->check();
    QCoreApplication::processEvents();
    QCOMPARE(countOf(log.messages(), "it takes the server's"), 1);
    QCOMPARE(m_rollCall->geometry(), last);
}

void TestScreenLockGuard::sweep_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("openedDuringTheLock");
    QTest::addColumn<bool>("shownInTheLock");
    QTest::addColumn<bool>("backAfter");

    for (const bool during : { false, true }) {
        const char *when = during ? ", opened in the lock" : "";
        QTest::newRow(qPrintable(QString("a dialog") + when)) << "dialog" << during << false << false;
        QTest::newRow(qPrintable(QString("a window that closes") + when)) << "closes" << during << false << false;
        QTest::newRow(qPrintable(QString("a window that refuses to close") + when)) << "refuses" << during << false
                                                                                     << true;
        QTest::newRow(qPrintable(QString("a frame without a close") + when)) << "no close" << during << false << true;
        QTest::newRow(qPrintable(QString("a box kept above") + when)) << "kept" << during << true << true;
        QTest::newRow(qPrintable(QString("a window kept over locks") + when)) << "over locks" << during << true
                                                                               << true;
        QTest::newRow(qPrintable(QString("a notice of the locked window") + when)) << "notice" << during << true
                                                                                    << true;
    }
}

void TestScreenLockGuard::sweep()
{
    QFETCH(QString, window);
    QFETCH(bool, openedDuringTheLock);
    QFETCH(bool, shownInTheLock);
    QFETCH(bool, backAfter);

    QScopedPointer<QWidget> other;
    QDialog *dialog = nullptr;
    if (window == "dialog")
        other.reset(dialog = new QDialog);
    else if (window == "closes")
        other.reset(new QWidget);
    else if (window == "refuses")
        other.reset(new RefusesToClose);
    else if (window == "no close")
        other.reset(new TitleView(content("学生已退出"), QStringLiteral("Vantrel"), 71));
    else if (window == "over locks") {
        other.reset(new TitleView(content("重新登录"), QStringLiteral("重新登录"), 70));
        ScreenLockGuard::markKeptOverLocks(other.data());
    } else if (window == "notice")
        other.reset(new QMessageBox(QMessageBox::Information, "提示", "教师已锁定您的屏幕", QMessageBox::Ok, m_locked.data()));
    else
        other.reset(m_card.take());
    other->setAttribute(Qt::WA_DeleteOnClose, false);
    const auto open = [&] {
        other->show();
        if (!openedDuringTheLock)
            QVERIFY(QTest::qWaitForWindowExposed(other.data()));
    };
    if (!openedDuringTheLock)
        open();
    m_guard->engage(m_locked.data());
    if (openedDuringTheLock)
        open();
    // The sweep of a window opening in the lock comes once its show has run its course.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(other->isVisible(), shownInTheLock);
    if (dialog)
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    if (window == "over locks")
        QVERIFY(other->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    m_guard->release();
    QCoreApplication::processEvents();
    QCOMPARE(other->isVisible(), backAfter);
    if (window == "over locks")
        QVERIFY(!other->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestScreenLockGuard::closedWindowTheManagerShowsIsWithdrawn_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("when"); // when the window manager maps it: "look", "unlock" or "after"
    QTest::addColumn<bool>("shownAgain"); // the program shows it again itself before
    QTest::addColumn<bool>("withdrawn");

    QTest::newRow("mapped in the lock") << "closes" << "look" << false << true;
    QTest::newRow("mapped as the lock ends") << "closes" << "unlock" << false << true;
    QTest::newRow("mapped after the lock") << "closes" << "after" << false << true;
    QTest::newRow("mapped after the program showed it again") << "closes" << "after" << true << false;
    QTest::newRow("nothing mapped") << "closes" << "" << false << false;
    // Put away, it comes back at the unlock: only in the lock is it a stray.
    QTest::newRow("put away, mapped in the lock") << "refuses" << "look" << false << true;
}

void TestScreenLockGuard::closedWindowTheManagerShowsIsWithdrawn()
{
    QFETCH(QString, window);
    QFETCH(QString, when);
    QFETCH(bool, shownAgain);
    QFETCH(bool, withdrawn);

    QScopedPointer<QWidget> other(window == "closes" ? new QWidget : new RefusesToClose);
    other->setAttribute(Qt::WA_DeleteOnClose, false);
    m_guard->engage(m_locked.data());
    // Opened in the lock: closed as it comes, before the window manager took its map.
    other->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!other->isVisible());
    QWindow *handle = other->windowHandle();
    QVERIFY(handle);
    const auto mapped = [&] {
        m_desktop.mappedAnyway.append(handle);
        // The server's word that it is on the screen.
        QExposeEvent expose(QRegion(0, 0, 10, 10));
        QCoreApplication::sendEvent(handle, &expose);
    };
    if (when == "look") {
        mapped();
        m_guard->check();
    }
    if (when == "unlock")
        m_desktop.mappedAnyway.append(handle);
    m_guard->release();
    QCoreApplication::processEvents();
    if (shownAgain) {
        other->show();
        QCoreApplication::processEvents();
        other->hide();
    }
    if (when == "after")
        mapped();
    QCOMPARE(m_desktop.withdrawn.contains(handle), withdrawn);
    QVERIFY(!m_desktop.mappedWhileHidden(handle) || !withdrawn);
}

void TestScreenLockGuard::windowClosedBeforeItsMapLetsGoItsNativeWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("managerMaps"); // the window manager took the map before the lock closed the window
    QTest::addColumn<bool>("kept"); // its native window kept

    QTest::newRow("map taken") << "closes" << true << true;
    QTest::newRow("map pending") << "closes" << false << false;
    QTest::newRow("put away, map taken") << "refuses" << true << true;
    QTest::newRow("put away, map pending") << "refuses" << false << false;
}

void TestScreenLockGuard::windowClosedBeforeItsMapLetsGoItsNativeWindow()
{
    QFETCH(QString, window);
    QFETCH(bool, managerMaps);
    QFETCH(bool, kept);

    QScopedPointer<QWidget> other(window == "closes" ? new QWidget : new RefusesToClose);
    other->setAttribute(Qt::WA_DeleteOnClose, false);
    m_desktop.managerMaps = managerMaps;
    m_guard->engage(m_locked.data());
    other->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!other->isVisible());
    QCOMPARE(other->testAttribute(Qt::WA_WState_Created), kept);
    m_guard->release();
    QCoreApplication::processEvents();
    // Shown again, it has a native window anew; what the lock put away comes back.
    if (window == "closes")
        other->show();
    QVERIFY(QTest::qWaitForWindowExposed(other.data()));
    QVERIFY(other->windowHandle() && other->windowHandle()->handle());
}

QTEST_MAIN(TestScreenLockGuard)
#include "tst_screenlockguard.moc"
