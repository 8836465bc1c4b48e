// The device check of the course list on a desktop, on a machine whose processors are held at 98 % (after an hour at
// 5 %, which their counters hold): the student opens "设备检测" and goes through the steps, at once or after the
// system rows have been refreshed, with clicks through the X server. The processor row shows the load as it is, and
// the result page's verdict is the one of the rows the student had before him when he moved on: "不通过". Reading the
// load afresh leaves the window turning.
#include "platform/devicecatalog/fakedevicecatalog.h"
#include "platform/systeminfo/fakesysteminfo.h"
#include "sandbox/classroomsandbox.h"
#include "sandbox/devicecheckscene.h"
#include "tests/support/eventloopgapmeter.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/sandboxclient.h"
#include "tests/support/xvfbtestmain.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/class/deviceinfolabel.h"
#include "vrek/class/devicesetview.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/window/titleview.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>

namespace {
constexpr int waitMs = 30000;
constexpr int heldPercent = 98;
// What the system step may hold the window for at the most: less than the moment a fresh reading is taken over.
constexpr qint64 stillBoundMs = 100;
// Visits to the system step: a busy machine may hold up a few of them, not all.
constexpr int visits = 5;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

bool click(const QWidget *widget)
{
    const QWidget *top = widget->window();
    return display()->clickAt(
        display()->clientGeometry(windowIdOf(top)).topLeft() + widget->mapTo(top, widget->rect().center()));
}

QStringList row(const DeviceSetView *view, const char *name)
{
    const auto *label = view->findChild<DeviceInfoLabel *>(QString::fromLatin1(name));
    return { label->info(), label->status() };
}

// The load the processor row shows.
int shownLoad(const DeviceSetView *view)
{
    const QRegularExpressionMatch figure = QRegularExpression(" (\\d+)%$").match(row(view, "processorWidget").first());
    return figure.hasMatch() ? figure.captured(1).toInt() : -1;
}
} // namespace

class TestDeviceCheckLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void verdictFollowsTheRowsAtAHeldLoad_data();
    void verdictFollowsTheRowsAtAHeldLoad();
    void freshReadingLeavesTheWindowTurning();

private:
    SandboxClient *m_client = nullptr;
    std::shared_ptr<FakeSystemInfo::Machine> m_machine;
};

void TestDeviceCheckLoad::initTestCase()
{
    QVERIFY(display());
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
    auto devices = std::make_shared<FakeDeviceCatalog::Machine>();
    devices->outputs = { FakeDeviceCatalog::audio("Speakers") };
    devices->inputs = { FakeDeviceCatalog::audio("Internal Microphone") };
    DeviceCatalog::setFactory(FakeDeviceCatalog::factory(devices));
    m_machine = std::make_shared<FakeSystemInfo::Machine>();
    m_machine->clockedTimes = FakeSystemInfo::heldLoad(heldPercent);
    SystemInfo::setFactory(FakeSystemInfo::factory(m_machine));
}

void TestDeviceCheckLoad::cleanupTestCase()
{
    delete m_client;
    DeviceCatalog::setFactory({});
    SystemInfo::setFactory({});
}

void TestDeviceCheckLoad::cleanup()
{
    DeviceSetView::setProcessorSampleLifeMs(-1);
}

void TestDeviceCheckLoad::verdictFollowsTheRowsAtAHeldLoad_data()
{
    QTest::addColumn<int>("refreshes");
    QTest::newRow("moving on at once") << 0;
    QTest::newRow("after two refreshes") << 2;
}

