// The client started again while it runs, as a student does who does not see it: the program itself (its real
// binary) starts a second time beside the running client, whose class window is maximised, or covered by another
// program, or on the whole screen because the teacher locked it. Its notice comes in front of the client's windows
// (and the other program's) and takes the focus, under the window manager CTest chose; the student's click on its
// button through the X server closes it and gives the class window the focus back. The running client is this test
// process, which holds the program's single-instance lock in a runtime folder of its own.
#include "main/startup.h"
#include "platform/singleapplication/qtsingleapplication.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/screenlockscene.h"
#include "tests/support/childprocess.h"
#include "tests/support/eventloopgapmeter.h"
#include "tests/support/localpeer.h"
#include "tests/support/sandboxclient.h"
#include "tests/support/xvfbtestmain.h"
#include "vrek/profession/anotherstartnotice.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/window/titleview.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {
constexpr int waitMs = 30000;
// The most processor time the GUI thread may spend without a turn while the channel is flooded, or twice what it
// spends in as long without the flood, whichever is more.
constexpr qint64 busyBudgetMs = 250;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

QTemporaryDir *&runtimeFolder()
{
    static QTemporaryDir *folder = nullptr;
    return folder;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The mouse presses and releases a button received.
class ButtonWatch : public QObject
{
public:
    explicit ButtonWatch(QWidget *button) { button->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
    int presses = 0;
    int releases = 0;
};

// The managed top-levels that were not there before.
QList<quint32> newWindows(const QList<quint32> &before)
{
    QList<quint32> added;
    for (quint32 window : display()->clientList()) {
        if (!before.contains(window))
            added.append(window);
    }
    return added;
}
} // namespace

class TestAnotherStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noticeComesInFrontAndTakesTheFocus_data();
    void noticeComesInFrontAndTakesTheFocus();

private:
    SandboxClient *m_client = nullptr;
    ZephApplication *m_application = nullptr;
    QTemporaryDir m_secondData;
};

void TestAnotherStart::initTestCase()
{
    QVERIFY(display());
    auto *application = qobject_cast<QtSingleApplication *>(qApp);
    QVERIFY(application && !application->isRunning());
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
    m_client->keepClassroomQuiet();
    m_application = new ZephApplication;
    Startup::answerLaterStarts(*application, *m_application);
    QVERIFY(m_application->run());
    QVERIFY(SandboxClient::enterFirstLesson(*m_application, m_client->sandbox()->account(), waitMs));
    TitleView *classWindow = m_application->classWindow();
    QVERIFY(
        QTest::qWaitFor([classWindow] { return windowHasState(classWindow, "_NET_WM_STATE_MAXIMIZED_VERT"); }, waitMs));
}

void TestAnotherStart::cleanupTestCase()
{
    delete m_application;
    delete m_client;
}

void TestAnotherStart::noticeComesInFrontAndTakesTheFocus_data()
{
    QTest::addColumn<bool>("otherProgram");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("flood");
    QTest::newRow("class window maximised") << false << false << false;
    QTest::newRow("another program in front") << true << false << false;
    QTest::newRow("screen locked by the teacher") << false << true << false;
    // 1,100 silent connections and a line followed by 100 MB, from a program of the user's, just before.
    QTest::newRow("after a flood of the channel") << false << false << true;
}

