// The lesson entered as a student does, from the course list, on a desktop whose window manager answers late:
// Xvfb with the manager CTest chose, the machine kept busy by the test, and in one row the manager stopped from
// the enter click until the class window has been built, so that every map request waits for it. No window the
// client keeps hidden is ever mapped: the map of each of its windows, as the client hears it, finds the window
// meant shown, and once the manager has handled everything the client asked before a marker window, no hidden
// window of the client is mapped or managed. TAVI_TEST_ENTRIES enters each lesson that many times (the bench
// script bench/lessonentries.sh runs it so) and each entry prints what was mapped.
#include "platform/devicecatalog/fakedevicecatalog.h"
#include "sandbox/classroomsandbox.h"
#include "tests/support/busymachine.h"
#include "tests/support/messageboxcloser.h"
#include "tests/support/sandboxclient.h"
#include "tests/support/windowmaprecorder.h"
#include "tests/support/xvfbtestmain.h"
#include "vrek/class/classinfowidget.h"
#include "vrek/class/classmanagerview.h"
#include "vrek/profession/zephapplication.h"
#include "vrek/utils/globalvalue.h"
#include "vrek/viewui/logoutview.h"
#include "vrek/window/titleview.h"

#include <QPushButton>
#include <QtTest>

#include <cstdio>

namespace {
constexpr int waitMs = 60000;

XvfbDisplay *display()
{
    return vrekTestDisplay();
}

int entriesFromEnvironment()
{
    bool ok = false;
    const int entries = qEnvironmentVariableIntValue("TAVI_TEST_ENTRIES", &ok);
    return ok && entries > 0 ? entries : 1;
}

QStringList described(const QList<WindowMapRecorder::Map> &maps)
{
    QStringList names;
    for (const WindowMapRecorder::Map &map : maps)
        names.append(map.what.isEmpty() ? QString::number(map.windowId, 16) : map.what);
    return names;
}

// The client's hidden top-levels that the server has mapped or the manager lists.
QStringList hiddenButShown()
{
    const QList<quint32> managed = display()->clientList();
    QStringList shown;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->testAttribute(Qt::WA_WState_Created) || top->isVisible())
            continue;
        const quint32 id = quint32(top->internalWinId());
        const bool mapped = display()->isMapped(id);
        if (mapped || managed.contains(id))
            shown.append(WindowMapRecorder::describe(id) + (mapped ? " mapped" : " managed"));
    }
    return shown;
}
} // namespace

class TestHiddenWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lessonEntryMapsOnlyWhatItShows_data();
    void lessonEntryMapsOnlyWhatItShows();

private:
    SandboxClient *m_client = nullptr;
};

void TestHiddenWindows::initTestCase()
{
    QVERIFY(display());
    m_client = new SandboxClient;
    QVERIFY(m_client->start());
    m_client->keepClassroomQuiet();
    auto machine = std::make_shared<FakeDeviceCatalog::Machine>();
    machine->inputs = { FakeDeviceCatalog::audio("USB Mic") };
    machine->cameras = { FakeDeviceCatalog::camera("USB Cam") };
    DeviceCatalog::setFactory(FakeDeviceCatalog::factory(machine));
}

void TestHiddenWindows::cleanupTestCase()
{
    if (display() && display()->isWindowManagerPaused())
        display()->resumeWindowManager();
    DeviceCatalog::setFactory(nullptr);
    delete m_client;
}

void TestHiddenWindows::lessonEntryMapsOnlyWhatItShows_data()
{
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("managerStopped");
    const int school = ZephApplication::StageSchoolClass;
    const int teacher = ZephApplication::StageTeacherClass;
    QTest::newRow("WebRTC lesson") << 4 << school << false;
    QTest::newRow("WebRTC lesson, manager stopped") << 4 << school << true;
    QTest::newRow("RTMP lesson, manager stopped") << 6 << school << true;
    // The meeting last: a later program in this process does not get its course list back (left to the sandbox's
    // own tests).
    QTest::newRow("meeting, manager stopped") << 5 << teacher << true;
}