void TestDeviceCheckLoad::verdictFollowsTheRowsAtAHeldLoad()
{
    QFETCH(int, refreshes);
    FakeHttpServer *service = m_client->sandbox()->http();
    ZephApplication application;
    QVERIFY(application.run());
    SandboxClient::signIn(application, m_client->sandbox()->account());
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), waitMs);
    QVERIFY(QTest::qWaitForWindowExposed(application.courseListWindow(), waitMs));
    ClassManagerView *courses = application.classManagerView();
    DeviceSetView *check = courses->deviceSetView();

    const int probes = service->requestCount(DeviceCheckScene::elapsedPath);
    QVERIFY(click(courses->deviceButton()));
    auto *next = check->findChild<QPushButton *>("okButton_1");
    QTRY_VERIFY_WITH_TIMEOUT(next->isVisible(), waitMs);
    // Each run of the system rows asks the service for the latency.
    QTRY_VERIFY_WITH_TIMEOUT(service->requestCount(DeviceCheckScene::elapsedPath) > probes + refreshes, waitMs);
    QStringList processor;
    if (refreshes > 0) {
        // The load read over the step's first moment is on the row.
        QTRY_VERIFY_WITH_TIMEOUT(!check->isMeasuringProcessor(), waitMs);
        processor = row(check, "processorWidget");
        QVERIFY2(shownLoad(check) >= 80, qPrintable(processor.first()));
        QCOMPARE(processor.last(), QString("处理器占用过高"));
    }

    // The student moves on, and through the device steps to the result.
    QVERIFY(click(next));
    for (const char *verdict : { "okButton_2", "okButton_3", "okButton_4" }) {
        auto *button = check->findChild<QPushButton *>(verdict);
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), waitMs);
        QVERIFY(click(button));
    }
    auto *steps = check->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(steps->currentIndex(), 4, waitMs);
    // Gone on before the load was read (a tenth of a second after the step opened), the student finds it read all
    // the same.
    if (refreshes == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(!check->isMeasuringProcessor(), waitMs);
        processor = row(check, "processorWidget");
        QVERIFY2(shownLoad(check) >= 80, qPrintable(processor.first()));
        QCOMPARE(processor.last(), QString("处理器占用过高"));
    }
    QCOMPARE(row(check, "processorWidget"), processor);
    QCOMPARE(row(check, "result1Widget"), QStringList({ "系统资源异常", "不通过" }));
    QCOMPARE(check->findChild<QPushButton *>("systemLeftButton")->property("pass").toString(), QString("0"));
}

// The student goes to the speaker's step and back to the system's, as the step buttons let him, and each time the
// system rows measure the load afresh: the window goes on turning while the reading's moment passes.
void TestDeviceCheckLoad::freshReadingLeavesTheWindowTurning()
{
    FakeHttpServer *service = m_client->sandbox()->http();
    ZephApplication application;
    QVERIFY(application.run());
    SandboxClient::signIn(application, m_client->sandbox()->account());
    QTRY_COMPARE_WITH_TIMEOUT(application.stage(), int(ZephApplication::StageCourseList), waitMs);
    QVERIFY(QTest::qWaitForWindowExposed(application.courseListWindow(), waitMs));
    ClassManagerView *courses = application.classManagerView();
    DeviceSetView *check = courses->deviceSetView();
    // Every run of the rows is one after a while.
    DeviceSetView::setProcessorSampleLifeMs(0);
    QVERIFY(click(courses->deviceButton()));
    auto *system = check->findChild<QPushButton *>("systemLeftButton");
    auto *speaker = check->findChild<QPushButton *>("speakLeftButton");
    auto *steps = check->findChild<QStackedWidget *>("stackedWidget");
    QTRY_VERIFY_WITH_TIMEOUT(system->isVisible() && steps->currentIndex() == 0, waitMs);

    EventLoopGapMeter meter;
    QList<qint64> gaps;
    for (int visit = 0; visit < visits; ++visit) {
        QVERIFY(click(speaker));
        QTRY_COMPARE_WITH_TIMEOUT(steps->currentIndex(), 1, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!check->isMeasuringProcessor(), waitMs);
        const int probes = service->requestCount(DeviceCheckScene::elapsedPath);
        meter.start();
        QVERIFY(click(system));
        // The run has asked for the latency, and the load of its moment is on the row.
        QTRY_VERIFY_WITH_TIMEOUT(
            service->requestCount(DeviceCheckScene::elapsedPath) > probes && !check->isMeasuringProcessor(), waitMs);
        meter.stop();
        gaps.append(meter.longestGapMs());
        QVERIFY2(shownLoad(check) >= 80, qPrintable(row(check, "processorWidget").first()));
    }
    QString seen;
    for (qint64 gap : qAsConst(gaps))
        seen += QString::number(gap) + " ms ";
    qInfo().noquote() << "the longest stand-still of each visit:" << seen;
    QVERIFY2(*std::min_element(gaps.cbegin(), gaps.cend()) < stillBoundMs,
        qPrintable("the window stood still at every visit: " + seen));
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestDeviceCheckLoad)
#include "tst_devicecheckload.moc"