void TestAnotherStart::noticeComesInFrontAndTakesTheFocus()
{
    QFETCH(bool, otherProgram);
    QFETCH(bool, locked);
    QFETCH(bool, flood);
    TitleView *classWindow = m_application->classWindow();
    const quint32 classId = windowIdOf(classWindow);
    QVERIFY(QTest::qWaitFor([classId] { return display()->activeWindow() == classId; }, waitMs));

    ChildProcess other;
    quint32 otherId = 0;
    if (otherProgram) {
        QVERIFY(other.startProgram(QStringLiteral(OTHER_PROGRAM), {}));
        QVERIFY(other.waitForReadyRead(waitMs));
        otherId = other.readLine().trimmed().toUInt();
        QVERIFY(QTest::qWaitFor([otherId] { return display()->activeWindow() == otherId; }, waitMs));
    }
    if (locked) {
        m_client->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(true));
        QVERIFY(
            QTest::qWaitFor([classWindow] { return windowHasState(classWindow, "_NET_WM_STATE_FULLSCREEN"); }, waitMs));
    }

    if (flood) {
        // From a thread of the test's, so that the window's thread is measured alone.
        const QString socket = qobject_cast<QtSingleApplication *>(qApp)->socketPath();
        const qint64 rssBefore = LocalPeer::residentBytes(QCoreApplication::applicationPid());
        std::atomic<bool> done { false };
        int connected = 0;
        bool lastClosed = false;
        QByteArray answer;
        // What the window's thread does anyway in as long (the lesson goes on; emulated, far more), for comparison.
        EventLoopGapMeter idle;
        idle.start();
        QTest::qWait(3000);
        idle.stop();
        const qint64 budgetMs = qMax(busyBudgetMs, 2 * idle.longestBusyMs());
        EventLoopGapMeter meter;
        meter.start();
        std::thread flooder([&] {
            std::vector<std::unique_ptr<LocalPeer>> silent;
            for (int i = 0; i < 1100; ++i) {
                silent.emplace_back(new LocalPeer(socket));
                connected += silent.back()->isConnected() ? 1 : 0;
            }
            // Those over the few served at once are closed at once, the others after their time.
            lastClosed = silent.back()->waitForClose(waitMs);
            for (auto &peer : silent)
                peer->waitForClose(waitMs);
            LocalPeer big(socket);
            big.send("hello\n", 100 * 1000 * 1000, waitMs);
            big.waitForClose(waitMs);
            answer = big.answer();
            done = true;
        });
        const bool flooded = QTest::qWaitFor([&] { return done.load(); }, 4 * waitMs);
        flooder.join();
        meter.stop();
        const qint64 rssAfter = LocalPeer::residentBytes(QCoreApplication::applicationPid());
        std::printf("the flood: longest gap %lld ms (busy %lld ms; %lld ms idle), resident %lld KiB before, %lld KiB "
                    "after\n",
            meter.longestGapMs(), meter.longestBusyMs(), idle.longestBusyMs(), rssBefore / 1024, rssAfter / 1024);
        std::fflush(stdout);
        QVERIFY(flooded);
        QCOMPARE(connected, 1100);
        QVERIFY(lastClosed);
        QCOMPARE(answer, QByteArray("\n"));
        QVERIFY2(meter.longestBusyMs() < budgetMs,
            qPrintable(QStringLiteral("the GUI thread worked %1 ms without a turn").arg(meter.longestBusyMs())));
    }

    const QList<quint32> before = display()->clientList();
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeFolder()->path());
    env.insert("TAVI_APPDATA", m_secondData.path());
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TAVI_STUDENT), QStringList());
    QVERIFY(second.waitForStarted());
    // Whoever shows it, the notice is the one new window.
    quint32 notice = 0;
    const bool came = QTest::qWaitFor(
        [&] {
            const QList<quint32> added = newWindows(before);
            notice = added.size() == 1 ? added.first() : 0;
            return notice != 0 && display()->activeWindow() == notice && display()->isAbove(notice, classId)
                && (!otherId || display()->isAbove(notice, otherId));
        },
        waitMs);
    std::printf("%s (%s): notice %x, active %x, stacking %s\n", QTest::currentDataTag(),
        XvfbDisplay::managerName(display()->windowManager()).constData(), notice, display()->activeWindow(),
        qPrintable([] {
            QStringList ids;
            for (quint32 id : display()->stackingOrder())
                ids.append(QString::number(id, 16));
            return ids.join(' ');
        }()));
    std::fflush(stdout);
    if (!came) {
        second.kill();
        second.waitForFinished();
    }
    QVERIFY2(came, "the notice is in front and has the focus");
    // It may have ended already, heard of while the test waited.
    if (second.state() != QProcess::NotRunning && !second.waitForFinished(waitMs)) {
        second.kill();
        second.waitForFinished();
        std::printf("the second start did not end: %s\n", second.readAllStandardError().right(3000).constData());
        QFAIL("the second start ended");
    }
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // It is the running client's box over its class window; the student reads it and presses its button.
    QMessageBox *box = m_application->anotherStartNotice()->box();
    QVERIFY(box);
    QCOMPARE(windowIdOf(box), notice);
    QCOMPARE(box->text(), AnotherStartNotice::text());
    const QPointer<QAbstractButton> ok = box->buttons().value(0);
    QVERIFY(ok);
    const QPointer<QMessageBox> shown(box);
    // The student presses the button where the box shows it: once the box has the size the X server gives its
    // window and the button lies under its own centre, on two looks in a row with the events between them handled
    // (a box laid out again after it was mapped shows its button elsewhere than the first layout had it).
    QRect placed;
    QPoint local;
    QPointer<QWidget> found;
    int steadyLooks = 0;
    const bool settled = QTest::qWaitFor(
        [&] {
            if (!shown || !ok)
                return false;
            const QRect nowPlaced = display()->clientGeometry(notice);
            const QPoint nowLocal = ok->mapTo(box, ok->rect().center());
            found = box->childAt(nowLocal);
            const bool ready = nowPlaced.size() == box->size() && ok->isVisible() && found == ok;
            steadyLooks = ready && nowPlaced == placed && nowLocal == local ? steadyLooks + 1 : (ready ? 1 : 0);
            placed = nowPlaced;
            local = nowLocal;
            return steadyLooks >= 2;
        },
        waitMs);
    const QPoint center = placed.topLeft() + local;
    const auto buttonText = [&] {
        if (!shown || !ok)
            return QStringLiteral("the box or its button is gone");
        return QStringLiteral("box %1 (X %2), button %3 in its row %4, centre %5,%6 in the box (under it: %7)")
            .arg(rectText(QRect(QPoint(), shown->size())), rectText(placed), rectText(ok->geometry()),
                rectText(ok->parentWidget()->geometry()))
            .arg(local.x())
            .arg(local.y())
            .arg(found ? QString::fromLatin1(found->metaObject()->className()) : QStringLiteral("nothing"));
    };
    if (!settled) {
        std::printf("the notice's button never lay steadily under its centre: %s\n", qPrintable(buttonText()));
        std::fflush(stdout);
    }
    QVERIFY2(settled, "the box is laid out as the X server shows it");
    const QString under = display()->describeWindowsAt(center);
    ButtonWatch watch(ok);
    QVERIFY(display()->clickAt(center));
    const bool closed = QTest::qWaitFor([notice] { return !display()->clientList().contains(notice); }, waitMs);
    if (!closed) {
        // Whether the click reached the button tells a click gone elsewhere from a box that did not close.
        std::printf("the notice stayed: clicked at %d,%d of %s (then under it: %s), now at %s, visible %d; the "
                    "button had %d presses and %d releases; %s\n",
            center.x(), center.y(), qPrintable(rectText(placed)), qPrintable(under),
            qPrintable(rectText(display()->clientGeometry(notice))), shown && shown->isVisible(), watch.presses,
            watch.releases, qPrintable(buttonText()));
        std::fflush(stdout);
    }
    QVERIFY2(closed, "the click on the notice's button closes it");
    QVERIFY(QTest::qWaitFor([classId] { return display()->activeWindow() == classId; }, waitMs));

    if (locked) {
        m_client->sandbox()->classroom()->sendLine(ScreenLockScene::lockLine(false));
        QVERIFY(QTest::qWaitFor(
            [classWindow] { return !windowHasState(classWindow, "_NET_WM_STATE_FULLSCREEN"); }, waitMs));
    }
    other.stop();
}

// As VREK_XVFB_DESKTOP_TEST_MAIN, with the program's single-instance application in a runtime folder of the test's.
int main(int argc, char *argv[])
{
    if (!XvfbDisplay::knownManagerInEnvironment()) {
        std::fprintf(stderr, "TAVI_TEST_WM names no window manager the tests know\n");
        return 1;
    }
    XvfbDisplay display(XvfbDisplay::managerFromEnvironment());
    if (!display.start({ XvfbDisplay::screenFromEnvironment(QSize(1920, 1080)) })) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    vrekTestDisplay() = &display;
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir runtime;
    runtimeFolder() = &runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    int result = 0;
    {
        QtSingleApplication application(argc, argv, QStringLiteral("TaviStudent"));
        TestAnotherStart test;
        result = QTest::qExec(&test, argc, argv);
    }
    vrekTestDisplay() = nullptr;
    display.stop();
    return result;
}

#include "tst_anotherstart.moc"