void TestHiddenWindows::lessonEntryMapsOnlyWhatItShows()
{
    QFETCH(int, lessonType);
    QFETCH(int, stage);
    QFETCH(bool, managerStopped);
    const QString title = m_client->sandbox()->firstLessonOfType(lessonType).title;
    QVERIFY2(!title.isEmpty(), "the sandbox holds a lesson of the type");

    BusyMachine busy;
    WindowMapRecorder recorder;
    ZephApplication application;
    // No box is meant to open on this path: one that does is closed and told, so that the row fails with its text
    // instead of waiting on it.
    MessageBoxCloser boxes;
    const auto boxesShown = [&boxes] { return "boxes shown: " + boxes.titledTexts.join(" / "); };
    QVERIFY(application.run());
    SandboxClient::signIn(application, m_client->sandbox()->account());
    QTRY_VERIFY2_WITH_TIMEOUT(
        application.stage() == int(ZephApplication::StageCourseList), qPrintable(boxesShown()), waitMs);
    const int entries = entriesFromEnvironment();
    // Every entry runs and reports; the verdict takes them all.
    QStringList faults;
    for (int entry = 1; entry <= entries; ++entry) {
        QTRY_VERIFY_WITH_TIMEOUT(
            SandboxClient::courseCard(application, title) && application.classManagerView()->isEnabled(), waitMs);
        recorder.clear();
        if (managerStopped)
            QVERIFY(display()->pauseWindowManager());
        QTest::mouseClick(
            SandboxClient::courseCard(application, title)->findChild<QPushButton *>("enterPushButton"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(application.stage() == stage, qPrintable(boxesShown()), waitMs);
        TitleView *frame = application.classWindow();
        QVERIFY(frame);
        // Asked after everything the entry asked, on the same connection: once the manager has mapped it, it has
        // handled every earlier request of the client, and the client has heard every map that came of them.
        QWidget marker;
        marker.setWindowTitle("marker");
        marker.resize(40, 40);
        marker.show();
        QCoreApplication::processEvents();
        if (managerStopped)
            QVERIFY(display()->resumeWindowManager());
        const quint32 markerId = quint32(marker.winId());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasMapped(markerId) && display()->clientList().contains(markerId), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasMapped(quint32(frame->winId())), waitMs);

        const QList<WindowMapRecorder::Map> accidental = recorder.accidentalMaps();
        const QStringList stillShown = hiddenButShown();
        std::printf("entry %d of %s (%s): mapped %s; not meant shown: %s; hidden but shown now: %s\n", entry,
            QTest::currentDataTag(), XvfbDisplay::managerName(display()->windowManager()).constData(),
            qPrintable(described(recorder.maps()).join(", ")), qPrintable(described(accidental).join(", ")),
            qPrintable(stillShown.join(", ")));
        std::fflush(stdout);
        if (!accidental.isEmpty() || !stillShown.isEmpty())
            faults.append(QStringLiteral("entry %1: mapped while hidden: %2; hidden but shown after: %3")
                              .arg(entry)
                              .arg(described(accidental).join(", "), stillShown.join(", ")));
        marker.hide();

        // Out through the leave dialog, back in the course list.
        QWidget *view = frame->centerWidget();
        QTest::mouseClick(frame->findChild<QPushButton *>("exitButton"), Qt::LeftButton);
        LogoutView *leave = SandboxClient::leaveDialogOf(view);
        QTRY_VERIFY_WITH_TIMEOUT(leave->window()->isVisible(), waitMs);
        QTest::mouseClick(leave->findChild<QPushButton *>("exitButton"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(
            application.stage() == int(ZephApplication::StageCourseList), qPrintable(boxesShown()), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_client->sandbox()->joinedLesson().title.isEmpty(), waitMs);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" | ")));
    QVERIFY2(boxes.titledTexts.isEmpty(), qPrintable(boxesShown()));
}

VREK_XVFB_DESKTOP_TEST_MAIN(TestHiddenWindows)
#include "tst_hiddenwindows.moc"
